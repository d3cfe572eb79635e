// Running client statements share the processors by owner: a statement past its owner's share
// waits for its turn while another owner's runs at once, a turn given back goes to the owner
// running fewest, a statement whose turn does not come within its time limit is refused without
// running, the server's end refuses the waiting ones at once, and a thread with scopes open on two
// connections holds one turn. Each statement runs on a thread of its own, in a scope that holds
// its turn until the test lets it go; the order is read from the turns' own counts.

#include "support/DbTestDatabase.h"
#include "support/TestSupport.h"

#include "core/Error_Kinds.h"
#include "core/Exception.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"

#include <QSqlQuery>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace vhtest;

namespace {

constexpr int kLongLimitMs = 600000;

thread_local QString statementOwner;

// A clock of the engine time a scope's statements take: each look moves it on by the step, so
// that every statement takes one step as its scope counts it.
std::atomic<qint64> steppingNs{0};
std::atomic<qint64> stepNs{0};

qint64 SteppingClock()
{
    return steppingNs.fetch_add(stepNs.load());
}

// One client statement of an owner on a thread of its own: it runs in its scope, which holds its
// turn until the statement is let go.
class TStatement
{
public:
    TStatement(const TDbParams &params, QString owner, QString sql = QStringLiteral("SELECT 1"))
        : m_params(params),
          m_owner(std::move(owner)),
          m_sql(std::move(sql))
    {
        m_thread = std::thread([this] {
            statementOwner = m_owner;
            TDbConnection connection(m_params);
            {
                const TClientSqlScope scope(connection, {});
                try {
                    connection.exec(m_sql);
                    Settle(true, {});
                } catch (const Exception &error) {
                    Settle(false, error.message());
                    return;
                }
                m_letGo.get_future().wait();
            }
        });
    }

    ~TStatement() { LetGo(); }

    // The statement's scope ends (its turn given back) once this returns.
    void LetGo()
    {
        if (!m_thread.joinable())
            return;
        if (!m_letGoSet)
            m_letGo.set_value();
        m_letGoSet = true;
        m_thread.join();
    }

    bool Settled() const
    {
        const std::lock_guard lock(m_mutex);
        return m_settled;
    }
    bool Ran() const
    {
        const std::lock_guard lock(m_mutex);
        return m_ran;
    }
    QString Refusal() const
    {
        const std::lock_guard lock(m_mutex);
        return m_refusal;
    }

private:
    void Settle(bool ran, const QString &refusal)
    {
        const std::lock_guard lock(m_mutex);
        m_settled = true;
        m_ran = ran;
        m_refusal = refusal;
    }

    TDbParams m_params;
    QString m_owner;
    QString m_sql;
    mutable std::mutex m_mutex;
    bool m_settled = false;
    bool m_ran = false;
    QString m_refusal;
    std::promise<void> m_letGo;
    bool m_letGoSet = false;
    std::thread m_thread;
};

class StatementTurns : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        m_savedTurns = ClientStatementTurns();
        m_savedLimit = ClientStatementLimitMs();
        SetClientStatementOwner([] { return statementOwner; });
        SetClientStatementLimitMs(kLongLimitMs);
        m_database = std::make_unique<TestDatabase>(GetParam());
        ASSERT_TRUE(m_database->error().isEmpty()) << m_database->error().toStdString();
        ASSERT_EQ(RunningClientStatements(), 0);
    }

    void TearDown() override
    {
        // Without a bound every statement still waiting runs, and every one then ends.
        SetClientStatementTurns(0);
        m_statements.clear();
        SetClientStatementTurns(m_savedTurns);
        SetClientStatementLimitMs(m_savedLimit);
        SetClientStatementOwner({});
        SetClientStatementClock(nullptr);
        ResumeDatabaseStatements();
        m_database.reset();
    }

    // A statement of the owner comes and, before the next one comes, runs or waits for its turn.
    TStatement &Arrive(const QString &owner, const QString &sql = QStringLiteral("SELECT 1"))
    {
        const int before = RunningClientStatements() + WaitingForClientStatementTurns();
        m_statements.push_back(std::make_unique<TStatement>(m_database->params(), owner, sql));
        TStatement &statement = *m_statements.back();
        EXPECT_TRUE(WaitUntil([&] {
            return statement.Settled() || RunningClientStatements() + WaitingForClientStatementTurns() == before + 1;
        }));
        return statement;
    }

    // An owner named for one test alone, on the engine of the run: what an owner used stays with
    // it a while.
    QString OwnerNamed(const char *name) const
    {
        return QString::fromLatin1(name) + u'-' + QString::number(int(GetParam()));
    }

    static bool Runs(const TStatement &statement)
    {
        return WaitUntil([&] { return statement.Settled(); }) && statement.Ran();
    }

    std::unique_ptr<TestDatabase> m_database;
    std::vector<std::unique_ptr<TStatement>> m_statements;
    int m_savedTurns = 0;
    int m_savedLimit = 0;
};

