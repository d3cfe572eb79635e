/*
 * Reads the amounts users type into vouchers and produces the texts, clause and print call that
 * vouchers share. A typed amount passes two gates: TVoucherAmountEdit filters single characters,
 * then the field's OnSetText parses the whole text and catches what the filter lets through, such
 * as a fifth decimal. Both gates take the default QLocale and share IsDecimalSeparator, so they
 * agree on what a separator is. For the amount in words, VoucherWordsAmount first picks the figure
 * and VoucherAmountWords spells it.
 */
#include "client/voucher/Voucher_Common.h"

#include "client/master/Master_Print.h"
#include "core/Common_Types_Convert.h"
#include "core/Common_Types_Services.h"
#include "data/DisplayFormat.h"
#include "data/Field.h"
#include "widgets/Pellix11_ReadingOrder.h"

#include <QTimeEdit>

namespace {

// Both limits are checked on the digits as text, before Money sees them; the largest amount
// accepted is 999999999999.9999.
constexpr int MaxDecimals = 4;
constexpr int MaxWholeDigits = 12;

bool IsDecimalSeparator(QChar c, const QLocale &locale)
{
    return c == QLatin1Char('.') || QString(c) == locale.decimalPoint();
}

bool IsMinusSign(QChar c, const QLocale &locale)
{
    // U+2212 is the typographic minus, a different character from the hyphen on the keyboard.
    return c == QLatin1Char('-') || QString(c) == locale.negativeSign() || c == QChar(0x2212);
}

} // namespace

TVoucherAmountText ParseVoucherAmount(const QString &text, const QLocale &locale)
{
    TVoucherAmountText result;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        // Value stays at its default and Error at None, so a caller must look at Blank to tell an
        // empty amount from a typed 0.
        result.Blank = true;
        return result;
    }
    QString whole;
    QString fraction;
    bool separatorSeen = false;
    for (const QChar c : trimmed) {
        // Tested before the digit check so that "-5" is reported as negative and not as something
        // other than a number.
        if (IsMinusSign(c, locale)) {
            result.Error = TVoucherAmountError::Negative;
            return result;
        }
        // A second separator fails this test and falls to the digit check, which refuses it.
        // "1,234.50" is therefore never read as 1.2345: where "," is the decimal separator the "."
        // is the second one, and elsewhere the "," itself is refused.
        if (IsDecimalSeparator(c, locale) && !separatorSeen) {
            separatorSeen = true;
            continue;
        }
        // isDigit() accepts the decimal digits of other scripts too; the append below rewrites
        // each by its value, so "١٢" is collected as "12".
        if (!c.isDigit()) {
            result.Error = TVoucherAmountError::NotANumber;
            return result;
        }
        (separatorSeen ? fraction : whole) += QChar(u'0' + c.digitValue());
    }
    // A lone separator ends up here, having left no digits on either side.
    if (whole.isEmpty() && fraction.isEmpty()) {
        result.Error = TVoucherAmountError::NotANumber;
        return result;
    }
    // Trailing zeros count as well: "1.50000" has five decimals and is refused.
    if (fraction.size() > MaxDecimals) {
        result.Error = TVoucherAmountError::TooManyDecimals;
        return result;
    }
    // Done before the length check, so thirteen digits such as "0000000000001" read as 1 and not
    // as too large. One digit is kept, so "000" becomes "0".
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.size() > MaxWholeDigits) {
        result.Error = TVoucherAmountError::TooLarge;
        return result;
    }
    // Rebuilt with "." whatever the locale, and with a whole part supplied when missing: ".5"
    // becomes "0.5" and "5." becomes "5".
    const QString machine = (whole.isEmpty() ? QStringLiteral("0") : whole)
        + (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction);
    result.Value = Money::fromString(machine);
    return result;
}

QString VoucherAmountErrorText(TVoucherAmountError error)
{
    switch (error) {
    case TVoucherAmountError::None:
        return QString();
    case TVoucherAmountError::NotANumber:
        return LangText(QStringLiteral("المبلغ غير صحيح: أدخل أرقاماً وفاصلة عشرية واحدة فقط."),
                        QStringLiteral("Incorrect amount: enter digits and one decimal point only."));
    case TVoucherAmountError::Negative:
        return LangText(QStringLiteral("لا يجوز أن يكون المبلغ سالباً."),
                        QStringLiteral("The amount cannot be negative."));
    case TVoucherAmountError::TooManyDecimals:
        return LangText(QStringLiteral("لا يجوز أن يزيد المبلغ على أربعة أرقام عشرية."),
                        QStringLiteral("The amount can have at most four decimals."));
    case TVoucherAmountError::TooLarge:
        return LangText(QStringLiteral("المبلغ أكبر من المسموح به."), QStringLiteral("The amount is too large."));
    }
    return QString();
}

