/*
 * Turns numbers and date-times into text by a pattern. A number pattern is parsed once into counts
 * and literals and kept in a small cache for each thread. The value is then rounded to a plain
 * digit string, which is trimmed, padded and grouped to fit those counts. FormatShownNumber uses
 * the same cached pattern and the same rounding, so its figures match the text. Date patterns are
 * not cached but read from left to right, one token at a time.
 */
#include "data/DisplayFormat.h"

#include "core/Money.h"
#include "core/Pellix11.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsPatternChar(QChar c)
{
    return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') || c == QLatin1Char('.');
}

// Copies format[from, to) with quoted runs unquoted.
QString Literal(const QString &format, int from, int to)
{
    // A quote of one kind inside a run of the other kind is copied as text. A quote that is never
    // closed runs up to the end of the range.
    QString out;
    QChar quote;
    for (int i = from; i < to; ++i) {
        const QChar c = format[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else {
            out += c;
        }
    }
    return out;
}

// What a pattern comes down to: "#,##0.00" gives MinInt 1, MinDec 2, MaxDec 2 and Grouping, with
// an empty prefix and suffix.
struct NumberPattern
{
    QString Prefix;
    QString Suffix;
    int MinInt = 0;
    int MinDec = 0;
    int MaxDec = 0;
    bool Grouping = false;
};

// Only the first unbroken run of pattern characters outside quotes is the digit pattern. Anything
// after it belongs to the suffix, even a later "0" or "#".
NumberPattern ParseNumberPattern(const QString &format)
{
    NumberPattern p;
    int start = -1;
    QChar quote;
    for (int i = 0; i < format.size() && start < 0; ++i) {
        const QChar c = format[i];
        if (!quote.isNull())
            quote = c == quote ? QChar() : quote;
        else if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            quote = c;
        else if (IsPatternChar(c))
            start = i;
    }
    // Without a digit pattern the whole format becomes the prefix and the counts stay 0. The
    // number still follows it, rounded to a whole: 5 in the format "No " gives "No 5".
    if (start < 0) {
        p.Prefix = Literal(format, 0, int(format.size()));
        return p;
    }
    int end = start;
    while (end < format.size() && IsPatternChar(format[end]))
        ++end;
    p.Prefix = Literal(format, 0, start);
    p.Suffix = Literal(format, end, int(format.size()));
    bool decimals = false;
    for (int i = start; i < end; ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('.')) {
            decimals = true;
        } else if (!decimals) {
            p.Grouping = p.Grouping || c == QLatin1Char(',');
            p.MinInt += c == QLatin1Char('0') ? 1 : 0;
        } else if (c != QLatin1Char(',')) {
            // Both "0" and "#" raise the most decimals, and only "0" raises the least: ".0##"
            // gives MaxDec 3 and MinDec 1.
            ++p.MaxDec;
            p.MinDec += c == QLatin1Char('0') ? 1 : 0;
        }
    }
    return p;
}

// The parsed forms of the patterns this thread formatted last, so that a list that formats every
// row with the same few patterns parses each once. A pattern is looked up by its text; the oldest
// entry makes room for a new one.
const NumberPattern &CachedNumberPattern(const QString &format)
{
    struct Entry
    {
        QString Format;
        NumberPattern Pattern;
    };
    constexpr int kEntries = 8;
    // Each thread has its own entries, so no lock is needed. The returned reference holds until
    // the eighth new pattern after it on the same thread overwrites its slot, so use it at once
    // and don't store it.
    thread_local Entry entries[kEntries];
    thread_local int next = 0;
    for (const Entry &entry : entries) {
        // An unused slot has a null Format, which QString compares equal to an empty one. The null
        // test keeps such a slot from answering for an empty format.
        if (!entry.Format.isNull() && entry.Format == format)
            return entry.Pattern;
    }
    Entry &entry = entries[next];
    next = (next + 1) % kEntries;
    entry.Pattern = ParseNumberPattern(format);
    entry.Format = format;
    return entry.Pattern;
}

// Appends the decimal digits of n.
void AppendDigits(QString &out, quint64 n)
{
    // The largest quint64 has 20 digits, so the buffer always suffices. It is filled from the end,
    // and the do loop makes 0 come out as "0".
    char16_t digits[20];
    char16_t *p = digits + 20;
    do {
        *--p = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n);
    out.append(reinterpret_cast<const QChar *>(p), digits + 20 - p);
}

