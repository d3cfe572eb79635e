/*
 * Turns amounts, dates and times into the words and figures shown on papers, reads loosely typed
 * values without letting an exception out, and builds filter texts. For English words an amount is
 * rounded, split into zero-padded groups of three digits and spelled group by group; AmountInWords
 * then adds the hundredths. The integer readers pass through text with "0" as its default, while
 * the money reader picks a conversion by the value's type.
 */
#include "core/Common_Types_Convert.h"

#include "core/Pellix11.h"
#include "core/Pellix11_ArabicWords.h"
#include "core/Pellix11_DateInt.h"

#include <QLocale>

#include <array>
#include <limits>

namespace {

// 10^12 is the first value of thirteen digits, so each whole amount below it fits GroupCount
// groups of three.
constexpr qint64 WordsLimit = 1000000000000;
constexpr int GroupCount = 4;

// Valid for 0 to 19; index 0 is empty so that a group such as "020" adds no word for its ones.
QString englishUnit(int index)
{
    static const std::array<QString, 20> words = {
        QString(),
        QStringLiteral("One"),
        QStringLiteral("Two"),
        QStringLiteral("Three"),
        QStringLiteral("Four"),
        QStringLiteral("Five"),
        QStringLiteral("Six"),
        QStringLiteral("Seven"),
        QStringLiteral("Eight"),
        QStringLiteral("Nine"),
        QStringLiteral("Ten"),
        QStringLiteral("Eleven"),
        QStringLiteral("Twelve"),
        QStringLiteral("Thirteen"),
        QStringLiteral("Fourteen"),
        QStringLiteral("Fifteen"),
        QStringLiteral("Sixteen"),
        QStringLiteral("Seventeen"),
        QStringLiteral("Eighteen"),
        QStringLiteral("Nineteen"),
    };
    return words.at(index);
}

// Digits 0 and 1 have no word here because the caller spells 0 to 19 with englishUnit.
QString englishTens(int digit)
{
    static const std::array<QString, 10> words = {
        QString(),
        QString(),
        QStringLiteral("Twenty"),
        QStringLiteral("Thirty"),
        QStringLiteral("Forty"),
        QStringLiteral("Fifty"),
        QStringLiteral("Sixty"),
        QStringLiteral("Seventy"),
        QStringLiteral("Eighty"),
        QStringLiteral("Ninety"),
    };
    return words.at(digit);
}

QString englishScale(int scale)
{
    static const std::array<QString, GroupCount> words = {
        QString(),
        QStringLiteral("Thousand"),
        QStringLiteral("Million"),
        QStringLiteral("Billion"),
    };
    return words.at(scale);
}

// A group shorter than three characters reads as if zeros followed it: "5" is worth 500.
int digitAt(const QString &group, qsizetype index)
{
    const QChar c = index < group.size() ? group.at(index) : QChar();
    return c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - '0' : 0;
}

Money unsignedToMoney(qulonglong value)
{
    // A value above the signed 64-bit range would turn negative in the cast, so it gives a default
    // Money.
    if (value > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
        return Money();
    return Money(static_cast<qint64>(value));
}

// A text in the machine form, or with the locale's decimal separator in place of the point.
Money textToMoney(const QString &text)
{
    bool ok = false;
    const Money money = Money::fromString(text, &ok);
    const QString separator = QLocale().decimalPoint();
    // The machine form wins, and the locale's separator is tried only after it fails: with "," as
    // separator, a refused "12,5" is read again as "12.5".
    if (ok || separator == QLatin1String("."))
        return money;
    QString machineText = text;
    return Money::fromString(machineText.replace(separator, QLatin1String(".")));
}

Money variantToMoney(const QVariant &value)
{
    if (value.isNull())
        return Money();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return Money(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return unsignedToMoney(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Money::fromDouble(value.toDouble());
    case QMetaType::QString:
        return textToMoney(value.toString());
    default:
        // The id of a custom type is assigned at run time, so Money is tested here and not as a
        // case.
        return value.typeId() == qMetaTypeId<Money>() ? value.value<Money>() : Money();
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Amounts in words
// ---------------------------------------------------------------------------------------------

QString AmountToEnglishWords(Money amount)
{
    if (amount < Money(0))
        return QString();
    // Rounding comes before the limit test because it can lift an amount to the limit:
    // 999999999999.999 becomes 10^12 and gives no words.
    const qint64 whole = amount.roundTo(2).wholePart();
    if (whole >= WordsLimit)
        return QString();

    // 21000 becomes "000000021000", so the groups at scales 3 to 0 are "000", "000", "021" and
    // "000".
    const QString digits = IntToStrZeroPad(3 * GroupCount, whole);
    const QString zeroGroup = QStringLiteral("000");
    QString text = HundredsToEnglishWords(digits.mid(0, 3), GroupCount - 1);
    for (int i = 1; i < GroupCount; ++i) {
        const QString group = digits.mid(3 * i, 3);
        // "And" needs words in both neighbouring groups: 1250 has it between "One Thousand" and
        // "Two Hundreds", while 1000005 does not, as its thousands group is "000".
        if (digits.mid(3 * (i - 1), 3) != zeroGroup && group != zeroGroup)
            text += QStringLiteral(" And");
        AppendWord(HundredsToEnglishWords(group, GroupCount - 1 - i), text);
    }
    return text;
}

QString HundredsToEnglishWords(const QString &group, int scale)
{
    const int hundreds = digitAt(group, 0);
    const int tens = digitAt(group, 1);
    const int ones = digitAt(group, 2);
    const int value = hundreds * 100 + tens * 10 + ones;
    if (value == 0)
        return QString();
    // Keeps englishScale within its table, whose at() throws on an index outside it.
    if (scale < 0 || scale >= GroupCount)
        scale = 0;

    QString text;
    if (hundreds > 0) {
        text = englishUnit(hundreds) + QStringLiteral(" Hundred");
        if (hundreds > 1)
            text += QLatin1Char('s');
        if (value % 100 != 0)
            text += QStringLiteral(" And");
    }
    if (tens == 0) {
        AppendWord(englishUnit(ones), text);
    } else if (tens == 1) {
        AppendWord(englishUnit(10 + ones), text);
    } else {
        AppendWord(englishTens(tens), text);
        AppendWord(englishUnit(ones), text);
    }
    AppendWord(englishScale(scale), text);
    if (scale > 0 && value > 1)
        text += QLatin1Char('s');
    return text;
}

void AppendWord(const QString &word, QString &text)
{
    if (!IsBlank(text))
        text += QLatin1Char(' ');
    text += word;
}

QStringList ArabicCurrencyWords()
{
    return {QStringLiteral("ريال"), QStringLiteral("ريالان"), QStringLiteral("ريالات"), QStringLiteral("ريالاً")};
}

QStringList ArabicHundredthWords()
{
    return {QStringLiteral("هللة"), QStringLiteral("هللتان"), QStringLiteral("هللات"), QStringLiteral("هللةً")};
}

QString AmountInWords(Money amount, bool rightToLeft)
{
    const QString whole = rightToLeft ? AmountToArabicWords(ArabicCurrencyWords(), amount)
                                      : AmountToEnglishWords(amount);
    const Money rounded = amount.roundTo(2);
    // The sign is tested on the amount before rounding, since a small negative one can round to 0;
    // the limit is tested after it, as in AmountToEnglishWords.
    if (amount < Money(0) || rounded.wholePart() >= WordsLimit)
        return whole;
    // Dividing by the raw size of one hundredth gives a plain count: 12.5 leaves 0.50, so 50.
    const qint64 hundredths = (rounded - Money(rounded.wholePart())).raw() / (Money(1).raw() / 100);
    if (hundredths == 0)
        return whole;
    const bool belowOne = rounded.wholePart() == 0;
    if (rightToLeft) {
        const QString fraction = AmountToArabicWords(ArabicHundredthWords(), Money(hundredths));
        return belowOne ? fraction : whole + QLatin1Char(' ') + QStringLiteral("و") + fraction;
    }
    const QString fraction = ZeroPad(hundredths, 2) + QStringLiteral("/100");
    // The English words can end in blanks, so they are trimmed first: 5.5 gives "Five And 50/100".
    return belowOne ? fraction : whole.trimmed() + QStringLiteral(" And ") + fraction;
}

// ---------------------------------------------------------------------------------------------
// Numbers, dates and times
// ---------------------------------------------------------------------------------------------

QString IntToStrZeroPad(int width, qint64 value)
{
    return ZeroPad(value, width);
}

QString DateIntToYMDText(int dateInt)
{
    int year = 0, month = 0, day = 0;
    SplitDateInt(dateInt, year, month, day);
    return ZeroPad(year, 4) + QLatin1Char('-') + ZeroPad(month, 2) + QLatin1Char('-') + ZeroPad(day, 2);
}

void SplitDateInt(int dateInt, int &year, int &month, int &day)
{
    // For 20240315 the division gives year 2024, the remainder 315 gives month 3, and the last two
    // digits give day 15. Nothing checks that the parts form a real date.
    year = dateInt / 10000;
    month = dateInt % 10000 / 100;
    day = dateInt % 100;
}

QString MinutesToHHMM(int minutes)
{
    // Hours do not wrap at a day: 125 gives "02:05" and 1500 gives "25:00".
    return ZeroPad(minutes / 60, 2) + QLatin1Char(':') + ZeroPad(minutes % 60, 2);
}

QString MinutesToClockText(int minutes, bool use12Hour, bool showAmPm)
{
    if (minutes <= 0)
        return QString();
    if (!use12Hour)
        return MinutesToHHMM(minutes);
    int hour = minutes / 60;
    QString mark;
    // The mark is chosen from the 24-hour value, so this must precede the subtraction below: 785
    // minutes is hour 13, marked as afternoon and then shown as "01".
    if (showAmPm)
        mark = hour > 11 ? BiText(QStringLiteral("م"), QStringLiteral("p"))
                         : BiText(QStringLiteral("ص"), QStringLiteral("a"));
    if (hour > 12)
        hour -= 12;
    return ZeroPad(hour, 2) + QLatin1Char(':') + ZeroPad(minutes % 60, 2) + mark;
}

QString MinutesToTimeText(int minutes, bool use12Hour, bool showAmPm)
{
    return MinutesToClockText(minutes, use12Hour, showAmPm);
}

// ---------------------------------------------------------------------------------------------
// Variant readers
// ---------------------------------------------------------------------------------------------

QString VarAsNumText(const QVariant &value)
{
    try {
        const QString text = VarToText(value);
        return IsBlank(text) ? QStringLiteral("0") : text;
    } catch (...) {
        return QStringLiteral("0");
    }
}

int VarAsIntDef(const QVariant &value)
{
    try {
        return StrToIntOrZero(VarAsNumText(value).trimmed());
    } catch (...) {
        return 0;
    }
}

QString VarIntToText(const QVariant &value)
{
    return QString::number(VarAsIntDef(value));
}

Money VarAsCurrDef(const QVariant &value)
{
    try {
        return variantToMoney(value);
    } catch (...) {
        return Money();
    }
}

QString VarCurrToText(const QVariant &value)
{
    return VarAsCurrDef(value).toString();
}

// ---------------------------------------------------------------------------------------------
// Query conditions
// ---------------------------------------------------------------------------------------------

void AddWhereCondition(const QString &condition, QString &where, bool isAnd)
{
    if (IsBlank(condition))
        return;
    // Brackets keep an Or inside one condition from mixing with its neighbours. The filter built
    // so far gets none of its own, so in SQL "(a) Or (b) And (c)" reads as a Or (b And c).
    if (!IsBlank(where))
        where += isAnd ? QStringLiteral(" And ") : QStringLiteral(" Or ");
    where += QLatin1Char('(') + condition + QLatin1Char(')');
}
