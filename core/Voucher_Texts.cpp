/*
 * Gives the voucher checks their wording and the screen keys that rights are looked up by. The
 * refusals come from the catalogue in the language of the calling thread, while the balance words
 * take their language from the caller. The key tables are indexed by voucher type, so their rows
 * must keep the order of TVoucherType.
 */
#include "core/Voucher_Texts.h"

#include <iterator>

#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "core/Voucher_Kinds.h"

QString LeaseVoucherAmountText()
{
    return SvrText(TSvrText::IncorrectAmountOfMoney);
}

QString AdjustmentAmountText()
{
    return SvrText(TSvrText::PleaseEnterDebitsOrCreditsCorrectly);
}

QString CashVoucherAmountText()
{
    return SvrText(TSvrText::IncorrectAmountOfMoney2);
}

QString ChequeNumberText()
{
    return SvrText(TSvrText::CheckCardNo);
}

QString BankNameText()
{
    return SvrText(TSvrText::YOuMustEnterBankName);
}

QString ChequeDateText()
{
    return SvrText(TSvrText::PleaseEnterCheckDate);
}

QString NoLeaseText()
{
    return SvrText(TSvrText::InvoiceNumberMustBeSpecified);
}

QString NoInsuranceText()
{
    return SvrText(TSvrText::SorryThisCustomerHasNoInsurance);
}

QString RefundAboveHeldText(int leaseId, Money held)
{
    if (held <= Money())
        return NoInsuranceText();
    // The amount fills %1 inside SvrText, and the lease number then replaces every "@" in the
    // finished text.
    return SvrText(TSvrText::TheRefundIsMoreThanThe, held.toString()).replace(u'@', QString::number(leaseId));
}

QString TransferVoucherText()
{
    return SvrText(TSvrText::CanntEditOrDeleteTransferVouchers);
}

bool IsExpenseDraw(int voucherType, int expenseId)
{
    return voucherType == vtCashDraw && expenseId != 0;
}

QStringList VoucherScreenKeys(int voucherType, bool expense)
{
    // An expense draw gets the Expenses key alone, while a type 4 asked for without the flag gets
    // both keys of its row below. The flag changes nothing for other types.
    if (expense && voucherType == vtCashDraw)
        return {QStringLiteral("Cash_Expence_Draw")};
    static const QList<QStringList> keys{
        {QStringLiteral("Voucher_Collect")},
        {QStringLiteral("Voucher_Outlay")},
        {QStringLiteral("Voucher_Adjust")},
        {QStringLiteral("Cash_Deposit")},
        {QStringLiteral("Cash_Draw"), QStringLiteral("Cash_Expence_Draw")},
        {QStringLiteral("Voucher_Insur_Collect")},
        {QStringLiteral("Voucher_Insur_Outlay")},
        {QStringLiteral("Cash_Insurance_Deposit")},
        {QStringLiteral("Cash_Insurance_Draw")},
        {QStringLiteral("Cheque_Draw")},
        {QStringLiteral("CreditCard_Draw")},
    };
    return voucherType >= 0 && voucherType < keys.size() ? keys[voucherType] : QStringList();
}

QString VoucherCancelScreenKey(int voucherType)
{
    // The empty entry holds the place of type 2; without it every later type would read its
    // neighbour's key.
    static const char *const keys[] = {"Voucher_Collect",
                                       "Voucher_Outlay",
                                       "",
                                       "Cash_Deposit",
                                       "Cash_Draw",
                                       "Voucher_Insur_Collect",
                                       "Voucher_Insur_Outlay",
                                       "Cash_Insurance_Deposit",
                                       "Cash_Insurance_Draw",
                                       "Cheque_Draw",
                                       "CreditCard_Draw"};
    if (voucherType < 0 || voucherType >= int(std::size(keys)))
        return QString();
    return QString::fromLatin1(keys[voucherType]);
}

QString BalanceWord(bool owedToTheFirm, bool arabic)
{
    return SvrTextIn(arabic, owedToTheFirm ? TSvrText::BalanceDebitor : TSvrText::BalanceCreditor);
}

QString BalanceTextIn(const QString &text, bool arabic)
{
    // Tries both words in both languages, because the text does not say which one it was made in.
    // The leading space is part of the match, so a word with no amount and space before it is left
    // alone. "250 Debitor" asked for in Arabic loses " Debitor" and becomes "250 مدين"; a text
    // already in the language asked for is rebuilt unchanged.
    for (const bool owed : {true, false}) {
        for (const bool fromArabic : {false, true}) {
            const QString word = u' ' + BalanceWord(owed, fromArabic);
            if (text.endsWith(word))
                return text.chopped(word.size()) + u' ' + BalanceWord(owed, arabic);
        }
    }
    return text;
}
