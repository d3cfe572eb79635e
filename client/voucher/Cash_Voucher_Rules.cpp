/*
 * Describes the cash-box vouchers as table rows and answers the dialog's questions from them.
 * CashVoucherMembers builds the table once, and CashVoucherMember picks a row by its kind. The
 * dialog passes that row to CheckCashVoucher before a save and turns the fault into a message with
 * CashVoucherFaultText. The expense-kind functions return only SQL and field names; the query runs
 * elsewhere.
 */
#include "client/voucher/Cash_Voucher_Rules.h"

#include "client/voucher/Voucher_Common.h"
#include "core/Common_Types_Services.h"

namespace {

// Each row is filled by position, so its values must follow the field order of TCashVoucherMember,
// and the rows must follow TCashVoucherKind. The cash draw and the expense draw share type 4, pay
// method 0 and report 1; they differ in screen key, window kind, captions and the expense flag.
QList<TCashVoucherMember> MakeMembers()
{
    const QString debits = QStringLiteral("Debits");
    const QString credits = QStringLiteral("Credits");
    // The insurance rows use this field name too, but fill it through another balance method.
    const QString cash = QStringLiteral("CurCashAmount");
    return {
        {cvCashDraw, QStringLiteral("TCashDraw"), QStringLiteral("Cash_Draw"), 4, 0, debits, true, cash,
         cbCashAmountUser, QStringLiteral("1"), false, QStringLiteral("  سحب نقدي من الصندوق"),
         QStringLiteral("  Cash draw"), false},
        {cvCashDeposit, QStringLiteral("TCashDeposit"), QStringLiteral("Cash_Deposit"), 3, 0, credits, false, cash,
         cbCashAmountUser, QStringLiteral("3"), false, QStringLiteral("  إيداع نقدي بالصندوق"),
         QStringLiteral("  Cash deposit"), false},
        {cvChequeDraw, QStringLiteral("TChequeDraw"), QStringLiteral("Cheque_Draw"), 9, 1, debits, true,
         QStringLiteral("CurChequeAmount"), cbCheckAmount, QStringLiteral("11"), true, QStringLiteral("سند سحب شيكات"),
         QStringLiteral("Cheque draw"), false},
        {cvCreditCardDraw, QStringLiteral("TCreditcardDraw"), QStringLiteral("CreditCard_Draw"), 10, 2, debits, true,
         QStringLiteral("CurCreditcardAmount"), cbCreditCardAmount, QStringLiteral("10"), true,
         QStringLiteral("سند سحب كارت إئتمان"), QStringLiteral("Credit Card draw"), false},
        {cvExpenseDraw, QStringLiteral("TCashDrawExpences"), QStringLiteral("Cash_Expence_Draw"), 4, 0, debits, true,
         cash, cbCashAmountUser, QStringLiteral("1"), true, QStringLiteral("  سحب نقدي من الصندوق - مصروفات"),
         QStringLiteral("  Cash draw - Expenses"), true},
        {cvInsuranceDeposit, QStringLiteral("TCashInsuranceDeposit"), QStringLiteral("Cash_Insurance_Deposit"), 7, 0,
         credits, false, cash, cbCashInsuranceAmountUser, QStringLiteral("4"), true,
         QStringLiteral("إيداع نقدى بصندوق التأمين"), QStringLiteral("Insurance  Cash Deposit"), false},
        {cvInsuranceDraw, QStringLiteral("TCashInsuranceDraw"), QStringLiteral("Cash_Insurance_Draw"), 8, 0, debits,
         true, cash, cbCashInsuranceAmountUser, QStringLiteral("2"), true, QStringLiteral("سحب نقدى من صندوق التأمين"),
         QStringLiteral("Insurance  Cash Draw"), false},
    };
}

} // namespace

const QList<TCashVoucherMember> &CashVoucherMembers()
{
    // Built on the first call and kept until the program ends, so a dialog can hold a reference to
    // its row.
    static const QList<TCashVoucherMember> members = MakeMembers();
    return members;
}

const TCashVoucherMember &CashVoucherMember(TCashVoucherKind kind)
{
    // The kind is the index: cvChequeDraw is 2 and gives the third row.
    return CashVoucherMembers().at(int(kind));
}

TCashVoucherFault CheckCashVoucher(const TCashVoucherMember &member, int voucherDate, Money amount)
{
    if (voucherDate == 0)
        return cfDate;
    // The second argument says whether 0 is accepted: an amount of 0 passes on a deposit and gives
    // cfAmount on a draw.
    if (!VoucherAmountAccepted(amount, !member.isDraw))
        return cfAmount;
    return cfNone;
}

QString CashVoucherFaultText(TCashVoucherFault fault)
{
    switch (fault) {
    case cfDate:
        return VoucherInvalidDateText();
    case cfAmount:
        return CashVoucherAmountText();
    case cfNone:
        break;
    }
    return QString();
}

QString ExpenseKindsSql()
{
    return QStringLiteral(
        "Select [Lists].[Item_Id] , [Lists].[Name_a] , [Lists].[Name_e]  From  [Lists] where  [Lists].[List_Id]=11");
}

QString ExpenseKindKeyField()
{
    return QStringLiteral("Item_Id");
}

QString ExpenseKindDisplayField(bool rightToLeft)
{
    // Both names are in the query, so the language changes only the field shown.
    return rightToLeft ? QStringLiteral("Name_a") : QStringLiteral("Name_e");
}
