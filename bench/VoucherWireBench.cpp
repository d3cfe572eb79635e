// Figures for the record, not a test: the four vouchers a cashier saves most, each saved over the
// wire as its dialog saves it, beside a bare program doing the same statements; and Get_Next_ID on
// 1,000,000 vouchers beside a bare MAX + 1.
//  - The installed server (cmake --install of this build, first settings by scripts/run) runs as a
//    process of its own, on the file engine or (VH_BENCH_ENGINE=postgres) on the PostgreSQL
//    cluster PGHOST, PGPORT, PGUSER and PGPASSWORD name. This program is the client: the client
//    library's calls as the dialogs make them, through the data module's link, logged in as the
//    administrator.
//  - The bare side is this program started again as a process of its own (--bare): it opens the
//    same database through the engine's own interface (the sqlite3 C API, libpq) and, asked by
//    one byte over a loopback socket, runs the statements the server runs for the save, with
//    the same values, in one transaction, and answers the number it gave.
//  - The saves: a cash deposit and a cash draw (the cash voucher dialog: the row posted and
//    applied on its provider, which numbers it; no number asked, no refresh), a rent receipt of a
//    lease (the lease voucher dialog: the apply, then the lease's figures recomputed), and a
//    transfer between two users' boxes (the transfer dialog: one call). What a dialog does after
//    the save (reading the saved voucher to print it) is not timed on either side.
//  - Get_Next_ID as the voucher screens call it (ServerNextId), on Vouchers of 1,000,000 rows,
//    beside the bare MAX + 1 of the same type under the engine's lock for taking keys; and, for
//    what the wire alone takes, a call the server answers from memory (ErrorMessage) beside the
//    bare program answering nothing.
// Rounds of each, the two sides in turn (each first in every other round); medians, their ratio
// beside its goal (2x), and the machine's load (the one-minute average) before and after.
// Run: QT_QPA_PLATFORM=offscreen bench_voucher_wire [rounds] [next]
// ("next": Get_Next_ID and the wire alone only, after the books' warm-up, for a profiler).

#include "bench/BenchBareSocket.h"
#include "bench/BenchProcesses.h"
#include "bench/BenchSideBySide.h"
#include "bench/ServerRunClient.h"
#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/Server_Calls.h"
#include "client/voucher/Cash_Voucher_Rules.h"
#include "client/voucher/Lease_Voucher_Rules.h"
#include "client/voucher/Voucher_Common.h"
#include "core/Common_Types.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"

#include <QApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/prctl.h>

#include <csignal>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// A database of the run's own: the server engine keeps its databases from one run to the next.
const QString kDatabase = QStringLiteral("BenchWire%1").arg(QCoreApplication::applicationPid());
constexpr int kAdmin = 2;
constexpr int kCashier = 50;
constexpr int kLease = 1;
constexpr int kTenant = 1;
constexpr int kDay = 20260110;
constexpr int kWarmUp = 50;
constexpr int kVouchers = 1000000;
constexpr double kGoal = 2.0;

bool Postgres()
{
    return qEnvironmentVariable("VH_BENCH_ENGINE") == QStringLiteral("postgres");
}

// ---- The bare program -------------------------------------------------------------------------

// One database through the engine's own interface: statements with their values given as text
// (NULL for a null), the first value of the first row answered.
class BareDb
{
public:
    virtual ~BareDb() = default;
    virtual std::string Run(const char *sql, const std::vector<std::string> &values = {}) = 0;
    qint64 Number(const char *sql, const std::vector<std::string> &values = {})
    {
        return std::stoll("0" + Run(sql, values));
    }
};

