// The application server as a process of its own that a test can kill: the server of the program
// folder given as its one argument, on loopback and a free TCP port, which it prints as
// "PORT <n>" once it listens. The test ends it with SIGKILL, or it ends itself at a crash point
// (VH_TEST_CRASH_AT, server/files/File_Store.h).

#include "core/Pellix11.h"
#include "rpc/RpcServer.h"
#include "server/Server_Container.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAM_FOLDER\n", argv[0]);
        return 2;
    }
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