// The magnitude as "digits.decimals" with exactly `decimals` decimals, and its sign.
QString Magnitude(const QVariant &value, int decimals, bool &negative)
{
    if (value.userType() == qMetaTypeId<Money>()) {
        // The sign is read after rounding, so a negative amount that rounds to zero is not
        // negative.
        const Money money = value.value<Money>().roundTo(std::min(decimals, 4));
        negative = money.raw() < 0;
        // Negating as unsigned also gives the right magnitude for the lowest 64-bit value, which
        // has no positive counterpart in the signed type.
        const quint64 raw = negative ? quint64(0) - quint64(money.raw()) : quint64(money.raw());
        QString out;
        out.reserve(24 + decimals);
        AppendDigits(out, raw / Money::Scale);
        if (decimals > 0) {
            out += QLatin1Char('.');
            quint64 fraction = raw % Money::Scale;
            // The fraction is written as four digits with its zeros in front, so 500 becomes
            // "0500", and then cut to the decimals wanted. Decimals past the fourth are filled
            // with zeros.
            char16_t four[4];
            for (int i = 3; i >= 0; --i) {
                four[i] = char16_t(u'0' + fraction % 10);
                fraction /= 10;
            }
            out.append(reinterpret_cast<const QChar *>(four), std::min(decimals, 4));
            if (decimals > 4)
                out.append(QString(decimals - 4, QLatin1Char('0')));
        }
        return out;
    }
    if (value.userType() == QMetaType::Double || value.userType() == QMetaType::Float) {
        const double d = value.toDouble();
        // Here the sign comes from the value before rounding: -0.001 with two decimals gives
        // "0.00" and negative. FormatNumberText therefore looks at the digits before it writes a
        // minus.
        negative = d < 0;
        return QString::number(std::fabs(d), 'f', decimals);
    }
    const qint64 n = value.toLongLong();
    negative = n < 0;
    QString out;
    out.reserve(21 + decimals);
    AppendDigits(out, negative ? quint64(0) - quint64(n) : quint64(n));
    if (decimals > 0) {
        out += QLatin1Char('.');
        out.append(QString(decimals, QLatin1Char('0')));
    }
    return out;
}

// A double is written with at most 15 significant digits and without trailing zeros, the same as a
// field's unformatted text.
QString PlainNumber(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<Money>())
        return value.value<Money>().toString();
    if (value.userType() == QMetaType::Double || value.userType() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', 15);
    return QString::number(value.toLongLong());
}

// Returns 0 when the token is not at i, so the result also serves as a yes or no. Near the end of
// the format mid() gives a shorter text, which cannot match.
int TokenLength(const QString &format, int i, const QString &token)
{
    return format.mid(i, token.size()).compare(token, Qt::CaseInsensitive) == 0 ? int(token.size()) : 0;
}

// The whole format is searched beforehand, because the mark usually stands after the hour whose
// value depends on it. A quoted "ampm" does not count.
bool HasAmPm(const QString &format)
{
    QChar quote;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (!quote.isNull())
            quote = c == quote ? QChar() : quote;
        else if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            quote = c;
        else if (TokenLength(format, i, QStringLiteral("ampm")))
            return true;
    }
    return false;
}

