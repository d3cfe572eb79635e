#include "core/Common_Types.h"
#include "core/Common_Types_Setup.h"
#include "core/Pellix11.h"
#include "db/DbConnection.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "server/User_Security.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Schema.h"
#include "server/security/PasswordHash.h"
#include "server/security/Table_Rights.h"
#include "server/security/User_Accounts.h"
#include "server/storage/DBConnectionModule_Hooks.h"
#include "server/storage/DB_Upgrade.h"
#include "support/AccountingTestSupport.h"
#include "support/DbLifeTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"

#include <QMap>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace vhtest;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

using ColumnRef = QPair<QString, QString>;

// The columns the version chain adds, by the version that brought them.
const QList<ColumnRef> kColumnsOf101 = {{"Units", "Status"}, {"Tenants", "Job_ID"}, {"Tenants", "Adress"}};
const QList<ColumnRef> kColumnsOf106 = {{"Lease", "Added_Tax_amount"},   {"Lease", "Added_Tax_amount2"},
                                        {"Lease", "Added_Tax_Perc"},     {"Lease", "Added_Tax_Perc2"},
                                        {"Lease", "Rental_Total_A_Tax"}, {"Lease", "Tax_Balady_amount"},
                                        {"Lease", "Tax_Balady_Perc"}};

// The indexes the sums and the voucher numbering of the accounting read by, which older databases lack.
const QStringList kIndexesOfAccounting = {"Vouchers_Key_4", "Vouchers_Key_5", "Vouchers_Key_6",
                                          "Vouchers_Key_7", "Damages_Key_1",  "Mantenance_Key_1"};

// The schema as an older version made it: without what the upgrade adds (the accounting's indexes
// included) and without the chain's columns it is told are missing. On the server engine, which enforces lengths, the
// tenant names and the password column also have their old widths.
TDbSchema OldSchema(DbEngine engine, const QList<ColumnRef> &missing)
{
    TDbSchema schema = DatabaseSchema();
    schema.tables.removeIf([](const TDbTable &table) { return table.addedByUpgrade; });
    for (TDbTable &table : schema.tables) {
        table.indexes.removeIf([](const TDbIndex &index) { return kIndexesOfAccounting.contains(index.name); });
        table.columns.removeIf([&](const TDbColumn &column) {
            return column.addedByUpgrade || missing.contains(ColumnRef(table.name, column.name));
        });
        for (TDbColumn &column : table.columns) {
            if (engine != DbEngine::Postgres)
                continue;
            if (table.name == u"Tenants" && (column.name == u"Name_a" || column.name == u"Name_e"))
                column.length = 50;
            if (table.name == u"secUsers" && column.name == u"User_pass")
                column.length = 30;
        }
    }
    return schema;
}

// The users of an older database, passwords letter-pair encoded; the group has none.
void AddOldUsers(TDbConnection &db)
{
    const QString insert = U("INSERT INTO secUsers (User_id, Parent_id, User_name, User_pass, Features) "
                             "VALUES (?, ?, ?, ?, 4095)");
    db.exec(U("INSERT INTO secUsers (User_id, Parent_id, User_name, Features) VALUES (1, 0, 'Admins', 4095)"));
    db.exec(insert, {2, 1, U("Admin"), LetterPairEncode(U("123"))});
    db.exec(insert, {3, 1, U("سارة"), LetterPairEncode(U("كلمة سر"))});
    db.exec(insert, {4, 1, U("NoPassword"), QString(U(""))});
}

void BuildOldDatabase(TDbConnection &db, const std::optional<QString> &version, const QList<ColumnRef> &missing)
{
    RunStatementsInTransaction(db, CreateSchemaSql(db.dialect(), OldSchema(db.params().engine, missing)));
    if (version)
        db.exec(U("INSERT INTO Settings (Setting_id, Setting_name, Setting_value) VALUES (1, 'Version', ?)"),
                {*version});
    AddOldUsers(db);
}

QString StoredVersion(TDbConnection &db)
{
    return db.scalar(U("SELECT Setting_value FROM Settings WHERE Setting_id = 1")).toString();
}

