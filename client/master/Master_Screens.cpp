#include "client/master/Master_Screens.h"

#include "client/Open_Procedures.h"
#include "client/master/Setup_Estates.h"

void RegisterMasterScreens()
{
    RegisterOpenProcedure(QStringLiteral("ShowSetupEstates"), ShowSetupEstates);
}