// Four turns: one owner alone runs two and waits for more, keeping room for another owner, whose
// statement runs at once; once two owners hold turns, one is kept free for a third. A turn given
// back goes to the owner running fewest, not to the statement that came first.
TEST_P(StatementTurns, TurnsAreSharedByOwnerAndHandedToTheOwnerRunningFewest)
{
    SetClientStatementTurns(4);
    TStatement &a1 = Arrive(QStringLiteral("A"));
    TStatement &a2 = Arrive(QStringLiteral("A"));
    TStatement &a3 = Arrive(QStringLiteral("A"));
    ASSERT_TRUE(Runs(a1));
    ASSERT_TRUE(Runs(a2));
    EXPECT_FALSE(a3.Settled()) << "past its owner's share: it waits";
    EXPECT_EQ(RunningClientStatements(QStringLiteral("A")), 2);

    TStatement &b1 = Arrive(QStringLiteral("B"));
    ASSERT_TRUE(Runs(b1)) << "another owner runs at once";
    TStatement &b2 = Arrive(QStringLiteral("B"));
    EXPECT_FALSE(b2.Settled()) << "one turn stays free for one owner more";
    EXPECT_EQ(RunningClientStatements(), 3);
    EXPECT_EQ(WaitingForClientStatementTurns(), 2);

    TStatement &c1 = Arrive(QStringLiteral("C"));
    ASSERT_TRUE(Runs(c1)) << "the newcomer takes the free turn";
    c1.LetGo();

    // B runs fewer than A: B's statement has the turn given back, though A's came first.
    b1.LetGo();
    ASSERT_TRUE(Runs(b2));
    EXPECT_FALSE(a3.Settled());
    a1.LetGo();
    ASSERT_TRUE(Runs(a3));
    EXPECT_EQ(WaitingForClientStatementTurns(), 0);
}

// A statement whose turn does not come within its time limit is refused with the turns' text and
// never runs; a statement waiting when the server ends is refused at once with the stopping text.
TEST_P(StatementTurns, AStatementWaitsForItsTurnOnlyWithinItsLimitOrUntilTheServerEnds)
{
    m_database->connect()->exec(QStringLiteral("CREATE TABLE Marks (Mark INTEGER)"));
    SetClientStatementTurns(2);
    ASSERT_TRUE(Runs(Arrive(QStringLiteral("A"))));

    SetClientStatementLimitMs(50);
    TStatement &late = Arrive(QStringLiteral("A"), QStringLiteral("INSERT INTO Marks (Mark) VALUES (1)"));
    ASSERT_TRUE(WaitUntil([&] { return late.Settled(); }));
    EXPECT_FALSE(late.Ran());
    EXPECT_EQ(late.Refusal(), ClientStatementTurnText(2, 50));
    EXPECT_EQ(m_database->connect()->scalar(QStringLiteral("SELECT COUNT(*) FROM Marks")).toInt(), 0)
        << "the statement refused its turn did not run";

    SetClientStatementLimitMs(kLongLimitMs);
    TStatement &waiting = Arrive(QStringLiteral("A"));
    ASSERT_EQ(WaitingForClientStatementTurns(), 1);
    StopDatabaseStatements();
    ASSERT_TRUE(WaitUntil([&] { return waiting.Settled(); }));
    EXPECT_FALSE(waiting.Ran());
    EXPECT_EQ(waiting.Refusal(), ServerStoppingText());
    EXPECT_EQ(WaitingForClientStatementTurns(), 0);
}

