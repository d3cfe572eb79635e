// The user-table methods of TMethodAdmin on both engines: tables made, changed, filled and
// migrated through a session (on the server engine a session's client role, which may not make
// tables itself), each change all or nothing.

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "db/DbConnection.h"
#include "rpc/RpcCallback.h"
#include "server/Method_Admin.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/files/DB_Table_Operation3.h"
#include "support/AccountingTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/ServerTestSupport.h"
#include "support/SessionTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace vhtest;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// A designer's packet: one row per (name, type, size, unique).
struct DesignRow
{
    // Column name as the methods receive it. One test passes names such as a;b here on purpose.
    const char *name;
    // The Data_type code of a design, passed on unchanged by Design().
    int type;
    // Length of a text column. The designs below pass 0 where a column has no length.
    int size;
    // Stored inverted: the packet has a Duplicate field, so true becomes 0.
    bool unique;
};

// Turns the short rows into the JSON packet that CreateTableSchema and UpdateTableSchema take.
// Field_id and Design_order both count from 1 in list order, so {"Name", 0, 50, true} as the first
// row becomes {1, "Name", 0, 50, 0, 1}. The values of a row must follow the order of the
// Fields.Add calls.
QByteArray Design(const QList<DesignRow> &rows)
{
    TDataPacket packet;
    packet.Fields.Add(U("Field_id"), ftInteger);
    packet.Fields.Add(U("Field_name"), ftString, 32);
    packet.Fields.Add(U("Data_type"), ftSmallint);
    packet.Fields.Add(U("FSize"), ftInteger);
    packet.Fields.Add(U("Duplicate"), ftSmallint);
    packet.Fields.Add(U("Design_order"), ftInteger);
    int order = 0;
    for (const DesignRow &row : rows) {
        ++order;
        packet.Rows.append({order, U(row.name), row.type, row.size, row.unique ? 0 : 1, order});
    }
    return packet.ToJson();
}

// The values a progress callback receives.
class Progress
{
public:
    // Builds a callback without a real client: the context's Notify parses each outgoing message
    // and keeps the third element of its params array, the reported value. The context is filled
    // in before fromParam gets it. The object must outlive every call that uses its callback,
    // because Notify writes into values.
    Progress()
    {
        m_context.Method = U("TMethodAdmin.Test");
        m_context.CallId = 1;
        m_context.Notify = [this](const QByteArray &message) {
            values.append(QJsonDocument::fromJson(message).object().value(U("params")).toArray().at(2));
        };
        callback = TRpcCallback::fromParam(QJsonObject{{U("callback"), 1}}, m_context);
    }
    // The Notify lambda holds this, so a copy would go on appending to the values of the object it
    // was copied from.
    Progress(const Progress &) = delete;

    // The reported values in order of arrival. Tests compare the whole list, so an extra or
    // missing report fails them.
    QJsonArray values;
    TRpcCallback callback;

private:
    TRpcCallContext m_context;
};

// The accounting tests' session on a new database, with a storage root of its own.
class UserTablesTest : public AccountingTest
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base SetUp only returns from that function, so the check after it
        // is needed to stop here before the session is used.
        AccountingTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_files.isValid());
        // The same temporary folder is given twice, as StorageParent in the ini file and as the
        // Storage_path setting of the session's database. The setting goes through the session's
        // own connection and therefore has to run inside Run.
        WriteIni(U("Port"), U("StorageParent"), m_files.path());
        Run([this] { admin().Connection().SetSetting(2, U("Storage_path"), m_files.path()); });
    }

    using AccountingTest::Scalar;
    // Overload with bound values. Declaring it would hide the base class's Scalar, which the using
    // line above brings back. It reads through the test's own connection, not through the session
    // under test.
    QVariant Scalar(const QString &sql, const QVariantList &values) { return m_db.connection().scalar(sql, values); }

    // The table's column names in lower case, in order.
    QStringList ColumnNames(const QString &table)
    {
        // The list is empty for a table that does not exist, and tests use that to show that
        // nothing was made. Lower case is needed because PostgreSQL folds unquoted names while
        // SQLite keeps them as written.
        TDbConnection &db = m_db.connection();
        QStringList names;
        for (const TDbColumnInfo &column : db.dialect().columns(db, table))
            names.append(column.name.toLower());
        return names;
    }

    // The database's folder in the storage root, and its files.
    QString FilesFolder()
    {
        // The folder depends on the connection parameters of the session, so it is worked out
        // inside Run.
        return Run([this] { return vhtest::DatabaseFilesFolder(m_files.path(), admin().Connection().Params()); });
    }
    // A folder that was never made gives an empty list as well, so a test for no files holds
    // whether or not the folder exists.
    QStringList StoredFiles() { return QDir(FilesFolder()).entryList(QDir::Files); }

    // Removed together with the fixture, including every file the tests stored in it.
    QTemporaryDir m_files;
};

