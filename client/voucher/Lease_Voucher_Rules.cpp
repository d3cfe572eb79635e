/*
 * Keeps the table that sets the five lease vouchers apart and answers, as plain functions, the
 * questions a voucher's save and its controls raise. LeaseVoucherMember turns a kind into its
 * table row; the row's Amount and CardTypePicker are what LeaseVoucherAmountsAccepted and
 * PaymentControlsEditable take. The insurance figures run in two steps: InsuranceHeld first, then
 * its result goes into the proposal and refund functions. Nothing here asks the server or keeps
 * state: queries and criteria are returned as text for the caller to run.
 */
#include "client/voucher/Lease_Voucher_Rules.h"

#include "core/Common_Types_Services.h"

#include <algorithm>

namespace {

const QString kAllPayMethods = QStringLiteral("Select [Pay_method] , Name_a ,Name_e   From PayMethods");
// The codes 0 and 1 are PayCash and PayCheque, so a card is not offered; a change to TPayMethod
// has to be repeated in this text.
const QString kCashOrCheque = QStringLiteral(
    "Select [Pay_method] , Name_a ,Name_e   From PayMethods where Pay_method in (0,1)");

// Each row is filled by position in the field order of TLeaseVoucherMember. Several bools stand
// side by side, so a field inserted in the struct must be inserted at the same place in every row,
// or later flags shift without a compile error. The first row is also the fallback of
// LeaseVoucherMember.
const TLeaseVoucherMember kMembers[] = {
    {TLeaseVoucherKind::Collect, QStringLiteral("Voucher_Collect"), 0, TVoucherAmountSide::Credits, QStringLiteral("5"),
     true, false, QStringLiteral("سند قبض"), QStringLiteral("Voucher Collect"), kAllPayMethods, true,
     TLeaseFigure::Rent, true, true, false, false, LeaseVoucherAmountText},
    {TLeaseVoucherKind::InsurCollect, QStringLiteral("Voucher_Insur_Collect"), 5, TVoucherAmountSide::Credits,
     QStringLiteral("8"), true, false, QStringLiteral("تحصيل قيمة التأمين"), QStringLiteral("Insurance Collect"),
     kAllPayMethods, false, TLeaseFigure::Insurance, false, false, false, false, LeaseVoucherAmountText},
    {TLeaseVoucherKind::Outlay, QStringLiteral("Voucher_Outlay"), 1, TVoucherAmountSide::Debits, QStringLiteral("6"),
     false, false, QStringLiteral("  سند صرف"), QStringLiteral("  Debits advise"), kCashOrCheque, false,
     TLeaseFigure::Rent, true, true, false, false, LeaseVoucherAmountText},
    {TLeaseVoucherKind::Adjust, QStringLiteral("Voucher_Adjust"), 2, TVoucherAmountSide::Both, QStringLiteral("7"),
     true, false, QStringLiteral("  سند تسوية"), QStringLiteral("  Adjustment"), QString(), false, TLeaseFigure::None,
     true, false, true, true, AdjustmentAmountText},
    {TLeaseVoucherKind::InsurOutlay, QStringLiteral("Voucher_Insur_Outlay"), 6, TVoucherAmountSide::Debits,
     QStringLiteral("9"), false, true, QStringLiteral("  سند صرف تأمين"), QStringLiteral("  Insurance Debits advise"),
     kCashOrCheque, false, TLeaseFigure::Insurance, false, false, false, false, LeaseVoucherAmountText},
};

bool IsBlankText(const QString &text)
{
    return text.trimmed().isEmpty();
}

} // namespace

QStringList LeaseVoucherScreenKeys()
{
    QStringList keys;
    for (const TLeaseVoucherMember &member : kMembers)
        keys.append(member.ScreenKey);
    return keys;
}

const TLeaseVoucherMember &LeaseVoucherMember(TLeaseVoucherKind kind)
{
    // Rows are found by Kind, not by index, so their order need not follow the enum. The reference
    // returned points into the static table, which is why the dialog can hold it as a member.
    for (const TLeaseVoucherMember &member : kMembers) {
        if (member.Kind == kind)
            return member;
    }
    return kMembers[0];
}