// With every turn held, a statement that finds no rows whatever the table holds (a layout's
// query) runs at once, in its scope and without a turn; one whose condition could hold waits for
// its turn as before, and so does a no-rows reading with a function in it.
TEST_P(StatementTurns, AStatementThatFindsNoRowsTakesNoTurn)
{
    m_database->connect()->exec(QStringLiteral("CREATE TABLE Marks (Mark INTEGER)"));
    m_database->connect()->exec(QStringLiteral("INSERT INTO Marks (Mark) VALUES (1)"));
    SetClientStatementTurns(2);
    ASSERT_TRUE(Runs(Arrive(OwnerNamed("holder A"))));
    ASSERT_TRUE(Runs(Arrive(OwnerNamed("holder B"))));
    ASSERT_EQ(RunningClientStatements(), 2);

    TStatement &layout = Arrive(OwnerNamed("layout"), QStringLiteral("SELECT * FROM Marks WHERE 1 = 0"));
    ASSERT_TRUE(Runs(layout)) << layout.Refusal().toStdString();
    EXPECT_EQ(RunningClientStatements(), 2) << "it took no turn";

    TStatement &rows = Arrive(OwnerNamed("layout"), QStringLiteral("SELECT * FROM Marks WHERE 1 = 1"));
    TStatement &counted = Arrive(OwnerNamed("layout"), QStringLiteral("SELECT count(*) FROM Marks WHERE 1 = 0"));
    EXPECT_FALSE(rows.Settled());
    EXPECT_FALSE(counted.Settled());
    EXPECT_EQ(WaitingForClientStatementTurns(), 2) << "both wait for a turn";
}

// The server's check reads a client's statement before it runs and notes whether it finds no
// rows: the statement of exactly that text runs by the noted verdict, on every way a client's
// statement runs, and is not read again for it; any other text, one character or a letter case
// apart, is read for its own. Seen by the turn the statement holds until its scope ends (a text
// that finds rows takes one, one that finds none does not).
TEST_P(StatementTurns, AStatementRunsByTheVerdictNotedWithItsExactTextOnly)
{
    m_database->connect()->exec(QStringLiteral("CREATE TABLE Marks (Mark INTEGER)"));
    m_database->connect()->exec(QStringLiteral("INSERT INTO Marks (Mark) VALUES (1)"));
    const QString none = QStringLiteral("SELECT * FROM Marks WHERE 1 = 0");
    enum class TWay { Exec, Streamed, EachRow };
    const struct
    {
        const char *name;
        TCheckedClientStatement noted;
        QString run;
        TWay way;
        bool takesTurn;
    } cases[] = {
        // The noted verdict, not a new reading: a verdict of rows for the text takes a turn.
        {"the noted text, exec", {none, false}, none, TWay::Exec, true},
        {"the noted text, streamed", {none, false}, none, TWay::Streamed, true},
        {"the noted text, each row", {none, false}, none, TWay::EachRow, true},
        {"the noted text that finds none", {none, true}, none, TWay::Exec, false},
        {"one character more finds rows", {none, true}, none + u'1', TWay::Exec, true},
        {"one character apart finds rows",
         {none, true},
         QStringLiteral("SELECT * FROM Marks WHERE 1 = 1"),
         TWay::Exec,
         true},
        {"one character apart, each row",
         {none, true},
         QStringLiteral("SELECT * FROM Marks WHERE 1 = 1"),
         TWay::EachRow,
         true},
        {"another letter case is read for itself",
         {none, false},
         QStringLiteral("select * FROM Marks WHERE 1 = 0"),
         TWay::Exec,
         false},
    };
    const std::unique_ptr<TDbConnection> connection = m_database->connect();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TClientSqlScope scope(*connection, {});
        connection->noteCheckedStatement(c.noted);
        switch (c.way) {
        case TWay::Exec:
            connection->exec(c.run);
            break;
        case TWay::Streamed: {
            QSqlQuery rows = connection->execStreamed(c.run);
            while (connection->nextRow(rows)) {}
            break;
        }
        case TWay::EachRow:
            connection->forEachRow(c.run, {}, [](const QSqlQuery &) {});
            break;
        }
        EXPECT_EQ(RunningClientStatements(), c.takesTurn ? 1 : 0);
    }
    EXPECT_EQ(RunningClientStatements(), 0);
}

