// The application server as a process of its own that a test can kill: the server of the program
// folder given as its one argument, on loopback and a free TCP port, which it prints as
// "PORT <n>" once it listens. The test ends it with SIGKILL, or it ends itself at the crash
// point (server/files/File_Store.h) the environment variable VH_TEST_CRASH_AT names: "point", or
// "point:n" for its n-th passage, counted in the process.

#include "core/Pellix11.h"
#include "rpc/RpcServer.h"
#include "server/Server_Container.h"
#include "server/files/File_Store.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

void CrashWhereAsked(const char *point)
{
    static const QByteArray wanted = qgetenv("VH_TEST_CRASH_AT");
    static std::atomic<int> passages{0};
    const qsizetype colon = wanted.indexOf(':');
    const QByteArray name = colon < 0 ? wanted : wanted.left(colon);
    if (name != point)
        return;
    const int nth = colon < 0 ? 1 : wanted.mid(colon + 1).toInt();
    if (++passages >= nth)
        ::kill(::getpid(), SIGKILL);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAM_FOLDER\n", argv[0]);
        return 2;
    }
    if (!qgetenv("VH_TEST_CRASH_AT").isEmpty())
        SetCrashPointHookForTests(CrashWhereAsked);
    SetAppPaths(AppPathsFor(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/VarnholdSvr")));
    TServerContainer container;
    TRpcServerSettings settings = container.Server().settings();
    settings.listenAddress = QStringLiteral("127.0.0.1");
    settings.tcpPort = 0;
    settings.httpPort = 0;
    container.Server().setSettings(settings);
    container.Server().start();
    std::printf("PORT %d\n", int(container.Server().tcpPort()));
    std::fflush(stdout);
    return app.exec();
}
