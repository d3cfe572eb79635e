/*
 * Checks that the SQL made from the schema description really builds the described database on
 * Sqlite and on Postgres. Helpers turn the description into the column and index records that a
 * dialect's catalogue queries return, so a layout is checked by comparing two lists. The tests
 * then cover defaults, unique keys, starting rows, the upgrade of an older layout, the creation
 * script and the Postgres date and time functions. Most fixtures work on a fresh database, built
 * in one transaction and closed before it is removed.
 */
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlText.h"
#include "server/base/Server_Schema.h"
#include "support/DbTestDatabase.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

// GoogleTest finds PrintTo through the namespace of the printed type. The type is global, so this
// overload and the next stay outside the unnamed namespace; inside it they would not be found, and
// failures would print raw bytes.
void PrintTo(const TDbColumnInfo &c, std::ostream *os)
{
    *os << c.name.toStdString() << ' ' << c.type.toStdString() << (c.notNull ? " NOT NULL" : "") << " default["
        << c.defaultValue.toStdString() << "] key " << c.keyPosition;
}

void PrintTo(const TDbIndexInfo &i, std::ostream *os)
{
    *os << i.name.toStdString() << (i.unique ? " unique (" : " (") << i.keys.join(u',').toStdString() << ')';
}

using namespace vhtest;

namespace {

QString U(const char *text)
{
    // The Arabic literals below depend on this decoding; read as Latin-1 they would not match what
    // the database returns.
    return QString::fromUtf8(text);
}

// ---------------------------------------------------------------------------------------------
// The layout a database should have, as the engine's catalogue reports it
// ---------------------------------------------------------------------------------------------

QList<TDbColumnInfo> ExpectedColumns(const TSqlDialect &dialect, const TDbTable &table)
{
    // Names are lowered here and in CatalogueColumns, because the engines may report the same name
    // in different letter case. Types are spelt by the dialect, so one description serves both
    // engines.
    QList<TDbColumnInfo> columns;
    for (const TDbColumn &column : table.columns) {
        TDbColumnInfo info;
        info.name = column.name.toLower();
        info.type = dialect.columnType(column.type, column.length);
        // The position is -1 for a column outside the primary key, so adding one below gives 0 for
        // "not in the key" and 1, 2 and so on for its members. The key must spell the column as
        // the column list does.
        const qsizetype key = table.primaryKey.indexOf(column.name);
        // A primary key column is expected to refuse nulls even where the description does not
        // mark it so.
        info.notNull = column.notNull || key >= 0;
        info.defaultValue = column.defaultValue;
        info.keyPosition = int(key + 1);
        columns.append(info);
    }
    return columns;
}

QList<TDbIndexInfo> ExpectedIndexes(const TDbTable &table)
{
    QList<TDbIndexInfo> indexes;
    for (const TDbIndex &index : table.indexes) {
        TDbIndexInfo info{index.name.toLower(), index.unique, {}};
        for (const TDbIndexKey &key : index.keys) {
            const QString column = key.column.toLower();
            // A key on the lowered text is reported as an expression: a column Name becomes
            // "lower(name)", a plain one just "name".
            info.keys.append(key.lowerCase ? U("lower(") + column + u')' : column);
        }
        indexes.append(info);
    }
    // The catalogue's list is not sorted on this side, so the comparison counts on the dialect
    // returning its indexes in the order of their names. Sorting after lowering keeps letter case
    // from changing that order.
    std::sort(indexes.begin(), indexes.end(),
              [](const TDbIndexInfo &a, const TDbIndexInfo &b) { return a.name < b.name; });
    return indexes;
}

QList<TDbColumnInfo> CatalogueColumns(TDbConnection &connection, const QString &table)
{
    QList<TDbColumnInfo> columns = connection.dialect().columns(connection, table);
    // Just the names are adjusted. Types, defaults, key positions and the order of the columns are
    // compared as the engine reports them.
    for (TDbColumnInfo &column : columns)
        column.name = column.name.toLower();
    return columns;
}

QList<TDbIndexInfo> CatalogueIndexes(TDbConnection &connection, const QString &table)
{
    QList<TDbIndexInfo> indexes = connection.dialect().indexes(connection, table);
    for (TDbIndexInfo &index : indexes)
        index.name = index.name.toLower();
    return indexes;
}

QStringList LowerTableNames(const QStringList &names)
{
    QStringList lower;
    for (const QString &name : names)
        lower.append(name.toLower());
    // Sorting comes after lowering; the other way round, names in mixed case could end in a
    // different order on each engine.
    lower.sort();
    return lower;
}

void ExpectLayout(TDbConnection &connection, const TDbSchema &schema)
{
    QStringList names;
    for (const TDbTable &table : schema.tables)
        names.append(table.name);
    // The whole set of names is compared first, so a table the description does not know fails as
    // well as one that was not created.
    EXPECT_EQ(LowerTableNames(connection.dialect().tableNames(connection)), LowerTableNames(names));
    for (const TDbTable &table : schema.tables) {
        SCOPED_TRACE(table.name.toStdString());
        EXPECT_EQ(CatalogueColumns(connection, table.name), ExpectedColumns(connection.dialect(), table));
        EXPECT_EQ(CatalogueIndexes(connection, table.name), ExpectedIndexes(table));
    }
}

// The schema as the creation script of an older version made it: without what the upgrade adds.
TDbSchema OlderSchema(const TDbSchema &schema)
{
    // Each table is copied by the loop, so removing columns leaves the current description as it
    // is. The indexes of a table that stays are kept, so they must not use a column that is
    // removed here.
    TDbSchema older;
    for (TDbTable table : schema.tables) {
        if (table.addedByUpgrade)
            continue;
        table.columns.removeIf([](const TDbColumn &column) { return column.addedByUpgrade; });
        older.tables.append(table);
    }
    return older;
}

// ---------------------------------------------------------------------------------------------
// One new firm database per test, on the engine of the parameter
// ---------------------------------------------------------------------------------------------

class ServerSchemaTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    // The test body is skipped if the database cannot be made. Tables and starting rows are
    // created in one transaction.
    void SetUp() override
    {
        m_database = std::make_unique<TestDatabase>(GetParam());
        ASSERT_TRUE(m_database->error().isEmpty()) << m_database->error().toStdString();
        m_connection = m_database->connect();
        RunStatementsInTransaction(*m_connection, DatabaseCreateSql(m_connection->dialect()));
    }

