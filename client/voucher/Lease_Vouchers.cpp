/*
 * Opens a lease voucher's dialog, either for the user to work in or just long enough to print it.
 * Each public function packs its arguments into one TLeaseVoucherOpening and hands it, with its
 * kind, to ShowLeaseVoucher or PrintLeaseVoucher. Showing runs the opener's refusals and then the
 * right check; printing runs the right check alone. The dialog lives on the stack of that call,
 * and nothing is reported back to the caller.
 */
#include "client/voucher/Lease_Vouchers.h"

#include "client/Common_Types_Client.h"
#include "client/master/Master_Forms.h"
#include "client/voucher/Lease_Voucher_Dialog.h"
#include "client/voucher/Lease_Voucher_Rules.h"
#include "core/Common_Types.h"
#include "core/Exception.h"
#include "data/ClientDataSet.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QApplication>

namespace {

TLeaseVoucherOpening Opening(int leaseId, int tenantId, int unitId, int voucherNo, Money insuranceCredits = Money(),
                             Money insuranceDebits = Money())
{
    // Filled by position, and the first four fields are all int, so two numbers in the wrong order
    // would still compile.
    return {leaseId, tenantId, unitId, voucherNo, insuranceCredits, insuranceDebits};
}

// The opener's own refusals, shown: a voucher that needs a lease without one, a new refund of a
// lease that holds no insurance. A saved refund can always be shown again.
bool OpenerRefuses(const TLeaseVoucherMember &member, const TLeaseVoucherOpening &opening)
{
    if (member.NeedsLease && opening.LeaseId <= 0) {
        ShowError(NoLeaseText());
        return true;
    }
    // With 500 collected and 500 refunded the lease holds 0 and a new refund is refused. Voucher
    // 12 skips the test, as it may be the very refund that brought the lease to 0.
    if (member.NeedsInsurance && opening.VoucherNo == 0
        && !InsurRefundAllowed(InsuranceHeld(opening.InsuranceCredits, opening.InsuranceDebits))) {
        ShowError(NoInsuranceText());
        return true;
    }
    return false;
}

// The refusals are tested ahead of the right, so their message is shown even to a user who lacks
// it, and the right is asked only for an opening that could go ahead. Both come before the dialog
// is built.
void ShowLeaseVoucher(TLeaseVoucherKind kind, const TLeaseVoucherOpening &opening)
{
    const TLeaseVoucherMember &member = LeaseVoucherMember(kind);
    // The "Open" right is the opener's only one; the callers that need "Add" check it themselves,
    // and the server decides the save.
    if (OpenerRefuses(member, opening) || !CheckScreenRight(member.ScreenKey, QStringLiteral("Open")))
        return;
    TLeaseVoucherDialog dialog(kind, opening, QApplication::activeWindow());
    // Blocks until the dialog is closed, so the caller can reload its own data as soon as the call
    // returns.
    dialog.exec();
}

void PrintLeaseVoucher(TLeaseVoucherKind kind, const TLeaseVoucherOpening &opening)
{
    // OpenerRefuses is not called on this path: neither the lease number nor the insurance held
    // stops a print.
    if (!CheckScreenRight(LeaseVoucherMember(kind).ScreenKey, QStringLiteral("Open")))
        return;
    TLeaseVoucherDialog dialog(kind, opening, QApplication::activeWindow());
    // show() returns at once, unlike exec(), so the print and the close follow without waiting for
    // the user. The data set is asked after it, and an inactive one skips the print but still
    // reaches the close.
    dialog.show();
    if (dialog.Data()->Active())
        dialog.Print();
    dialog.close();
}

} // namespace

void ShowVoucherCollect(int leaseId, int tenantId, int unitId, int voucherNo)
{
    ShowLeaseVoucher(TLeaseVoucherKind::Collect, Opening(leaseId, tenantId, unitId, voucherNo));
}

void ShowVoucherOutlay(int leaseId, int tenantId, int unitId, int voucherNo)
{
    // The outlay's row does not need a lease, so lease 0 passes here, while the collection and the
    // adjustment refuse it.
    ShowLeaseVoucher(TLeaseVoucherKind::Outlay, Opening(leaseId, tenantId, unitId, voucherNo));
}

void ShowVoucherAdjust(int leaseId, int tenantId, int unitId, int voucherNo)
{
    ShowLeaseVoucher(TLeaseVoucherKind::Adjust, Opening(leaseId, tenantId, unitId, voucherNo));
}

void ShowVoucherInsurCollect(int leaseId, int tenantId, int unitId, Money insuranceCredits, Money insuranceDebits,
                             int voucherNo)
{
    // Opening takes the voucher number before the two amounts, this function after them. The
    // amounts cannot refuse a collection; they only travel to the dialog.
    ShowLeaseVoucher(TLeaseVoucherKind::InsurCollect,
                     Opening(leaseId, tenantId, unitId, voucherNo, insuranceCredits, insuranceDebits));
}

void ShowVoucherInsurOutlay(int leaseId, int tenantId, int unitId, Money insuranceCredits, Money insuranceDebits,
                            int voucherNo)
{
    // For this kind the amounts also decide whether a new voucher opens, so the caller must pass
    // the lease's current totals.
    ShowLeaseVoucher(TLeaseVoucherKind::InsurOutlay,
                     Opening(leaseId, tenantId, unitId, voucherNo, insuranceCredits, insuranceDebits));
}

void PrintVoucherCollect(int leaseId, int tenantId, int unitId, int voucherNo)
{
    PrintLeaseVoucher(TLeaseVoucherKind::Collect, Opening(leaseId, tenantId, unitId, voucherNo));
}

void PrintVoucherOutlay(int leaseId, int tenantId, int unitId, int voucherNo)
{
    PrintLeaseVoucher(TLeaseVoucherKind::Outlay, Opening(leaseId, tenantId, unitId, voucherNo));
}

void PrintVoucherInsurCollect(int leaseId, int tenantId, int unitId, Money insuranceCredits, Money insuranceDebits,
                              int voucherNo)
{
    // No check on the print path reads the amounts; they are only carried into the opening.
    PrintLeaseVoucher(TLeaseVoucherKind::InsurCollect,
                      Opening(leaseId, tenantId, unitId, voucherNo, insuranceCredits, insuranceDebits));
}

void PrintVoucherInsurOutlay(int leaseId, int tenantId, int unitId, Money insuranceCredits, Money insuranceDebits,
                             int voucherNo)
{
    PrintLeaseVoucher(TLeaseVoucherKind::InsurOutlay,
                      Opening(leaseId, tenantId, unitId, voucherNo, insuranceCredits, insuranceDebits));
}
