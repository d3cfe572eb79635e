#include "support/DbTestDatabase.h"
#include "support/TestSupport.h"
#include "support/ThreadOwnership.h"

#include "core/Exception.h"
#include "db/DbConnectionPool.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>
#include <QSqlQuery>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <future>
#include <optional>
#include <thread>
#include <vector>

using namespace vhtest;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Runs the work on a thread of its own and waits for it.
template <class Work>
auto OnAnotherThread(Work work)
{
    return std::async(std::launch::async, std::move(work)).get();
}

qint64 BackendOf(TDbConnection &connection)
{
    return connection.scalar(U("SELECT pg_backend_pid()")).toLongLong();
}

// The server engine's connections; each case starts with nothing kept and the default interval.
class DbConnectionPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetKeptConnectionIdleMs(60000);
        m_database = std::make_unique<TestDatabase>(DbEngine::Postgres);
        ASSERT_TRUE(m_database->error().isEmpty()) << m_database->error().toStdString();
    }

    void TearDown() override
    {
        CloseKeptConnections(params());
        SetKeptConnectionIdleMs(60000);
        m_database.reset();
    }

    const TDbParams &params() const { return m_database->params(); }

    // Opens a connection on a thread of its own, lets it do the work and gives it back there; the
    // backend it was.
    qint64 UseElsewhere(const std::function<void(TDbConnection &)> &work)
    {
        return OnAnotherThread([&] {
            std::unique_ptr<TDbConnection> connection = OpenPooledConnection(params());
            const qint64 backend = BackendOf(*connection);
            work(*connection);
            ReturnPooledConnection(std::move(connection));
            return backend;
        });
    }

    std::unique_ptr<TestDatabase> m_database;
};

TEST_F(DbConnectionPoolTest, AConnectionGivenBackServesTheNextThreadWithNothingOfItsLastUser)
{
    const qint64 first = UseElsewhere([](TDbConnection &db) {
        db.exec(U("CREATE TEMPORARY TABLE Scratch (N INTEGER)"));
        db.exec(U("SET statement_timeout = 1234"));
        db.exec(U("SET search_path = pg_catalog"));
        db.exec(U("PREPARE left_behind AS SELECT 1"));
        db.scalar(U("SELECT pg_advisory_lock(42)"));
        // A statement kept prepared for its next run.
        db.scalar(U("SELECT CAST(? AS INTEGER) + 1"), {1});
        ASSERT_EQ(db.keptStatements(), 1);
    });
    EXPECT_EQ(KeptConnectionCount(params()), 1);

    std::unique_ptr<TDbConnection> db = OpenPooledConnection(params());
    EXPECT_EQ(KeptConnectionCount(params()), 0);
    EXPECT_EQ(BackendOf(*db), first) << "the kept connection is the one taken";
    EXPECT_EQ(db->keptStatements(), 0);
    EXPECT_EQ(db->scalar(U("SHOW statement_timeout")).toString(), U("0"));
    EXPECT_EQ(db->scalar(U("SHOW standard_conforming_strings")).toString(), U("on"));
    EXPECT_EQ(db->scalar(U("SELECT current_schema()")).toString(), U("public"));
    EXPECT_EQ(db->scalar(U("SELECT count(*) FROM pg_prepared_statements")).toInt(), 0);
    EXPECT_EQ(
        db->scalar(U("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND pid = pg_backend_pid()")).toInt(),
        0);
    EXPECT_THROW(db->exec(U("SELECT N FROM Scratch")), Exception);
    // Statements with values are prepared again and work.
    EXPECT_EQ(db->scalar(U("SELECT CAST(? AS INTEGER) + 1"), {2}).toInt(), 3);
    ReturnPooledConnection(std::move(db));
}

TEST_F(DbConnectionPoolTest, OnlyAnIdleConnectionOfTheServerEngineIsKept)
{
    std::unique_ptr<TDbConnection> db = OpenPooledConnection(params());
    EXPECT_TRUE(db->isIdle());
    {
        TDbTransaction transaction(*db);
        EXPECT_FALSE(db->isIdle());
    }
    {
        TClientSqlScope scope(*db, {});
        EXPECT_FALSE(db->isIdle());
    }
    EXPECT_TRUE(db->isIdle());

    // Given back inside a client statement's scope (left to the connection's close): closed.
    alignas(TClientSqlScope) unsigned char scopeRoom[sizeof(TClientSqlScope)];
    new (scopeRoom) TClientSqlScope(*db, {});
    ReturnPooledConnection(std::move(db));
    EXPECT_EQ(KeptConnectionCount(params()), 0);

    TestDatabase file(DbEngine::Sqlite);
    ASSERT_TRUE(file.error().isEmpty());
    std::unique_ptr<TDbConnection> fileConnection = OpenPooledConnection(file.params());
    ReturnPooledConnection(std::move(fileConnection));
    EXPECT_EQ(KeptConnectionCount(file.params()), 0);
}

