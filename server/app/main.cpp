// VarnholdSvr: the application server. It shows its icon in the desktop's notification area
// when there is one, and otherwise runs without a window until SIGTERM or SIGINT ends it; on a
// machine without a desktop it needs no display at all. With an administration step on its
// command line (Server_Commands.h) it does that step and ends, without starting its services.

#include "server/app/Server_Commands.h"
#include "server/app/Server_Startup.h"
#include "widgets/Pellix11_SystemTray.h"
#include "widgets/Pellix11_Widgets.h"

int main(int argc, char **argv)
{
    UseOffscreenPlatformWithoutDesktop();
    KeepSessionMemoryReturnable();
    TxApplication app(argc, argv);
    if (const std::optional<int> done = RunServerCommand(QCoreApplication::arguments().mid(1)))
        return *done;
    TServerStartup startup(Tx11SystemTray::IsAvailable());
    InstallTerminationHandler([&startup] { startup.RequestStop(0); });
    if (!startup.Run())
        return startup.ExitCode();
    return startup.Exec();
}
