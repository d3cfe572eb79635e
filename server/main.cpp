// VarnholdSvr: the application server. It shows its icon in the desktop's notification area
// when there is one, and otherwise runs without a window until SIGTERM or SIGINT ends it.

#include "lib/Pellix11_SystemTray.h"
#include "lib/Pellix11_Widgets.h"
#include "server/Server_Startup.h"

int main(int argc, char **argv)
{
    TxApplication app(argc, argv);
    TServerStartup startup(Tx11SystemTray::IsAvailable());
    InstallTerminationHandler([&startup] { startup.RequestStop(0); });
    if (!startup.Run())
        return startup.ExitCode();
    return startup.Exec();
}