TEST_F(DbConnectionPoolTest, NoneIsKeptWhileTheDatabaseIsHeldOrAfterItsInterval)
{
    UseElsewhere([](TDbConnection &) {});
    ASSERT_EQ(KeptConnectionCount(params()), 1);

    HoldKeptConnections(params());
    EXPECT_EQ(KeptConnectionCount(params()), 0) << "a hold closes what is kept";
    UseElsewhere([](TDbConnection &) {});
    EXPECT_EQ(KeptConnectionCount(params()), 0) << "and keeps nothing while it is on";
    UnholdKeptConnections(params());
    UseElsewhere([](TDbConnection &) {});
    EXPECT_EQ(KeptConnectionCount(params()), 1);

    CloseKeptConnections(params());
    SetKeptConnectionIdleMs(50);
    const qint64 before = UseElsewhere([](TDbConnection &) {});
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    const qint64 after = UseElsewhere([](TDbConnection &) {});
    EXPECT_NE(after, before) << "a connection past its interval is closed, not handed out";
}

// A kept connection that cannot be reset is closed and the next one, or a new one, taken.
TEST_F(DbConnectionPoolTest, AKeptConnectionThatNoLongerWorksIsReplaced)
{
    // Two kept: one the server ends, one left in a transaction its user began in SQL.
    const auto [ended, inTransaction] = OnAnotherThread([this] {
        std::unique_ptr<TDbConnection> first = OpenPooledConnection(params());
        std::unique_ptr<TDbConnection> second = OpenPooledConnection(params());
        second->exec(U("BEGIN"));
        const std::pair<qint64, qint64> backends{BackendOf(*first), BackendOf(*second)};
        ReturnPooledConnection(std::move(first));
        ReturnPooledConnection(std::move(second));
        return backends;
    });
    EXPECT_EQ(KeptConnectionCount(params()), 2);
    {
        std::unique_ptr<TDbConnection> other = m_database->connect();
        ASSERT_TRUE(other->scalar(U("SELECT pg_terminate_backend(?)"), {ended}).toBool());
    }
    std::unique_ptr<TDbConnection> db = OpenPooledConnection(params());
    EXPECT_NE(BackendOf(*db), ended);
    EXPECT_NE(BackendOf(*db), inTransaction);
    EXPECT_EQ(KeptConnectionCount(params()), 0);
    EXPECT_EQ(db->scalar(U("SELECT 1 + 1")).toInt(), 2);
}

TEST_F(DbConnectionPoolTest, DroppingTheDatabaseClosesItsKeptConnections)
{
    UseElsewhere([](TDbConnection &) {});
    ASSERT_EQ(KeptConnectionCount(params()), 1);
    const TDbParams dropped = params();
    m_database.reset();
    EXPECT_EQ(KeptConnectionCount(dropped), 0);
    EXPECT_THROW(OpenPooledConnection(dropped), Exception);
    m_database = std::make_unique<TestDatabase>(DbEngine::Postgres);
}

