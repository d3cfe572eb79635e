/*
 * Takes the server from its settings to its exit code: Run() prepares the application, opens the
 * data connection, builds the container and the tray form, obtains the ports and starts the
 * services, and Exec() then turns the event loop and closes down in order. m_stopRequested ties
 * the two together: once it is set, Run() gives up at its next check and Exec() skips the loop.
 * The rest of the program reaches the windows through hooks installed here, and progress or
 * upgrade reports from session threads are queued to the window thread. The functions at the end
 * prepare termination signals, the allocator and the Qt platform.
 */
#include "server/app/Server_Startup.h"

#include "core/Common_Types_Services.h"
#include "core/Pellix11_IniFile.h"
#include "core/Server_Limits.h"
#include "core/Thread_Handover.h"
#include "db/DbConnection.h"
#include "rpc/RpcError.h"
#include "server/Server_Container.h"
#include "server/app/AskforLang.h"
#include "server/app/Options_Backup.h"
#include "server/app/ProgressBar_Form.h"
#include "server/app/Restore_DataBase.h"
#include "server/app/Select_New_Connection.h"
#include "server/app/Server_Main_Form.h"
#include "server/app/Setting_Port.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/files/Database_Backup.h"
#include "server/storage/ConnectionRegistry.h"
#include "server/storage/DBConnectionModule.h"
#include "server/storage/DBConnectionModule_Files.h"
#include "server/storage/DBConnectionModule_Hooks.h"
#include "server/storage/Session_Places.h"
#include "server/storage/Form_Backup.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QSocketNotifier>
#include <QThread>
#include <QVBoxLayout>

#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kTitle = QStringLiteral("Quendral Manager Quendral Manager ");
const QString kPort = QStringLiteral("Port");

// Without an application object the answer is false, so callers then take the branch that opens no
// window.
bool OnWindowThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// A message of a server without windows: the daily log and stderr.
void ReportWithoutWindow(const QString &text)
{
    WriteLogLine(text);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString NoPortsText()
{
    return BiText(QStringLiteral("لم تحدد مخارج الخادم: اكتب [Port] \"TCP\" و \"HTTP\" في ملف الإعدادات "),
                  QStringLiteral("The server has no ports: set [Port] \"TCP\" and \"HTTP\" in the settings file "))
        + AppPaths().IniFileName;
}

QString PortRangeText(int port)
{
    return BiText(QStringLiteral("رقم المخرج المحفوظ خارج المدى 1 - 65535: "),
                  QStringLiteral("The stored port is not between 1 and 65535: "))
        + QString::number(port);
}

// The ports without a window: the stored ones; nothing to ask when the TCP port is missing.
bool StoredPorts(int &tcpPort, int &httpPort, bool)
{
    // A missing entry reads as 0, and the TCP port alone decides the result: TCP 5000 without an
    // HTTP entry returns true with httpPort 0, which StartServer() accepts.
    tcpPort = StrToIntOrZero(ReadIni(kPort, QStringLiteral("TCP"), 0).toString());
    httpPort = StrToIntOrZero(ReadIni(kPort, QStringLiteral("HTTP"), 0).toString());
    return tcpPort != 0;
}

// ---------------------------------------------------------------------------------------------
// The upgrade window: shown while a database's upgrade runs.
// ---------------------------------------------------------------------------------------------

class UpgradeWindow : public QWidget
{
public:
    explicit UpgradeWindow(const QString &databaseName)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setObjectName(QStringLiteral("DBUpgrade"));
        setWindowTitle(QStringLiteral("Program upgrade"));
        auto *title = new QLabel(
            BiText(QStringLiteral("تحديث  خادمVellidor "), QStringLiteral("Vellidor Server upgrade"))
                + QStringLiteral(" - ") + databaseName,
            this);
        title->setObjectName(QStringLiteral("FormCap"));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        title->setStyleSheet(QStringLiteral("color: navy;"));
        auto *bar = new QProgressBar(this);
        bar->setObjectName(QStringLiteral("Prog"));
        // Equal minimum and maximum turn the bar into a busy indicator; the upgrade hook reports a
        // beginning and an end but no steps in between.
        bar->setRange(0, 0);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(title);
        layout->addWidget(bar);
        resize(644, 74);
        auto *fx = new Tx11Form(this);
        fx->SetCaption_a(QStringLiteral("تحديث  البرنامج"));
        fx->SetCaption_e(QStringLiteral("Program upgrade"));
        fx->SetOptions(FoAutoCenter);
        fx->Loaded();
    }
};