QString Two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString FormatNumberText(const QString &format, const QVariant &value)
{
    if (!value.isValid())
        return QString();
    if (format.isEmpty())
        return PlainNumber(value);
    const NumberPattern &p = CachedNumberPattern(format);
    bool negative = false;
    const QString magnitude = Magnitude(value, p.MaxDec, negative);
    const qsizetype dot = magnitude.indexOf(QLatin1Char('.'));
    QStringView whole = dot < 0 ? QStringView(magnitude) : QStringView(magnitude).left(dot);
    QStringView frac = dot < 0 ? QStringView() : QStringView(magnitude).mid(dot + 1);
    // Magnitude always gives MaxDec decimals, and the optional zeros are dropped here: 1234.5 in
    // "0.0##" arrives as "1234.500" and keeps "5".
    while (frac.size() > p.MinDec && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    // A whole part of 0 becomes empty, so "#" shows nothing for zero while "0" puts the digit back
    // through the padding below.
    while (whole.startsWith(QLatin1Char('0')))
        whole = whole.mid(1);
    const auto significant = [](QStringView digits) {
        return std::any_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit() && c != QLatin1Char('0'); });
    };
    // The whole part: zeros in front up to the shown digits, grouped by thousands when asked.
    const qsizetype zeros = std::max<qsizetype>(0, p.MinInt - whole.size());
    const qsizetype digits = zeros + whole.size();
    QString out;
    out.reserve(1 + p.Prefix.size() + digits + digits / 3 + 1 + frac.size() + p.Suffix.size());
    // The minus needs a digit other than 0 in the text, so -0.001 in "0.00" reads "0.00" and not
    // "-0.00".
    if (negative && (significant(whole) || significant(frac)))
        out += QLatin1Char('-');
    out += p.Prefix;
    for (qsizetype i = 0; i < digits; ++i) {
        // A comma goes before each position with a multiple of three digits left. With 7 digits
        // that is i = 1 and i = 4, as in "1,234,567". Padding zeros count too: 5 in "0,000" gives
        // "0,005".
        if (p.Grouping && i > 0 && (digits - i) % 3 == 0)
            out += QLatin1Char(',');
        out += i < zeros ? QLatin1Char('0') : whole[i - zeros];
    }
    if (!frac.isEmpty()) {
        out += QLatin1Char('.');
        out += frac;
    }
    out += p.Suffix;
    return out;
}

QVariant FormatShownNumber(const QString &format, const QVariant &value)
{
    if (!value.isValid() || value.isNull() || format.isEmpty())
        return value;
    const int decimals = CachedNumberPattern(format).MaxDec;
    if (value.userType() == qMetaTypeId<Money>())
        return QVariant::fromValue(value.value<Money>().roundTo(std::min(decimals, 4)));
    if (value.userType() == QMetaType::Double || value.userType() == QMetaType::Float) {
        bool negative = false;
        // Rounding goes through the same text the display uses and back, so 1.126 in "0.00"
        // becomes 1.13 in both places.
        const double magnitude = Magnitude(value, decimals, negative).toDouble();
        return negative ? -magnitude : magnitude;
    }
    return value;
}

QString FormatDateTimeText(const QString &format, const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    const QDate date = value.date();
    const QTime time = value.time();
    const bool twelveHour = HasAmPm(format);
    // Hours 0 and 12 both read 12 on the twelve-hour clock, and 13 reads 1.
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    const int hour = twelveHour ? hour12 : time.hour();
    QString out;
    // Only a token changes this. Copied characters and quoted text leave it alone, so in "hh:mm"
    // the "mm" is still the minute. After that token it is false again, and a further "mm" is the
    // month.
    bool afterHour = false;
    QChar quote;
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            ++i;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            ++i;
            continue;
        }
        struct Token
        {
            const char *Name;
            QString Text;
            bool Hour;
        };
        const bool minute = afterHour;
        // The first match wins, so a longer token must stand before the shorter one it begins
        // with. With "yy" ahead of "yyyy", the year 2022 would come out as "2222".
        const Token tokens[] = {
            {"ampm", time.hour() < 12 ? FormatSettings().TimeAMString : FormatSettings().TimePMString, false},
            {"yyyy", QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')), false},
            {"yy", Two(date.year() % 100), false},
            {"mm", minute ? Two(time.minute()) : Two(date.month()), false},
            {"m", QString::number(minute ? time.minute() : date.month()), false},
            {"dd", Two(date.day()), false},
            {"d", QString::number(date.day()), false},
            {"hh", Two(hour), true},
            {"h", QString::number(hour), true},
            {"nn", Two(time.minute()), false},
            {"n", QString::number(time.minute()), false},
            {"ss", Two(time.second()), false},
            {"s", QString::number(time.second()), false},
        };
        int length = 0;
        for (const Token &token : tokens) {
            length = TokenLength(format, i, QLatin1String(token.Name));
            if (length > 0) {
                out += token.Text;
                afterHour = token.Hour;
                break;
            }
        }
        // A character that starts no token is copied, and the length of 1 keeps the loop moving.
        if (length == 0) {
            out += c;
            length = 1;
        }
        i += length;
    }
    return out;
}