// Each TEST_P below runs once per engine, so its SQL and its expected values have to hold on both.
INSTANTIATE_TEST_SUITE_P(Engines, UserTablesTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);

// The steps build on each other: the table made first is then changed, and the changed table is
// filled.
TEST_P(UserTablesTest, TableIsCreatedAlteredAndFilled)
{
    const QByteArray design = Design({{"Name", 0, 50, true}, {"Qty", 1, 0, false}, {"AutoNo", 1, 0, false}});
    Run([&] {
        const bool wasFile = admin().IsAccess();
        Progress progress;
        // ASSERT inside the lambda leaves only the lambda. The checks after Run are still carried
        // out, and fail in turn.
        ASSERT_TRUE(admin().CreateTableSchema(U("Cards"), design, progress.callback, 1))
            << admin().ErrorMessage().toStdString();
        EXPECT_EQ(admin().IsAccess(), wasFile) << "the session's engine stays";
        EXPECT_EQ(progress.values, QJsonArray({0})) << "a design within one block: only the closing 0";
        // The second name differs only in letter case, so names are compared without regard to it.
        EXPECT_FALSE(admin().CreateTableSchema(U("cards"), design, TRpcCallback(), 1)) << "the name is taken";
        EXPECT_FALSE(admin().ErrorMessage().isEmpty());
        // The session (on the server engine its client role) writes into the new table.
        EXPECT_TRUE(admin().Exec(EncodeFreeText(U("INSERT INTO Cards (Name, Qty) VALUES ('first', 1)"))))
            << admin().ErrorMessage().toStdString();
        EXPECT_FALSE(admin().Exec(EncodeFreeText(U("INSERT INTO Cards (Name, Qty) VALUES ('first', 2)"))))
            << "Name is unique";
    });
    // One row, not two: the refused second creation left nothing in the registry.
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Table_List")).toInt(), 1);
    EXPECT_EQ(Scalar(U("SELECT Table_id FROM Table_List WHERE Table_Name = 'Cards'")).toInt(), 1);
    // The registry keeps the design byte for byte as the client sent it.
    EXPECT_EQ(Scalar(U("SELECT TableSchema FROM Table_List")).toByteArray(), design);

    // Against the first design, Name is now Title and no longer unique, Qty is gone and Price is
    // new.
    const QByteArray changed = Design({{"Title", 0, 50, false}, {"Price", 7, 0, false}, {"AutoNo", 1, 0, false}});
    Run([&] {
        // The third argument lists the columns to drop, separated by |, and one that does not
        // exist, such as Missing, is passed over without an error. The fourth holds renames as
        // old.new. The table is again named in another letter case.
        EXPECT_TRUE(
            admin().UpdateTableSchema(U("CARDS"), changed, U("Qty|Missing"), U("Name.Title"), TRpcCallback(), 1))
            << admin().ErrorMessage().toStdString();
    });
    // Name, Qty, AutoNo loses Qty, Name becomes Title in its place, and Price is added at the end.
    // The columns therefore do not follow the order of the design, which puts Price second.
    EXPECT_EQ(ColumnNames(U("Cards")), QStringList({U("title"), U("autono"), U("price")}));
    // The column was renamed rather than made anew, so the row written before the change keeps its
    // value.
    EXPECT_EQ(Scalar(U("SELECT Title FROM Cards")).toString(), U("first"));
    EXPECT_EQ(Scalar(U("SELECT TableSchema FROM Table_List")).toByteArray(), changed);

    TDataPacket rows;
    rows.Fields.Add(U("Title"), ftString, 50);
    rows.Fields.Add(U("Price"), ftCurrency);
    rows.Fields.Add(U("AutoNo"), ftInteger);
    // The 99 is there to be ignored, as the last check of this test shows.
    rows.Rows = {{U("second"), QVariant::fromValue(Money::fromString(U("12.5"))), 99}};
    Run([&] {
        // The creation statement would make a table with a single column X. It must not run, since
        // the table is already registered, and only the rows are taken.
        EXPECT_TRUE(
            admin().MigrateTableData(U("cards"), U("CREATE TABLE Cards (X INT)"), rows.ToJson(), TRpcCallback(), 5))
            << admin().ErrorMessage().toStdString();
    });
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Cards")).toInt(), 2) << "registered in another letter case: only rows";
    EXPECT_EQ(MoneyFromDbValue(Scalar(U("SELECT Price FROM Cards WHERE Title = 'second'"))),
              Money::fromString(U("12.5")));
    EXPECT_TRUE(Scalar(U("SELECT AutoNo FROM Cards WHERE Title = 'second'")).isNull())
        << "the source's AutoNo is not copied into a registered table";
}

