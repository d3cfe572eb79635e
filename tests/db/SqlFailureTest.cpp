// A statement the engine refuses reaches the caller as one of the catalogue's sentences, chosen by
// the engine's class of error, on both engines alike; the engine's own words (which name tables,
// constraints, values, folders and hosts) go to the failure log only. The same for a database
// that does not open: its name is told, the engine's reason is logged.

#include "support/DbTestDatabase.h"

#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/SqlFailure.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <mutex>
#include <sqlite3.h>

using namespace vhtest;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

std::mutex g_loggedMutex;
QStringList g_logged;

void Capture(const QString &line)
{
    const std::lock_guard lock(g_loggedMutex);
    g_logged.append(line);
}

// What the failure log received while the object lived.
class LoggedLines
{
public:
    LoggedLines()
    {
        const std::lock_guard lock(g_loggedMutex);
        g_logged.clear();
        SetDbFailureLog(&Capture);
    }
    ~LoggedLines() { SetDbFailureLog(nullptr); }
    LoggedLines(const LoggedLines &) = delete;
    LoggedLines &operator=(const LoggedLines &) = delete;

    QString all() const
    {
        const std::lock_guard lock(g_loggedMutex);
        return g_logged.join(u'\n');
    }
};

} // namespace

// The engines' classes of error, by the one table: SQLite by its words first, then its result
// code (extended codes count by their primary one); PostgreSQL by its exact SQLSTATE first, then
// its class. What no row names is told the sentence that sends the reader to the daily log.
TEST(SqlFailureText, TheEnginesClassOfErrorChoosesTheSentence)
{
    const struct
    {
        int code;
        const char *words;
        TSvrText expected;
    } sqlite[] = {
        {SQLITE_ERROR, "near \"FROM\": syntax error", TSvrText::SqlFailedNotValid},
        {SQLITE_ERROR, "incomplete input", TSvrText::SqlFailedNotValid},
        {SQLITE_ERROR, "no such column: Nme_e", TSvrText::SqlFailedUnknownName},
        {SQLITE_ERROR, "no such table: main.Nothing", TSvrText::SqlFailedUnknownName},
        {SQLITE_ERROR, "no such function: nofunc", TSvrText::SqlFailedUnknownName},
        {SQLITE_ERROR, "table Lists has no column named X", TSvrText::SqlFailedUnknownName},
        {SQLITE_ERROR, "a message no row names", TSvrText::SqlFailedNotValid},
        {SQLITE_CONSTRAINT, "UNIQUE constraint failed: Lists.List_Id, Lists.Item_Id", TSvrText::SqlFailedUniqueValue},
        {SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: t.name", TSvrText::SqlFailedUniqueValue},
        {SQLITE_CONSTRAINT, "NOT NULL constraint failed: t.name", TSvrText::SqlFailedRequiredValue},
        {SQLITE_CONSTRAINT, "FOREIGN KEY constraint failed", TSvrText::SqlFailedLinkedValue},
        {SQLITE_CONSTRAINT, "CHECK constraint failed: n > 0", TSvrText::SqlFailedRuleOfValues},
        {SQLITE_CONSTRAINT_TRIGGER, "a trigger's own words", TSvrText::SqlFailedRuleOfValues},
        {SQLITE_MISMATCH, "datatype mismatch", TSvrText::SqlFailedWrongValue},
        {SQLITE_TOOBIG, "string or blob too big", TSvrText::SqlFailedWrongValue},
        {SQLITE_AUTH, "not authorized", TSvrText::SqlFailedNotAllowed},
        {SQLITE_BUSY, "database is locked", TSvrText::SqlFailedBusy},
        {SQLITE_LOCKED, "database table is locked", TSvrText::SqlFailedBusy},
        {SQLITE_IOERR, "disk I/O error", TSvrText::SqlFailedOther},
        {SQLITE_FULL, "database or disk is full", TSvrText::SqlFailedOther},
        {SQLITE_CORRUPT, "database disk image is malformed", TSvrText::SqlFailedOther},
    };
    for (const auto &c : sqlite)
        EXPECT_EQ(SvrTextEntry(SqliteFailureText(c.code, U(c.words))).Name, SvrTextEntry(c.expected).Name)
            << c.code << " " << c.words;

    const struct
    {
        const char *sqlState;
        TSvrText expected;
    } postgres[] = {
        {"42601", TSvrText::SqlFailedNotValid}, // syntax error
        {"42803", TSvrText::SqlFailedNotValid}, // grouping error: the class
        {"0A000", TSvrText::SqlFailedNotValid}, // not supported
        {"42P01", TSvrText::SqlFailedUnknownName},
        {"42703", TSvrText::SqlFailedUnknownName},
        {"42883", TSvrText::SqlFailedUnknownName},
        {"42501", TSvrText::SqlFailedNotAllowed},
        {"42804", TSvrText::SqlFailedWrongValue},
        {"22P02", TSvrText::SqlFailedWrongValue}, // invalid text for the type: the class
        {"22003", TSvrText::SqlFailedWrongValue}, // out of range
        {"22001", TSvrText::SqlFailedTextTooLong},
        {"23505", TSvrText::SqlFailedUniqueValue},
        {"23502", TSvrText::SqlFailedRequiredValue},
        {"23503", TSvrText::SqlFailedLinkedValue},
        {"23514", TSvrText::SqlFailedRuleOfValues},
        {"23P01", TSvrText::SqlFailedRuleOfValues}, // exclusion: the class
        {"40001", TSvrText::SqlFailedBusy},
        {"40P01", TSvrText::SqlFailedBusy},
        {"55P03", TSvrText::SqlFailedBusy},
        {"53300", TSvrText::SqlFailedOther},
        {"08006", TSvrText::SqlFailedOther},
        {"XX000", TSvrText::SqlFailedOther},
        {"", TSvrText::SqlFailedOther},
    };
    for (const auto &c : postgres)
        EXPECT_EQ(SvrTextEntry(PostgresFailureText(U(c.sqlState))).Name, SvrTextEntry(c.expected).Name) << c.sqlState;
}

class SqlFailureTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        m_database = std::make_unique<TestDatabase>(GetParam());
        ASSERT_TRUE(m_database->error().isEmpty()) << m_database->error().toStdString();
        m_connection = m_database->connect();
        m_connection->exec(U("CREATE TABLE Parts (Part_id INTEGER NOT NULL PRIMARY KEY, "
                             "Part_name VARCHAR(20) NOT NULL UNIQUE, Amount INTEGER CHECK (Amount > 0))"));
        m_connection->exec(U("INSERT INTO Parts (Part_id, Part_name, Amount) VALUES (1, 'first', 5)"));
    }

    void TearDown() override
    {
        m_connection.reset();
        m_database.reset();
    }

    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<TDbConnection> m_connection;
};

