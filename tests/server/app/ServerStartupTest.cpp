/*
 * Starts the server inside the test process against a program folder of its own and checks what
 * the start returned, which steps it took, what it wrote to the daily log and whether it stopped.
 * Settings go into the ini file before `Run`, which acts on them; `Exec` then runs the message
 * loop or returns at once when a stop is already asked for. The last two tests drive the window
 * hooks that database routines reach through `DbLifeHooks`, first from a session thread and then
 * from the window thread. Reading order and hooks are process-wide, so tests that change them put
 * them back.
 */
#include "core/Common_Types_Services.h"
#include "core/Pellix11_IniFile.h"
#include "db/DbConnection.h"
#include "server/Server_Container.h"
#include "server/app/ProgressBar_Form.h"
#include "server/app/Server_Main_Form.h"
#include "server/app/Server_Startup.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/storage/DBConnectionModule_Create.h"
#include "server/storage/DBConnectionModule_Files.h"
#include "server/storage/DBConnectionModule_Hooks.h"
#include "server/storage/Session_Places.h"
#include "support/ModalAnswer.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

#include <future>
#include <utility>
#include <thread>

namespace {

// Besides the ports this section holds the TLS paths, the time-outs and the session limits that
// the tests below write.
const QString kPort = QStringLiteral("Port");

// A program folder with ports in its settings file; the start-up steps that reach outside are
// recorded instead of run.
struct StartupFixture
{
    // Declared first, so the folder is in place before the constructor body writes to its ini
    // file, and goes last.
    vhtest::ProgramFolderScope folder;
    // Filled through the `this` that the recorder's lambdas hold, in the order in which the start
    // reaches the steps.
    QStringList steps;
    // Read while the fixture is built, before a start can change the order from [Global] GUI.
    bool previousRightToLeft = IsRightToLeft();

    // Takes the result of `FreePorts()` directly, for tests that don't need the port numbers
    // themselves.
    explicit StartupFixture(std::pair<int, int> ports) : StartupFixture(ports.first, ports.second) {}
    // A zero leaves its key unwritten: (0, 0) gives a folder without ports, which is how the tests
    // for missing ports begin.
    StartupFixture(int tcpPort, int httpPort)
    {
        if (tcpPort)
            WriteIni(kPort, QStringLiteral("TCP"), tcpPort);
        if (httpPort)
            WriteIni(kPort, QStringLiteral("HTTP"), httpPort);
    }
    // Tests declare the start after the fixture, so it is gone by the time the reading order is
    // put back for the next test.
    ~StartupFixture() { SetAppReadingOrder(previousRightToLeft); }