TEST_P(UserTablesTest, UnregisteredTableIsMadeFilledAndRegistered)
{
    TDataPacket rows;
    rows.Fields.Add(U("Title"), ftString, 20);
    // 250 rows make two full blocks of a hundred and a rest of 50, which the progress check below
    // relies on.
    for (int i = 0; i < 250; ++i)
        rows.Rows.append({U("row %1").arg(i)});
    Progress progress;
    Run([&] {
        // 7 is the class the table is registered under, and the closing 5 is the user the rows are
        // written for. The creation text may hold an index on the new table after the table
        // itself.
        EXPECT_TRUE(admin().DocMigrateTableData(
            U("Extra"), 7,
            U("CREATE TABLE Extra (AutoNo INT, Title VARCHAR(20), User_ID INT, Print_count INT); "
              "CREATE INDEX Extra_Title ON Extra (Title)"),
            rows.ToJson(), progress.callback, 5))
            << admin().ErrorMessage().toStdString();
    });
    // A 0 comes before the rows, then one 100 for each full hundred. The last 50 rows bring no
    // report of their own.
    EXPECT_EQ(progress.values, QJsonArray({0, 100, 100}));
    // The packet carries only Title, so the method itself filled User_ID with the caller's 5 and
    // Print_count with 0.
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Extra WHERE User_ID = 5 AND Print_count = 0")).toInt(), 250);
    EXPECT_EQ(Scalar(U("SELECT Class_ID FROM Table_List WHERE Table_Name = 'Extra'")).toInt(), 7);

    // Each text breaks one rule while the call asks for the table Other: no other kind of
    // statement, no table filled from a query, nothing but indexes after the table, no expression
    // in an index, no index on another table, no subquery as a default, no unknown type, no table
    // of another name, and not an empty text.
    const char *refused[] = {"DROP TABLE Settings",
                             "CREATE TABLE Other AS SELECT * FROM secUsers",
                             "CREATE TABLE Other2 (X INT); DELETE FROM Settings",
                             "CREATE TABLE Other (X INT); CREATE INDEX Other_X ON Other ((CAST(X AS INT)))",
                             "CREATE TABLE Other (X INT); CREATE INDEX Other_X ON secUsers (User_pass)",
                             "CREATE TABLE Other (X INT DEFAULT (SELECT 1))",
                             "CREATE TABLE Other (X FANCYTYPE)",
                             "CREATE TABLE Other2 (X INT)",
                             ""};
    for (const char *creation : refused) {
        SCOPED_TRACE(creation);
        Run([&] { EXPECT_FALSE(admin().MigrateTableData(U("Other"), U(creation), QByteArray(), TRpcCallback(), 1)); });
        // Settings must survive the DROP and DELETE texts. Other and Other2 must both be missing,
        // also where the first statement of a text was acceptable and only the second was refused.
        EXPECT_FALSE(ColumnNames(U("Settings")).isEmpty());
        EXPECT_TRUE(ColumnNames(U("Other")).isEmpty());
        EXPECT_TRUE(ColumnNames(U("Other2")).isEmpty());
        EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Made_User_Tables WHERE Table_Name = 'Other'")).toInt(), 0);
    }
}

