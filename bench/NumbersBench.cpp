// Figures for the record, not a test, on either engine (VH_BENCH_ENGINE=postgres: a throwaway
// database of the cluster PGHOST, PGPORT, PGUSER and PGPASSWORD name; the file engine otherwise):
//  - a next number: Get_Next_ID's work (Tx11AdoConnection::GetClientNextID) for a voucher type,
//    as the voucher dialogs ask it, on Vouchers of 10,000 and of 1,000,000 rows, beside the largest
//    number plus one read under the same lock for taking keys (the same text, prepared for its run
//    as a client's text is), in turn in one run; and, started
//    beside each, a one-row insert into Vouchers on a connection of its own (its time from start to
//    commit shows how long the call held writers back). Medians of the rounds, and the ratio.
//  - DeleteRecord of 60,000 owners over the wire by the administrator, within the client
//    statements' time limit, beside a plain DELETE of the same rows on a connection of its own, in
//    turn (each side first in every third round), on a table as a firm's is after use (the rows
//    written before each side on yet another connection); and beside a bare run of the statements
//    the server runs for it on each engine, through the sqlite3 C API or libpq in the server's
//    process: on the file engine the check and the delete in one write transaction; on the server
//    engine the one statement that looks for an owner a row names and deletes the owners through
//    their delete view when there is none, in a transaction of a connection of the client role. Its
//    ratio tells the program's own cost apart from the work the firm's rules need.
// The machine's load (the one-minute average) is printed beside each figure.

#include "bench/BenchProcesses.h"
#include "bench/BenchSideBySide.h"
#include "core/Pellix11.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/PostgresDialect.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "rpc/RpcConnection.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Master_References.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Schema.h"
#include "server/security/Table_Rights.h"
#include "support/AccountingTestSupport.h"
#include "support/DbLifeTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/ServerTestSupport.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace {

constexpr int kRounds = 41;
constexpr int kTypes = 11;
constexpr int kDeletedRows = 60000;
constexpr int kDeleteRounds = 9;

QString EngineName(DbEngine engine)
{
    return engine == DbEngine::Postgres ? QStringLiteral("postgres") : QStringLiteral("sqlite");
}

// "WITH RECURSIVE" on both engines: the numbers 0 to count - 1 as g.
QString Numbers(int count)
{
    return QStringLiteral("WITH RECURSIVE n(g) AS (SELECT 0 UNION ALL SELECT g + 1 FROM n WHERE g < %1) ")
        .arg(count - 1);
}

void MakeSchema(const vhtest::TestDatabase &database)
{
    std::unique_ptr<TDbConnection> db = database.connect();
    RunStatementsInTransaction(*db, DatabaseCreateSql(db->dialect()));
}

// Vouchers of every type in turn, each type numbered from 1.
void FillVouchers(const vhtest::TestDatabase &database, int rows)
{
    std::unique_ptr<TDbConnection> db = database.connect();
    TDbTransaction transaction(*db);
    db->exec(Numbers(rows)
             + QStringLiteral("INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Lease_ID, Tenant_id, "
                              "Pay_method, User_id, Debits, Credits, Deleted) SELECT g / %1 + 1, g % %1, "
                              "20240101 + g % 28, g % 1000 + 1, g % 500 + 1, 0, g % 10 + 1, 0, 100, 0 FROM n")
                   .arg(kTypes));
    transaction.commit();
    db->exec(QStringLiteral("ANALYZE Vouchers"));
}

// A writer on a thread and a connection of its own: insert() starts a one-row insert into
// Vouchers there, wait() gives its time from start to commit, in microseconds.
class BesideInserter
{
public:
    explicit BesideInserter(const TDbParams &params) : m_thread([this, params] { run(params); })
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ready; });
    }

    ~BesideInserter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void insert()
    {
        {
            std::lock_guard lock(m_mutex);
            m_go = true;
            m_done = false;
        }
        m_changed.notify_all();
    }

    double wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_done; });
        return m_micros;
    }