    // Replaces two steps and leaves the others as `TServerStartupSteps` sets them, so port checks
    // and listening run for real. The lambdas keep `this`: the fixture must outlive the returned
    // steps and a start built from them.
    TServerStartupSteps recorded()
    {
        TServerStartupSteps recorder;
        recorder.showPortInUse = [this] { steps << QStringLiteral("port in use"); };
        // Answers true, so the start goes on as if the connection had been made.
        recorder.startupConnect = [this](Tx11AdoConnection *) {
            steps << QStringLiteral("startup connect");
            return true;
        };
        return recorder;
    }
};

// A start whose services fail ends there: neither the start-up connection nor its backup runs.
TEST(ServerStartup, PortAlreadyTakenShowsTheMessageAndEndsWithoutTheStartupConnection)
{
    QTcpServer taken;
    // Port 0 lets the system choose a free port. The socket goes on listening until the test ends,
    // so the server's own attempt on that port must fail.
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    StartupFixture f(taken.serverPort(), vhtest::FreePort());
    {
        // The inner block destroys the start before the log is read, so the log checks also cover
        // what is written on the way down.
        TServerStartup startup(false, f.recorded());
        EXPECT_FALSE(startup.Run());
        EXPECT_EQ(f.steps, QStringList{QStringLiteral("port in use")});
        EXPECT_FALSE(startup.ServerStarted());
        EXPECT_TRUE(startup.StopRequested());
        EXPECT_EQ(startup.ExitCode(), TServerStartup::ExitStartFailed);
        EXPECT_EQ(startup.Exec(), TServerStartup::ExitStartFailed) << "the message loop ends at once";
    }
    const QString log = f.folder.dailyLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Server not started: "))) << log.toStdString();
    // The failure line does not match here by accident, because "not" stands between its two
    // words.
    EXPECT_FALSE(log.contains(QStringLiteral("Server started")));
}

TEST(ServerStartup, StoredPortOutOfRangeTakesTheSameRoute)
{
    // Cut to 16 bits, 70000 would turn into 4464, a valid port. The log line expected below
    // carries the full number, so the value has to be judged before it is narrowed. The HTTP port
    // is good, which leaves the TCP port as the one cause.
    StartupFixture f(70000, vhtest::FreePort());
    TServerStartup startup(false, f.recorded());
    EXPECT_FALSE(startup.Run());
    EXPECT_EQ(f.steps, QStringList{QStringLiteral("port in use")}) << "no backup step after the failed start";
    EXPECT_TRUE(f.folder.dailyLog().contains(QStringLiteral("not between 1 and 65535: 70000")));
}

TEST(ServerStartup, ATlsCertificateThatCannotBeReadEndsTheStartWithItsReason)
{
    const auto [tcpPort, httpPort] = vhtest::FreePorts();
    StartupFixture f(tcpPort, httpPort);
    // Both ports are free and both paths lead nowhere, so the certificate is what stops the start.
    // The expected log line names the certificate and not the key.
    WriteIni(kPort, QStringLiteral("HttpTlsCertificate"), QStringLiteral("/nonexistent/cert.pem"));
    WriteIni(kPort, QStringLiteral("HttpTlsKey"), QStringLiteral("/nonexistent/key.pem"));
    TServerStartup startup(false, f.recorded());
    EXPECT_FALSE(startup.Run());
    EXPECT_TRUE(f.steps.isEmpty()) << "neither the port-in-use message nor the start-up connection";
    EXPECT_FALSE(startup.ServerStarted());
    EXPECT_EQ(startup.Exec(), TServerStartup::ExitStartFailed);
    const QString log = f.folder.dailyLog();
    EXPECT_TRUE(
        log.contains(QStringLiteral("Server not started: Cannot read the TLS certificate '/nonexistent/cert.pem'")))
        << log.toStdString();
}

TEST(ServerStartup, WithoutWindowsMissingPortsEndTheProgramWithAMessage)
{
    StartupFixture f(0, 0);
    // `recorded()` leaves `ensurePortSettings` alone, so the real step runs here; with windows off
    // it has no dialog to open and the reason goes to the log.
    TServerStartup startup(false, f.recorded());
    EXPECT_FALSE(startup.Run());
    EXPECT_EQ(startup.ExitCode(), TServerStartup::ExitStartFailed);
    EXPECT_TRUE(f.steps.isEmpty()) << "nothing after the ports runs";
    EXPECT_TRUE(f.folder.dailyLog().contains(QStringLiteral("The server has no ports")));
}

TEST(ServerStartup, CancelledPortDialogEndsTheProgramQuietly)
{
    StartupFixture f(0, 0);
    TServerStartupSteps steps = f.recorded();
    // Stands in for the dialog: false means cancelled, and the two port references stay untouched.
    // The single entry "ports" shows that the step was asked once, unforced, and that nothing
    // recorded came after it.
    steps.ensurePortSettings = [&](int &, int &, bool force) {
        f.steps << (force ? QStringLiteral("forced ports") : QStringLiteral("ports"));
        return false;
    };
    TServerStartup startup(false, steps);
    EXPECT_FALSE(startup.Run());
    EXPECT_EQ(f.steps, QStringList{QStringLiteral("ports")});
}

TEST(ServerStartup, StartsListensAndStopsWhenAsked)
{
    const auto [tcpPort, httpPort] = vhtest::FreePorts();
    StartupFixture f(tcpPort, httpPort);
    // Written as 1 so that the 0 read back after `Run` can only come from the start itself.
    WriteIni(kPort, QStringLiteral("IsClientServerapp"), QStringLiteral("1"));
    WriteIni(QStringLiteral("Global"), QStringLiteral("GUI"), 1);
    // The Temp folder may not exist yet in a new program folder, and without it the file could not
    // be opened.
    QDir().mkpath(TempFolder());
    QFile leftOver(TempFolder() + QStringLiteral("/report.tmp"));
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();

    TServerStartup startup(false, f.recorded());
    ASSERT_TRUE(startup.Run());
    EXPECT_TRUE(startup.ServerStarted());
    EXPECT_EQ(startup.TcpPort(), tcpPort);
    // Asks the listening server itself, so a port that was read from the settings but not bound
    // would show.
    EXPECT_EQ(startup.Container()->Server().tcpPort(), tcpPort);
    EXPECT_EQ(startup.Container()->Server().httpPort(), httpPort);
    EXPECT_EQ(ReadIni(kPort, QStringLiteral("IsClientServerapp")).toString(), QStringLiteral("0"));
    EXPECT_TRUE(IsStandaloneServer());
    EXPECT_TRUE(IsRightToLeft()) << "[Global] GUI = 1 reads right-to-left";
    // The Arabic caption shows that the menu texts follow the reading order; the menu is there
    // even without windows.
    EXPECT_EQ(startup.MainForm()->MenuAction(QStringLiteral("mShutDown"))->text(), QStringLiteral("إنهاء"));
    EXPECT_EQ(startup.MainForm()->SysTray(), nullptr) << "no icon without windows";
    EXPECT_FALSE(QFile::exists(leftOver.fileName())) << "the Temp folder is emptied";
    EXPECT_EQ(f.steps, QStringList{QStringLiteral("startup connect")});

    // Shut down from the menu ends the message loop like a signal does.
    QTimer::singleShot(0, startup.MainForm(),
                       [&] { startup.MainForm()->MenuAction(QStringLiteral("mShutDown"))->trigger(); });
    // The zero timer queued above fires once this loop runs, so the menu item is triggered from
    // inside `Exec`. Without it the call would not return.
    EXPECT_EQ(startup.Exec(), 0);
    EXPECT_FALSE(startup.Container()->Server().isRunning());
    const QString log = f.folder.dailyLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Server started: TCP port %1, HTTP port %2").arg(tcpPort).arg(httpPort)));
    // Trimmed because the log's last line may end in a line break; nothing may be logged after the
    // stop.
    EXPECT_TRUE(log.trimmed().endsWith(QStringLiteral("Server stopped"))) << log.toStdString();
}

TEST(ServerStartup, DataConnectionLetsGoOfTheDefaultDatabaseForItsRepair)
{
    StartupFixture f(vhtest::FreePorts());
    TMMConnectionSettings settings;
    settings.InitConn();
    settings.DatabaseNAme = QStringLiteral("Rents");
    settings.EngineType = etAccess;
    settings.DataPath = f.folder.path() + QStringLiteral("DBs/");
    QString error;
    ASSERT_TRUE(CreateJetDatabase(settings, &error)) << error.toStdString();
    // The database, its saved settings and the DataSource entry must all be there before `Run`,
    // which opens the default database by that name.
    ASSERT_TRUE(settings.SaveDBSettings());
    WriteIni(QStringLiteral("Connection"), QStringLiteral("DataSource"), QStringLiteral("Rents"));

    TServerStartup startup(false, f.recorded());
    ASSERT_TRUE(startup.Run());
    ASSERT_TRUE(startup.DataConnection()->Connected()) << "a standalone server opens its default database";
    // Answers yes in place of a user. The hook is global, so it is cleared right after the repair.
    SetConfirmHook([](const QString &) { return true; });
    const TCompactResult result = CompactJetDatabase();
    SetConfirmHook({});
    EXPECT_TRUE(result.ok) << result.message.toStdString();
    // The repair closed the connection that was open a moment ago, and it is still closed once the
    // repair has returned.
    EXPECT_FALSE(startup.DataConnection()->Connected());
}

// Bad settings are refused at the start, each with a line in the daily log naming the key, the
// value and what is used instead, and the server runs with that.
TEST(ServerStartup, BadSettingsAreRefusedWithALineAndTheDefaultOrBoundIsUsed)
{
    const auto [tcpPort, httpPort] = vhtest::FreePorts();
    StartupFixture f(tcpPort, httpPort);
    // An empty `used` marks a value that is accepted, for which no refusal line may appear.
    const struct
    {
        const char *key;
        const char *value;
        const char *used; // what the line says is used instead
    } cases[] = {
        {"HttpSessionTimeout", "0", "the default (1200000 ms)"},
        {"PreLoginTimeout", "-1", "the default (30000 ms)"},
        {"MaxSessionsPerUser", "-3", "the default (32)"},
        {"SessionDbWaitSeconds", "0", "the default (15 s)"},
        {"LoginFreeTries", "-2", "the nearer bound (0)"},
        {"HttpThreads", "many", "the default (512)"},
        {"ClientStatementSeconds", "10", "the default (8 s)"}, // at the file engine's wait for the write lock
        {"SessionDbConnections", "10", ""}, // taken
        {"SessionDbLoginReserve", "10", "4"}, // at the places: refused by the rule of the two
    };
    // Values are written as text, so one that is no number, such as "many", can be tried as well.
    for (const auto &c : cases)
        WriteIni(kPort, QString::fromLatin1(c.key), QString::fromLatin1(c.value));
    TServerStartup startup(false, f.recorded());
    ASSERT_TRUE(startup.Run());
    const QString log = f.folder.dailyLog();
    for (const auto &c : cases) {
        const QString line = QStringLiteral("Setting refused: [Port] %1=%2")
                                 .arg(QString::fromLatin1(c.key), QString::fromLatin1(c.value));
        // Both sides must agree: "SessionDbLoginReserve=10" has to be in the log,
        // "SessionDbConnections=10" must not be.
        EXPECT_EQ(log.contains(line), *c.used != 0) << c.key << "\n" << log.toStdString();
        if (*c.used) {
            EXPECT_TRUE(log.contains(QStringLiteral("; %1 is used instead.").arg(QString::fromLatin1(c.used))))
                << c.key;
        }
    }
    const TRpcServerSettings &used = startup.Container()->Server().settings();
    EXPECT_EQ(used.httpSessionTimeoutMs, 1200000);
    EXPECT_EQ(used.preLoginTimeoutMs, 30000);
    EXPECT_EQ(SessionDbLimits().Places, 10);
    // The reserve has to stay below the places. With 10 places accepted, a reserve of 10 is
    // refused and 4 is used.
    EXPECT_EQ(SessionDbLimits().LoginReserve, 4);
    // The setting is in seconds and the limit in milliseconds: the refused 10 gives way to the
    // default 8, hence 8000.
    EXPECT_EQ(ClientStatementLimitMs(), 8000);
    // The stop is asked for before the loop begins; `Exec` must remember it and return the code
    // given here.
    startup.RequestStop(0);
    EXPECT_EQ(startup.Exec(), 0);
}

TEST(ServerStartup, KnownDatabasesAreTheListAndTheDefault)
{
    StartupFixture f(vhtest::FreePorts());
    // No settings are saved under this name and no database is made, so it gets into the known
    // databases through the default entry alone.
    WriteIni(QStringLiteral("Connection"), QStringLiteral("DataSource"), QStringLiteral("Rents"));
    TServerStartup startup(false, f.recorded());
    ASSERT_TRUE(startup.Run());
    EXPECT_TRUE(startup.KnownDatabases().contains(QStringLiteral("Rents")));
}

TEST(ServerStartup, WithWindowsTheDefaultDatabaseQuestionIsAsked)
{
    StartupFixture f(vhtest::FreePorts());
    // A default database whose file is not there: the connection fails and offers a new one.
    TMMConnectionSettings missing;
    missing.DatabaseNAme = QStringLiteral("Missing");
    missing.EngineType = etAccess;
    missing.DataPath = f.folder.path() + QStringLiteral("DBs/");
    // Saves the settings without creating the database, so the start finds the name but no file
    // behind it.
    ASSERT_TRUE(missing.SaveDBSettings());
    WriteIni(QStringLiteral("Connection"), QStringLiteral("DataSource"), QStringLiteral("Missing"));
    QStringList questions;
    // `Run` would wait on the modal box without this. The text is taken before the click on No,
    // which closes the box.
    vhtest::ModalAnswer<TPellix11FormMsg> answer([&](TPellix11FormMsg *box) {
        questions << box->InfoLabel()->text();
        box->NoButton()->click();
    });
    {
        TServerStartup startup(true, f.recorded());
        ASSERT_TRUE(startup.Run());
        ASSERT_NE(startup.MainForm()->SysTray(), nullptr);
    }
    // The data connection at step 3 asks once; the recorded start-up connection does not.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.first().startsWith(QStringLiteral("Create new connection ")))
        << questions.first().toStdString();
    // A hook left behind would call into a start that no longer exists.
    EXPECT_FALSE(DbLifeHooks().confirm) << "the window side leaves with the start-up";
}

// ---------------------------------------------------------------------------------------------
// The window side of the database routines
// ---------------------------------------------------------------------------------------------

TEST(ServerWindowHooks, SessionsAskForWindowsWithoutWaiting)
{
    vhtest::ProgramFolderScope folder;
    // This test has no `StartupFixture` to restore the reading order, so it does so itself at the
    // end.
    const bool previous = IsRightToLeft();
    SetAppReadingOrder(false);
    TServerWindowHooks hooks([] {});
    std::optional<bool> language;
    // Starts as true, so the false checked later must be the hook's answer.
    bool confirmed = true;
    std::promise<void> opened;
    // Holds the session between step 3 and step 4, so that its windows stay open while they are
    // examined.
    std::promise<void> goOn;
    std::thread session([&] {
        const TDbLifeHooks h = DbLifeHooks();
        h.progress({QStringLiteral("Creating the database"), QStringLiteral("Rents"), 0, 4, false});
        for (int step = 1; step <= 3; ++step)
            h.progress({QStringLiteral("Creating the database"), QStringLiteral("Rents"), step, 4, false});
        h.upgradeWindow(QStringLiteral("Rents"), true);
        language = h.askLanguage();
        confirmed = h.confirm(QStringLiteral("Create new connection "));
        opened.set_value();
        goOn.get_future().wait();
        h.progress({QStringLiteral("Creating the database"), QStringLiteral("Rents"), 4, 4, true});
        h.upgradeWindow(QStringLiteral("Rents"), false);
    });
    // The session got all its answers while the window thread had not run a single event.
    opened.get_future().wait();
    EXPECT_EQ(language, std::optional<bool>(false)) << "the current language, without a window";
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(hooks.ProgressWindowCount(), 0);

    // `WaitUntil` lets the queued requests run; the four progress reports must share one window.
    ASSERT_TRUE(vhtest::WaitUntil([&] { return hooks.ProgressWindowCount() == 1 && hooks.UpgradeWindowCount() == 1; }));
    TProgressBarForm *progress = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // Hidden windows are listed among the top-level ones too, so the visible one is picked.
        if (auto *window = qobject_cast<TProgressBarForm *>(widget); window && window->isVisible())
            progress = window;
    }
    ASSERT_NE(progress, nullptr);
    // The last report before the pause was step 3 of 4, which makes 75%.
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("Creating the database: Rents[75%]"));

    goOn.set_value();
    // Joining while no events run is possible because the closing reports are queued as well; the
    // windows go during the wait that follows.
    session.join();
    EXPECT_TRUE(vhtest::WaitUntil([&] { return hooks.ProgressWindowCount() == 0 && hooks.UpgradeWindowCount() == 0; }));
    SetAppReadingOrder(previous);
}

TEST(ServerWindowHooks, OnTheWindowThreadTheLanguageIsAskedAndCancelEndsTheProgram)
{
    vhtest::ProgramFolderScope folder;
    int cancelled = 0;
    TServerWindowHooks hooks([&] { ++cancelled; });
    vhtest::ModalAnswer<QDialog> answer([](QDialog *dialog) { dialog->reject(); });
    // Asked from the thread that built the hooks, so a dialog does open. Rejecting it gives no
    // language and runs the cancel callback once.
    EXPECT_EQ(DbLifeHooks().askLanguage(), std::nullopt);
    EXPECT_EQ(cancelled, 1);
}

} // namespace
