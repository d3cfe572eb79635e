/*
 * Exercises Tx11AdoConnection against SQLite and PostgreSQL: lookups, next keys, scripts, queries
 * and the settings table, then its behaviour while closed and the masking of passwords in the SQL
 * error log. The fixture makes a database for each test, opens the connection on it and creates
 * Items and Settings, so a test adds just the rows it needs. Rows mostly go in through the plain
 * db() connection and are checked through the wrapper's routines; the settings tests also check
 * the stored columns directly. The failure tests pin down which routines throw and which return a
 * fallback and leave the reason in LastError and the daily log.
 */
#include "core/Pellix11.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "server/base/Pellix11_AdoDB.h"
#include "support/DbTestDatabase.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"
#include "support/WriterWaits.h"

#include <QSqlQuery>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

using namespace vhtest;

namespace {

// Decodes as UTF-8, so the Arabic literals in the tests reach the database as real text.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// The text as the log writes it: on one line.
QString OneLine(QString text)
{
    // The pair goes first: "a\r\nb" becomes "a b", while replacing the single characters first
    // would leave two blanks and no longer match the log line.
    text.replace(U("\r\n"), U(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

// Items: a whole-number key, a text key in groups, an amount, a name and a flag.
TDbTable ItemsTable()
{
    // Only the text columns pass a length; the others keep 0.
    auto column = [](const char *name, TDbType type, int length = 0) {
        TDbColumn c;
        c.name = U(name);
        c.type = type;
        c.length = length;
        return c;
    };
    TDbTable table;
    table.name = U("Items");
    table.columns = {column("Item_id", TDbType::Integer),  column("Grp", TDbType::Integer),
                     column("Code", TDbType::VarChar, 30), column("Amount", TDbType::Money),
                     column("Name", TDbType::VarChar, 50), column("Flag", TDbType::Bit)};
    return table;
}

// Each test runs once per engine, so an expectation has to hold on both unless the test branches
// on GetParam().
class AdoConnectionTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        m_database = std::make_unique<TestDatabase>(GetParam());
        // A fatal failure here makes GoogleTest skip the test body but still call TearDown, which
        // then resets an m_ado that is still null; that does nothing.
        ASSERT_TRUE(m_database->error().isEmpty()) << m_database->error().toStdString();
        m_ado = std::make_unique<Tx11AdoConnection>(m_database->params());
        m_ado->OpenConnection();
        db().exec(CreateTableSql(db().dialect(), ItemsTable()));
        CreateSettingsTable(db());
    }

    void TearDown() override
    {
        // The connection goes before the database it is open on.
        m_ado.reset();
        m_database.reset();
    }

    TDbConnection &db() { return m_ado->connection(); }

    // Inserts through db() rather than the wrapper, so a lookup test does not depend on the
    // wrapper's own write routines. The amount goes through the dialect's moneyParam because the
    // engines store money differently. Flag is fixed at 0.
    void addItem(int id, int group, const QString &code, Money amount = Money(), const QString &name = {})
    {
        db().exec(U("INSERT INTO Items (Item_id, Grp, Code, Amount, Name, Flag) VALUES (?, ?, ?, ?, ?, 0)"),
                  {id, group, code, db().dialect().moneyParam(amount), name});
    }

    int itemCount() { return db().scalar(U("SELECT COUNT(*) FROM Items")).toInt(); }

    // A column name cannot be a bound parameter, so it is joined into the text and callers must
    // pass a constant; the id is bound.
    QVariant settingColumn(int id, const char *column)
    {
        return db().scalar(U("SELECT ") + U(column) + U(" FROM Settings WHERE Setting_id = ?"), {id});
    }

    // Declared first, so it is set up before the connection is made and destroyed after it; the
    // log the tests read is written in this folder.
    ProgramFolderScope m_folder;
    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<Tx11AdoConnection> m_ado;
};

INSTANTIATE_TEST_SUITE_P(Engines, AdoConnectionTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

// ---------------------------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------------------------

TEST_P(AdoConnectionTest, LookupsCountsAndSumsWithBoundConditions)
{
    // 0.1 + 0.2 is the classic sum that doubles miss by a hair, so the comparison as Money below
    // also checks the rounding on the engine that stores doubles.
    addItem(1, 1, U("A1"), Money::fromString(U("0.1")), U("O'Brien"));
    addItem(2, 1, U("A2"), Money::fromString(U("0.2")));
    addItem(3, 2, U("B1"), Money::fromString(U("1234567.8912")));

    EXPECT_EQ(m_ado->CountRows(U("Items"), U("Grp = ?"), {1}), 2);
    // A blank condition adds no Where clause.
    EXPECT_EQ(m_ado->CountRows(U("[Items]"), U("   ")), 3);
    // A value with a quote is bound, not spliced.
    EXPECT_EQ(m_ado->LookupValue(U("Items"), U("Item_id"), U("Name = ?"), {U("O'Brien")}).toInt(), 1);
    // Item 3 is in group 2, so a condition that was ignored would give 3 here.
    EXPECT_EQ(m_ado->MaxValue(U("Items"), U("Item_id"), U("Grp = ?"), {1}).toInt(), 2);
    EXPECT_EQ(MoneyFromDbValue(m_ado->SumValue(U("Items"), U("Amount"), U("Grp = ?"), {1})),
              Money::fromString(U("0.3")));
    // All three rows: 0.1 + 0.2 + 1234567.8912 = 1234568.1912.
    EXPECT_EQ(MoneyFromDbValue(m_ado->SumValue(U("Items"), U("Amount"), QString())),
              Money::fromString(U("1234568.1912")));
}

TEST_P(AdoConnectionTest, LookupOnNoRowsOrNullGivesZero)
{
    // The type is checked as well as the value, because an invalid QVariant also turns into 0
    // through toInt().
    const QVariant none = m_ado->LookupValue(U("Items"), U("Name"), U("Item_id = ?"), {99});
    EXPECT_EQ(none.typeId(), QMetaType::Int);
    EXPECT_EQ(none.toInt(), 0);
    EXPECT_EQ(m_ado->CountRows(U("Items"), U("Grp = 5")), 0);
    // Sum over no rows is a null aggregate: the lookup's 0, never a blank.
    EXPECT_EQ(m_ado->SumValue(U("Items"), U("Amount"), QString()).toString(), U("0"));
    // Finding nothing is not an error, so LastError stays empty; that is how a caller tells this 0
    // from the 0 of a failed lookup.
    EXPECT_TRUE(m_ado->LastError.isEmpty());
}

TEST_P(AdoConnectionTest, FailedLookupKeepsAndLogsTheErrorAndGivesZero)
{
    EXPECT_EQ(m_ado->LookupValue(U("NoSuchTable"), U("x"), U("y = 1")).toInt(), 0);
    EXPECT_FALSE(m_ado->LastError.isEmpty());
    // The logged line is the error, a colon and the statement as built, with the condition in
    // parentheses. LastError may hold line breaks, so it is flattened before the comparison.
    EXPECT_TRUE(m_folder.dailyLog().contains(OneLine(m_ado->LastError) + U(":Select x From NoSuchTable Where (y = 1)")))
        << m_folder.dailyLog().toStdString();
}

TEST_P(AdoConnectionTest, SumIsExactOnTheServerEngine)
{
    // The larger amount has 18 significant digits, more than a double can hold, so adding 0.0001
    // to it comes out right only with decimal arithmetic.
    if (GetParam() != DbEngine::Postgres)
        GTEST_SKIP() << "The file engine keeps amounts as doubles";
    addItem(1, 1, U("A"), Money::fromString(U("12345678901234.5678")));
    addItem(2, 1, U("B"), Money::fromString(U("0.0001")));
    EXPECT_EQ(MoneyFromDbValue(m_ado->SumValue(U("Items"), U("Amount"), QString())),
              Money::fromString(U("12345678901234.5679")));
}

// ---------------------------------------------------------------------------------------------
// Next keys
// ---------------------------------------------------------------------------------------------

TEST_P(AdoConnectionTest, NextTextKey)
{
    // keys are the rows of group 1 before the call; expected is the key that must come next.
    struct Case
    {
        const char *name;
        QStringList keys;
        const char *expected;
    };
    // The digits at the end are raised as a number and the text before them is kept. The width is
    // kept too while it suffices: A09 gives A10, but 99 grows to 100. Among several keys the
    // highest number wins, so A9 and A10 give A11 although A9 sorts later as text; equal numbers
    // are settled by the text, so A9 and B9 give B10. The last case cannot go through a 64-bit
    // integer, so its carry has to work on the digits themselves.
    const Case cases[] = {
        {"empty table", {}, "1"},
        {"last digit 9 carries into a new digit", {U("A9")}, "A10"},
        {"larger number, smaller text", {U("A9"), U("A10")}, "A11"},
        {"number only", {U("19")}, "20"},
        {"all nines", {U("99")}, "100"},
        {"leading zero kept", {U("A09")}, "A10"},
        {"other last digit", {U("A3")}, "A4"},
        {"no digit at the end", {U("Z")}, "Z1"},
        {"numbered key wins over plain", {U("Z"), U("A5")}, "A6"},
        {"tie on the number: larger text", {U("A9"), U("B9")}, "B10"},
        {"number beyond 64 bits", {U("K99999999999999999999")}, "K100000000000000000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the table keeps one case's keys out of the next and lets the ids start again at
        // 1.
        db().exec(U("DELETE FROM Items"));
        int id = 0;
        for (const QString &key : c.keys)
            addItem(++id, 1, key);
        addItem(++id, 2, U("A99")); // another group, left out by the condition
        // If A99 from group 2 were counted, the "empty table" case would give A100 instead of 1.
        const QVariant next = m_ado->GetNextID(U("Items"), U("Code"), U("Grp = ?"), {1});
        // The key stays text even when it is all digits, as in "1" or "20".
        EXPECT_EQ(next.typeId(), QMetaType::QString);
        EXPECT_EQ(next.toString(), U(c.expected));
    }
}

// A text key handed out twice: the largest key by text order stays "A9" after "A10" was given,
// so the next call gave "A10" again and the insert of that key collided.
TEST_P(AdoConnectionTest, TextKeysGivenOutInTurnNeverRepeat)
{
    QStringList given;
    // Twelve rounds take the keys from 1 to 12, past the step from 9 to 10 where text order and
    // number order part ways.
    for (int i = 0; i < 12; ++i) {
        const QString key = m_ado->GetNextID(U("Items"), U("Code"), QString()).toString();
        ASSERT_FALSE(given.contains(key)) << key.toStdString();
        given.append(key);
        // Stored before the next call, because the next key is worked out from the rows in the
        // table.
        addItem(i + 1, 1, key);
    }
    EXPECT_EQ(given.last(), U("12"));
}

TEST_P(AdoConnectionTest, NextNumericKey)
{
    // With no rows there is no maximum, and numbering starts at 1.
    EXPECT_EQ(m_ado->GetNextID(U("Items"), U("Item_id"), QString()).toLongLong(), 1);
    addItem(3, 1, U("x"));
    addItem(7, 1, U("y"));
    addItem(40, 2, U("z"));
    // The highest id in group 1 is 7, so the next is 8; the 40 belongs to group 2. The field name
    // may come in brackets.
    EXPECT_EQ(m_ado->GetNextID(U("Items"), U("[Item_id]"), U("Grp = ?"), {1}).toLongLong(), 8);
    // The rows were added with the default amount, so the highest amount is 0 and the next value
    // 1.
    EXPECT_EQ(m_ado->GetNextID(U("Items"), U("Amount"), QString()).toDouble(), 1.0);
}

TEST_P(AdoConnectionTest, NextKeyOfOtherTypesAndMissingFields)
{
    // The engines name their binary column type differently.
    const QString blobType = GetParam() == DbEngine::Sqlite ? U("BLOB") : U("bytea");
    db().exec(U("CREATE TABLE Pictures (Picture ") + blobType + U(")"));
    // A field type that cannot be numbered gives an invalid value and a message, not an exception.
    EXPECT_FALSE(m_ado->GetNextID(U("Pictures"), U("Picture"), QString()).isValid());
    EXPECT_EQ(m_ado->LastError, U("GetNextID error: Unsupported field data type."));
    EXPECT_TRUE(m_folder.dailyLog().contains(U("GetNextID error: Unsupported field data type.")));

    // A field or table that does not exist raises instead, so callers have to expect both kinds of
    // failure.
    EXPECT_THROW(m_ado->GetNextID(U("Items"), U("NoSuchField"), QString()), Exception);
    EXPECT_THROW(m_ado->GetNextID(U("NoSuchTable"), U("Code"), QString()), Exception);
}

// A failed maximum was taken as 0, so the next key was 1 whatever the table held.
TEST_P(AdoConnectionTest, NextKeyGivesNothingWhenTheMaximumCannotBeRead)
{
    addItem(5, 1, U("x"));
    // The table and field are valid here and only the condition fails, so the error comes up while
    // the maximum is read. The numeric and the text key are checked separately.
    EXPECT_FALSE(m_ado->GetNextID(U("Items"), U("Item_id"), U("NoSuchColumn = 1")).isValid());
    EXPECT_FALSE(m_ado->GetNextID(U("Items"), U("Code"), U("NoSuchColumn = 1")).isValid());
    EXPECT_FALSE(m_ado->LastError.isEmpty());
}

// Two sessions taking the next key at once: the first holds its write transaction while it
// writes the row with its key; the second, with or without a transaction of its own, waits for
// it and gets the key after. A largest key read outside the lock for taking keys (a snapshot
// without the first session's row, or read before the row was written) gave both the same key.
TEST_P(AdoConnectionTest, TwoSessionsTakingKeysAtOnceGetDifferentKeys)
{
    // Both variants matter: a second session with its own transaction must not number from a view
    // of the table that lacks the first session's row.
    for (const bool secondInTransaction : {false, true}) {
        SCOPED_TRACE(secondInTransaction ? "the second session in a transaction" : "the second without one");
        db().exec(U("DELETE FROM Items"));
        addItem(4, 1, U("x"));
        std::promise<void> firstHasKey;
        // Runs on its own thread with its own connection, so the engine sees two separate
        // sessions. The connection is opened before the wait, so that once signalled the thread
        // goes straight on to its transaction and key.
        auto second = std::async(std::launch::async, [&, firstDone = firstHasKey.get_future()] {
            Tx11AdoConnection other(m_database->params());
            other.OpenConnection();
            firstDone.wait();
            std::optional<TDbTransaction> transaction;
            // Begun only after the first session has its key, so the two sessions really overlap.
            if (secondInTransaction)
                transaction.emplace(other.connection());
            const qint64 key = other.GetNextID(U("Items"), U("Item_id"), QString()).toLongLong();
            if (transaction)
                transaction->commit();
            return key;
        });
        // Opened before the key is taken, so the lock taken with the key is held until the commit
        // below.
        TDbTransaction transaction(db());
        const qint64 first = m_ado->GetNextID(U("Items"), U("Item_id"), QString()).toLongLong();
        firstHasKey.set_value();
        // The second session runs into the held lock before it is let go of.
        EXPECT_TRUE(WaitUntilAWriterWaits(m_database->params()));
        // The row is written only once the other session is seen waiting. Written earlier, it
        // could already be there when the second session looked, and the test would pass without
        // any locking.
        addItem(int(first), 1, U("y"));
        transaction.commit();
        // The table held 4, so the first session gets 5, and the second, let through by the
        // commit, gets 6.
        EXPECT_EQ(first, 5);
        // get() waits for the other thread and rethrows any exception from it, so a failure there
        // fails the test.
        EXPECT_EQ(second.get(), 6);
    }
}

// ---------------------------------------------------------------------------------------------
// Scripts and queries
// ---------------------------------------------------------------------------------------------

// A ";" inside a literal ended the statement, so a remark holding one was cut and failed.
TEST_P(AdoConnectionTest, ScriptSplitsOnlyOutsideLiterals)
{
    // The blank pieces between the semicolons are skipped rather than sent to the engine, so two
    // rows go in and the call succeeds.
    EXPECT_TRUE(m_ado->ExecScript(U("INSERT INTO Items (Item_id, Name) VALUES (1, 'a;b');  ;   ; "
                                    "INSERT INTO Items (Item_id, Name) VALUES (2, 'c');")));
    EXPECT_EQ(itemCount(), 2);
    EXPECT_EQ(db().scalar(U("SELECT Name FROM Items WHERE Item_id = 1")).toString(), U("a;b"));
    // A script with no statement in it counts as a success.
    EXPECT_TRUE(m_ado->ExecScript(U("")));
    EXPECT_TRUE(m_ado->ExecScript(U("  ;  ")));
}

TEST_P(AdoConnectionTest, ScriptStopsAtTheFirstFailure)
{
    EXPECT_FALSE(m_ado->ExecScript(U("INSERT INTO Items (Item_id) VALUES (1);"
                                     "INSERT INTO NoSuchTable VALUES (2);"
                                     "INSERT INTO Items (Item_id) VALUES (3)")));
    EXPECT_EQ(itemCount(), 1); // the first stays; nothing after the failure runs
    EXPECT_FALSE(m_ado->LastError.isEmpty());
    // The log shows only the statement that failed, without its semicolon, not the whole script.
    EXPECT_TRUE(m_folder.dailyLog().contains(OneLine(m_ado->LastError) + U(":INSERT INTO NoSuchTable VALUES (2)")));
}

TEST_P(AdoConnectionTest, ExecuteSqlBindsValuesAndRaises)
{
    // Spliced into the text, this value would end its literal and bring in a DELETE. Bound, it is
    // plain data, and the single row stays.
    m_ado->ExecuteSQL(U("INSERT INTO Items (Item_id, Name) VALUES (?, ?)"), {1, U("x'); DELETE FROM Items; --")});
    EXPECT_EQ(itemCount(), 1);
    // Unlike ExecScript, which returns false, ExecuteSQL throws, so its callers need no check of a
    // result.
    EXPECT_THROW(m_ado->ExecuteSQL(U("INSERT INTO NoSuchTable VALUES (1)")), Exception);
}

TEST_P(AdoConnectionTest, OpenQueryGivesTypedReadOnlyRows)
{
    addItem(1, 1, U("A1"), Money::fromString(U("2.5")), U("مبنى"));
    addItem(2, 1, U("A2"));
    auto rows = m_ado->OpenQuery(U("SELECT Item_id, Name, Amount, Flag FROM [Items] ORDER BY Item_id"), false);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->RecordCount(), 2);
    // Fields are found whatever the case of the name: the query says Item_id.
    EXPECT_EQ(rows->FieldByName(U("item_id"))->AsInteger(), 1);
    EXPECT_EQ(rows->FieldByName(U("Name"))->AsString(), U("مبنى"));
    // The amount must come back as currency on both engines, even though SQLite keeps it as a
    // double.
    EXPECT_EQ(rows->FieldByName(U("Amount"))->DataType(), ftCurrency);
    EXPECT_EQ(rows->FieldByName(U("Amount"))->AsCurrency(), Money::fromString(U("2.5")));
    EXPECT_EQ(rows->FieldByName(U("Flag"))->AsInteger(), 0);
    // The rows cannot be put into edit mode; changes have to go through SQL.
    EXPECT_THROW(rows->Edit(), Exception);
}

TEST_P(AdoConnectionTest, OpenQueryFailureAndRequery)
{
    // A failed query gives a null pointer, so callers must test the result before using it.
    // LastError carries the statement after a line break, while the log puts it after a colon.
    EXPECT_EQ(m_ado->OpenQuery(U("SELECT * FROM NoSuchTable"), true), nullptr);
    EXPECT_TRUE(m_ado->LastError.endsWith(U("\r\nSELECT * FROM NoSuchTable")));
    EXPECT_TRUE(m_folder.dailyLog().contains(U(":SELECT * FROM NoSuchTable")));

    // Opened while Items is still empty, so its rows can only come from the requery.
    auto rows = m_ado->OpenQuery(U("SELECT * FROM Items WHERE Grp = ?"), true, {1});
    ASSERT_TRUE(rows);
    auto closed = m_ado->OpenQuery(U("SELECT * FROM Items"), true);
    closed->Close();
    addItem(1, 1, U("A1"));
    addItem(2, 2, U("B1"));
    // The query runs again with the value it was opened with: of the two new rows only the one in
    // group 1 shows up. A dataset closed beforehand must not be opened again.
    m_ado->RequeryAll();
    EXPECT_EQ(rows->RecordCount(), 1);
    EXPECT_FALSE(closed->Active());
}

// ---------------------------------------------------------------------------------------------
// Settings table
// ---------------------------------------------------------------------------------------------

TEST_P(AdoConnectionTest, GetSettingInsertsAMissingRowWithTheDefault)
{
    // Reading an unknown setting also writes it: the default is returned and stored in a new row
    // whose name is left empty.
    EXPECT_EQ(m_ado->GetSetting(30, U("abc")).toString(), U("abc"));
    EXPECT_EQ(settingColumn(30, "Setting_value").toString(), U("abc"));
    EXPECT_TRUE(settingColumn(30, "Setting_name").toString().isEmpty());
    EXPECT_EQ(m_ado->GetSetting(31, true).toBool(), true);
    // Booleans are stored as the words True and False, not as 1 and 0.
    EXPECT_EQ(settingColumn(31, "Setting_value").toString(), U("True"));
}

TEST_P(AdoConnectionTest, EmptySettingGivesTheDefaultWithoutARewrite)
{
    // One row holds an empty text and the other NULL. Both count as not set and give the default,
    // but the stored values must stay as they were.
    db().exec(U("INSERT INTO Settings (Setting_id, Setting_name, Setting_value) VALUES (3, 'DoBackup', '')"));
    db().exec(U("INSERT INTO Settings (Setting_id, Setting_name) VALUES (4, 'BackupPath')"));
    EXPECT_EQ(m_ado->GetSetting(3, false).toBool(), false);
    EXPECT_EQ(m_ado->GetSetting(4, U("/b/")).toString(), U("/b/"));
    EXPECT_EQ(settingColumn(3, "Setting_value").toString(), U(""));
    EXPECT_TRUE(settingColumn(4, "Setting_value").isNull());
    // Still two rows, so reading an empty setting did not insert a second one for the same id.
    EXPECT_EQ(db().scalar(U("SELECT COUNT(*) FROM Settings")).toInt(), 2);
}

TEST_P(AdoConnectionTest, SetSettingFillsOnlyAnEmptyName)
{
    db().exec(U("INSERT INTO Settings (Setting_id, Setting_name, Setting_value) VALUES (7, '', 'old')"));
    db().exec(U("INSERT INTO Settings (Setting_id, Setting_name, Setting_value) VALUES (8, 'Fax', 'old')"));
    // Setting 7 has an empty name and takes the one given; 8 is already called Fax and keeps it; 9
    // does not exist and is inserted.
    m_ado->SetSetting(7, U("Firm"), U("شركة الأمل"));
    m_ado->SetSetting(8, U("Other"), U("0123"));
    m_ado->SetSetting(9, U("Phone"), 5551234);
    EXPECT_EQ(settingColumn(7, "Setting_name").toString(), U("Firm"));
    EXPECT_EQ(settingColumn(7, "Setting_value").toString(), U("شركة الأمل"));
    EXPECT_EQ(settingColumn(8, "Setting_name").toString(), U("Fax"));
    EXPECT_EQ(settingColumn(8, "Setting_value").toString(), U("0123"));
    EXPECT_EQ(settingColumn(9, "Setting_name").toString(), U("Phone"));
    // The number was stored as text and comes back as text, whatever the type of the default.
    EXPECT_EQ(m_ado->GetSetting(9, 0).toString(), U("5551234"));
}

TEST_P(AdoConnectionTest, SettingValuesAreWrittenInTheInvariantForm)
{
    // Stored values must read the same under any regional setting, so the decimal separator is a
    // point, and 0.1 is written in its short form rather than with the digits of its binary
    // approximation.
    m_ado->SetSetting(248, U("Taxpercentage"), QVariant::fromValue(Money::fromString(U("15.25"))));
    m_ado->SetSetting(3, U("DoBackup"), false);
    m_ado->SetSetting(50, U("Ratio"), 0.1);
    EXPECT_EQ(settingColumn(248, "Setting_value").toString(), U("15.25"));
    EXPECT_EQ(settingColumn(3, "Setting_value").toString(), U("False"));
    EXPECT_EQ(settingColumn(50, "Setting_value").toString(), U("0.1"));
}

TEST_P(AdoConnectionTest, SettingsTableThatCannotBeRead)
{
    // Pointing the wrapper at a table that does not exist makes the read fail. OpenSettings
    // reports that with false, but GetSetting throws instead of passing off the default as a
    // stored value.
    m_ado->SetSettingsTableName(U("NoSettings"));
    EXPECT_FALSE(m_ado->OpenSettings());
    EXPECT_FALSE(m_ado->LastError.isEmpty());
    EXPECT_THROW(m_ado->GetSetting(1, U("x")), Exception);
    EXPECT_THROW(m_ado->SetSetting(1, U("Version"), U("x")), Exception);
}

// ---------------------------------------------------------------------------------------------
// Closed connection (no database needed)
// ---------------------------------------------------------------------------------------------

TEST(AdoConnectionClosedTest, RoutinesOnAClosedConnection)
{
    // Never opened. Lookups, maximums and next keys give an invalid value here, unlike the 0 of an
    // open connection that finds nothing, while counts and sums still give 0.
    Tx11AdoConnection closed;
    EXPECT_FALSE(closed.LookupValue(U("Items"), U("x"), QString()).isValid());
    EXPECT_FALSE(closed.MaxValue(U("Items"), U("x"), QString()).isValid());
    EXPECT_EQ(closed.CountRows(U("Items"), QString()), 0);
    EXPECT_EQ(closed.SumValue(U("Items"), U("x"), QString()).toString(), U("0"));
    EXPECT_FALSE(closed.GetNextID(U("Items"), U("x"), QString()).isValid());
    EXPECT_FALSE(closed.ExecScript(U("DELETE FROM Items")));
    EXPECT_EQ(closed.OpenQuery(U("SELECT 1"), true), nullptr);
    // With no connection the default is returned, so settings can be read before a database is
    // open.
    EXPECT_EQ(closed.GetSetting(1, U("1.0.13")).toString(), U("1.0.13"));
    // ExecuteSQL, SetSetting and connection() cannot do their work without a connection, so they
    // throw rather than let a lost write go unnoticed.
    EXPECT_THROW(closed.ExecuteSQL(U("DELETE FROM Items")), Exception);
    EXPECT_THROW(closed.SetSetting(1, U("Version"), U("x")), Exception);
    EXPECT_THROW(closed.connection(), Exception);
}

// ---------------------------------------------------------------------------------------------
// The SQL error log
// ---------------------------------------------------------------------------------------------

TEST(LogSqlErrorTest, PasswordValuesAreMasked)
{
    struct Case
    {
        const char *name;
        const char *text;
        const char *expected;
    };
    // In an insert, the value is found by the position of the password column in the column list,
    // in each row of values. A quoted literal keeps its quotes around the stars, while a number or
    // an expression such as upper('p2') is replaced whole. Column names match in any case. The
    // secLog case makes sure that text inside a literal is not taken for an assignment.
    const Case cases[] = {
        {"insert value list",
         "Insert Into secUsers (User_id, Parent_id, User_name, User_pass, Features) Values (2, 1, 'admin', "
         "'ABCD', 4095)",
         "Insert Into secUsers (User_id, Parent_id, User_name, User_pass, Features) Values (2, 1, 'admin', "
         "'***', 4095)"},
        {"insert of several rows, bracketed names",
         "insert into [DBList] ([DBID], [SQL_Password]) values (1, 'p1'), (2, upper('p2'))",
         "insert into [DBList] ([DBID], [SQL_Password]) values (1, '***'), (2, ***)"},
        {"assignment and comparison",
         "update secUsers set User_pass = 'x', Features = 1 where password<>12 and User_id = 2",
         "update secUsers set User_pass = '***', Features = 1 where password<>*** and User_id = 2"},
        {"the engine's key detail", "duplicate key value DETAIL:  Key (sql_password)=(hunter 2) already exists.",
         "duplicate key value DETAIL:  Key (sql_password)=(***) already exists."},
        {"a literal that only mentions a password column", "Insert Into secLog (OP_Remarks) Values ('User_pass = 1')",
         "Insert Into secLog (OP_Remarks) Values ('User_pass = 1')"},
        {"no password column", "Select * From Units Where Unit_id = 'x'", "Select * From Units Where Unit_id = 'x'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MaskSqlPasswords(U(c.text)), U(c.expected));
    }
}

TEST(LogSqlErrorTest, WritesOneMaskedLineWithoutAStamp)
{
    ProgramFolderScope folder;
    LogSqlError(U("no such table: secUsers:Update secUsers\r\nset User_pass = 'secret'"));
    // The whole log is compared, so a time stamp or a second line would fail the test. The line
    // break inside the statement becomes one blank, and the entry ends with its own.
    EXPECT_EQ(folder.dailyLog(), U("no such table: secUsers:Update secUsers set User_pass = '***'\r\n"));
}

} // namespace
