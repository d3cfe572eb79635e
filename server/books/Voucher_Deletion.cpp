/*
 * Cancels vouchers by taking back their postings and setting Deleted; the rows themselves stay.
 * The two public deletions differ only in the kind of voucher they accept: each opens a
 * transaction, reads the voucher under its lock, passes it through the rules for stored vouchers
 * to CancelVoucher, and commits last. A refusal leaves as an Exception before that commit.
 */
#include "server/books/Voucher_Deletion.h"

#include "core/Exception.h"
#include "core/Voucher_Kinds.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "server/books/Voucher_Checks.h"

namespace {

QString CancelledAlreadyText(int voucherId)
{
    return SvrText(TSvrText::VoucherNumberIsCancelledAlready).replace(u'@', QString::number(voucherId));
}

QString AccountClosedText()
{
    return SvrText(TSvrText::VoucherAccountClosed);
}

// The voucher, read with its number key held; not-found and a voucher of a transfer refused.
TVoucherFacts LockedVoucher(TDbConnection &db, int voucherType, int voucherId)
{
    // The lock comes before the read, because CancelVoucher takes back the amounts read here and
    // they must still be the stored ones.
    LockAccounts(db, VoucherNumberKeys({voucherType}));
    const std::optional<TVoucherFacts> voucher = ReadVoucher(db, voucherType, voucherId);
    if (!voucher)
        throw Exception(VoucherNotFoundText(voucherId));
    // The transfer's vouchers are cancelled together, by DeleteCashTransfer.
    RefuseTransferVoucher(db, *voucher);
    return *voucher;
}

bool LeaseEnded(TDbConnection &db, int leaseId)
{
    const QVariant ended = db.scalar(QStringLiteral("SELECT Checked_Out FROM Lease WHERE Lease_ID = ?"), {leaseId});
    // Covers a flag that arrives as text: "true" gives 0 as a number but true as a bool. A lease
    // that is not found counts as not ended.
    return ended.toInt() != 0 || ended.toBool();
}

} // namespace

QString VoucherNotFoundText(int voucherId)
{
    return SvrText(TSvrText::VoucherNumberNotFound).replace(u'@', QString::number(voucherId));
}

void CancelVoucher(TDbConnection &db, const TVoucherFacts &voucher)
{
    // A second cancellation would take the same postings back twice.
    if (voucher.deleted)
        throw Exception(CancelledAlreadyText(voucher.id));
    // The accounts are locked before the checks below read what they hold, so the postings meet
    // the balances that were checked.
    LockAccounts(db, VoucherAccountKeys(voucher, std::nullopt));
    CheckInsuranceHeld(db, voucher, std::nullopt);
    CheckFutureCashBalance(db, voucher, std::nullopt);
    PostVoucher(db, voucher, -1);
    db.exec(QStringLiteral("UPDATE Vouchers SET Deleted = 1 WHERE Voucher_type = ? AND Voucher_id = ?"),
            {voucher.type, voucher.id});
}

QString CancelledVoucherKeptText(int voucherId)
{
    return SvrText(TSvrText::VoucherNumberIsCancelledAndCannot).replace(u'@', QString::number(voucherId));
}

void CancelStoredVoucher(TDbConnection &db, const TVoucherFacts &voucher)
{
    if (!IsRentVoucher(voucher.type) && !IsInsuranceVoucher(voucher.type))
        throw Exception(SvrText(TSvrText::VouchersOfThisTypeAreNot));
    // Tested before CancelVoucher, so for an ended lease this message wins over the one for a
    // voucher cancelled already.
    if (kLeaseInsuranceVoucherTypes.contains(voucher.type) && voucher.leaseId > 0 && LeaseEnded(db, voucher.leaseId))
        throw Exception(AccountClosedText());
    CancelVoucher(db, voucher);
}

bool DeleteVoucher(TDbConnection &db, int voucherType, int voucherId)
{
    // False means only that the type is of the wrong kind; a voucher that is not found or may not
    // be cancelled raises an Exception.
    if (!IsRentVoucher(voucherType))
        return false;
    TDbTransaction transaction(db);
    CancelStoredVoucher(db, LockedVoucher(db, voucherType, voucherId));
    transaction.commit();
    return true;
}

bool DeleteInsuranceVoucher(TDbConnection &db, int voucherType, int voucherId)
{
    if (!IsInsuranceVoucher(voucherType))
        return false;
    // Opened before LockedVoucher, so that the lock, the checks and the update belong to one
    // transaction.
    TDbTransaction transaction(db);
    CancelStoredVoucher(db, LockedVoucher(db, voucherType, voucherId));
    transaction.commit();
    return true;
}