// The methods change only the tables they made: never a table of the schema, nor a table a
// client made with its own statements, nor an engine's own; and nothing of the refused call stays.
TEST_P(UserTablesTest, OnlyTheTablesTheMethodsMadeAreTouched)
{
    // Loose has a row in Table_List but none in Made_User_Tables. Being listed is therefore not
    // enough; the other tests seed Made_User_Tables as well when a method is to accept a table.
    Seed({U("CREATE TABLE Loose (X INT)"), U("INSERT INTO Table_List (Table_id, Table_Name) VALUES (1, 'Loose')")});
    TDataPacket account;
    account.Fields.Add(U("User_id"), ftInteger);
    account.Fields.Add(U("User_name"), ftString, 50);
    account.Rows = {{77, U("intruder")}};
    const QByteArray design = Design({{"Name", 0, 50, false}});
    const struct
    {
        const char *name;
        // Returns whether the method reported success, so each case must give false. The lambdas
        // capture by reference and are called inside Run, where the session is at hand.
        std::function<bool()> call;
    } cases[] = {
        {"rows into the users",
         [&] { return admin().MigrateTableData(U("secUsers"), QString(), account.ToJson(), TRpcCallback(), 1); }},
        {"rows into the hashes",
         [&] {
             // The creation text names the very table asked for, so the refusal cannot come from a
             // mismatch of names.
             return admin().MigrateTableData(U("secPasswords"), U("CREATE TABLE secPasswords (User_id INT)"),
                                             QByteArray(), TRpcCallback(), 1);
         }},
        {"a schema table changed",
         [&] { return admin().UpdateTableSchema(U("Vouchers"), design, U("Remarks"), QString(), TRpcCallback(), 1); }},
        {"a schema table made again",
         [&] { return admin().CreateTableSchema(U("settings"), design, TRpcCallback(), 1); }},
        {"an engine's name", [&] { return admin().CreateTableSchema(U("pg_authid"), design, TRpcCallback(), 1); }},
        {"a client's own table changed",
         [&] { return admin().UpdateTableSchema(U("Loose"), design, U("X"), QString(), TRpcCallback(), 1); }},
        {"a client's own table numbered", [&] { return admin().FixAutoEmpty(U("Loose"), TRpcCallback(), 1); }},
        {"a schema table's images", [&] { return admin().UpgradeImageToArchive(U("Photos"), TRpcCallback()); }},
        {"a schema table's registry row",
         [&] {
             // The result here is read from the error message: an empty one would count as
             // success.
             admin().Update_TableList_Schema(U("Loose"), QString(), U("X;1"), QString());
             return admin().ErrorMessage().isEmpty();
         }},
    };
    // Taken before the cases run, so the check afterwards does not depend on how many users the
    // fixture makes.
    const QString users = Scalar(U("SELECT COUNT(*) FROM secUsers")).toString();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Run([&] {
            EXPECT_FALSE(c.call());
            // A refusal has to leave a message too, not only a false result.
            EXPECT_FALSE(admin().ErrorMessage().isEmpty());
        });
    }
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM secUsers")).toString(), users);
    // The refused change asked for Remarks to be dropped.
    EXPECT_TRUE(ColumnNames(U("Vouchers")).contains(U("remarks")));
    EXPECT_EQ(ColumnNames(U("Loose")), QStringList({U("x")}));
    EXPECT_TRUE(Scalar(U("SELECT Lists FROM Table_List WHERE Table_Name = 'Loose'")).isNull());
    // The refused creations must not leave their names on record either, or later calls would take
    // those tables for the methods' own.
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Made_User_Tables")).toInt(), 0);
}