    void TearDown() override
    {
        // The connection is closed before its database is removed.
        m_connection.reset();
        m_database.reset();
    }

    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<TDbConnection> m_connection;
};

TEST_P(ServerSchemaTest, CatalogueMatchesTheDescription)
{
    // The database was built from this same description, so a difference means that the generated
    // SQL or the reading of the catalogue has lost something.
    ExpectLayout(*m_connection, DatabaseSchema());
}

TEST_P(ServerSchemaTest, DefaultsFillOmittedColumns)
{
    m_connection->exec(U("INSERT INTO secUsers (User_id, User_name) VALUES (1, 'Admin')"));
    QSqlQuery user = m_connection->exec(U("SELECT Parent_id, Features, Expires, Expire_date FROM secUsers"));
    ASSERT_TRUE(user.next());
    EXPECT_EQ(user.value(0).toInt(), 0);
    EXPECT_EQ(user.value(1).toInt(), 4095);
    EXPECT_EQ(user.value(2).toInt(), 0);
    EXPECT_EQ(user.value(3).toInt(), 0);

    m_connection->exec(U("INSERT INTO Vouchers (Voucher_id, Voucher_type) VALUES (1, 0)"));
    // The condition is part of the check: a column left null would not equal 0, and no row would
    // come back.
    QSqlQuery voucher = m_connection->exec(U("SELECT Debits, Credits, Deleted, Is_Transfer, Pay_method, Check_id "
                                             "FROM Vouchers WHERE Deleted = 0 AND Is_Transfer = 0"));
    ASSERT_TRUE(voucher.next());
    // Money goes through the conversion first, so the check does not depend on the type in which
    // an engine returns an amount.
    EXPECT_EQ(MoneyFromDbValue(voucher.value(0)), Money());
    EXPECT_EQ(MoneyFromDbValue(voucher.value(1)), Money());
    EXPECT_EQ(voucher.value(2).toInt(), 0);
    EXPECT_EQ(voucher.value(3).toInt(), 0);
    EXPECT_EQ(voucher.value(4).toInt(), 0);
    // Check_id has no default, so leaving it out must give null and not 0.
    EXPECT_TRUE(voucher.value(5).isNull());
}

