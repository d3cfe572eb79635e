#include "support/DbTestDatabase.h"

#include "core/Pellix11.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/DbWriteQueue.h"
#include "db/SqlDialect.h"
#include "db/SqlFailure.h"

#include "support/TestSupport.h"
#include "support/WriterWaits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

using namespace vhtest;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Runs the work on a thread of its own; the error text, or empty when it ran through.
std::future<std::string> RunElsewhere(std::function<void()> work)
{
    return std::async(std::launch::async, [work = std::move(work)]() -> std::string {
        try {
            work();
        } catch (const Exception &error) {
            return error.message().toStdString();
        }
        return std::string();
    });
}

// On a thread of its own, a connection of its own runs the statement in a write transaction.
std::future<std::string> WriteElsewhere(const TDbParams &params, const QString &sql)
{
    return RunElsewhere([params, sql] {
        TDbConnection connection(params);
        TDbTransaction transaction(connection);
        connection.exec(sql);
        transaction.commit();
    });
}

// One write transaction that takes the next number of the table's first column and writes it
// with the writer's number, as a session takes a voucher number.
void WriteNextNumber(TDbConnection &connection, const QString &table, int writer)
{
    TDbTransaction transaction(connection);
    const QString lock = connection.dialect().lockForNextKeySql(table);
    if (!lock.isEmpty())
        connection.exec(lock);
    const int next = connection.scalar(U("SELECT COALESCE(MAX(N), 0) FROM ") + table).toInt() + 1;
    connection.exec(U("INSERT INTO ") + table + U(" (N, Writer) VALUES (?, ?)"), {next, writer});
    transaction.commit();
}

// One fresh database per test on the engine of the parameter.
class DbConnectionTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        m_database = std::make_unique<TestDatabase>(GetParam());
        ASSERT_TRUE(m_database->error().isEmpty()) << m_database->error().toStdString();
        m_connection = m_database->connect();
        m_connection->exec(U("CREATE TABLE Items (Item_id INTEGER NOT NULL PRIMARY KEY, Name_e VARCHAR(50), "
                             "Name_a VARCHAR(50))"));
    }

    void TearDown() override
    {
        m_connection.reset();
        m_database.reset();
    }

    int itemCount() { return m_connection->scalar(U("SELECT COUNT(*) FROM Items")).toInt(); }

    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<TDbConnection> m_connection;
};

TEST_P(DbConnectionTest, MissingDatabaseIsAnErrorAndNotMade)
{
    TDbParams params = m_database->params();
    params.databaseName = UniqueDatabaseName();
    EXPECT_THROW(TDbConnection connection(params), Exception);
    EXPECT_FALSE(DialectFor(GetParam()).databaseExists(params));
}

TEST_P(DbConnectionTest, DatabaseNamesIgnoreCase)
{
    TDbParams params = m_database->params();
    params.databaseName = params.databaseName.toUpper();
    EXPECT_TRUE(DialectFor(GetParam()).databaseExists(params));
    TDbConnection other(params);
    EXPECT_EQ(other.scalar(U("SELECT COUNT(*) FROM Items")).toInt(), 0);
    EXPECT_THROW(DialectFor(GetParam()).createDatabase(params), Exception);
}

TEST_P(DbConnectionTest, DatabaseNameWithArabicBlanksAndMarks)
{
    // Marks that mean something in a file URI (# ? %) or in a quoted name (").
    TestDatabase named(GetParam(), UniqueDatabaseName() + U(" شركة #1?%\""));
    ASSERT_TRUE(named.error().isEmpty()) << named.error().toStdString();
    EXPECT_TRUE(DialectFor(GetParam()).databaseExists(named.params()));
    EXPECT_NO_THROW(named.connect()->exec(U("CREATE TABLE t (a INTEGER)")));
}

TEST_P(DbConnectionTest, InvalidDatabaseNameIsRefusedBeforeAnyFileOrServerWork)
{
    TDbParams params = m_database->params();
    params.databaseName = U("../escape");
    EXPECT_THROW(TDbConnection connection(params), Exception);
    EXPECT_THROW(DialectFor(GetParam()).createDatabase(params), Exception);
}

