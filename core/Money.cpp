#include "core/Money.h"
#include "core/Amount_Text.h"

#include "core/Server_Texts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Wide enough for the product of two amounts and for an amount scaled up once more.
using Wide = __int128;

constexpr int MaxDecimals = 4;

qint64 narrow(Wide value)
{
    if (value > std::numeric_limits<qint64>::max() || value < std::numeric_limits<qint64>::min())
        throw std::overflow_error(SvrText(TSvrText::MoneyOutOfRange).toStdString());
    return static_cast<qint64>(value);
}

Wide absolute(Wide value)
{
    return value < 0 ? -value : value;
}

// n / d rounded to the nearest integer, a half going to the even one. d must not be 0.
Wide divideHalfEven(Wide n, Wide d)
{
    Wide quotient = n / d;
    const Wide remainder = n % d;
    if (remainder == 0)
        return quotient;
    const Wide twiceRemainder = 2 * absolute(remainder);
    const Wide absDivisor = absolute(d);
    if (twiceRemainder > absDivisor || (twiceRemainder == absDivisor && quotient % 2 != 0))
        quotient += ((n < 0) != (d < 0)) ? -1 : 1;
    return quotient;
}

void requireDivisor(Wide divisor)
{
    if (divisor == 0)
        throw std::domain_error(SvrText(TSvrText::MoneyDivisionByZero).toStdString());
}

qint64 powerOfTen(int exponent)
{
    qint64 result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Adds the decimals that start at position i to the ten-thousandths in magnitude: the first four
// exactly, the rest decide the rounding. Returns the number of digits read.
qsizetype readDecimals(QStringView text, qsizetype i, Wide &magnitude)
{
    qsizetype count = 0;
    qint64 place = Money::Scale / 10;
    int roundingDigit = 0;
    bool restNonZero = false;
    for (; i < text.size() && isDigit(text[i]); ++i, ++count) {
        const int digit = text[i].unicode() - '0';
        if (count < MaxDecimals) {
            magnitude += digit * place;
            place /= 10;
        } else if (count == MaxDecimals) {
            roundingDigit = digit;
        } else if (digit != 0) {
            restNonZero = true;
        }
    }
    const bool aboveHalf = roundingDigit > 5 || (roundingDigit == 5 && restNonZero);
    const bool halfToOdd = roundingDigit == 5 && !restNonZero && magnitude % 2 != 0;
    if (aboveHalf || halfToOdd)
        ++magnitude;
    return count;
}

// [blanks] [sign] digits [. digits] [blanks], at least one digit; false for anything else and
// for a value out of range.
bool parseDecimal(QStringView text, qint64 &raw)
{
    text = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Stops growing once past any amount, so endless digits cannot overflow the accumulator.
    constexpr Wide WholeLimit = std::numeric_limits<qint64>::max();
    Wide whole = 0;
    qsizetype digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++digits) {
        if (whole <= WholeLimit)
            whole = whole * 10 + (text[i].unicode() - '0');
    }
    Wide magnitude = whole * Money::Scale;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        const qsizetype decimals = readDecimals(text, i + 1, magnitude);
        i += 1 + decimals;
        digits += decimals;
    }
    if (digits == 0 || i != text.size())
        return false;
    const Wide value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<qint64>::max() || value < std::numeric_limits<qint64>::min())
        return false;
    raw = static_cast<qint64>(value);
    return true;
}

// The amount with the given separator; decimals -1 drops trailing zeros, 0-4 shows exactly that
// many decimals of an amount already rounded to them.
// The amount's text written into `text`, whose buffer is kept where it is not shared and is large
// enough: the whole part, then the separator and the fraction (all its digits to the last that is
// not 0 for decimals < 0, else its first `decimals`), a leading '-' for a negative amount.
void formatAmount(qint64 raw, int decimals, QStringView separator, QString &text)
{
    const bool negative = raw < 0;
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(raw) : static_cast<quint64>(raw);
    const quint64 scale = static_cast<quint64>(Money::Scale);
    // A sign, 20 digits of the whole part (quint64's most) and MaxDecimals of the fraction.
    char whole[24];
    char *end = std::to_chars(whole, whole + sizeof whole, magnitude / scale).ptr;
    char fraction[MaxDecimals];
    quint64 rest = magnitude % scale;
    for (int i = MaxDecimals - 1; i >= 0; --i, rest /= 10)
        fraction[i] = char('0' + rest % 10);
    int shown = decimals < 0 ? MaxDecimals : std::min(decimals, MaxDecimals);
    if (decimals < 0)
        while (shown > 0 && fraction[shown - 1] == '0')
            --shown;
    const qsizetype wholeSize = end - whole;
    const qsizetype size = (negative ? 1 : 0) + wholeSize + (shown > 0 ? separator.size() + shown : 0);
    text.resize(size);
    QChar *out = text.data();
    if (negative)
        *out++ = QLatin1Char('-');
    for (qsizetype i = 0; i < wholeSize; ++i)
        *out++ = QLatin1Char(whole[i]);
    if (shown > 0) {
        for (const QChar c : separator)
            *out++ = c;
        for (int i = 0; i < shown; ++i)
            *out++ = QLatin1Char(fraction[i]);
    }
}