class BareSqlite : public BareDb
{
public:
    explicit BareSqlite(const QByteArray &file)
    {
        if (sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            qFatal("bare: cannot open %s", file.constData());
        sqlite3_busy_timeout(m_db, 8000);
    }
    ~BareSqlite() override
    {
        for (auto &[sql, statement] : m_statements)
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }
    std::string Run(const char *sql, const std::vector<std::string> &values) override
    {
        // Prepared once, as the server keeps its statements.
        sqlite3_stmt *&statement = m_statements[sql];
        if (!statement && sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            qFatal("bare: %s: %s", sql, sqlite3_errmsg(m_db));
        for (size_t i = 0; i < values.size(); ++i)
            sqlite3_bind_text(statement, int(i + 1), values[i].c_str(), int(values[i].size()), SQLITE_STATIC);
        std::string first;
        int code = sqlite3_step(statement);
        if (code == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL)
            first = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        while (code == SQLITE_ROW)
            code = sqlite3_step(statement);
        if (code != SQLITE_DONE)
            qFatal("bare: %s: %s", sql, sqlite3_errmsg(m_db));
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return first;
    }

private:
    sqlite3 *m_db = nullptr;
    std::map<std::string, sqlite3_stmt *> m_statements;
};

class BarePostgres : public BareDb
{
public:
    explicit BarePostgres(const QByteArray &database)
    {
        const QByteArray connection = QByteArray("dbname=") + database;
        m_db = PQconnectdb(connection.constData());
        if (PQstatus(m_db) != CONNECTION_OK)
            qFatal("bare: %s", PQerrorMessage(m_db));
    }
    ~BarePostgres() override { PQfinish(m_db); }
    std::string Run(const char *sql, const std::vector<std::string> &values) override
    {
        // Prepared once, as the server keeps its statements.
        auto found = m_names.find(sql);
        if (found == m_names.end()) {
            const std::string name = "s" + std::to_string(m_names.size());
            PGresult *prepared = PQprepare(m_db, name.c_str(), sql, int(values.size()), nullptr);
            if (PQresultStatus(prepared) != PGRES_COMMAND_OK)
                qFatal("bare: %s: %s", sql, PQresultErrorMessage(prepared));
            PQclear(prepared);
            found = m_names.emplace(sql, name).first;
        }
        std::vector<const char *> given;
        for (const std::string &value : values)
            given.push_back(value.c_str());
        PGresult *result = PQexecPrepared(m_db, found->second.c_str(), int(given.size()), given.data(), nullptr,
                                          nullptr, 0);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            qFatal("bare: %s: %s", sql, PQresultErrorMessage(result));
        std::string first;
        if (status == PGRES_TUPLES_OK && PQntuples(result) > 0 && !PQgetisnull(result, 0, 0))
            first = PQgetvalue(result, 0, 0);
        PQclear(result);
        return first;
    }

private:
    PGconn *m_db = nullptr;
    std::map<std::string, std::string> m_names;
};

// The bare program's work, by the byte that asks it.
class BareWork
{
public:
    BareWork(BareDb &db, bool postgres) : m_db(db), m_postgres(postgres) {}

    qint64 Do(char what)
    {
        switch (what) {
        case 'd':
            return Deposit();
        case 'w':
            return Draw();
        case 'r':
            return Receipt();
        case 't':
            return Transfer();
        case 'n':
            return NextNumber();
        case 'f':
            return Fill();
        case 's':
            return Setup();
        case 'e':
            return 0;
        default:
            qFatal("bare: unknown work %c", what);
        }
    }

private:
    void Begin() { m_db.Run(m_postgres ? "BEGIN" : "BEGIN IMMEDIATE"); }
    void Commit() { m_db.Run("COMMIT"); }

    // A second user for the transfers, a tenant and a lease for the receipts.
    qint64 Setup()
    {
        Begin();
        m_db.Run("INSERT INTO secUsers (User_id, Parent_id, User_name, User_pass, Features) VALUES (50, 1, 'Cashier', "
                 "'x', 0)");
        m_db.Run("INSERT INTO Tenants (Tenant_id, Name_a, Name_e, Debits, Credits) VALUES (1, 'a', 'Tenant', 0, 0)");
        m_db.Run("INSERT INTO Lease (Lease_ID, Tenant_id, Trans_Date) VALUES (1, 1, 20260101)");
        Commit();
        return 0;
    }

    // The statements are the server's texts on the server engine; on the file engine GREATEST is
    // MAX and the accounts' locks are the write transaction's own.
    std::string Text(const char *sql) const
    {
        std::string text = sql;
        if (!m_postgres) {
            for (size_t at = text.find("GREATEST("); at != std::string::npos; at = text.find("GREATEST(", at))
                text.replace(at, 9, "MAX(");
        }
        return text;
    }
    std::string Run(const char *sql, const std::vector<std::string> &values = {})
    {
        return m_db.Run(Text(sql).c_str(), values);
    }
    void Lock(const std::vector<std::string> &keys)
    {
        if (!m_postgres)
            return;
        std::string sql;
        for (size_t i = 0; i < keys.size(); i += 2)
            sql += (i ? " UNION ALL " : "") + std::string("SELECT pg_advisory_xact_lock($") + std::to_string(i + 1)
                + ", $" + std::to_string(i + 2) + ")";
        m_db.Run(sql.c_str(), keys);
    }
    qint64 NextVoucher(const std::string &type)
    {
        return std::stoll("0" + Run("SELECT MAX(Voucher_id) FROM Vouchers WHERE Voucher_type = $1", {type})) + 1;
    }
    void CheckBox(const std::string &user)
    {
        Run("SELECT Voucher_date, SUM(Net) FROM Cash_box_days WHERE Box_id = $1 AND Voucher_date > $2 AND User_id = $3 "
            "GROUP BY Voucher_date ORDER BY Voucher_date",
            {"0", kDayText, user});
        Run("SELECT Net FROM Cash_box_totals WHERE Box_id = $1 AND User_id = $2", {"0", user});
    }
    // The box's day and total, and the cash ledger's month and later months, by the net amount
    // (credits less debits).
    void PostCash(const std::string &user, const std::string &debits, const std::string &credits,
                  const std::string &net)
    {
        Run("INSERT INTO Cash_box_days (Box_id, User_id, Voucher_date, Net) VALUES ($1, $2, $3, $4) ON CONFLICT "
            "(Box_id, User_id, Voucher_date) DO UPDATE SET Net = ROUND(Cash_box_days.Net + excluded.Net, 4)",
            {"0", user, kDayText, net});
        Run("INSERT INTO Cash_box_totals (Box_id, User_id, Net) VALUES ($1, $2, $3) ON CONFLICT (Box_id, User_id) DO "
            "UPDATE SET Net = ROUND(Cash_box_totals.Net + excluded.Net, 4)",
            {"0", user, net});
        const std::string minus = net[0] == '-' ? net.substr(1) : "-" + net;
        Run(kLedgerMonth, {debits, credits, minus, minus, kMonthText});
        Run(kLedgerLater, {minus, minus, minus, minus, kMonthText});
    }

    static constexpr const char *kDayText = "20260110";
    static constexpr const char *kMonthText = "202601";
    static constexpr const char *kLedgerMonth =
        "UPDATE Cash_ledger SET Trans_debits = ROUND(COALESCE(Trans_debits, 0) + $1, 4), Trans_credits = "
        "ROUND(COALESCE(Trans_credits, 0) + $2, 4), End_debits = GREATEST(ROUND(((COALESCE(Start_debits, 0) + "
        "COALESCE(Trans_debits, 0)) - (COALESCE(Start_credits, 0) + COALESCE(Trans_credits, 0)) + $3), 4), 0), "
        "End_credits = GREATEST(ROUND(-((COALESCE(Start_debits, 0) + COALESCE(Trans_debits, 0)) - "
        "(COALESCE(Start_credits, 0) + COALESCE(Trans_credits, 0)) + $4), 4), 0) WHERE Year_id * 100 + Month_id = $5";
    static constexpr const char *kLedgerLater =
        "UPDATE Cash_ledger SET Start_debits = GREATEST(ROUND(((COALESCE(Start_debits, 0)) - (COALESCE(Start_credits, "
        "0)) + $1), 4), 0), Start_credits = GREATEST(ROUND(-((COALESCE(Start_debits, 0)) - (COALESCE(Start_credits, "
        "0)) + $2), 4), 0), End_debits = GREATEST(ROUND(((COALESCE(End_debits, 0)) - (COALESCE(End_credits, 0)) + "
        "$3), 4), 0), End_credits = GREATEST(ROUND(-((COALESCE(End_debits, 0)) - (COALESCE(End_credits, 0)) + $4), "
        "4), 0) WHERE Year_id * 100 + Month_id > $5";
    static constexpr const char *kCashVoucher =
        "INSERT INTO \"vouchers\" (\"voucher_id\", \"voucher_type\", \"voucher_date\", \"voucher_time\", "
        "\"pay_method\", \"debits\", \"credits\", \"user_id\", \"deleted\", \"is_transfer\", "
        "\"is_instransfer\") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)";

    // A cash deposit of 100 into the administrator's box.
    qint64 Deposit()
    {
        Begin();
        Lock({"1", "3", "5", "0", "100", "2"});
        const qint64 id = NextVoucher("3");
        PostCash("2", "0", "100", "100");
        Run(kCashVoucher, {std::to_string(id), "3", kDayText, "900", "0", "0", "100", "2", "0", "0", "0"});
        Commit();
        return id;
    }

    // A cash draw of 10 from it, the box checked first.
    qint64 Draw()
    {
        Begin();
        Lock({"1", "4", "5", "0", "100", "2"});
        const qint64 id = NextVoucher("4");
        CheckBox("2");
        PostCash("2", "10", "0", "-10");
        Run(kCashVoucher, {std::to_string(id), "4", kDayText, "900", "0", "10", "0", "2", "0", "0", "0"});
        Commit();
        return id;
    }

    // A rent receipt of 100 of the lease: the voucher posted to the tenant's ledger and totals, the
    // box and the cash ledger and the lease; then the lease's figures recomputed from its lines and
    // vouchers with the tax rates of the settings.
    qint64 Receipt()
    {
        Begin();
        Lock({"1", "0", "3", "1", "4", "1", "5", "0", "100", "2"});
        const qint64 id = NextVoucher("0");
        Run("SELECT Tenant_id FROM Lease WHERE Lease_ID = $1", {"1"});
        Run("INSERT INTO Cash_box_days (Box_id, User_id, Voucher_date, Net) VALUES ($1, $2, $3, $4) ON CONFLICT "
            "(Box_id, User_id, Voucher_date) DO UPDATE SET Net = ROUND(Cash_box_days.Net + excluded.Net, 4)",
            {"0", "2", kDayText, "100"});
        Run("INSERT INTO Cash_box_totals (Box_id, User_id, Net) VALUES ($1, $2, $3) ON CONFLICT (Box_id, User_id) DO "
            "UPDATE SET Net = ROUND(Cash_box_totals.Net + excluded.Net, 4)",
            {"0", "2", "100"});
        Run("UPDATE Tenant_ledger SET Trans_debits = ROUND(COALESCE(Trans_debits, 0) + $1, 4), Trans_credits = "
            "ROUND(COALESCE(Trans_credits, 0) + $2, 4), End_debits = GREATEST(ROUND(((COALESCE(Start_debits, 0) + "
            "COALESCE(Trans_debits, 0)) - (COALESCE(Start_credits, 0) + COALESCE(Trans_credits, 0)) + $3), 4), 0), "
            "End_credits = GREATEST(ROUND(-((COALESCE(Start_debits, 0) + COALESCE(Trans_debits, 0)) - "
            "(COALESCE(Start_credits, 0) + COALESCE(Trans_credits, 0)) + $4), 4), 0) WHERE Tenant_id = $5 AND "
            "Year_id * 100 + Month_id = $6",
            {"0", "100", "-100", "-100", "1", kMonthText});
        Run("UPDATE Tenant_ledger SET Start_debits = GREATEST(ROUND(((COALESCE(Start_debits, 0)) - "
            "(COALESCE(Start_credits, 0)) + $1), 4), 0), Start_credits = GREATEST(ROUND(-((COALESCE(Start_debits, 0)) - "
            "(COALESCE(Start_credits, 0)) + $2), 4), 0), End_debits = GREATEST(ROUND(((COALESCE(End_debits, 0)) - "
            "(COALESCE(End_credits, 0)) + $3), 4), 0), End_credits = GREATEST(ROUND(-((COALESCE(End_debits, 0)) - "
            "(COALESCE(End_credits, 0)) + $4), 4), 0) WHERE Tenant_id = $5 AND Year_id * 100 + Month_id > $6",
            {"-100", "-100", "-100", "-100", "1", kMonthText});
        Run("UPDATE Tenants SET Debits = (SELECT End_debits FROM Tenant_ledger WHERE Tenant_id = $1 AND Year_id * 100 "
            "+ Month_id = (SELECT MAX(Year_id * 100 + Month_id) FROM Tenant_ledger WHERE Tenant_id = $2)), Credits = "
            "(SELECT End_credits FROM Tenant_ledger WHERE Tenant_id = $3 AND Year_id * 100 + Month_id = (SELECT "
            "MAX(Year_id * 100 + Month_id) FROM Tenant_ledger WHERE Tenant_id = $4)) WHERE Tenant_id = $5",
            {"1", "1", "1", "1", "1"});
        Run(kLedgerMonth, {"0", "100", "-100", "-100", kMonthText});
        Run(kLedgerLater, {"-100", "-100", "-100", "-100", kMonthText});
        Run("UPDATE Lease SET Credits = COALESCE(Credits, 0) + $1 WHERE Lease_ID = $2", {"100", "1"});
        Run("INSERT INTO \"vouchers\" (\"voucher_id\", \"voucher_type\", \"voucher_date\", \"voucher_time\", "
            "\"lease_id\", \"tenant_id\", \"unit_id\", \"pay_method\", \"debits\", \"credits\", \"user_id\", "
            "\"deleted\", \"is_transfer\", \"is_instransfer\") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, "
            "$12, $13, $14)",
            {std::to_string(id), "0", kDayText, "900", "1", "1", "0", "0", "0", "100", "2", "0", "0", "0"});
        Commit();
        Run("SELECT Setting_id, Setting_value FROM Settings WHERE Setting_id IN (1, 2, 3, 4, 5, 6, 100, 101, 102, 103, "
            "248, 250, 251)");
        Begin();
        Lock({"3", "1"});
        Run("SELECT Rental_Val, Tenant_id, Trans_Date, Rental_Total_A_Tax FROM Lease WHERE Lease_ID = $1", {"1"});
        Lock({"4", "1"});
        Run("SELECT Unit_ID, Row_id, Lease_ID, Service_date, Qty, Cost, Added_Tax_Perc, Added_Tax_amount FROM Bills_c "
            "WHERE Lease_ID = $1 ORDER BY Unit_ID, Row_id",
            {"1"});
        Run("SELECT Unit_ID, Damage_id, Lease_ID, Damage_date, Qty, Cost, Added_Tax_Perc, Added_Tax_amount FROM "
            "Damages WHERE Lease_ID = $1 ORDER BY Unit_ID, Damage_id",
            {"1"});
        Run("SELECT Unit_ID, Mantain_id, Lease_ID, Mantain_date, Qty, Cost, Added_Tax_Perc, Added_Tax_amount FROM "
            "Mantenance WHERE Lease_ID = $1 ORDER BY Unit_ID, Mantain_id",
            {"1"});
        const std::string credits = Run(
            "SELECT SUM(CASE WHEN Voucher_type IN (0,1,2,3,4) THEN Credits ELSE 0 END), SUM(CASE WHEN Voucher_type "
            "IN (0,1,2,3,4) THEN Debits ELSE 0 END), SUM(CASE WHEN Voucher_type IN (5,6,7,8) THEN Credits ELSE 0 "
            "END), SUM(CASE WHEN Voucher_type IN (5,6,7,8) THEN Debits ELSE 0 END) FROM Vouchers WHERE Lease_ID = "
            "$1 AND Deleted = 0 AND Voucher_type IN (0,1,2,3,4,5,6,7,8)",
            {"1"});
        Run("UPDATE Lease SET Credits = $1, Rental_Total_A_Tax = $2, Total_Cost = $3, InsuranceCredits = $4, "
            "InsuranceDebits = $5, Added_Tax_Perc = $6, Added_Tax_amount = $7, Added_Tax_Perc2 = $8, Added_Tax_amount2 "
            "= $9, Tax_Balady_Perc = $10, Tax_Balady_amount = $11 WHERE Lease_ID = $12",
            {credits, "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "1"});
        Commit();
        return id;
    }

    // A transfer of 5 from the administrator's box to the cashier's: the two users checked, the
    // transfer numbered, a draw from the giver's box (checked) and a deposit into the receiver's,
    // each posted, and the transfer's row.
    qint64 Transfer()
    {
        static constexpr const char *kVoucher =
            "INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Voucher_time, Lease_ID, Tenant_id, "
            "Pay_method, User_id, Debits, Credits, Deleted, Is_Transfer, Is_insTransfer, Remarks) VALUES ($1, $2, $3, "
            "$4, $5, $6, $7, $8, $9, $10, $11, $12, 0, $13)";
        Begin();
        Lock({"1", "3", "1", "4", "2", "0"});
        for (const char *user : {"2", "50"})
            Run("SELECT COUNT(*) FROM secUsers WHERE User_id = $1 AND Parent_id > 0", {user});
        const qint64 id = std::stoll("0" + Run("SELECT MAX(Transfer_id) FROM CashTransfer")) + 1;
        Lock({"5", "0", "100", "2", "100", "50"});
        const std::string to = Run("SELECT User_name FROM secUsers WHERE User_id = $1", {"50"});
        const qint64 drawId = NextVoucher("4");
        CheckBox("2");
        Run(kVoucher,
            {std::to_string(drawId), "4", kDayText, "900", "0", "0", "0", "2", "5", "0", "0", "1",
             "تحويل إلى المستخدم " + to});
        PostCash("2", "5", "0", "-5");
        const std::string from = Run("SELECT User_name FROM secUsers WHERE User_id = $1", {"2"});
        const qint64 depositId = NextVoucher("3");
        Run(kVoucher,
            {std::to_string(depositId), "3", kDayText, "900", "0", "0", "0", "50", "0", "5", "0", "1",
             "تحويل من المستخدم " + from});
        PostCash("50", "0", "5", "5");
        Run("INSERT INTO CashTransfer (Transfer_id, Transfer_date, Transfer_time, User_id, User_ID_From, User_ID_To, "
            "Amount, Voucher_ID_From, Voucher_ID_To, Remarks, Deleted) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, "
            "0)",
            {std::to_string(id), kDayText, "900", "2", "2", "50", "5", std::to_string(drawId),
             std::to_string(depositId), "float"});
        Commit();
        return id;
    }

    qint64 NextNumber()
    {
        Begin();
        if (m_postgres)
            m_db.Run("LOCK TABLE Vouchers IN SHARE ROW EXCLUSIVE MODE");
        const qint64 next = m_db.Number("SELECT MAX(Voucher_id) FROM Vouchers WHERE Voucher_type = 3") + 1;
        Commit();
        return next;
    }

    // Vouchers up to 1,000,000 rows: a third more of the type the numbers are asked for, numbered on
    // from its highest, the rest of types the books do not use.
    qint64 Fill()
    {
        const qint64 more = kVouchers - m_db.Number("SELECT COUNT(*) FROM Vouchers");
        const qint64 top = m_db.Number("SELECT MAX(Voucher_id) FROM Vouchers WHERE Voucher_type = 3");
        const auto numbers = [](qint64 count) {
            return "WITH RECURSIVE n(g) AS (SELECT 0 UNION ALL SELECT g + 1 FROM n WHERE g < "
                + std::to_string(count - 1) + ") ";
        };
        const std::string columns =
            "INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Lease_ID, Tenant_id, "
            "Pay_method, User_id, Debits, Credits, Deleted) SELECT ";
        Begin();
        m_db.Run((numbers(more / 3) + columns + std::to_string(top + 1)
                  + " + g, 3, 20240101 + g % 28, 0, 0, 0, 2, 0, 100, 0 FROM n")
                     .c_str());
        m_db.Run((numbers(more - more / 3) + columns
                  + "g / 8 + 1, 20 + g % 8, 20240101 + g % 28, 0, 0, 0, 2, 0, 100, 0 FROM n")
                     .c_str());
        Commit();
        m_db.Run("ANALYZE");
        return m_db.Number("SELECT COUNT(*) FROM Vouchers");
    }

    BareDb &m_db;
    bool m_postgres;
};

// The bare program: the database opened, then one connection served until it closes.
int BareMain(const QString &engine, const QString &database)
{
    const bool postgres = engine == QStringLiteral("postgres");
    std::unique_ptr<BareDb> db;
    if (postgres)
        db = std::make_unique<BarePostgres>(database.toUtf8());
    else
        db = std::make_unique<BareSqlite>(QFile::encodeName(database));
    BareWork work(*db, postgres);
    quint16 port = 0;
    const int listener = ListenLoopback(&port);
    std::printf("%u\n", unsigned(port));
    std::fflush(stdout);
    const int client = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    NoDelay(client);
    char what = 0;
    while (ReadAll(client, &what, 1)) {
        const qint64 answer = work.Do(what);
        if (!WriteAll(client, reinterpret_cast<const char *>(&answer), sizeof answer))
            break;
    }
    ::close(client);
    return 0;
}

// ---- The server and the client ------------------------------------------------------------------

// The installed server running on the engine.
class InstalledServer
{
public:
    bool Start()
    {
        m_tcp = FreePort();
        const int http = FreePort();
        QStringList run{QStringLiteral(VH_SOURCE_DIR) + QStringLiteral("/scripts/run"),
                        "--prefix",
                        m_prefix.path(),
                        "--no-build",
                        "--no-start",
                        "--tcp",
                        QString::number(m_tcp),
                        "--http",
                        QString::number(http)};
        if (Postgres())
            run << "--engine"
                << "postgres"
                << "--pg-host" << qEnvironmentVariable("PGHOST") << "--pg-port" << qEnvironmentVariable("PGPORT")
                << "--pg-user" << qEnvironmentVariable("PGUSER");
        if (!m_prefix.isValid() || !m_tcp || !http
            || !RunToEnd(QStringLiteral(VH_CMAKE_COMMAND), {"--install", VH_BUILD_DIR, "--prefix", m_prefix.path()})
            || !RunToEnd(QStringLiteral("bash"), run))
            return false;
        const QString folder = Folder();
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A run that fails ends with qFatal, past every destructor: the server ends with it.
        m_server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_server.start(folder + QStringLiteral("VarnholdSvr"), {});
        const QString log = folder + QStringLiteral("VarnholdSvr") + QDate::currentDate().toString(u"yyyyMMdd")
            + ".log";
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            QFile file(log);
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains("Server started"))
                return true;
            m_server.waitForFinished(50);
        }
        return false;
    }
    ~InstalledServer()
    {
        m_server.terminate();
        m_server.waitForFinished(10000);
    }
    int Port() const { return m_tcp; }
    QString Folder() const { return m_prefix.path() + QStringLiteral("/VarnholdSvr/"); }

private:
    QTemporaryDir m_prefix;
    QProcess m_server;
    int m_tcp = 0;
};

// The bare program in a process of its own, asked over loopback.
class BareProcess
{
public:
    bool Start(const QString &database)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--bare"), Postgres() ? QStringLiteral("postgres") : QStringLiteral("sqlite"), database});
        if (!m_process.waitForStarted() || !m_process.waitForReadyRead(60000))
            return false;
        const quint16 port = quint16(m_process.readLine().trimmed().toUInt());
        m_socket = ConnectLoopback(port);
        return m_socket >= 0;
    }
    ~BareProcess()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        m_process.waitForFinished(10000);
    }
    qint64 Ask(char what)
    {
        qint64 answer = 0;
        if (!WriteAll(m_socket, &what, 1) || !ReadAll(m_socket, reinterpret_cast<char *>(&answer), sizeof answer))
            qFatal("the bare program did not answer");
        return answer;
    }

private:
    QProcess m_process;
    int m_socket = -1;
};

