/*
 * Decides whether a voucher may be stored, changed or cancelled, and throws an Exception with the
 * user's text at the first rule that is broken; nothing is written here. CheckVoucherRow finds the
 * rule of the voucher's type in a constant table and hands it to the checks of amounts, payment,
 * and lease and tenant. The other checks weigh a change: whether the key stays, whether the lease
 * still holds enough insurance, and whether a transfer owns the voucher. They read sums and rows
 * that other sessions may change, so the caller holds the locks and the transaction.
 */
#include "server/books/Voucher_Checks.h"

#include "core/Exception.h"
#include "server/books/Calendar_Dates.h"
#include "core/Money_Limits.h"
#include "core/Voucher_Kinds.h"
#include "core/Voucher_Texts.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"

#include <QSqlQuery>

namespace {

enum class TAmountSide { Credits, Debits, Either };

struct TVoucherRule
{
    int type;
    TAmountSide side;
    // A zero amount passes only for the two deposits, types 3 and 7.
    bool zeroAllowed;
    int payMethod; // the one pay method of the type; -1 any
    bool ofLease; // a voucher of the lease dialogs: pays by cheque or card with their details
    // Independent of ofLease: type 1 is a lease dialog's voucher that may go without a lease,
    // while type 2 needs a lease but no cheque or card details.
    bool needsLease;
};

// Rows are found by their type, not by position. A type without a row here is refused by
// CheckVoucherRow.
const TVoucherRule kRules[] = {
    {0, TAmountSide::Credits, false, -1, true, true},  {1, TAmountSide::Debits, false, -1, true, false},
    {2, TAmountSide::Either, false, -1, false, true},  {3, TAmountSide::Credits, true, -1, false, false},
    {4, TAmountSide::Debits, false, -1, false, false}, {5, TAmountSide::Credits, false, -1, true, true},
    {6, TAmountSide::Debits, false, -1, true, true},   {7, TAmountSide::Credits, true, -1, false, false},
    {8, TAmountSide::Debits, false, -1, false, false}, {9, TAmountSide::Debits, false, 1, false, false},
    {10, TAmountSide::Debits, false, 2, false, false},
};

const TVoucherRule *RuleOf(int type)
{
    for (const TVoucherRule &rule : kRules) {
        if (rule.type == type)
            return &rule;
    }
    return nullptr;
}

QString WithNumber(QString text, int number)
{
    // The text is taken by value, so replacing the @ marks changes only this copy.
    return text.replace(u'@', QString::number(number));
}

// The amount message of the dialog that writes the type.
QString AmountText(const TVoucherRule &rule)
{
    // Tested first because type 2 has ofLease false and would otherwise get the cash voucher's
    // message.
    if (rule.side == TAmountSide::Either)
        return AdjustmentAmountText();
    return rule.ofLease ? LeaseVoucherAmountText() : CashVoucherAmountText();
}

QString OtherSideText(const TVoucherRule &rule)
{
    // Rules with side Either never get here, since CheckAmounts returns before it looks at an
    // opposite side.
    const bool credits = rule.side == TAmountSide::Credits;
    return WithNumber(credits ? SvrText(TSvrText::AVoucherOfTypeCarriesIts)
                              : SvrText(TSvrText::AVoucherOfTypeCarriesIts2),
                      rule.type);
}

void CheckAmounts(const TVoucherRule &rule, const TVoucherFacts &voucher)
{
    RequireStoredExactly(voucher.debits, QStringLiteral("Debits"));
    RequireStoredExactly(voucher.credits, QStringLiteral("Credits"));
    const Money zero;
    if (voucher.debits < zero || voucher.credits < zero)
        throw Exception(AmountText(rule));
    if (rule.side == TAmountSide::Either) {
        // Negative amounts are refused above, so "not above zero" means zero here. The two tests
        // are equal when both sides are filled or both are empty: 50 and 0 passes, 50 and 50 or 0
        // and 0 is refused.
        if ((voucher.debits > zero) == (voucher.credits > zero))
            throw Exception(AmountText(rule));
        return;
    }
    const bool credits = rule.side == TAmountSide::Credits;
    const Money amount = credits ? voucher.credits : voucher.debits;
    const Money other = credits ? voucher.debits : voucher.credits;
    // The opposite side is tested before the voucher's own amount, so a type 0 voucher with Debits
    // 50 and Credits 0 is told about the wrong side, not about a missing amount.
    if (other != zero)
        throw Exception(OtherSideText(rule));
    if (amount == zero && !rule.zeroAllowed)
        throw Exception(AmountText(rule));
}

void CheckPayment(const TVoucherRule &rule, const TVoucherFacts &voucher)
{
    if (voucher.payMethod < 0 || voucher.payMethod > 2)
        throw Exception(WithNumber(SvrText(TSvrText::PayMethodDoesNotExist), voucher.payMethod));
    if (rule.payMethod == 1 && voucher.payMethod != 1)
        throw Exception(SvrText(TSvrText::AChequeDrawIsPaidBy));
    if (rule.payMethod == 2 && voucher.payMethod != 2)
        throw Exception(SvrText(TSvrText::ACreditCardDrawIsPaid));
    // Cash needs no details. Types 9 and 10 leave here too, as they are not ofLease, so their
    // cheque or card number is not asked for.
    if (!rule.ofLease || voucher.payMethod == 0)
        return;
    // Asked for both cheque and card: checkId carries the card's number as well, and a missing one
    // gives the same message.
    if (voucher.checkId.trimmed().isEmpty())
        throw Exception(ChequeNumberText());
    if (voucher.payMethod != 1)
        return;
    if (voucher.checkBank.trimmed().isEmpty())
        throw Exception(BankNameText());
    if (voucher.checkDate == 0)
        throw Exception(ChequeDateText());
}

void CheckLeaseAndTenant(TDbConnection &db, const TVoucherRule &rule, const TVoucherFacts &voucher)
{
    // A lease number of 0 or below means no lease. The tenant then only has to exist, and a tenant
    // number of 0 or below is not looked up.
    if (voucher.leaseId <= 0) {
        if (rule.needsLease)
            throw Exception(NoLeaseText());
        if (voucher.tenantId > 0
            && !db.scalar(QStringLiteral("SELECT Tenant_id FROM Tenants WHERE Tenant_id = ?"), {voucher.tenantId})
                    .isValid())
            throw Exception(WithNumber(SvrText(TSvrText::TenantNumberDoesNotExist2), voucher.tenantId));
        return;
    }
    const QVariant leaseTenant = db.scalar(QStringLiteral("SELECT Tenant_id FROM Lease WHERE Lease_ID = ?"),
                                           {voucher.leaseId});
    if (!leaseTenant.isValid())
        throw Exception(WithNumber(SvrText(TSvrText::LeaseNumberDoesNotExist), voucher.leaseId));
    // The numbers must be equal, so a voucher that names the lease but leaves its tenant at 0 is
    // refused when the lease has tenant 7.
    if (leaseTenant.toInt() != voucher.tenantId)
        throw Exception(WithNumber(SvrText(TSvrText::TheVouchersTenantIsNotThe), voucher.leaseId));
}

// What the voucher adds to the insurance the lease holds.
Money HeldShare(const std::optional<TVoucherFacts> &voucher, int leaseId)
{
    // A cancelled voucher, or one of another lease, counts as nothing. This lets
    // CheckInsuranceHeld ask about both leases when a voucher moves. The signs and conditions must
    // match the sums in LeaseInsuranceHeld, because the two results are added.
    if (!voucher || voucher->deleted || voucher->leaseId != leaseId)
        return Money();
    if (voucher->type == vtInsuranceCollect)
        return voucher->credits;
    if (voucher->type == vtInsuranceRefund)
        return -voucher->debits;
    return Money();
}

QString RefundedAboveCollectedText(int leaseId)
{
    return WithNumber(SvrText(TSvrText::MoreInsuranceOfLeaseNumberWas), leaseId);
}

} // namespace