TEST_P(ServerSchemaTest, UniqueKeysRefuseDuplicates)
{
    // Each case runs its three statements in turn: the first sets up a row, the second shows that
    // the key is not too strict, and the third must be refused. "SELECT 1" fills the first place
    // where no row of its own is needed, as for list item (1, 1), which is already seeded.
    const struct
    {
        const char *name;
        const char *first;
        const char *allowed; // differs from the first just enough to be accepted
        const char *duplicate;
    } cases[] = {
        {"user number", "INSERT INTO secUsers (User_id, User_name) VALUES (1, 'a')",
         "INSERT INTO secUsers (User_id, User_name) VALUES (2, 'b')",
         "INSERT INTO secUsers (User_id, User_name) VALUES (1, 'c')"},
        {"user names differing only in letter case", "INSERT INTO secUsers (User_id, User_name) VALUES (1, 'Admin')",
         "INSERT INTO secUsers (User_id, User_name) VALUES (2, 'Admin2')",
         "INSERT INTO secUsers (User_id, User_name) VALUES (3, 'ADMIN')"},
        {"Arabic user names", "INSERT INTO secUsers (User_id, User_name) VALUES (1, 'مدير')",
         "INSERT INTO secUsers (User_id, User_name) VALUES (2, 'مدير عام')",
         "INSERT INTO secUsers (User_id, User_name) VALUES (3, 'مدير')"},
        {"screen right of a user", "INSERT INTO secUsersList (User_id, Sec_ID, Sec_name) VALUES (1, 5, 'x')",
         "INSERT INTO secUsersList (User_id, Sec_ID, Sec_name) VALUES (1, 6, 'x')",
         "INSERT INTO secUsersList (User_id, Sec_ID, Sec_name) VALUES (1, 5, 'y')"},
        {"log line of a user in one millisecond",
         "INSERT INTO secLog (Log_date, Log_time, User_id) VALUES (20240101, 101010, 1)",
         "INSERT INTO secLog (Log_date, Log_time, User_id) VALUES (20240101, 101010, 2)",
         "INSERT INTO secLog (Log_date, Log_time, User_id) VALUES (20240101, 101010, 1)"},
        {"setting number", "INSERT INTO Settings (Setting_id, Setting_name) VALUES (1, 'Version')",
         "INSERT INTO Settings (Setting_id, Setting_name) VALUES (2, 'Version')",
         "INSERT INTO Settings (Setting_id, Setting_name) VALUES (1, 'Other')"},
        {"voucher number within its type", "INSERT INTO Vouchers (Voucher_id, Voucher_type) VALUES (1, 0)",
         "INSERT INTO Vouchers (Voucher_id, Voucher_type) VALUES (1, 1)",
         "INSERT INTO Vouchers (Voucher_id, Voucher_type) VALUES (1, 0)"},
        {"seeded list item", "SELECT 1", "INSERT INTO Lists (List_Id, Item_Id) VALUES (10, 1)",
         "INSERT INTO Lists (List_Id, Item_Id) VALUES (1, 1)"},
        {"a key left out is refused, not invented", "SELECT 1",
         "INSERT INTO Tenants (Tenant_id, Name_a) VALUES (1, 'x')", "INSERT INTO Tenants (Name_a) VALUES ('y')"},
        {"ledger month", "INSERT INTO Cash_ledger (Year_id, Month_id) VALUES (2024, 1)",
         "INSERT INTO Cash_ledger (Year_id, Month_id) VALUES (2024, 2)",
         "INSERT INTO Cash_ledger (Year_id, Month_id) VALUES (2024, 1)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TDbTransaction transaction(*m_connection); // rolled back: each case starts clean
        EXPECT_NO_THROW(m_connection->exec(U(c.first)));
        EXPECT_NO_THROW(m_connection->exec(U(c.allowed)));
        // The refused statement has to come last: on Postgres an error inside a transaction makes
        // the statements after it fail too, whatever they are.
        EXPECT_THROW(m_connection->exec(U(c.duplicate)), Exception);
    }
}

// ---------------------------------------------------------------------------------------------
// Starting rows, compared byte for byte
// ---------------------------------------------------------------------------------------------

struct NamedRow
{
    int id;
    const char *arabic;
    const char *english;
};

void ExpectNamedRows(TDbConnection &connection, const QString &sql, const QList<NamedRow> &expected)
{
    // The query must return the number, the Arabic name and the English name in that order, sorted
    // by number, because rows are matched by position.
    QSqlQuery query = connection.exec(sql);
    for (const NamedRow &row : expected) {
        SCOPED_TRACE(row.id);
        // A fatal failure leaves this helper but not the calling test, which goes on with its next
        // check.
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), row.id);
        // Comparing UTF-8 bytes makes blanks and tabs at either end count, so "Jan" and " Jan"
        // differ.
        EXPECT_EQ(query.value(1).toString().toUtf8(), QByteArray(row.arabic));
        EXPECT_EQ(query.value(2).toString().toUtf8(), QByteArray(row.english));
    }
    // Catches surplus rows, and for an empty expected list it is the whole check.
    EXPECT_FALSE(query.next()) << "more rows than expected";
}

