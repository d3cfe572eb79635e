// Moving a database file into a new database: an older layout into the current schema on either
// engine (users renumbered around the new administrators, empty values kept, refused rows and
// lost columns counted), a populated current database onto the database server row for row, and
// failures that leave no new database behind.

#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "db/DbConnection.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "db/SqliteDialect.h"
#include "server/User_Security.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Database_Identity.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Schema.h"
#include "server/security/PasswordHash.h"
#include "server/security/User_Accounts.h"
#include "server/storage/DBConnectionModule_Create.h"
#include "server/storage/DBConnectionModule_Hooks.h"
#include "server/storage/DBConnectionModule_Migration.h"
#include "support/AccountingTestSupport.h"
#include "support/DbLifeTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/ServerTestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vhtest;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

QByteArray FileHash(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha256);
}

// Every row of a table of the schema, its amounts read as Money so that both engines print them
// alike, sorted.
QStringList TableRows(TDbConnection &db, const TDbTable &table)
{
    QStringList names;
    for (const TDbColumn &column : table.columns)
        names.append(column.name);
    QSqlQuery query = db.exec(U("SELECT ") + names.join(U(", ")) + U(" FROM ") + table.name);
    QStringList rows;
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < table.columns.size(); ++i) {
            const QVariant value = query.value(i);
            if (value.isNull())
                values.append(U("<null>"));
            else if (table.columns[i].type == TDbType::Money)
                values.append(MoneyFromDbValue(value).toString());
            else
                values.append(value.toString());
        }
        rows.append(values.join(u'|'));
    }
    rows.sort();
    return rows;
}

// An older layout's database file, as the file engine's first versions wrote it: users in
// sec_Users with plain passwords and no unique names, tenants without the later columns and
// with one the current schema dropped, a table the current schema does not have.
const char *const kOldLayout[] = {
    "CREATE TABLE sec_Users (User_id Integer, User_name VarChar(50), User_pass VarChar(30))",
    // Ids 1 to 3 are the numbers a new database gives its administrators group and user.
    "INSERT INTO sec_Users VALUES (1, 'ali', 'pw1')",
    "INSERT INTO sec_Users VALUES (2, 'sara', '')",
    "INSERT INTO sec_Users VALUES (3, 'omar', 'x9')",
    "INSERT INTO sec_Users VALUES (4, 'ALI', 'dup')", // the same name as user 1, in other letters
    "CREATE TABLE Tenants (Tenant_id Integer, Name_a VarChar(50), Old_code VarChar(10), Debits Money)",
    "INSERT INTO Tenants VALUES (1, 'Alpha', 'k1', 12.5)",
    "INSERT INTO Tenants VALUES (2, '', '', NULL)",
    "INSERT INTO Tenants VALUES (2, 'Twice', 'k2', 3)", // a key already taken
    "INSERT INTO Tenants VALUES (3, NULL, NULL, 0)",
    "CREATE TABLE Settings (Setting_id Integer, Setting_name VarChar(50), Setting_value VarChar(128))",
    "INSERT INTO Settings VALUES (100, 'SetupData.FirmInfo.FirmName', 'Old firm')",
    "CREATE TABLE Old_notes (Note_id Integer, Body Text)",
    "INSERT INTO Old_notes VALUES (1, 'kept nowhere')",
};

class MigrationTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override { SetDbLifeHooks({}); }
    void TearDown() override { SetDbLifeHooks({}); }

    // A database file of the older layout (statements run on a new file); its path.
    QString oldFile(const QStringList &statements)
    {
        TDbParams params;
        params.engine = DbEngine::Sqlite;
        params.dataPath = m_sources.path() + u'/';
        params.databaseName = U("old");
        {
            TDbConnection db(params, TDbOpenMode::CreateFile);
            for (const QString &statement : statements)
                db.exec(statement);
        }
        return TSqliteDialect::databaseFile(params);
    }

    QStringList oldLayout() const
    {
        QStringList statements;
        for (const char *statement : kOldLayout)
            statements.append(U(statement));
        return statements;
    }

    TMMConnectionSettings target(const QString &name)
    {
        TMMConnectionSettings settings;
        QString error;
        EXPECT_TRUE(DatabaseSettings(GetParam(), m_targets.path() + U("/"), name, settings, &error))
            << error.toStdString();
        return settings;
    }

    TMigrationResult migrate(const QString &file, const TMMConnectionSettings &settings)
    {
        return GetParam() == DbEngine::Sqlite ? CopyJetToNewJet(file, settings) : MigrateJetToSql(file, settings);
    }

    ProgramFolderScope m_folder;
    QTemporaryDir m_sources;
    QTemporaryDir m_targets;
};

TEST_P(MigrationTest, OldLayoutArrivesWithUsersRenumberedAndEveryLossCounted)
{
    const QString file = oldFile(oldLayout());
    const QByteArray before = FileHash(file);
    const TMMConnectionSettings settings = target(UniqueDatabaseName());
    DatabaseCleanup cleanup(settings);

    QList<TDbProgress> progress;
    SetProgressHook([&progress](const TDbProgress &report) { progress.append(report); });
    const TMigrationResult result = migrate(file, settings);
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(FileHash(file), before) << "the source file was written";
    // One progress window, a step per table of the new database, closed at the end.
    ASSERT_GE(progress.size(), 3);
    EXPECT_EQ(progress.front().text, U("Please wait until database Transfer."));
    EXPECT_EQ(progress.front().step, 0);
    EXPECT_EQ(progress.front().steps, DatabaseSchema().tables.size());
    EXPECT_TRUE(progress.back().finished);
    for (qsizetype i = 1; i + 1 < progress.size(); ++i)
        EXPECT_GT(progress[i].step, progress[i - 1].step);

    EXPECT_EQ(result.tables, 2); // Tenants and Settings
    EXPECT_EQ(result.rows, 3 + 1 + 2 + 3);
    ASSERT_EQ(result.skippedRows.size(), 2) << result.skippedRows.join(u'\n').toStdString();
    EXPECT_TRUE(result.skippedRows[0].startsWith(U("Tenants row 3: "))) << result.skippedRows[0].toStdString();
    EXPECT_TRUE(result.skippedRows[1].startsWith(U("sec_Users row 4: "))) << result.skippedRows[1].toStdString();
    EXPECT_EQ(result.skippedColumns, (QStringList{U("Tenants.Old_code"), U("Old_notes.Note_id"), U("Old_notes.Body")}));
    for (const QString &line : result.skippedRows + result.skippedColumns) {
        EXPECT_TRUE(result.message.contains(line)) << line.toStdString();
        EXPECT_TRUE(m_folder.dailyLog().contains(line)) << line.toStdString();
    }
    EXPECT_TRUE(result.message.startsWith(U("Migration process completed\nTables: 2, rows: 9, rows left out: 2, "
                                            "columns left out: 3")))
        << result.message.toStdString();

    Tx11AdoConnection connection(ParamsOf(settings));
    connection.OpenConnection();
    TDbConnection &db = connection.connection();
    // The group and its administrator come after the highest old id; the old users keep theirs.
    EXPECT_EQ(QueryRows(db, U("SELECT User_id, Parent_id, User_name, Features FROM secUsers ORDER BY User_id")),
              (QStringList{U("1|5|ali|4095"), U("2|5|sara|4095"), U("3|5|omar|4095"),
                           U("5|0|Administratorالادارة|4095"), U("6|5|Admin|4095")}));
    struct Login
    {
        int user;
        QString password;
    };
    const Login logins[] = {{1, U("pw1")}, {3, U("x9")}, {6, DefaultAdminPassword()}};
    for (const Login &login : logins) {
        const QString hash =
            db.scalar(U("SELECT Pass_hash FROM secPasswords WHERE User_id = ?"), {login.user}).toString();
        EXPECT_TRUE(VerifyPassword(login.password, hash)) << login.user;
        EXPECT_EQ(db.scalar(U("SELECT User_pass FROM secUsers WHERE User_id = ?"), {login.user}).toString(),
                  StoredPasswordToken());
    }
    // An empty password stays empty: no hash that some password would match.
    EXPECT_EQ(QueryRows(db, U("SELECT User_pass FROM secUsers WHERE User_id = 2")), QStringList{QString()});
    EXPECT_EQ(db.scalar(U("SELECT COUNT(*) FROM secPasswords WHERE User_id = 2")).toInt(), 0);

    EXPECT_EQ(QueryRows(db, U("SELECT Tenant_id, Name_a FROM Tenants ORDER BY Tenant_id")),
              (QStringList{U("1|Alpha"), U("2|"), U("3|<null>")}));
    EXPECT_EQ(MoneyFromDbValue(db.scalar(U("SELECT Debits FROM Tenants WHERE Tenant_id = 1"))).toString(), U("12.5"));
    // The old Settings replace the new database's rows; the old file had no identity, so the new
    // database takes the digits of the folder its files were kept in.
    TDbParams source;
    source.engine = DbEngine::Sqlite;
    source.dataPath = m_sources.path() + u'/';
    source.databaseName = U("old");
    EXPECT_EQ(QueryRows(db, U("SELECT Setting_id, Setting_value FROM Settings ORDER BY Setting_id DESC")),
              (QStringList{U("100|Old firm"), U("30|") + EarlierDatabaseDigits(source)}));
}

