#pragma once

// What the server accepts as a voucher row, whatever path writes it (a provider's apply, a
// transfer): the checks run inside the save's transaction, after the row's accounts are locked,
// and refuse with an Exception in the session's language, the voucher dialog's own text where
// the dialog has one. Nothing of a refused save is kept.
//
// Each type carries its amount on one side and the other side is 0; no amount is negative:
//   type                          side               amount
//   0  rent collection            Credits            > 0
//   1  outlay                     Debits             > 0
//   2  adjustment                 Debits or Credits  exactly one side > 0
//   3  cash deposit               Credits            >= 0
//   4  cash or expense draw       Debits             > 0
//   5  insurance collection       Credits            > 0
//   6  insurance refund           Debits             > 0
//   7  insurance deposit          Credits            >= 0
//   8  insurance draw             Debits             > 0
//   9  cheque draw                Debits             > 0, pay method 1
//   10 card draw                  Debits             > 0, pay method 2
// Other types are refused, and so is a pay method other than 0 (cash), 1 (cheque), 2 (card).
// The lease vouchers (0, 1, 5, 6) paid by cheque name its number, bank and maturity date, paid
// by card its number. Types 0, 2, 5 and 6 name a lease; a lease named exists and the voucher's
// tenant is its tenant; a tenant named without a lease exists. Amounts are no larger than the
// database keeps exactly (Money_Limits).

#include "core/Money.h"
#include "server/books/Voucher_Postings.h"

#include <optional>

class TDbConnection;

// Refuses a voucher row the books cannot hold (see above).
void CheckVoucherRow(TDbConnection &db, const TVoucherFacts &voucher);

// Refuses a change of a saved voucher's number, type or user: they are fixed when it is saved.
void CheckVoucherKeptItsKeys(const TVoucherFacts &stored, const TVoucherFacts &changed);

// The insurance a lease holds: the Credits of its insurance collections (type 5) less the
// Debits of its insurance refunds (type 6), neither flagged Deleted, leaving out the voucher
// with the key exceptType / exceptId.
Money LeaseInsuranceHeld(TDbConnection &db, int leaseId, int exceptType, int exceptId);

// Refuses a change of a voucher, from before to after (either may be absent: a new voucher, a
// cancelled one), that lowers what a lease holds below zero: a refund larger than what is held,
// and an insurance collection lowered, cancelled or moved to another lease below what was
// refunded already (the refund is to be cancelled or lowered first). A change that raises or
// keeps what a lease holds is never refused. Run it with the leases' keys locked.
void CheckInsuranceHeld(TDbConnection &db, const std::optional<TVoucherFacts> &before,
                        const std::optional<TVoucherFacts> &after);

// Refuses (TransferVoucherText) a change or a cancellation of one voucher of a transfer that is
// not cancelled: the draw (type 4, insurance 8) or the deposit (3, insurance 7) the row of
// CashTransfer or CashInsuranceTransfer names. Such a voucher moves only with its transfer
// (DeleteCashTransfer).
void RefuseTransferVoucher(TDbConnection &db, const TVoucherFacts &voucher);
