#include "client/master/Master_Screens.h"

#include "client/Open_Procedures.h"
#include "client/master/Setup_Tenants.h"

void RegisterMasterScreens()
{
    RegisterOpenProcedure(QStringLiteral("ShowSetupTenants"), ShowSetupTenants);
}
