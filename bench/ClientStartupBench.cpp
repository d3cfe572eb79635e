// Figures for the record, not a test: the client's start-up to a logged-in main form against a
// local server. The installed server (cmake --install of this build, first settings by
// scripts/run, the file engine) runs as a process of its own; the bench makes its database once
// with the connection dialog, as a person would. Each iteration then builds the main form and runs
// its start-up sequence (connect, version, the login dialog answered in code, rights, settings,
// firm texts and footers, database type), beside the bare work: the same server calls over a
// fresh link of the same kind, without windows or data sets. The counters are both medians and
// their ratio (project_us, bare_us, ratio).
// Run: QT_QPA_PLATFORM=offscreen bench_client_startup

#include "bench/BenchProcesses.h"
#include "bench/BenchSideBySide.h"
#include "client/DM.h"
#include "client/Login_Session.h"
#include "client/app/Client_Main.h"
#include "client/app/Sec_Login.h"
#include "client/app/Setup_Connection.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Widgets.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

const QString kDatabase = QStringLiteral("BenchStart");

// The installed server, running, and the client's settings pointing at its new database.
class LocalServer
{
public:
    bool Start()
    {
        const int tcp = FreePort();
        const int http = FreePort();
        if (!m_prefix.isValid() || !tcp || !http
            || !RunToEnd(QStringLiteral(VH_CMAKE_COMMAND), {"--install", VH_BUILD_DIR, "--prefix", m_prefix.path()})
            || !RunToEnd(QStringLiteral("bash"),
                         {QStringLiteral(VH_SOURCE_DIR) + QStringLiteral("/scripts/run"), "--prefix", m_prefix.path(),
                          "--no-build", "--no-start", "--tcp", QString::number(tcp), "--http", QString::number(http)}))
            return false;
        const QString folder = m_prefix.path() + QStringLiteral("/VarnholdSvr/");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_server.setProcessEnvironment(environment);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(folder + QStringLiteral("VarnholdSvr"), {});
        const QString log = folder + QStringLiteral("VarnholdSvr") + QDate::currentDate().toString(u"yyyyMMdd")
            + ".log";
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            QFile file(log);
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains("Server started"))
                break;
            m_server.waitForFinished(50);
        }
        // The client's own folder and settings: the server on this machine and a new database.
        SetAppPaths(AppPathsFor(m_prefix.path() + QStringLiteral("/Varnhold/Varnhold")));
        WriteIni(QStringLiteral("Connection"), QStringLiteral("Type"), int(coNetwork));
        WriteIni(QStringLiteral("Connection"), QStringLiteral("TCP"), tcp);
        WriteIni(QStringLiteral("Connection"), QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
        WriteIni(QStringLiteral("Connection"), QStringLiteral("DBtype"), LetterPairEncode(QStringLiteral("Access")));
        TSetupConnection dialog;
        dialog.show();
        dialog.findChild<Tx11Edit *>(QStringLiteral("txtMasterPassword"))->setText(QStringLiteral("735"));
        return dialog.TestConnection(kDatabase, ConnectionTestTag(), ConnectionTestPassword(), true, true)
            && dialog.TestConnection(kDatabase, QString(), QString(), true, false);
    }

    ~LocalServer()
    {
        m_server.terminate();
        m_server.waitForFinished(10000);
    }

private:
    QTemporaryDir m_prefix;
    QProcess m_server;
};

// The login dialog, answered in code: the administrator's name and password, then Ok.
bool AnswerLogin()
{
    TSecLogin dialog;
    dialog.show();
    dialog.findChild<Tx11Edit *>(QStringLiteral("XUserName"))->setText(QStringLiteral("Admin"));
    dialog.findChild<Tx11Edit *>(QStringLiteral("XPassword"))->setText(QStringLiteral("123"));
    dialog.findChild<Tx11BitBtn *>(QStringLiteral("btnOk"))->click();
    return dialog.result() == QDialog::Accepted;
}

void ProjectStartup()
{
    TClientMainForm form;
    form.Timer()->stop();
    form.StartupSteps.ShowLogin = AnswerLogin;
    form.StartupSteps.ShowSetupConnection = [] { return false; };
    bool ended = false;
    form.EndProgram = [&ended] { ended = true; };
    form.show();
    form.TimerTimer();
    if (ended)
        throw Exception(QStringLiteral("the start-up sequence ended the program"));
    DM().CloseConnection();
}

// The same server calls over a fresh link, and a bare window with an MDI area and 22 actions.
void BareStartup()
{
    QMainWindow window;
    window.setCentralWidget(new QMdiArea);
    QMenu menu;
    for (int i = 0; i < 22; ++i)
        menu.addAction(QStringLiteral("Command %1").arg(i));
    window.show();

    const QString db = LetterPairDecode(
        ReadIni(QStringLiteral("Connection"), QStringLiteral("DatabaseName")).toString());
    TAuthUserFields user;
    user.DbName = db;
    user.Mode = QStringLiteral("Exist");
    user.DbKind = QStringLiteral("Access");
    auto link = DM().NewLink();
    link->Open(TDM::ConnectionParams(coNetwork, QStringLiteral("127.0.0.1"), QString(), user, QString()));
    TMethodAdminClient admin(link->Caller());
    TUserSecurityClient security(link->Caller());
    // The database name travels encoded, as the data module sends it.
    security.SetDbName(EncodeFreeText(db));
    admin.setDbName(EncodeFreeText(db));
    admin.DoUpgrade();
    admin.GetVersion();
    security.Login_User(EncodeFreeText(QStringLiteral("Admin")), EncodeFreeText(QStringLiteral("123")));
    QString flags, screens;
    security.GetAccountInfo(QStringLiteral("Admin"), flags, screens);
    admin.SetProviderSQLEncr(LetterPairEncode(QStringLiteral("Settingdb")),
                             EncodeFreeText(QStringLiteral("Select * from Settings ")), QString());
    link->Provider().GetRecords(QStringLiteral("Settingdb"));
    QString f[10];
    security.GetFirmInfo(QStringLiteral("Admin"), f[0], f[1], f[2], f[3]);
    security.GetVoucherFooter(QStringLiteral("Admin"), f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]);
    bool isAccess = false;
    admin.GetConnectionType(isAccess);
    link->Close();
}

void BM_StartupToLoggedInMainForm(benchmark::State &state)
{
    SideBySide(state, ProjectStartup, BareStartup);
}
BENCHMARK(BM_StartupToLoggedInMainForm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TxApplication app(argc, argv);
    LocalServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "bench_client_startup: the local server could not be started\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
