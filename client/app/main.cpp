// Varnhold: the client program. The main window runs the start-up sequence (connect, check the
// version, log in, find the database type) on its first timer tick; see Client_Main.h.

#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/Server_Calls.h"
#include "client/UnitDataModule.h"
#include "client/admin/Admin_Screens.h"
#include "client/lease/Lease_Screens.h"
#include "client/master/Master_Screens.h"
#include "client/voucher/Voucher_Screens.h"
#include "client/app/Client_Main.h"
#include "core/Common_Types.h"
#include "widgets/Pellix11_Widgets.h"

int main(int argc, char **argv)
{
    TxApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnhold"));
    RegisterStandardScreens();
    RegisterAdminScreens();
    RegisterMasterScreens();
    RegisterLeaseScreens();
    RegisterVoucherScreens();
    // The data module first, then the main window.
    DM();
    FormData = new TFormData(&app);
    TClientMainForm mainForm;
    // The database-type step shows the same connection dialog as the start-up sequence.
    SetSetupConnectionStep(mainForm.StartupSteps.ShowSetupConnection);
    mainForm.show();
    return app.exec();
}
