/*
 * Exercises the routines that create, open, compact, attach and drop databases, checking both what
 * they return and what they leave behind on disk, on the server and in the daily log. Most tests
 * follow one path: DatabaseSettings fills a settings record, a create routine makes the database
 * from it, and ConnectToDatabase later finds it by name through stored settings. The hooks for
 * questions, progress and backups outlive a single test, so the fixtures that set them also reset
 * them. Leases and maintenance objects share a registry that decides who may use a database at a
 * given moment.
 */
#include "core/Common_Types.h"
#include "core/Common_Types_Setup.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "db/DbConnection.h"
#include "db/DbConnectionPool.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"
#include "db/SqliteDialect.h"
#include "server/User_Security.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Database_Identity.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Setup.h"
#include "server/security/PasswordHash.h"
#include "server/security/User_Accounts.h"
#include "server/storage/ConnectionRegistry.h"
#include "server/storage/DBConnectionModule.h"
#include "server/storage/DBConnectionModule_Create.h"
#include "server/storage/DBConnectionModule_Files.h"
#include "server/storage/DBConnectionModule_Hooks.h"
#include "server/storage/DB_Upgrade.h"
#include "support/DbLifeTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vhtest;

namespace {

// Several literals hold Arabic text, so they are decoded as UTF-8 and not as Latin-1.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// The rows of a query, each as its values joined by "|" (null as "<null>").
QStringList Rows(TDbConnection &db, const QString &sql)
{
    QSqlQuery query = db.exec(sql);
    QStringList rows;
    while (query.next()) {
        QStringList values;
        // The column count comes from the result itself, so a query may select as many columns as
        // it likes. Null needs its own marker because toString() would turn both a null and an
        // empty text into "".
        for (int i = 0; i < query.record().count(); ++i)
            values.append(query.value(i).isNull() ? U("<null>") : query.value(i).toString());
        // A "|" inside a value is not escaped, so a row can be split again only while the data
        // holds none: "2|1|Admin" gives three fields.
        rows.append(values.join(u'|'));
    }
    return rows;
}

// Test databases on either engine, made through the routines under test.
class DbLifeTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    // An empty hook set before and after each test keeps a hook of one test out of the next. This
    // matters because some hooks capture local variables by reference, which are gone once the
    // test body ends.
    void SetUp() override { SetDbLifeHooks({}); }
    void TearDown() override { SetDbLifeHooks({}); }

    // Uses EXPECT and not ASSERT, since a function that returns a value cannot contain ASSERT.
    // Names that are not plain, such as "../x", are expected to get through this step; they are
    // refused by the create, drop and attach routines.
    TMMConnectionSettings settingsFor(const QString &name)
    {
        TMMConnectionSettings settings;
        QString error;
        EXPECT_TRUE(DatabaseSettings(GetParam(), dataFolder(), name, settings, &error)) << error.toStdString();
        return settings;
    }

    // Takes the settings by reference because the server branch changes them: InitUSerData is set
    // so that the server routine writes the first users. The file branch leaves the flag alone, as
    // a new file gets its default administrator anyway.
    bool create(TMMConnectionSettings &settings, QString *error)
    {
        if (GetParam() == DbEngine::Sqlite)
            return CreateJetDatabase(settings, error);
        settings.InitUSerData = true;
        return CreateSqlDatabase(settings, error);
    }

    // The same through the interactive routines, which report their steps.
    bool createShowing(TMMConnectionSettings &settings, QString *error)
    {
        if (GetParam() == DbEngine::Sqlite)
            return CreateJetDatabaseShowing(settings, error);
        settings.InitUSerData = true;
        return CreateSqlDatabaseShowing(settings, error);
    }

    // The server routine takes the database to drop as a separate argument, next to the settings
    // that say how to reach the server; here both name the same database.
    bool drop(const TMMConnectionSettings &settings, QString *error)
    {
        if (GetParam() == DbEngine::Sqlite)
            return DropJetDatabase(settings, error);
        return DropSqlDatabase(settings.DatabaseNAme, settings, error);
    }

    // The file engine's data folder: a sub-folder of the temporary one, so that a file that
    // escaped it would still be found.
    QString dataFolder() const { return m_data.path() + U("/data"); }

    // The names of the server's databases, or every file below the temporary folder.
    QStringList databaseNames()
    {
        if (GetParam() == DbEngine::Sqlite) {
            QStringList names;
            // Starts at the temporary folder and not at dataFolder(), so a file made for "../x"
            // one level up is listed too. Folders are included, so that a refused creation leaving
            // only a new folder behind also changes the list.
            QDirIterator files(m_data.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                               QDirIterator::Subdirectories);
            while (files.hasNext())
                names.append(files.next());
            // QDirIterator promises no order, and callers compare one list with an earlier one.
            names.sort();
            return names;
        }
        TDbParams params;
        QString error;
        EngineParams(DbEngine::Postgres, QString(), params, &error);
        // A PostgreSQL session must be connected to some database, so the maintenance database is
        // used; the list then does not depend on a test database existing.
        params.databaseName = params.maintenanceDatabase;
        // In the LIKE pattern an underscore stands for one arbitrary character. The backslash,
        // doubled for C++, makes it literal, so a name such as "vhtestdata" stays in the list
        // while "vhtest_1" is left out.
        TDbConnection db(params);
        // Other test programs make and drop their own throwaway databases on the shared cluster
        // at the same time; only the rest can tell what this test made.
        return Rows(db, U("SELECT datname FROM pg_database WHERE datname NOT LIKE 'vhtest\\_%' ORDER BY datname"));
    }

    ProgramFolderScope m_folder;
    // QTemporaryDir deletes its folder with its contents on destruction, and each test gets a new
    // fixture object, so database files do not carry over between tests.
    QTemporaryDir m_data;
};

