// The window-free side of the connection wizards: finding this machine's PostgreSQL clusters,
// checking a typed server, the refusals of the finish paths, and storing the server's
// database-server settings.

#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "db/DbConnection.h"
#include "server/Server_Container.h"
#include "server/security/User_Accounts.h"
#include "server/storage/Connection_Wizard.h"
#include "server/storage/SQLServerModule.h"
#include "support/DbLifeTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The settings section that PortText, Decoded and the WriteIni calls below share, so the tests
// read the same place they prepare.
const QString kPort = QStringLiteral("Port");

// Opening with WriteOnly replaces earlier content, and the file is flushed and closed when the
// local QFile goes out of scope, so a caller can use it at once. The ASSERT leaves this helper
// alone, not the calling test, and it needs the function to return void.
void WriteFile(const QString &fileName, const QByteArray &text)
{
    // QFile does not create folders. mkpath also succeeds when the folder is already there, so
    // several files can go into one folder.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QString TestServer()
{
    return qEnvironmentVariable("PGHOST") + u':' + qEnvironmentVariable("PGPORT");
}

// ---------------------------------------------------------------------------------------------
// Discovery
// ---------------------------------------------------------------------------------------------

TEST(ServerDiscovery, ClusterPortOfConfig)
{
    // Pairs the text of a postgresql.conf with the port expected from it. A port of 0 means that
    // the setting is present but unusable, which differs from an absent setting.
    struct Case
    {
        const char *text;
        int port;
    };
    // An absent or commented-out setting gives PostgreSQL's default, 5432. The key is matched in
    // either case, the equals sign needs no spaces, and quotes and trailing comments are dropped.
    // When the setting is repeated the last one wins, so 5433 followed by 5437 gives 5437.
    // "support = 1" must not be taken for "port". 70000 is above the highest TCP port, 65535, and
    // gives 0, as does text that is no number.
    const Case cases[] = {
        {"", 5432},
        {"#port = 5433\n", 5432},
        {"listen_addresses = '*'\nport = 5433\t\t# (change requires restart)\n", 5433},
        {"port=5434\n", 5434},
        {"port = '5435'\n", 5435},
        {"PORT = 5436\n", 5436},
        {"port = 5433\nport = 5437\n", 5437},
        {"support = 1\nport = 5438\n", 5438},
        {"port = 70000\n", 0},
        {"port = abc\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ClusterPortOfConfig(QString::fromLatin1(c.text)), c.port);
    }
}

// Builds a small tree with both sources of clusters, configuration files and socket names, and
// mixes in entries that must be passed over: an unusable port, a cluster folder without a
// configuration, a lock file, an unrelated file and a socket folder that does not exist.
TEST(ServerDiscovery, ClustersFromConfigurationsAndSockets)
{
    QTemporaryDir root;
    const QString config = root.filePath(QStringLiteral("etc"));
    const QString sockets = root.filePath(QStringLiteral("run"));
    // The configuration root is laid out as version, then cluster name, then postgresql.conf, so
    // one version can hold several clusters, here "main" and "reports".
    WriteFile(config + QStringLiteral("/15/main/postgresql.conf"), "port = 5432\n");
    WriteFile(config + QStringLiteral("/15/reports/postgresql.conf"), "port = 5434 # reports\n");
    WriteFile(config + QStringLiteral("/16/broken/postgresql.conf"), "port = none\n");
    QDir().mkpath(config + QStringLiteral("/16/noconf"));
    // Plain empty files take the place of sockets: the port is read from the end of the name, so
    // no server has to run. The ".lock" name next to it must not add an entry of its own.
    WriteFile(sockets + QStringLiteral("/.s.PGSQL.5433"), "");
    WriteFile(sockets + QStringLiteral("/.s.PGSQL.5433.lock"), "");
    WriteFile(sockets + QStringLiteral("/.s.PGSQL.5432"), "");
    WriteFile(sockets + QStringLiteral("/other"), "");

    TSQLServerConnectionsManager manager(config, {sockets, root.filePath(QStringLiteral("missing"))});
    // An entry left from an earlier listing, which must be gone afterwards: listing replaces the
    // content and does not append to it.
    manager.LocalServers << QStringLiteral("from before");
    EXPECT_TRUE(manager.ListLocalInstances());
    // Port 5432 comes from both a configuration and a socket but is listed once. 5433 is known
    // from its socket alone and 5434 from its configuration alone. The comparison is exact, so the
    // ascending order is checked too, although 5433 comes from the other source than its two
    // neighbours.
    EXPECT_EQ(manager.LocalServers,
              (QStringList{QStringLiteral("localhost:5432"), QStringLiteral("localhost:5433"),
                           QStringLiteral("localhost:5434")}));

    // With neither source available the call reports false and leaves an empty list, which is how
    // a caller can tell that nothing was found.
    TSQLServerConnectionsManager none(root.filePath(QStringLiteral("missing")), {});
    EXPECT_FALSE(none.ListLocalInstances());
    EXPECT_TRUE(none.LocalServers.isEmpty());
}

// The test cluster is found by its socket, in the folder it reports.
TEST(ServerDiscovery, ListsTheTestClusterAndChecksATypedServer)
{
    TDbParams params;
    QString error;
    ASSERT_TRUE(vhtest::EngineParams(DbEngine::Postgres, QString(), params, &error)) << error.toStdString();
    // The queries below are about the server as a whole, so the connection goes to the maintenance
    // database and needs no database made for the test.
    params.databaseName = params.maintenanceDatabase;
    QString socketFolder;
    QString port;
    {
        // Reading the socket folder needs the right to read the server's settings, for a moment.
        TDbConnection connection(params);
        // PostgreSQL hides unix_socket_directories from ordinary accounts. The test user must
        // itself be allowed to grant this role, or the test cannot go on.
        connection.exec(QStringLiteral("GRANT pg_read_all_settings TO CURRENT_USER"));
        // The setting can hold a comma-separated list. From "/run/postgresql, /tmp" the first
        // part, "/run/postgresql", is kept; spaces around it are trimmed where the manager is
        // built.
        socketFolder = connection.scalar(QStringLiteral("SHOW unix_socket_directories")).toString().section(u',', 0, 0);
        connection.exec(QStringLiteral("REVOKE pg_read_all_settings FROM CURRENT_USER"));
        port = connection.scalar(QStringLiteral("SHOW port")).toString();
    }
    // The configuration root does not exist, so a port found here can have come from the socket
    // folder alone.
    TSQLServerConnectionsManager manager(QStringLiteral("/nonexistent"), {socketFolder.trimmed()});
    EXPECT_TRUE(manager.ListLocalInstances());
    // Checked with contains and not against a full list, because other clusters on the machine may
    // keep their sockets in the same folder.
    EXPECT_TRUE(manager.LocalServers.contains(QStringLiteral("localhost:") + port))
        << manager.LocalServers.join(u' ').toStdString();

    const QString user = qEnvironmentVariable("PGUSER");
    const QString password = qEnvironmentVariable("PGPASSWORD");
    struct Case
    {
        const char *name;
        QString server;
        QString password;
        bool reachable;
    };
    // The wrong-password case differs from the first by one added letter, so it holds only if the
    // server asks for passwords on this address; a trust rule there would let it in. The last case
    // must stay third, because the check after the loop takes its address by index.
    const Case cases[] = {
        {"the test cluster", TestServer(), password, true},
        {"the test cluster, wrong password", TestServer(), password + u'x', false},
        {"nothing listens there", QStringLiteral("127.0.0.1:%1").arg(vhtest::FreePort()), password, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TestServerLogin(c.server, user, c.password, false), c.reachable);
    }
    EXPECT_TRUE(ServerDatabaseNames(TestServer(), user, password, false).contains(QStringLiteral("postgres")));
    // Where TestServerLogin answers false for an unreachable server, asking for the database names
    // throws, so callers of the two must handle failure differently.
    EXPECT_THROW(ServerDatabaseNames(cases[2].server, user, password, false), Exception);
}

// ---------------------------------------------------------------------------------------------
// The server page and the finish paths' refusals
// ---------------------------------------------------------------------------------------------

TEST(ConnectionWizard, ServerPageRefusals)
{
    vhtest::ProgramFolderScope folder;
    const QString user = qEnvironmentVariable("PGUSER");
    // The inputs of the server page with the refusal expected for them. An empty focus means that
    // the refusal does not point at a field.
    struct Case
    {
        const char *name;
        QString server;
        bool integrated;
        QString user;
        QString password;
        int message;
        const char *focus;
    };
    // Text made of spaces counts as empty, for the server as for the user name. A failed login is
    // reported according to how it was tried: wtBadLogin for a typed user, wtNoAuthority for the
    // integrated login, which here fails because nothing listens on the port.
    const Case cases[] = {
        {"no server", QStringLiteral("  "), true, {}, {}, wtSelectServer, "CbSqlServersList"},
        {"specific login without a user", TestServer(), false, QStringLiteral(" "), {}, wtInvalidUserName, "eUserName"},
        {"wrong password", TestServer(), false, user, QStringLiteral("wrong"), wtBadLogin, ""},
        {"own login refused", QStringLiteral("127.0.0.1:%1").arg(vhtest::FreePort()), true, {}, {}, wtNoAuthority, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMMConnectionSettings settings;
        const TWizardResult result = ValidateServerPage(c.server, c.integrated, c.user, c.password, settings);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.focus, QString::fromLatin1(c.focus));
    }
    TMMConnectionSettings settings;
    // The leading space must be cut off before the address is used and stored, so " host:5432"
    // ends up as "host:5432". This is an ASSERT because the checks below read the settings that a
    // successful call fills in.
    ASSERT_TRUE(ValidateServerPage(u' ' + TestServer(), false, user, qEnvironmentVariable("PGPASSWORD"), settings).ok);
    EXPECT_EQ(settings.ServerName, TestServer());
    EXPECT_EQ(settings.SQLUsr, user);
    EXPECT_FALSE(settings.Persist_Security_Info);
}

// Each case starts from a page with its basic fields filled in and then changes what its name
// says, so the refusal can be traced to that change. Where several fields are missing at once, the
// expected message also fixes the order in which they are checked.
TEST(ConnectionWizard, FinishRefusesAndNamesTheField)
{
    vhtest::ProgramFolderScope folder;
    // Serves two purposes: it is an existing source for the upgrade and migration cases, and it is
    // the file that a new database named "Rent" would collide with. The path from the scope has to
    // end with a separator, since names are appended directly.
    const QString existingFile = folder.path() + QStringLiteral("Rent.db");
    WriteFile(existingFile, "");
    const QString dump = folder.path() + QStringLiteral("rent.dump");
    WriteFile(dump, "");

    // Exactly one of jet and sql is set in a case; the loop uses that to choose the page type and
    // the finish function.
    struct Case
    {
        const char *name;
        std::function<void(TJetDatabasePage &)> jet;
        std::function<void(TSqlDatabasePage &)> sql;
        int message; // 0: a reason from the name rule
        const char *focus;
    };
    const Case cases[] = {
        {"file: no description",
         [](TJetDatabasePage &p) { p.description.clear(); },
         {},
         wtFillDescription,
         "XDBDesc_A"},
        {"file: no name", [](TJetDatabasePage &p) { p.newName = QStringLiteral(" "); }, {}, wtFillName, "xNewDBName_A"},
        {"file: a name with a path",
         [](TJetDatabasePage &p) { p.newName = QStringLiteral("../x"); },
         {},
         0,
         "xNewDBName_A"},
        {"file: no folder", [](TJetDatabasePage &p) { p.folder.clear(); }, {}, wtFillPath, "xDBPath_A"},
        {"file: the file exists",
         [](TJetDatabasePage &p) { p.newName = QStringLiteral("Rent"); },
         {},
         wtFileExists,
         "xNewDBName_A"},
        {"existing file: none given",
         [](TJetDatabasePage &p) { p.choice = TJetDatabasePage::ExistingDatabase; },
         {},
         wtFillPath,
         "ExistedAccessDBName"},
        {"existing file: missing",
         [&](TJetDatabasePage &p) {
             p.choice = TJetDatabasePage::ExistingDatabase;
             // No file of this name is created in the folder, so the path is filled in but leads
             // nowhere.
             p.existingFile = folder.path() + QStringLiteral("Other.db");
         },
         {},
         wtFileMissing,
         "ExistedAccessDBName"},
        {"upgrade: no source file",
         [](TJetDatabasePage &p) { p.choice = TJetDatabasePage::UpgradeFile; },
         {},
         wtFillSourceFile,
         "MigrationDBAccessName2"},
        {"upgrade: source missing",
         [&](TJetDatabasePage &p) {
             p.choice = TJetDatabasePage::UpgradeFile;
             // The new name and its folder are not filled in either, yet the source is what gets
             // reported: it is checked before the target.
             p.sourceFile = folder.path() + QStringLiteral("Other.db");
         },
         {},
         wtFileMissing,
         "MigrationDBAccessName2"},
        {"upgrade: no new name",
         [&](TJetDatabasePage &p) {
             p.choice = TJetDatabasePage::UpgradeFile;
             // The source exists now, while both the new name and the folder are still unset. The
             // name is the one reported, so it is checked before the folder.
             p.sourceFile = existingFile;
         },
         {},
         wtFillName,
         "xNewDBName_A_2"},
        {"upgrade: no folder",
         [&](TJetDatabasePage &p) {
             p.choice = TJetDatabasePage::UpgradeFile;
             p.sourceFile = existingFile;
             p.migrationName = QStringLiteral("Fresh");
         },
         {},
         wtFillPath,
         "xDBPath_A_2"},
        {"upgrade: the new file exists",
         [&](TJetDatabasePage &p) {
             p.choice = TJetDatabasePage::UpgradeFile;
             p.sourceFile = existingFile;
             // Together with the folder below this gives Rent.db, which is already there. An
             // upgrade must not write over an existing file, here the source itself.
             p.migrationName = QStringLiteral("Rent");
             p.migrationFolder = folder.path();
         },
         {},
         wtFileExists,
         "xNewDBName_A_2"},
        {"server: no description",
         {},
         [](TSqlDatabasePage &p) { p.description = QStringLiteral(" "); },
         wtFillDescription,
         "XDBDesc"},
        {"server: no name", {}, [](TSqlDatabasePage &p) { p.newName.clear(); }, wtFillName, "xNewDBName"},
        {"server: a name with a quote",
         {},
         [](TSqlDatabasePage &p) { p.newName = QStringLiteral("a\"b"); },
         0,
         "xNewDBName"},
        {"restore: no name",
         {},
         [](TSqlDatabasePage &p) { p.choice = TSqlDatabasePage::RestoreDump; },
         wtFillName,
         "eAttachedDBName"},
        {"restore: no archive",
         {},
         [](TSqlDatabasePage &p) {
             p.choice = TSqlDatabasePage::RestoreDump;
             // With the name given, the missing archive is the next thing reported; in the case
             // before, where both are missing, the name comes first.
             p.restoreName = QStringLiteral("Rent");
         },
         wtFillDumpFile,
         "eAttachedMDF"},
        {"restore: archive missing",
         {},
         [&](TSqlDatabasePage &p) {
             p.choice = TSqlDatabasePage::RestoreDump;
             p.restoreName = QStringLiteral("Rent");
             // Gives "rent.dumpx", which does not exist, while "rent.dump" does.
             p.dumpFile = dump + u'x';
         },
         wtFileMissing,
         "eAttachedMDF"},
        {"migration: no source file",
         {},
         [](TSqlDatabasePage &p) { p.choice = TSqlDatabasePage::MigrateFile; },
         wtFillSourceFile,
         "MigrationDBAccessName"},
        {"migration: no new name",
         {},
         [&](TSqlDatabasePage &p) {
             p.choice = TSqlDatabasePage::MigrateFile;
             p.sourceFile = existingFile;
         },
         wtFillName,
         "MigrationSQLDBName"},
        {"migration: a name with a quote",
         {},
         [&](TSqlDatabasePage &p) {
             p.choice = TSqlDatabasePage::MigrateFile;
             p.sourceFile = existingFile;
             // Names for a migrated database go through the name rule as well, so a quote is
             // refused with a reason in words and message 0.
             p.migrationName = QStringLiteral("a'b");
         },
         0,
         "MigrationSQLDBName"},
        {"existing: none chosen",
         {},
         [](TSqlDatabasePage &p) { p.choice = TSqlDatabasePage::ExistingDatabase; },
         wtSpecifyDatabase,
         "ExistingSQLDbName"},
        {"existing: not on the server",
         {},
         [](TSqlDatabasePage &p) {
             p.choice = TSqlDatabasePage::ExistingDatabase;
             p.existingName = QStringLiteral("Other");
             // The chosen name is compared with this list of the server's databases, and "Other"
             // is not in it.
             p.existingList = {QStringLiteral("rent")};
         },
         wtDatabaseMissing,
         "ExistingSQLDbName"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMMConnectionSettings settings;
        settings.InitConn();
        TWizardResult result;
        if (c.jet) {
            // A valid page for a new file database. The choice keeps its default, which makes
            // newName and folder the fields that count; cases for other choices set their own.
            TJetDatabasePage page;
            page.description = QStringLiteral("Rents");
            page.newName = QStringLiteral("Fresh");
            page.folder = folder.path();
            c.jet(page);
            result = FinishJet(page, settings);
        } else {
            TSqlDatabasePage page;
            page.description = QStringLiteral("Rents");
            page.newName = QStringLiteral("Fresh");
            c.sql(page);
            result = FinishSqlServer(page, settings);
        }
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, c.message);
        // A refusal carries either a message number or a reason in words, never both and never
        // neither. The two sides are compared as booleans, so both directions are checked.
        EXPECT_EQ(result.message == 0, !result.error.isEmpty()) << result.error.toStdString();
        EXPECT_EQ(result.focus, QString::fromLatin1(c.focus));
    }
    // "Fresh" is the new name that the prepared pages carry. If a refusal came after the file was
    // created, that file would still be in the folder here.
    EXPECT_FALSE(QFileInfo::exists(folder.path() + QStringLiteral("Fresh.db"))) << "nothing made";
}

// The migration choices hand the chosen source and the new database to the runner, which shows
// the final message itself: its failure reaches the wizard without a second text.
TEST(ConnectionWizard, MigrationChoicesRunThroughTheRunner)
{
    vhtest::ProgramFolderScope folder;
    const QString source = folder.path() + QStringLiteral("Old.db");
    WriteFile(source, "");
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "succeeds" : "fails");
        // Counted anew for each outcome, so the check at the end covers one file upgrade and one
        // server migration.
        int runs = 0;
        // Stands in for the runner and ignores the job handed to it, so nothing is migrated, an
        // empty source file is enough, and the outcome is set by the loop.
        const TMigrationRunner runner = [&](const std::function<TMigrationResult()> &) {
            ++runs;
            TMigrationResult result;
            result.ok = succeeds;
            result.message = QStringLiteral("shown by the runner");
            return result;
        };
        TMMConnectionSettings fileSettings;
        fileSettings.InitConn();
        TJetDatabasePage jet;
        jet.choice = TJetDatabasePage::UpgradeFile;
        jet.description = QStringLiteral("Rents");
        jet.sourceFile = source;
        jet.migrationName = QStringLiteral("Fresh");
        jet.migrationFolder = folder.path();
        const TWizardResult upgraded = FinishJet(jet, fileSettings, runner);
        EXPECT_EQ(upgraded.ok, succeeds);
        EXPECT_EQ(upgraded.message, 0);
        // On failure too the runner's message must not come back as an error, or the user would
        // see the same failure twice.
        EXPECT_TRUE(upgraded.error.isEmpty()) << upgraded.error.toStdString();
        // The settings name the new database whether or not the run succeeded, so a caller must
        // look at the result's ok before using them.
        EXPECT_EQ(fileSettings.DatabaseNAme, QStringLiteral("Fresh"));
        // Canonical paths are compared because the same folder may be written with or without a
        // trailing separator, or through a symbolic link.
        EXPECT_EQ(QDir(fileSettings.DataPath).canonicalPath(), QDir(folder.path()).canonicalPath());

        TMMConnectionSettings serverSettings;
        serverSettings.InitConn();
        TSqlDatabasePage sql;
        sql.choice = TSqlDatabasePage::MigrateFile;
        sql.description = QStringLiteral("Rents");
        sql.sourceFile = source;
        sql.migrationName = QStringLiteral("rent_server");
        const TWizardResult migrated = FinishSqlServer(sql, serverSettings, runner);
        EXPECT_EQ(migrated.ok, succeeds);
        EXPECT_TRUE(migrated.error.isEmpty());
        EXPECT_EQ(serverSettings.DatabaseNAme, QStringLiteral("rent_server"));
        EXPECT_EQ(serverSettings.EngineType, etSQLServer);
        // Each finish function called the runner once: one for the upgrade and one for the
        // migration.
        EXPECT_EQ(runs, 2);
    }
}