// Per user: what secUsers.User_pass holds, and the hash in secPasswords.
QList<QPair<QString, QString>> Passwords(TDbConnection &db)
{
    QSqlQuery query = db.exec(U("SELECT u.User_pass, p.Pass_hash FROM secUsers u "
                                "LEFT JOIN secPasswords p ON p.User_id = u.User_id ORDER BY u.User_id"));
    QList<QPair<QString, QString>> passwords;
    const auto text = [](const QVariant &value) { return value.isNull() ? U("<null>") : value.toString(); };
    while (query.next())
        passwords.append({text(query.value(0)), text(query.value(1))});
    return passwords;
}

// A new database of the engine with a session's connection open on it.
struct SessionDatabase
{
    explicit SessionDatabase(DbEngine engine) : database(engine), connection(database.params())
    {
        if (database.error().isEmpty())
            connection.OpenConnection();
    }

    TestDatabase database;
    Tx11AdoConnection connection;
};

class DbUpgradeTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override { SetDbLifeHooks({}); }
    void TearDown() override { SetDbLifeHooks({}); }

    // The catalogue of a database made new by this version.
    QString newCatalogue()
    {
        TestDatabase fresh(GetParam());
        EXPECT_TRUE(fresh.error().isEmpty()) << fresh.error().toStdString();
        auto db = fresh.connect();
        RunStatementsInTransaction(*db, DatabaseCreateSql(db->dialect()));
        return CatalogueText(*db);
    }

    // A database as the version left it (no version row for none), without the columns named.
    std::unique_ptr<SessionDatabase> oldDatabase(const std::optional<QString> &version, const QList<ColumnRef> &missing)
    {
        auto old = std::make_unique<SessionDatabase>(GetParam());
        if (!old->database.error().isEmpty()) {
            ADD_FAILURE() << old->database.error().toStdString();
            return nullptr;
        }
        BuildOldDatabase(old->connection.connection(), version, missing);
        return old;
    }

    ProgramFolderScope m_folder;
};

INSTANTIATE_TEST_SUITE_P(Engines, DbUpgradeTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);

TEST_P(DbUpgradeTest, OldLayoutsReachTheNewLayoutAndASecondRunChangesNothing)
{
    const QString expected = newCatalogue();
    struct Case
    {
        const char *name;
        std::optional<QString> version;
        QList<ColumnRef> missing;
    } cases[] = {
        {"version 1.0.0", U("1.0.0"), kColumnsOf101 + kColumnsOf106},
        {"version 1.0.4", U("1.0.4"), kColumnsOf106},
        {"no version row counts as 1.0.0", std::nullopt, kColumnsOf101 + kColumnsOf106},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<SessionDatabase> old = oldDatabase(c.version, c.missing);
        ASSERT_TRUE(old);
        Tx11AdoConnection &connection = old->connection;
        TDbConnection &db = connection.connection();
        ASSERT_NE(CatalogueText(db), expected);

        UpgradeSessionDatabase(connection);
        EXPECT_EQ(CatalogueText(db), expected);
        EXPECT_EQ(StoredVersion(db), AppVersion());
        const auto passwords = Passwords(db);
        ASSERT_EQ(passwords.size(), 4);
        EXPECT_EQ(passwords[0], (QPair<QString, QString>(U("<null>"), U("<null>"))))
            << "the group has no password and gets none";
        for (int user = 1; user < 4; ++user)
            EXPECT_EQ(passwords[user].first, StoredPasswordToken()) << "the users table keeps only the token";
        EXPECT_TRUE(VerifyPassword(U("123"), passwords[1].second));
        EXPECT_TRUE(VerifyPassword(U("كلمة سر"), passwords[2].second));
        EXPECT_TRUE(VerifyPassword(QString(), passwords[3].second));
        for (const auto &[name, password] : {std::pair{U("admin"), U("123")}, std::pair{U("سارة"), U("كلمة سر")}})
            EXPECT_TRUE(CheckUserPassword(connection, name, password)) << "a login after the move";
        EXPECT_FALSE(m_folder.dailyLog().contains(U("Update Problem"))) << m_folder.dailyLog().toStdString();

        const TUpgradeReport again = RunSchemaUpgrade(connection, TUpgradeStamp::CurrentVersion);
        EXPECT_TRUE(again.problems.isEmpty()) << again.problems.join(u'\n').toStdString();
        EXPECT_FALSE(again.chainRan);
        EXPECT_EQ(again.passwordsConverted, 0);
        EXPECT_EQ(CatalogueText(db), expected);
        EXPECT_EQ(Passwords(db), passwords);
        EXPECT_EQ(StoredVersion(db), AppVersion());
    }
}