// Every TEST_P of this fixture runs once per engine; EngineName supplies the part of the test name
// that tells the runs apart.
INSTANTIATE_TEST_SUITE_P(Engines, DbLifeTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);

// ---------------------------------------------------------------------------------------------
// Creating, connecting, dropping
// ---------------------------------------------------------------------------------------------

TEST_P(DbLifeTest, CreatesWithTheFirstUsersConnectsByNameAndDrops)
{
    TMMConnectionSettings settings = settingsFor(UniqueDatabaseName());
    const QString name = settings.DatabaseNAme;
    // Declared before the creation because a failing ASSERT returns from the test at once; the
    // object is then still destroyed on that way out.
    const DatabaseCleanup cleanup(settings);
    QList<TDbProgress> progress;
    SetProgressHook([&progress](const TDbProgress &report) { progress.append(report); });
    QString error;
    ASSERT_TRUE(createShowing(settings, &error)) << error.toStdString();
    // Guards first() and last(), which need a non-empty list, and asks for two reports because the
    // opening one (step 0) and the finished one must be separate.
    ASSERT_GE(progress.size(), 2);
    EXPECT_EQ(progress.first().step, 0);
    EXPECT_TRUE(progress.last().finished);
    EXPECT_EQ(progress.last().step, progress.last().steps) << "every announced step was reported";
    // ConnectToDatabase receives only a name, so the settings that lead to the engine and the
    // place must be stored before it is called.
    WriteServerDBSettings(settings);

    Tx11AdoConnection connection;
    TConnectionLease lease;
    ASSERT_TRUE(ConnectToDatabase(name, connection, &lease));
    EXPECT_EQ(LastOpenedEngineType(), settings.EngineType);
    EXPECT_EQ(CurrentConnectionSettings().DatabaseNAme, name);
    EXPECT_TRUE(lease.isAttached());
    // The count is one of attached leases, not of open engine connections, so passing the lease to
    // ConnectToDatabase is what makes it 1 here.
    EXPECT_EQ(OpenConnectionCount(ParamsOf(settings)), 1);
    EXPECT_TRUE(IsDatabaseCompatible(connection));

    TDbConnection &db = connection.connection();
    const QStringList users = Rows(db,
                                   U("SELECT User_id, Parent_id, User_name, User_pass, Features FROM secUsers "
                                     "ORDER BY User_id"));
    // An ASSERT, since the next checks index both rows. The first row is the administrators' group
    // with parent 0; the second is the user, whose parent is that group's id 1.
    ASSERT_EQ(users.size(), 2);
    EXPECT_EQ(users[0], U("1|0|Administratorالادارة|<null>|4095"));
    // Field 3 is User_pass. It must hold the fixed token, while the hash itself sits in
    // secPasswords under the same user id, 2.
    const QStringList admin = users[1].split(u'|');
    EXPECT_EQ(admin.mid(0, 3), (QStringList{U("2"), U("1"), U("Admin")}));
    EXPECT_EQ(admin[4], U("4095"));
    EXPECT_EQ(admin[3], StoredPasswordToken()) << "the hash is kept apart";
    EXPECT_EQ(Rows(db, U("SELECT User_id FROM secPasswords")), QStringList{U("2")});
    EXPECT_TRUE(VerifyPassword(DefaultAdminPassword(), db.scalar(U("SELECT Pass_hash FROM secPasswords")).toString()));
    // The low ids are compared as one complete list, so a setting added below 30 fails here until
    // the list is extended. Row 30 differs from database to database and is therefore read on its
    // own.
    EXPECT_EQ(Rows(db,
                   U("SELECT Setting_id, Setting_name, Setting_value FROM Settings WHERE Setting_id < 30 "
                     "ORDER BY Setting_id")),
              (QStringList{U("1|Version|") + AppVersion(), U("3|DoBackup|False"), U("4|BackupPath|BackUp/"),
                           U("5|BackupCount|1"), U("6|BackupLastDate|0")}));
    // An identity of its own.
    const QStringList identity = Rows(db, U("SELECT Setting_name, Setting_value FROM Settings WHERE Setting_id = 30"));
    ASSERT_EQ(identity.size(), 1);
    EXPECT_TRUE(identity[0].startsWith(U("Database_identity|")));
    // section(u'|', 1) takes everything after the first bar, so the whole value is tested even if
    // it held a bar itself.
    EXPECT_TRUE(IsDatabaseIdentity(identity[0].section(u'|', 1))) << identity[0].toStdString();
    // The client's rows are there from the start, for a first user without the settings rights.
    EXPECT_EQ(Rows(db, U("SELECT COUNT(*) FROM Settings WHERE Setting_id >= 100")),
              QStringList{QString::number(ClientSettingIds().size())});
    // Only the file engine has a database file whose permissions this process can look up; the
    // server keeps its storage to itself.
    if (GetParam() == DbEngine::Sqlite) {
        EXPECT_EQ(UnixPermissions(TSqliteDialect::databaseFile(ParamsOf(settings))), kOwnerOnly);
    }

    // On a case-sensitive file system the upper-case name would be a different file, so the create
    // routine has to compare names without regard to case to find the existing one.
    TMMConnectionSettings again = settingsFor(name.toUpper());
    EXPECT_FALSE(create(again, &error)) << "a database of that name, in any letter case, exists";
    EXPECT_TRUE(error.contains(U("already exists"))) << error.toStdString();
    EXPECT_EQ(Rows(db, U("SELECT COUNT(*) FROM secUsers")), QStringList{U("2")}) << "the existing one is untouched";

    // The connection closes before the lease is given up, so the registry never counts the
    // database as free while it is still open. Both come before the drop, because PostgreSQL
    // refuses to drop a database that has sessions.
    connection.Close();
    lease.detach();
    ASSERT_TRUE(drop(settings, &error)) << error.toStdString();
    // The stored settings still name the dropped database. Connecting must fail and not bring it
    // back, which matters for SQLite, whose default open mode makes an empty file when none
    // exists.
    EXPECT_FALSE(DatabaseExists(settings));
    EXPECT_FALSE(ConnectToDatabase(name, connection));
}

