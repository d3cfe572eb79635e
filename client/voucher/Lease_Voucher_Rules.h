#pragma once

// The rules of the five lease voucher dialogs as plain functions: what each member of the one
// design does differently (a table), the pay-method check and clearing of a save, the amount
// rules, the insurance a lease holds and the amounts proposed from it, and the lookups the
// dialogs make.

#include "core/Money.h"
#include "core/Voucher_Texts.h"

#include <QString>

enum class TLeaseVoucherKind {
    Collect, // rent collection, type 0
    InsurCollect, // insurance collection, type 5
    Outlay, // outlay, type 1
    Adjust, // adjustment, type 2
    InsurOutlay, // insurance refund, type 6
};

// Which amount the dialog edits.
enum class TVoucherAmountSide { Credits, Debits, Both };

// The lease figure shown beside the voucher: none, the rent balance (LeaseBalanceStr) or the
// insurance balance (LeaseInsBalanceStr).
enum class TLeaseFigure { None, Rent, Insurance };

struct TLeaseVoucherMember
{
    TLeaseVoucherKind Kind;
    QString ScreenKey; // also the provider's name
    int VoucherType;
    TVoucherAmountSide Amount;
    QString ReportName;
    bool NeedsLease; // the opener refuses lease 0
    bool NeedsInsurance; // the opener refuses a lease that holds no insurance
    QString CaptionA, CaptionE;
    QString PayMethodSql; // empty: the voucher has no pay method
    bool CardTypePicker;
    TLeaseFigure LeaseFigure;
    bool TenantBalance; // the tenant's whole balance is shown
    bool Dues; // the lease's dues are offered to the printout
    bool TimePicker; // the time may be changed
    bool CancelClosesOnlyNew;
    QString (*AmountError)(); // the amount's refusal text
};

const TLeaseVoucherMember &LeaseVoucherMember(TLeaseVoucherKind kind);
// The screen keys of every kind: the providers a lease's vouchers are saved through.
QStringList LeaseVoucherScreenKeys();

// The pay methods (shared codes).
enum TPayMethod { PayCash = 0, PayCheque = 1, PayCard = 2 };

// The cheque and card columns a save checks and clears.
struct TVoucherPayment
{
    int PayMethod = PayCash;
    QString CheckId;
    int CheckDate = 0;
    QString CheckBank;

    bool operator==(const TVoucherPayment &) const = default;
};

enum class TPaymentRefusal { None, CheckId, Bank, CheckDate };

// The pay-method rule of a save. Cash clears the cheque number, maturity date and bank; a cheque
// needs its number, bank and maturity date (checked in that order); a card (and any other
// method) needs its number and clears the maturity date and bank. A blank is empty after
// trimming. The payment is cleared only when it is not refused.
TPaymentRefusal SettleVoucherPayment(TVoucherPayment &payment);
QString PaymentRefusalText(TPaymentRefusal refusal);

// Which of the cheque and card controls may be typed into under the pay method: cash none; a
// cheque its number, maturity date and bank; a card its number and (where the dialog has one)
// its type.
struct TPaymentControls
{
    bool CheckId = false, CheckDate = false, CheckBank = false, CardType = false;

    bool operator==(const TPaymentControls &) const = default;
};
TPaymentControls PaymentControlsEditable(int payMethod, bool cardTypePicker);

// The amount rule of a save: the member's amount above 0; an adjustment takes exactly one of
// its two amounts above 0 and neither below 0.
bool LeaseVoucherAmountsAccepted(TVoucherAmountSide side, Money debits, Money credits);

// The insurance a lease holds: what was collected less what was refunded.
Money InsuranceHeld(Money insuranceCredits, Money insuranceDebits);
// A new insurance collection proposes what is still to collect of the lease's insurance value,
// or 0 when that is not above 0.
Money InsurCollectProposal(Money insuranceValue, Money held);
// A refund may be made only while the lease holds insurance; it proposes what is held.
bool InsurRefundAllowed(Money held);
Money InsurRefundProposal(Money held);

// The expression of the server lookup of a lease's dues: its rent with taxes less what it was
// credited (a missing figure counting 0); LeaseCriteria keys it, and the lookup of the lease's
// insurance value, by the lease.
QString LeaseDuesExpression();
QString LeaseCriteria(int leaseId);

// The bank picker's query (program list 10; the picked name is stored, not its number).
QString BankPickSql();

// The refusals of the openers, in the user's language: NoLeaseText and NoInsuranceText
// (core/Voucher_Texts).
// The pay-method label of a new insurance refund.
QString CashPayText();