QLocale VoucherClockLocale(bool arabic)
{
    // Tunisia's Arabic writes Latin digits, as every amount and date of the program does.
    return arabic ? QLocale(QLocale::Arabic, QLocale::Tunisia) : QLocale::c();
}

void SetUpVoucherClock(QTimeEdit *edit)
{
    // Set before the format, which a right-to-left edit keeps with its fields reversed (minutes
    // first, the hours after them).
    SetBiDiMode(edit, bdLeftToRight);
    edit->setLocale(VoucherClockLocale(IsRightToLeft()));
    edit->setDisplayFormat(QStringLiteral("hh:mm AP"));
}

bool VoucherAmountCharAllowed(const QString &text, QChar c, const QLocale &locale)
{
    // These must pass, or keys such as Backspace would be blocked along with the letters.
    if (c.isNull() || c.category() == QChar::Other_Control)
        return true;
    if (c.isDigit())
        return true;
    if (IsDecimalSeparator(c, locale)) {
        // Either form of the separator blocks the other: with "12.5" held, a locale's own "," is
        // refused too, as ParseVoucherAmount would refuse the result.
        for (const QChar held : text) {
            if (IsDecimalSeparator(held, locale))
                return false;
        }
        return true;
    }
    return false;
}

void SetVoucherAmountField(TField &field)
{
    // The handler captures nothing, so it can outlive this call, and it reads QLocale() anew for
    // each text. The throw comes before the field is touched, which is what keeps the old value.
    field.OnSetText = [](TField &target, const QString &text) {
        const TVoucherAmountText amount = ParseVoucherAmount(text, QLocale());
        if (amount.Error != TVoucherAmountError::None)
            throw Exception(VoucherAmountErrorText(amount.Error));
        // A blank text clears the field instead of storing 0, so "nothing entered" and a typed "0"
        // stay apart.
        if (amount.Blank)
            target.Clear();
        else
            target.SetAsCurrency(amount.Value);
    };
}

TVoucherAmountEdit::TVoucherAmountEdit(QWidget *parent) : Tx11dbEdit(parent)
{}

bool TVoucherAmountEdit::AcceptsChar(const QString &text, QChar c) const
{
    return VoucherAmountCharAllowed(text, c, QLocale());
}

bool VoucherAmountAccepted(Money amount, bool zeroAllowed)
{
    return amount > Money() || (zeroAllowed && amount == Money());
}

QString VoucherBalanceText(Money balance)
{
    return AmountText(balance);
}

std::optional<Money> VoucherWordsAmount(Money credits, Money debits)
{
    // Credits 0 and debits 75 spell 75; 100 and 100 spell nothing; 100 and 40 spell 100, not the
    // difference.
    if (credits == debits)
        return std::nullopt;
    return credits != Money() ? credits : debits;
}

QString VoucherAmountWords(Money amount, bool rightToLeft)
{
    return AmountInWords(amount, rightToLeft);
}

QString VoucherAmountInWords(Money credits, Money debits, bool rightToLeft)
{
    const std::optional<Money> amount = VoucherWordsAmount(credits, debits);
    return amount ? VoucherAmountWords(*amount, rightToLeft) : QString();
}

QString VoucherDeletedText()
{
    return LangText(QStringLiteral("هذا السجل ملغي"), QStringLiteral("This record is deleted"));
}

QString VoucherInvalidDateText()
{
    return LangText(QStringLiteral("تاريخ السند غير صحيح."), QStringLiteral("Invalid date."));
}

QString VoucherWhereClause(int voucherType, int voucherNo)
{
    // The leading blank lets the clause follow a query's last word directly. Type 5, number 12
    // gives " Where (Voucher_type = 5) And (Voucher_id = 12); ".
    return QStringLiteral(" Where (Voucher_type = %1) And (Voucher_id = %2); ").arg(voucherType).arg(voucherNo);
}

bool PrintVoucher(TDataSet &voucher, const QString &reportName, QWidget *parent)
{
    return PrintMasterList(voucher, reportName, false, parent);
}