// At its start the server checks the server engine of its settings: the role logs in and may
// make databases and roles, and the connections it may open are set against the sessions it lets
// hold connections at once. The file engine has nothing to check.
TEST_P(DbLifeTest, StartChecksOfTheServerEngine)
{
    TMMConnectionSettings settings = settingsFor(UniqueDatabaseName());
    // The database named here is never created: the checks concern the server and the role, and
    // they must not complain that it is absent.
    WriteServerDBSettings(settings);
    if (GetParam() == DbEngine::Sqlite) {
        EXPECT_TRUE(ServerEngineStartChecks(100000).isEmpty());
        return;
    }
    // sessionPlaces is how many sessions may hold connections at once; tooFew tells whether the
    // finding must advise raising the server's limit.
    struct Case
    {
        const char *name;
        int sessionPlaces;
        bool tooFew;
    };
    // 100000 places are expected to exceed the connections the test server allows, and 1 to fit
    // within them. 0 sets no bound on the sessions, so there is nothing to compare and no advice
    // is due.
    const Case cases[] = {
        {"more sessions than connections", 100000, true}, {"fewer", 1, false}, {"no limit", 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList findings = ServerEngineStartChecks(c.sessionPlaces);
        // The finding about the role's connections is reported in every case, also when they
        // suffice. So the number of findings stays 1, and only the advice in the text tells the
        // cases apart.
        ASSERT_EQ(findings.size(), 1) << "the tests' role may create databases and roles: "
                                      << findings.join(u'\n').toStdString();
        EXPECT_TRUE(findings[0].contains(U("connections for the role ") + settings.SQLUsr))
            << findings[0].toStdString();
        EXPECT_EQ(findings[0].contains(U("Raise max_connections or lower SessionDbConnections")), c.tooFew)
            << findings[0].toStdString();
    }

    // With a wrong password the checks cannot log in, so what depends on a session is not reported
    // and one finding remains. It names the host without the port: section(u':', 0, 0) turns
    // "dbhost:6543" into "dbhost".
    settings.SQlpasswrd = U("not the password");
    WriteServerDBSettings(settings);
    const QStringList refused = ServerEngineStartChecks(1);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].startsWith(U("Cannot reach PostgreSQL at ") + settings.ServerName.section(u':', 0, 0)))
        << refused[0].toStdString();
}