// On the server engine the views DeleteRecord deletes master rows through stand over the tables an
// upgrade changes: a view keeps the type of every column it shows (the tenants' names, which the
// upgrade widens) and the columns its table had when it was made (those the chain adds). The
// upgrade drops the views of the tables it changes and makes them all again: it reports no
// problem, and the client role deletes through the views by the columns added.
TEST_P(DbUpgradeTest, AnUpgradeChangesTheTablesDeleteViewsStandOver)
{
    if (GetParam() != DbEngine::Postgres)
        GTEST_SKIP() << "the file engine has no views";
    const std::unique_ptr<SessionDatabase> old = oldDatabase(U("1.0.0"), kColumnsOf101 + kColumnsOf106);
    ASSERT_TRUE(old);
    Tx11AdoConnection &connection = old->connection;
    TDbConnection &db = connection.connection();
    RestrictTheServersClientRole(db);

    UpgradeSessionDatabase(connection);
    EXPECT_FALSE(m_folder.dailyLog().contains(U("Update Problem"))) << m_folder.dailyLog().toStdString();
    EXPECT_EQ(CatalogueText(db), newCatalogue());
    TDbParams params = old->database.params();
    params.asClientRole = true;
    TDbConnection client(params);
    const TClientSqlScope scope(client, {});
    for (const char *sql : {"DELETE FROM vh_delete_units WHERE Status = -1",
                            "DELETE FROM vh_delete_tenants WHERE Job_ID = -1 AND Name_a = ''"}) {
        SCOPED_TRACE(sql);
        EXPECT_NO_THROW(client.exec(U(sql)));
    }
}

