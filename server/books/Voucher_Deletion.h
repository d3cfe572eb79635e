#pragma once

// Cancelling a voucher: the row stays and is flagged Deleted, after its box was checked
// (CheckFutureCashBalance) and what it moved was reversed (PostVoucher with the sign -1), all in
// one transaction. Refusals are Exception with the message the client shows.

#include "server/books/Voucher_Postings.h"

class TDbConnection;

// "Voucher number (<id>) not found."
QString VoucherNotFoundText(int voucherId);

// Inside the caller's write transaction, with the voucher's number key held: refuses a voucher
// cancelled already, and an insurance collection whose lease has refunded more than would stay
// collected (CheckInsuranceHeld); checks the box, reverses and flags it.
void CancelVoucher(TDbConnection &db, const TVoucherFacts &voucher);

// What cancelling a stored voucher runs on every path (DeleteVoucher, DeleteInsuranceVoucher, a
// provider's change of Deleted from 0 to 1), inside the caller's write transaction with the
// voucher's number key held: refuses a type the books do not cancel (cheque and card draws), an
// insurance collection or refund (5, 6) of an ended lease (the account is closed), then
// CancelVoucher.
void CancelStoredVoucher(TDbConnection &db, const TVoucherFacts &voucher);

// "A cancelled voucher cannot be changed." with its number.
QString CancelledVoucherKeptText(int voucherId);

// A rent voucher (types 0-4): False, changing nothing, for another type (cheque and card draws
// included); True once it is cancelled.
bool DeleteVoucher(TDbConnection &db, int voucherType, int voucherId);
// An insurance voucher (types 5-8): False for another type. An insurance collection or outlay
// (5, 6) of an ended lease (Checked_Out) is refused: the account is closed.
bool DeleteInsuranceVoucher(TDbConnection &db, int voucherType, int voucherId);