// The database the server made for kDatabase: the file engine's file, or the server engine's
// database name.
QString ServerDatabase(const InstalledServer &server, TMethodAdminClient &admin)
{
    if (!Postgres()) {
        const QStringList files =
            QDir(server.Folder() + QStringLiteral("DBs")).entryList({kDatabase + u'*'}, QDir::Files);
        for (const QString &file : files) {
            if (!file.contains(u'-'))
                return server.Folder() + QStringLiteral("DBs/") + file;
        }
        qFatal("no database file for %s", qPrintable(kDatabase));
    }
    Q_UNUSED(admin);
    return kDatabase.toLower();
}

// The client: the data module's link to the server, its proxies, the database chosen and the
// administrator logged in, as the client's start does.
void LogIn(int port)
{
    const TRpcConnectionParams params = ServerRunClientParams(
        port, kDatabase, Postgres() ? QStringLiteral("SQLServer") : QStringLiteral("Access"), true);
    DM().Conn().Open(params);
    MethodAdminClient = std::make_unique<TMethodAdminClient>(DM().Conn().Caller());
    UserSecurityClient = std::make_unique<TUserSecurityClient>(DM().Conn().Caller());
    UserSecurityClient->SetDbName(EncodeFreeText(kDatabase));
    MethodAdminClient->setDbName(EncodeFreeText(kDatabase));
    if (!UserSecurityClient->Login_User(EncodeFreeText(QStringLiteral("Admin")), EncodeFreeText(QStringLiteral("123"))))
        qFatal("the administrator's login was refused: %s", qPrintable(UserSecurityClient->ErrorMessage()));
    UserInfo().User_id = kAdmin;
}

