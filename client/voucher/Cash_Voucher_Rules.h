#pragma once

// What the seven cash-box vouchers share and where they differ, as plain data and functions: the
// member table (screen key, voucher type, pay method, amount column, balance, report, window
// kind, caption), the checks before a save, and the expense-kind query. The dialog (Cash_Vouchers) reads everything it
// does differently from its member.

#include "core/Money.h"
#include "core/Voucher_Texts.h"

#include <QList>
#include <QString>

enum TCashVoucherKind {
    cvCashDraw,
    cvCashDeposit,
    cvChequeDraw,
    cvCreditCardDraw,
    cvExpenseDraw,
    cvInsuranceDeposit,
    cvInsuranceDraw,
};

// The server method that gives the balance a member shows.
enum TCashBalanceMethod {
    cbCashAmountUser,
    cbCheckAmount,
    cbCreditCardAmount,
    cbCashInsuranceAmountUser,
};

struct TCashVoucherMember
{
    TCashVoucherKind kind;
    QString formClass;
    QString screenKey; // also the provider name
    int voucherType;
    int payMethod; // of a new voucher
    QString amountField; // "Debits" (a draw) or "Credits" (a deposit)
    bool isDraw; // a draw refuses 0; every member refuses a negative amount
    QString balanceField;
    TCashBalanceMethod balanceMethod;
    QString report;
    bool childWindow; // an MDI child; else an ordinary window
    QString captionArabic;
    QString captionEnglish;
    bool expense; // the expense draw: expense kind, no remarks, no Print button
};

// The seven members, in the order of TCashVoucherKind.
const QList<TCashVoucherMember> &CashVoucherMembers();
const TCashVoucherMember &CashVoucherMember(TCashVoucherKind kind);

// What stops a save, checked in this order: the date (0 or null), then the amount (negative on
// every member; 0 on a draw).
enum TCashVoucherFault { cfNone, cfDate, cfAmount };
TCashVoucherFault CheckCashVoucher(const TCashVoucherMember &member, int voucherDate, Money amount);

// The texts of the dialogs, in the user's language (the amount's: CashVoucherAmountText of
// core/Voucher_Texts).
// The message of the fault ("Invalid date." or the amount's); empty for none.
QString CashVoucherFaultText(TCashVoucherFault fault);

// The expense kinds (program list 11) for the picker: the query, its key field and the field
// shown in the user's language.
QString ExpenseKindsSql();
QString ExpenseKindKeyField();
QString ExpenseKindDisplayField(bool rightToLeft);
