#include "client/master/Master_Screens.h"

#include "client/Open_Procedures.h"
#include "client/master/Setup_Units.h"

void RegisterMasterScreens()
{
    RegisterOpenProcedure(QStringLiteral("ShowSetupUnits"), ShowSetupUnits);
}
