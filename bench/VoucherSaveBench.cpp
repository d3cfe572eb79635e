// Figures for the record, not a test: a new rent cash voucher of a lease saved through a provider
// with the accounting's hooks (its checks, its number, the postings to the tenant's ledger, the
// cash ledger, the tenant's totals and the lease), beside the same work as bare statements
// prepared once: the reads the checks need (the lease's tenant, the type's highest number) and
// the writes (the voucher, the month's row and the later months' rows of both ledgers, the
// tenant's totals, the lease), in one transaction. The ledgers hold a year of months, so every
// save also carries into eleven later months; a thousand saves and the engine's statistics come
// before the timing, so that both sides' kept statements are planned for a table of some size.
// One of each per iteration; counters project_us, bare_us, ratio and its goal.
// VH_BENCH_ENGINE=postgres runs it on a throwaway database of the PostgreSQL cluster PGHOST,
// PGPORT, PGUSER and PGPASSWORD name; the file engine otherwise.

#include "BenchEngine.h"
#include "bench/BenchSideBySide.h"
#include "core/Exception.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/Schema.h"
#include "db/SqlProvider.h"
#include "server/base/Server_Schema.h"
#include "server/books/Voucher_Postings.h"
#if __has_include("server/base/Voucher_Sets.h")
#include "server/base/Voucher_Sets.h"
#endif

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

constexpr int kDay = 20240115;
constexpr int kWarmUpSaves = 1000;

std::unique_ptr<QTemporaryDir> g_folder;
TDbParams g_params;
std::unique_ptr<TDbConnection> g_db;

void MakeDatabase()
{
    g_folder = std::make_unique<QTemporaryDir>();
    g_params = BenchDatabaseParams(QStringLiteral("vh_bench_voucher_%1").arg(QCoreApplication::applicationPid()),
                                   g_folder->path());
    if (g_params.engine == DbEngine::Postgres)
        DialectFor(g_params.engine).createDatabase(g_params);
    g_db = std::make_unique<TDbConnection>(g_params, TDbOpenMode::CreateFile);
    RunStatementsInTransaction(*g_db, DatabaseCreateSql(g_db->dialect()));
    g_db->exec(QStringLiteral("INSERT INTO Tenants (Tenant_id) VALUES (1)"));
    g_db->exec(QStringLiteral("INSERT INTO Lease (Lease_ID, Tenant_id, Trans_Date) VALUES (1, 1, 20240101)"));
}

TDelta VoucherDelta(const TFieldDefs &fields, int date)
{
    TDelta delta;
    delta.Fields = fields;
    const auto field = [&](const char *name) { return fields.IndexOf(QLatin1String(name)); };
    delta.Rows = {{1,
                   ukInsert,
                   {},
                   {{field("Voucher_id"), 0},
                    {field("Voucher_type"), 0},
                    {field("Voucher_date"), date},
                    {field("Voucher_time"), 1200},
                    {field("Lease_ID"), 1},
                    {field("Tenant_id"), 1},
                    {field("Pay_method"), 0},
                    {field("User_id"), 1},
                    {field("Debits"), 0},
                    {field("Credits"), 100},
                    {field("Deleted"), 0},
                    {field("Is_Transfer"), 0}}}};
    return delta;
}