private:
    void run(const TDbParams &params)
    {
        TDbConnection db(params);
        int number = 0;
        {
            std::lock_guard lock(m_mutex);
            m_ready = true;
        }
        m_changed.notify_all();
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_go || m_stop; });
                if (m_stop)
                    return;
                m_go = false;
            }
            const double micros = MicrosOf([&] {
                TDbTransaction transaction(db);
                db.exec(QStringLiteral("INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Credits) "
                                       "VALUES (?, 99, 20240101, 1)"),
                        {++number});
                transaction.commit();
            });
            {
                std::lock_guard lock(m_mutex);
                m_micros = micros;
                m_done = true;
            }
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ready = false;
    bool m_go = false;
    bool m_done = false;
    bool m_stop = false;
    double m_micros = 0;
    std::thread m_thread;
};

void NextNumbers(DbEngine engine, int rows)
{
    vhtest::TestDatabase database(engine);
    if (!database.error().isEmpty())
        qFatal("%s", qPrintable(database.error()));
    MakeSchema(database);
    FillVouchers(database, rows);
    const QString criteria = QStringLiteral(" Voucher_type=3");
    // As a session's connection: on the server engine the client's text runs as the client role.
    Tx11AdoConnection session(database.params());
    if (engine == DbEngine::Postgres) {
        std::unique_ptr<TDbConnection> server = database.connect();
        RestrictClientRole(*server, ServerOnlyTables(), ClientTextNeverWrites());
        session.SetClientSqlAsClientRole(true);
    }
    session.OpenConnection();
    std::unique_ptr<TDbConnection> bare = database.connect();
    BesideInserter inserter(database.params());
    std::vector<double> callTimes, callInserts, bareTimes, bareInserts;
    qint64 lastNext = 0;
    const double loadBefore = LoadAverage();
    for (int round = 0; round < kRounds; ++round) {
        const auto project = [&] {
            inserter.insert();
            callTimes.push_back(MicrosOf([&] {
                lastNext = session.GetClientNextID(QStringLiteral("Vouchers"), QStringLiteral("Voucher_id"), criteria)
                               .toLongLong();
            }));
            callInserts.push_back(inserter.wait());
        };
        const auto plain = [&] {
            inserter.insert();
            bareTimes.push_back(MicrosOf([&] {
                TDbTransaction transaction(*bare);
                const QString lock = bare->dialect().lockForNextKeySql(QStringLiteral("Vouchers"));
                if (!lock.isEmpty())
                    bare->exec(lock);
                // Read as a client's text is, prepared for this run only.
                QSqlQuery max = bare->exec(QStringLiteral("SELECT MAX(Voucher_id) FROM Vouchers WHERE") + criteria);
                lastNext = bare->nextRow(max) ? max.value(0).toLongLong() + 1 : 1;
                transaction.commit();
            }));
            bareInserts.push_back(inserter.wait());
        };
        if (round % 2 == 0) {
            project();
            plain();
        } else {
            plain();
            project();
        }
    }
    const double call = Median(callTimes);
    const double max1 = Median(bareTimes);
    std::printf("%s Vouchers %7d rows: Get_Next_ID %8.0f us (insert beside %8.0f us) | MAX + 1 under the lock "
                "%8.0f us (insert beside %8.0f us) | ratio %.2f (goal 1.5) | next %lld | load %.2f-%.2f\n",
                qPrintable(EngineName(engine)), rows, call, Median(callInserts), max1, Median(bareInserts),
                max1 > 0 ? call / max1 : 0, static_cast<long long>(lastNext), loadBefore, LoadAverage());
    std::fflush(stdout);
}

// The owners as a firm's table holds them after use, not fresh: a third of the rows changed
// since they were added and a tenth deleted and added again (dead row versions on the server
// engine, rows out of their first places on the file engine).
void FillOwners(TDbConnection &db)
{
    TDbTransaction transaction(db);
    db.exec(Numbers(kDeletedRows)
            + QStringLiteral("INSERT INTO Owners (Owner_Id, Name_a, Name_e) SELECT g + 1, 'a', 'e' FROM n"));
    transaction.commit();
    db.exec(QStringLiteral("UPDATE Owners SET Name_e = 'changed' WHERE Owner_Id % 3 = 0"));
    TDbTransaction again(db);
    db.exec(QStringLiteral("DELETE FROM Owners WHERE Owner_Id % 10 = 0"));
    db.exec(Numbers(kDeletedRows / 10)
            + QStringLiteral("INSERT INTO Owners (Owner_Id, Name_a, Name_e) SELECT (g + 1) * 10, 'a', 'again' FROM n"));
    again.commit();
    db.exec(QStringLiteral("ANALYZE Owners"));
}