// ---------------------------------------------------------------------------------------------
// Termination signals: the handler writes a byte into a pipe that the event loop watches.
// ---------------------------------------------------------------------------------------------

int g_signalPipe[2] = {-1, -1};

// Built on first use, so it does not depend on the order in which static objects are initialised.
// The signal handler itself does not touch it; the notifier calls it from the event loop.
std::function<void()> &SignalFunction()
{
    static std::function<void()> function;
    return function;
}

// Can interrupt any code at any point, so it does no more than wake the notifier set up by
// InstallTerminationHandler(); the installed function runs later, from the event loop.
extern "C" void OnTerminationSignal(int)
{
    const char byte = 1;
    // Nothing else is safe in a signal handler; a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------

QString PortInUseText()
{
    return BiText(QStringLiteral("المنفذ الخاص بالخادم مستخدم بالفعل"),
                  QStringLiteral("Could not bind socket. Address and port are already in use"));
}

void ShowPortInUseMessage()
{
    ShowMsg(PortInUseText());
}

// ---------------------------------------------------------------------------------------------
// TServerWindowHooks
// ---------------------------------------------------------------------------------------------

// The hooks may be called from a session's thread after this object is gone; they reach it
// only through this link, which the destructor cuts.
struct WindowLink
{
    std::mutex mutex;
    QObject *target = nullptr;

    // Hands the functor to the target's thread, or drops it once the target is cleared. The lock
    // covers both the test and the queueing, so the destructor cannot cut the link between them.
    template <class Functor>
    void post(Functor functor)
    {
        const std::lock_guard lock(mutex);
        if (target)
            QueueCall(target, std::move(functor));
    }
};

struct TServerWindowHooks::Impl
{
    // Shared with the hook closures, which keep the link and its mutex alive for as long as one of
    // them exists, even after this object is destroyed.
    std::shared_ptr<WindowLink> link = std::make_shared<WindowLink>();
    std::function<void()> onLanguageCancelled;
    // Keyed by the address of the reporting thread's QThread, so sessions that work at the same
    // time have a window each. The QPointer turns null when its window is closed and deletes
    // itself.
    QHash<quintptr, QPointer<TProgressBarForm>> progress;
    struct Upgrade
    {
        QPointer<QWidget> window;
        // Begin reports less end reports for this database; the window stays while this is above
        // 0.
        int shown = 0;
    };
    // Keyed by the database name in lower case, so "Main" and "MAIN" share one entry.
    QHash<QString, Upgrade> upgrades;

    void showProgress(quintptr key, const TDbProgress &report);
    void showUpgrade(const QString &databaseName, bool shown);
};

// Runs on the window thread. Step 0 starts a fresh window in place of an old one, and a later step
// whose window has been closed opens it again; a finished report closes the window and drops the
// entry.
void TServerWindowHooks::Impl::showProgress(quintptr key, const TDbProgress &report)
{
    QPointer<TProgressBarForm> &window = progress[key];
    if (report.finished) {
        CloseProgress(window);
        // The reference named window points into this hash and is invalid after the removal, hence
        // the immediate return.
        progress.remove(key);
        return;
    }
    if (!window || report.step == 0) {
        CloseProgress(window);
        const QString text = report.caption + QStringLiteral(": ") + report.text;
        window = new TProgressBarForm(0, report.steps, text, text);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Step() is given a distance while the report carries a position: with the window at 3 and a
    // report of step 5 it advances by 2.
    window->Step(report.step - window->Position());
}

// Lets overlapping upgrades of one database share a window: begin, begin, end leaves the count at
// 1 and the window open, and the second end brings it to 0, which removes both window and entry.
void TServerWindowHooks::Impl::showUpgrade(const QString &databaseName, bool shown)
{
    const QString key = databaseName.toLower();
    Upgrade &entry = upgrades[key];
    entry.shown += shown ? 1 : -1;
    if (entry.shown > 0) {
        if (!entry.window) {
            entry.window = new UpgradeWindow(databaseName);
            entry.window->setAttribute(Qt::WA_DeleteOnClose);
            entry.window->show();
        }
        return;
    }
    // The window may already be closed; its QPointer is then null and the delete does nothing. The
    // entry is removed last because the reference points into the hash.
    delete entry.window;
    upgrades.remove(key);
}

// Build this on the window thread: reports from other threads are queued to this object and open
// their windows where it lives.
TServerWindowHooks::TServerWindowHooks(std::function<void()> onLanguageCancelled, QObject *parent)
    : QObject(parent),
      d(std::make_unique<Impl>())
{
    d->link->target = this;
    d->onLanguageCancelled = std::move(onLanguageCancelled);
    // The closures hold the link by value, so a hook still running on another thread does not have
    // to reach it through this object.
    const std::shared_ptr<WindowLink> link = d->link;
    Impl *impl = d.get();

    // Off the window thread the current reading direction is returned as the answer. On it, a
    // cancelled question first runs onLanguageCancelled, which TServerStartup uses to request a
    // stop, and then returns nullopt.
    SetAskLanguageHook([link, impl]() -> std::optional<bool> {
        if (!OnWindowThread()) {
            WriteLogLine(QStringLiteral("Language question: no window on this thread; the current language stays."));
            return IsRightToLeft();
        }
        const std::optional<bool> arabic = AskForLanguageChoice();
        if (!arabic && impl->onLanguageCancelled)
            impl->onLanguageCancelled();
        return arabic;
    });
    SetConfirmHook([](const QString &question) {
        // Sure answers No at once off the window thread, after writing the question to the log.
        return Sure(question, false);
    });
    SetProgressHook([link, impl](const TDbProgress &report) {
        // Taken on the reporting thread: inside the queued call currentThread() would be the
        // window thread, and sessions would share a single window. The report is copied into that
        // call, since the caller's reference may end before it runs.
        const auto key = quintptr(QThread::currentThread());
        if (OnWindowThread())
            impl->showProgress(key, report);
        else
            link->post([impl, key, report] { impl->showProgress(key, report); });
    });
    SetUpgradeWindowHook([link, impl](const QString &databaseName, bool shown) {
        if (OnWindowThread())
            impl->showUpgrade(databaseName, shown);
        else
            link->post([impl, databaseName, shown] { impl->showUpgrade(databaseName, shown); });
    });
    // The caller needs the settings as a return value, so a call from another thread gets nullopt
    // instead of being queued like a progress report.
    SetNewConnectionWizardHook([]() -> std::optional<TMMConnectionSettings> {
        if (!OnWindowThread()) {
            WriteLogLine(QStringLiteral("New-connection wizard: no window on this thread."));
            return std::nullopt;
        }
        return SelectNewConnection();
    });
}

// The order matters: the hooks are removed so that no new calls begin, then the target is cleared
// under the lock, which waits for a post() in progress, and last the remaining windows are closed.
TServerWindowHooks::~TServerWindowHooks()
{
    SetAskLanguageHook({});
    SetConfirmHook({});
    SetProgressHook({});
    SetUpgradeWindowHook({});
    SetNewConnectionWizardHook({});
    {
        const std::lock_guard lock(d->link->mutex);
        d->link->target = nullptr;
    }
    for (const QPointer<TProgressBarForm> &window : std::as_const(d->progress))
        CloseProgress(window);
    for (const Impl::Upgrade &entry : std::as_const(d->upgrades))
        delete entry.window;
}

// Counts open windows, not entries: an entry whose window was closed before the finished report
// stays in the hash with a null pointer.
int TServerWindowHooks::ProgressWindowCount() const
{
    int count = 0;
    for (const QPointer<TProgressBarForm> &window : std::as_const(d->progress))
        count += window ? 1 : 0;
    return count;
}

int TServerWindowHooks::UpgradeWindowCount() const
{
    int count = 0;
    for (const Impl::Upgrade &entry : std::as_const(d->upgrades))
        count += entry.window ? 1 : 0;
    return count;
}

// ---------------------------------------------------------------------------------------------
// TServerStartup
// ---------------------------------------------------------------------------------------------

// The server's own data connection. It stays open on the default database; maintenance that
// needs the database alone asks for it, and it is closed on the window thread.
struct TServerStartup::DataModule
{
    Tx11AdoConnection connection;
    std::unique_ptr<TConnectionLease> lease;

    // Belongs on the window thread. A single Close() is not taken as enough: the loop repeats
    // until Connected() is false, and only then is the lease detached.
    void release()
    {
        while (connection.Connected())
            connection.Close();
        lease->detach();
    }

    // The module is built before its lease because the lease's callback needs a weak pointer to
    // it. A strong pointer there would make the module own itself through the lease, and it would
    // never be freed.
    static std::shared_ptr<DataModule> Create()
    {
        auto module = std::make_shared<DataModule>();
        const std::weak_ptr<DataModule> weak = module;
        module->lease = std::make_unique<TConnectionLease>([weak] {
            auto closeOnWindowThread = [weak] {
                // A queued close may run after the module is gone; lock() then gives null and
                // nothing is done. Otherwise alive keeps the module in existence until release()
                // returns.
                if (const std::shared_ptr<DataModule> alive = weak.lock())
                    alive->release();
            };
            if (OnWindowThread())
                closeOnWindowThread();
            else
                QueueCall(QCoreApplication::instance(), closeOnWindowThread);
        });
        return module;
    }
};

// Fills only the steps the caller left empty, so a step passed in stays in force. With windows the
// defaults use dialogs; without them the ports come from the settings and messages go to the log
// and stderr.
TServerStartup::TServerStartup(bool withWindows, TServerStartupSteps steps)
    : m_withWindows(withWindows),
      m_steps(std::move(steps))
{
    if (!m_steps.ensurePortSettings)
        m_steps.ensurePortSettings = m_withWindows ? &EnsurePortSettings : &StoredPorts;
    if (!m_steps.showPortInUse && m_withWindows)
        m_steps.showPortInUse = &ShowPortInUseMessage;
    else if (!m_steps.showPortInUse)
        m_steps.showPortInUse = [] { ReportWithoutWindow(PortInUseText()); };
    if (!m_steps.startupConnect)
        m_steps.startupConnect = &StartupConnect;
}

// Services stop before anything they use is taken down. The form goes before the container, which
// its database list reads, and the window hooks go after the container, so they are still in place
// while it is destroyed. The backup and error hooks live outside this object and must be removed
// explicitly.
TServerStartup::~TServerStartup()
{
    StopServer();
    m_mainForm.reset();
    m_container.reset();
    m_dataModule.reset();
    m_windowHooks.reset();
    SetBackupHooks(false);
    if (!m_withWindows)
        SetErrorDisplayHook(nullptr);
}

// The backup at start (rows and stored files) and the menu's backup options and restore.
void TServerStartup::SetBackupHooks(bool on)
{
    SetAutomaticBackupHook(on ? &RunAutomaticBackup : nullptr);
    SetBackupFilesStep(on ? &TakeStoredFiles : nullptr);
    // The menu hooks are replaced as a whole, so the current set is read first and changed; a hook
    // added to TServerMenuHooks later would keep its value.
    TServerMenuHooks menu = ServerMenuHooks();
    menu.showBackupOptions = on ? &ShowBackupOptions : nullptr;
    menu.showRestoreDatabase = on ? &ShowRestoreDatabase : nullptr;
    SetServerMenuHooks(menu);
}

// Null until CreateDataModule() has run. The data module keeps ownership, so the pointer must not
// outlive this object.
Tx11AdoConnection *TServerStartup::DataConnection() const
{
    return m_dataModule ? &m_dataModule->connection : nullptr;
}

// Each false return comes with m_stopRequested set, so a following Exec() skips the loop, closes
// the database files and returns m_exitCode.
bool TServerStartup::Run()
{
    RaiseOpenFileLimit();
    WriteStandaloneFlag();
    SetUpApplication();
    CreateDataModule();
    // A hook that ran during the steps above may have requested the stop, as a cancelled language
    // question does.
    if (m_stopRequested)
        return false;
    // A setting outside its row's bounds is refused with what is used instead.
    for (const QString &refusal : ServerSettingRefusals())
        ReportWithoutWindow(refusal);
    m_container = std::make_unique<TServerContainer>();
    for (const QString &finding : ServerEngineStartChecks(SessionDbLimits().Places))
        ReportWithoutWindow(finding);
    CreateMainForm();
    if (m_stopRequested)
        return false;
    if (!ReadPorts())
        return false;
    StartServer();
    // A server whose services could not start ends here: its start-up connection and backup are
    // not run for a program that is about to end.
    if (m_stopRequested)
        return false;
    m_steps.startupConnect(DataConnection());
    return true;
}

void TServerStartup::WriteStandaloneFlag()
{
    // A settings file that cannot be written does not end the start. The failure is logged and the
    // value read back decides, so an older entry stays in force, and a missing one counts as 0.
    try {
        WriteIni(kPort, QStringLiteral("IsClientServerapp"), QStringLiteral("0"));
    } catch (const Exception &error) {
        WriteLogLine(error.message());
    }
    const QString value = ReadIni(kPort, QStringLiteral("IsClientServerapp"), QStringLiteral("0")).toString();
    // 0 means standalone. A stored "1" that could not be replaced passes false here, and
    // CreateDataModule() opens its connection only for a standalone server.
    SetStandaloneServer(StrToIntOrZero(value) == 0);
}

void TServerStartup::SetUpApplication()
{
    QGuiApplication::setApplicationDisplayName(kTitle);
    // The server lives without a window of its own: closing a dialog never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    SetBackupHooks(true);
    if (m_withWindows) {
        // Installed before CreateDataModule() connects, so a question or an upgrade window raised
        // while connecting finds its hook.
        m_windowHooks = std::make_unique<TServerWindowHooks>([this] { RequestStop(0); });
    } else {
        SetErrorDisplayHook([](const QString &text) {
            if (!IsAbortMessage(text))
                ReportWithoutWindow(text);
        });
    }
}

void TServerStartup::CreateDataModule()
{
    const int gui = StrToIntOrZero(ReadIni(QStringLiteral("Global"), QStringLiteral("GUI"), 0).toString());
    // Set before connecting, so that texts shown while the database opens already follow the
    // stored direction. Only 1 means right-to-left; a missing entry reads as 0.
    SetAppReadingOrder(gui == 1);
    m_dataModule = DataModule::Create();
    if (IsStandaloneServer())
        ConnectToDatabase(QString(), m_dataModule->connection, m_dataModule->lease.get());
}

void TServerStartup::CreateMainForm()
{
    m_mainForm = std::make_unique<TServerMainForm>(m_withWindows);
    m_mainForm->SetKnownDatabases([this] { return KnownDatabases(); });
    // Replaces the form's default of ending the program at once: RequestStop() ends only the loop,
    // and Exec() still stops the services and closes the database files.
    m_mainForm->SetShutDownHandler([this] { RequestStop(0); });
    m_mainForm->FxBeforeOpen();
}

// The exit code separates the two failures: a cancelled dialog is the user's choice and gives 0,
// while a start without windows and without a TCP port gives ExitStartFailed.
bool TServerStartup::ReadPorts()
{
    if (m_steps.ensurePortSettings(m_tcpPort, m_httpPort, false))
        return true;
    if (m_withWindows) {
        m_exitCode = 0; // the user cancelled the port dialog
    } else {
        ReportWithoutWindow(NoPortsText());
        m_exitCode = ExitStartFailed;
    }
    m_stopRequested = true;
    return false;
}

void TServerStartup::StartServer()
{
    try {
        // The range is checked while the port is still an int, because the conversion to quint16
        // below would turn 70000 into 4464 without notice.
        if (m_tcpPort < TSettingPort::MinPort || m_tcpPort > TSettingPort::MaxPort)
            throw ERpcListenError(QStringLiteral("TCP"), m_tcpPort, PortRangeText(m_tcpPort));
        // A missing HTTP port is 0: the service then takes any free port.
        if (m_httpPort < 0 || m_httpPort > TSettingPort::MaxPort)
            throw ERpcListenError(QStringLiteral("HTTP"), m_httpPort, PortRangeText(m_httpPort));
        m_container->SetPorts(quint16(m_tcpPort), quint16(m_httpPort));
        m_container->Server().start();
        // Set only after start() has returned: if it throws, the flag stays false and StopServer()
        // has nothing to stop.
        m_serverStarted = true;
        WriteLogLine(QStringLiteral("Server started: TCP port %1, HTTP port %2")
                         .arg(m_container->Server().tcpPort())
                         .arg(m_container->Server().httpPort()));
    } catch (const ERpcListenError &error) {
        WriteLogLine(QStringLiteral("Server not started: ") + error.message());
        m_steps.showPortInUse();
        RequestStop(ExitStartFailed);
    } catch (const std::exception &error) {
        // Not the ports: a TLS certificate or key of the settings that cannot be used.
        const QString text = QStringLiteral("Server not started: ") + ErrorText(error);
        if (m_withWindows) {
            WriteLogLine(text);
            ShowMsg(text);
        } else {
            ReportWithoutWindow(text);
        }
        RequestStop(ExitStartFailed);
    }
}

// May be called repeatedly. Exec() and the destructor both call it, and the cleared flag makes the
// later call return at once.
void TServerStartup::StopServer()
{
    if (!m_serverStarted || !m_container)
        return;
    m_container->Stop();
    m_serverStarted = false;
    WriteLogLine(QStringLiteral("Server stopped"));
}

// A stop requested during start-up had no loop to end, so it is tested before entering one. The
// services stop before the files are closed, since their sessions work on those files.
int TServerStartup::Exec()
{
    if (!m_stopRequested)
        QApplication::exec();
    StopServer();
    CloseDatabaseFiles();
    return m_exitCode;
}

void TServerStartup::CloseDatabaseFiles()
{
    // The server's own connection is closed first, so that it no longer holds its database when
    // the folders are processed.
    if (m_dataModule)
        m_dataModule->release();
    // The list holds the data path itself and one folder for each known database: two known names
    // give three folders.
    QStringList folders{ServerDataPath(QString())};
    for (const QString &name : KnownDatabases())
        folders.append(ServerDataPath(name));
    WriteDatabaseFilesWhole(folders);
}

// The first request fixes the exit code: after ExitStartFailed, a later RequestStop(0) from a
// signal leaves it unchanged. Call it on the window thread, because the flag has no lock and
// loopLevel() looks at the calling thread's own loop.
void TServerStartup::RequestStop(int exitCode)
{
    if (!m_stopRequested)
        m_exitCode = exitCode;
    m_stopRequested = true;
    // Before the message loop runs Exec() sees the request; ending the application now would
    // also end every dialog that start-up may still show.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(m_exitCode);
}

// Merges the container's list, the names held in the connection settings and the current
// connection's database; without a container the last two still answer. Duplicates are removed
// with regard to letter case, so "Main" and "MAIN" both stay, while the form compares names
// ignoring case.
QStringList TServerStartup::KnownDatabases() const
{
    QStringList names;
    if (m_container) {
        for (const TDatabaseListRow &row : m_container->DatabaseList())
            names.append(row.DBName);
    }
    TMMConnectionSettings settings;
    names.append(settings.ReadDatasourceDBSettings());
    names.append(CurrentConnectionSettings().DatabaseNAme);
    names.removeAll(QString());
    names.removeDuplicates();
    return names;
}

// ---------------------------------------------------------------------------------------------
// Termination signals
// ---------------------------------------------------------------------------------------------

void InstallTerminationHandler(std::function<void()> onSignal)
{
    // A second call replaces only the function; the socket pair, the notifier and the signal
    // actions of the first call stay in use.
    SignalFunction() = std::move(onSignal);
    if (g_signalPipe[0] >= 0)
        return;
    // Both ends are non-blocking: the handler's write must return even when the buffer is full,
    // and the loop that empties the other end must stop once nothing is left. Close-on-exec keeps
    // the pair out of programs the server starts.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0) {
        WriteLogLine(QStringLiteral("Termination signals cannot be watched: no socket pair."));
        return;
    }
    // The application object must exist by now: it owns the notifier, which works only while an
    // event loop runs.
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        // Everything waiting is read before the function is called, so signals that pile up lead
        // to one call: 20 bytes take a read of 16, a read of 4 and a last one that finds nothing.
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {}
        if (SignalFunction())
            SignalFunction()();
    });
    // The signals are connected last. Earlier, the handler could run while the descriptors are
    // still -1 and its byte would be lost.
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Lets system calls that support it continue after the signal instead of failing with EINTR in
    // unrelated code.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void KeepSessionMemoryReturnable()
{
    // Most of a session thread's small blocks come from the thread's own cache: a few shared
    // arenas serve a thousand session threads without a queue at the allocator.
    constexpr int kArenas = 4;
    // By default glibc lets the number of arenas grow with the processor cores, and each arena can
    // hold on to freed memory; a fixed small number limits what stays behind when session threads
    // end.
    mallopt(M_ARENA_MAX, kArenas);
    // QT_NO_GLIB makes Qt use its own Unix event dispatcher instead of GLib's. It must be set
    // before the dispatchers are created, and after the platform has been chosen, since only
    // "offscreen" qualifies; a value already present is kept.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && !qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
}

// Returns true only when it changed the environment. A platform or display already named there
// wins, and an empty variable counts as missing. Call it before the application object is built,
// which is when Qt reads QT_QPA_PLATFORM.
bool UseOffscreenPlatformWithoutDesktop()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}