// A voucher dialog's data set: opened as the dialog opens it for a new voucher.
struct DialogVoucher
{
    QString provider;
    int type = 0;
    std::unique_ptr<TClientDataSet> data;

    void Open()
    {
        QString sql;
        ProviderSql(QStringLiteral("Vouchers"), VoucherWhereClause(type, 0), sql);
        OpenClientDataSet(data, provider, sql);
        if (!data || !data->Active())
            qFatal("the %s dialog did not open", qPrintable(provider));
    }

    // The row as the dialog fills a new one, posted and applied as its save does.
    void Save(const std::vector<std::pair<const char *, QVariant>> &values)
    {
        data->Append();
        for (const auto &[field, value] : values)
            data->FieldByName(QLatin1String(field))->SetValue(value);
        data->FieldByName(QStringLiteral("Voucher_id"))->SetAsInteger(0);
        data->Post();
        if (!ApplyProviderUpdates(*data, provider, false, TAfterApply::Reopen))
            qFatal("the %s save was refused: %s", qPrintable(provider),
                   qPrintable(data->LastApplyErrors().isEmpty() ? MethodAdminClient->ErrorMessage()
                                                                : data->LastApplyErrors().first().Message));
    }
};

std::vector<std::pair<const char *, QVariant>> CashValues(const TCashVoucherMember &member, int amount)
{
    return {{"User_id", kAdmin},
            {"Voucher_date", kDay},
            {"Voucher_type", member.voucherType},
            {"Voucher_time", 900},
            {"Debits", member.amountField == QLatin1String("Debits") ? amount : 0},
            {"Credits", member.amountField == QLatin1String("Credits") ? amount : 0},
            {"Pay_method", member.payMethod},
            {"Deleted", false},
            {"Is_Transfer", false},
            {"Is_InsTransfer", false}};
}

