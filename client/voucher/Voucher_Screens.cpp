/*
 * Links the names of four cash commands to the functions that open the matching screens, which
 * makes those names usable once the registration has run.
 */
#include "client/voucher/Voucher_Screens.h"

#include "client/Open_Procedures.h"
#include "client/voucher/Cash_Books.h"
#include "client/voucher/Cash_Transfer.h"

void RegisterVoucherScreens()
{
    RegisterOpenProcedure(QStringLiteral("ShowCashBook"), ShowCashBook);
    RegisterOpenProcedure(QStringLiteral("ShowCashInsuranceBook"), ShowCashInsuranceBook);
    RegisterOpenProcedure(QStringLiteral("ShowCashTransfer"), ShowCashTransfer);
    RegisterOpenProcedure(QStringLiteral("ShowCashInsuranceTransfer"), ShowCashInsuranceTransfer);
}