TEST_P(DbUpgradeTest, AuthenticationUpgradeStoresWhereTheChainEnds)
{
    struct Case
    {
        const char *name;
        QString version;
        QString stored;
        bool windowShown;
    } cases[] = {
        {"1.0.0 walks the whole chain", U("1.0.0"), U("1.0.6"), true},
        {"a version after the chain is written back", U("1.0.7"), U("1.0.7"), true},
        {"current version: the columns only, no window", AppVersion(), AppVersion(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPair<QString, bool>> window;
        SetUpgradeWindowHook([&window](const QString &name, bool shown) { window.append({name, shown}); });
        TestDatabase database(GetParam());
        ASSERT_TRUE(database.error().isEmpty()) << database.error().toStdString();
        {
            auto db = database.connect();
            BuildOldDatabase(*db, c.version, kColumnsOf101 + kColumnsOf106);
        }
        EXPECT_TRUE(UpgradeDatabase(database.params()));

        auto db = database.connect();
        EXPECT_EQ(StoredVersion(*db), c.stored);
        EXPECT_TRUE(db->dialect().columnExists(*db, U("Tenants"), U("VAT_NO")));
        EXPECT_TRUE(db->dialect().tableExists(*db, U("Bills_c")));
        EXPECT_EQ(db->dialect().columnExists(*db, U("Lease"), U("Tax_Balady_Perc")), c.stored == U("1.0.6"));
        const QString name = database.params().databaseName;
        const QList<QPair<QString, bool>> expectedWindow = c.windowShown
            ? QList<QPair<QString, bool>>{{name, true}, {name, false}}
            : QList<QPair<QString, bool>>{};
        EXPECT_EQ(window, expectedWindow);
    }
}

// A failed chain step used to be logged and the version advanced anyway, so the missing columns
// were never added later. Now the version stays and the next upgrade tries the step again.
TEST_P(DbUpgradeTest, FailedChainStepKeepsTheVersionUntilItSucceeds)
{
    const std::unique_ptr<SessionDatabase> old = oldDatabase(U("1.0.0"), kColumnsOf101 + kColumnsOf106);
    ASSERT_TRUE(old);
    Tx11AdoConnection &connection = old->connection;
    TDbConnection &db = connection.connection();
    db.exec(U("DROP TABLE Units"));

    try {
        UpgradeSessionDatabase(connection);
        ADD_FAILURE() << "the upgrade did not report the failed step";
    } catch (const Exception &error) {
        EXPECT_TRUE(error.message().contains(U("1.0.0"))) << error.message().toStdString();
    }
    EXPECT_EQ(StoredVersion(db), U("1.0.0"));
    EXPECT_TRUE(m_folder.dailyLog().contains(U("Update Problem :"))) << m_folder.dailyLog().toStdString();
    EXPECT_TRUE(db.dialect().columnExists(db, U("Tenants"), U("VAT_NO")))
        << "the column list does not wait for the chain";
    EXPECT_FALSE(UpgradeDatabase(old->database.params()));
    EXPECT_EQ(StoredVersion(db), U("1.0.0"));

    db.exec(CreateTableSql(db.dialect(), *DatabaseSchema().table(U("Units"))));
    UpgradeSessionDatabase(connection);
    EXPECT_EQ(StoredVersion(db), AppVersion());
    EXPECT_TRUE(db.dialect().columnExists(db, U("Tenants"), U("Job_ID")));
    EXPECT_TRUE(db.dialect().columnExists(db, U("Lease"), U("Rental_Total_A_Tax")));
}

// A column whose name differs only in letter case is the same column on both engines; it used to
// count as missing and its addition failed on every upgrade.
TEST_P(DbUpgradeTest, ColumnInAnotherLetterCaseCountsAsPresent)
{
    const std::unique_ptr<SessionDatabase> old = oldDatabase(AppVersion(), {});
    ASSERT_TRUE(old);
    Tx11AdoConnection &connection = old->connection;
    TDbConnection &db = connection.connection();
    db.exec(U("ALTER TABLE Tenants ADD COLUMN vat_no varchar(50)"));

    const TUpgradeReport report = RunSchemaUpgrade(connection, TUpgradeStamp::CurrentVersion);
    EXPECT_TRUE(report.problems.isEmpty()) << report.problems.join(u'\n').toStdString();
    int vatColumns = 0;
    for (const TDbColumnInfo &column : db.dialect().columns(db, U("Tenants")))
        vatColumns += column.name.compare(U("VAT_NO"), Qt::CaseInsensitive) == 0 ? 1 : 0;
    EXPECT_EQ(vatColumns, 1);
}

// The client made the settings rows it reads at its first login; for a user without the settings
// rights the server refused them and they stayed missing. Every upgrade (the authentication's,
// and the client's also on a current database) now makes the missing rows with their defaults
// and leaves the stored ones, an empty one too, as they are.
TEST_P(DbUpgradeTest, UpgradesMakeTheMissingClientSettingsRows)
{
    struct Case
    {
        const char *name;
        QString version;
        bool authentication;
    } cases[] = {
        {"the authentication's upgrade of an old database", U("1.0.4"), true},
        {"the client's upgrade of an old database", U("1.0.4"), false},
        {"the client's upgrade of a current database", AppVersion(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<SessionDatabase> old = oldDatabase(c.version, kColumnsOf106);
        ASSERT_TRUE(old);
        Tx11AdoConnection &connection = old->connection;
        TDbConnection &db = connection.connection();
        db.exec(
            U("INSERT INTO Settings (Setting_id, Setting_name, Setting_value) VALUES (248, 'Taxpercentage', '15')"));
        db.exec(U("INSERT INTO Settings (Setting_id, Setting_name, Setting_value) VALUES (517, 'Maincolor', '')"));
        if (c.authentication)
            EXPECT_TRUE(UpgradeDatabase(old->database.params()));
        else
            UpgradeSessionDatabase(connection);

        QMap<int, QPair<QString, QString>> stored;
        QSqlQuery rows = db.exec(U("SELECT Setting_id, Setting_name, Setting_value FROM Settings"));
        while (rows.next())
            stored.insert(rows.value(0).toInt(), {rows.value(1).toString(), rows.value(2).toString()});
        for (const int id : ClientSettingIds()) {
            SCOPED_TRACE(id);
            ASSERT_TRUE(stored.contains(id));
            const TSettingRowDef *row = FindSettingRowDef(id);
            EXPECT_EQ(stored[id].first, row->Name);
            if (id != 248 && id != 517) {
                EXPECT_EQ(stored[id].second, SettingValueText(SettingRowDefault(*row)));
            }
        }
        EXPECT_EQ(stored[248].second, U("15"));
        EXPECT_EQ(stored[517].second, QString());
        EXPECT_EQ(stored[525], (QPair<QString, QString>(U("StrToFont"), U("Tahoma, 8"))));
        EXPECT_EQ(stored[100].second, U("إسم المنشأة"));
        EXPECT_EQ(AddMissingClientSettings(connection), 0) << "a second run makes nothing";
    }
}

TEST_P(DbUpgradeTest, ClosedConnectionIsAnError)
{
    Tx11AdoConnection connection;
    EXPECT_THROW(UpgradeSessionDatabase(connection), Exception);
    TDbParams refused;
    refused.engine = GetParam();
    refused.databaseName = U("../x");
    EXPECT_THROW(UpgradeDatabase(refused), Exception);
}

} // namespace

namespace {

// The document archive's tables and the list of user tables, with the key of each that has one.
const QList<QPair<const char *, QStringList>> kArchiveTables = {
    {"Folders", {"folder_id"}},
    {"Doc_Store", {"doc_id"}},
    {"Doc_Ver", {"doc_id", "doc_ver"}},
    {"Doc_TreatmentStore", {"treatment_id"}},
    {"File_Type", {"type_id"}},
    {"Classes", {"class_id"}},
    {"ClassFields", {"class_id", "field_id"}},
    {"CustomFields", {"field_id"}},
    {"VellidorInfo", {}},
    {"ValueLists", {"list_id"}},
    {"ValueListsD", {"list_id", "row_id"}},
    {"Keywords", {}},
    {"Doc_RelationShips", {"doc_id", "rel_doc_id"}},
    {"Treatment_RelationShips", {}},
    {"Doc_Assignent", {"assignment_id"}},
    {"SecFolderDoc", {}},
    {"DocumentTransitionHistory", {}},
    {"WorkflowInbox", {}},
    {"WorkflowProcessInstance", {}},
    {"Table_List", {"table_id"}},
};

// The lower-case key columns of the table in key order; nothing when the table is missing.
std::optional<QStringList> KeyOf(TDbConnection &db, const QString &table)
{
    const QList<TDbColumnInfo> columns = db.dialect().columns(db, table);
    if (columns.isEmpty())
        return std::nullopt;
    QMap<int, QString> key;
    for (const TDbColumnInfo &column : columns) {
        if (column.keyPosition > 0)
            key.insert(column.keyPosition, column.name.toLower());
    }
    return key.values();
}

} // namespace

TEST_P(DbUpgradeTest, ArchiveTablesArePresentInNewAndUpgradedDatabases)
{
    for (const bool upgraded : {false, true}) {
        SCOPED_TRACE(upgraded ? "upgraded" : "new");
        SessionDatabase made(GetParam());
        ASSERT_TRUE(made.database.error().isEmpty()) << made.database.error().toStdString();
        Tx11AdoConnection &connection = made.connection;
        TDbConnection &db = connection.connection();
        if (upgraded) {
            BuildOldDatabase(db, U("1.0.6"), {});
            for (const auto &[table, key] : kArchiveTables)
                ASSERT_FALSE(KeyOf(db, U(table))) << table << " in the older database";
            UpgradeSessionDatabase(connection);
        } else {
            RunStatementsInTransaction(db, DatabaseCreateSql(db.dialect()));
        }
        for (const auto &[table, key] : kArchiveTables)
            EXPECT_EQ(KeyOf(db, U(table)), std::optional<QStringList>(key)) << table;
        db.exec(U("INSERT INTO Table_List (Table_id, Table_Name) VALUES (1, 'Cards')"));
        EXPECT_THROW(db.exec(U("INSERT INTO Table_List (Table_id, Table_Name) VALUES (2, 'CARDS')")), Exception)
            << "a user table's name is unique regardless of letter case";
    }
}

// The boxes' running balances of an older database come from its vouchers: each user's day and
// total, in every box, cancelled vouchers and other sets left out.
TEST_P(DbUpgradeTest, CashBoxBalancesAreFilledFromTheVouchersOfAnOlderDatabase)
{
    const std::unique_ptr<SessionDatabase> old = oldDatabase(U("1.0.6"), {});
    ASSERT_TRUE(old);
    Tx11AdoConnection &connection = old->connection;
    TDbConnection &db = connection.connection();
    const QString insert = U("INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Pay_method, User_id, "
                             "Credits, Debits, Deleted) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    const QList<QVariantList> vouchers = {
        {1, 0, 20240101, 0, 1, U("100.25"), 0, 0}, // rent cash, user 1
        {2, 0, 20240101, 0, 1, 50, 0, 0}, // same day
        {1, 4, 20240102, 0, 1, 0, 30, 0}, // a draw the next day
        {3, 0, 20240102, 0, 2, 70, 0, 0}, // another user
        {4, 0, 20240103, 0, 1, 999, 0, 1}, // cancelled
        {1, 5, 20240101, 0, 1, 40, 0, 0}, // insurance cash
        {5, 0, 20240101, 1, 1, 60, 0, 0}, // rent by cheque
        {1, 9, 20240104, 1, 1, 0, 20, 0}, // cheque draw
        {1, 6, 20240101, 1, 1, 0, 15, 0}, // insurance by cheque: no running balance
    };
    for (const QVariantList &values : vouchers)
        db.exec(insert, values);

    UpgradeSessionDatabase(connection);
    // The rows with the amount (the last value) as the books write it, on either engine.
    const auto rows = [&db](const QString &sql) {
        QStringList texts;
        db.forEachRow(sql, {}, [&](const QSqlQuery &row) {
            QStringList values;
            const int last = row.record().count() - 1;
            for (int i = 0; i < last; ++i)
                values.append(row.value(i).toString());
            values.append(MoneyFromDbValue(row.value(last)).toString());
            texts.append(values.join(u'|'));
        });
        return texts;
    };
    EXPECT_EQ(
        rows(U("SELECT Box_id, User_id, Voucher_date, Net FROM Cash_box_days ORDER BY Box_id, User_id, Voucher_date")),
        QStringList({U("0|1|20240101|150.25"), U("0|1|20240102|-30"), U("0|2|20240102|70"), U("1|1|20240101|40"),
                     U("2|1|20240101|60"), U("2|1|20240104|-20")}));
    EXPECT_EQ(rows(U("SELECT Box_id, User_id, Net FROM Cash_box_totals ORDER BY Box_id, User_id")),
              QStringList({U("0|1|120.25"), U("0|2|70"), U("1|1|40"), U("2|1|40")}));
    EXPECT_EQ(CashBoxDifferences(db), QStringList());
}

namespace {

// A database made before the server listed the user tables it made: the upgrade lists the
// registered tables that exist and are not the schema's, so the user-table methods go on
// reaching them (and only them).
TEST_P(DbUpgradeTest, UserTablesMadeBeforeAreListedAsMade)
{
    const std::unique_ptr<SessionDatabase> old = oldDatabase(AppVersion(), {});
    ASSERT_TRUE(old);
    Tx11AdoConnection &connection = old->connection;
    TDbConnection &db = connection.connection();
    for (const TDbTable &table : DatabaseSchema().tables) {
        if (table.name == u"Table_List")
            RunStatementsInTransaction(db, QStringList{CreateTableSql(db.dialect(), table)});
    }
    db.exec(U("CREATE TABLE Cards (X INT)"));
    db.exec(U("INSERT INTO Table_List (Table_id, Table_Name) VALUES (1, 'Cards'), (2, 'Vouchers'), (3, 'Gone')"));

    RunSchemaUpgrade(connection, TUpgradeStamp::CurrentVersion);
    EXPECT_EQ(db.scalar(U("SELECT COUNT(*) FROM Made_User_Tables")).toInt(), 1);
    EXPECT_EQ(db.scalar(U("SELECT Table_Name FROM Made_User_Tables")).toString(), U("Cards"));
}

} // namespace