// A thread with client scopes open on two connections at once (a list read beside a lookup)
// holds one turn: it never waits for a second behind its own first.
TEST_P(StatementTurns, OneThreadHoldsOneTurnWhateverItsScopes)
{
    SetClientStatementTurns(2);
    SetClientStatementLimitMs(50);
    auto outcome = std::async(std::launch::async, [this] {
        statementOwner = QStringLiteral("A");
        const std::unique_ptr<TDbConnection> first = m_database->connect();
        const std::unique_ptr<TDbConnection> second = m_database->connect();
        const TClientSqlScope outer(*first, {});
        first->exec(QStringLiteral("SELECT 1"));
        const TClientSqlScope inner(*second, {});
        second->exec(QStringLiteral("SELECT 2"));
        return RunningClientStatements();
    });
    EXPECT_EQ(outcome.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    EXPECT_EQ(outcome.get(), 1);
    EXPECT_EQ(RunningClientStatements(), 0) << "given back when the scopes ended";
}

// The server's end cancels on the server engine only the statements in the engine: one running,
// and one whose rows stream (between two reads of them), not the idle connections; and a
// connection closes while the cancel requests are on their way, for they are sent without holding
// what a closing connection waits for (before, every connection's request was sent in turn under
// it, and the sessions of a server under load waited for them all to end).
TEST_P(StatementTurns, TheServersEndCancelsOnlyWhatRunsAndHoldsNoClosingConnectionBack)
{
    if (GetParam() != DbEngine::Postgres)
        GTEST_SKIP() << "the file engine's interrupt is a call, not a request to a server";
    const std::unique_ptr<TDbConnection> idle = m_database->connect();
    std::unique_ptr<TDbConnection> closing = m_database->connect();
    const std::unique_ptr<TDbConnection> streaming = m_database->connect();
    const std::unique_ptr<TDbConnection> probe = m_database->connect();
    QSqlQuery rows = streaming->execStreamed(QStringLiteral("SELECT x FROM generate_series(1, 10000000) AS x"));
    ASSERT_TRUE(streaming->nextRow(rows));
    TStatement &running = Arrive(QStringLiteral("A"), QStringLiteral("SELECT pg_sleep(600)"));
    ASSERT_TRUE(WaitUntil([&] {
        return probe
                   ->scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE state = 'active' AND "
                                           "query LIKE 'SELECT pg_sleep%'"))
                   .toInt()
            == 1;
    }));

    // The first request waits, on its way, until a connection has closed.
    std::mutex mutex;
    QStringList cancelled;
    bool closedMeanwhile = false;
    std::promise<void> sending;
    std::promise<void> closed;
    const std::shared_future<void> closedSeen = closed.get_future().share();
    SetStatementCancelHook([&](const QString &name) {
        bool first = false;
        {
            const std::lock_guard lock(mutex);
            first = cancelled.isEmpty();
            cancelled.append(name);
        }
        if (!first)
            return;
        sending.set_value();
        const bool seen = closedSeen.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
        const std::lock_guard lock(mutex);
        closedMeanwhile = seen;
    });
    auto stop = std::async(std::launch::async, [] { StopDatabaseStatements(); });
    ASSERT_EQ(sending.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready);
    closing.reset();
    closed.set_value();
    EXPECT_EQ(stop.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    SetStatementCancelHook({});

    ASSERT_TRUE(WaitUntil([&] { return running.Settled(); }));
    EXPECT_EQ(running.Refusal(), ServerStoppingText());
    try {
        while (streaming->nextRow(rows)) {}
        ADD_FAILURE() << "the streamed rows were all read";
    } catch (const Exception &error) {
        EXPECT_EQ(error.message(), ServerStoppingText());
    }
    const std::lock_guard lock(mutex);
    EXPECT_TRUE(closedMeanwhile) << "the connection closed while a cancel request was on its way";
    EXPECT_EQ(cancelled.size(), 2) << cancelled.join(u' ').toStdString();
    EXPECT_TRUE(cancelled.contains(streaming->connectionName()));
    for (const TDbConnection *other : {idle.get(), probe.get()})
        EXPECT_FALSE(cancelled.contains(other->connectionName()));
}