QString formatAmount(qint64 raw, int decimals, QStringView separator)
{
    QString text;
    formatAmount(raw, decimals, separator, text);
    return text;
}

} // namespace

Money::Money(qint64 whole)
{
    if (__builtin_mul_overflow(whole, Scale, &m_raw))
        throw std::overflow_error(SvrText(TSvrText::MoneyOutOfRange).toStdString());
}

Money Money::fromDouble(double value)
{
    if (std::isnan(value))
        throw std::domain_error(SvrText(TSvrText::MoneyNotANumber).toStdString());
    if (!(std::fabs(value) < 1e19))
        throw std::overflow_error(SvrText(TSvrText::MoneyOutOfRange).toStdString());
    // The fixed form of the tiniest double needs about 330 characters.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        throw std::overflow_error(SvrText(TSvrText::MoneyOutOfRange).toStdString());
    qint64 raw = 0;
    if (!parseDecimal(QString::fromLatin1(buffer, result.ptr - buffer), raw))
        throw std::overflow_error(SvrText(TSvrText::MoneyOutOfRange).toStdString());
    return fromRaw(raw);
}

double Money::toDouble() const
{
    // Up to 2^53 ten-thousandths both numbers are exact doubles, and one division rounds once.
    constexpr qint64 exactLimit = qint64(1) << 53;
    if (m_raw > -exactLimit && m_raw < exactLimit)
        return double(m_raw) / double(Scale);
    // Beyond, through the exact text, so the conversion still rounds once.
    const QByteArray text = toString().toLatin1();
    double value = 0.0;
    std::from_chars(text.constData(), text.constData() + text.size(), value);
    return value;
}

Money Money::operator-() const
{
    if (m_raw == std::numeric_limits<qint64>::min())
        throw std::overflow_error(SvrText(TSvrText::MoneyOutOfRange).toStdString());
    return fromRaw(-m_raw);
}

Money &Money::operator+=(Money other)
{
    if (__builtin_add_overflow(m_raw, other.m_raw, &m_raw))
        throw std::overflow_error(SvrText(TSvrText::MoneyOutOfRange).toStdString());
    return *this;
}

Money &Money::operator-=(Money other)
{
    if (__builtin_sub_overflow(m_raw, other.m_raw, &m_raw))
        throw std::overflow_error(SvrText(TSvrText::MoneyOutOfRange).toStdString());
    return *this;
}

Money operator*(Money a, Money b)
{
    return Money::fromRaw(narrow(divideHalfEven(Wide(a.m_raw) * b.m_raw, Money::Scale)));
}

Money operator*(Money a, qint64 factor)
{
    return Money::fromRaw(narrow(Wide(a.m_raw) * factor));
}

Money operator/(Money a, Money b)
{
    requireDivisor(b.m_raw);
    return Money::fromRaw(narrow(divideHalfEven(Wide(a.m_raw) * Money::Scale, b.m_raw)));
}

Money operator/(Money a, qint64 divisor)
{
    requireDivisor(divisor);
    return Money::fromRaw(narrow(divideHalfEven(a.m_raw, divisor)));
}

Money Money::mulDiv(Money a, Money b, qint64 divisor)
{
    requireDivisor(divisor);
    return fromRaw(narrow(divideHalfEven(Wide(a.m_raw) * b.m_raw, Wide(Scale) * divisor)));
}

Money Money::roundTo(int decimals) const
{
    const qint64 unit = powerOfTen(MaxDecimals - std::clamp(decimals, 0, MaxDecimals));
    return fromRaw(narrow(divideHalfEven(m_raw, unit) * unit));
}

qint64 Money::wholePart() const
{
    return m_raw / Scale;
}

QString Money::toString() const
{
    return formatAmount(m_raw, -1, u".");
}

void Money::writeText(QString &text) const
{
    formatAmount(m_raw, -1, u".", text);
}

Money Money::fromString(const QString &text, bool *ok)
{
    qint64 raw = 0;
    const bool parsed = parseDecimal(text, raw);
    if (ok)
        *ok = parsed;
    return fromRaw(parsed ? raw : 0);
}

QString Money::toDisplayString(const QLocale &locale, int decimals) const
{
    if (decimals < 0)
        return formatAmount(m_raw, -1, locale.decimalPoint());
    const int shown = std::min(decimals, MaxDecimals);
    return formatAmount(roundTo(shown).m_raw, shown, locale.decimalPoint());
}

Money ShownAmount(Money amount)
{
    return amount.roundTo(2);
}

QString AmountText(Money amount)
{
    const qint64 raw = ShownAmount(amount).raw();
    // As unsigned, so that the lowest value's magnitude fits.
    const quint64 magnitude = raw < 0 ? 0 - quint64(raw) : quint64(raw);
    const quint64 hundredths = magnitude / quint64(Money::Scale / 100);
    QString whole = QString::number(hundredths / 100);
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, u',');
    const quint64 cents = hundredths % 100;
    return (raw < 0 ? QStringLiteral("-") : QString()) + whole + u'.' + QChar(u'0' + char16_t(cents / 10))
        + QChar(u'0' + char16_t(cents % 10));
}
