#pragma once

// The application server's start-up, in this order:
//  0. the soft limit of open files is raised to the hard limit (RaiseOpenFileLimit);
//  1. [Port] "IsClientServerapp" is written as "0" and read back: the standalone flag;
//  2. the application's title, and the window side of the database routines (the language
//     question, confirmations, progress and upgrade windows) when the server has windows;
//  3. the server's own data connection: [Global] "GUI" sets the reading order (1 Arabic), and a
//     standalone server connects it to the default database (a first start with nothing
//     configured asks for the language and offers a new connection);
//  4. the container: the database list, the wire server and its classes;
//  5. the tray form (its icon where the desktop has a notification area), which reads the
//     reading order again, gets its captions and hints, and empties the "Temp" folder;
//  6. the ports: [Port] "TCP" and "HTTP", asked for with the port dialog when none is stored
//     (cancelling it ends the program);
//  7. both services get their ports;
//  8. the services start. When they cannot, the reason goes to the daily log, the port-in-use
//     message is shown and the program ends (exit code 1) without the steps that follow;
//  9. the start-up connection: the default database, the setup record, the automatic backup;
// 10. the message loop, which ends at once when the program is to end.
//
// A server without windows (no notification area: a headless machine, the offscreen platform)
// runs the same steps, but asks nothing: questions take their default answers, messages and
// errors go to the daily log and stderr, and missing ports end the program with a message.
// SIGTERM and SIGINT end the message loop; the services then stop (calls in progress finish
// first), every database file is written whole and closed, and the program ends with exit code 0.

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class TServerContainer;
class TServerMainForm;
class TServerWindowHooks;
class Tx11AdoConnection;

// The steps of start-up that show something or reach outside; an empty one takes the
// standard step.
struct TServerStartupSteps
{
    // The ports (EnsurePortSettings).
    std::function<bool(int &tcpPort, int &httpPort, bool force)> ensurePortSettings;
    // The message that the services could not start (ShowPortInUseMessage).
    std::function<void()> showPortInUse;
    // The start-up connection (StartupConnect), given the server's own data connection.
    std::function<bool(Tx11AdoConnection *serverConnection)> startupConnect;
};

// The information dialog "Could not bind socket. Address and port are already in use" in the
// application's language.
void ShowPortInUseMessage();
// Its text in the application's language.
QString PortInUseText();

class TServerStartup
{
public:
    // The exit codes besides 0.
    static constexpr int ExitStartFailed = 1; // the services could not start, or no ports

    // The application object must exist. withWindows: the server shows its tray icon and asks
    // its questions in windows.
    explicit TServerStartup(bool withWindows, TServerStartupSteps steps = {});
    // Stops the services and frees the form, the container and the data connection.
    ~TServerStartup();
    TServerStartup(const TServerStartup &) = delete;
    TServerStartup &operator=(const TServerStartup &) = delete;

    // Steps 1 to 9. False when the program ends before the message loop (ExitCode() tells
    // how).
    bool Run();
    // Step 10: the message loop, unless the program is to end already; then the services stop,
    // the server's own data connection closes and every database file the server knows is
    // written whole (no "-wal" file left: the file alone holds every committed row). Returns the
    // exit code.
    int Exec();

    // Ends the message loop now, or as soon as it starts.
    void RequestStop(int exitCode = 0);
    bool StopRequested() const { return m_stopRequested; }
    int ExitCode() const { return m_exitCode; }

    bool WithWindows() const { return m_withWindows; }
    TServerContainer *Container() const { return m_container.get(); }
    TServerMainForm *MainForm() const { return m_mainForm.get(); }
    Tx11AdoConnection *DataConnection() const;
    // The ports read at step 6.
    int TcpPort() const { return m_tcpPort; }
    int HttpPort() const { return m_httpPort; }
    // True when the services were started at step 8.
    bool ServerStarted() const { return m_serverStarted; }

    // The names of the databases the server knows: its list of databases clients reached and
    // its default database.
    QStringList KnownDatabases() const;

private:
    static void SetBackupHooks(bool on);
    struct DataModule;

    void WriteStandaloneFlag();
    void SetUpApplication();
    void CreateDataModule();
    void CreateMainForm();
    bool ReadPorts();
    void StartServer();
    void StopServer();
    void CloseDatabaseFiles();

    bool m_withWindows;
    TServerStartupSteps m_steps;
    std::shared_ptr<DataModule> m_dataModule;
    std::unique_ptr<TServerContainer> m_container;
    std::unique_ptr<TServerMainForm> m_mainForm;
    std::unique_ptr<TServerWindowHooks> m_windowHooks;
    int m_tcpPort = 0;
    int m_httpPort = 0;
    bool m_serverStarted = false;
    bool m_stopRequested = false;
    int m_exitCode = 0;
};

// The window side of the database routines, for a server with windows: the language question
// and confirmations are asked on the window thread (elsewhere they take their defaults without
// waiting); progress and upgrade windows asked for from any thread appear on the window thread,
// and the asking thread goes on at once. Installed for the life of the object.
class TServerWindowHooks : public QObject
{
    Q_OBJECT

public:
    // onLanguageCancelled runs (on the window thread) when the user cancels the language
    // question.
    explicit TServerWindowHooks(std::function<void()> onLanguageCancelled, QObject *parent = nullptr);
    // Removes the hooks and closes the windows.
    ~TServerWindowHooks() override;

    // The open windows: progress windows (one per reporting thread) and upgrade windows.
    int ProgressWindowCount() const;
    int UpgradeWindowCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// SIGTERM and SIGINT call the function on the window thread (through the event loop). Once per
// process; later calls replace the function.
void InstallTerminationHandler(std::function<void()> onSignal);

// Before the application object is made: on a machine without a desktop (neither DISPLAY nor
// WAYLAND_DISPLAY set) and with no platform chosen (QT_QPA_PLATFORM empty), chooses the offscreen
// platform, so that the server starts without windows instead of aborting for want of a display.
// A platform the environment names is kept. True when it chose offscreen.
bool UseOffscreenPlatformWithoutDesktop();

// Before the application object and any thread are made: memory the sessions free goes back to
// the system once they have ended. The allocator keeps a few arenas rather than one per thread
// (each arena keeps the top of its heap, which no trim gives back); on the offscreen platform,
// where no window needs the GLib main loop, every thread runs Qt's own event loop (the GLib loop
// leaves a few kB behind for each ended thread, scattered over the heap, which keeps whole pages
// from going back). A QT_NO_GLIB the environment sets is kept.
void KeepSessionMemoryReturnable();