void CheckVoucherRow(TDbConnection &db, const TVoucherFacts &voucher)
{
    const TVoucherRule *rule = RuleOf(voucher.type);
    // Comes first because the checks below take the rule by reference.
    if (!rule)
        throw Exception(WithNumber(SvrText(TSvrText::VoucherTypeDoesNotExist), voucher.type));
    RequireCalendarDate("Voucher_date", voucher.date);
    RequireCalendarDate("Check_date", voucher.checkDate, true);
    CheckAmounts(*rule, voucher);
    CheckPayment(*rule, voucher);
    CheckLeaseAndTenant(db, *rule, voucher);
}

void CheckVoucherKeptItsKeys(const TVoucherFacts &stored, const TVoucherFacts &changed)
{
    if (stored.id != changed.id || stored.type != changed.type || stored.userId != changed.userId)
        throw Exception(SvrText(TSvrText::ASavedVoucherKeepsItsNumber));
}

Money LeaseInsuranceHeld(TDbConnection &db, int leaseId, int exceptType, int exceptId)
{
    // Built once, as only constant type numbers go into the text; the lease and the excepted
    // voucher are bound for each call. The exception compares type and number together, so a
    // voucher with the same number but another type still counts.
    static const QString sql = QStringLiteral("SELECT SUM(CASE WHEN Voucher_type = %1 THEN Credits ELSE 0 END), "
                                              "SUM(CASE WHEN Voucher_type = %2 THEN Debits ELSE 0 END) FROM Vouchers "
                                              "WHERE Lease_ID = ? AND Deleted = 0 AND Voucher_type IN (%3) "
                                              "AND NOT (Voucher_type = ? AND Voucher_id = ?)")
                                   .arg(QString::number(vtInsuranceCollect), QString::number(vtInsuranceRefund),
                                        kLeaseInsuranceVoucherTypes.sqlList());
    QSqlQuery query = db.exec(sql, {leaseId, exceptType, exceptId});
    if (!query.next())
        return Money();
    return MoneyFromDbValue(query.value(0)) - MoneyFromDbValue(query.value(1));
}