TEST_P(DbConnectionTest, TransactionRollsBackUnlessCommitted)
{
    {
        TDbTransaction transaction(*m_connection);
        m_connection->exec(U("INSERT INTO Items (Item_id) VALUES (1)"));
    }
    EXPECT_EQ(itemCount(), 0);

    try {
        TDbTransaction transaction(*m_connection);
        m_connection->exec(U("INSERT INTO Items (Item_id) VALUES (1)"));
        throw Exception(U("stop half-way"));
    } catch (const Exception &) {}
    EXPECT_EQ(itemCount(), 0);

    TDbTransaction transaction(*m_connection);
    m_connection->exec(U("INSERT INTO Items (Item_id) VALUES (1)"));
    transaction.commit();
    EXPECT_FALSE(transaction.isActive());
    EXPECT_EQ(itemCount(), 1);
}

// A savepoint keeps its rows only when released, as a transaction only when committed; the rows
// before it stay with the transaction either way.
TEST_P(DbConnectionTest, SavepointUndoesUnlessReleased)
{
    TDbTransaction transaction(*m_connection);
    m_connection->exec(U("INSERT INTO Items (Item_id) VALUES (1)"));
    {
        TDbSavepoint left(*m_connection);
        m_connection->exec(U("INSERT INTO Items (Item_id) VALUES (2)"));
    }
    try {
        TDbSavepoint interrupted(*m_connection);
        m_connection->exec(U("INSERT INTO Items (Item_id) VALUES (3)"));
        throw Exception(U("stop half-way"));
    } catch (const Exception &) {}
    {
        TDbSavepoint failed(*m_connection);
        EXPECT_THROW(m_connection->exec(U("INSERT INTO Items (Item_id) VALUES (1)")), Exception);
    }
    {
        TDbSavepoint released(*m_connection);
        m_connection->exec(U("INSERT INTO Items (Item_id) VALUES (4)"));
        released.release();
    }
    EXPECT_NO_THROW(transaction.commit()); // the failed statement went with its savepoint
    EXPECT_EQ(m_connection->scalar(U("SELECT SUM(Item_id) FROM Items")).toInt(), 1 + 4);
}

TEST_P(DbConnectionTest, TransactionsDoNotNest)
{
    TDbTransaction outer(*m_connection);
    EXPECT_THROW(TDbTransaction inner(*m_connection), Exception);
    EXPECT_TRUE(outer.isActive());
    EXPECT_NO_THROW(outer.commit());
}

// The server engine turns COMMIT after a failed statement into a silent rollback; the file
// engine would keep the statements that worked. Both must report that the change did not happen.
TEST_P(DbConnectionTest, CommitAfterAFailedStatementUndoesAllAndSaysSo)
{
    TDbTransaction transaction(*m_connection);
    m_connection->exec(U("INSERT INTO Items (Item_id) VALUES (1)"));
    EXPECT_THROW(m_connection->exec(U("INSERT INTO Items (Item_id) VALUES (1)")), Exception);
    EXPECT_THROW(transaction.commit(), Exception);
    EXPECT_EQ(itemCount(), 0);

    TDbTransaction next(*m_connection);
    m_connection->exec(U("INSERT INTO Items (Item_id) VALUES (2)"));
    EXPECT_NO_THROW(next.commit());
    EXPECT_EQ(itemCount(), 1);
}

TEST_P(DbConnectionTest, OneStatementAtATime)
{
    EXPECT_THROW(
        m_connection->exec(U("INSERT INTO Items (Item_id) VALUES (1); INSERT INTO Items (Item_id) VALUES (2)")),
        Exception);
    EXPECT_EQ(itemCount(), 0);
    EXPECT_NO_THROW(m_connection->exec(U("INSERT INTO Items (Item_id, Name_e) VALUES (1, 'a;b');")));
}