// The statements DeleteRecord runs for the owners the criteria pick, bare.
class BareDelete
{
public:
    explicit BareDelete(const TDbParams &params)
    {
        if (params.engine != DbEngine::Postgres) {
            const QByteArray file = (params.dataPath + params.databaseName + QStringLiteral(".db")).toUtf8();
            if (sqlite3_open_v2(file.constData(), &m_file, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
                qFatal("bare: cannot open %s", file.constData());
            sqlite3_busy_timeout(m_file, 8000);
            return;
        }
        m_client = Connect(params, ClientRoleName(params), ClientRolePassword(params));
        const QString owners = QStringLiteral("Owners");
        m_delete = TPostgresDialect()
                       .deleteThroughViewSql(MasterDeleteViewOf(owners)->view, owners, QStringLiteral("Owner_Id > 0"),
                                             MasterKeyOf(owners), ColumnsNamingMasterRows(owners))
                       .toUtf8();
    }
    ~BareDelete()
    {
        sqlite3_close(m_file);
        if (m_client)
            PQfinish(m_client);
    }
    BareDelete(const BareDelete &) = delete;
    BareDelete &operator=(const BareDelete &) = delete;

    void Run()
    {
        if (m_file) {
            Sqlite("BEGIN IMMEDIATE");
            if (Sqlite("WITH picked AS (SELECT Owner_Id FROM Owners WHERE (Owner_Id > 0)) SELECT CASE WHEN EXISTS "
                       "(SELECT 1 FROM Estates WHERE Owner_id IN (SELECT Owner_Id FROM picked)) THEN 1 ELSE 0 END")
                != 0)
                qFatal("bare: an owner in use");
            Sqlite("DELETE FROM Owners WHERE (Owner_Id > 0)");
            Sqlite("COMMIT");
            return;
        }
        PQclear(Postgres(m_client, "BEGIN", {}, {}));
        PGresult *named = Postgres(m_client, m_delete.constData(), {}, {});
        // One integer in the engine's binary form: 0 is four zero bytes.
        const char *inUse = PQntuples(named) == 1 && PQgetlength(named, 0, 0) == 4 ? PQgetvalue(named, 0, 0) : nullptr;
        if (!inUse || std::any_of(inUse, inUse + 4, [](char byte) { return byte != 0; }))
            qFatal("bare: an owner in use");
        PQclear(named);
        PQclear(Postgres(m_client, "COMMIT", {}, {}));
    }

private:
    static PGconn *Connect(const TDbParams &params, const QString &user, const QString &password)
    {
        const char *keys[] = {"host", "port", "dbname", "user", "password", nullptr};
        const QByteArray values[] = {params.host.toUtf8(), QByteArray::number(params.port),
                                     params.databaseName.toUtf8(), user.toUtf8(), password.toUtf8()};
        const char *given[] = {values[0].constData(), values[1].constData(), values[2].constData(),
                               values[3].constData(), values[4].constData(), nullptr};
        PGconn *connection = PQconnectdbParams(keys, given, 0);
        if (PQstatus(connection) != CONNECTION_OK)
            qFatal("bare: %s", PQerrorMessage(connection));
        return connection;
    }

    // The values and the result in the engine's binary form.
    static PGresult *Postgres(PGconn *connection, const char *sql, const std::vector<const char *> &values,
                              const std::vector<int> &lengths)
    {
        const std::vector<int> formats(values.size(), 1);
        PGresult *result = PQexecParams(connection, sql, int(values.size()), nullptr, values.data(), lengths.data(),
                                        formats.data(), 1);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            qFatal("bare: %s: %s", sql, PQresultErrorMessage(result));
        return result;
    }

    int Sqlite(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_file, sql, -1, &statement, nullptr) != SQLITE_OK)
            qFatal("bare: %s: %s", sql, sqlite3_errmsg(m_file));
        int first = 0;
        int code = sqlite3_step(statement);
        if (code == SQLITE_ROW)
            first = sqlite3_column_int(statement, 0);
        while (code == SQLITE_ROW)
            code = sqlite3_step(statement);
        if (code != SQLITE_DONE)
            qFatal("bare: %s: %s", sql, sqlite3_errmsg(m_file));
        sqlite3_finalize(statement);
        return first;
    }

