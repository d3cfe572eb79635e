#include "client/admin/Admin_Screens.h"

#include "client/Open_Procedures.h"
#include "client/admin/Setup_List.h"

void RegisterAdminScreens()
{
    RegisterOpenProcedure(QStringLiteral("ShowSetupList"), ShowSetupList);
}