// The engine's words stay with the error for the log; its text is the catalogue's sentence.
TEST_P(DbConnectionTest, EngineErrorsCarryTheEngineText)
{
    try {
        m_connection->exec(U("SELECT * FROM NoSuchTable"));
        FAIL() << "no error";
    } catch (const EDbEngineFailure &error) {
        EXPECT_TRUE(error.engineText().contains(U("nosuchtable"), Qt::CaseInsensitive))
            << error.engineText().toStdString();
        EXPECT_EQ(error.message(), SvrText(TSvrText::SqlFailedUnknownName));
    }
}

TEST_P(DbConnectionTest, BracketsAndLikeFindTheSameRowsOnBothEngines)
{
    m_connection->exec(U("INSERT INTO [Items] ([Item_id], [Name_e]) VALUES (?, ?)"), {1, U("Months")});
    m_connection->exec(U("INSERT INTO [Items] ([Item_id], [Name_e]) VALUES (?, ?)"), {2, U("Religion")});
    QSqlQuery query = m_connection->exec(U("SELECT [Name_E] FROM [ITEMS] WHERE [name_e] LIKE 'mon%'"));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), U("Months"));
    EXPECT_EQ(query.value(U("NAME_E")).toString(), U("Months"));
    EXPECT_FALSE(query.next());
}

TEST_P(DbConnectionTest, ArabicTextRoundTrips)
{
    const QString texts[] = {
        U("مسلم\t"), U("سند قبض تأمين "), U("مُحَمَّد ١٢٣ لا إله"),
        QString(50, QChar(0x0639)), // fills a VarChar(50): the length counts letters, not bytes
    };
    int id = 0;
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        m_connection->exec(U("INSERT INTO Items (Item_id, Name_a) VALUES (?, ?)"), {++id, text});
        const QString back = m_connection->scalar(U("SELECT Name_a FROM Items WHERE Item_id = ?"), {id}).toString();
        EXPECT_EQ(back.toUtf8(), text.toUtf8());
    }
    EXPECT_EQ(m_connection->scalar(U("SELECT Item_id FROM Items WHERE Name_a = ?"), {texts[0]}).toInt(), 1);
}

TEST_P(DbConnectionTest, MoneyRoundTrips)
{
    const TSqlDialect &dialect = m_connection->dialect();
    m_connection->exec(U("CREATE TABLE Amounts (Id INTEGER NOT NULL PRIMARY KEY, Amount ")
                       + dialect.columnType(TDbType::Money, 0) + u')');
    const struct
    {
        const char *name;
        const char *value;
        // What the file engine gives back: its REAL column keeps 15 significant digits.
        const char *fileEngineValue;
    } cases[] = {
        {"fourteen whole digits and four decimals", "12345678901234.5678", "12345678901234.568"},
        {"the same, negative", "-12345678901234.5678", "-12345678901234.568"},
        {"fifteen significant digits", "99999999999.9999", "99999999999.9999"},
        {"smallest step", "0.0001", "0.0001"},
        {"an amount with a tenth that doubles cannot hold", "0.1", "0.1"},
        {"zero", "0", "0"},
    };
    int id = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Money amount = Money::fromString(U(c.value));
        m_connection->exec(U("INSERT INTO Amounts (Id, Amount) VALUES (?, ?)"), {++id, dialect.moneyParam(amount)});
        const Money back = MoneyFromDbValue(m_connection->scalar(U("SELECT Amount FROM Amounts WHERE Id = ?"), {id}));
        const char *expected = GetParam() == DbEngine::Postgres ? c.value : c.fileEngineValue;
        EXPECT_EQ(back.toString(), U(expected));
    }
}

