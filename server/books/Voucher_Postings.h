#pragma once

// What a voucher, a lease and a lease line move when they are saved, changed or cancelled, and
// the table hooks that do it inside a provider's apply.
//
// A voucher that is not flagged Deleted moves:
//  - rent vouchers (types 0-4) with a tenant: the tenant's ledger, Debits to the debit side and
//    Credits to the credit side, at the voucher's date;
//  - rent cash vouchers (types 0, 1, 3, 4 with pay method 0): Cash_ledger likewise;
//  - vouchers of a lease (Lease_ID > 0): the lease's Credits by Credits - Debits (types 0-4), or
//    its InsuranceCredits by Credits and InsuranceDebits by Debits (types 5-8).
// A lease with a tenant is a debit of its Rental_Total_A_Tax to the tenant at its Trans_Date, and
// each of its lines (services, damages, maintenance) a debit of Qty * (Cost + Added_Tax_amount)
// at the line's own date. A change posts the difference: the old values negated at their date,
// the new ones at theirs.
//
// A voucher of a box with a running balance (server/base/Voucher_Sets.h) moves its Credits - Debits
// into its user's day and total of that box.
//
// Cash vouchers (pay method 0) and cheque and card draws (types 9 with pay method 1, 10 with pay
// method 2) may not take their box below zero (CheckFutureCashBalance), read from the running
// balances.

#include "core/Money.h"
#include "server/books/Cash_Ledgers.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class TApplyHooks;
class TDbConnection;

struct TVoucherFacts
{
    int id = 0;
    int type = 0;
    int date = 0;
    int time = 0;
    int leaseId = 0;
    int tenantId = 0;
    int payMethod = 0;
    int userId = 0;
    Money debits;
    Money credits;
    bool deleted = false;
    bool isTransfer = false;
    // The cheque or card of a payment by cheque (number, bank, maturity date) or card (number).
    QString checkId;
    QString checkBank;
    int checkDate = 0;
};

// The voucher with that key; nothing when there is none.
std::optional<TVoucherFacts> ReadVoucher(TDbConnection &db, int type, int id);

// The keys a change from one form of a voucher to another serialises on (either may be absent:
// a new voucher, a cancelled one), the voucher-number keys apart (VoucherNumberKeys).
QList<TAccountKey> VoucherAccountKeys(const std::optional<TVoucherFacts> &before,
                                      const std::optional<TVoucherFacts> &after);
QList<TAccountKey> VoucherNumberKeys(const QList<int> &types);

// Posts the voucher's amounts times the sign (1 posts, -1 reverses) to the ledgers and its lease;
// nothing for a voucher flagged Deleted.
void PostVoucher(TDbConnection &db, const TVoucherFacts &voucher, int sign);

// "This procedure can not be completed. cash ledger will be less than zero", "... on one of the
// future days" when the day that goes below zero is after the first day the change touches (in
// the language of this thread's texts).
QString BelowZeroText(bool laterDay);

// Refuses (Exception with BelowZeroText) a change that leaves a checked box below zero on a day,
// on or after the first day it touches, by which the change has lowered the box: taking money
// out, or taking back money that came in. Money put in is never refused.
// A box is the vouchers of one user (all users for a user number of 0 or below) under one pay
// method and one type set; a voucher counts in it unless flagged Deleted.
void CheckFutureCashBalance(TDbConnection &db, const std::optional<TVoucherFacts> &before,
                            const std::optional<TVoucherFacts> &after);

// Makes the running balances of the boxes again from the vouchers, as the upgrade first fills
// them: for vouchers written other than through the postings (a database's rows copied in).
void RebuildCashBoxes(TDbConnection &db);

// The highest number of the type plus one.
int NextVoucherNumber(TDbConnection &db, int type);
// Writes the voucher as a new row, values bound; Remarks as given.
void InsertVoucher(TDbConnection &db, const TVoucherFacts &voucher, const QString &remarks);

// A lease about to be deleted other than through a provider (DeleteRecord), inside the delete's
// transaction: reverses what it posted to its tenant (its rent and its lines), as a provider's
// delete of the lease does. Nothing for a lease that does not exist.
void ReverseLeasePostings(TDbConnection &db, int leaseId);

// Binds the posting hooks to Vouchers, Lease, Bills_c, Damages and Mantenance, after the hooks
// those tables have. A new voucher gets the next number of its type, whatever number it was sent
// with; numbered() hears every number given. A zero date or time becomes the server's today or
// now. Every voucher row written passes the row checks (Voucher_Checks) before it posts. A
// Vouchers row cannot be deleted through a provider: vouchers are cancelled.
void InstallAccountingHooks(TApplyHooks &hooks, std::function<void(int voucherId)> numbered);