TEST_P(UserTablesTest, FailingMigrationLeavesNoRowsAndNoFiles)
{
    // The source column is Photo, but the table has Photo_1, a text column that takes the name of
    // the stored file instead of the bytes. The unique index on Title is what makes the third row
    // below fail.
    Seed({U("CREATE TABLE Pics (AutoNo INT, Title VARCHAR(20), Photo_1 VARCHAR(2048))"),
          U("CREATE UNIQUE INDEX Pics_Title ON Pics (Title)"),
          U("INSERT INTO Table_List (Table_id, Table_Name) VALUES (1, 'Pics')"),
          U("INSERT INTO Made_User_Tables (Table_Name) VALUES ('Pics')")});
    TDataPacket rows;
    rows.Fields.Add(U("Title"), ftString, 20);
    rows.Fields.Add(U("Photo"), ftBlob);
    // The duplicate stands last, so the two rows before it have been accepted when the failure
    // comes, and they have to be undone.
    rows.Rows = {{U("one"), QByteArray("first image")},
                 {U("two"), QByteArray("second image")},
                 {U("one"), QByteArray("a duplicate title")}};
    Run([&] {
        EXPECT_FALSE(admin().MigrateTableData(U("Pics"), QString(), rows.ToJson(), TRpcCallback(), 1));
        EXPECT_FALSE(admin().ErrorMessage().isEmpty());
    });
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Pics")).toInt(), 0);
    // Checked apart from the rows because a database rollback does not remove files from disk.
    EXPECT_EQ(StoredFiles(), QStringList());

    // The same packet without the duplicate goes through, which shows that this row alone caused
    // the failure.
    rows.Rows.removeLast();
    Run([&] { EXPECT_TRUE(admin().MigrateTableData(U("Pics"), QString(), rows.ToJson(), TRpcCallback(), 1)); });
    EXPECT_EQ(StoredFiles().size(), 2);
    const QString stored = Scalar(U("SELECT Photo_1 FROM Pics WHERE Title = 'two'")).toString();
    // The column holds a file name relative to the database's folder.
    QFile file(FilesFolder() + u'/' + stored);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << stored.toStdString();
    EXPECT_EQ(file.readAll(), QByteArray("second image"));
    // The packet has no AutoNo, so the rows are numbered in order, one as 1 and two as 2. The
    // failed run used up no numbers.
    EXPECT_EQ(Scalar(U("SELECT AutoNo FROM Pics WHERE Title = 'two'")).toInt(), 2);
}

TEST_P(UserTablesTest, NamesThatAreNotPlainChangeNothing)
{
    // The names hold a separator, a quote, a whole statement and a leading digit.
    for (const char *name : {"a;b", "x\"y", "Cards; DROP TABLE Settings", "1st"}) {
        SCOPED_TRACE(name);
        Run([&] {
            // Each name is tried twice, first as the table and then as a column of a table with an
            // acceptable name. The second call must not leave the table Good behind.
            EXPECT_FALSE(admin().CreateTableSchema(U(name), Design({{"Name", 0, 10, false}}), TRpcCallback(), 1));
            EXPECT_FALSE(admin().CreateTableSchema(U("Good"), Design({{name, 0, 10, false}}), TRpcCallback(), 1));
            EXPECT_FALSE(admin().ErrorMessage().isEmpty());
        });
    }
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Table_List")).toInt(), 0);
    EXPECT_TRUE(ColumnNames(U("Good")).isEmpty());
    EXPECT_FALSE(ColumnNames(U("Settings")).isEmpty());
}