TEST_P(ServerSchemaTest, ListNamesAreSeeded)
{
    ExpectNamedRows(*m_connection, U("SELECT List_Id, Name_a, Name_e FROM List_Names ORDER BY List_Id"),
                    {{1, "أسماء الشهور", "Months"},
                     {2, "الديانة", "Religion"},
                     {3, "الجنسبة", "Nationality"},
                     {4, "انواع بطاقة الهوية", "Id Card types"},
                     {5, "حالة الوحده", "Unit Status"},
                     {6, "نوع الوحدة", "Unit type"},
                     {7, "وضع الوحدة", "Unit Style"},
                     {8, "نوع بطاقات الائتمان", "Visa types"},
                     {9, "الوظائف", "Jobs"},
                     {10, "البنوك", "Banks"},
                     {11, "انواع المصاريف", "Expenses type"}});
    // The condition holds for a list that is not a system list and whose Can_Add is 0 for list 1
    // and 1 for the others. A count of 11 therefore means that each seeded list has the right
    // flags.
    QSqlQuery flags = m_connection->exec(U("SELECT List_Id FROM List_Names WHERE Is_system = 0 AND "
                                           "Can_Add = CASE WHEN List_Id = 1 THEN 0 ELSE 1 END"));
    int count = 0;
    while (flags.next())
        ++count;
    EXPECT_EQ(count, 11);
}

TEST_P(ServerSchemaTest, ListItemsAreSeededWithTheirBlanksAndTabs)
{
    // List 10 has a name but no items, so its empty entry checks that nothing was seeded for it.
    const struct
    {
        int list;
        QList<NamedRow> items;
    } lists[] = {
        {1,
         {{1, "يناير", "Jan"},
          {2, "فبراير", " Feb"},
          {3, "مارس", " Mar"},
          {4, "أبريل", " Apr"},
          {5, "مايو", " May"},
          {6, "يونيو", " Jun"},
          {7, "يوليو\t", "Jul"},
          {8, "أغسطس", " Aug"},
          {9, "سبتمبر", " Sep"},
          {10, "أكتوبر", "Oct"},
          {11, "نوفمبر", " Nov"},
          {12, "ديسمبر", " Dec"}}},
        {2, {{1, "مسلم\t", "Moslem"}, {2, "مسيحي", "Christian"}, {3, "يهودي", "Jewish"}, {4, "اخرى", "Other"}}},
        {3,
         {{1, "السعودية", "Saudi Arabia"},
          {2, "الأردن", "Jordan"},
          {3, "مصر", "Egypt"},
          {4, "السودان", "Sudan"},
          {5, "سوريا", "Syria"},
          {6, "اليمن", "Yemen"}}},
        {4, {{1, "شخصية", "Personal"}, {2, "عائلية", "Family"}}},
        {5, {{1, "مؤجرة", "Rented"}, {2, "فارغة", "Empty"}, {3, "تحت الصيانه", "Under maintenance"}}},
        {6, {{1, "عوائل", "Family"}, {2, "أفراد", "Personal"}}},
        {7, {{1, "داخلية", "Internal"}, {2, "خارجية", "External"}}},
        {8, {{1, "VIsa", "Visa"}, {2, "Master Card", "Master Card"}}},
        {9, {{1, "محاسب", "Accountant"}, {2, "مدير", "Manager"}}},
        {10, {}},
        {11,
         {{1, "رواتب", "رواتب"},
          {2, "مشتريات", "مشتريات"},
          {3, "صيانة", "صيانة"},
          {4, "سعي", "سعي"},
          {5, "كهرباء", "كهرباء"},
          {6, "مياه", "مياه"},
          {7, "تكييف", "تكييف"}}},
    };
    for (const auto &list : lists) {
        SCOPED_TRACE(list.list);
        ExpectNamedRows(
            *m_connection,
            U("SELECT Item_Id, Name_a, Name_e FROM Lists WHERE List_Id = %1 ORDER BY Item_Id").arg(list.list),
            list.items);
    }
    EXPECT_EQ(m_connection->scalar(U("SELECT COUNT(*) FROM Lists WHERE Can_Del <> 1")).toInt(), 0);
    // The two counts work together: twelve rows cannot be edited and none of them lies outside
    // list 1, so they are exactly the twelve months.
    EXPECT_EQ(m_connection->scalar(U("SELECT COUNT(*) FROM Lists WHERE Can_Edit = 0")).toInt(), 12);
    EXPECT_EQ(m_connection->scalar(U("SELECT COUNT(*) FROM Lists WHERE Can_Edit = 0 AND List_Id <> 1")).toInt(), 0);
}