// A database name becomes a file name on one engine and an identifier on the other, where CREATE
// DATABASE cannot take it as a bound value. So each routine has to check the name itself, and the
// list of databases taken before and after must be the same.
TEST_P(DbLifeTest, RefusesNamesThatAreNotPlainAndMakesNothing)
{
    const QStringList before = databaseNames();
    struct Case
    {
        // reason is a fragment of the English message, enough to tell the empty name from a
        // forbidden character.
        const char *name;
        QString databaseName;
        const char *reason;
    } cases[] = {
        {"parent folder", U("../x"), "may hold only"},
        {"closing bracket", U("a]b"), "may hold only"},
        {"empty", QString(), "is empty"},
        {"folder separator", U("x/y"), "may hold only"},
        {"dot", U("a.b"), "may hold only"},
        {"blank", U("a b"), "may hold only"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMMConnectionSettings settings = settingsFor(c.databaseName);
        QString error;
        EXPECT_FALSE(create(settings, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        EXPECT_FALSE(drop(settings, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        if (GetParam() == DbEngine::Postgres) {
            // The path passed as the dump is a folder. The expected reason is still the name, so
            // the name has to be checked before the dump is looked at.
            EXPECT_FALSE(AttachSqlDatabase(c.databaseName, m_folder.path(), settings, &error));
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        }
        Tx11AdoConnection connection;
        // An empty name is no error for ConnectToDatabase: it asks for the default database and
        // would start the first-start questions, so that case is left out.
        if (!c.databaseName.isEmpty()) {
            EXPECT_FALSE(ConnectToDatabase(c.databaseName, connection));
        }
    }
    EXPECT_EQ(databaseNames(), before);

    // Set only after the loop, which compares English phrases; from here on the messages come in
    // Arabic.
    const ReadingOrderScope arabic(true);
    EXPECT_TRUE(AnyArabicChar(PlainDatabaseNameError(U("../x"))));
    EXPECT_TRUE(PlainDatabaseNameError(U("شركة_النور-(2)")).isEmpty()) << "Arabic letters, digits, _ - ( ) pass";
}

// A script is not one transaction: the statements before the failing one keep their effect, and
// those after it are not run.
TEST_P(DbLifeTest, RunSqlScriptStopsAtTheFirstFailureAndLogsIt)
{
    TestDatabase database(GetParam());
    ASSERT_TRUE(database.error().isEmpty()) << database.error().toStdString();
    Tx11AdoConnection connection(database.params());
    EXPECT_FALSE(RunSqlScript(connection, U("CREATE TABLE a (x INT)"))) << "the connection is closed";
    connection.OpenConnection();

    // The first statement makes table a, the second fails on a missing table, and the third is not
    // reached. So a exists afterwards and b does not.
    EXPECT_FALSE(RunSqlScript(connection,
                              U("CREATE TABLE a (x INT); INSERT INTO nosuch VALUES (1);\n"
                                "CREATE TABLE b (x INT)")));
    TDbConnection &db = connection.connection();
    EXPECT_TRUE(db.dialect().tableExists(db, U("a")));
    EXPECT_FALSE(db.dialect().tableExists(db, U("b")));
    const QString log = m_folder.dailyLog();
    // The log entry holds the failing statement without its semicolon, then a CRLF and a rule of
    // dashes, so the text to search for must use the same line ending.
    EXPECT_TRUE(log.contains(U(":INSERT INTO nosuch VALUES (1)\r\n") + QString(30, u'-'))) << log.toStdString();
    // Creating b now succeeds, which also shows that the earlier failure left the connection
    // usable and that a closing semicolon does not count as another, empty statement.
    EXPECT_TRUE(RunSqlScript(connection, U("CREATE TABLE b (x INT);")));
}

// A creation whose first users cannot be written used to report success and leave the half-made
// database behind. (A new file always gets the default administrator, so only the server engine
// can be made to fail this way.)
TEST(ServerDatabaseCreationTest, FailedCreationLeavesNothingBehind)
{
    const ProgramFolderScope folder;
    TMMConnectionSettings settings;
    QString error;
    // The folder argument is empty because the server engine has no data folder of its own.
    ASSERT_TRUE(DatabaseSettings(DbEngine::Postgres, QString(), UniqueDatabaseName(), settings, &error))
        << error.toStdString();
    const DatabaseCleanup cleanup(settings);
    settings.InitUSerData = true;
    settings.AdminGroupName = U("Admin");
    // Group and user both go into secUsers.User_name, so "ADMIN" collides with "Admin" while the
    // first users are being written. By then the database exists, which makes the create routine
    // remove its own work.
    settings.AdminUserName = U("ADMIN"); // user names are unique regardless of letter case
    EXPECT_FALSE(CreateSqlDatabase(settings, &error));
    EXPECT_TRUE(error.startsWith(U("Error While Creating Database."))) << error.toStdString();
    EXPECT_FALSE(DatabaseExists(settings));
    EXPECT_TRUE(folder.dailyLog().contains(U("Error While Creating Database.")));
}

// ---------------------------------------------------------------------------------------------
// Names and parameters
// ---------------------------------------------------------------------------------------------

TEST(DbParamsFromSettingsTest, ServerNamesLoginsAndFolders)
{
    struct Case
    {
        const char *name;
        TMMDBEnginType engine;
        const char *serverName;
        bool integrated;
        const char *host;
        int port;
        const char *user;
    } cases[] = {
        {"host alone", etSQLServer, "db.firm.local", false, "db.firm.local", 5432, "clerk"},
        {"host and port", etSQLServer, "10.0.0.5:6543", false, "10.0.0.5", 6543, "clerk"},
        {"bracketed address and port", etSQLServer, "[::1]:6000", false, "::1", 6000, "clerk"},
        {"bare address with colons", etSQLServer, "::1", false, "::1", 5432, "clerk"},
        {"integrated security sends no login", etSQLServer, "localhost", true, "localhost", 5432, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMMConnectionSettings settings;
        settings.EngineType = c.engine;
        // The blanks around the name must be trimmed; the parameters are expected to hold "firm".
        settings.DatabaseNAme = U(" firm ");
        settings.ServerName = U(c.serverName);
        // When this flag is set, the user name and password filled in below must stay out of the
        // parameters, although the settings still hold them.
        settings.Persist_Security_Info = c.integrated;
        settings.SQLUsr = U("clerk");
        settings.SQlpasswrd = U("secret");
        const TDbParams params = DbParamsFromSettings(settings);
        EXPECT_EQ(params.engine, DbEngine::Postgres);
        EXPECT_EQ(params.databaseName, U("firm"));
        EXPECT_EQ(params.host, U(c.host));
        EXPECT_EQ(params.port, c.port);
        EXPECT_EQ(params.userName, U(c.user));
        EXPECT_EQ(params.password.isEmpty(), c.integrated);
    }
    TMMConnectionSettings file;
    file.EngineType = etAccess;
    file.DatabaseNAme = U("firm");
    file.DataPath = U("/srv/dbs/");
    const TDbParams params = DbParamsFromSettings(file);
    EXPECT_EQ(params.engine, DbEngine::Sqlite);
    EXPECT_EQ(params.dataPath, U("/srv/dbs/"));
    // etNone stands for no engine, so there are no parameters to return; the conversion throws and
    // does not fall back to one of the engines.
    file.EngineType = etNone;
    EXPECT_THROW(DbParamsFromSettings(file), Exception);
}

// ---------------------------------------------------------------------------------------------
// The default database at start-up
// ---------------------------------------------------------------------------------------------

class DefaultDatabaseTest : public ::testing::Test
{
protected:
    // Each hook notes its call in m_calls, so a test can compare exactly what the user would have
    // been asked and in which order. The language hook answers true, which selects right-to-left,
    // and the confirm hook answers No, so no test proceeds past a question unless it sets another
    // hook.
    void SetUp() override
    {
        SetDbLifeHooks({});
        SetAskLanguageHook([this] {
            m_calls.append(U("language"));
            return std::optional<bool>(true);
        });
        // m_wizardResult is read when the wizard runs, not when the hook is set, so a test can
        // supply the answer after SetUp.
        SetNewConnectionWizardHook([this] {
            m_calls.append(U("wizard"));
            return m_wizardResult;
        });
        SetConfirmHook([this](const QString &question) {
            m_calls.append(U("confirm:") + question);
            return false;
        });
    }
    // The hooks hold a pointer to this fixture, so they have to go before it is destroyed.
    void TearDown() override { SetDbLifeHooks({}); }

    // A new database file in the data folder, not yet known to any settings file.
    TMMConnectionSettings newDatabase(const QString &name)
    {
        TMMConnectionSettings settings;
        QString error;
        EXPECT_TRUE(DatabaseSettings(DbEngine::Sqlite, m_data.path(), name, settings, &error));
        EXPECT_TRUE(CreateJetDatabase(settings, &error)) << error.toStdString();
        return settings;
    }

    QString iniText(const char *section, const char *key) { return ReadIni(U(section), U(key)).toString(); }

    ProgramFolderScope m_folder;
    QTemporaryDir m_data;
    // Left-to-right order gives English messages to compare with, and it makes a later switch to
    // right-to-left visible.
    const ReadingOrderScope m_order{false};
    QStringList m_calls;
    // While empty, it stands for a wizard that the user cancelled.
    std::optional<TMMConnectionSettings> m_wizardResult;
};

// An empty name asks ConnectToDatabase for the default database. With none configured, the
// language comes before the wizard, so that the wizard can already appear in the chosen language.
TEST_F(DefaultDatabaseTest, FirstStartAsksTheLanguageAndRunsTheWizard)
{
    Tx11AdoConnection connection;
    EXPECT_FALSE(ConnectToDatabase(QString(), connection)) << "the wizard was cancelled";
    EXPECT_EQ(m_calls, (QStringList{U("language"), U("wizard")}));
    EXPECT_TRUE(IsRightToLeft()) << "the language chosen becomes the reading order";
    EXPECT_EQ(iniText("Language", "LastLanguage"), U("1"));
    EXPECT_TRUE(m_folder.dailyLog().contains(U("The specified data source doesn't exist.")));

    // The cancelled attempt left no default database behind, so the second one counts as a first
    // start again and asks both questions once more.
    m_calls.clear();
    m_wizardResult = newDatabase(U("firm"));
    ASSERT_TRUE(ConnectToDatabase(QString(), connection));
    EXPECT_EQ(m_calls, (QStringList{U("language"), U("wizard")}));
    // The wizard only returned settings. Connecting with them must also write the default name, or
    // the next start would ask again.
    EXPECT_EQ(iniText("Connection", "DataSource"), U("firm"));
    EXPECT_EQ(iniText("Settings", "DataSource"), U("firm"));
    EXPECT_EQ(connection.SettingsTableName(), U("Settings"));

    // Configured now: the next start connects without asking anything.
    connection.Close();
    // Emptied so that a question asked during the next attempt cannot be confused with the earlier
    // ones.
    m_calls.clear();
    EXPECT_TRUE(ConnectToDatabase(QString(), connection));
    EXPECT_TRUE(m_calls.isEmpty()) << m_calls.join(u',').toStdString();
}

// The default database is configured, but its file is gone. That is not a first start: the failure
// is logged and a new connection is offered, without the language question.
TEST_F(DefaultDatabaseTest, DefaultDatabaseThatDoesNotOpenOffersANewConnection)
{
    TMMConnectionSettings settings = newDatabase(U("firm"));
    settings.SaveDBSettings();
    WriteIni(U("Connection"), U("DataSource"), U("firm"));
    QFile::remove(TSqliteDialect::databaseFile(ParamsOf(settings)));

    Tx11AdoConnection connection;
    EXPECT_FALSE(ConnectToDatabase(QString(), connection));
    // Because the hook answers No, the wizard does not run; otherwise "wizard" would follow in the
    // list.
    EXPECT_EQ(m_calls, QStringList{U("confirm:Create new connection ")});
    EXPECT_TRUE(m_folder.dailyLog().contains(U("Error in Datbase Connecttion."))) << m_folder.dailyLog().toStdString();
}

// A stored server name without a default database is enough to rule out a first start, so the
// attempt fails quietly: no language, no wizard, no confirmation. The name is stored letter-pair
// encoded.
TEST_F(DefaultDatabaseTest, ServerWithoutDefaultDatabaseDoesNotConnect)
{
    WriteIni(U("Port"), U("ServerName"), LetterPairEncode(U("dbhost")));
    Tx11AdoConnection connection;
    EXPECT_FALSE(ConnectToDatabase(QString(), connection));
    EXPECT_TRUE(m_calls.isEmpty()) << m_calls.join(u',').toStdString();
}

// After connecting, the start-up loads the setup row values and hands them to the backup hook. The
// hook records the version, the database name and whether the connection is open.
TEST_F(DefaultDatabaseTest, StartupLoadsTheSetupAndRunsTheBackup)
{
    m_wizardResult = newDatabase(U("firm"));
    QStringList backups;
    SetAutomaticBackupHook([&backups](const TAppSetupDataRec &setup, const TMMConnectionSettings &settings,
                                      Tx11AdoConnection &connection) {
        backups.append(setup.Version + u'|' + settings.DatabaseNAme + u'|'
                       + (connection.Connected() ? U("open") : U("closed")));
    });
    EXPECT_TRUE(StartupConnect());
    // The backup is handed a closed connection, so the start-up has to let go of the database
    // before it calls the hook.
    EXPECT_EQ(backups, QStringList{AppVersion() + U("|firm|closed")});
    // The value comes from the new database, whose Settings table starts with BackupCount 1.
    EXPECT_EQ(AppSetupData().BackupCount, 1);

    // The server's own data connection is closed: the start-up stops after connecting.
    Tx11AdoConnection serverConnection;
    backups.clear();
    EXPECT_TRUE(StartupConnect(&serverConnection));
    EXPECT_TRUE(backups.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// File-engine routines
// ---------------------------------------------------------------------------------------------

class DatabaseFileTest : public DefaultDatabaseTest
{
protected:
    QString fileOf(const TMMConnectionSettings &settings) { return TSqliteDialect::databaseFile(ParamsOf(settings)); }

    // Fills a table and empties it again, so that the file has free pages to give back.
    void fillAndEmpty(const TMMConnectionSettings &settings)
    {
        // The connection lives only as long as this call, so the later compaction does not find it
        // holding the file.
        TDbConnection db(ParamsOf(settings));
        db.exec(U("CREATE TABLE Bulk (id INT, body TEXT)"));
        {
            // One transaction for all 2000 inserts; without it SQLite would commit, and sync to
            // disk, after every row.
            TDbTransaction transaction(db);
            for (int i = 0; i < 2000; ++i)
                db.exec(U("INSERT INTO Bulk (id, body) VALUES (?, ?)"), {i, QString(400, QChar(u'a' + i % 26))});
            transaction.commit();
        }
        // The ids run from 0 to 1999, so "id > 0" leaves exactly one row to prove that data
        // survives. About 2000 x 400 bytes, some 780 KB, become free pages, which SQLite by
        // default keeps in the file until it is vacuumed.
        db.exec(U("DELETE FROM Bulk WHERE id > 0"));
    }
};

TEST_F(DatabaseFileTest, CompactionReportsTheSizesAndKeepsTheData)
{
    const TMMConnectionSettings settings = newDatabase(U("firm"));
    fillAndEmpty(settings);
    const QString file = fileOf(settings);

    // A session holds the database; compaction asks it to let go.
    auto session = std::make_unique<Tx11AdoConnection>(ParamsOf(settings));
    session->OpenConnection();
    int releaseRequests = 0;
    // The callback is how compaction asks a session to leave. It closes the connection first and
    // detaches second; the other way round, the registry would report the file as free while it
    // was still open. The lambda may name lease inside its own initializer because it runs later.
    TConnectionLease lease([&] {
        ++releaseRequests;
        session.reset();
        lease.detach();
    });
    ASSERT_TRUE(lease.attach(ParamsOf(settings)));

    const TCompactResult result = CompactDatabaseFile(ParamsOf(settings));
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(releaseRequests, 1);
    EXPECT_GT(result.sizeBeforeKb, result.sizeAfterKb);
    // Sizes are in whole KB, rounded down: a file of 41,500 bytes is reported as 40.
    EXPECT_EQ(result.sizeAfterKb, QFileInfo(file).size() / 1024);
    EXPECT_EQ(result.message,
              U("Database size before compaction (%1 KB) and after compaction (%2 KB).")
                  .arg(result.sizeBeforeKb)
                  .arg(result.sizeAfterKb));
    EXPECT_TRUE(m_folder.dailyLog().contains(result.message));
    // The permissions must hold after compaction too, whichever file ends up under the database's
    // name.
    EXPECT_EQ(UnixPermissions(file), kOwnerOnly);
    EXPECT_EQ(QDir(m_data.path()).entryList(QDir::Files), QStringList{U("firm.db")}) << "no copy is left behind";

    // One Bulk row, the one with id 0, and the two first users show that rows were kept and the
    // deleted ones did not return.
    TDbConnection db(ParamsOf(settings));
    EXPECT_EQ(Rows(db, U("SELECT COUNT(*) FROM Bulk")), QStringList{U("1")});
    EXPECT_EQ(Rows(db, U("SELECT COUNT(*) FROM secUsers")), QStringList{U("2")});
}

// Each block sets up one obstacle and removes it at its closing brace, so the next block starts
// with the database free. Whatever the reason for refusal, the file's size and the folder's
// contents must not change.
TEST_F(DatabaseFileTest, CompactionNeedsTheDatabaseAlone)
{
    const TMMConnectionSettings settings = newDatabase(U("firm"));
    const TDbParams params = ParamsOf(settings);
    const qint64 size = QFileInfo(fileOf(settings)).size();
    {
        SCOPED_TRACE("a session that cannot be asked to let go");
        // A lease built without a callback gives the registry no way to ask its holder to leave,
        // so compaction has to refuse.
        TConnectionLease lease;
        ASSERT_TRUE(lease.attach(params));
        const TCompactResult result = CompactDatabaseFile(params, 100);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.message.contains(U("cannot be closed"))) << result.message.toStdString();
    }
    {
        SCOPED_TRACE("a connection the registry does not know");
        TDbConnection other(params);
        // SQLite puts off touching the file until the first statement, so the query makes this
        // connection a real user of it. No lease stands for it, so the registry cannot be what
        // detects it.
        other.exec(U("SELECT COUNT(*) FROM Settings"));
        const TCompactResult result = CompactDatabaseFile(params, 100);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.message.contains(U("Other connections"))) << result.message.toStdString();
    }
    {
        SCOPED_TRACE("no new session while the database is being maintained");
        // While this object lives, new leases are refused. ConnectToDatabase must respect that as
        // well and leave its connection closed, although the settings are valid.
        const TDatabaseMaintenance maintenance(params);
        TConnectionLease lease;
        QString error;
        EXPECT_FALSE(lease.attach(params, &error));
        EXPECT_TRUE(error.contains(U("under maintenance"))) << error.toStdString();
        Tx11AdoConnection connection;
        WriteServerDBSettings(settings);
        EXPECT_FALSE(ConnectToDatabase(U("firm"), connection, &lease));
        EXPECT_FALSE(connection.Connected());
    }
    EXPECT_EQ(QFileInfo(fileOf(settings)).size(), size);
    EXPECT_EQ(QDir(m_data.path()).entryList(QDir::Files), QStringList{U("firm.db")});
}

// CompactJetDatabase takes no parameters: it works on the default database, which the two writes
// below configure.
TEST_F(DatabaseFileTest, CompactionOfTheDefaultDatabaseAsksFirst)
{
    TMMConnectionSettings settings = newDatabase(U("firm"));
    settings.SaveDBSettings();
    WriteIni(U("Connection"), U("DataSource"), U("firm"));

    TCompactResult result = CompactJetDatabase();
    EXPECT_FALSE(result.ok) << "the answer was No";
    // An empty message tells a declined question from a failed compaction, which carries a reason.
    EXPECT_TRUE(result.message.isEmpty());
    EXPECT_EQ(m_calls,
              QStringList{U("confirm:Attempt to compact and repair the database. Please make sure no users "
                            "connected right now.")});

    // Replaces the fixture's hook by one that says yes and records nothing, so m_calls is no
    // longer filled by confirmations.
    SetConfirmHook([](const QString &) { return true; });
    // Switched only now because the question above was compared in English.
    const ReadingOrderScope arabic(true);
    result = CompactJetDatabase();
    EXPECT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(result.message,
              U("حجم قاعدة البيانات قبل الصيانة (%1 KB) وبعد الصيانة (%2 KB).")
                  .arg(result.sizeBeforeKb)
                  .arg(result.sizeAfterKb));
}

// The caller gets a hash whichever way the file keeps the password, so it can verify without
// knowing the difference. "ADMIN" must find the user "Admin", since user names ignore letter case.
TEST_F(DatabaseFileTest, AdministratorPasswordIsReadAsAHash)
{
    const TMMConnectionSettings settings = newDatabase(U("firm"));
    const QString file = fileOf(settings);
    EXPECT_TRUE(VerifyPassword(DefaultAdminPassword(), ReadJetAdminPassword(file, QString(), U("ADMIN"))));

    {
        // A file that still keeps the password letter-pair encoded (made before the hashes moved).
        TDbConnection db(ParamsOf(settings));
        // With the hash row gone and an encoded password in User_pass, the reader has to fall back
        // to the old column and still return something VerifyPassword accepts. The Arabic password
        // shows that the encoding keeps non-Latin letters.
        db.exec(U("DELETE FROM secPasswords"));
        db.exec(U("UPDATE secUsers SET User_pass = ? WHERE User_id = 2"), {LetterPairEncode(U("قديم"))});
    }
    EXPECT_TRUE(VerifyPassword(U("قديم"), ReadJetAdminPassword(file, QString(), U("Admin"))));
    // An unknown user and a missing file both give an empty text and no exception.
    EXPECT_TRUE(ReadJetAdminPassword(file, QString(), U("nobody")).isEmpty());
    EXPECT_TRUE(ReadJetAdminPassword(m_data.path() + U("/missing.db"), QString(), U("Admin")).isEmpty());
    EXPECT_EQ(OpenJetConnection(m_data.path() + U("/firm.sqlite")), nullptr) << "only .db files are databases";

    // Files of this engine carry no password, so the call changes nothing; it reports success and
    // leaves a note in the log.
    EXPECT_TRUE(ChangeJetPassword(file, U("old"), U("new")));
    EXPECT_TRUE(m_folder.dailyLog().contains(U("no password"))) << m_folder.dailyLog().toStdString();
}

// ---------------------------------------------------------------------------------------------
// The connection registry across threads
// ---------------------------------------------------------------------------------------------

TEST(ConnectionRegistryTest, MaintenanceWaitsForASessionOnAnotherThread)
{
    // Leases are only entries in the registry, so no server is contacted and the host may be
    // invented. The parameters serve as the key that brings the lease and the maintenance object
    // together.
    TDbParams params;
    params.engine = DbEngine::Postgres;
    params.host = U("registry-test");
    params.databaseName = U("firm");
    std::atomic<bool> asked{false};
    std::atomic<bool> attached{false};
    std::thread session([&] {
        // The callback only raises a flag, because the maintenance side triggers it while the
        // session's connection belongs to the session's own thread. The flags are atomic since
        // both threads use them.
        TConnectionLease lease([&] { asked = true; });
        lease.attach(params);
        attached = true;
        while (!asked)
            std::this_thread::yield();
        lease.detach(); // the session closes its connection on its own thread, then lets go
    });
    // Waits for the attach; otherwise the count could still be 0, or the maintenance could begin
    // first and turn the lease away.
    while (!attached)
        std::this_thread::yield();
    EXPECT_EQ(OpenConnectionCount(params), 1);

    TDatabaseMaintenance maintenance(params);
    QString error;
    // Returns once the other thread has detached, hence the count of 0 right after. It is an
    // EXPECT because an ASSERT could leave the test before join(), and destroying a thread that is
    // still joinable ends the whole program.
    EXPECT_TRUE(maintenance.releaseConnections(5000, &error)) << error.toStdString();
    EXPECT_EQ(OpenConnectionCount(params), 0);
    session.join();

    // The first maintenance object is still in scope, so this one, for the same database, must not
    // get hold of it.
    const TDatabaseMaintenance second(params);
    EXPECT_FALSE(second.isHeld(&error)) << "one maintenance job at a time";
}

// ---------------------------------------------------------------------------------------------
// The message of a connection refused at a limit
// ---------------------------------------------------------------------------------------------

// A login refused at the database server's connection limit used to answer an empty message:
// the engine's reason is read for the limits it names, in both languages, and its words (the
// engine's "too many clients") never reach the client; any other reason leaves the caller's own
// message.
TEST(ConnectionLimitTextTest, NamesTheLimitTheReasonShows)
{
    // None means that the reason names no limit, and the function then answers with an empty text.
    enum class Limit { None, Connections, OpenFiles };
    struct Case
    {
        const char *name;
        const char *reason;
        Limit limit;
    };
    const Case cases[] = {
        {"server full", "FATAL:  sorry, too many clients already", Limit::Connections},
        {"slots kept for superusers",
         "FATAL:  remaining connection slots are reserved for non-replication superuser connections",
         Limit::Connections},
        {"limit of a role", "FATAL:  too many connections for role \"clerk\"", Limit::Connections},
        {"limit of a database", "FATAL:  too many connections for database \"firm\"", Limit::Connections},
        {"no socket left", "could not create socket: Too many open files", Limit::OpenFiles},
        {"wrong password", "FATAL:  password authentication failed for user \"clerk\"", Limit::None},
        {"missing database file", "unable to open database file", Limit::None},
        {"no reason", "", Limit::None},
    };
    for (const bool arabic : {false, true}) {
        // The scope comes before the call because the text is written in the language in force at
        // that moment.
        const ReadingOrderScope order(arabic);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (arabic ? " (Arabic)" : " (English)"));
            const QString text = ConnectionLimitText(U(c.reason));
            switch (c.limit) {
            case Limit::None:
                // QString compares null and empty texts as equal, so either one passes.
                EXPECT_EQ(text, QString());
                break;
            case Limit::Connections:
                EXPECT_TRUE(text.contains(arabic ? U("الحد الأقصى لعدد الاتصالات") : U("limit of connections")))
                    << text.toStdString();
                // Checked only here: "contains" is true for an empty search text, so the same
                // check would fail for the case without a reason.
                EXPECT_FALSE(text.contains(U(c.reason).trimmed())) << "the engine's own words stay in the log";
                break;
            case Limit::OpenFiles:
                EXPECT_TRUE(text.contains(arabic ? U("الحد الأقصى لعدد الملفات المفتوحة") : U("limit of open files")))
                    << text.toStdString();
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Server engine: making a database from a dump
// ---------------------------------------------------------------------------------------------

class AttachDumpTest : public ::testing::Test
{
protected:
    // Source and target share server and login and differ only in name. An ASSERT that fails here
    // makes GoogleTest skip the test body.
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(DatabaseSettings(DbEngine::Postgres, QString(), UniqueDatabaseName(), m_source, &error))
            << error.toStdString();
        m_source.InitUSerData = true;
        // Copied after the flag is set, then given a second unique name. Only the settings exist
        // at this point; the attach routine is what makes the target database.
        m_target = m_source;
        m_target.DatabaseNAme = UniqueDatabaseName();
    }

    // Writes the source database as pg_dump's custom format.
    QString dumpSource()
    {
        const TDbParams params = ParamsOf(m_source);
        const QString file = m_files.filePath(U("firm.dump"));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // pg_dump has no option that takes a password, so it is passed in the environment of this
        // one process and does not show in the argument list.
        environment.insert(U("PGPASSWORD"), params.password);
        process.setProcessEnvironment(environment);
        // "--no-password" makes pg_dump fail instead of waiting for an answer at a prompt. The
        // name is given in lower case because pg_dump looks it up exactly as written.
        process.start(U("pg_dump"),
                      {U("-Fc"), U("--no-password"), U("-h"), params.host, U("-p"), QString::number(params.port),
                       U("-U"), params.userName, U("-f"), file, params.databaseName.toLower()});
        // The limit is in milliseconds, so one minute. The exit code is worth reading only after
        // the process has ended.
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return file;
    }

    ProgramFolderScope m_folder;
    QTemporaryDir m_files;
    TMMConnectionSettings m_source;
    TMMConnectionSettings m_target;
};

TEST_F(AttachDumpTest, RestoresADumpAsANewDatabase)
{
    const DatabaseCleanup sourceCleanup(m_source);
    const DatabaseCleanup targetCleanup(m_target);
    QString error;
    ASSERT_TRUE(CreateSqlDatabase(m_source, &error)) << error.toStdString();
    {
        TDbConnection db(ParamsOf(m_source));
        // The Arabic name and the four decimals of 12.3456 would show a loss of encoding or of
        // precision on the way through the dump. The block closes this connection before pg_dump
        // starts.
        db.exec(U("INSERT INTO Tenants (Tenant_id, Name_a, Name_e, Debits) VALUES (7, ?, 'Noor', 12.3456)"),
                {U("نور")});
    }
    const QString dump = dumpSource();

    ASSERT_TRUE(AttachSqlDatabase(m_target.DatabaseNAme, dump, m_target, &error)) << error.toStdString();
    // Opened directly from server, login and name, because the settings of the target were not
    // stored for ConnectToDatabase to find.
    auto connection = OpenSqlConnection(m_target.ServerName, m_target.SQLUsr, m_target.SQlpasswrd, false,
                                        m_target.DatabaseNAme);
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(IsDatabaseCompatible(*connection));
    EXPECT_EQ(Rows(connection->connection(), U("SELECT Name_a, Name_e, Debits FROM Tenants")),
              QStringList{U("نور|Noor|12.3456")});
    // Closed before the second attempt, so that an open session plays no part in its refusal; the
    // existing name alone has to be the reason.
    connection.reset();

    EXPECT_FALSE(AttachSqlDatabase(m_target.DatabaseNAme, dump, m_target, &error));
    EXPECT_TRUE(error.contains(U("already exists"))) << error.toStdString();
}

// Two kinds of bad input, a file that is no dump and a path that does not exist, must both fail
// without leaving a target database behind.
TEST_F(AttachDumpTest, FileThatIsNotADumpLeavesNoDatabase)
{
    const DatabaseCleanup targetCleanup(m_target);
    const QString notADump = m_files.filePath(U("notes.txt"));
    QFile file(notADump);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a dump");
    // Closing flushes the text to disk, so the attach routine reads a complete file.
    file.close();

    QString error;
    EXPECT_FALSE(AttachSqlDatabase(m_target.DatabaseNAme, notADump, m_target, &error));
    EXPECT_TRUE(error.startsWith(U("Error While Attaching Database."))) << error.toStdString();
    EXPECT_FALSE(DatabaseExists(m_target));
    EXPECT_FALSE(AttachSqlDatabase(m_target.DatabaseNAme, m_files.filePath(U("missing.dump")), m_target, &error));
    EXPECT_FALSE(DatabaseExists(m_target));
}

} // namespace