TEST_P(UserTablesTest, ImageColumnsBecomeStoredFiles)
{
    // The type for bytes has a different name on each engine, so the dialect supplies it for the
    // CREATE TABLE texts. The connection serves only this and is closed before the seeding.
    std::unique_ptr<TDbConnection> db = m_db.connect();
    const QString bytes = db->dialect().columnType(TDbType::Blob, 0);
    db.reset();
    // Pics is the table to be converted. It has one row with a number and no image, and one that
    // will get an image and has no number. Employee has an image column that is to stay, and Plain
    // has none.
    Seed({U("CREATE TABLE Pics (AutoNo INT, Title VARCHAR(20), Photo %1)").arg(bytes),
          U("CREATE TABLE Employee (Title VARCHAR(20), Photo %1)").arg(bytes),
          U("CREATE TABLE Plain (Title VARCHAR(20))"),
          U("INSERT INTO Table_List (Table_id, Table_Name) VALUES (1, 'Pics'), (2, 'Employee'), (3, 'Plain')"),
          U("INSERT INTO Made_User_Tables (Table_Name) VALUES ('Pics'), ('Employee'), ('Plain')"),
          U("INSERT INTO Pics (AutoNo, Title) VALUES (7, 'kept number')"),
          U("INSERT INTO Pics (Title) VALUES ('new number')"), U("INSERT INTO Employee (Title) VALUES ('x')")});
    {
        // The designs on record, and the images.
        std::unique_ptr<TDbConnection> seed = m_db.connect();
        // Byte values are bound as parameters here, since the seeding above takes plain statement
        // texts.
        seed->exec(U("UPDATE Table_List SET TableSchema = ?"), {QByteArray("design")});
        seed->exec(U("UPDATE Pics SET Photo = ? WHERE Title = 'new number'"), {QByteArray("image bytes")});
        seed->exec(U("UPDATE Employee SET Photo = ?"), {QByteArray("employee bytes")});
    }
    Run([&] {
        // A table with nothing to convert counts as a success, not as an error.
        for (const char *table : {"Pics", "Employee", "Plain"})
            EXPECT_TRUE(admin().UpgradeImageToArchive(U(table), TRpcCallback()))
                << table << admin().ErrorMessage().toStdString();
    });
    // Photo is dropped and Photo_1 stands at the end.
    EXPECT_EQ(ColumnNames(U("Pics")), QStringList({U("autono"), U("title"), U("photo_1")}));
    EXPECT_EQ(Scalar(U("SELECT AutoNo FROM Pics WHERE Title = 'kept number'")).toInt(), 7)
        << "numbered rows keep theirs";
    // Numbering goes on from the highest number in use: 7 is taken, so the row without one gets 8.
    EXPECT_EQ(Scalar(U("SELECT AutoNo FROM Pics WHERE Title = 'new number'")).toInt(), 8);
    // A row without an image gets no file name.
    EXPECT_TRUE(Scalar(U("SELECT Photo_1 FROM Pics WHERE Title = 'kept number'")).isNull());
    const QString stored = Scalar(U("SELECT Photo_1 FROM Pics WHERE Title = 'new number'")).toString();
    // Exactly one file, the one the row names. The bytes in Employee were not written out.
    EXPECT_EQ(StoredFiles(), QStringList({stored}));
    EXPECT_TRUE(Scalar(U("SELECT TableSchema FROM Table_List WHERE Table_id = 1")).isNull()) << "converted: cleared";
    EXPECT_EQ(ColumnNames(U("Employee")), QStringList({U("title"), U("photo")}));
    for (int untouched : {2, 3})
        EXPECT_EQ(Scalar(U("SELECT TableSchema FROM Table_List WHERE Table_id = ?"), {untouched}).toByteArray(),
                  QByteArray("design"))
            << "nothing converted: the design stays";
}

TEST_P(UserTablesTest, RowsWithoutAutoNoAreNumbered)
{
    // The highest number is 3, so the two empty rows have to become 4 and 5.
    Seed({U("CREATE TABLE Cards (AutoNo INT, Title VARCHAR(20))"),
          U("INSERT INTO Cards VALUES (3, 'a'), (NULL, 'b'), (NULL, 'c')"),
          U("INSERT INTO Made_User_Tables (Table_Name) VALUES ('Cards')")});
    Progress progress;
    Run([&] { EXPECT_TRUE(admin().FixAutoEmpty(U("Cards"), progress.callback, 1)); });
    // First comes the number of rows found without a number, then one report for each row as it is
    // numbered.
    EXPECT_EQ(progress.values, QJsonArray({U("Reset:2"), U("Update:1"), U("Update:1")}));
    // Counts distinct values because the order in which b and c get 4 and 5 is left open.
    EXPECT_EQ(Scalar(U("SELECT COUNT(DISTINCT AutoNo) FROM Cards WHERE AutoNo IN (3, 4, 5)")).toInt(), 3);
    // A second run finds nothing to number, so it reports a count of 0, makes no updates and still
    // succeeds.
    Progress again;
    Run([&] { EXPECT_TRUE(admin().FixAutoEmpty(U("Cards"), again.callback, 1)); });
    EXPECT_EQ(again.values, QJsonArray({U("Reset:0")}));
    Run([&] { EXPECT_FALSE(admin().FixAutoEmpty(U("NoSuchTable"), TRpcCallback(), 1)); });
}