// Of owners holding as many turns, the one that used fewest lately goes first: the statement of
// an owner that has run none is not held behind that of an owner whose statement held a turn,
// though that one came first. (The owners are named for this test alone: what an owner used
// stays with it a while.)
TEST_P(StatementTurns, TheOwnerThatUsedFewestLatelyGoesFirst)
{
    const QString used = OwnerNamed("used");
    const QString fresh = OwnerNamed("fresh");
    const QString holder = OwnerNamed("holder");
    SetClientStatementTurns(1);
    TStatement &earlier = Arrive(used);
    ASSERT_TRUE(Runs(earlier));
    earlier.LetGo();
    TStatement &holding = Arrive(holder);
    ASSERT_TRUE(Runs(holding));
    TStatement &again = Arrive(used);
    TStatement &first = Arrive(fresh);
    EXPECT_EQ(WaitingForClientStatementTurns(), 2);
    holding.LetGo();
    ASSERT_TRUE(Runs(first));
    EXPECT_FALSE(again.Settled());
    first.LetGo();
    ASSERT_TRUE(Runs(again));
}

// More owners want turns than there are: the last one free is kept for an owner whose statements
// held turns for less than an eighth of a statement's limit lately. An owner that used more waits for it
// even with a turn free; a light owner then takes it at once; the heavy one runs once two are free.
// By the scopes' clock, each statement holds its turn for more than the limit.
TEST_P(StatementTurns, TheLastTurnFreeIsKeptForALightOwner)
{
    const QString heavy = OwnerNamed("heavy");
    const QString holder = OwnerNamed("busy");
    const QString light = OwnerNamed("light");
    SetClientStatementTurns(2);
    steppingNs = 0;
    stepNs = qint64(kLongLimitMs) * 1000000;
    SetClientStatementClock(&SteppingClock);
    TStatement &earlier = Arrive(heavy);
    ASSERT_TRUE(Runs(earlier));
    earlier.LetGo();
    stepNs = 0;
    TStatement &holding = Arrive(holder);
    ASSERT_TRUE(Runs(holding));
    TStatement &again = Arrive(heavy);
    EXPECT_EQ(WaitingForClientStatementTurns(), 1) << "the heavy owner waits with a turn free";
    TStatement &lookup = Arrive(light);
    EXPECT_TRUE(Runs(lookup)) << "the light owner takes the last one at once";
    EXPECT_FALSE(again.Settled());
    holding.LetGo();
    lookup.LetGo();
    EXPECT_TRUE(Runs(again));
}

