// The client against the installed application server, run as a program of its own on each
// engine: the connection dialog makes the database and stores the choice, the connect step
// selects it, the version is checked, the administrator logs in, the settings load, a provider
// data set opens on each template the server's schema answers, and an insert, edit and delete
// are applied; an apply the server refuses keeps its change log.

#include "client/Client_Settings.h"
#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/Server_Calls.h"
#include "client/app/Setup_Connection.h"
#include "core/Common_Types.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "data/Field.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcServer.h"
#include "server/base/Common_Types_Server.h"
#include "support/ClientTestSupport.h"
#include "support/DbLifeTestSupport.h"
#include "server/security/Server_Session.h"
#include "server/storage/Session_Places.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ProgramTestSupport.h"
#include "support/TestSupport.h"
#include "widgets/Pellix11_Edits.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <signal.h>
#include <unistd.h>

namespace {

// A run on a virtual X server in a process group of its own (xvfb-run, its X server and window
// manager, and the client under them), so that ending it past its limit or at a failed check ends
// them all, not xvfb-run's shell alone.
void StartInGroupOfItsOwn(QProcess &process)
{
    process.setChildProcessModifier([] { ::setsid(); });
}

// Ends the group while its first program still runs (its number is the group's only then).
void EndGroup(QProcess &process)
{
    if (process.state() != QProcess::NotRunning && process.processId() > 0)
        ::kill(-pid_t(process.processId()), SIGKILL);
}

// EndGroup when the scope ends, whichever way.
class GroupEnd
{
public:
    explicit GroupEnd(QProcess &process) : m_process(process) {}
    GroupEnd(const GroupEnd &) = delete;
    GroupEnd &operator=(const GroupEnd &) = delete;
    ~GroupEnd() { EndGroup(m_process); }

private:
    QProcess &m_process;
};

// The preload that puts the driver into the installed client ahead of everything else.
const QString DriverPreload = QStringLiteral("LD_PRELOAD=" VH_CLIENT_DRIVER);

// Built with the address sanitizer, the driver comes before the sanitizer's runtime, which the
// program and the driver both link: the runtime is told that this order is the one wanted.
void AllowDriverBeforeTheRuntime(QProcessEnvironment &environment)
{
#if defined(__SANITIZE_ADDRESS__)
    const QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       options + (options.isEmpty() ? "" : ":") + QStringLiteral("verify_asan_link_order=0"));
#else
    Q_UNUSED(environment);
#endif
}

// Every program the environment starts gets the driver (the client, and what starts it).
void PreloadDriver(QProcessEnvironment &environment)
{
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VH_CLIENT_DRIVER));
    AllowDriverBeforeTheRuntime(environment);
}

using vhtest::CommandRun;
using vhtest::RunCommand;

// The templates the server's schema does not answer: the user log's column Op_security, which
// secLog does not have (its event code is Sec_ID; the user log window reads it with SQL of its
// own); and the empty template.
const QStringList kNotInSchema = {QStringLiteral("User_log"), QStringLiteral("GeneralSearch")};

// The stand-in server's version call fails (it runs on the server's own threads).
std::atomic<bool> VersionCallFails{false};

