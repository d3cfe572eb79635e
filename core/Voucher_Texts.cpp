#include "core/Voucher_Texts.h"

#include <iterator>

#include "core/Exception.h"

QString LeaseVoucherAmountText()
{
    return BiText(QStringLiteral("المبلغ المسدد غير صحيح."), QStringLiteral("Incorrect amount of money."));
}

QString AdjustmentAmountText()
{
    return BiText(QStringLiteral("من فضلك أدخل المبلغ المدين أو الدائن بصورة صحيحة وليس الإثنين معاً."),
                  QStringLiteral("Please enter debits or credits correctly but not both of them."));
}

QString CashVoucherAmountText()
{
    return BiText(QStringLiteral("المبلغ غير صحيح."), QStringLiteral("Incorrect amount of money."));
}

QString ChequeNumberText()
{
    return BiText(QStringLiteral("رقم الشيك / البطاقة غير صحيح "), QStringLiteral("Check / Card No"));
}

QString BankNameText()
{
    return BiText(QStringLiteral("اسم البنك غير صحيح من فضلك ادخل اسم البنك   "),
                  QStringLiteral("YOu must enter Bank name "));
}

QString ChequeDateText()
{
    return BiText(QStringLiteral("لابد من ادخال تاريخ الشيك .من فضلك ادخل تاريخ الشيك  "),
                  QStringLiteral("Please Enter Check date"));
}

QString NoLeaseText()
{
    return BiText(QStringLiteral("يجب تحديد رقم عقد الإيجار."), QStringLiteral("Invoice number must be specified."));
}

QString NoInsuranceText()
{
    return BiText(QStringLiteral("عفوا - لا يوجد رصيد تأمينى لهذا النزيل"),
                  QStringLiteral("Sorry, This customer has no insurance credits."));
}

QString RefundAboveHeldText(int leaseId, Money held)
{
    if (held <= Money())
        return NoInsuranceText();
    return BiText(QStringLiteral("مبلغ الاسترداد أكبر من رصيد التأمين المحصل لعقد الإيجار رقم (@): "),
                  QStringLiteral("The refund is more than the insurance held for lease number (@): "))
               .replace(u'@', QString::number(leaseId))
        + held.toString();
}

QString TransferVoucherText()
{
    return BiText(QStringLiteral("لا يمكن تعديل أو حذف سندات التحويل من هذه الشاشة."),
                  QStringLiteral("Cann't edit or delete Transfer Vouchers from this form."));
}

QStringList VoucherScreenKeys(int voucherType)
{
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
    if (owedToTheFirm)
        return arabic ? QStringLiteral("مدين") : QStringLiteral("Debitor");
    return arabic ? QStringLiteral("دائن") : QStringLiteral("Creditor");
}

QString BalanceTextIn(const QString &text, bool arabic)
{
    for (const bool owed : {true, false}) {
        for (const bool fromArabic : {false, true}) {
            const QString word = u' ' + BalanceWord(owed, fromArabic);
            if (text.endsWith(word))
                return text.chopped(word.size()) + u' ' + BalanceWord(owed, arabic);
        }
    }
    return text;
}