// The statements of one scope (one call's client text, an Exec of many) share one time limit:
// a call whose first statement writes cannot hold the write lock for a limit per statement.
// Each statement takes 25 s of a 60 s limit by the scope's clock: the third has what is left, the
// fourth is refused before it runs, and the next scope has the whole limit again.
TEST_P(StatementTurns, TheStatementsOfAScopeShareOneTimeLimit)
{
    const std::unique_ptr<TDbConnection> connection = m_database->connect();
    connection->exec(QStringLiteral("CREATE TABLE Marks (Mark INTEGER)"));
    SetClientStatementLimitMs(60000);
    stepNs = qint64(25000) * 1000000;
    SetClientStatementClock(&SteppingClock);
    {
        // The call's write transaction, as an Exec whose first statement writes opens it: it is
        // undone when its time is up, the write lock let go.
        const TClientSqlScope scope(*connection, {});
        std::optional<TDbTransaction> transaction(std::in_place, *connection);
        connection->exec(QStringLiteral("UPDATE Marks SET Mark = Mark WHERE 0 = 1"));
        connection->exec(QStringLiteral("SELECT 1"));
        connection->exec(QStringLiteral("SELECT 2"));
        try {
            connection->exec(QStringLiteral("INSERT INTO Marks (Mark) VALUES (1)"));
            ADD_FAILURE() << "a statement past the call's limit ran";
        } catch (const Exception &error) {
            EXPECT_EQ(error.message(), ClientStatementTimeText(60000));
        }
        transaction.reset();
        EXPECT_FALSE(connection->inTransaction());
    }
    {
        const TClientSqlScope scope(*connection, {});
        TDbTransaction transaction(*connection);
        EXPECT_NO_THROW(connection->exec(QStringLiteral("INSERT INTO Marks (Mark) VALUES (2)")));
        EXPECT_NO_THROW(transaction.commit());
    }
    EXPECT_EQ(connection->scalar(QStringLiteral("SELECT COUNT(*) FROM Marks WHERE Mark = 1")).toInt(), 0);
}

// A client's read whose row comes in the engine's binary form (DeleteRecord's pick) is a client
// statement as any other: it runs only inside a scope, takes its share of the scope's one limit,
// and past it is refused before it runs, the call's transaction undone. Each statement takes 25 s
// of a 60 s limit by the scope's clock.
TEST_P(StatementTurns, AReadInTheEnginesBinaryFormKeepsToItsScopesLimit)
{
    if (GetParam() == DbEngine::Sqlite)
        GTEST_SKIP() << "the file engine runs the client's text on the connection that deletes";
    const std::unique_ptr<TDbConnection> connection = m_database->connect();
    const QString sql = QStringLiteral("SELECT CAST(7 AS text), CAST(NULL AS text), CAST(258 AS integer)");
    EXPECT_THROW(connection->binaryRow(sql), EProgramError) << "a client's read outside its scope";
    SetClientStatementLimitMs(60000);
    stepNs = qint64(25000) * 1000000;
    SetClientStatementClock(&SteppingClock);
    {
        const TClientSqlScope scope(*connection, {});
        connection->exec(QStringLiteral("SELECT 1"));
        const QList<QByteArray> row = connection->binaryRow(sql);
        ASSERT_EQ(row.size(), 3);
        EXPECT_EQ(row.at(0), QByteArray("7"));
        EXPECT_TRUE(row.at(1).isNull());
        EXPECT_EQ(row.at(2), QByteArray("\x00\x00\x01\x02", 4));
        EXPECT_EQ(connection->binaryRow(QStringLiteral("SELECT 1 WHERE 1 = 0")), QList<QByteArray>());
        try {
            connection->binaryRow(sql);
            ADD_FAILURE() << "a read past the call's limit ran";
        } catch (const Exception &error) {
            EXPECT_EQ(error.message(), ClientStatementTimeText(60000));
        }
    }
    const TClientSqlScope scope(*connection, {});
    EXPECT_EQ(connection->binaryRow(sql).value(0), QByteArray("7"));
}

INSTANTIATE_TEST_SUITE_P(Engines, StatementTurns, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);

} // namespace