TPaymentRefusal SettleVoucherPayment(TVoucherPayment &payment)
{
    switch (payment.PayMethod) {
    case PayCash:
        payment.CheckId.clear();
        payment.CheckDate = 0;
        payment.CheckBank.clear();
        return TPaymentRefusal::None;
    case PayCheque:
        if (IsBlankText(payment.CheckId))
            return TPaymentRefusal::CheckId;
        if (IsBlankText(payment.CheckBank))
            return TPaymentRefusal::Bank;
        // 0 stands for no date, the same value the cash and card branches write when they clear
        // it.
        if (payment.CheckDate == 0)
            return TPaymentRefusal::CheckDate;
        return TPaymentRefusal::None;
    default:
        // Tested before the clearing below, so a refused payment keeps its date and bank. With
        // method 2, number "123" and a bank left from a cheque, the number stays and the bank is
        // emptied.
        if (IsBlankText(payment.CheckId))
            return TPaymentRefusal::CheckId;
        payment.CheckDate = 0;
        payment.CheckBank.clear();
        return TPaymentRefusal::None;
    }
}

QString PaymentRefusalText(TPaymentRefusal refusal)
{
    switch (refusal) {
    case TPaymentRefusal::None:
        return QString();
    case TPaymentRefusal::CheckId:
        return ChequeNumberText();
    case TPaymentRefusal::Bank:
        return BankNameText();
    case TPaymentRefusal::CheckDate:
        return ChequeDateText();
    }
    return QString();
}

TPaymentControls PaymentControlsEditable(int payMethod, bool cardTypePicker)
{
    // Starts with all controls locked, so the branches name only what they open.
    TPaymentControls controls;
    if (payMethod == PayCheque) {
        controls.CheckId = controls.CheckDate = controls.CheckBank = true;
    } else if (payMethod == PayCard) {
        controls.CheckId = true;
        controls.CardType = cardTypePicker;
    }
    return controls;
}

bool LeaseVoucherAmountsAccepted(TVoucherAmountSide side, Money debits, Money credits)
{
    const Money zero;
    switch (side) {
    case TVoucherAmountSide::Credits:
        return credits > zero;
    case TVoucherAmountSide::Debits:
        return debits > zero;
    case TVoucherAmountSide::Both:
        // The last test is an exclusive or: 50 and 0 pass, 50 and 20 fail, and so do 0 and 0. The
        // first two tests are still needed, since -5 and 10 would pass it.
        return debits >= zero && credits >= zero && ((debits > zero) != (credits > zero));
    }
    return false;
}

Money InsuranceHeld(Money insuranceCredits, Money insuranceDebits)
{
    return insuranceCredits - insuranceDebits;
}

Money InsurCollectProposal(Money insuranceValue, Money held)
{
    // A value of 1000 with 400 held proposes 600; with 1200 held the difference is -200 and 0 is
    // proposed.
    return std::max(insuranceValue - held, Money());
}

bool InsurRefundAllowed(Money held)
{
    return held > Money();
}

Money InsurRefundProposal(Money held)
{
    // Refunds above what was collected make held negative, which would otherwise be proposed as a
    // negative refund.
    return std::max(held, Money());
}

QString LeaseDuesExpression()
{
    // In SQL a null on either side makes the whole difference null, so each column has its own
    // COALESCE: a total of 12000 with null credits gives 12000.
    return QStringLiteral("COALESCE(Rental_Total_A_Tax,0)-COALESCE(Credits,0)");
}

QString LeaseCriteria(int leaseId)
{
    return QStringLiteral("Lease_ID=%1").arg(leaseId);
}

QString BankPickSql()
{
    return QStringLiteral(
        "Select [Lists].[Item_Id] , [Lists].[Name_a] , [Lists].[Name_e]  From  [Lists] where  [Lists].[List_Id]=10");
}

QString CashPayText()
{
    return LangText(QStringLiteral("نقدى"), QStringLiteral("cash"));
}
