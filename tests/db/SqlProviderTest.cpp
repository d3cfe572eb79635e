#include "db/SqlProvider.h"

#include "support/DbTestDatabase.h"

#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "data/PacketJson.h"
#include "db/DbConnection.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "tests/support/DataTestData.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <thread>
#include <utility>

using namespace vhtest;
using datatest::M;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

TDbColumn Column(const char *name, TDbType type, int length = 0, const char *defaultValue = "")
{
    TDbColumn column;
    column.name = U(name);
    column.type = type;
    column.length = length;
    column.defaultValue = U(defaultValue);
    return column;
}

TDbColumn NotNull(TDbColumn column)
{
    column.notNull = true;
    return column;
}

TDbTable Table(const char *name, const QList<TDbColumn> &columns, const QStringList &key)
{
    TDbTable table;
    table.name = U(name);
    table.columns = columns;
    table.primaryKey = key;
    return table;
}

// Owners(Owner_id key, Name_e not null, Name_a, Balance money, Notes text, Is_active default 1).
TDbTable OwnersTable()
{
    return Table("Owners",
                 {Column("Owner_id", TDbType::Integer), NotNull(Column("Name_e", TDbType::VarChar, 50)),
                  Column("Name_a", TDbType::VarChar, 50), Column("Balance", TDbType::Money, 0, "0"),
                  Column("Notes", TDbType::Text), Column("Is_active", TDbType::Bit, 0, "1")},
                 {"Owner_id"});
}

TDbTable LeasesTable()
{
    return Table("Leases",
                 {Column("Lease_id", TDbType::Integer), Column("Owner_id", TDbType::Integer),
                  Column("Unit_no", TDbType::VarChar, 10), Column("Rent", TDbType::Money)},
                 {"Lease_id"});
}

// Neither a key nor an index: rows are found by all of their values.
TDbTable MemosTable()
{
    return Table("Memos", {Column("Txt", TDbType::VarChar, 20), Column("Amount", TDbType::Money)}, {});
}

struct FieldCase
{
    const char *name;
    TFieldType type;
    int size;
    bool readOnly;
    bool required;
    TProviderFlags flags;
};

// One database per test with the three tables and a few rows, on the engine of the parameter.
class SqlProviderTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        m_database = std::make_unique<TestDatabase>(GetParam());
        ASSERT_TRUE(m_database->error().isEmpty()) << m_database->error().toStdString();
        db = m_database->connect();
        for (const TDbTable &table : {OwnersTable(), LeasesTable(), MemosTable()})
            db->exec(CreateTableSql(db->dialect(), table));
        AddOwner(1, "Ali", M("100.5"));
        AddOwner(2, "Badr", M("-20"));
        AddOwner(3, "Camil", M("0"));
        db->exec(U("INSERT INTO Leases (Lease_id, Owner_id, Unit_no, Rent) VALUES (10, 1, 'A1', 1500)"));
        db->exec(U("INSERT INTO Leases (Lease_id, Owner_id, Unit_no, Rent) VALUES (11, 2, 'B7', 900.25)"));
    }

    void TearDown() override
    {
        db.reset();
        m_database.reset();
    }

    void AddOwner(int id, const char *name, Money balance)
    {
        db->exec(U("INSERT INTO Owners (Owner_id, Name_e, Balance) VALUES (?, ?, ?)"),
                 {id, U(name), db->dialect().moneyParam(balance)});
    }

    // "id name balance" for every owner, by key.
    QStringList OwnerRows()
    {
        QStringList rows;
        QSqlQuery query = db->exec(U("SELECT Owner_id, Name_e, Balance FROM Owners ORDER BY Owner_id"));
        while (query.next())
            rows << QStringLiteral("%1 %2 %3")
                        .arg(query.value(0).toString(), query.value(1).toString(),
                             MoneyFromDbValue(query.value(2)).toString());
        return rows;
    }

    QVariant Scalar(const QString &sql, const QVariantList &values = {}) { return db->scalar(sql, values); }

    // A client data set open on the provider.
    void OpenClient(TClientDataSet &client, TSqlProvider &provider)
    {
        client.SetProvider(&provider);
        client.SetProviderName(provider.ProviderName());
        client.Open();
    }

    static void Edit(TClientDataSet &client, const char *keyField, int key, const char *field, const QVariant &value)
    {
        ASSERT_TRUE(client.Locate(U(keyField), key)) << keyField << "=" << key;
        client.Edit();
        client.FieldByName(U(field))->SetAsVariant(value);
        client.Post();
    }

    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<TDbConnection> db;
};

// ---------------------------------------------------------------------------------------------
// What a packet says about its columns
// ---------------------------------------------------------------------------------------------

