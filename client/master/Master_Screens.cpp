#include "client/master/Master_Screens.h"

#include "client/Open_Procedures.h"
#include "client/master/Setup_Estates.h"
#include "client/master/Setup_Owners.h"
#include "client/master/Setup_Units.h"

void RegisterMasterScreens()
{
    RegisterOpenProcedure(QStringLiteral("ShowSetupOwners"), ShowSetupOwners);
    RegisterOpenProcedure(QStringLiteral("ShowSetupEstates"), ShowSetupEstates);
    RegisterOpenProcedure(QStringLiteral("ShowSetupUnits"), ShowSetupUnits);
}