// The ledgers' rounding: an amount carried in a double (the file engine's) back to four decimals,
// and its part above zero.
TEST_P(DbConnectionTest, AmountsRoundToFourDecimals)
{
    const TSqlDialect &dialect = m_connection->dialect();
    const QString amount = U("CAST(? AS ") + dialect.columnType(TDbType::Money, 0) + u')';
    const struct
    {
        const char *value;
        const char *rounded;
        const char *positive;
        const char *negatedPositive;
    } cases[] = {
        {"0.30000000000000004", "0.3", "0.3", "0"}, // 0.1 + 0.2 in doubles
        {"-1.23456", "-1.2346", "0", "1.2346"}, // half a step away from zero
        {"2.00004", "2", "2", "0"},
        {"-0.00004", "0", "0", "0"}, // rounds to zero: no side
        {"12345678901.23449", "12345678901.2345", "12345678901.2345", "0"},
        {"0", "0", "0", "0"},
    };
    const auto money = [&](const QString &sql, const char *value) {
        return MoneyFromDbValue(m_connection->scalar(U("SELECT ") + sql, {U(value)})).toString();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(money(dialect.roundedMoneySql(amount), c.value), U(c.rounded));
        EXPECT_EQ(money(dialect.positiveMoneySql(amount), c.value), U(c.positive));
        EXPECT_EQ(money(dialect.positiveMoneySql(U("-") + amount), c.value), U(c.negatedPositive));
    }
    if (GetParam() != DbEngine::Sqlite)
        return;
    // The file engine's own function gives what its ROUND(x, 4) gives, over a spread of doubles.
    for (double value = -1000.0; value < 1000.0; value += 0.123456789) {
        SCOPED_TRACE(value);
        const QVariantList values{value};
        EXPECT_EQ(MoneyFromDbValue(m_connection->scalar(U("SELECT ") + dialect.roundedMoneySql(U("?")), values)),
                  MoneyFromDbValue(m_connection->scalar(U("SELECT ROUND(?, 4)"), values)));
    }
}

TEST_P(DbConnectionTest, LastInsertIdIsTheGeneratedKey)
{
    // The only place a test writes engine-specific DDL: the shared schema has no generated keys.
    m_connection->exec(GetParam() == DbEngine::Postgres
                           ? U("CREATE TABLE Auto (Id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                               "Name_e varchar(10))")
                           : U("CREATE TABLE Auto (Id INTEGER PRIMARY KEY AUTOINCREMENT, Name_e VARCHAR(10))"));
    m_connection->exec(U("INSERT INTO Auto (Name_e) VALUES ('a')"));
    EXPECT_EQ(m_connection->lastInsertId(), 1);
    m_connection->exec(U("INSERT INTO Auto (Name_e) VALUES ('b')"));
    EXPECT_EQ(m_connection->lastInsertId(), 2);
}

TEST_P(DbConnectionTest, CatalogueNamesIgnoreCase)
{
    const TSqlDialect &dialect = m_connection->dialect();
    EXPECT_TRUE(dialect.tableExists(*m_connection, U("ITEMS")));
    EXPECT_FALSE(dialect.tableExists(*m_connection, U("Item")));
    EXPECT_TRUE(dialect.columnExists(*m_connection, U("items"), U("NAME_E")));
    EXPECT_FALSE(dialect.columnExists(*m_connection, U("Items"), U("Name")));
    EXPECT_FALSE(dialect.columnExists(*m_connection, U("NoSuchTable"), U("Name_e")));
}

TEST_P(DbConnectionTest, TheCataloguesRecordOfATableFollowsItsSchema)
{
    TDbCatalogue &catalogue = m_connection->catalogue();
    EXPECT_EQ(catalogue.record(U("items")).count(), 3);
    EXPECT_EQ(catalogue.record(U("[Items]")).indexOf(U("NAME_E")), 1);
    m_connection->exec(U("ALTER TABLE Items ADD COLUMN Price INTEGER"));
    EXPECT_EQ(catalogue.record(U("Items")).count(), 4);
    EXPECT_THROW(catalogue.record(U("Items WHERE 1 = 1 --")), Exception);
}

TEST_P(DbConnectionTest, UsingAConnectionFromAnotherThreadIsRefused)
{
    auto result = std::async(std::launch::async, [this] {
        try {
            m_connection->exec(U("SELECT 1"));
        } catch (const Exception &) {
            return true;
        }
        return false;
    });
    EXPECT_TRUE(result.get());
}

