// Varnhold: the client program. For now it connects to the application server (showing the
// connection dialog until a connection succeeds or the dialog is cancelled), checks that the
// server runs this version, and says so; the main window comes later.

#include "client/DM.h"
#include "client/Server_Calls.h"
#include "client/app/Setup_Connection.h"
#include "core/Common_Types.h"
#include "core/Pellix11_IniFile.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"

namespace {

bool ShowSetupConnection()
{
    TSetupConnection dialog;
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

int main(int argc, char **argv)
{
    TxApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnhold"));
    SetAppReadingOrder(ReadIni(QStringLiteral("Global"), QStringLiteral("GUI"), 0).toString() == QLatin1String("1"));
    SetSetupConnectionStep(ShowSetupConnection);
    while (!DM().ConnectToServer()) {
        if (!ShowSetupConnection())
            return 0;
    }
    const QString version = MethodAdminClient->GetVersion();
    if (version != AppVersion()) {
        ShowError(BiText(QStringLiteral("اصدار  الخادم ليس هو اصدار البرنامج  "),
                         QStringLiteral("The Server version and client version are not the same.")));
        return 1;
    }
    ShowMsg(BiText(QStringLiteral("تم الاتصال بالخادم، النسخة "), QStringLiteral("Connected to the server, version "))
            + version);
    DM().CloseConnection();
    return 0;
}