struct Figures
{
    std::vector<double> project, bare;
};

void Print(const char *what, const Figures &figures, double loadBefore)
{
    const double p = Median(figures.project);
    const double b = Median(figures.bare);
    std::printf("%-8s %-26s program %8.0f us | bare %8.0f us | ratio %.2f (goal %.1f) | %zu rounds | load %.2f-%.2f\n",
                Postgres() ? "postgres" : "sqlite", what, p, b, b > 0 ? p / b : 0, kGoal, figures.project.size(),
                loadBefore, LoadAverage());
    std::fflush(stdout);
}

// The two sides in turn, each first in every other round; `between` runs untimed before each.
void Race(const char *what, int rounds, const std::function<void()> &between, const std::function<void()> &program,
          const std::function<void()> &bare)
{
    Figures figures;
    const double loadBefore = LoadAverage();
    for (int round = 0; round < rounds; ++round) {
        between();
        const auto runProgram = [&] { figures.project.push_back(MicrosOf(program)); };
        const auto runBare = [&] { figures.bare.push_back(MicrosOf(bare)); };
        if (round % 2 == 0) {
            runProgram();
            runBare();
        } else {
            runBare();
            runProgram();
        }
    }
    Print(what, figures, loadBefore);
}

int ClientMain(int rounds, bool nextOnly)
{
    InstalledServer server;
    if (!server.Start())
        qFatal("the server did not start");
    LogIn(server.Port());
    BareProcess bare;
    if (!bare.Start(ServerDatabase(server, *MethodAdminClient)))
        qFatal("the bare program did not start");
    bare.Ask('s');

    DialogVoucher deposit{CashVoucherMember(cvCashDeposit).screenKey, CashVoucherMember(cvCashDeposit).voucherType, {}};
    DialogVoucher draw{CashVoucherMember(cvCashDraw).screenKey, CashVoucherMember(cvCashDraw).voucherType, {}};
    const TLeaseVoucherMember &collect = LeaseVoucherMember(TLeaseVoucherKind::Collect);
    DialogVoucher receipt{collect.ScreenKey, collect.VoucherType, {}};
    const auto saveDeposit = [&] { deposit.Save(CashValues(CashVoucherMember(cvCashDeposit), 100)); };
    const auto saveDraw = [&] { draw.Save(CashValues(CashVoucherMember(cvCashDraw), 10)); };
    const auto saveReceipt = [&] {
        receipt.Save({{"Voucher_type", collect.VoucherType},
                      {"Tenant_id", kTenant},
                      {"Lease_ID", kLease},
                      {"Unit_id", 0},
                      {"User_id", kAdmin},
                      {"Pay_method", 0},
                      {"Voucher_date", kDay},
                      {"Voucher_time", 900},
                      {"Deleted", false},
                      {"Is_Transfer", false},
                      {"Is_insTransfer", false},
                      {"Debits", 0},
                      {"Credits", 100}});
        RecomputeLease(kLease);
    };
    const auto saveTransfer = [] {
        int drawId = 0;
        int depositId = 0;
        MethodAdminClient->SaveCashTransfer(kAdmin, kCashier, Money(5), kDay, 900, kAdmin,
                                            EncodeFreeText(QStringLiteral("float")), drawId, depositId);
    };
    // Books of some size first, on both sides.
    for (int i = 0; i < kWarmUp; ++i) {
        for (DialogVoucher *dialog : {&deposit, &draw, &receipt})
            dialog->Open();
        saveDeposit();
        saveDraw();
        saveReceipt();
        saveTransfer();
        for (char what : {'d', 'w', 'r', 't'})
            bare.Ask(what);
    }
    if (!nextOnly) {
        Race(
            "cash deposit", rounds, [&] { deposit.Open(); }, saveDeposit, [&] { bare.Ask('d'); });
        Race(
            "cash draw", rounds, [&] { draw.Open(); }, saveDraw, [&] { bare.Ask('w'); });
        Race(
            "rent receipt", rounds, [&] { receipt.Open(); }, saveReceipt, [&] { bare.Ask('r'); });
        Race(
            "transfer", rounds, [] {}, saveTransfer, [&] { bare.Ask('t'); });
    }

    const qint64 filled = bare.Ask('f');
    qint64 next = 0;
    qint64 bareNext = 0;
    const QString criteria = QStringLiteral(" Voucher_type=3");
    Race(
        qPrintable(QStringLiteral("Get_Next_ID of %1").arg(filled)), rounds, [] {},
        [&] {
            QVariant value;
            ServerNextId(QStringLiteral("Vouchers"), QStringLiteral("Voucher_id"), criteria, value);
            next = value.toLongLong();
        },
        [&] { bareNext = bare.Ask('n'); });
    // The wire alone, for the record beside it: a call the server answers from the session's
    // memory, beside the bare program's answer of nothing.
    Race(
        "a call that reads nothing", rounds, [] {}, [] { MethodAdminClient->ErrorMessage(); }, [&] { bare.Ask('e'); });
    if (next != bareNext)
        qFatal("Get_Next_ID answered %lld, MAX + 1 is %lld", static_cast<long long>(next),
               static_cast<long long>(bareNext));
    DM().CloseConnection();
    return 0;
}

// The server engine's database of the run dropped, once the server has ended.
void DropServerDatabase()
{
    if (!Postgres())
        return;
    PGconn *db = PQconnectdb("dbname=postgres");
    const QByteArray drop = "DROP DATABASE IF EXISTS " + kDatabase.toLower().toUtf8();
    PQclear(PQexec(db, drop.constData()));
    PQfinish(db);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--bare") == 0) {
        QCoreApplication app(argc, argv);
        return BareMain(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int result = ClientMain(argc > 1 ? std::max(5, QString::fromLocal8Bit(argv[1]).toInt()) : 21,
                                  argc > 2 && qstrcmp(argv[2], "next") == 0);
    DropServerDatabase();
    return result;
}