// Many sessions write to one database at once. On the file engine, writers that poll the lock
// instead of waiting in line are overtaken again and again, and some of them run out of their
// busy timeout ("database is locked") although all the work together takes far less.
TEST_P(DbConnectionTest, ManyWritersAtOnceAllSucceed)
{
    constexpr int writers = 16;
    constexpr int perWriter = 30;
    m_connection->exec(U("CREATE TABLE Numbers (N INT NOT NULL PRIMARY KEY, Writer INT)"));
    TDbParams params = m_database->params();
    params.busyTimeoutMs = 1000;
    std::latch start(writers);
    std::vector<std::future<std::string>> results;
    for (int w = 0; w < writers; ++w) {
        results.push_back(RunElsewhere([&, w] {
            start.arrive_and_wait();
            TDbConnection connection(params);
            for (int i = 0; i < perWriter; ++i)
                WriteNextNumber(connection, U("Numbers"), w);
        }));
    }
    for (auto &result : results)
        EXPECT_EQ(result.get(), "");
    EXPECT_EQ(m_connection->scalar(U("SELECT COUNT(*) FROM Numbers")).toInt(), writers * perWriter);
    EXPECT_EQ(m_connection->scalar(U("SELECT MAX(N) FROM Numbers")).toInt(), writers * perWriter);
}

// Savepoints and a refused second begin inside a write transaction must not wait for the
// transaction's own turn among the writers, and the refused begin must not keep the database
// from the next writer once the transaction ends.
TEST_P(DbConnectionTest, NestedWritesOnOneThreadDoNotWaitForThemselves)
{
    {
        TDbTransaction outer(*m_connection);
        m_connection->exec(U("SAVEPOINT one_row"));
        m_connection->exec(U("INSERT INTO Items (Item_id) VALUES (1)"));
        m_connection->exec(U("RELEASE SAVEPOINT one_row"));
        // Refused for the open transaction at once, not after waiting out the writers' turn.
        try {
            TDbTransaction inner(*m_connection);
            ADD_FAILURE() << "a second transaction began on the connection";
        } catch (const Exception &error) {
            EXPECT_TRUE(error.message().contains(U("already open"))) << error.message().toStdString();
        }
        outer.commit();
    }
    TDbParams params = m_database->params();
    params.busyTimeoutMs = 500;
    auto next = WriteElsewhere(params, U("INSERT INTO Items (Item_id) VALUES (2)"));
    EXPECT_EQ(next.get(), "");
    EXPECT_EQ(itemCount(), 2);
}

// Each database has a line of its own: a write held open on one must not hold up another's.
TEST_P(DbConnectionTest, WritersOfTwoDatabasesDoNotWaitForEachOther)
{
    TestDatabase other(GetParam());
    ASSERT_TRUE(other.error().isEmpty()) << other.error().toStdString();
    TDbTransaction held(*m_connection);
    m_connection->exec(U("INSERT INTO Items (Item_id) VALUES (1)"));
    TDbParams params = other.params();
    params.busyTimeoutMs = 0;
    auto write = WriteElsewhere(params, U("CREATE TABLE Other (A INT)"));
    EXPECT_EQ(write.get(), "");
}