class ClientProgram : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_prefix.isValid());
        const CommandRun install = RunCommand(
            QStringLiteral(VH_CMAKE_COMMAND),
            {QStringLiteral("--install"), QStringLiteral(VH_BUILD_DIR), QStringLiteral("--prefix"), m_prefix.path()});
        ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
        std::tie(m_tcpPort, m_httpPort) = vhtest::FreePorts();
        ASSERT_NE(m_tcpPort, 0);
        const CommandRun seed = RunCommand(QStringLiteral("bash"),
                                           {QStringLiteral(VH_SOURCE_DIR "/scripts/run"), QStringLiteral("--prefix"),
                                            m_prefix.path(), QStringLiteral("--no-build"), QStringLiteral("--no-start"),
                                            QStringLiteral("--tcp"), QString::number(m_tcpPort),
                                            QStringLiteral("--http"), QString::number(m_httpPort)});
        ASSERT_EQ(seed.exitCode, 0) << seed.output.toStdString();
        if (GetParam() == DbEngine::Postgres) {
            ASSERT_NO_FATAL_FAILURE(UsePostgres());
        }
    }

    void TearDown() override
    {
        DM().CloseConnection();
        if (m_server && m_server->state() != QProcess::NotRunning) {
            m_server->kill();
            m_server->waitForFinished();
        }
    }

    QString folder() const { return m_prefix.path() + QStringLiteral("/VarnholdSvr/"); }

    // The server's default database server: the test cluster.
    void UsePostgres()
    {
        TMMConnectionSettings settings;
        QString error;
        ASSERT_TRUE(vhtest::DatabaseSettings(DbEngine::Postgres, QString(), m_database, settings, &error))
            << error.toStdString();
        m_cleanup.emplace(settings);
        const QString ini = folder() + QStringLiteral("VarnholdSvr.ini");
        const QString port = QStringLiteral("Port");
        WriteIniFile(ini, port, QStringLiteral("Engine"), 2);
        WriteIniFile(ini, port, QStringLiteral("ConnectionType"), int(dbctServer));
        WriteIniFile(ini, port, QStringLiteral("ServerName"), LetterPairEncode(settings.ServerName));
        WriteIniFile(ini, port, QStringLiteral("SQLUsr"), LetterPairEncode(settings.SQLUsr));
        WriteIniFile(ini, port, QStringLiteral("password"), LetterPairEncode(settings.SQlpasswrd));
    }

    bool startServer()
    {
        m_server = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_server->setProcessEnvironment(environment);
        m_server->setWorkingDirectory(m_prefix.path());
        m_server->setProcessChannelMode(QProcess::MergedChannels);
        m_server->start(folder() + QStringLiteral("VarnholdSvr"), {});
        const QString started = QStringLiteral("Server started: TCP port %1").arg(m_tcpPort);
        QDeadlineTimer deadline(30000);
        while (!dailyLog().contains(started) && !deadline.hasExpired() && m_server->state() != QProcess::NotRunning)
            m_server->waitForReadyRead(50);
        return dailyLog().contains(started);
    }

    QString dailyLog() const
    {
        QFile file(folder() + QStringLiteral("VarnholdSvr") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
                   + QStringLiteral(".log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The connection dialog makes the database and stores it as the choice, as a user would.
    void CreateDatabaseWithTheDialog()
    {
        WriteIni(QStringLiteral("Connection"), QStringLiteral("Type"), int(coNetwork));
        WriteIni(QStringLiteral("Connection"), QStringLiteral("TCP"), m_tcpPort);
        WriteIni(QStringLiteral("Connection"), QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
        WriteIni(
            QStringLiteral("Connection"), QStringLiteral("DBtype"),
            LetterPairEncode(GetParam() == DbEngine::Sqlite ? QStringLiteral("Access") : QStringLiteral("SQLServer")));
        TSetupConnection dialog;
        dialog.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return dialog.isVisible(); }));
        dialog.findChild<Tx11Edit *>(QStringLiteral("btnDbName"))->setText(m_database);
        dialog.findChild<Tx11Edit *>(QStringLiteral("txtMasterPassword"))->setText(QStringLiteral("735"));
        ASSERT_TRUE(dialog.TestConnection(m_database, ConnectionTestTag(), ConnectionTestPassword(), true, true));
        ASSERT_TRUE(dialog.TestConnection(m_database, QString(), QString(), true, false));
    }

    // The test's client settings (the connection the dialog stored) become the installed
    // client's.
    void GiveInstalledClientTheSettings()
    {
        const QString ini = m_prefix.path() + QStringLiteral("/Varnhold/Varnhold.ini");
        QFile::remove(ini);
        ASSERT_TRUE(QFile::copy(AppPaths().IniFileName, ini));
    }

    // Runs the installed client program with the driver answering its windows: the driver's
    // lines (see ClientDriver.cpp), and the exit code. Offscreen, or with a desktop of the size
    // given on a virtual X server (xvfb-run) under a window manager (with-window-manager).
    // onLine, when given, is called with each line as the driver writes it, while the program runs.
    CommandRun runClient(const QString &passwords, const QString &after, const QString &xScreen = QString(),
                         const std::function<void(const QString &line)> &onLine = {})
    {
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (xScreen.isEmpty()) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                environment.remove(QLatin1String(name));
        }
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        // On the virtual X server only the client gets the driver, not the X server and the window
        // manager (which a driver built with the address sanitizer would stop).
        if (xScreen.isEmpty())
            PreloadDriver(environment);
        else
            AllowDriverBeforeTheRuntime(environment);
        environment.insert(QStringLiteral("VH_DRIVER_PASSWORDS"), passwords);
        environment.insert(QStringLiteral("VH_DRIVER_AFTER"), after);
        client.setProcessEnvironment(environment);
        const QString program = m_prefix.path() + QStringLiteral("/Varnhold/Varnhold");
        if (!xScreen.isEmpty())
            StartInGroupOfItsOwn(client);
        if (xScreen.isEmpty())
            client.start(program, {});
        else
            client.start(QStringLiteral("xvfb-run"),
                         {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 ") + xScreen,
                          QStringLiteral(VH_SOURCE_DIR "/tests/client/with-window-manager"), QStringLiteral("env"),
                          DriverPreload, program});
        CommandRun run;
        QStringList lines;
        const int limitMs = xScreen.isEmpty() ? 60000 : 300000;
        if (onLine) {
            QDeadlineTimer deadline(limitMs);
            while (client.state() != QProcess::NotRunning && !deadline.hasExpired()) {
                client.waitForReadyRead(100);
                while (client.canReadLine()) {
                    const QString line = QString::fromUtf8(client.readLine()).trimmed();
                    if (line.isEmpty())
                        continue;
                    lines << line;
                    onLine(line);
                }
            }
        }
        if (client.state() != QProcess::NotRunning && !client.waitForFinished(onLine ? 5000 : limitMs)) {
            EndGroup(client);
            client.kill();
            client.waitForFinished();
        } else {
            run.exitCode = client.exitCode();
        }
        lines << QString::fromUtf8(client.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        run.output = lines.join(u'\n');
        return run;
    }

    QString clientSetting(const QString &section, const QString &key)
    {
        return ReadIniFile(m_prefix.path() + QStringLiteral("/Varnhold/Varnhold.ini"), section, key).toString();
    }

    // The connection settings of the test's server, stored while no server runs.
    void CreateDatabaseSettingsWithoutServer()
    {
        WriteIni(QStringLiteral("Connection"), QStringLiteral("Type"), int(coNetwork));
        WriteIni(QStringLiteral("Connection"), QStringLiteral("TCP"), m_tcpPort);
        WriteIni(QStringLiteral("Connection"), QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
        GiveInstalledClientTheSettings();
    }

    QTemporaryDir m_prefix;
    QTemporaryDir m_runtime;
    vhtest::TraceLogScope m_client; // the client's own program folder and settings file
    vhtest::ClientSetupScope m_setup;
    QString m_database = vhtest::UniqueDatabaseName();
    std::optional<vhtest::DatabaseCleanup> m_cleanup;
    std::unique_ptr<QProcess> m_server;
    int m_tcpPort = 0;
    int m_httpPort = 0;
    vhtest::ServerPortsScope m_ports;
};

TEST_P(ClientProgram, ConnectsLogsInLoadsSettingsOpensAndAppliesProviderDataSets)
{
    ASSERT_TRUE(startServer()) << m_server->readAll().toStdString();
    QStringList errors;
    SetErrorDisplayHook([&errors](const QString &text) { errors << text; });
    ASSERT_NO_FATAL_FAILURE(CreateDatabaseWithTheDialog());

    ASSERT_TRUE(DM().ConnectToServer()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(MethodAdminClient->GetVersion(), QStringLiteral("1.0.13"));
    ASSERT_TRUE(
        UserSecurityClient->Login_User(EncodeFreeText(QStringLiteral("Admin")), EncodeFreeText(QStringLiteral("123"))));
    ASSERT_TRUE(InitDatabaseType());
    EXPECT_EQ(IsAccess, GetParam() == DbEngine::Sqlite);

    LoadAllSettings();
    EXPECT_EQ(SetupData.Maincolor, 12184480);
    EXPECT_EQ(SetupData.fontbutton, QStringLiteral("Tahoma, 8"));
    QStringList ids;
    for (const int id : ClientSettingIds())
        ids << QString::number(id);
    EXPECT_EQ(ServerDCount(QStringLiteral("Settings"), QStringLiteral("Setting_id in (%1)").arg(ids.join(u','))), 34);

    for (const auto &[key, sql] : ProviderTemplates()) {
        if (kNotInSchema.contains(key))
            continue;
        SCOPED_TRACE(key.toStdString());
        errors.clear();
        QString text;
        const QString clause = sql.contains(QLatin1String("= :P1")) ? QStringLiteral("1") : QStringLiteral("Where 1=1");
        ProviderSql(key, clause, text);
        std::unique_ptr<TClientDataSet> dataSet;
        OpenClientDataSet(dataSet, key, text);
        EXPECT_TRUE(dataSet->Active()) << errors.join(QLatin1Char('\n')).toStdString();
    }
    errors.clear();

    QString sql;
    ProviderSql(QStringLiteral("Owners"), QStringLiteral("Where 1=1"), sql);
    std::unique_ptr<TClientDataSet> owners;
    OpenClientDataSet(owners, QStringLiteral("Owners"), sql);
    ASSERT_TRUE(owners->Active());
    QVariant key;
    ServerNextId(QStringLiteral("Owners"), QStringLiteral("Owner_Id"), QString(), key);
    owners->Append();
    owners->FieldByName(QStringLiteral("Owner_Id"))->SetAsInteger(key.toInt());
    owners->FieldByName(QStringLiteral("Name_a"))->SetAsString(QStringLiteral("عبدالله"));
    owners->FieldByName(QStringLiteral("Name_e"))->SetAsString(QStringLiteral("Abdullah"));
    owners->Post();
    ASSERT_TRUE(ApplyProviderUpdates(*owners, QStringLiteral("Owners"), true))
        << errors.join(QLatin1Char('\n')).toStdString();
    const QString criteria = QStringLiteral("Owner_Id=%1").arg(key.toInt());
    QVariant name;
    ServerDLookup(QStringLiteral("Owners"), QStringLiteral("Name_a"), criteria, name);
    EXPECT_EQ(name.toString(), QStringLiteral("عبدالله"));

    ASSERT_TRUE(owners->Locate(QStringLiteral("Owner_Id"), key));
    owners->Edit();
    owners->FieldByName(QStringLiteral("Name_e"))->SetAsString(QStringLiteral("O'Neil"));
    owners->Post();
    ASSERT_TRUE(ApplyProviderUpdates(*owners, QStringLiteral("Owners"), true));
    EXPECT_EQ(ServerDCount(QStringLiteral("Owners"), QStringLiteral("Name_e=") + SqlQuoted(QStringLiteral("O'Neil"))),
              1);

    // A second row with the same key gets the next free one, and the data set holds it.
    owners->Append();
    owners->FieldByName(QStringLiteral("Owner_Id"))->SetAsInteger(key.toInt());
    owners->FieldByName(QStringLiteral("Name_a"))->SetAsString(QStringLiteral("مكرر"));
    owners->Post();
    ASSERT_TRUE(ApplyProviderUpdates(*owners, QStringLiteral("Owners"), true));
    EXPECT_EQ(owners->FieldByName(QStringLiteral("Owner_Id"))->AsInteger(), key.toInt() + 1);
    const QString second = QStringLiteral("Owner_Id=%1").arg(key.toInt() + 1);
    EXPECT_EQ(ServerDCount(QStringLiteral("Owners"), second + QStringLiteral(" And Name_a='مكرر'")), 1);

    // Deleting an owner an estate names: the server refuses, nothing is written, the change stays.
    ASSERT_TRUE(
        ServerExec(QStringLiteral("Insert Into Estates (Estate_id, Owner_id) Values (900, %1)").arg(key.toInt() + 1)));
    owners->Delete();
    EXPECT_FALSE(ApplyProviderUpdates(*owners, QStringLiteral("Owners"), false));
    EXPECT_EQ(owners->ChangeCount(), 1);
    EXPECT_EQ(ServerDCount(QStringLiteral("Owners"), second), 1);
    owners->CancelUpdates();
    // A master row is deleted by the path that runs its rules.
    ASSERT_TRUE(ServerDeleteRecord(QStringLiteral("Estates"), QStringLiteral("Estate_id=900")));

    ASSERT_TRUE(owners->Locate(QStringLiteral("Owner_Id"), key));
    owners->Delete();
    ASSERT_TRUE(ApplyProviderUpdates(*owners, QStringLiteral("Owners"), true));
    EXPECT_EQ(ServerDCount(QStringLiteral("Owners"), criteria), 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    SetErrorDisplayHook(nullptr);
}

// The installed client against the installed server: it connects, checks the version, logs the
// first administrator in, shows the main form in English, changes user, switches to Arabic
// (which ends it), and shows the main form in Arabic at the next start.
TEST_P(ClientProgram, InstalledClientLogsInChangesUserAndSwitchesLanguage)
{
    ASSERT_TRUE(startServer()) << m_server->readAll().toStdString();
    ASSERT_NO_FATAL_FAILURE(CreateDatabaseWithTheDialog());
    ASSERT_NO_FATAL_FAILURE(GiveInstalledClientTheSettings());

    const CommandRun english = runClient(QStringLiteral("123,123"), QStringLiteral("changeuser,language"));
    EXPECT_EQ(english.exitCode, 0);
    EXPECT_EQ(english.output,
              QStringLiteral("login\nmain ltr Quendral Manager  1.0.13\nlogin\nmain ltr Quendral Manager  1.0.13\n"
                             "message: The program wil be closed to take effect."));
    EXPECT_EQ(clientSetting(QStringLiteral("Global"), QStringLiteral("GUI")), QStringLiteral("1"));
    EXPECT_EQ(clientSetting(QStringLiteral("Login"), QStringLiteral("User name")), QStringLiteral("Admin"));

    const CommandRun arabic = runClient(QStringLiteral("123"), QStringLiteral("end"));
    EXPECT_EQ(arabic.exitCode, 0);
    EXPECT_EQ(arabic.output, QStringLiteral("login\nmain rtl ادارة الاملاك العقارات  1.0.13"));
}

TEST_P(ClientProgram, InstalledClientEndsAfterThreeWrongPasswords)
{
    ASSERT_TRUE(startServer()) << m_server->readAll().toStdString();
    ASSERT_NO_FATAL_FAILURE(CreateDatabaseWithTheDialog());
    ASSERT_NO_FATAL_FAILURE(GiveInstalledClientTheSettings());

    const CommandRun run = runClient(QStringLiteral("1,12,1234"), QString());
    EXPECT_EQ(run.exitCode, 0);
    const QString attempt = QStringLiteral("login\nmessage: Incorrect user name or password.");
    EXPECT_EQ(run.output, QStringList(3, attempt).join(u'\n'));
}

// With no server listening the client shows the connection dialog; cancelling it ends the
// program before any login.
TEST_P(ClientProgram, InstalledClientShowsTheConnectionDialogWithoutAServer)
{
    ASSERT_NO_FATAL_FAILURE(CreateDatabaseSettingsWithoutServer());
    const CommandRun run = runClient(QStringLiteral("123"), QString());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.endsWith(QStringLiteral("connection dialog"))) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("login"))) << run.output.toStdString();
}