    sqlite3 *m_file = nullptr;
    PGconn *m_client = nullptr;
    QByteArray m_delete;
};

void Deletes(DbEngine engine)
{
    vhtest::TestDatabase database(engine);
    if (!database.error().isEmpty())
        qFatal("%s", qPrintable(database.error()));
    MakeSchema(database);
    std::unique_ptr<TDbConnection> db = database.connect();
    // Estates of owners past those deleted: every deleted owner is checked and none is in use.
    db->exec(Numbers(100)
             + QStringLiteral("INSERT INTO Estates (Estate_id, Owner_id) SELECT g + 1, %1 + g FROM n")
                   .arg(kDeletedRows + 1));
    const vhtest::ProgramFolderScope program;
    WriteServerDBSettings(vhtest::SettingsOf(database.params(), QString()));
    vhtest::TAdminServer server;
    vhtest::TWireAdmin wire(server.port(), database.params().databaseName);
    const QString criteria = QStringLiteral("Owner_Id > 0");
    BareDelete statements(database.params());
    // The owners are written on a connection no side deletes on: the session that wrote the rows
    // deletes them about twice as fast as any other session right after (seen with psql as well),
    // which would favour the side that ran on it.
    std::unique_ptr<TDbConnection> filler = database.connect();
    std::vector<double> deleteRecord, plain, bareStatements;
    const double loadBefore = LoadAverage();
    for (int round = 0; round < kDeleteRounds; ++round) {
        const auto project = [&] {
            FillOwners(*filler);
            bool deleted = false;
            deleteRecord.push_back(MicrosOf([&] {
                deleted = wire.connection().invoke<bool>(
                    "TMethodAdmin.DeleteRecord", LetterPairEncode(QStringLiteral("Owners")), EncodeFreeText(criteria));
            }));
            if (!deleted || db->scalar(QStringLiteral("SELECT COUNT(*) FROM Owners")).toInt() != 0)
                qFatal("DeleteRecord left rows: %s",
                       qPrintable(wire.connection().invoke<QString>("TMethodAdmin.ErrorMessage")));
        };
        const auto bare = [&] {
            FillOwners(*filler);
            plain.push_back(MicrosOf([&] {
                TDbTransaction transaction(*db);
                db->exec(QStringLiteral("DELETE FROM Owners WHERE ") + criteria);
                transaction.commit();
            }));
        };
        const auto same = [&] {
            FillOwners(*filler);
            bareStatements.push_back(MicrosOf([&] { statements.Run(); }));
            if (db->scalar(QStringLiteral("SELECT COUNT(*) FROM Owners")).toInt() != 0)
                qFatal("the bare statements left rows");
        };
        // Each side in each place of the round in turn.
        const std::function<void()> sides[] = {project, bare, same};
        for (int side = 0; side < 3; ++side)
            sides[(round + side) % 3]();
    }
    const double project = Median(deleteRecord);
    const double bare = Median(plain);
    const double statementsBare = Median(bareStatements);
    std::printf("%s Owners %d rows: DeleteRecord %8.0f ms | plain DELETE %8.0f ms | ratio %.2f | its statements bare "
                "%8.0f ms | ratio %.2f | load %.2f-%.2f\n",
                qPrintable(EngineName(engine)), kDeletedRows, project / 1000, bare / 1000,
                bare > 0 ? project / bare : 0, statementsBare / 1000, statementsBare > 0 ? project / statementsBare : 0,
                loadBefore, LoadAverage());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const DbEngine engine = qEnvironmentVariable("VH_BENCH_ENGINE") == QStringLiteral("postgres") ? DbEngine::Postgres
                                                                                                  : DbEngine::Sqlite;
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (only.isEmpty() || only == QStringLiteral("next")) {
        NextNumbers(engine, 10000);
        NextNumbers(engine, 1000000);
    }
    if (only.isEmpty() || only == QStringLiteral("delete"))
        Deletes(engine);
    return 0;
}