// Many threads take connections and give them back while a hold on the database goes on and off,
// whole databases' kept connections are closed, and the sweep closes those past their short
// interval on the application's thread. No connection is ever in two threads' hands, each works
// for the thread that took it, and none is used or closed by a thread that does not own it.
TEST_F(DbConnectionPoolTest, ManyThreadsTakeAndGiveBackWhileHoldsToggleAndTheSweepFires)
{
    constexpr int Workers = 6;
    constexpr int Rounds = 20;
    SetKeptConnectionIdleMs(15);
    const ThreadOwnershipMessages foreign;

    std::mutex inUseMutex; // a standard mutex: ThreadSanitizer sees its hand-overs
    QSet<qint64> inUse; // the backends threads hold now
    std::atomic<int> sharedBackends{0};
    std::atomic<int> wrongAnswers{0};
    std::atomic<int> failures{0};
    std::atomic<bool> stop{false};
    std::atomic<int> running{Workers};

    const auto worker = [&](int index) {
        for (int round = 0; round < Rounds; ++round) {
            try {
                std::unique_ptr<TDbConnection> db = OpenPooledConnection(params());
                const qint64 backend = BackendOf(*db);
                {
                    const std::lock_guard locker(inUseMutex);
                    if (inUse.contains(backend))
                        ++sharedBackends;
                    inUse.insert(backend);
                }
                const int value = index * 1000 + round;
                if (db->scalar(U("SELECT CAST(? AS INTEGER) + 1"), {value}).toInt() != value + 1)
                    ++wrongAnswers;
                db->forEachRow(U("SELECT generate_series(1, CAST(? AS INTEGER))"), {3}, [&](const QSqlQuery &row) {
                    if (row.value(0).toInt() < 1)
                        ++wrongAnswers;
                });
                if (round % 3 == 0)
                    db->exec(U("SET search_path = pg_catalog")); // left for the reset to drop
                {
                    const std::lock_guard locker(inUseMutex);
                    inUse.remove(backend);
                }
                ReturnPooledConnection(std::move(db));
            } catch (const std::exception &error) {
                ++failures;
                ADD_FAILURE() << error.what();
            }
        }
        --running;
    };
    // Holds go on and off, and what is kept is closed now and then, from a thread of its own.
    const auto holder = [&] {
        for (int turn = 0; !stop.load(); ++turn) {
            HoldKeptConnections(params());
            std::this_thread::yield();
            UnholdKeptConnections(params());
            if (turn % 4 == 0)
                CloseKeptConnections(params());
            std::this_thread::yield();
        }
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < Workers; ++i)
        threads.emplace_back(worker, i);
    std::thread holding(holder);
    // The sweep runs on this thread's event loop.
    const QDeadlineTimer deadline(120000);
    while (running.load() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    stop = true;
    holding.join();
    for (std::thread &thread : threads)
        thread.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(sharedBackends.load(), 0) << "a connection was in two threads' hands at once";
    EXPECT_EQ(wrongAnswers.load(), 0);
    EXPECT_LE(KeptConnectionCount(params()), Workers);
    // What is kept now closes at its time by the sweep alone (within a minute: a sweep an earlier
    // test of the same program set for the default interval comes first).
    EXPECT_TRUE(WaitUntil([&] { return KeptConnectionCount(params()) == 0; }, 90000));
    EXPECT_EQ(foreign.count(), 0) << "a connection was used or closed on a thread that does not own it";
    // A connection given back works for the next thread, which finds none of the last one's settings.
    SetKeptConnectionIdleMs(60000);
    UseElsewhere([](TDbConnection &db) { db.exec(U("SET search_path = pg_catalog")); });
    std::unique_ptr<TDbConnection> db = OpenPooledConnection(params());
    EXPECT_EQ(db->scalar(U("SELECT current_schema()")).toString(), U("public"));
}

// The hand-over between threads is checked: a connection still owned cannot be taken, and one
// let go of belongs to no thread until one takes it.
TEST_F(DbConnectionPoolTest, OnlyAConnectionLetGoOfCanBeTaken)
{
    std::unique_ptr<TDbConnection> db = OpenPooledConnection(params());
    EXPECT_THROW(db->takeThread(), Exception) << "owned by this thread";
    db->releaseThread();
    EXPECT_THROW(db->scalar(U("SELECT 1")), Exception) << "owned by no thread";
    OnAnotherThread([&] {
        db->takeThread();
        EXPECT_EQ(db->scalar(U("SELECT 1")).toInt(), 1);
        db->releaseThread();
    });
    db->takeThread();
    EXPECT_EQ(db->scalar(U("SELECT 2")).toInt(), 2);
}

// A query object still alive when its connection is handed to another thread would be used, or
// at least destroyed, here while the other thread has the connection: the hand-over refuses it on
// either engine, and the pool closes such a connection instead of keeping it. The statements the
// connection keeps prepared are its own and do not count.
TEST_F(DbConnectionPoolTest, AConnectionWithAQueryAliveIsNotHandedOver)
{
    TestDatabase file(DbEngine::Sqlite);
    ASSERT_TRUE(file.error().isEmpty());
    for (const TDbParams &database : {params(), file.params()}) {
        SCOPED_TRACE(DatabaseKey(database).toStdString());
        std::unique_ptr<TDbConnection> db = OpenPooledConnection(database);
        db->scalar(U("SELECT CAST(? AS INTEGER) + 1"), {1});
        ASSERT_EQ(db->keptStatements(), 1);
        EXPECT_EQ(db->liveQueries(), 0);
        {
            const QSqlQuery rows = db->exec(U("SELECT 1"));
            const QSqlQuery own(db->database());
            EXPECT_EQ(db->liveQueries(), 2);
            try {
                db->releaseThread();
                ADD_FAILURE() << "handed over with queries alive";
            } catch (const Exception &error) {
                EXPECT_TRUE(error.message().contains(U("2 query objects alive"))) << error.message().toStdString();
            }
            EXPECT_EQ(db->scalar(U("SELECT 2")).toInt(), 2) << "still this thread's";
        }
        EXPECT_EQ(db->liveQueries(), 0);
        db->releaseThread();
        db->takeThread();
        ReturnPooledConnection(std::move(db));
    }

    // Given back with a query alive: closed, not kept; without one: kept.
    {
        std::unique_ptr<TDbConnection> db = OpenPooledConnection(params());
        const QSqlQuery left = db->exec(U("SELECT 1"));
        ReturnPooledConnection(std::move(db));
        EXPECT_EQ(KeptConnectionCount(params()), 0);
    }
    std::unique_ptr<TDbConnection> db = OpenPooledConnection(params());
    db->exec(U("SELECT 1"));
    ReturnPooledConnection(std::move(db));
    EXPECT_EQ(KeptConnectionCount(params()), 1);
}
} // namespace
