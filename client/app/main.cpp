// Varnhold: the client program. The main window runs the start-up sequence (connect, check the
// version, log in, find the database type) on its first timer tick; see Client_Main.h.

#include "client/DM.h"
#include "client/Server_Calls.h"
#include "client/app/Client_Main.h"
#include "client/app/Setup_Connection.h"
#include "core/Common_Types.h"
#include "widgets/Pellix11_Widgets.h"

int main(int argc, char **argv)
{
    TxApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnhold"));
    QApplication::setApplicationDisplayName(QStringLiteral("Varnhold"));
    RegisterStandardScreens();
    SetSetupConnectionStep([] {
        TSetupConnection dialog;
        return dialog.exec() == QDialog::Accepted;
    });
    DM();
    TClientMainForm mainForm;
    mainForm.show();
    return app.exec();
}
