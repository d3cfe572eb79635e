/*
 * Tests how a Tx11ProviderList turns SQL templates and semicolon-separated values into queries,
 * how it names its items, and how it serves rows to clients and writes their changes back. The
 * database tests run on Sqlite and on Postgres: the fixture builds a firm database, hands its
 * connection to the list, and each test adds items, opens them through GetRecords, SetParams or a
 * TClientDataSet, and checks the outcome with direct SQL. Failures are also checked through the
 * log file. The list has to let go of its connection before that connection is destroyed.
 */
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "db/DbConnection.h"
#include "db/Schema.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Pellix11_ProviderList.h"
#include "server/base/Server_Schema.h"
#include "support/DbTestDatabase.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vhtest;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// ---------------------------------------------------------------------------------------------
// Filling placeholders
// ---------------------------------------------------------------------------------------------

TEST(FillProviderParamsTest, FillsEachPlaceholderWithItsValue)
{
    // The flag tells whether each placeholder got a value, not whether each value was used: "5"
    // for two placeholders leaves ":P2" in the text and gives false, while "1;2;3" for one
    // placeholder gives true.
    const struct
    {
        const char *name;
        const char *sqlTemplate;
        const char *values;
        const char *filled;
        bool complete;
    } cases[] = {
        {"one value", "Select * From ValueListsD where List_id  = :P1", "1",
         "Select * From ValueListsD where List_id  = 1", true},
        {":P1 next to :P10", "Select :P10 As Ten, :P1 As One", "a;b;c;d;e;f;g;h;i;j", "Select j As Ten, a As One",
         true},
        {"fewer values than placeholders", "x = :P1 and y = :P2", "5", "x = 5 and y = :P2", false},
        {"more values than placeholders", "x = :P1", "1;2;3", "x = 1", true},
        {"two ; in a row give an empty value", ":P1|:P2|:P3", "a;;c", "a||c", true},
        {"a leading ; is dropped", "[:P1]", ";a", "[a]", true},
        {"a trailing ; gives an empty last value", ":P1,:P2", "a;", "a,", true},
        {"values are not trimmed", "[:P1]", " a ", "[ a ]", true},
        {"lower-case p, and the rest keeps its case", "select * from Owners where Name_e = 'Ali' and Owner_id = :p1",
         "2", "select * from Owners where Name_e = 'Ali' and Owner_id = 2", true},
        {"the first of two equal placeholders", ":P1 :P1", "a", "a :P1", false},
        {"a value is not searched for placeholders", ":P1 :P2", "':P2';x", "':P2' x", true},
        {"whole SQL text as a value", "Select * From secUsers\r\n\r\n:P1", "Where User_id = 1",
         "Select * From secUsers\r\n\r\nWhere User_id = 1", true},
        {"no values", "x = :P1", "", "x = :P1", false},
        {"no placeholders", "Select 1", "5", "Select 1", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected answer, so the check fails if the function leaves
        // the flag untouched.
        bool complete = !c.complete;
        EXPECT_EQ(FillProviderParams(U(c.sqlTemplate), U(c.values), &complete), U(c.filled));
        EXPECT_EQ(complete, c.complete);
    }
}

// ---------------------------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------------------------

TEST(ProviderListNamesTest, IndexOfNameIgnoresCaseAndFindsTheFirst)
{
    Tx11ProviderList list;
    Tx11ProviderCollection &items = list.Providers();
    EXPECT_EQ(items.IndexOfName(U("ParamDS")), -1);
    items.Add(U("ParamDS"));
    items.Add(U("CommonDS"));
    // The unnamed item still takes index 2. Naming it later must be enough for IndexOfName to find
    // it there.
    items.Add(); // named later
    EXPECT_EQ(items.IndexOfName(U("paramds")), 0);
    EXPECT_EQ(items.IndexOfName(U("COMMONDS")), 1);
    // "Common" is just the beginning of "CommonDS"; the whole name has to match.
    EXPECT_EQ(items.IndexOfName(U("Common")), -1);
    items.Items(2).SetName(U("GeneralSearch"));
    EXPECT_EQ(items.IndexOfName(U("generalsearch")), 2);
}

TEST(ProviderListNamesTest, BadOrTakenNamesAreRefusedBeforeAnythingChanges)
{
    Tx11ProviderList list;
    list.Providers().Add(U("ParamDS"));
    const struct
    {
        const char *name;
        const char *message;
    } cases[] = {
        {"1Leases", "'1Leases' is not a valid component name"},
        {"Lease-List", "'Lease-List' is not a valid component name"},
        {"Lease List", "'Lease List' is not a valid component name"},
        {"PARAMDS", "A component named PARAMDS already exists"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            list.Providers().Add(U(c.name));
            ADD_FAILURE() << "no exception";
        } catch (const Exception &error) {
            EXPECT_EQ(error.message(), U(c.message));
        }
        // A refused name must not leave a half-made item behind, so the count stays at 1 after
        // each attempt.
        EXPECT_EQ(list.Providers().Count(), 1);
    }
    Tx11ProviderItem &item = list.Providers().Items(0);
    EXPECT_THROW(item.SetName(QString()), Exception);
    // The search for a taken name has to skip the item being renamed, or a change of letter case
    // would clash with itself.
    item.SetName(U("paramDS")); // its own name in another case
    EXPECT_EQ(item.Name(), U("paramDS"));
    EXPECT_EQ(list.Providers().Add(U("_Value_Lists2")).Name(), U("_Value_Lists2"));
}

TEST(ProviderListNamesTest, UnknownNamesAreReported)
{
    ProgramFolderScope folder;
    Tx11ProviderList list;
    // An unknown name is handled in two ways: SetParams logs it and returns false, while
    // GetRecords throws. The comparison takes the whole log file, so nothing else may have written
    // to it before.
    EXPECT_FALSE(list.SetParams(U("Nobody"), U("1")));
    EXPECT_EQ(ReadTextFile(AppPaths().LogFileName), U("\r\nSetParams: Provider name (Nobody) not found.\r\n"));
    try {
        list.GetRecords(U("Nobody"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception &error) {
        EXPECT_EQ(error.message(), U("Provider 'Nobody' not found"));
    }
    // This name is found, and the SQL needs no values; what fails is that the list was given no
    // connection.
    list.Providers().Add(U("NoConnection")).SetCommandText(U("Select 1"));
    EXPECT_THROW(list.GetRecords(U("NoConnection")), Exception);
}

// ---------------------------------------------------------------------------------------------
// A firm database on each engine
// ---------------------------------------------------------------------------------------------

const char *const kListsSql =
    "Select \r\n[Lists].[List_Id] , [Lists].[Item_Id] , [Lists].[Name_a] , [Lists].[Name_e] , "
    "[Lists].[Can_Del] , [Lists].[Can_Edit]\r\nFrom \r\n[Lists]\r\n\r\nwhere List_id  = :P1";

class ProviderListTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        m_database = std::make_unique<TestDatabase>(GetParam());
        // A fatal failure here skips the test body, but TearDown still runs, so it must cope with
        // a connection that was never made.
        ASSERT_TRUE(m_database->error().isEmpty()) << m_database->error().toStdString();
        db = m_database->connect();
        // Creates the tables and also their starting rows; several tests count on the seeded Lists
        // items.
        RunStatementsInTransaction(*db, DatabaseCreateSql(db->dialect()));
        list.SetConnection(*db);
    }

    void TearDown() override
    {
        // The list was given *db by reference, so it gets an empty source before the connection
        // goes, and the database itself goes last.
        list.SetConnection(TDbConnectionSource());
        db.reset();
        m_database.reset();
    }

    // Callers keep the returned reference while they add further items, so adding an item must not
    // move the earlier ones.
    Tx11ProviderItem &AddItem(const char *name, const char *sql, const char *defaults = "")
    {
        Tx11ProviderItem &item = list.Providers().Add(U(name));
        item.SetCommandText(U(sql));
        item.SetDefaultValues(U(defaults));
        return item;
    }

    // The values of one column of the provider's rows, as texts.
    QStringList Column(const char *provider, const char *column)
    {
        // GetRecords opens a closed provider, so reading a column here can be the very step that
        // fills the template from the default values.
        const TDataPacket packet = list.GetRecords(U(provider));
        const int index = packet.Fields.IndexOf(U(column));
        QStringList values;
        for (const QVariantList &row : packet.Rows)
            values << row.value(index).toString();
        return values;
    }

    QString TraceLog() const { return ReadTextFile(AppPaths().LogFileName); }

    // Declared first and therefore destroyed last, so the folder scope is still in place while the
    // list and the connection are torn down.
    ProgramFolderScope folder;
    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<TDbConnection> db;
    Tx11ProviderList list;
};

TEST_P(ProviderListTest, ClosedProviderOpensWithItsDefaultValues)
{
    AddItem("Lists", kListsSql, "1");
    AddItem("NoDefaults", kListsSql);
    // The default value "1" selects list 1, the twelve seeded months. The name in lower case also
    // shows that the lookup ignores case.
    EXPECT_EQ(Column("lists", "Name_e").size(), 12);
    EXPECT_TRUE(list.Providers().Items(0).CommandText().endsWith(U("where List_id  = 1")));
    EXPECT_EQ(TraceLog(), QString());

    // With no default values :P1 stays unfilled. The opening is then refused and logged, and the
    // item is left closed.
    EXPECT_THROW(list.GetRecords(U("NoDefaults")), Exception);
    EXPECT_EQ(TraceLog(),
              U("DataSetBeforeOpen: Incorrect parameters values.\r\nPlease check [DefaultValues] property.\r\n"));
    EXPECT_FALSE(list.Providers().Items(1).Active());
}

TEST_P(ProviderListTest, SetParamsReopensWithTheValuesAsGiven)
{
    AddItem("Lists", kListsSql, "1");
    // The seeded English name of January has no leading blank, unlike " Feb", so this literal
    // matches exactly one row of list 1.
    AddItem("Month", "Select * From Lists Where Name_e = 'Jan' And List_id = :P1");
    ASSERT_TRUE(list.SetParams(U("LISTS"), U("2")));
    EXPECT_TRUE(list.Providers().Items(0).Active());
    // List 2 has four seeded items. Reading an open provider must keep the value 2 given to
    // SetParams and not go back to its default of 1.
    EXPECT_EQ(Column("Lists", "List_Id"), QStringList(4, U("2")));
    // Literals keep their letter case, which the engines compare exactly.
    ASSERT_TRUE(list.SetParams(U("Month"), U("1")));
    EXPECT_EQ(Column("Month", "Name_a"), QStringList{U("يناير")});

    // Closed again, the provider is filled from its default values once more.
    list.Providers().Items(0).Close();
    EXPECT_EQ(Column("Lists", "List_Id").value(0), U("1"));
    EXPECT_EQ(TraceLog(), QString());
}

TEST_P(ProviderListTest, FailedSetParamsIsLoggedAndRaised)
{
    // The value takes the place of the rest of the statement, so a table that does not exist can
    // be named in it to make the opening fail.
    Tx11ProviderItem &item = AddItem("General", "Select  * \r\n :P1");
    try {
        list.SetParams(U("General"), U("From No_such_table"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception &error) {
        EXPECT_FALSE(error.message().isEmpty());
        EXPECT_EQ(TraceLog(), U("\r\nSetParams ('General', 'From No_such_table')\r\n") + error.message() + U("\r\n"));
    }
    EXPECT_FALSE(item.Active());
    // After the failure the command text keeps the filled statement that failed, while the
    // template keeps its placeholder and can be filled again.
    EXPECT_EQ(item.CommandText(), U("Select  * \r\n From No_such_table"));
    EXPECT_EQ(item.SqlTemplate(), U("Select  * \r\n :P1"));
}

TEST_P(ProviderListTest, RequeryRunsOpenProvidersAgain)
{
    db->exec(U("CREATE TABLE Scratch (N INT)"));
    db->exec(U("INSERT INTO Scratch (N) VALUES (1)"));
    Tx11ProviderItem &open = AddItem("Scratch", "Select N From Scratch :P1");
    Tx11ProviderItem &closed = AddItem("ScratchToo", "Select N From Scratch");
    // The value adds an Order By, which fixes the order of the rows and makes the comparison of
    // the two values below dependable.
    ASSERT_TRUE(list.SetParams(U("Scratch"), U("Order By N")));
    // This row arrives after the provider was opened, so its rows have to be fetched again for the
    // 2 to appear.
    db->exec(U("INSERT INTO Scratch (N) VALUES (2)"));
    list.RequeryProvider(U("scratch"));
    list.RequeryProvider(U("ScratchToo"));
    EXPECT_FALSE(closed.Active());
    EXPECT_EQ(Column("Scratch", "N"), QStringList({U("1"), U("2")}));

    db->exec(U("DROP TABLE Scratch"));
    // With the table gone the query must fail and the error must reach the caller, yet the item
    // still counts as open.
    EXPECT_THROW(list.RequeryProvider(U("Scratch")), Exception);
    EXPECT_TRUE(open.Active());
    // Running this query now would throw, as its table is dropped; returning quietly shows that a
    // closed provider is not run.
    list.RequeryProvider(U("ScratchToo")); // closed: left alone
}

// The Settings table has no primary key: its rows are found by the unique index on Setting_id.
TEST_P(ProviderListTest, SettingsRowIsUpdatedThroughItsUniqueIndex)
{
    // The second row is the one edited; the first is there to show that the update touches no
    // other row.
    for (int id : {1, 2})
        db->exec(U("INSERT INTO Settings (Setting_id, Setting_name, Setting_value) VALUES (?, ?, ?)"),
                 {id, U("Name %1").arg(id), U("old")});
    AddItem("Settings", "Select * From Settings");
    TClientDataSet client;
    client.SetProvider(&list);
    client.SetProviderName(U("settings"));
    client.Open();
    // The key flags reach the client through its field definitions. Setting_id carries the flag
    // although it is not a primary key, and the value column must not carry it.
    EXPECT_TRUE(client.FieldDefs().Find(U("Setting_id")).ProviderFlags & pfInKey);
    EXPECT_FALSE(client.FieldDefs().Find(U("Setting_value")).ProviderFlags & pfInKey);
    ASSERT_TRUE(client.Locate(U("Setting_id"), 2));
    client.Edit();
    client.FieldByName(U("Setting_value"))->SetAsString(U("جديد"));
    client.Post();
    // The result is the number of rows refused, so 0 means the change was written.
    ASSERT_EQ(client.ApplyUpdates(0), 0);
    EXPECT_EQ(db->scalar(U("SELECT Setting_value FROM Settings WHERE Setting_id = 2")).toString(), U("جديد"));
    EXPECT_EQ(db->scalar(U("SELECT Setting_value FROM Settings WHERE Setting_id = 1")).toString(), U("old"));
}

// The log of user actions joins the users; only its first table, which has no primary key but a
// unique index on three columns, is written.
TEST_P(ProviderListTest, LogJoinedWithUsersWritesOnlyTheLog)
{
    db->exec(U("INSERT INTO secUsers (User_id, User_name) VALUES (1, 'admin')"));
    // Both rows share date and user and differ just in Log_time, so an update that left the time
    // out of its key would change them both.
    for (int time : {900, 930})
        db->exec(U("INSERT INTO secLog (Log_date, Log_time, User_id, OP_Remarks) VALUES (20240101, ?, 1, 'x')"),
                 {time});
    AddItem("User_log",
            "Select \r\n[secLog].*\r\n,[secUsers].[User_name]\r\nFrom \r\n([secLog] inner join secUsers on \r\n"
            "(SecLog.User_Id=secUsers.User_ID) \r\n)\r\n\r\n\r\n:P1\r\n\r\n",
            "1");
    // The whole Where and Order By text goes in as one value and replaces the default "1".
    ASSERT_TRUE(list.SetParams(U("User_log"), U("Where secLog.Log_date = 20240101 Order By secLog.Log_time")));
    TClientDataSet client;
    client.SetProvider(&list);
    client.SetProviderName(U("User_log"));
    client.Open();
    for (const char *key : {"Log_date", "Log_time", "User_id"})
        EXPECT_TRUE(client.FieldDefs().Find(U(key)).ProviderFlags & pfInKey) << key;
    // User_name comes from the joined table, so the client must not offer it for editing.
    EXPECT_TRUE(client.FieldDefs().Find(U("User_name")).ReadOnly);

    ASSERT_TRUE(client.Locate(U("Log_time"), 930));
    client.Edit();
    client.FieldByName(U("OP_Remarks"))->SetAsString(U("checked"));
    client.Post();
    ASSERT_EQ(client.ApplyUpdates(0), 0);
    EXPECT_EQ(db->scalar(U("SELECT OP_Remarks FROM secLog WHERE Log_time = 930")).toString(), U("checked"));
    EXPECT_EQ(db->scalar(U("SELECT OP_Remarks FROM secLog WHERE Log_time = 900")).toString(), U("x"));
    EXPECT_EQ(db->scalar(U("SELECT User_name FROM secUsers")).toString(), U("admin"));
}

TEST_P(ProviderListTest, RefusedRowsReachTheUpdateErrorHandler)
{
    db->exec(U("INSERT INTO Settings (Setting_id, Setting_value) VALUES (1, 'a')"));
    AddItem("Settings", "Select * From Settings");
    // The hook is added as "settings" and the item as "Settings", so hooks are matched without
    // regard to case. An exception thrown in a hook refuses the row and its message becomes the
    // update error.
    list.Hooks().Add(U("settings"), [](TApplyRow &row) {
        if (row.Value(U("Setting_value")).toString() == U("forbidden"))
            throw Exception(U("This setting is locked"));
    });
    QStringList handled;
    list.OnUpdateError = [&](Tx11ProviderItem &item, const TUpdateError &error) {
        handled << item.Name() + U(": ") + error.Message;
    };
    TClientDataSet client;
    client.SetProvider(&list);
    client.SetProviderName(U("Settings"));
    client.Open();
    client.Edit();
    client.FieldByName(U("Setting_value"))->SetAsString(U("forbidden"));
    client.Post();
    // One row is refused, so the result is 1. The same message must reach both the list's handler
    // and the client's own error list, and the table keeps 'a'.
    EXPECT_EQ(client.ApplyUpdates(0), 1);
    EXPECT_EQ(handled, QStringList{U("Settings: This setting is locked")});
    EXPECT_EQ(client.LastApplyErrors()[0].Message, U("This setting is locked"));
    EXPECT_EQ(db->scalar(U("SELECT Setting_value FROM Settings")).toString(), U("a"));
}

// The server connection may close and open again while the list lives: the list asks it for
// its open database at each use.
TEST_P(ProviderListTest, FollowsTheServerConnection)
{
    // This connection is separate from the fixture's db but leads to the same database, so the
    // seeded rows are visible through it.
    Tx11AdoConnection server(m_database->params());
    server.OpenConnection();
    list.SetConnection(server);
    AddItem("Lists", kListsSql, "1");
    EXPECT_EQ(Column("Lists", "Item_Id").size(), 12);
    server.Close();
    // The provider was open before the server closed, but its earlier rows must not be served as
    // if the connection were still there.
    EXPECT_THROW(list.GetRecords(U("Lists")), Exception);
    server.OpenConnection();
    EXPECT_EQ(Column("Lists", "Item_Id").size(), 12);
    // The local server object is destroyed when this body ends, before TearDown runs, so the list
    // has to drop it here.
    list.SetConnection(TDbConnectionSource());
}

INSTANTIATE_TEST_SUITE_P(Engines, ProviderListTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

} // namespace
