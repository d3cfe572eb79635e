#pragma once

// The refusal texts of the voucher dialogs, by the reading order (BiText). The dialogs show them
// before they save, and the server's checks of a voucher row give the same words when a row
// reaches it without those checks.

#include "core/Money.h"

#include <QString>
#include <QStringList>

// The amount of a lease voucher (rent or insurance collection, outlay, insurance refund).
QString LeaseVoucherAmountText();
// The amounts of an adjustment: one side above 0, the other 0, neither negative.
QString AdjustmentAmountText();
// The amount of a cash-box voucher or a transfer.
QString CashVoucherAmountText();
// The details of a payment by cheque or card.
QString ChequeNumberText();
QString BankNameText();
QString ChequeDateText();
// A lease voucher without its lease.
QString NoLeaseText();
// An insurance refund when the lease holds no insurance.
QString NoInsuranceText();
// An insurance refund above what the lease holds (NoInsuranceText when it holds nothing).
QString RefundAboveHeldText(int leaseId, Money held);
// A voucher of a transfer, changed or cancelled on its own (the transfer is cancelled whole).
QString TransferVoucherText();

// The screen key whose "Delete" right cancels a voucher of the type in the cash books (and on the
// server); empty for a type they do not cancel (2, the adjustment, and types that do not exist).
QString VoucherCancelScreenKey(int voucherType);

// The word after a balance of a tenant or a lease: "مدين" / "Debitor" for an amount owed to the
// firm, "دائن" / "Creditor" for one owed to the tenant.
QString BalanceWord(bool owedToTheFirm, bool arabic);
// A balance text "<amount> <word>" with its word in the language asked for. The server words its
// balances in its session's language, which is English; the voucher windows show them in the
// user's. Any other text comes back as it is.
QString BalanceTextIn(const QString &text, bool arabic);
// The screen keys of the windows that save a voucher of the type (their "Add" and "Edit" rights);
// empty for a type that does not exist. An expense draw (a cash draw with an expense kind,
// Expense_id other than 0) is saved by the cash book's Expenses window alone.
QStringList VoucherScreenKeys(int voucherType, bool expense = false);
// Whether a voucher of the type with the expense kind is an expense draw.
bool IsExpenseDraw(int voucherType, int expenseId);