// Passing the lock for taking keys waits for the writer holding it, and the connection that
// passed it holds nothing after: another writer of the table commits while that connection stays
// open. On the server engine a lock that fails (a table that is not there) is the engine's error,
// and ends the transaction it was sent in: the connection's next transaction commits.
TEST_P(DbConnectionTest, PassingTheKeyLockWaitsForItsHolderAndKeepsNothing)
{
    const TDbParams params = m_database->params();
    // Made in this order so that a failure ends the hold, then the wait, then the thread.
    std::future<std::string> passed;
    std::promise<void> writtenMeanwhile;
    std::optional<WriteHold> hold(std::in_place, params, U("Items"));
    passed = RunElsewhere([params, written = writtenMeanwhile.get_future().share()] {
        TDbConnection connection(params);
        connection.passLock(connection.dialect().lockForNextKeySql(U("Items")));
        EXPECT_FALSE(connection.inTransaction());
        written.wait();
    });
    ASSERT_TRUE(WaitUntilAWriterWaits(params));
    hold.reset();
    EXPECT_EQ(WriteElsewhere(params, U("INSERT INTO Items (Item_id) VALUES (1)")).get(), "");
    writtenMeanwhile.set_value();
    EXPECT_EQ(passed.get(), "");
    EXPECT_EQ(itemCount(), 1);

    if (GetParam() != DbEngine::Postgres)
        return; // the file engine's lock is its write transaction's own: no statement to fail
    EXPECT_THROW(m_connection->passLock(m_connection->dialect().lockForNextKeySql(U("NoSuchTable"))), Exception);
    EXPECT_FALSE(m_connection->inTransaction());
    TDbTransaction transaction(*m_connection);
    m_connection->exec(U("INSERT INTO Items (Item_id) VALUES (2)"));
    EXPECT_NO_THROW(transaction.commit());
    EXPECT_EQ(itemCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, DbConnectionTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

// Two sessions that each read the highest number and write the next one, at the same time, on
// one file. With deferred transactions the second writer fails with "database is locked" once
// the first commits; taking the write lock at begin makes it wait and then see the new number.
TEST(SqliteSessionsTest, TwoWritersOnOneFileBothSucceed)
{
    TestDatabase database(DbEngine::Sqlite);
    ASSERT_TRUE(database.error().isEmpty()) << database.error().toStdString();
    database.connect()->exec(U("CREATE TABLE Numbers (N INT NOT NULL PRIMARY KEY, Writer INT)"));

    constexpr int perWriter = 25;
    std::promise<void> firstHoldsLock;
    std::promise<void> secondStarting;
    auto allocate = [&](int writer) -> std::string {
        try {
            TDbConnection connection(database.params());
            for (int i = 0; i < perWriter; ++i) {
                if (writer == 2 && i == 0) {
                    firstHoldsLock.get_future().wait();
                    secondStarting.set_value();
                }
                TDbTransaction transaction(connection);
                const int next = connection.scalar(U("SELECT COALESCE(MAX(N), 0) FROM Numbers")).toInt() + 1;
                if (writer == 1 && i == 0) {
                    firstHoldsLock.set_value();
                    secondStarting.get_future().wait();
                    // The second writer runs into the held lock before it is let go of.
                    EXPECT_TRUE(WaitUntilAWriterWaits(database.params()));
                }
                connection.exec(U("INSERT INTO Numbers (N, Writer) VALUES (?, ?)"), {next, writer});
                transaction.commit();
            }
        } catch (const Exception &error) {
            return error.message().toStdString();
        }
        return std::string();
    };
    auto first = std::async(std::launch::async, allocate, 1);
    auto second = std::async(std::launch::async, allocate, 2);
    EXPECT_EQ(first.get(), "");
    EXPECT_EQ(second.get(), "");

    auto connection = database.connect();
    EXPECT_EQ(connection->scalar(U("SELECT COUNT(*) FROM Numbers")).toInt(), 2 * perWriter);
    EXPECT_EQ(connection->scalar(U("SELECT MAX(N) FROM Numbers")).toInt(), 2 * perWriter);
    EXPECT_EQ(connection->scalar(U("SELECT COUNT(DISTINCT Writer) FROM Numbers")).toInt(), 2);
}

// Writers that come one after another while the file is taken get in in that order, whichever
// way each names the file (the name's letter case, a linked folder): they all wait in the
// file's one line instead of polling the lock each on its own.
TEST(SqliteSessionsTest, WritersGetInInTheOrderTheyCame)
{
    TestDatabase database(DbEngine::Sqlite);
    ASSERT_TRUE(database.error().isEmpty()) << database.error().toStdString();
    auto holder = database.connect();
    holder->exec(U("CREATE TABLE Arrivals (N INT NOT NULL PRIMARY KEY, Writer INT)"));
    QTemporaryDir linkFolder;
    const QString link = linkFolder.filePath(U("data"));
    ASSERT_TRUE(QFile::link(QDir(database.params().dataPath).absolutePath(), link));
    TDbParams spellings[3] = {database.params(), database.params(), database.params()};
    spellings[1].databaseName = spellings[1].databaseName.toUpper();
    spellings[2].dataPath = link + u'/';
    const QString line =
        QFileInfo(DialectFor(DbEngine::Sqlite).databaseFilePath(database.params())).canonicalFilePath();

    constexpr int writers = 6;
    std::vector<std::future<std::string>> results;
    {
        TDbTransaction held(*holder);
        for (int w = 0; w < writers; ++w) {
            results.push_back(RunElsewhere([&, w] {
                TDbConnection connection(spellings[w % 3]);
                WriteNextNumber(connection, U("Arrivals"), w);
            }));
            ASSERT_TRUE(WaitUntil([&] { return TDbWriteQueue::waiting(line) == w + 1; })) << "writer " << w;
        }
        held.commit();
    }
    for (auto &result : results)
        EXPECT_EQ(result.get(), "");
    QStringList order;
    QSqlQuery query = holder->exec(U("SELECT Writer FROM Arrivals ORDER BY N"));
    while (query.next())
        order.append(query.value(0).toString());
    EXPECT_EQ(order.join(u' '), U("0 1 2 3 4 5"));
}

TEST(SqliteSessionsTest, DatabaseFileIsNamedAfterTheDatabase)
{
    TestDatabase database(DbEngine::Sqlite, U("Firm1"));
    ASSERT_TRUE(database.error().isEmpty()) << database.error().toStdString();
    const QString file = database.params().dataPath + U("Firm1.db");
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(database.connect()->scalar(U("PRAGMA journal_mode")).toString(), U("wal"));
    DialectFor(DbEngine::Sqlite).dropDatabase(database.params());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(file + U("-wal")));
}

} // namespace