// A migration that stops leaves no new database, and never touches one that was there before.
TEST_P(MigrationTest, FailuresLeaveNoNewDatabase)
{
    struct Case
    {
        const char *name;
        QStringList source; // empty: no source file
        bool targetExists;
        const char *reason; // a part of the message
    };
    const Case cases[] = {
        {"old users without their passwords",
         {U("CREATE TABLE Tenants (Tenant_id Integer)"), U("INSERT INTO Tenants VALUES (1)"),
          U("CREATE TABLE sec_Users (User_id Integer, User_name VarChar(50))")},
         false,
         "Error While Converting Database, Migrated Data will be deleted."},
        {"no source file", {}, false, "The database does not exist"},
        {"a target that exists", {U("CREATE TABLE Tenants (Tenant_id Integer)")}, true, "already exists"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = c.source.isEmpty() ? m_sources.path() + U("/missing.db") : oldFile(c.source);
        TMMConnectionSettings settings = target(UniqueDatabaseName());
        DatabaseCleanup cleanup(settings);
        if (c.targetExists) {
            QString error;
            ASSERT_TRUE(GetParam() == DbEngine::Sqlite ? CreateJetDatabase(settings, &error)
                                                       : CreateSqlDatabase(settings, &error))
                << error.toStdString();
        }
        const TMigrationResult result = migrate(file, settings);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.message.contains(U(c.reason))) << result.message.toStdString();
        EXPECT_EQ(DatabaseExists(settings), c.targetExists);
        QFile::remove(file);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, MigrationTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);

// A populated database of the file engine, made through the server's own postings, onto the
// database server: every table equal row for row, and the ledgers still their recomputation.
class PopulatedMigrationTest : public AccountingTest
{};

QVariantMap Voucher(int type, int date, int payMethod, int user, const QVariant &debits, const QVariant &credits,
                    int tenant = 0, int lease = 0)
{
    return VoucherValues(type, date, payMethod, user, debits, credits, tenant, lease);
}

TEST_P(PopulatedMigrationTest, EveryTableArrivesRowForRowOnTheServerEngine)
{
    Seed(QStringList{U("INSERT INTO Tenants (Tenant_id, Name_a) VALUES (5, 'Tenant five')"),
                     U("INSERT INTO Tenants (Tenant_id, Name_a) VALUES (6, 'Tenant six')")}
         + LeasePlacesSql());
    SetTaxRates(U("15"), U("2.5"), U("0"));
    const std::pair<const char *, QString> steps[] = {
        {"a lease",
         Insert(
             U("Lease"),
             LeaseValues(
                 1, 5, 1,
                 {{U("Trans_Date"), 20240105}, {U("Rental_Val"), 1000}, {U("Rental_Total_A_Tax"), U("1175.1234")}}))},
        {"a second lease",
         Insert(U("Lease"),
                LeaseValues(2, 6, 2,
                            {{U("Trans_Date"), 20240201}, {U("Rental_Val"), 700}, {U("Rental_Total_A_Tax"), 805}}))},
        {"a collection", Insert(U("Vouchers"), Voucher(0, 20240110, 0, 1, 0, 600, 5, 1))},
        {"a collection by cheque", Insert(U("Vouchers"), Voucher(0, 20240202, 1, 1, 0, U("450.75"), 6, 2))},
        {"a deposit", Insert(U("Vouchers"), Voucher(3, 20240301, 0, 1, 0, 500, 0, 0))},
        {"an outlay", Insert(U("Vouchers"), Voucher(1, 20240310, 0, 1, 100, 0, 5, 1))},
        {"an insurance collection", Insert(U("Vouchers"), Voucher(5, 20240111, 0, 1, 0, 2000, 5, 1))},
        {"a service",
         Insert(U("Bills_c"),
                {{U("Unit_ID"), 1},
                 {U("Row_id"), 1},
                 {U("Lease_ID"), 1},
                 {U("Service_date"), 20240201},
                 {U("Qty"), 2},
                 {U("Cost"), 50},
                 {U("Added_Tax_amount"), U("7.5")}})},
        {"a damage",
         Insert(U("Damages"),
                {{U("Unit_ID"), 1},
                 {U("Damage_id"), 1},
                 {U("Lease_ID"), 2},
                 {U("Damage_date"), 20240402},
                 {U("Qty"), 1},
                 {U("Cost"), 80}})},
    };
    for (const auto &[what, error] : steps)
        ASSERT_EQ(error, QString()) << what;
    ASSERT_EQ(Faults(), QString());

    TMMConnectionSettings settings;
    QString error;
    ASSERT_TRUE(DatabaseSettings(DbEngine::Postgres, QString(), UniqueDatabaseName(), settings, &error))
        << error.toStdString();
    DatabaseCleanup cleanup(settings);
    // The source has an identity (as every database the server opened): it comes along.
    EXPECT_TRUE(IsDatabaseIdentity(EnsureDatabaseIdentity(*m_db.connect())));
    // The session's connection stays open: the copy is taken from a database in use.
    const TMigrationResult result = MigrateJetToSql(TSqliteDialect::databaseFile(m_db.params()), settings);
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(result.skippedRows, QStringList());
    EXPECT_EQ(result.skippedColumns, QStringList());

    std::unique_ptr<TDbConnection> source = m_db.connect();
    TDbConnection target(ParamsOf(settings));
    int ledgerRows = 0;
    for (const TDbTable &table : DatabaseSchema().tables) {
        SCOPED_TRACE(table.name.toStdString());
        const QStringList rows = TableRows(*source, table);
        EXPECT_EQ(TableRows(target, table), rows);
        if (table.name.endsWith(U("_ledger")))
            ledgerRows += rows.size();
    }
    EXPECT_GT(ledgerRows, 0);
    EXPECT_EQ(AccountingDifferences(target), QStringList());
    EXPECT_EQ(LedgerRuleFaults(target), QStringList());
    const QString balance = U("SELECT SUM(Debits) - SUM(Credits) FROM Tenants");
    EXPECT_EQ(MoneyFromDbValue(target.scalar(balance)), MoneyFromDbValue(source->scalar(balance)));
}

INSTANTIATE_TEST_SUITE_P(FileEngineSource, PopulatedMigrationTest, ::testing::Values(DbEngine::Sqlite), EngineName);

} // namespace
