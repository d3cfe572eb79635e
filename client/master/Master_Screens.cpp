#include "client/master/Master_Screens.h"

#include "client/Open_Procedures.h"
#include "client/master/Settings_Firm.h"
#include "client/master/Settings_Tax.h"
#include "client/master/Settings_Vouchers.h"

void RegisterMasterScreens()
{
    RegisterOpenProcedure(QStringLiteral("ShowSettingsFirm"), ShowSettingsFirm);
    RegisterOpenProcedure(QStringLiteral("ShowSettingsVouchers"), ShowSettingsVouchers);
    RegisterOpenProcedure(QStringLiteral("ShowSettingsTax"), ShowSettingsTax);
}