TEST_P(UserTablesTest, TableSchemaCarriesItsMarkers)
{
    // Lists holds column;list pairs separated by |. Their letter case, like that of ParentField,
    // differs from the columns on purpose. Other is declared just like Colour and Parent but has
    // no list, so it shows what the markers alone change.
    Seed({U("CREATE TABLE Cards (AutoNo INT, Photo_1 VARCHAR(2048), Colour VARCHAR(1024), Parent VARCHAR(1024), "
            "Other VARCHAR(1024), Code INT)"),
          U("CREATE UNIQUE INDEX Cards_Code ON Cards (Code)"),
          U("INSERT INTO Table_List (Table_id, Table_Name, Lists, ParentField) "
            "VALUES (1, 'Cards', 'colour;4|Parent;9', 'PARENT')"),
          U("INSERT INTO Made_User_Tables (Table_Name) VALUES ('Cards')")});
    QList<TColumnSchemaRow> schema;
    Run([&] {
        int index = 0;
        schema = SchemaFromPacket(TDataPacket::FromJson(admin().GetTableSchema(U("cards"), TRpcCallback(), 1, index)));
        // An unknown table is answered with an exception here, unlike the methods that return
        // false and set ErrorMessage.
        EXPECT_THROW(admin().GetTableSchema(U("Missing"), TRpcCallback(), 1, index), Exception);
    });
    // Stops the test before the loop reads past the end of a shorter schema.
    ASSERT_EQ(schema.size(), 6);
    struct Expected
    {
        // The entries follow the columns: AutoNo, Photo_1, Colour, Parent, Other, Code. Colour and
        // Parent report 8 because a list is attached, while Other, with the same declaration,
        // reports 200.
        int type;
        bool image, unique, list;
        // The number after the semicolon in Lists, or 0 for a column without a list.
        int listId;
        bool parent;
    } expected[] = {
        {3, false, false, false, 0, false}, {200, true, false, false, 0, false},  {8, false, false, true, 4, false},
        {8, false, false, true, 9, true},   {200, false, false, false, 0, false}, {3, false, true, false, 0, false},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(schema[i].COLUMN_NAME.toStdString());
        // Field_id is the position of the column, counted from 1.
        EXPECT_EQ(schema[i].Field_id, i + 1);
        EXPECT_EQ(schema[i].DATA_TYPE, expected[i].type);
        EXPECT_EQ(schema[i].IsImage, expected[i].image);
        EXPECT_EQ(schema[i].ISUnique, expected[i].unique);
        EXPECT_EQ(schema[i].ISList, expected[i].list);
        EXPECT_EQ(schema[i].List_ID, expected[i].listId);
        EXPECT_EQ(schema[i].IsParentF, expected[i].parent);
    }
}

TEST_P(UserTablesTest, DesignFilesAreOnlyTheServersOwn)
{
    Seed({U("CREATE TABLE Cards (X INT)"), U("INSERT INTO Table_List (Table_id, Table_Name) VALUES (1, 'Cards')"),
          U("INSERT INTO Made_User_Tables (Table_Name) VALUES ('Cards')")});
    QString file;
    Run([&] {
        // The path of a file the server wrote itself. Update_TableList_Schema accepts such a path
        // and reads the design from it.
        file = admin().GetLocalTableSchema(U("Cards"));
        admin().Update_TableList_Schema(U("Cards"), file, U("X;1"), QString());
        EXPECT_EQ(admin().ErrorMessage(), QString());
        for (const QString &outside :
             QStringList{U("/etc/passwd"), U("../secret.xml"), m_folder.path() + U("Server.ini")}) {
            // An absolute path, one that climbs out with .. and one in the test's own folder must
            // each be refused.
            admin().Update_TableList_Schema(U("Cards"), outside, QString(), QString());
            EXPECT_FALSE(admin().ErrorMessage().isEmpty()) << outside.toStdString();
        }
        // 0 stands for no table registered.
        EXPECT_EQ(admin().AddNewTable(QString(), QString(), QString(), QString()), 0);
    });
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The registry still equals the server's file and Lists is still X;1, so the refused calls,
    // which passed empty lists, overwrote neither.
    EXPECT_EQ(Scalar(U("SELECT TableSchema FROM Table_List")).toByteArray(), saved.readAll());
    EXPECT_EQ(Scalar(U("SELECT Lists FROM Table_List")).toString(), U("X;1"));
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Table_List")).toInt(), 1) << "an empty name is not registered";
}

} // namespace