// The bare save: its statements prepared once, run with the day's values.
class BareSave
{
public:
    explicit BareSave(TDbConnection &db) : m_db(db)
    {
        const auto ledgerUpdates = [&](const QString &table, const QString &scope) {
            m_statements.append(
                QStringLiteral(
                    "UPDATE %1 SET Trans_credits = Trans_credits + ?, "
                    "End_debits = CASE WHEN Start_debits + Trans_debits - Start_credits - Trans_credits - ? > 0 "
                    "THEN Start_debits + Trans_debits - Start_credits - Trans_credits - ? ELSE 0 END, "
                    "End_credits = CASE WHEN Start_debits + Trans_debits - Start_credits - Trans_credits - ? > 0 "
                    "THEN 0 ELSE Start_credits + Trans_credits + ? - Start_debits - Trans_debits END "
                    "WHERE %2Year_id = ? AND Month_id = ?")
                    .arg(table, scope));
            m_statements.append(
                QStringLiteral(
                    "UPDATE %1 SET Start_debits = CASE WHEN Start_debits - Start_credits - ? > 0 THEN Start_debits - "
                    "Start_credits - ? ELSE 0 END, Start_credits = CASE WHEN Start_debits - Start_credits - ? > 0 THEN 0 "
                    "ELSE Start_credits + ? - Start_debits END, End_debits = CASE WHEN End_debits - End_credits - ? > 0 "
                    "THEN End_debits - End_credits - ? ELSE 0 END, End_credits = CASE WHEN End_debits - End_credits - ? > 0 "
                    "THEN 0 ELSE End_credits + ? - End_debits END WHERE %2Year_id * 100 + Month_id > ?")
                    .arg(table, scope));
        };
        m_statements = {QStringLiteral("SELECT Tenant_id FROM Lease WHERE Lease_ID = ?"),
                        QStringLiteral("SELECT MAX(Voucher_id) FROM Vouchers WHERE Voucher_type = ?"),
                        QStringLiteral("INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Voucher_time, "
                                       "Lease_ID, Tenant_id, Pay_method, User_id, Debits, Credits, Deleted, "
                                       "Is_Transfer) VALUES (?, 0, ?, 1200, 1, 1, 0, 1, 0, ?, 0, 0)")};
        ledgerUpdates(QStringLiteral("Tenant_ledger"), QStringLiteral("Tenant_id = 1 AND "));
        m_statements.append(QStringLiteral(
            "UPDATE Tenants SET Debits = (SELECT End_debits FROM Tenant_ledger WHERE Tenant_id = ? AND Year_id * 100 + "
            "Month_id = (SELECT MAX(Year_id * 100 + Month_id) FROM Tenant_ledger WHERE Tenant_id = ?)), Credits = "
            "(SELECT End_credits FROM Tenant_ledger WHERE Tenant_id = ? AND Year_id * 100 + Month_id = (SELECT "
            "MAX(Year_id * 100 + Month_id) FROM Tenant_ledger WHERE Tenant_id = ?)) WHERE Tenant_id = ?"));
        ledgerUpdates(QStringLiteral("Cash_ledger"), QString());
        m_statements.append(QStringLiteral("UPDATE Lease SET Credits = COALESCE(Credits, 0) + ? WHERE Lease_ID = ?"));
        // The cash box's running balance (the user's day and total), where the books keep one.
        m_boxes = db.dialect().tableExists(db, QStringLiteral("Cash_box_days"));
        if (m_boxes) {
            m_statements.append(QStringLiteral("INSERT INTO Cash_box_days (Box_id, User_id, Voucher_date, Net) VALUES "
                                               "(0, 1, ?, ?) ON CONFLICT (Box_id, User_id, Voucher_date) DO UPDATE SET "
                                               "Net = Cash_box_days.Net + excluded.Net"));
            m_statements.append(
                QStringLiteral("INSERT INTO Cash_box_totals (Box_id, User_id, Net) VALUES (0, 1, ?) "
                               "ON CONFLICT (Box_id, User_id) DO UPDATE SET Net = Cash_box_totals.Net + excluded.Net"));
        }
        for (const QString &sql : std::as_const(m_statements)) {
            m_queries.push_back(std::make_unique<QSqlQuery>(db.database()));
            m_queries.back()->setForwardOnly(true);
            if (!m_queries.back()->prepare(db.dialect().prepareSql(sql)))
                throw Exception(m_queries.back()->lastError().text());
        }
    }

    void Save(int date)
    {
        const QVariant amount = m_db.dialect().moneyParam(Money(100));
        const int month = date / 100 % 100;
        const int year = date / 10000;
        TDbTransaction transaction(m_db);
        Run(0, {1});
        const int id = Run(1, {0}).toInt() + 1;
        Run(2, {id, date, amount});
        Run(3, {amount, amount, amount, amount, amount, year, month});
        Run(4, {amount, amount, amount, amount, amount, amount, amount, amount, year * 100 + month});
        Run(5, {1, 1, 1, 1, 1});
        Run(6, {amount, amount, amount, amount, amount, year, month});
        Run(7, {amount, amount, amount, amount, amount, amount, amount, amount, year * 100 + month});
        Run(8, {amount, 1});
        if (m_boxes) {
            Run(9, {date, amount});
            Run(10, {amount});
        }
        transaction.commit();
    }

private:
    QVariant Run(int statement, const QVariantList &values)
    {
        QSqlQuery &query = *m_queries[statement];
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values[i]);
        if (!query.exec())
            throw Exception(query.lastError().text());
        const QVariant value = query.next() ? query.value(0) : QVariant();
        query.finish();
        return value;
    }

    TDbConnection &m_db;
    bool m_boxes = false;
    QStringList m_statements;
    std::vector<std::unique_ptr<QSqlQuery>> m_queries;
};