// Each statement fails on both engines with the same sentence; the engine's words, which name the
// table's fields and values, are in the log and not in the sentence.
TEST_P(SqlFailureTest, AFailedStatementIsToldTheSentenceOfItsClass)
{
    const struct
    {
        const char *what;
        const char *sql;
        TSvrText expected;
    } cases[] = {
        {"a statement cut short", "SELECT Part_id FROM Parts WHERE", TSvrText::SqlFailedNotValid},
        {"a word where none belongs", "SELECT Part_id FROM Parts WHERE Part_id = = 1", TSvrText::SqlFailedNotValid},
        {"a field that does not exist", "SELECT Part_nme FROM Parts", TSvrText::SqlFailedUnknownName},
        {"a table that does not exist", "SELECT * FROM Partz", TSvrText::SqlFailedUnknownName},
        {"a function that does not exist", "SELECT no_such_function(Part_id) FROM Parts",
         TSvrText::SqlFailedUnknownName},
        {"a value another record has", "INSERT INTO Parts (Part_id, Part_name, Amount) VALUES (2, 'first', 1)",
         TSvrText::SqlFailedUniqueValue},
        {"a key another record has", "INSERT INTO Parts (Part_id, Part_name, Amount) VALUES (1, 'second', 1)",
         TSvrText::SqlFailedUniqueValue},
        {"a required value left empty", "INSERT INTO Parts (Part_id, Part_name) VALUES (3, NULL)",
         TSvrText::SqlFailedRequiredValue},
        {"a value the table's rule refuses", "UPDATE Parts SET Amount = -4 WHERE Part_id = 1",
         TSvrText::SqlFailedRuleOfValues},
        {"a text for a whole-number key", "INSERT INTO Parts (Part_id, Part_name) VALUES ('four', 'fourth')",
         TSvrText::SqlFailedWrongValue},
    };
    for (const auto &c : cases) {
        const LoggedLines logged;
        QString message;
        try {
            m_connection->exec(U(c.sql));
            ADD_FAILURE() << c.what << ": the statement ran";
            continue;
        } catch (const EDbEngineFailure &failure) {
            message = failure.message();
            EXPECT_FALSE(failure.engineText().isEmpty()) << c.what;
            EXPECT_TRUE(logged.all().contains(failure.engineText())) << c.what << ": " << logged.all().toStdString();
        }
        EXPECT_EQ(message, SvrText(c.expected)) << c.what;
        EXPECT_TRUE(logged.all().contains(U(c.sql))) << c.what << ": the statement is logged with the words";
        for (const char *name : {"Parts", "Part_", "first"})
            EXPECT_FALSE(message.contains(U(name))) << c.what << ": " << message.toStdString();
    }
}