void CheckInsuranceHeld(TDbConnection &db, const std::optional<TVoucherFacts> &before,
                        const std::optional<TVoucherFacts> &after)
{
    // At least one of the two must be given. Either one serves for the key, since a saved voucher
    // keeps its type and number.
    const TVoucherFacts &key = after ? *after : *before;
    QList<int> leases;
    for (const std::optional<TVoucherFacts> &voucher : {before, after}) {
        // A voucher moved between leases puts both on the list; one that stays is checked once.
        if (voucher && voucher->leaseId > 0 && !leases.contains(voucher->leaseId))
            leases.append(voucher->leaseId);
    }
    for (int leaseId : std::as_const(leases)) {
        const Money share = HeldShare(after, leaseId);
        // A lease whose share does not fall is passed without a query, even if it already holds
        // less than zero, so a correcting change stays possible.
        if (share >= HeldShare(before, leaseId))
            continue;
        // The stored row is left out because its new share is added instead. With 500 collected
        // and 400 refunded, lowering the collection to 300 gives others -400 and share 300, which
        // is -100 and refused; lowering it to 400 gives 0 and passes.
        const Money others = LeaseInsuranceHeld(db, leaseId, key.type, key.id);
        if (others + share >= Money())
            continue;
        // The refund being saved is itself too large, so its message gets the amount the other
        // vouchers leave available. Otherwise a collection was lowered, cancelled or moved away
        // from this lease.
        if (after && after->type == vtInsuranceRefund && after->leaseId == leaseId && !after->deleted)
            throw Exception(RefundAboveHeldText(leaseId, others));
        throw Exception(RefundedAboveCollectedText(leaseId));
    }
}

void RefuseTransferVoucher(TDbConnection &db, const TVoucherFacts &voucher)
{
    const bool insurance = voucher.type == vtInsuranceDeposit || voucher.type == vtInsuranceDraw;
    if (!insurance && voucher.type != vtCashDeposit && voucher.type != vtCashDraw)
        return;
    const bool draw = voucher.type == vtCashDraw || voucher.type == vtInsuranceDraw;
    // The type picks both table and column: an insurance draw (8) is looked up in
    // CashInsuranceTransfer by Voucher_ID_From, a cash deposit (3) in CashTransfer by
    // Voucher_ID_To. The number alone is enough to compare, as the column settles the type. A
    // Deleted that is NULL counts as not cancelled.
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ? AND (Deleted IS NULL OR Deleted = 0)")
                            .arg(insurance ? QStringLiteral("CashInsuranceTransfer") : QStringLiteral("CashTransfer"),
                                 draw ? QStringLiteral("Voucher_ID_From") : QStringLiteral("Voucher_ID_To"));
    if (db.scalar(sql, {voucher.id}).toInt() > 0)
        throw Exception(TransferVoucherText());
}