void BM_VoucherSave(benchmark::State &state)
{
    TApplyHooks hooks;
    InstallAccountingHooks(hooks, nullptr);
    TSqlProvider provider(*g_db, QStringLiteral("Vouchers"),
                          QStringLiteral("SELECT * FROM Vouchers WHERE Voucher_id = 0"));
    provider.SetHooks(&hooks);
    const TFieldDefs fields = provider.GetRecords().Fields;
    const auto save = [&](int date) {
        const TApplyResult result = provider.ApplyUpdates(VoucherDelta(fields, date), 0);
        if (result.ErrorCount > 0)
            throw Exception(result.Errors[0].Message);
    };
    // A voucher in every month of the year first: each save then carries into eleven later months.
    for (int month = 1; month <= 12; ++month)
        save(20240000 + month * 100 + 10);
    // Then a table of some size with its statistics, as a firm's database has them: the server
    // engine plans a statement it keeps by them, and plans made on a table of a dozen rows (a scan
    // of the whole table for the highest number) would hold for the whole run on one side only.
    for (int i = 0; i < kWarmUpSaves; ++i)
        save(kDay);
    g_db->exec(QStringLiteral("ANALYZE"));
    BareSave bare(*g_db);
    SideBySide(
        state, [&] { save(kDay); }, [&] { bare.Save(kDay); });
    ReportRatio(state, "ratio", state.counters["ratio"], 1.3);
}
BENCHMARK(BM_VoucherSave)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// ---- The books as they grow -----------------------------------------------------------------

// A database of its own holding `count` earlier rent cash receipts of the user (100 each, over the
// four years before the day), filled in bulk, with the running balances the schema fills from the
// vouchers where it keeps them; dropped with the object.
class GrownBooks
{
public:
    explicit GrownBooks(int count)
    {
        m_params = BenchDatabaseParams(
            QStringLiteral("vh_bench_books_%1_%2").arg(QCoreApplication::applicationPid()).arg(count), m_folder.path());
        if (m_params.engine == DbEngine::Postgres)
            DialectFor(m_params.engine).createDatabase(m_params);
        db = std::make_unique<TDbConnection>(m_params, TDbOpenMode::CreateFile);
        RunStatementsInTransaction(*db, DatabaseCreateSql(db->dialect()));
        QStringList fill{
            QStringLiteral("INSERT INTO Tenants (Tenant_id) VALUES (1)"),
            QStringLiteral("INSERT INTO Lease (Lease_ID, Tenant_id, Trans_Date) VALUES (1, 1, 20240101)"),
            QStringLiteral("INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Voucher_time, "
                           "Lease_ID, Tenant_id, Pay_method, User_id, Debits, Credits, Deleted, Is_Transfer) "
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "SELECT i, 0, 20200000 + (i % 4) * 10000 + (i % 12 + 1) * 100 + i % 28 + 1, "
                           "1200, 1, 1, 0, 1, 0, 100, 0, 0 FROM n")
                .arg(count)};
#if __has_include("server/base/Voucher_Sets.h")
        for (const char *table : {"Cash_box_days", "Cash_box_totals"})
            fill += CashBoxFillSql(db->dialect(), QLatin1String(table));
#endif
        RunStatementsInTransaction(*db, fill);
        db->exec(QStringLiteral("ANALYZE"));
    }
    ~GrownBooks()
    {
        db.reset();
        if (m_params.engine == DbEngine::Postgres)
            DialectFor(m_params.engine).dropDatabase(m_params);
    }

    std::unique_ptr<TDbConnection> db;

private:
    QTemporaryDir m_folder;
    TDbParams m_params;
};

// A cash payment (a rent payment voucher of 10 out of the user's rent cash box) saved through the
// provider with the accounting's hooks, on books already holding the argument's number of the
// user's receipts: the box check reads the box's balance and the number is the next of a type
// the books hold few of. Compare the times across the arguments (the goal: 1M at most 1.5x 1k).
void BM_CashPaymentAsBooksGrow(benchmark::State &state)
{
    GrownBooks books(int(state.range(0)));
    TApplyHooks hooks;
    InstallAccountingHooks(hooks, nullptr);
    TSqlProvider provider(*books.db, QStringLiteral("Vouchers"),
                          QStringLiteral("SELECT * FROM Vouchers WHERE Voucher_id = 0"));
    provider.SetHooks(&hooks);
    const TFieldDefs fields = provider.GetRecords().Fields;
    TDelta delta = VoucherDelta(fields, kDay);
    const auto set = [&](const char *name, const QVariant &value) {
        const int field = fields.IndexOf(QLatin1String(name));
        for (TDeltaValue &given : delta.Rows[0].NewValues) {
            if (given.Field == field)
                given.Value = value;
        }
    };
    set("Voucher_type", 1);
    set("Credits", 0);
    set("Debits", 10);
    const auto save = [&] {
        const TApplyResult result = provider.ApplyUpdates(delta, 0);
        if (result.ErrorCount > 0)
            throw Exception(result.Errors[0].Message);
    };
    for (int i = 0; i < 20; ++i)
        save();
    std::vector<double> times;
    for (auto _ : state) {
        const double us = MicrosOf(save);
        times.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    state.counters["median_us"] = Median(times);
}
BENCHMARK(BM_CashPaymentAsBooksGrow)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        MakeDatabase();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "cannot make the database: %s\n", error.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_db.reset();
    if (g_params.engine == DbEngine::Postgres)
        DialectFor(g_params.engine).dropDatabase(g_params);
    return 0;
}