TEST_P(ServerSchemaTest, VoucherTypesAndPayMethodsAreSeeded)
{
    // The blank at the end of the Arabic name of type 5 belongs to the seeded text and is compared
    // like any other character.
    ExpectNamedRows(*m_connection, U("SELECT Voucher_type, Name_a, Name_e FROM VoucherTypes ORDER BY Voucher_type"),
                    {{0, "سند قبض", "Collecting slip"},
                     {1, "سند صرف", "Outlay slip"},
                     {2, "تسوية", "Adjustment"},
                     {3, "إيداع", "Deposit"},
                     {4, "سحب", "Draw"},
                     {5, "سند قبض تأمين ", "Insurance Collecting slip"},
                     {6, "سند صرف تأمين", "Insurance Outlay slip"},
                     {7, "إيداع فى صندوق التأمين", "Insurance Deposit"},
                     {8, "سحب من صندوق التأمين", "Insurance Draw"},
                     {9, "سحب شيك", "Cheque Draw"},
                     {10, "سحب كارت إئتمان", "Credit Card Draw"}});
    ExpectNamedRows(*m_connection, U("SELECT Pay_method, Name_a, Name_e FROM PayMethods ORDER BY Pay_method"),
                    {{0, "نقدى", "Cash"}, {1, "شيك", "Check"}, {2, "بطاقة", "Card"}});
    EXPECT_EQ(m_connection->scalar(U("SELECT COUNT(*) FROM Sponsers")).toInt(), 0);
}

// A database made by an older script, brought forward by adding what the upgrade adds, has the
// layout of a new one.
TEST_P(ServerSchemaTest, UpgradeStatementsBringAnOlderLayoutForward)
{
    // A second database beside the fixture's, because that one already has the current layout.
    TestDatabase older(GetParam());
    ASSERT_TRUE(older.error().isEmpty()) << older.error().toStdString();
    auto connection = older.connect();
    const TSqlDialect &dialect = connection->dialect();
    RunStatementsInTransaction(*connection, CreateSchemaSql(dialect, OlderSchema(DatabaseSchema())));

    // The statements are collected first and run together afterwards, so each columnExists call
    // still sees the older layout.
    QStringList upgrade;
    for (const TDbTable &table : DatabaseSchema().tables) {
        // A new table is created whole, with its upgrade columns, so its columns must not be added
        // again. Its indexes follow it in the list because they need the table.
        if (table.addedByUpgrade) {
            upgrade.append(CreateTableSql(dialect, table));
            upgrade += CreateIndexSql(table);
            continue;
        }
        for (const TDbColumn &column : table.columns) {
            if (column.addedByUpgrade && !dialect.columnExists(*connection, table.name, column.name))
                upgrade.append(AddColumnSql(dialect, table, column));
        }
    }
    // Bills_c, its index, secPasswords and Made_User_Tables; eight Tenants columns; six tax columns
    // each of Damages and Mantenance; six of Lease; the cash boxes' two running-balance tables and
    // the index of their days; the twenty tables of the document archive and the user tables, with
    // their seventeen indexes.
    EXPECT_EQ(upgrade.size(), 4 + 8 + 6 + 6 + 6 + 3 + 20 + 17);
    RunStatementsInTransaction(*connection, upgrade);
    // Columns are compared in order, so a column added by the upgrade must also stand where the
    // description puts it.
    ExpectLayout(*connection, DatabaseSchema());
}