// The server runs but the database the client names does not exist (a first start before the
// database was made): the client says so, with the server's reason, instead of saying that the
// server is not running, and shows the connection dialog.
TEST_P(ClientProgram, InstalledClientSaysTheDatabaseIsMissingWhileTheServerRuns)
{
    ASSERT_TRUE(startServer()) << m_server->readAll().toStdString();
    WriteIni(QStringLiteral("Connection"), QStringLiteral("Type"), int(coNetwork));
    WriteIni(QStringLiteral("Connection"), QStringLiteral("TCP"), m_tcpPort);
    WriteIni(QStringLiteral("Connection"), QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
    WriteIni(QStringLiteral("Connection"), QStringLiteral("DatabaseName"), LetterPairEncode(m_database));
    WriteIni(QStringLiteral("Connection"), QStringLiteral("DBtype"),
             LetterPairEncode(GetParam() == DbEngine::Sqlite ? QStringLiteral("Access") : QStringLiteral("SQLServer")));
    ASSERT_NO_FATAL_FAILURE(GiveInstalledClientTheSettings());
    const CommandRun run = runClient(QStringLiteral("123"), QString());
    const std::string output = run.output.toStdString();
    // Each line of the message is embedded in its own direction; what it reads is without the marks.
    QString shown = run.output;
    shown.remove(QRegularExpression(QStringLiteral("[\u202A-\u202E]")));
    EXPECT_EQ(run.exitCode, 0) << output;
    EXPECT_TRUE(shown.startsWith(QStringLiteral("message: The server is running but refused the connection:")))
        << output;
    EXPECT_TRUE(shown.contains(QStringLiteral("The database \"%1\" does not exist on the server.").arg(m_database)))
        << output;
    EXPECT_FALSE(shown.contains(QStringLiteral("Server Fails"))) << output;
    EXPECT_TRUE(shown.endsWith(QStringLiteral("connection dialog"))) << output;
}

// The client's first settings, written by scripts/run, name the server's TCP and HTTP ports.
TEST_P(ClientProgram, RunScriptGivesTheClientTheServersPorts)
{
    if (GetParam() != DbEngine::Sqlite)
        GTEST_SKIP() << "the script's part is the same on both engines";
    EXPECT_EQ(clientSetting(QStringLiteral("Connection"), QStringLiteral("TCP")), QString::number(m_tcpPort));
    EXPECT_EQ(clientSetting(QStringLiteral("Connection"), QStringLiteral("HTTP")), QString::number(m_httpPort));
}

// A server that answers another version, or whose version call fails: the client shows the
// message (the mismatch, or the call's error) and ends before the login. (A stand-in server on
// the wire; no database is involved, so one engine is enough.)
TEST_P(ClientProgram, InstalledClientEndsOnAnotherServerVersionOrAFailedVersionCall)
{
    if (GetParam() != DbEngine::Sqlite)
        GTEST_SKIP() << "no database involved";
    struct OtherVersion
    {
        void SetDbName(const QString &) {}
        void DoUpgrade() {}
        QString GetVersion()
        {
            if (VersionCallFails)
                throw Exception(QStringLiteral("The database is being restored."));
            return QStringLiteral("1.0.12");
        }
    };
    TRpcServerSettings settings;
    settings.listenAddress = QStringLiteral("127.0.0.1");
    settings.tcpPort = quint16(m_tcpPort);
    settings.httpPort = quint16(m_httpPort);
    TRpcServer server(settings);
    server.dispatcher()
        .registerClass<OtherVersion>(QStringLiteral("TMethodAdmin"))
        .registerMethod(QStringLiteral("setDbName"), &OtherVersion::SetDbName)
        .registerMethod(QStringLiteral("DoUpgrade"), &OtherVersion::DoUpgrade)
        .registerMethod(QStringLiteral("GetVersion"), &OtherVersion::GetVersion);
    server.dispatcher()
        .registerClass<OtherVersion>(QStringLiteral("TUserSecurity"))
        .registerMethod(QStringLiteral("SetDbName"), &OtherVersion::SetDbName);
    server.start();
    ASSERT_NO_FATAL_FAILURE(CreateDatabaseSettingsWithoutServer());

    const struct
    {
        const char *name;
        bool fails;
        QString output;
    } cases[] = {
        {"another version", false, QStringLiteral("message: The Server version and client version are not the same.")},
        {"the call fails", true, QStringLiteral("message: The database is being restored.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VersionCallFails = c.fails;
        const CommandRun run = runClient(QStringLiteral("123"), QString());
        VersionCallFails = false;
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, c.output);
    }
}

// scripts/run under a real X server (xvfb-run): it starts the installed server and then the
// client, which logs in; the driver saves the screen with the main form. The picture goes to
// VH_SCREENSHOT_DIR when that is set. One engine is enough for the script.
TEST_P(ClientProgram, RunScriptStartsServerAndClientUnderXvfb)
{
    if (GetParam() != DbEngine::Sqlite)
        GTEST_SKIP() << "the script's part is the same on both engines";
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
#if defined(__SANITIZE_ADDRESS__)
    // The script starts the server and the client itself: the driver goes into every program it
    // starts, the virtual X server's too, which a driver built with the sanitizer would stop.
    GTEST_SKIP() << "the driver built with the address sanitizer cannot go into the X server's programs";
#endif
    ASSERT_TRUE(startServer()) << m_server->readAll().toStdString();
    ASSERT_NO_FATAL_FAILURE(CreateDatabaseWithTheDialog());
    ASSERT_NO_FATAL_FAILURE(GiveInstalledClientTheSettings());
    m_server->terminate();
    ASSERT_TRUE(m_server->waitForFinished(30000));

    QTemporaryDir shots;
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    PreloadDriver(environment);
    environment.insert(QStringLiteral("VH_DRIVER_PASSWORDS"), QStringLiteral("123"));
    environment.insert(QStringLiteral("VH_DRIVER_AFTER"), QStringLiteral("end"));
    environment.insert(QStringLiteral("VH_DRIVER_SHOTS"), shots.path());
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    StartInGroupOfItsOwn(run);
    const GroupEnd endRun{run};
    run.start(QStringLiteral("xvfb-run"),
              {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"),
               QStringLiteral("bash"), QStringLiteral(VH_SOURCE_DIR "/scripts/run"), QStringLiteral("--prefix"),
               m_prefix.path(), QStringLiteral("--no-build")});
    ASSERT_TRUE(run.waitForFinished(90000));
    const QString output = QString::fromUtf8(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(
        output.contains(QStringLiteral("run: starting ") + m_prefix.path() + QStringLiteral("/Varnhold/Varnhold")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("login\nmain ltr Quendral Manager  1.0.13"))) << output.toStdString();
    const QString picture = shots.filePath(QStringLiteral("main-1.png"));
    const QImage screen(picture);
    ASSERT_FALSE(screen.isNull());
    EXPECT_EQ(screen.size(), QSize(1280, 800));
    const QString keep = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        QFile::remove(QDir(keep).filePath(QStringLiteral("xvfb-main-form.png")));
        EXPECT_TRUE(QFile::copy(picture, QDir(keep).filePath(QStringLiteral("xvfb-main-form.png"))));
    }
}

// The walk's steps of a partial date and of Esc in a refused grid cell (TourRefusals.h): "7" in
// the tenant editor's expiry date refused with the date message when left and when saved, the
// text kept; Esc in the sponsors' refused cell gives up that cell's edit alone, with no message,
// and Esc on the list then keeps it open over its new row with the save-or-cancel message.
void ExpectDateAndGridEscSteps(const QStringList &lines, bool arabic, const std::string &output)
{
    const auto lastMessageBefore = [&](const QString &line) {
        const QStringList before = lines.mid(0, int(lines.indexOf(line)));
        const QStringList messages = before.filter(QRegularExpression(QStringLiteral("^message: ")));
        return messages.isEmpty() ? QString() : messages.last();
    };
    const QString dateLine = QStringLiteral("refused date mSetupTenants/btnAdd/EExp_date kept");
    EXPECT_EQ(lines.count(dateLine), 1) << output;
    EXPECT_EQ(lastMessageBefore(dateLine),
              QStringLiteral("message: ")
                  + (arabic ? QStringLiteral("قيمة التاريخ غير صحيحة.") : QStringLiteral("Invalid date value.")))
        << output;
    const QString escLine = QStringLiteral("esc restored mSetupSponsers/grid");
    EXPECT_EQ(lines.count(escLine), 1) << output;
    // No message between the refusal's and the Esc.
    const int refused = int(lines.indexOf(QStringLiteral("refused long mSetupSponsers/grid kept")));
    EXPECT_TRUE(lines.mid(refused, int(lines.indexOf(escLine)) - refused)
                    .filter(QRegularExpression(QStringLiteral("^message: ")))
                    .isEmpty())
        << output;
    const QString keptLine = QStringLiteral("kept new row mSetupSponsers/grid");
    EXPECT_EQ(lines.count(keptLine), 1) << output;
    EXPECT_EQ(lastMessageBefore(keptLine),
              QStringLiteral("message: ")
                  + (arabic ? QStringLiteral("من فضلك قم بحفظ أو إهمال التعديلات أولاً.")
                            : QStringLiteral("Please save or cancel changes first.")))
        << output;
}

// What the walk does with its saved lease (TourLease.h): an adjustment of 497.50 whose printed
// words carry the hundredths, Recalc Lease after General Setting changed the tax and a damage
// saved in the editor's tab (the editor and the list show the stored figures without Refresh,
// and the lease editor comes back in front after General Setting and after Esc on the damage's
// editor), and a second double click on the open lease (one editor, brought to the front).
void ExpectLeaseSteps(const QStringList &lines, const std::string &output)
{
    for (const char *line :
         {"words mLeases/btnAdd/adjust ok", "front mLeases/btnAdd/recalc settings",
          "front mLeases/btnAdd/recalc back settings", "front mLeases/btnAdd/damage esc",
          "figures mLeases/btnAdd/recalc editor ok", "figures mLeases/btnAdd/recalc list ok",
          "figures mLeases/btnAdd/recalc back editor ok", "figures mLeases/btnAdd/recalc back list ok",
          "figures mLeases/btnAdd/damage editor ok", "one editor mLeases/btnAdd/double-click again"})
        EXPECT_TRUE(lines.contains(QLatin1String(line))) << line << "\n" << output;
}

// The installed client on a 1366x768 desktop of a virtual X server under a window manager, in
// each language, as the administrator: the login typed and sent with Enter, then every screen of the side bar opened
// (each while the one before is maximized), maximized, restored, typed into with key events,
// and closed; each list's editor has its check boxes clicked and is saved, and the list must
// show the saved row; the calendar's boxes get the editing keys (ScreenTour.h). Nothing
// crashes, every typed key arrives, no step takes over two seconds, and every window opens
// with its frame (title bar included) inside the screen, maximized and restored, with its buttons'
// captions whole.
TEST_P(ClientProgram, InstalledClientUnderXvfbOpensTypesIntoAndClosesEveryScreen)
{
    for (const char *tool : {"xvfb-run", "openbox", "xprop"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP()
                << tool
                << " is not installed (scripts/setup installs it): the walk needs an X server and a window manager";
    }
    // A session not logged in ends after a second without a call, so that the login dialog's
    // wait outlasts it quickly.
    WriteIniFile(folder() + QStringLiteral("VarnholdSvr.ini"), QStringLiteral("Port"),
                 QStringLiteral("PreLoginTimeout"), 1000);
    ASSERT_TRUE(startServer()) << m_server->readAll().toStdString();
    ASSERT_NO_FATAL_FAILURE(CreateDatabaseWithTheDialog());
    ASSERT_NO_FATAL_FAILURE(GiveInstalledClientTheSettings());
    const QString ini = m_prefix.path() + QStringLiteral("/Varnhold/Varnhold.ini");
    // The login dialog waits, untouched, until the server has ended the client's session; the
    // first Enter then logs in (the client connects again by itself).
    qputenv("VH_DRIVER_LOGIN_IDLE", "1");
    const std::unique_ptr<const char, void (*)(const char *)> idleUnset("VH_DRIVER_LOGIN_IDLE",
                                                                        [](const char *name) { qunsetenv(name); });
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        WriteIniFile(ini, QStringLiteral("Global"), QStringLiteral("GUI"), arabic ? 1 : 0);
        // With VH_SCREENSHOT_DIR set, a picture of every screen as it opens is kept there.
        const QString keep = qEnvironmentVariable("VH_SCREENSHOT_DIR");
        if (!keep.isEmpty()) {
            const QString shots = QDir(keep).filePath(arabic ? QStringLiteral("tour-ar") : QStringLiteral("tour-en"));
            QDir().mkpath(shots);
            qputenv("VH_DRIVER_SHOTS", shots.toUtf8());
        }
        const CommandRun run = runClient(QStringLiteral("123"), QStringLiteral("tour"), QStringLiteral("1366x768x24"));
        qunsetenv("VH_DRIVER_SHOTS");
        const std::string output = run.output.toStdString();
        EXPECT_EQ(run.exitCode, 0) << output;
        EXPECT_TRUE(
            run.output.startsWith(QStringLiteral("login\nlogin idle ended\nmain ") + (arabic ? u"rtl" : u"ltr")))
            << output;
        const QStringList lines = run.output.split(u'\n');
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^tour done "))).size(), 1) << output;
        // The faults first: a failure's whole output may be cut where it is shown.
        const QStringList faults = lines.filter(QRegularExpression(QStringLiteral("^(fault|crash): ")));
        EXPECT_EQ(faults, QStringList{}) << output;
        // Every entry but changing the user and ending the program: 3 settings, 7 operations, 8 lists.
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^screen [^/ ]+: "))).size(), 18) << output;
        // The editors that the lists' Add and New open: the leases', the damages' and the
        // maintenance's, both transfers', the owners', the tenants', the estates' and the units'.
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^screen [^/ ]+/btn(Add|New): "))).size(), 9)
            << output;
        EXPECT_TRUE(lines.contains(QStringLiteral("typed mCashTransfer/btnNew/xAmount ok"))) << output;
        EXPECT_GT(lines.filter(QRegularExpression(QStringLiteral("^typed .* ok$"))).size(), 100) << output;
        // The main window and every screen and editor lie inside the 1366x768 screen (an MDI
        // window inside its area), and no button's caption is cut (ScreenTour::CheckFits).
        const QStringList opened = lines.filter(QRegularExpression(QStringLiteral("^screen ")));
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^fits "))).size(), opened.size() + 1) << output;
        EXPECT_TRUE(lines.contains(QStringLiteral("fits main"))) << output;
        // Esc closes every screen, the insurance book as the rent book.
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^esc kept "))), QStringList{}) << output;
        // The editors' check boxes are clicked with the mouse and the editors saved: the owner's
        // and the tenant's "Is Available" clicked on, each saved and shown in its open list, and
        // no editor refused what a box wrote into its field.
        for (const char *clicked :
             {"clicked mSetupOwners/btnAdd/cbIsActive on", "clicked mSetupTenants/btnAdd/CBIs_active on",
              "saved mSetupOwners/btnAdd", "saved mSetupTenants/btnAdd"})
            EXPECT_TRUE(lines.contains(QLatin1String(clicked))) << clicked << "\n" << output;
        for (const char *list : {"^listed mSetupOwners/btnAdd \\d+$", "^listed mSetupTenants/btnAdd \\d+$"})
            EXPECT_EQ(lines.filter(QRegularExpression(QLatin1String(list))).size(), 1) << list << "\n" << output;
        // The walk waits for what the windows say, not for a while: the editors that they are shown
        // and saved, their lists that they have read their rows again.
        for (const char *heard : {"heard EditorShown mSetupOwners/btnAdd", "heard Saved mSetupOwners/btnAdd",
                                  "heard Refreshed mSetupOwners/btnAdd", "heard EditorShown mLeases/btnAdd",
                                  "heard Saved mLeases/btnAdd", "heard Refreshed mLeases/btnAdd"})
            EXPECT_TRUE(lines.contains(QLatin1String(heard))) << heard << "\n" << output;
        // First the rows the operations' editors need, made through the screens; then those
        // editors, filled with the mouse and the keys, take their save, and their lists show the
        // saved row.
        for (const char *made :
             {"^made estate \\d+$", "^made unit \\d+$", "^made tenant \\d+$", "^made user Clerk(en|ar)$",
              "^made deposit mCashbook$", "^made deposit mCashInsurancebook$"})
            EXPECT_EQ(lines.filter(QRegularExpression(QLatin1String(made))).size(), 1) << made << "\n" << output;
        for (const char *editor : {"mLeases/btnAdd", "mDamages/btnAdd", "mMaintenance/btnAdd", "mCashTransfer/btnNew",
                                   "mCashInsuranceTransfer/btnNew"}) {
            const QString name = QLatin1String(editor);
            EXPECT_TRUE(lines.contains(QStringLiteral("filled ") + name)) << editor << "\n" << output;
            EXPECT_TRUE(lines.contains(QStringLiteral("saved ") + name)) << editor << "\n" << output;
            EXPECT_EQ(lines
                          .filter(QRegularExpression(QStringLiteral("^listed ") + QRegularExpression::escape(name)
                                                     + QStringLiteral(" \\d+$")))
                          .size(),
                      1)
                << editor << "\n"
                << output;
        }
        // A double click on the current row of each list that has an editor opens it in front
        // with the keyboard in it, and one Esc closes it alone; the transfer lists, whose rows
        // have no editor, open nothing.
        for (const char *list :
             {"mLeases", "mDamages", "mMaintenance", "mSetupOwners", "mSetupTenants", "mSetupEstates", "mSetupUnits"}) {
            const QString label = QLatin1String(list) + QStringLiteral("/double-click");
            EXPECT_TRUE(lines.contains(QStringLiteral("front ") + label)) << list << "\n" << output;
            EXPECT_TRUE(lines.contains(QStringLiteral("esc closed ") + label)) << list << "\n" << output;
        }
        for (const char *list : {"mCashTransfer", "mCashInsuranceTransfer"})
            EXPECT_TRUE(
                lines.contains(QStringLiteral("no editor ") + QLatin1String(list) + QStringLiteral("/double-click")))
                << list << "\n"
                << output;
        // What the screens must refuse: a name too long for its column typed into the sponsors'
        // grid and the tenants' editor, an end date before the start into the lease editor, a
        // negative unit price into the units' editor. Each save is refused with a message in the
        // user's language, naming the field as the screen shows it, and keeps what was typed
        // (TourRefusals.h); the message is the driver's last before the walk's line.
        const struct
        {
            const char *line;
            const char *english;
            const char *arabic;
        } refusals[] = {
            {"refused long mSetupSponsers/grid kept",
             "Text of 300 characters is too long for field 'English name' (at most 50)",
             "النص من 300 حرفاً أطول مما يتسع له الحقل 'الإسم الأجنبي' (50 حرفاً على الأكثر)"},
            {"refused long mSetupTenants/btnAdd/EName_e kept",
             "Text of 300 characters is too long for field 'English name' (at most 200)",
             "النص من 300 حرفاً أطول مما يتسع له الحقل 'الاسم اجنبى' (200 حرفاً على الأكثر)"},
            {"refused dates mLeases/btnAdd kept", "Incorrect date in or Date out  ",
             "تاريخ البداية او النهاية غير صحيح "},
            {"refused negative mSetupUnits/btnAdd/ERentPrice kept", "'Unit price' cannot be negative.",
             "لا يمكن أن تكون قيمة 'سعر التأجير' سالبة."},
        };
        for (const auto &refusal : refusals) {
            const QString line = QString::fromUtf8(refusal.line);
            EXPECT_EQ(lines.count(line), 1) << refusal.line << "\n" << output;
            const QStringList before = lines.mid(0, int(lines.indexOf(line)));
            const QStringList messages = before.filter(QRegularExpression(QStringLiteral("^message: ")));
            const QString expected = QString::fromUtf8(arabic ? refusal.arabic : refusal.english);
            EXPECT_EQ(messages.isEmpty() ? QString() : messages.last(), QStringLiteral("message: ") + expected)
                << refusal.line << "\n"
                << output;
        }
        ExpectDateAndGridEscSteps(lines, arabic, output);
        // On a tenant's editor, what is typed and not left (a refused partial date or a remark):
        // Esc asks (one save-or-cancel message, the editor open); Cancel undoes the remark without
        // a word.
        for (const char *step :
             {"esc asked mSetupTenants/double-click/EExp_date", "esc asked mSetupTenants/double-click/ERemarks",
              "cancel undid mSetupTenants/double-click/ERemarks"})
            EXPECT_TRUE(lines.contains(QLatin1String(step))) << step << "\n" << output;
        // Over a date refused as it was left, Cancel and Exit clicked with the mouse through the
        // X server, whose window manager sees the click first: Cancel undoes it without a word,
        // Exit asks the save-or-cancel question, never the date's.
        for (const char *step : {"cancel undid refused date mSetupTenants/double-click/EExp_date",
                                 "exit asked refused date mSetupTenants/double-click/EExp_date"})
            EXPECT_TRUE(lines.contains(QLatin1String(step))) << step << "\n" << output;
        // The Collect dialog of each receipt after the first shows the lease balance of the one
        // before less the 100.00 it collected; a second transfer dialog shows each user's balance
        // moved by the 25.00 transferred. Their figures are in the one amount form (below), and
        // the first Collect and the second transfer dialogs are pictured.
        for (const char *step :
             {"collect adds up mLeases/btnAdd/receipt held key", "collect adds up mLeases/btnAdd/receipt key event",
              "transfer adds up mCashTransfer/btnNew", "transfer adds up mCashInsuranceTransfer/btnNew"})
            EXPECT_TRUE(lines.contains(QLatin1String(step))) << step << "\n" << output;
        for (const char *shown : {"^amount mLeases/btnAdd/receipt key/collect .* ok$",
                                  "^amount mCashTransfer/btnNew/again \\d[\\d,]*\\.\\d\\d ok$",
                                  "^amount mCashInsuranceTransfer/btnNew/again \\d[\\d,]*\\.\\d\\d ok$"})
            EXPECT_FALSE(lines.filter(QRegularExpression(QLatin1String(shown))).isEmpty()) << shown << "\n" << output;
        // A new unit starts empty, and the lease editor leases it (its status never touched).
        EXPECT_TRUE(lines.contains(QStringLiteral("new unit empty"))) << output;
        // Every amount a screen shows has the one amount form, 1,000.50 (the report designer's
        // sizes and places are no amounts): the cash books' footers and the lease editor's
        // figures after Recalc among them.
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^amount .* other$")))
                      .filter(QRegularExpression(QStringLiteral("^amount [^ ]*cbShowDesign")))
                      .size(),
                  lines.filter(QRegularExpression(QStringLiteral("^amount .* other$"))).size())
            << output;
        for (const char *shown : {"^amount mCashbook .* ok$", "^amount mLeases/btnAdd/recalc .* ok$"})
            EXPECT_FALSE(lines.filter(QRegularExpression(QLatin1String(shown))).isEmpty()) << shown << "\n" << output;
        EXPECT_TRUE(lines.filter(QStringLiteral("is not a valid")).isEmpty()) << output;
        // Every date a screen shows (lists, editors, the calendar, the cash books, the user log)
        // has the one form of the screens, dd/mm/yyyy, in both languages; never the stored
        // integer (TourDates.h).
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^date .* other$"))), QStringList{}) << output;
        EXPECT_GT(lines.filter(QRegularExpression(QStringLiteral("^date .* ok$"))).size(), 5) << output;
        // One Esc on the print preview of a receipt made from the lease editor closes the preview
        // only, a key pressed, a key held down and a key event alike (TourRows.h).
        for (const char *way : {"key", "held key", "key event"})
            EXPECT_TRUE(lines.contains(QStringLiteral("one esc mLeases/btnAdd/receipt ") + QLatin1String(way)))
                << way << "\n"
                << output;
        ExpectLeaseSteps(lines, output);
        // Backspace, Delete and Ctrl+A edit the calendar's day, month and year.
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^calendar edt(Day|Month|Year)/.* ok$"))).size(), 12)
            << output;
        if (!keep.isEmpty()) {
            QFile log(QDir(keep).filePath(arabic ? QStringLiteral("tour-ar.txt") : QStringLiteral("tour-en.txt")));
            if (log.open(QIODevice::WriteOnly))
                log.write(run.output.toUtf8());
        }
    }
}

// A new row of the table through a provider, as a screen saves it ("column=value;...").
bool ApplyNewRow(const QString &table, const QString &values)
{
    std::unique_ptr<TClientDataSet> data;
    OpenClientDataSet(data, QStringLiteral("GeneralTable"), QStringLiteral("Select * From %1 Where 1 = 0").arg(table));
    if (!data || !data->Active())
        return false;
    data->Append();
    for (const QString &pair : values.split(u';', Qt::SkipEmptyParts))
        data->FieldByName(pair.section(u'=', 0, 0))->SetValue(pair.section(u'=', 1));
    data->Post();
    return ApplyProviderUpdates(*data, QStringLiteral("GeneralTable"), false);
}

// A clerk of the administrators' group with every right on every registered screen but those
// given, saved as the user editor saves it.
bool AddClerk(const QString &name, const QString &password, const QList<TzSecUsersFormPreviliges> &except)
{
    QVariant id;
    ServerNextId(QStringLiteral("secUsers"), QStringLiteral("User_ID"), QString(), id);
    if (!ApplyNewRow(QStringLiteral("secUsers"),
                     QStringLiteral("User_id=%1;Parent_id=1;User_name=%2;User_pass=%3;Features=0")
                         .arg(id.toInt())
                         .arg(name, LetterPairEncode(password))))
        return false;
    QList<TzSecUsersFormPreviliges> rights;
    for (const TScreen_List &screen : ScreenList()) {
        const auto given = std::find_if(except.cbegin(), except.cend(), [&](const TzSecUsersFormPreviliges &right) {
            return right.ScreenKey == screen.Key;
        });
        rights.append(given != except.cend()
                          ? *given
                          : TzSecUsersFormPreviliges{screen.Key, QString(), QString(), true, true, true, true});
    }
    TzSecUserInfo info;
    info.User_id = id.toInt();
    info.User_name = name;
    const TUserRightsTexts texts = EncodeUserRights(info, rights);
    return UserSecurityClient->UpdateAccountInfo(id.toInt(), EncodeFreeText(texts.UserGrPerm),
                                                 EncodeFreeText(texts.UserScrPerm));
}

// The installed client on a 1366x768 desktop of a virtual X server under a window manager. The
// administrator opens a clerk's editor from the users window: its grid lists every screen key the
// programs check, each under its caption, in either language. A clerk whose Expenses (the lease
// editor's tab) and cash book Expenses rights are Operate only is refused the tab's Add and the
// cash book's Expenses with the permission message; one with Add gets a new service row and the
// expense dialog. Before, the editor offered six screens and both went through.
TEST_P(ClientProgram, InstalledClientUnderXvfbOffersEveryScreenAndGuardsTheExpenses)
{
    for (const char *tool : {"xvfb-run", "openbox", "xprop"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
    }
    ASSERT_TRUE(startServer()) << m_server->readAll().toStdString();
    ASSERT_NO_FATAL_FAILURE(CreateDatabaseWithTheDialog());
    ASSERT_NO_FATAL_FAILURE(GiveInstalledClientTheSettings());
    ASSERT_TRUE(DM().ConnectToServer());
    ASSERT_TRUE(
        UserSecurityClient->Login_User(EncodeFreeText(QStringLiteral("Admin")), EncodeFreeText(QStringLiteral("123"))));
    RegisterStandardScreens();
    // A lease to open, with its estate, unit and tenant.
    ASSERT_TRUE(ApplyNewRow(QStringLiteral("Estates"), QStringLiteral("Estate_id=1;Section=North")));
    ASSERT_TRUE(ApplyNewRow(QStringLiteral("Units"), QStringLiteral("Unit_Id=1;Estate_ID=1;Status=2")));
    ASSERT_TRUE(ApplyNewRow(QStringLiteral("Tenants"), QStringLiteral("Tenant_id=700;Name_a=t;Name_e=t")));
    ASSERT_TRUE(ApplyNewRow(QStringLiteral("Lease"),
                            QStringLiteral("Lease_ID=70;Tenant_id=700;Trans_Date=20260105;"
                                           "Estate_id=1;Unit_id=1;Date_in=20260101;"
                                           "Date_Out=20261231;Rental_Total_A_Tax=1200")));
    const auto expenses = [](bool add) {
        return QList<TzSecUsersFormPreviliges>{
            {QStringLiteral("Rent_Services"), QString(), QString(), true, add, false, false},
            {QStringLiteral("Cash_Expence_Draw"), QString(), QString(), true, add, false, false}};
    };
    ASSERT_TRUE(AddClerk(QStringLiteral("opclerk"), QStringLiteral("pw-clerk"), expenses(false)));
    ASSERT_TRUE(AddClerk(QStringLiteral("addclerk"), QStringLiteral("pw-clerk"), expenses(true)));
    const QString ini = m_prefix.path() + QStringLiteral("/Varnhold/Varnhold.ini");
    const QString keep = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        WriteIniFile(ini, QStringLiteral("Global"), QStringLiteral("GUI"), arabic ? 1 : 0);
        WriteIniFile(ini, QStringLiteral("Login"), QStringLiteral("User name"), QStringLiteral("Admin"));
        if (!keep.isEmpty()) {
            const QString shots = QDir(keep).filePath(arabic ? QStringLiteral("rights-ar")
                                                             : QStringLiteral("rights-en"));
            QDir().mkpath(shots);
            qputenv("VH_DRIVER_SHOTS", shots.toUtf8());
        }
        const CommandRun run = runClient(QStringLiteral("123"), QStringLiteral("rights:opclerk"),
                                         QStringLiteral("1366x768x24"));
        qunsetenv("VH_DRIVER_SHOTS");
        const std::string output = run.output.toStdString();
        EXPECT_EQ(run.exitCode, 0) << output;
        const QStringList lines = run.output.split(u'\n');
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^(fault|crash): "))), QStringList{}) << output;
        EXPECT_TRUE(lines.contains(QStringLiteral("rights listed %1").arg(ScreenList().size()))) << output;
        QStringList listed;
        for (const QString &line : lines.filter(QRegularExpression(QStringLiteral("^right "))))
            listed << line.mid(6).trimmed();
        for (const TScreen_List &screen : ScreenList()) {
            const QString caption = (arabic ? screen.ScreenNameA : screen.ScreenNameE).trimmed();
            EXPECT_TRUE(listed.contains(caption)) << screen.Key.toStdString() << ": " << caption.toStdString();
        }
    }
    WriteIniFile(ini, QStringLiteral("Global"), QStringLiteral("GUI"), 0);
    struct TClerk
    {
        const char *name;
        const char *service;
        const char *cash;
    };
    for (const TClerk &clerk : {TClerk{"opclerk", "service add refused", "cash expense refused"},
                                TClerk{"addclerk", "service add taken", "cash expense opened"}}) {
        SCOPED_TRACE(clerk.name);
        WriteIniFile(ini, QStringLiteral("Login"), QStringLiteral("User name"), QLatin1String(clerk.name));
        const CommandRun run = runClient(QStringLiteral("pw-clerk"), QStringLiteral("expenses"),
                                         QStringLiteral("1366x768x24"));
        const std::string output = run.output.toStdString();
        EXPECT_EQ(run.exitCode, 0) << output;
        const QStringList lines = run.output.split(u'\n');
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^(fault|crash): "))), QStringList{}) << output;
        EXPECT_TRUE(lines.contains(QLatin1String(clerk.service))) << output;
        EXPECT_TRUE(lines.contains(QLatin1String(clerk.cash))) << output;
        if (QLatin1String(clerk.service).endsWith(QLatin1String("refused"))) {
            EXPECT_EQ(lines.filter(QStringLiteral("message: You do not have permission to do this task")).size(), 2)
                << output;
        }
    }
}

// The installed client on a 1366x768 desktop of a virtual X server under a window manager, in
// each language, against the server in the test's process, whose bounds the test sets. A login
// past the user's bound of sessions (another session of the user is logged in) shows the bound's
// text and uses none of the clerk's tries: three such refusals, then three wrong passwords end the
// program. The print of the log of a clerk who never logged in (no rows: it looks the name up)
// while another user's call holds the one place for users' calls shows the place's text, and the
// log stays. With
// VH_SCREENSHOT_DIR set, the screen at each message is kept there (reasons-<en|ar>/<bound|place>).
TEST_P(ClientProgram, InstalledClientUnderXvfbShowsTheServersReasons)
{
    for (const char *tool : {"xvfb-run", "openbox", "xprop"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup installs it): the walk needs an X server";
    }
    vhtest::TLiveServer server(GetParam(), {{QStringLiteral("LoginFreeTries"), QStringLiteral("50")}});
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    const QString ini = m_prefix.path() + QStringLiteral("/Varnhold/Varnhold.ini");
    QFile::remove(ini);
    ASSERT_TRUE(QFile::copy(AppPaths().IniFileName, ini));
    const QString admin = vhtest::TLiveServer::AdminName();
    const QString password = vhtest::TLiveServer::AdminPassword();
    // A clerk who has never logged in: the log's print looks the name up.
    const QString clerk = QStringLiteral("Mona");
    server.AddUser(clerk, QStringLiteral("mona pass"), vhtest::TLiveServer::AdminGroupId, 0);
    const QString bound = QStringLiteral("This user already has 1 session logged in, the server's limit of sessions "
                                         "per user. Close it and try again.");
    const QString place = QStringLiteral("All of the server's database connections for sessions (2) are in use; the "
                                         "call waited 0 seconds and none came free. Try again later.");
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        WriteIniFile(ini, QStringLiteral("Global"), QStringLiteral("GUI"), arabic ? 1 : 0);
        // The pictures of each run in a folder of its own: reasons-<en|ar>/<bound|place>.
        const QString keep = qEnvironmentVariable("VH_SCREENSHOT_DIR");
        const auto keepShots = [&keep, arabic](const QString &run) {
            if (keep.isEmpty())
                return;
            const QString shots = QDir(keep).filePath(
                (arabic ? QStringLiteral("reasons-ar/") : QStringLiteral("reasons-en/")) + run);
            QDir(shots).removeRecursively();
            QDir().mkpath(shots);
            qputenv("VH_DRIVER_SHOTS", shots.toUtf8());
        };

        // The user's bound: another session of the administrator is logged in, until the third
        // refusal (the server refuses at the bound before it looks at the password).
        {
            keepShots(QStringLiteral("bound"));
            std::unique_ptr<TRpcConnection> held = server.Connect(admin, password);
            const int savedBound = MaxSessionsPerUser();
            SetMaxSessionsPerUser(1);
            int messages = 0;
            const CommandRun run = runClient(QStringLiteral("123,123,123,1,12,1234"), QString(),
                                             QStringLiteral("1366x768x24"), [&](const QString &line) {
                                                 if (line.startsWith(QLatin1String("message: ")) && ++messages == 3) {
                                                     SetMaxSessionsPerUser(savedBound);
                                                     held->close();
                                                 }
                                             });
            SetMaxSessionsPerUser(savedBound);
            EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
            const QString wrong = arabic ? QStringLiteral("اسم المستخدم  أو كلمة المرور غير صحيحة.")
                                         : QStringLiteral("Incorrect user name or password.");
            EXPECT_EQ(run.output,
                      (QStringList(3, QStringLiteral("login\nmessage: ") + bound)
                       + QStringList(3, QStringLiteral("login\nmessage: ") + wrong))
                          .join(u'\n'));
        }

        // No place for the lookup: once the log is open, another user holds the one common place
        // (as its running call would) and calls get none at once.
        keepShots(QStringLiteral("place"));
        QTemporaryDir goFolder;
        const QString go = goFolder.filePath(QStringLiteral("go"));
        qputenv("VH_DRIVER_GO", go.toUtf8());
        qputenv("VH_DRIVER_LOG_USER", clerk.toUtf8());
        const TSessionDbLimits saved = SessionDbLimits();
        std::optional<TSessionDbPlace> other;
        const CommandRun run = runClient(
            QStringLiteral("123"), QStringLiteral("userlog"), QStringLiteral("1366x768x24"), [&](const QString &line) {
                if (line.startsWith(QLatin1String("user log ")) && !line.endsWith(QLatin1String("closed"))) {
                    SetSessionDbLimits({2, 1, 60000});
                    other.emplace(std::function<void()>());
                    EXPECT_TRUE(other->Take(QStringLiteral("another user"), nullptr));
                    SetSessionDbLimits({2, 1, 0});
                    QFile file(go);
                    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                } else if (line.startsWith(QLatin1String("message: ")) && other) {
                    other.reset();
                    SetSessionDbLimits(saved);
                }
            });
        other.reset();
        SetSessionDbLimits(saved);
        qunsetenv("VH_DRIVER_GO");
        qunsetenv("VH_DRIVER_LOG_USER");
        qunsetenv("VH_DRIVER_SHOTS");
        const std::string output = run.output.toStdString();
        EXPECT_EQ(run.exitCode, 0) << output;
        const QStringList lines = run.output.split(u'\n');
        ASSERT_EQ(lines.size(), 5) << output;
        EXPECT_EQ(lines[0], QStringLiteral("login")) << output;
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("main ") + (arabic ? u"rtl" : u"ltr"))) << output;
        EXPECT_EQ(lines[2], QStringLiteral("user log 0 rows")) << output;
        EXPECT_EQ(lines[3], QStringLiteral("message: ") + place) << output;
        EXPECT_EQ(lines[4], QStringLiteral("user log closed")) << output;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ClientProgram, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
