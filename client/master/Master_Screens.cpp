/*
 * Ties ten text names to the functions that open the master-data screens, handing each pair to
 * RegisterOpenProcedure. The functions are passed by address and none is called here, so
 * registering opens no window.
 */
#include "client/master/Master_Screens.h"

#include "client/Open_Procedures.h"
#include "client/master/Settings_Firm.h"
#include "client/master/Settings_Tax.h"
#include "client/master/Settings_Vouchers.h"
#include "client/master/Setup_Areas.h"
#include "client/master/Setup_Estate_Classification.h"
#include "client/master/Setup_Estates.h"
#include "client/master/Setup_Owners.h"
#include "client/master/Setup_Tenants.h"
#include "client/master/Setup_Units.h"
#include "client/master/Sponsers_List.h"

void RegisterMasterScreens()
{
    // The names are plain strings that the compiler does not compare with the functions. Renaming
    // a function leaves its string valid, but changing a string, even the spelling in
    // "ShowSponsersList", breaks the match with the command that uses it.
    RegisterOpenProcedure(QStringLiteral("ShowSetupOwners"), ShowSetupOwners);
    RegisterOpenProcedure(QStringLiteral("ShowSetupEstates"), ShowSetupEstates);
    RegisterOpenProcedure(QStringLiteral("ShowSetupUnits"), ShowSetupUnits);
    RegisterOpenProcedure(QStringLiteral("ShowSetupEstateClassification"), ShowSetupEstateClassification);
    RegisterOpenProcedure(QStringLiteral("ShowSetupAreas"), ShowSetupAreas);
    RegisterOpenProcedure(QStringLiteral("ShowSponsersList"), ShowSponsersList);
    RegisterOpenProcedure(QStringLiteral("ShowSetupTenants"), ShowSetupTenants);
    RegisterOpenProcedure(QStringLiteral("ShowSettingsFirm"), ShowSettingsFirm);
    RegisterOpenProcedure(QStringLiteral("ShowSettingsVouchers"), ShowSettingsVouchers);
    RegisterOpenProcedure(QStringLiteral("ShowSettingsTax"), ShowSettingsTax);
}