// A database that does not open is named to the caller; the engine's reason (a folder of the
// server's disk, its socket or host) is logged.
TEST_P(SqlFailureTest, ADatabaseThatDoesNotOpenIsNamedWithoutTheEnginesReason)
{
    TDbParams params = m_database->params();
    params.databaseName = UniqueDatabaseName();
    QTemporaryDir folder;
    if (GetParam() == DbEngine::Sqlite) {
        // A folder where the database file should be: it exists, and does not open.
        params.dataPath = folder.path() + U("/data");
        ASSERT_TRUE(QDir().mkpath(params.dataPath));
        ASSERT_TRUE(QDir().mkpath(params.dataPath + u'/' + params.databaseName + U(".db")));
    }
    const LoggedLines logged;
    try {
        TDbConnection connection(params);
        ADD_FAILURE() << "it opened";
    } catch (const EDbEngineFailure &failure) {
        EXPECT_EQ(failure.message(), SvrText(TSvrText::CannotOpenTheDatabase, params.databaseName));
        EXPECT_FALSE(failure.engineText().isEmpty());
        EXPECT_TRUE(logged.all().contains(failure.engineText())) << logged.all().toStdString();
        for (const QString &place : {folder.path(), params.host})
            EXPECT_TRUE(place.isEmpty() || !failure.message().contains(place)) << failure.message().toStdString();
    } catch (const Exception &error) {
        ADD_FAILURE() << "another failure: " << error.message().toStdString();
    }
}

// A statement that writes a password into its text (a role's) is logged with the password masked.
TEST_P(SqlFailureTest, APasswordInAFailedStatementIsMaskedInTheLog)
{
    const LoggedLines logged;
    EXPECT_THROW(m_connection->exec(U("CREATE ROLE pg_not_allowed LOGIN PASSWORD 'hunter''s 2'")), EDbEngineFailure);
    EXPECT_TRUE(logged.all().contains(U("PASSWORD '***'"))) << logged.all().toStdString();
    EXPECT_FALSE(logged.all().contains(U("hunter"))) << logged.all().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlFailureTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);