// ---------------------------------------------------------------------------------------------
// The server's database-server settings
// ---------------------------------------------------------------------------------------------

QString PortText(const char *key)
{
    return ReadIni(kPort, QString::fromLatin1(key)).toString();
}

// For the keys that are stored as letter pairs: DBServerISAccess, ServerName, SQLUsr and password.
// Using it on a plainly stored key such as Engine would not give back its text.
QString Decoded(const char *key)
{
    return LetterPairDecode(PortText(key));
}

TEST(ServerDbSettings, FinishStoresTheChoicesAndNoSecretInTheClear)
{
    // A null dataPath leaves the value that InitConn set, while an empty one overwrites it with no
    // folder. user and password are the values expected in the file, not the ones entered.
    struct Case
    {
        const char *name;
        TMMDBEnginType engine;
        bool integrated;
        const char *dataPath;
        const char *expectedDataPath; // as written; nullptr: not written
        const char *user;
        const char *password;
    };
    // The integrated login expects an empty user and password although both are entered below, so
    // they must be dropped on saving. "/srv/rents" gains a closing slash, and an empty folder
    // becomes "DBs/".
    const Case cases[] = {
        {"server, specific login", etSQLServer, false, nullptr, nullptr, "rentadmin", "s3cret-pw"},
        {"server, own login", etSQLServer, true, nullptr, nullptr, "", ""},
        {"file engine, a folder", etAccess, false, "/srv/rents", "/srv/rents/", nullptr, nullptr},
        {"file engine, no folder", etAccess, false, "", "DBs/", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::ProgramFolderScope folder;
        // Starts as a standalone server both in the file and in memory, so that the save can be
        // seen to change both.
        WriteIni(kPort, QStringLiteral("standaloneServer"), QStringLiteral("1"));
        SetStandaloneServer(true);
        TMMConnectionSettings settings;
        settings.InitConn();
        settings.EngineType = c.engine;
        settings.ConnectionType = dbctServer;
        settings.ServerName = QStringLiteral("db.example:5433");
        settings.Persist_Security_Info = c.integrated;
        // Entered in all four cases, so that the integrated and file engine cases show that unused
        // credentials are not written.
        settings.SQLUsr = QStringLiteral("rentadmin");
        settings.SQlpasswrd = QStringLiteral("s3cret-pw");
        if (c.dataPath)
            settings.DataPath = QString::fromLatin1(c.dataPath);
        QString error;
        ASSERT_TRUE(SaveServerDbSettings(settings, QStringLiteral("m4ster"), &error)) << error.toStdString();

        const bool server = c.engine == etSQLServer;
        EXPECT_EQ(PortText("Engine"), server ? QStringLiteral("2") : QStringLiteral("1"));
        // The comparison is exact, including the different capitals: "False" for a database
        // server, "true" for the file engine.
        EXPECT_EQ(Decoded("DBServerISAccess"), server ? QStringLiteral("False") : QStringLiteral("true"));
        // With the file engine the entered address is replaced by the fixed text "AccessDB". The
        // name is therefore never empty, and ServerDbSettingsStored can report true for this
        // engine as well.
        EXPECT_EQ(Decoded("ServerName"), server ? settings.ServerName : QStringLiteral("AccessDB"));
        if (server) {
            EXPECT_EQ(PortText("Persist_Security_Info"),
                      c.integrated ? QStringLiteral("True") : QStringLiteral("False"));
            EXPECT_EQ(Decoded("SQLUsr"), QString::fromLatin1(c.user));
            EXPECT_EQ(Decoded("password"), QString::fromLatin1(c.password));
        } else {
            // The program folder's own folder is stored relative to it.
            EXPECT_EQ(PortText("DataPath"), QString::fromLatin1(c.expectedDataPath));
            EXPECT_EQ(PortText("password"), QString());
        }
        // A successful save ends standalone mode in the file and in the running program. If the
        // two differed, the mode would change at the next reading of the file.
        EXPECT_EQ(PortText("standaloneServer"), QStringLiteral("0"));
        EXPECT_FALSE(IsStandaloneServer());
        EXPECT_TRUE(CheckMasterPassword(QStringLiteral("m4ster")));
        EXPECT_TRUE(ServerDbSettingsStored());

        QFile ini(AppPaths().IniFileName);
        EXPECT_EQ(vhtest::UnixPermissions(ini.fileName()), vhtest::kOwnerOnly)
            << "readable by the server's account only";
        // Must stop the test on failure: unread text would be empty, and the two searches below
        // would then pass without proving anything.
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        const QByteArray text = ini.readAll();
        // The password was read back through the decoder above, so for a server login this shows
        // that it is present but not in its typed form.
        EXPECT_FALSE(text.contains("s3cret-pw"));
        EXPECT_FALSE(text.contains("m4ster"));
    }
}

TEST(ServerDbSettings, AnEmptyMasterPasswordKeepsTheStoredOne)
{
    vhtest::ProgramFolderScope folder;
    WriteMasterPassword(QStringLiteral("kept"));
    // Kept in its stored form, so the comparison after the save notices even a rewrite of the same
    // password in another form.
    const QString stored = PortText("mainP");
    TMMConnectionSettings settings;
    settings.InitConn();
    settings.EngineType = etAccess;
    // An empty master password means "leave it as it is", not "remove it". The error argument is
    // optional and is left out here.
    ASSERT_TRUE(SaveServerDbSettings(settings, QString()));
    EXPECT_EQ(PortText("mainP"), stored);
    EXPECT_TRUE(CheckMasterPassword(QStringLiteral("kept")));
}

TEST(ServerDbSettings, ASettingsFileThatCannotBeWrittenIsReported)
{
    vhtest::ProgramFolderScope folder;
    // The remove must succeed, so the settings file has to exist already when the scope is set up.
    ASSERT_TRUE(QFile::remove(AppPaths().IniFileName));
    // A folder in this place cannot be opened as a file by any account, whereas write-protecting
    // the file would not stop a test run as root.
    ASSERT_TRUE(QDir().mkpath(AppPaths().IniFileName)) << "a folder where the file should be";
    // Set to the value that a successful save would clear, so the check after the failed save can
    // tell whether the flag was touched.
    SetStandaloneServer(true);
    TMMConnectionSettings settings;
    settings.InitConn();
    settings.EngineType = etAccess;
    QString error;
    EXPECT_FALSE(SaveServerDbSettings(settings, QStringLiteral("m4ster"), &error));
    EXPECT_FALSE(error.isEmpty());
    // The flag in memory may change only once the file is written; otherwise the program would run
    // with settings that are gone after a restart.
    EXPECT_TRUE(IsStandaloneServer()) << "nothing taken as stored";
    // The flag belongs to the whole process and outlives this test, so it is put back for the
    // tests that follow.
    SetStandaloneServer(false);
}

TEST(ServerDbSettings, NothingStoredWithoutAServerName)
{
    vhtest::ProgramFolderScope folder;
    EXPECT_FALSE(ServerDbSettingsStored());
    // The key is now present, but the name behind it is empty. Whether settings count as stored
    // depends on the name itself, not on the key being there.
    WriteIni(kPort, QStringLiteral("ServerName"), LetterPairEncode(QString()));
    EXPECT_FALSE(ServerDbSettingsStored());
}

} // namespace