TEST_P(ServerSchemaTest, CentralListCatalogueMatchesTheDescription)
{
    // The central list has its own schema and script, so it is built in a database apart from the
    // fixture's firm database.
    TestDatabase central(GetParam());
    ASSERT_TRUE(central.error().isEmpty()) << central.error().toStdString();
    auto connection = central.connect();
    RunStatementsInTransaction(*connection, CentralListCreateSql(connection->dialect()));
    ExpectLayout(*connection, CentralListSchema());
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerSchemaTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

// ---------------------------------------------------------------------------------------------
// Both engines side by side
// ---------------------------------------------------------------------------------------------

TEST(ServerSchemaEnginesTest, BothEnginesHaveTheSameLayout)
{
    TestDatabase file(DbEngine::Sqlite);
    TestDatabase server(DbEngine::Postgres);
    ASSERT_TRUE(file.error().isEmpty()) << file.error().toStdString();
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    auto fileConnection = file.connect();
    auto serverConnection = server.connect();
    RunStatementsInTransaction(*fileConnection, DatabaseCreateSql(fileConnection->dialect()));
    RunStatementsInTransaction(*serverConnection, DatabaseCreateSql(serverConnection->dialect()));

    // The names of one engine drive the loop below, which is enough once both sorted lists have
    // proved equal.
    const QStringList tables = LowerTableNames(fileConnection->dialect().tableNames(*fileConnection));
    ASSERT_EQ(tables, LowerTableNames(serverConnection->dialect().tableNames(*serverConnection)));
    for (const QString &table : tables) {
        SCOPED_TRACE(table.toStdString());
        // The names are already in lower case here, so the lookup in the description has to ignore
        // letter case.
        const TDbTable *description = DatabaseSchema().table(table);
        ASSERT_NE(description, nullptr);
        const QList<TDbColumnInfo> fileColumns = CatalogueColumns(*fileConnection, table);
        const QList<TDbColumnInfo> serverColumns = CatalogueColumns(*serverConnection, table);
        // The loop indexes both lists with one counter, so a difference in length has to stop the
        // test first.
        ASSERT_EQ(fileColumns.size(), serverColumns.size());
        for (qsizetype i = 0; i < fileColumns.size(); ++i) {
            TDbColumnInfo a = fileColumns[i];
            TDbColumnInfo b = serverColumns[i];
            // The same column type of the description, in each engine's spelling.
            const TDbColumn &column = description->columns[i];
            EXPECT_EQ(a.type, fileConnection->dialect().columnType(column.type, column.length)) << a.name.toStdString();
            EXPECT_EQ(b.type, serverConnection->dialect().columnType(column.type, column.length))
                << b.name.toStdString();
            // The types have been checked against the description and may be spelt differently by
            // each engine. Emptying them lets one comparison cover the name, null rule, default
            // and key position.
            a.type = b.type = QString();
            EXPECT_EQ(a, b);
        }
        EXPECT_EQ(CatalogueIndexes(*fileConnection, table), CatalogueIndexes(*serverConnection, table));
    }
}

TEST(ServerSchemaScriptTest, ScriptSplitsBackIntoItsStatements)
{
    for (DbEngine engine : {DbEngine::Sqlite, DbEngine::Postgres}) {
        SCOPED_TRACE(int(engine));
        const TSqlDialect &dialect = DialectFor(engine);
        const QString script = DatabaseCreateScript(dialect);
        // Removing the comments and splitting the script must give back the exact statements, in
        // the same order, that the other tests run one by one. A semicolon inside a statement must
        // therefore not cut it in two.
        EXPECT_EQ(SplitSqlStatements(StripSqlComments(script)), DatabaseCreateSql(dialect));
    }
    // The file engine gets no functions in its database, which is why the function tests below use
    // Postgres alone.
    EXPECT_TRUE(DialectFor(DbEngine::Sqlite).databaseFunctionSql().isEmpty());
    EXPECT_EQ(DialectFor(DbEngine::Postgres).databaseFunctionSql().size(), 4);
}

// ---------------------------------------------------------------------------------------------
// The functions of a server-engine database
// ---------------------------------------------------------------------------------------------

class ServerFunctionsTest : public ::testing::Test
{
protected:
    // The functions are created along with the tables, so the database needs no further step
    // before they can be called.
    void SetUp() override
    {
        m_database = std::make_unique<TestDatabase>(DbEngine::Postgres);
        ASSERT_TRUE(m_database->error().isEmpty()) << m_database->error().toStdString();
        m_connection = m_database->connect();
        RunStatementsInTransaction(*m_connection, DatabaseCreateSql(m_connection->dialect()));
    }

    void TearDown() override
    {
        m_connection.reset();
        m_database.reset();
    }

    // The values are bound to the question marks in order, so the list must follow the order of
    // the function's arguments.
    QVariant call(const char *sql, const QVariantList &values) { return m_connection->scalar(U(sql), values); }

    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<TDbConnection> m_connection;
};

TEST_F(ServerFunctionsTest, TimeOfDayText)
{
    // Minutes count from midnight: 810 is 13 hours and 30 minutes, shown as "13:30", or as
    // "01:30p" with the mark. The 12-hour form takes 12 off from 13:00 on, so 720 stays "12:00p",
    // while 30 stays "00:30a" and does not become 12:30.
    const struct
    {
        const char *name;
        QVariant minutes;
        int showAm;
        int rightLeft;
        const char *expected;
    } cases[] = {
        {"afternoon, 12-hour, Latin mark", 810, 1, 0, "01:30p"},
        {"afternoon, 24-hour", 810, 0, 0, "13:30"},
        {"afternoon, Arabic mark", 810, 1, 1, "01:30م"},
        {"zero is no time", 0, 1, 1, ""},
        {"negative is no time", -5, 0, 0, ""},
        {"no value is no time", QVariant(), 0, 0, ""},
        {"just after midnight keeps hour 00", 30, 1, 0, "00:30a"},
        {"morning, Arabic mark", 719, 1, 1, "11:59ص"},
        {"noon is afternoon", 720, 1, 0, "12:00p"},
        {"last minute of the day", 1439, 0, 0, "23:59"},
        {"one digit hour and minute padded", 65, 0, 1, "01:05"},
        {"mark ignores RightLeft other than 1", 100, 1, 2, "01:40a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An invalid QVariant carries no type, so the missing value is sent as a null of type int,
        // matching the other cases.
        const QVariant minutes = c.minutes.isValid() ? c.minutes : QVariant(QMetaType::fromType<int>());
        EXPECT_EQ(call("SELECT sp_IntToTimeStr(?, ?, ?)", {minutes, c.showAm, c.rightLeft}).toString(), U(c.expected));
    }
}

TEST_F(ServerFunctionsTest, DayNames)
{
    const char *english[] = {"Saturday", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday"};
    const char *arabic[] = {"السبت", "الاحد", "الاثنين", "الثلاثاء", "الاربعاء", "الخميس", "الجمعة"};
    // Days are numbered from 1 for Saturday to 7 for Friday, so the name for a day stands at index
    // day - 1.
    for (int day = 1; day <= 7; ++day) {
        SCOPED_TRACE(day);
        EXPECT_EQ(call("SELECT DayName(?, 0)", {day}).toString(), U(english[day - 1]));
        EXPECT_EQ(call("SELECT DayName(?, 1)", {day}).toString().toUtf8(), QByteArray(arabic[day - 1]));
    }
    for (int day : {0, 8, -1}) {
        SCOPED_TRACE(day);
        EXPECT_EQ(call("SELECT DayName(?, 1)", {day}).toString(), QString());
        // toString() gives an empty text for null too, so the check above cannot tell them apart.
        // This one makes sure that a number outside 1 to 7 gives an empty name and not null.
        EXPECT_FALSE(call("SELECT DayName(?, 0)", {day}).isNull());
    }
}

TEST_F(ServerFunctionsTest, DayOfDates)
{
    // Dates are whole numbers of the form year, month, day: 20240106 is 6 January 2024, a
    // Saturday, so its day number is 1. An invalid dayNo means that null is expected.
    const struct
    {
        const char *name;
        int date;
        int hijri;
        QVariant dayNo;
        const char *englishName;
    } cases[] = {
        {"a Saturday", 20240106, 0, 1, "Saturday"},
        {"a Sunday", 20220619, 0, 2, "Sunday"},
        {"a Friday", 20240112, 0, 7, "Friday"},
        {"leap day", 20240229, 0, 6, "Thursday"},
        {"no leap day in 2023", 20230229, 0, QVariant(), ""},
        {"month 13", 20231301, 0, QVariant(), ""},
        {"day 32", 20230132, 0, QVariant(), ""},
        {"no date", 0, 0, QVariant(), ""},
        {"Hijri day 31", 14450131, 1, QVariant(), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant dayNo = call("SELECT DateDayNo(?, ?)", {c.date, c.hijri});
        if (c.dayNo.isValid())
            EXPECT_EQ(dayNo.toInt(), c.dayNo.toInt());
        else
            EXPECT_TRUE(dayNo.isNull());
        // For the same dates the name comes back as an empty text, even though the day number is
        // null.
        EXPECT_EQ(call("SELECT DateDayName(?, ?, 0)", {c.date, c.hijri}).toString(), U(c.englishName));
    }
    EXPECT_EQ(call("SELECT DateDayName(20240106, 0, 1)", {}).toString(), U("السبت"));
}

// Every day of 1420-1450 AH (and of 2000-2030) gets the weekday of the programs' own calendar
// conversion.
TEST_F(ServerFunctionsTest, DayNumbersAgreeWithTheCalendarConversion)
{
    const auto expectedDayNo = [](int gregorian) {
        // QDate expects a Gregorian date, so the caller converts Hijri dates first. For a Saturday
        // the next line gives (6 + 1) % 7 + 1 = 1, for a Sunday (7 + 1) % 7 + 1 = 2 and for a
        // Friday (5 + 1) % 7 + 1 = 7.
        const QDate date(DateIntYear(gregorian), DateIntMonth(gregorian), DateIntDay(gregorian));
        return (date.dayOfWeek() + 1) % 7 + 1; // Qt: Monday 1 .. Sunday 7; here Saturday 1
    };
    const struct
    {
        int hijri;
        int firstYear;
        int lastYear;
    } ranges[] = {{1, 1420, 1450}, {0, 2000, 2030}};
    for (const auto &range : ranges) {
        SCOPED_TRACE(range.hijri);
        QStringList dates;
        QList<int> expected;
        for (int year = range.firstYear; year <= range.lastYear; ++year) {
            for (int month = 1; month <= 12; ++month) {
                // Each calendar supplies its own month lengths, so the loop stays on dates that
                // exist and null is not a right answer here.
                const int days = range.hijri ? DaysInMonthInt(EncodeDateInt(year, month, 1))
                                             : QDate(year, month, 1).daysInMonth();
                for (int day = 1; day <= days; ++day) {
                    const int date = EncodeDateInt(year, month, day);
                    dates.append(QString::number(date));
                    // Both lists grow together, so dates[i] and expected[i] belong to the same
                    // day.
                    expected.append(expectedDayNo(range.hijri ? SwitchCalendar(date) : date));
                }
            }
        }
        // All dates of a range travel as one comma-separated text, which saves a round trip per
        // day; 2000 to 2030 alone has 11323 of them. WITH ORDINALITY numbers the parts, and
        // sorting by that number returns the rows in the order of the expected list.
        QSqlQuery query = m_connection->exec(
            U("SELECT DateDayNo(CAST(d AS integer), ?) FROM regexp_split_to_table(CAST(? AS text), ',') "
              "WITH ORDINALITY AS t(d, n) ORDER BY n"),
            {range.hijri, dates.join(u',')});
        int mismatches = 0;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            ASSERT_TRUE(query.next());
            // The counter rises just for a wrong day, and the first five are described in full, so
            // a systematic error does not flood the output. A null reads as 0, which is outside 1
            // to 7, and so counts as wrong.
            if (query.value(0).toInt() != expected[i] && ++mismatches <= 5)
                ADD_FAILURE() << "date " << dates[i].toStdString() << ": " << query.value(0).toInt() << " instead of "
                              << expected[i];
        }
        EXPECT_EQ(mismatches, 0);
    }
}

} // namespace