// A client's read is kept prepared for the same text again on the file engine, apart from the
// server's own statements: the engine's authorizer checks a statement when it is prepared, so a
// statement kept from a scope that let a table be read must not run in a scope that refuses it,
// nor a statement the server prepared without any scope run as a client's. Each step runs the
// text in a scope refusing the tables named (or, without a scope, as the server).
TEST(SqliteClientStatementsTest, AKeptReadRunsOnlyWhereItsScopeWouldPrepareIt)
{
    TestDatabase database(DbEngine::Sqlite);
    ASSERT_TRUE(database.error().isEmpty()) << database.error().toStdString();
    TDbConnection db(database.params());
    db.exec(U("CREATE TABLE Secret (Id INT)"));
    db.exec(U("INSERT INTO Secret (Id) VALUES (1)"));
    const QString count = U("SELECT COUNT(*) FROM Secret WHERE Id > ?");
    const QStringList none;
    const QStringList secret{U("secret")};
    const struct
    {
        const char *name;
        bool inScope;
        QStringList refused; // the scope's server-only tables
        const char *before; // run by the server first; nullptr: nothing
        int count; // -1: refused
    } steps[] = {
        {"the server's own read", false, {}, nullptr, 1},
        {"a scope refusing it, after the server's", true, secret, nullptr, -1},
        {"a scope allowing it", true, none, nullptr, 1},
        {"the same scope again reads the rows of now", true, none, "INSERT INTO Secret (Id) VALUES (2)", 2},
        {"a scope refusing it, after one allowing it", true, secret, nullptr, -1},
        {"allowed again", true, none, nullptr, 2},
        {"a column added meanwhile", true, none, "ALTER TABLE Secret ADD COLUMN Note TEXT", 2},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.before)
            db.exec(U(step.before));
        std::optional<TClientSqlScope> scope;
        if (step.inScope)
            scope.emplace(db, step.refused);
        int counted = -1;
        try {
            counted = db.scalar(count, {0}).toInt();
        } catch (const Exception &) {}
        EXPECT_EQ(counted, step.count);
    }
    // The kept statements are the connection's own: none is left open beside them.
    EXPECT_LE(db.liveQueries(), 0);
}