TEST_P(SqlProviderTest, PacketDescribesColumnsOfTheFirstTableAndTheJoinedOnes)
{
    TSqlProvider provider(*db, U("Leases"),
                          U("Select l.*, o.[Name_e] As Owner_name, o.Balance, l.Rent * 2 As Double_rent\r\n"
                            "From [Leases] l Inner Join Owners o On o.Owner_id = l.Owner_id Order By l.Lease_id"));
    const TDataPacket packet = provider.GetRecords();
    constexpr TProviderFlags written = pfInUpdate | pfInWhere;
    const FieldCase cases[] = {
        {"Lease_id", ftInteger, 0, false, true, written | pfInKey},
        {"Owner_id", ftInteger, 0, false, false, written},
        {"Unit_no", ftString, 10, false, false, written},
        {"Rent", ftCurrency, 0, false, false, written},
        {"Owner_name", ftString, 0, true, false, 0}, // renamed: its table cannot tell its size
        {"Balance", ftCurrency, 0, true, false, 0},
        {"Double_rent", ftCurrency, 0, true, false, 0},
    };
    ASSERT_EQ(packet.Fields.Count(), int(std::size(cases)));
    for (int i = 0; i < packet.Fields.Count(); ++i) {
        const FieldCase &c = cases[i];
        const TFieldDef &def = packet.Fields[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(def.Name.compare(U(c.name), Qt::CaseInsensitive), 0) << def.Name.toStdString();
        EXPECT_EQ(FieldTypeName(def.DataType), FieldTypeName(c.type));
        EXPECT_EQ(def.Size, c.size);
        EXPECT_EQ(def.ReadOnly, c.readOnly);
        EXPECT_EQ(def.Required, c.required);
        EXPECT_EQ(def.ProviderFlags, c.flags);
    }
    ASSERT_EQ(packet.Rows.size(), 2);
    EXPECT_EQ(packet.Rows[1][3].value<Money>(), M("900.25"));
    EXPECT_EQ(packet.Rows[1][4].toString(), U("Badr"));
    EXPECT_EQ(packet.Rows[1][6].value<Money>(), M("1800.5"));
}

TEST_P(SqlProviderTest, RepeatedColumnNamesAreMadeUnique)
{
    TSqlProvider provider(*db, U("Pairs"), U("Select o.Owner_id, l.Owner_id From Owners o, Leases l"));
    const TDataPacket packet = provider.GetRecords();
    ASSERT_EQ(packet.Fields.Count(), 2);
    EXPECT_EQ(packet.Fields[1].Name.toLower(), U("owner_id_1"));
    EXPECT_TRUE(packet.Fields[0].ProviderFlags & pfInUpdate);
    EXPECT_EQ(packet.Fields[1].ProviderFlags, 0);
}

// ---------------------------------------------------------------------------------------------
// Applying through a client data set
// ---------------------------------------------------------------------------------------------

TEST_P(SqlProviderTest, ClientInsertsModifiesAndDeletes)
{
    TSqlProvider provider(*db, U("Owners"), U("Select * From [Owners] Order By Owner_id"));
    TClientDataSet client;
    OpenClient(client, provider);
    EXPECT_EQ(client.RecordCount(), 3);

    Edit(client, "Owner_id", 1, "Name_e", U("Alia"));
    Edit(client, "Owner_id", 2, "Balance", QVariant::fromValue(M("-20.0001")));
    ASSERT_TRUE(client.Locate(U("Owner_id"), 3));
    client.Delete();
    client.Append();
    client.FieldByName(U("Owner_id"))->SetAsInteger(7);
    client.FieldByName(U("Name_e"))->SetAsString(U("Dana"));
    client.FieldByName(U("Balance"))->SetAsCurrency(M("7.25"));
    client.Post();

    EXPECT_EQ(client.ApplyUpdates(0), 0);
    EXPECT_EQ(client.ChangeCount(), 0);
    EXPECT_EQ(OwnerRows(), QStringList({U("1 Alia 100.5"), U("2 Badr -20.0001"), U("7 Dana 7.25")}));
    // The insert left Is_active to its default, which came back into the client's row.
    ASSERT_TRUE(client.Locate(U("Owner_id"), 7));
    EXPECT_EQ(client.FieldByName(U("Is_active"))->AsInteger(), 1);

    client.Close();
    client.Open();
    EXPECT_EQ(client.RecordCount(), 3);
}

// Rows read through a connection of their own stream from the engine from the second open of the
// same text on, with the layout the first open found: the rows still apply to their table, and a
// column another program added meanwhile (this process saw no change of the schema) is read.
// (Which columns may be written comes from the connection's catalogue, which learns of such a
// column only when this process changes the schema.)
TEST_P(SqlProviderTest, AListOpenedAgainThroughItsReaderKeepsItsLayoutAndItsColumns)
{
    const std::unique_ptr<TDbConnection> reader = m_database->connect();
    TSqlProvider provider(*db, U("Owners"), U("Select * From [Owners] Order By Owner_id"));
    provider.SetReader(reader.get());
    const auto open = [&](TClientDataSet &client) {
        const TClientSqlScope scope(*reader, {});
        OpenClient(client, provider);
    };
    for (const char *name : {"Alia", "Alya"}) {
        SCOPED_TRACE(name);
        TClientDataSet client;
        open(client);
        ASSERT_EQ(client.RecordCount(), 3);
        Edit(client, "Owner_id", 1, "Name_e", U(name));
        EXPECT_EQ(client.ApplyUpdates(0), 0);
        EXPECT_EQ(OwnerRows().first(), U("1 %1 100.5").arg(U(name)));
    }

    QSqlQuery other(reader->database());
    ASSERT_TRUE(other.exec(U("ALTER TABLE Owners ADD Note varchar(20)"))) << other.lastError().text().toStdString();
    ASSERT_TRUE(other.exec(U("UPDATE Owners SET Note = 'noted' WHERE Owner_id = 2")));
    TClientDataSet client;
    open(client);
    ASSERT_NE(client.FindField(U("Note")), nullptr);
    ASSERT_TRUE(client.Locate(U("Owner_id"), 2));
    EXPECT_EQ(client.FieldByName(U("Note"))->AsString(), U("noted"));
    Edit(client, "Owner_id", 2, "Name_e", U("Badra"));
    EXPECT_EQ(client.ApplyUpdates(0), 0);
    EXPECT_EQ(OwnerRows()[1], U("2 Badra -20"));
}

// Amounts are compared again when a row without a key is found by its values, so they must
// come back exactly as they were written, on the file engine's doubles too.
TEST_P(SqlProviderTest, ArabicTextAndExactAmountsRoundTrip)
{
    const QString arabic = U("مؤسسة الرياض");
    const Money amounts[] = {M("12345678901.2345"), M("-0.0001"), M("0.3")};
    TSqlProvider provider(*db, U("Memos"), U("Select * From Memos"));
    TClientDataSet client;
    OpenClient(client, provider);
    for (int i = 0; i < int(std::size(amounts)); ++i) {
        client.Append();
        client.FieldByName(U("Txt"))->SetAsString(arabic + QString::number(i));
        client.FieldByName(U("Amount"))->SetAsCurrency(amounts[i]);
        client.Post();
    }
    ASSERT_EQ(client.ApplyUpdates(0), 0);

    TClientDataSet reread;
    OpenClient(reread, provider);
    ASSERT_EQ(reread.RecordCount(), int(std::size(amounts)));
    for (int i = 0; i < int(std::size(amounts)); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(reread.Locate(U("Txt"), QString(arabic + QString::number(i))));
        EXPECT_EQ(reread.FieldByName(U("Amount"))->AsCurrency(), amounts[i]);
        reread.Edit();
        reread.FieldByName(U("Txt"))->SetAsString(U("عقار ") + QString::number(i));
        reread.Post();
    }
    EXPECT_EQ(reread.ApplyUpdates(0), 0);
    for (int i = 0; i < int(std::size(amounts)); ++i)
        EXPECT_EQ(MoneyFromDbValue(
                      Scalar(U("SELECT Amount FROM Memos WHERE Txt = ?"), {QString(U("عقار ") + QString::number(i))})),
                  amounts[i]);
}

// The packet text a read writes as the rows come is the text of the packet the same read
// builds, for every column type and the values at their edges, and reads back to that packet.
TEST_P(SqlProviderTest, PacketTextIsThePacketsText)
{
    db->exec(CreateTableSql(
        db->dialect(),
        Table("Kinds",
              {Column("Kind_id", TDbType::Integer), Column("Small", TDbType::SmallInt),
               Column("Tiny", TDbType::TinyInt), Column("Flag", TDbType::Bit), Column("Name", TDbType::VarChar, 60),
               Column("Notes", TDbType::Text), Column("Amount", TDbType::Money), Column("Stamp", TDbType::DateTime),
               Column("Picture", TDbType::Blob)},
              {"Kind_id"})));
    const QString insert = U("INSERT INTO Kinds (Kind_id, Small, Tiny, Flag, Name, Notes, Amount, Stamp, Picture) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const auto money = [this](const char *text) { return db->dialect().moneyParam(M(text)); };
    const QVariantList rows[] = {
        {1, -32768, 0, 1, U("عمارة \"النخيل\" \\ C:\\dir\t\n\x01"), U("سطر ١\r\nسطر ٢"), money("-12345678901.2345"),
         QDateTime(QDate(2022, 6, 19), QTime(13, 30, 5, 123)), QByteArray("\x00\xff\x10 binary", 10)},
        {2, 32767, 255, 0, QString(U("")), QString(U("")), money("99999999999.9999"),
         QDateTime(QDate(2024, 2, 29), QTime(0, 0)), QByteArray("")},
        {3, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {4, 0, 1, 1, U("\U0001F600 x"), U("\u2028"), money("0.0001"), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)),
         QByteArray(1000, '\xab')},
    };
    for (const QVariantList &row : rows)
        db->exec(insert, row);

    const char *statements[] = {
        "SELECT * FROM Kinds ORDER BY Kind_id",
        "SELECT k.*, o.Name_e, o.Balance, k.Amount * 2 AS Twice, k.Kind_id * 1.5 AS Half_more "
        "FROM Kinds k LEFT JOIN Owners o ON o.Owner_id = k.Kind_id ORDER BY k.Kind_id",
        "SELECT COUNT(*) AS N, SUM(Amount) AS Total, MAX(Name) AS Last_name FROM Kinds",
        "SELECT * FROM Kinds WHERE Kind_id < 0",
        // Only columns the engine's own interface reads on both engines.
        "SELECT Kind_id, Small, Flag, Name, Notes, Amount, Kind_id * 1.5 AS Half_more, Name AS Copy FROM Kinds "
        "ORDER BY Kind_id",
    };
    for (const char *sql : statements) {
        SCOPED_TRACE(sql);
        TSqlProvider provider(*db, U("Kinds"), U(sql));
        const TDataPacket packet = provider.GetRecords();
        const QByteArray text = provider.GetRecordsJson();
        EXPECT_EQ(text, packet.ToJson());
        const TDataPacket read = TDataPacket::FromJson(text);
        EXPECT_EQ(read.Fields, packet.Fields);
        EXPECT_EQ(read.Rows, packet.Rows);
    }
}

// The file engine keeps whatever bytes a text was given: bytes that are no UTF-8 travel as Qt reads
// them (a replacement character each), never as bytes that would make the packet's text no JSON.
TEST_P(SqlProviderTest, ATextOfBytesThatAreNoUtf8IsSentAsQtReadsIt)
{
    if (GetParam() != DbEngine::Sqlite)
        GTEST_SKIP() << "the server engine refuses such a text";
    db->exec(U("CREATE TABLE Texts (Id integer PRIMARY KEY, Txt text)"));
    db->exec(U("INSERT INTO Texts VALUES (1, CAST(X'61FF62C3' AS TEXT)), (2, CAST(X'EDA080' AS TEXT))"));
    TSqlProvider provider(*db, U("Texts"), U("SELECT Txt FROM Texts ORDER BY Id"));
    const TDataPacket packet = TDataPacket::FromJson(provider.GetRecordsJson());
    ASSERT_EQ(packet.Rows.size(), 2);
    EXPECT_EQ(packet.Rows[0][0].toString(),
              QString::fromUtf8("a\xff"
                                "b\xc3"));
    EXPECT_EQ(packet.Rows[1][0].toString(), QString::fromUtf8("\xed\xa0\x80"));
}

// A client's read stopped at its time limit is an error, never fewer rows: with a limit of 20 ms,
// 300,000 rows come back whole or not at all. Before, the file engine's read ended as if the rows
// had ended, and the time spent writing the answer between rows counted against the limit.
TEST_P(SqlProviderTest, AReadStoppedAtItsLimitIsAnErrorNeverFewerRows)
{
    constexpr int kRows = 300000;
    db->exec(U("CREATE TABLE Numbers (N integer)"));
    db->exec(U("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
               "INSERT INTO Numbers (N) SELECT x FROM c")
                 .arg(kRows));
    const int previous = ClientStatementLimitMs();
    SetClientStatementLimitMs(20);
    int whole = 0, stopped = 0;
    // The rows of the later runs through a reader of their own stream from the engine.
    const std::unique_ptr<TDbConnection> reader = m_database->connect();
    TSqlProvider streamed(*db, U("Numbers"), U("SELECT N, N * 2 AS Twice FROM Numbers"));
    streamed.SetReader(reader.get());
    for (int run = 0; run < 6; ++run) {
        TSqlProvider own(*db, U("Numbers"), U("SELECT N, N * 2 AS Twice FROM Numbers"));
        TSqlProvider &provider = run < 3 ? own : streamed;
        const TClientSqlScope scope(provider.Reader(), {});
        try {
            const TDataPacket packet = TDataPacket::FromJson(provider.GetRecordsJson());
            EXPECT_EQ(packet.Rows.size(), kRows);
            ++whole;
        } catch (const Exception &error) {
            EXPECT_TRUE(error.message().contains(U("was stopped"))) << error.message().toStdString();
            ++stopped;
        }
    }
    SetClientStatementLimitMs(previous);
    EXPECT_EQ(whole + stopped, 6);
}

// The first open of a text streams its rows on the server engine too: the packet has its first
// value before the engine has made the last row. The last row waits for a lock this test holds,
// and lets go of only once the packet's text has grown (its first charge); a read that waited for
// the whole result would wait for the lock until the lock's timeout failed it. The layout still
// knows the first table's columns, whose table a streamed result names by number only.
TEST_P(SqlProviderTest, AFirstOpenStreamsItsRowsOnTheServerEngine)
{
    if (GetParam() != DbEngine::Postgres)
        GTEST_SKIP() << "the file engine steps through its rows";
    constexpr int kRows = 3000;
    db->exec(U("CREATE TABLE Numbers (N integer PRIMARY KEY, Label varchar(20))"));
    db->exec(U("INSERT INTO Numbers (N, Label) SELECT x, 'n' || x FROM generate_series(1, %1) x").arg(kRows));
    const std::unique_ptr<TDbConnection> reader = m_database->connect();
    const std::unique_ptr<TDbConnection> holder = m_database->connect();
    holder->scalar(U("SELECT pg_advisory_lock(80080)"));
    reader->exec(U("SET lock_timeout = '20s'"));
    TSqlProvider provider(*db, U("Numbers"),
                          U("SELECT N, Label, CASE WHEN N = %1 THEN pg_advisory_lock(80080)::text END AS Gate "
                            "FROM Numbers")
                              .arg(kRows));
    provider.SetReader(reader.get());
    bool letGo = false;
    QByteArray text;
    {
        const TAnswerLimitScope scope(0, [&](qint64) {
            if (!std::exchange(letGo, true))
                holder->scalar(U("SELECT pg_advisory_unlock(80080)"));
        });
        EXPECT_NO_THROW(text = provider.GetRecordsJson());
    }
    ASSERT_TRUE(letGo) << "the rows came only once the engine had made them all";
    const TDataPacket packet = TDataPacket::FromJson(text);
    EXPECT_EQ(packet.Rows.size(), kRows);
    ASSERT_EQ(packet.Fields.Count(), 3);
    EXPECT_TRUE(packet.Fields[0].ProviderFlags & pfInKey) << "the table's key, found through the column's table";
    EXPECT_TRUE(packet.Fields[1].ProviderFlags & pfInUpdate);
    EXPECT_EQ(packet.Fields[1].Size, 20) << "typed from the catalogue";
    EXPECT_TRUE(packet.Fields[2].ReadOnly) << "a computed column";
}

// A packet's text stops at the answer limit of the call's thread, with the limit named.
TEST_P(SqlProviderTest, APacketPastTheAnswerLimitIsNotWritten)
{
    TSqlProvider provider(*db, U("Owners"), U("SELECT * FROM Owners"));
    const qsizetype size = provider.GetRecordsJson().size();
    {
        const TAnswerLimitScope limit(size);
        EXPECT_EQ(provider.GetRecordsJson().size(), size);
    }
    const TAnswerLimitScope limit(size - 1);
    try {
        provider.GetRecordsJson();
        ADD_FAILURE() << "written past the limit";
    } catch (const Exception &error) {
        EXPECT_TRUE(error.message().contains(QString::number(size - 1))) << error.message().toStdString();
    }
}

// A row another session changed after the fetch is refused; the other rows of the apply,
// written before it, are undone too, and the client keeps every edit and learns why.
TEST_P(SqlProviderTest, RefusedRowRollsBackTheWholeApply)
{
    TSqlProvider provider(*db, U("Owners"), U("Select * From Owners"));
    TClientDataSet client;
    OpenClient(client, provider);
    QStringList reconciled;
    client.OnReconcileError = [&](TClientDataSet &, const TUpdateError &error) { reconciled << error.Message; };

    client.Append();
    client.FieldByName(U("Owner_id"))->SetAsInteger(8);
    client.FieldByName(U("Name_e"))->SetAsString(U("New"));
    client.Post();
    Edit(client, "Owner_id", 1, "Name_e", U("Alia"));
    Edit(client, "Owner_id", 3, "Name_a", U("كميل"));
    db->exec(U("DELETE FROM Owners WHERE Owner_id = 3"));
    const QStringList before = OwnerRows();

    EXPECT_EQ(client.ApplyUpdates(-1), 1);
    EXPECT_EQ(OwnerRows(), before);
    ASSERT_EQ(client.LastApplyErrors().size(), 1);
    EXPECT_EQ(client.LastApplyErrors()[0].Message, U("Record not found or changed by another user"));
    EXPECT_EQ(client.LastApplyErrors()[0].UpdateKind, ukModify);
    EXPECT_EQ(reconciled, QStringList{U("Record not found or changed by another user")});
    EXPECT_EQ(client.ChangeCount(), 3);
    ASSERT_TRUE(client.Locate(U("Owner_id"), 1));
    EXPECT_EQ(client.FieldByName(U("Name_e"))->AsString(), U("Alia"));
}

// A change is written only where the row still holds what was fetched of the columns it changes:
// another session's change of the same column since is never written over, one of another
// column is kept beside it.
TEST_P(SqlProviderTest, AChangeFindsTheFetchedValuesOfTheColumnsItChanges)
{
    TSqlProvider provider(*db, U("Owners"), U("Select * From Owners"));
    const struct
    {
        const char *what;
        const char *meanwhile; // another session's statement after the fetch
        const char *column; // the client's change of owner 1
        QVariant value;
        bool applied;
        const char *stored; // Name_e|Name_a|Balance of owner 1 after the apply
    } cases[] = {
        {"the same text", "UPDATE Owners SET Name_e = 'Other' WHERE Owner_id = 1", "Name_e", U("Alia"), false,
         "Other|<null>|100.5"},
        {"the same amount", "UPDATE Owners SET Balance = 7 WHERE Owner_id = 1", "Balance", QVariant::fromValue(M("9")),
         false, "Ali|<null>|7"},
        {"a text from null", "UPDATE Owners SET Name_a = 'x' WHERE Owner_id = 1", "Name_a", U("y"), false,
         "Ali|x|100.5"},
        {"another column", "UPDATE Owners SET Name_e = 'Other' WHERE Owner_id = 1", "Name_a", U("كميل"), true,
         "Other|كميل|100.5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db->exec(U("UPDATE Owners SET Name_e = 'Ali', Name_a = NULL, Balance = 100.5 WHERE Owner_id = 1"));
        TClientDataSet client;
        OpenClient(client, provider);
        db->exec(U(c.meanwhile));
        Edit(client, "Owner_id", 1, c.column, c.value);
        EXPECT_EQ(client.ApplyUpdates(0), c.applied ? 0 : 1);
        if (!c.applied) {
            ASSERT_EQ(client.LastApplyErrors().size(), 1);
            EXPECT_EQ(client.LastApplyErrors()[0].Message, U("Record not found or changed by another user"));
        }
        const QStringList stored = QueryRows(
            *db, U("SELECT Name_e, Name_a, ROUND(Balance, 2) FROM Owners WHERE Owner_id = 1"));
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored[0].section(u'|', 0, 1), U(c.stored).section(u'|', 0, 1));
        EXPECT_EQ(Money::fromString(stored[0].section(u'|', 2)), Money::fromString(U(c.stored).section(u'|', 2)));
    }
}

// The apply reads each column of a delta once, whatever its spelling, and refuses a text no
// column keeps as it was sent; what is refused writes nothing.
TEST_P(SqlProviderTest, TheApplyReadsEachColumnOnceAndRefusesTextsNotStoredAsSent)
{
    TSqlProvider provider(*db, U("Owners"), U("Select * From Owners"));
    // Owner_Id, the second name, Name_e (required).
    const auto delta = [](const QString &second, const QList<TDeltaValue> &values) {
        TDelta d;
        d.Fields.Add(U("Owner_Id"), ftInteger);
        d.Fields.Add(second, ftString, 50);
        d.Fields.Add(U("Name_e"), ftString, 50);
        d.Rows = {{1, ukInsert, {}, values + QList<TDeltaValue>{{2, U("e")}}}};
        return d;
    };
    const struct
    {
        const char *what;
        TDelta delta;
        const char *refusal; // a part of the refusal; empty: applied
    } cases[] = {
        {"one column twice in a row", delta(U("Name_a"), QList<TDeltaValue>{{0, 20}, {1, U("a")}, {1, U("b")}}),
         "twice"},
        {"quoted beside a plain spelling",
         [&] {
             TDelta d = delta(U("Name_a"), QList<TDeltaValue>{{0, 21}, {1, U("a")}, {3, U("b")}});
             d.Fields.Add(U(" \"NAME_A\" "), ftString, 50);
             return d;
         }(),
         "twice"},
        {"a NUL", delta(U("Name_a"), QList<TDeltaValue>{{0, 22}, {1, QString(U("a") + QChar(0) + U("b"))}}), "NUL"},
        {"half a surrogate pair", delta(U("Name_a"), QList<TDeltaValue>{{0, 23}, {1, QString(U("a") + QChar(0xDBFF))}}),
         "UTF-16"},
        {"a name in backquotes, which quote no name", delta(U("`Name_a`"), QList<TDeltaValue>{{0, 26}, {1, U("a")}}),
         "no field '`Name_a`'"},
        {"a bracketed spelling alone", delta(U(" [name_a] "), QList<TDeltaValue>{{0, 24}, {1, U("بدر")}}), ""},
        {"a whole surrogate pair",
         delta(U("Name_a"), QList<TDeltaValue>{{0, 25}, {1, QString(U("a") + QChar(0xD83D) + QChar(0xDE00))}}), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = OwnerRows();
        QString message;
        try {
            const TApplyResult result = provider.ApplyUpdates(U("Owners"), c.delta, 0);
            message = result.Errors.isEmpty() ? QString() : result.Errors[0].Message;
        } catch (const Exception &error) {
            message = error.message();
        }
        if (*c.refusal == 0) {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            const QVariant *text = c.delta.Rows[0].NewValue(1);
            EXPECT_EQ(
                QueryRows(*db, U("SELECT Name_a FROM Owners WHERE Owner_id = ?"), {c.delta.Rows[0].NewValues[0].Value}),
                QStringList{text->toString()});
            continue;
        }
        EXPECT_TRUE(message.contains(U(c.refusal))) << message.toStdString();
        EXPECT_EQ(OwnerRows(), before);
    }
}

// Rows the engine refuses are reported one by one: after the first, the server engine would
// refuse every later statement of the transaction ("current transaction is aborted") unless
// each row is undone on its own.
TEST_P(SqlProviderTest, EngineRefusalsAreReportedRowByRow)
{
    TSqlProvider provider(*db, U("Owners"), U("Select * From Owners"));
    const TDataPacket packet = provider.GetRecords();
    TDelta delta;
    delta.Fields = packet.Fields;
    const int id = delta.Fields.IndexOf(U("Owner_id"));
    const int name = delta.Fields.IndexOf(U("Name_e"));
    delta.Rows = {
        {1, ukInsert, {}, {{id, 1}, {name, U("Duplicate key")}}},
        {2, ukInsert, {}, {{id, 9}, {name, U("Good")}}},
        {3, ukInsert, {}, {{id, 10}}}, // Name_e is NOT NULL
    };
    for (int maxErrors : {-1, 5, 0}) {
        SCOPED_TRACE(maxErrors);
        const TApplyResult result = provider.ApplyUpdates(delta, maxErrors);
        const int expected = maxErrors == 0 ? 1 : 2;
        EXPECT_EQ(result.ErrorCount, expected);
        ASSERT_EQ(result.Errors.size(), expected);
        EXPECT_EQ(result.Errors[0].RowId, 1);
        if (expected == 2) {
            EXPECT_EQ(result.Errors[1].RowId, 3);
            EXPECT_FALSE(result.Errors[1].Message.contains(U("aborted"))) << result.Errors[1].Message.toStdString();
        }
        EXPECT_TRUE(result.Applied.isEmpty());
        EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Owners")).toInt(), 3);
    }
}

TEST_P(SqlProviderTest, JoinWritesOnlyItsFirstTable)
{
    TSqlProvider provider(*db, U("Leases"),
                          U("Select l.Lease_id, l.Unit_no, l.Rent, o.Name_e, o.Balance From (Leases l "
                            "Inner Join Owners o On o.Owner_id = l.Owner_id)"));
    TClientDataSet client;
    OpenClient(client, provider);
    EXPECT_THROW(Edit(client, "Lease_id", 10, "Name_e", U("Changed")), Exception);
    client.Cancel();
    // A field the client made writable still changes nothing but its own row.
    client.FieldByName(U("Name_e"))->SetReadOnly(false);
    ASSERT_TRUE(client.Locate(U("Lease_id"), 10));
    client.Edit();
    client.FieldByName(U("Name_e"))->SetAsString(U("Changed"));
    client.FieldByName(U("Rent"))->SetAsCurrency(M("1600.75"));
    client.FieldByName(U("Unit_no"))->SetAsString(U("A2"));
    client.Post();

    EXPECT_EQ(client.ApplyUpdates(0), 0);
    EXPECT_EQ(MoneyFromDbValue(Scalar(U("SELECT Rent FROM Leases WHERE Lease_id = 10"))), M("1600.75"));
    EXPECT_EQ(Scalar(U("SELECT Unit_no FROM Leases WHERE Lease_id = 10")).toString(), U("A2"));
    EXPECT_EQ(OwnerRows(), QStringList({U("1 Ali 100.5"), U("2 Badr -20"), U("3 Camil 0")}));
}

// Without a key or a unique index a row is found by all of its fetched values; a null one
// compares with IS NULL, and a row that matches two rows changes neither.
TEST_P(SqlProviderTest, RowsWithoutKeyAreFoundByAllTheirValues)
{
    const QVariant amount = db->dialect().moneyParam(M("1.5"));
    for (const auto &row : QList<QVariantList>{{U("twin"), amount},
                                               {U("twin"), amount},
                                               {U("no amount"), QVariant()},
                                               {U("single"), db->dialect().moneyParam(M("2"))},
                                               {U("computed"), db->dialect().moneyParam(M("0.1"))}})
        db->exec(U("INSERT INTO Memos (Txt, Amount) VALUES (?, ?)"), row);
    // 0.1 * 3 is 0.30000000000000004 in the file engine's doubles; the client sees 0.3.
    db->exec(U("UPDATE Memos SET Amount = Amount * 3 WHERE Txt = 'computed'"));
    TSqlProvider provider(*db, U("Memos"), U("Select * From Memos"));
    TClientDataSet client;
    OpenClient(client, provider);
    for (const TFieldDef &def : client.FieldDefs())
        EXPECT_FALSE(def.ProviderFlags & pfInKey) << def.Name.toStdString();

    ASSERT_TRUE(client.Locate(U("Txt"), U("no amount")));
    client.Edit();
    client.FieldByName(U("Amount"))->SetAsCurrency(M("3"));
    client.Post();
    ASSERT_TRUE(client.Locate(U("Txt"), U("single")));
    client.Delete();
    ASSERT_TRUE(client.Locate(U("Txt"), U("computed")));
    EXPECT_EQ(client.FieldByName(U("Amount"))->AsCurrency(), M("0.3"));
    client.Edit();
    client.FieldByName(U("Txt"))->SetAsString(U("found"));
    client.Post();
    ASSERT_EQ(client.ApplyUpdates(0), 0) << client.LastApplyErrors()[0].Message.toStdString();
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Memos WHERE Txt = 'found'")).toInt(), 1);
    EXPECT_EQ(MoneyFromDbValue(Scalar(U("SELECT Amount FROM Memos WHERE Txt = 'no amount'"))), M("3"));
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Memos WHERE Txt = 'single'")).toInt(), 0);

    ASSERT_TRUE(client.Locate(U("Txt"), U("twin")));
    client.Delete();
    ASSERT_EQ(client.ApplyUpdates(0), 1);
    EXPECT_EQ(client.LastApplyErrors()[0].Message, U("The record matches several records in the database"));
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Memos WHERE Txt = 'twin'")).toInt(), 2);
}

// ---------------------------------------------------------------------------------------------
// Hooks, generated keys, concurrent sessions
// ---------------------------------------------------------------------------------------------

TEST_P(SqlProviderTest, TableHookCanRefuseAndChangeRows)
{
    TApplyHooks hooks;
    hooks.Add(U("OWNERS"), [](TApplyRow &row) {
        // What a hook's own statements do is undone with the apply.
        row.Connection().exec(U("INSERT INTO Memos (Txt) VALUES (?)"), {row.Value(U("Name_e"))});
        if (row.Value(U("Name_e")).toString() == U("Blocked"))
            throw Exception(U("You may not save this owner"));
        if (row.UpdateKind() != ukDelete)
            row.SetNewValue(U("Notes"), QString(U("checked ") + row.Value(U("Name_e")).toString()));
    });
    hooks.Add(U("Leases"), [](TApplyRow &) { throw Exception(U("not this table")); });
    TSqlProvider provider(*db, U("Owners"), U("Select * From Owners"));
    provider.SetHooks(&hooks);
    TClientDataSet client;
    OpenClient(client, provider);

    Edit(client, "Owner_id", 1, "Name_e", U("Alia"));
    Edit(client, "Owner_id", 2, "Name_e", U("Blocked"));
    EXPECT_EQ(client.ApplyUpdates(0), 1);
    EXPECT_EQ(client.LastApplyErrors()[0].Message, U("You may not save this owner"));
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Memos")).toInt(), 0);
    EXPECT_EQ(OwnerRows()[0], U("1 Ali 100.5"));

    Edit(client, "Owner_id", 2, "Name_e", U("Badr"));
    ASSERT_EQ(client.ApplyUpdates(0), 0);
    EXPECT_EQ(Scalar(U("SELECT Notes FROM Owners WHERE Owner_id = 1")).toString(), U("checked Alia"));
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Memos")).toInt(), 1); // only the changed row was sent
    ASSERT_TRUE(client.Locate(U("Owner_id"), 1));
    EXPECT_EQ(client.FieldByName(U("Notes"))->AsString(), U("checked Alia"));
}

TEST_P(SqlProviderTest, GeneratedKeysComeBackToTheClient)
{
    // The shared schema has no generated keys: the one table with engine-specific DDL.
    db->exec(GetParam() == DbEngine::Postgres
                 ? U("CREATE TABLE Auto (Id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                     "Name_e varchar(20) NOT NULL, Is_active smallint DEFAULT 1, Note varchar(20), "
                     "Code varchar(5) DEFAULT 'ab')")
                 : U("CREATE TABLE Auto (Id INTEGER PRIMARY KEY AUTOINCREMENT, Name_e VARCHAR(20) NOT NULL, "
                     "Is_active INT DEFAULT 1, Note VARCHAR(20), Code VARCHAR(5) DEFAULT 'ab')"));
    db->exec(U("INSERT INTO Auto (Name_e) VALUES ('first')"));
    TSqlProvider provider(*db, U("Auto"), U("Select * From Auto"));
    TClientDataSet client;
    OpenClient(client, provider);
    const TFieldDef &id = client.FieldDefs().Find(U("Id"));
    EXPECT_EQ(id.DataType, ftAutoInc);
    EXPECT_TRUE(id.ReadOnly);
    EXPECT_EQ(id.ProviderFlags, pfInWhere | pfInKey);
    EXPECT_TRUE(client.FieldDefs().Find(U("Name_e")).Required);

    // Rows of different shapes in one apply: what a row does not set comes back from the engine.
    const struct
    {
        const char *name;
        int active; // -1: not set, the default comes back
    } rows[] = {{"second", -1}, {"third", 0}, {"fifth", -1}, {"sixth", 0}};
    for (const auto &row : rows) {
        client.Append();
        client.FieldByName(U("Name_e"))->SetAsString(U(row.name));
        if (row.active >= 0)
            client.FieldByName(U("Is_active"))->SetAsInteger(row.active);
        client.Post();
    }
    ASSERT_EQ(client.ApplyUpdates(0), 0);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(client.Locate(U("Name_e"), U(row.name)));
        EXPECT_EQ(client.FieldByName(U("Id"))->AsInteger(),
                  Scalar(U("SELECT Id FROM Auto WHERE Name_e = ?"), {U(row.name)}).toInt());
        const int active = row.active >= 0 ? row.active : 1;
        EXPECT_EQ(client.FieldByName(U("Is_active"))->AsInteger(), active);
        EXPECT_EQ(Scalar(U("SELECT Is_active FROM Auto WHERE Name_e = ?"), {U(row.name)}).toInt(), active);
        // A column without a default that no row sets stays null on both sides; a default that
        // is no number comes back from the engine as well as one that is.
        EXPECT_TRUE(client.FieldByName(U("Note"))->IsNull());
        EXPECT_EQ(client.FieldByName(U("Code"))->AsString(), U("ab"));
    }
    // The new keys find the rows at once.
    Edit(client, "Id", client.FieldByName(U("Id"))->AsInteger(), "Name_e", U("fourth"));
    EXPECT_EQ(client.ApplyUpdates(0), 0);
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Auto WHERE Name_e = 'fourth'")).toInt(), 1);
}

// Two sessions, each with its own connection on its own thread, apply to one database at the
// same time; the hook keeps each transaction open long enough for the other to run into it.
TEST_P(SqlProviderTest, TwoSessionsApplyAtOnce)
{
    constexpr int perSession = 15;
    std::latch start(2);
    auto session = [&](int first) -> std::string {
        try {
            auto connection = m_database->connect();
            TApplyHooks hooks;
            hooks.Add(U("Owners"), [](TApplyRow &) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
            TSqlProvider provider(*connection, U("Owners"), U("Select * From Owners"));
            provider.SetHooks(&hooks);
            TClientDataSet client;
            OpenClient(client, provider);
            for (int i = 0; i < perSession; ++i) {
                client.Append();
                client.FieldByName(U("Owner_id"))->SetAsInteger(first + i);
                client.FieldByName(U("Name_e"))->SetAsString(U("Session %1").arg(first));
                client.Post();
            }
            start.arrive_and_wait();
            const int errors = client.ApplyUpdates(0);
            return errors == 0 ? std::string() : client.LastApplyErrors()[0].Message.toStdString();
        } catch (const std::exception &error) {
            return error.what();
        }
    };
    auto one = std::async(std::launch::async, session, 100);
    auto two = std::async(std::launch::async, session, 200);
    EXPECT_EQ(one.get(), "");
    EXPECT_EQ(two.get(), "");
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Owners")).toInt(), 3 + 2 * perSession);
}

// ---------------------------------------------------------------------------------------------
// Applies that cannot be made at all
// ---------------------------------------------------------------------------------------------

TEST_P(SqlProviderTest, ApplyThatCannotBeMadeRaises)
{
    TDelta foreign;
    foreign.Fields.Add(U("No_such_field"), ftInteger);
    foreign.Rows = {{1, ukInsert, {}, {{0, 1}}}};
    // One column in two spellings: a hook would read one value and the write take the other.
    TDelta twice;
    twice.Fields.Add(U("Owner_Id"), ftInteger);
    twice.Fields.Add(U("Name_a"), ftString, 50);
    twice.Fields.Add(U("[NAME_A]"), ftString, 50);
    twice.Rows = {{1, ukInsert, {}, {{0, 9}, {1, U("a")}, {2, U("b")}}}};
    struct Case
    {
        const char *name;
        const char *sql;
        const char *provider;
        TDelta delta;
        const char *message;
    } cases[] = {
        {"statement reads no table", "Select 1 As One", "Numbers", foreign,
         "Provider 'Numbers' cannot save changes: its statement reads no table"},
        {"field the provider lacks", "Select * From Owners", "Owners", foreign,
         "The changes do not fit provider 'Owners': it has no field 'No_such_field'"},
        {"column named twice", "Select * From Owners", "Owners", twice, "The changes name the field '[NAME_A]' twice"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSqlProvider provider(*db, U(c.provider), U(c.sql));
        try {
            provider.ApplyUpdates(U(c.provider), c.delta, 0);
            ADD_FAILURE() << "no exception";
        } catch (const Exception &error) {
            EXPECT_EQ(error.message(), U(c.message));
        }
    }
    TSqlProvider provider(*db, U("Owners"), U("Select * From Owners"));
    EXPECT_THROW(provider.GetRecords(U("Tenants")), Exception);
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Owners")).toInt(), 3);
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlProviderTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);

// ---------------------------------------------------------------------------------------------
// The first table of a statement
// ---------------------------------------------------------------------------------------------

TEST(FirstTableNameTest, FindsTheFirstTableOfTheOuterQuery)
{
    const struct
    {
        const char *name;
        const char *sql;
        const char *table;
    } cases[] = {
        {"plain", "Select * From Owners", "Owners"},
        {"lower case and line breaks", "select *\r\nfrom\r\nowners\r\nwhere 1=1", "owners"},
        {"brackets", "Select * from [Table_List]\r\n WHERE 1=1", "Table_List"},
        {"quoted", "SELECT * FROM \"Owners\" o", "Owners"},
        {"alias and join", "Select l.*, o.Name_e From Leases l Inner Join Owners o On o.Owner_id = l.Owner_id",
         "Leases"},
        {"nested join in parentheses",
         "Select\r\n[secLog].*\r\n,[secUsers].[User_name]\r\nFrom\r\n([secLog] inner join secUsers on\r\n"
         "(SecLog.User_Id=secUsers.User_ID)\r\n)\r\n"
         "left join [Table_List] on ([secLog].[Table_ID]=[Table_List].[Table_id])",
         "secLog"},
        {"qualified name", "Select * From dbo.[Leases]", "Leases"},
        {"subquery in the column list", "Select (Select Max(Rent) From Leases) As M, o.* From Owners o", "Owners"},
        {"FROM in a literal and a comment", "Select 'x from y' As T /* from Memos */ -- from Leases\nFrom Owners",
         "Owners"},
        {"bracketed FROM column", "Select [From] From Periods", "Periods"},
        {"derived table", "Select * From (Select * From Owners) q", ""},
        {"no FROM", "Select 1", ""},
        {"empty", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstTableName(U(c.sql)), U(c.table));
    }
}

} // namespace
