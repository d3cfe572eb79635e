/*
 * Converts field values between types, orders them, tests them for equality and turns dates into
 * text and back. Each variant is first sorted into a Kind, a family of Qt types treated alike, and
 * the Kinds of source and target pick the conversion. Ordering tries a fast path for two values of
 * one type, then nulls, numbers, dates and bytes, and falls back to comparing texts, which it gets
 * from the same conversion. Equality is stricter and never converts across Kinds. No state is kept
 * between calls apart from constant lookup lists and a compiled pattern.
 */
#include "data/FieldValue.h"

#include "core/Error_Kinds.h"
#include "core/Exception.h"
#include "core/Money.h"
#include "core/Server_Texts.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

enum class Kind { Null, Text, Integer, Float, Boolean, Currency, DateTime, Bytes, Other };

// Null means an invalid variant only: a valid variant holding a null QString is Text. Money is
// tested ahead of the switch because a custom type gets its meta type id at run time, so it cannot
// be a case label.
Kind KindOf(const QVariant &value)
{
    if (!value.isValid())
        return Kind::Null;
    const int type = value.userType();
    if (type == qMetaTypeId<Money>())
        return Kind::Currency;
    switch (type) {
    case QMetaType::QString:
        return Kind::Text;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
        return Kind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return Kind::Float;
    case QMetaType::Bool:
        return Kind::Boolean;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return Kind::DateTime;
    case QMetaType::QByteArray:
        return Kind::Bytes;
    default:
        return Kind::Other;
    }
}

// The Kind of a conversion's target. It knows fewer types than KindOf, just those that fields
// hold: Short or QDate is accepted as a source but gives Other here, which Convert refuses.
Kind KindOfMetaType(int metaType)
{
    if (metaType == qMetaTypeId<Money>())
        return Kind::Currency;
    switch (metaType) {
    case QMetaType::QString:
        return Kind::Text;
    case QMetaType::Int:
    case QMetaType::LongLong:
        return Kind::Integer;
    case QMetaType::Double:
        return Kind::Float;
    case QMetaType::Bool:
        return Kind::Boolean;
    case QMetaType::QDateTime:
        return Kind::DateTime;
    case QMetaType::QByteArray:
        return Kind::Bytes;
    default:
        return Kind::Other;
    }
}

// One conversion's context. The names are held by reference and serve only the error messages, so
// a Converter must not outlive the strings it was built from; ConvertFieldValue uses it as a
// temporary within one expression.
struct Converter
{
    const QString &FieldName;
    const QString &AccessType;

    // For a pair of types with no conversion between them, whatever the value. A value that is
    // merely malformed or too large goes to NotValid or OutOfRange, which raise another exception
    // type.
    [[noreturn]] void CannotAccess() const
    {
        throw EProgramError(QStringLiteral("Cannot access field '%1' as type %2").arg(FieldName, AccessType));
    }
    [[noreturn]] void NotValid(const QString &text, const char *what) const
    {
        throw Exception(SvrText(TSvrText::ValueNotValidTypeForField, text, what, FieldName));
    }
    [[noreturn]] void OutOfRange(const QString &value, const QString &low, const QString &high) const
    {
        throw Exception(SvrText(TSvrText::ValueOutOfRange, value, FieldName, low, high));
    }

    qint64 ToInteger(const QVariant &value, Kind kind) const
    {
        switch (kind) {
        case Kind::Integer:
            // toLongLong would wrap an unsigned value above the signed range: 18446744073709551615
            // would come out as -1.
            if (value.userType() == QMetaType::ULongLong
                && value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                OutOfRange(value.toString(), QString::number(std::numeric_limits<qint64>::min()),
                           QString::number(std::numeric_limits<qint64>::max()));
            return value.toLongLong();
        case Kind::Boolean:
            return value.toBool() ? 1 : 0;
        case Kind::Float: {
            const double d = value.toDouble();
            // 2^63 is the first double outside the range.
            if (!std::isfinite(d) || std::fabs(d) >= 9223372036854775808.0)
                OutOfRange(QString::number(d, 'g', 17), QString::number(std::numeric_limits<qint64>::min()),
                           QString::number(std::numeric_limits<qint64>::max()));
            // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The range test has to
            // come first, as llround has no defined result for a number that does not fit.
            return qint64(std::llround(d));
        }
        case Kind::Currency:
            // Rounded to whole units before the whole part is taken, so the fraction counts
            // instead of just being cut off.
            return value.value<Money>().roundTo(0).wholePart();
        case Kind::Text: {
            bool ok = false;
            const QString text = value.toString().trimmed();
            // Base 10 is fixed, so "010" is 10 and not octal. Text with a fraction, such as
            // "12.0", is refused rather than rounded. Blank text does not get here, since Convert
            // has already made it null.
            const qint64 result = text.toLongLong(&ok, 10);
            if (!ok)
                NotValid(value.toString(), "integer");
            return result;
        }
        default:
            CannotAccess();
        }
    }

    double ToFloat(const QVariant &value, Kind kind) const
    {
        switch (kind) {
        case Kind::Integer:
            // Exact only up to 2^53: 9007199254740993 becomes 9007199254740992.
            return double(value.toLongLong());
        case Kind::Float: {
            const double d = value.toDouble();
            if (!std::isfinite(d))
                NotValid(QString::number(d), "floating point");
            return d;
        }
        case Kind::Currency:
            return value.value<Money>().toDouble();
        case Kind::Text: {
            bool ok = false;
            // The C locale expects a decimal point whatever the user's settings. It also accepts
            // words such as "inf" and "nan", which is why the result is tested for being finite as
            // well as parsed.
            const double d = QLocale::c().toDouble(value.toString().trimmed(), &ok);
            if (!ok || !std::isfinite(d))
                NotValid(value.toString(), "floating point");
            return d;
        }
        default:
            CannotAccess();
        }
    }

    // Going through ToInteger and ToFloat applies their checks before Money sees the number. Money
    // reports what it cannot hold with standard exceptions; the handlers below turn these into
    // messages that name the field.
    Money ToMoney(const QVariant &value, Kind kind) const
    {
        try {
            switch (kind) {
            case Kind::Integer:
                return Money(ToInteger(value, kind));
            case Kind::Float:
                return Money::fromDouble(ToFloat(value, kind));
            case Kind::Currency:
                return value.value<Money>();
            case Kind::Text: {
                bool ok = false;
                const Money money = Money::fromString(value.toString(), &ok);
                if (!ok)
                    NotValid(value.toString(), "currency");
                return money;
            }
            default:
                CannotAccess();
            }
        } catch (const std::overflow_error &) {
            // The limits shown are the smallest and largest raw amounts, formatted by Money
            // itself, so they follow its scale.
            OutOfRange(value.toString(), Money::fromRaw(std::numeric_limits<qint64>::min()).toString(),
                       Money::fromRaw(std::numeric_limits<qint64>::max()).toString());
        } catch (const std::domain_error &) {
            NotValid(value.toString(), "currency");
        }
    }

    // Any integer but 0 is true, while text must be one of the listed words in any letter case:
    // the integer 2 is true, but the text "2" is refused. Float and currency values have no
    // conversion to boolean.
    bool ToBoolean(const QVariant &value, Kind kind) const
    {
        switch (kind) {
        case Kind::Boolean:
            return value.toBool();
        case Kind::Integer:
            return value.toLongLong() != 0;
        case Kind::Text: {
            static const QStringList yes = {QStringLiteral("true"), QStringLiteral("t"), QStringLiteral("yes"),
                                            QStringLiteral("y"), QStringLiteral("1")};
            static const QStringList no = {QStringLiteral("false"), QStringLiteral("f"), QStringLiteral("no"),
                                           QStringLiteral("n"), QStringLiteral("0")};
            const QString text = value.toString().trimmed();
            if (yes.contains(text, Qt::CaseInsensitive))
                return true;
            if (no.contains(text, Qt::CaseInsensitive))
                return false;
            NotValid(value.toString(), "boolean");
        }
        default:
            CannotAccess();
        }
    }

    QDateTime ToDateTime(const QVariant &value, Kind kind) const
    {
        switch (kind) {
        case Kind::DateTime:
            // A plain date becomes the first moment of that day in local time, which is later than
            // 00:00 where a clock change skips midnight.
            if (value.userType() == QMetaType::QDate)
                return value.toDate().startOfDay();
            return value.toDateTime();
        case Kind::Text: {
            const QDateTime result = FieldTextToDateTime(value.toString());
            if (!result.isValid())
                NotValid(value.toString(), "date and time");
            return result;
        }
        default:
            CannotAccess();
        }
    }

    QString ToText(const QVariant &value, Kind kind) const
    {
        switch (kind) {
        case Kind::Text:
            return value.toString();
        case Kind::Integer:
            // Through ToInteger, so an unsigned value beyond qint64 raises instead of being
            // written as a negative number.
            return QString::number(ToInteger(value, kind));
        case Kind::Float:
            // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 reads "0.3" rather
            // than 0.30000000000000004. The text may therefore not give back the identical double.
            return QString::number(value.toDouble(), 'g', 15);
        case Kind::Boolean:
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case Kind::Currency:
            return value.value<Money>().toString();
        case Kind::DateTime:
            return DateTimeToFieldText(ToDateTime(value, kind));
        case Kind::Bytes:
            // Bytes that are not valid UTF-8 become replacement characters, so such data does not
            // survive a trip through text and back by ToBytes.
            return QString::fromUtf8(value.toByteArray());
        default:
            CannotAccess();
        }
    }

    QByteArray ToBytes(const QVariant &value, Kind kind) const
    {
        if (kind == Kind::Bytes)
            return value.toByteArray();
        if (kind == Kind::Text)
            return value.toString().toUtf8();
        CannotAccess();
    }

    // Null stays null for any target, even one with no conversion. The Kind of the target then
    // picks the method, and the Kind of the source picks the branch within it.
    QVariant Convert(const QVariant &value, int metaType) const
    {
        const Kind from = KindOf(value);
        const Kind to = KindOfMetaType(metaType);
        if (from == Kind::Null)
            return QVariant();
        // Blank text means no value for a number, date or boolean, and has to be caught before the
        // parsers, which would refuse it. Text and bytes keep it: two spaces converted to Int give
        // null, converted to QString they stay two spaces.
        if (from == Kind::Text && to != Kind::Text && to != Kind::Bytes && value.toString().trimmed().isEmpty())
            return QVariant();
        switch (to) {
        case Kind::Text:
            return ToText(value, from);
        case Kind::Integer: {
            const qint64 n = ToInteger(value, from);
            if (metaType == QMetaType::LongLong)
                return QVariant::fromValue(n);
            // ToInteger checks only the 64-bit range, so the narrower one is tested before the
            // cast: 3000000000 is refused for Int but returned above for LongLong. The still
            // narrower range of a smallint is not checked here.
            if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
                OutOfRange(QString::number(n), QString::number(std::numeric_limits<int>::min()),
                           QString::number(std::numeric_limits<int>::max()));
            return QVariant::fromValue(int(n));
        }
        case Kind::Float:
            return QVariant::fromValue(ToFloat(value, from));
        case Kind::Boolean:
            return QVariant::fromValue(ToBoolean(value, from));
        case Kind::Currency:
            return QVariant::fromValue(ToMoney(value, from));
        case Kind::DateTime:
            return QVariant::fromValue(ToDateTime(value, from));
        case Kind::Bytes:
            return QVariant::fromValue(ToBytes(value, from));
        default:
            CannotAccess();
        }
    }
};

// Boolean counts as a number, so in CompareFieldValues true equals 1 and sorts above 0.
bool IsNumberKind(Kind kind)
{
    return kind == Kind::Integer || kind == Kind::Float || kind == Kind::Currency || kind == Kind::Boolean;
}

// Needs only operator<. Two values where neither is less give 0, so a NaN would compare as equal
// to every number.
template <typename T>
int Order(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The less exact type decides: with a float on either side both are compared as doubles, otherwise
// with money on either side both as raw amounts, and only integers and booleans as qint64.
int CompareNumbers(const QVariant &a, Kind ka, const QVariant &b, Kind kb)
{
    if (ka == Kind::Float || kb == Kind::Float) {
        const double da = ka == Kind::Currency ? a.value<Money>().toDouble() : a.toDouble();
        const double db = kb == Kind::Currency ? b.value<Money>().toDouble() : b.toDouble();
        return Order(da, db);
    }
    if (ka == Kind::Currency || kb == Kind::Currency) {
        // Compared in ten-thousandths; an integer too large for money is larger than any.
        auto raw = [](const QVariant &v, Kind k) -> long double {
            return k == Kind::Currency ? (long double)v.value<Money>().raw()
                                       : (long double)v.toLongLong() * Money::Scale;
        };
        return Order(raw(a, ka), raw(b, kb));
    }
    return Order(a.toLongLong(), b.toLongLong());
}

// Text for comparing, so a value the conversion refuses falls back to the variant's own text
// instead of failing the comparison. The field and type names can stay empty because the message
// is dropped.
QString TextOf(const QVariant &value)
{
    try {
        return ConvertFieldValue(value, QMetaType::QString, QString(), QString()).toString();
    } catch (const Exception &) {
        return value.toString();
    }
}

// Reads the variants' storage directly, without a check: both must hold exactly T, as
// CompareSameType makes sure before it calls this.
template <typename T>
int CompareStored(const QVariant &a, const QVariant &b, bool caseInsensitive)
{
    return CompareSameFieldType(*static_cast<const T *>(a.constData()), *static_cast<const T *>(b.constData()),
                                caseInsensitive);
}

// Two values of one of the types fields hold, compared in place: what the general comparison
// below gives for them, without its copies and conversions (Locate, filters and the sort order
// compare many values of one type). False for other pairs.
bool CompareSameType(const QVariant &a, const QVariant &b, bool caseInsensitive, int &result)
{
    const QMetaType type = a.metaType();
    // Two nulls also have equal, invalid meta types; they are left to the null rule in
    // CompareFieldValues. The result is not written when this returns false.
    if (!type.isValid() || type != b.metaType())
        return false;
    switch (type.id()) {
    case QMetaType::Int:
        result = CompareStored<int>(a, b, caseInsensitive);
        return true;
    case QMetaType::LongLong:
        result = CompareStored<qint64>(a, b, caseInsensitive);
        return true;
    case QMetaType::Bool:
        result = CompareStored<bool>(a, b, caseInsensitive);
        return true;
    case QMetaType::Double:
        result = CompareStored<double>(a, b, caseInsensitive);
        return true;
    case QMetaType::QDateTime:
        result = CompareStored<QDateTime>(a, b, caseInsensitive);
        return true;
    case QMetaType::QString:
        result = CompareStored<QString>(a, b, caseInsensitive);
        return true;
    default:
        if (type != QMetaType::fromType<Money>())
            return false;
        result = CompareStored<Money>(a, b, caseInsensitive);
        return true;
    }
}

} // namespace

QVariant ConvertFieldValue(const QVariant &value, int metaType, const QString &fieldName, const QString &accessType)
{
    return Converter{fieldName, accessType}.Convert(value, metaType);
}

// Int and LongLong share the name "Integer", so it does not tell the width. A type outside the
// known Kinds gives Qt's own name for it.
QString FieldValueTypeName(int metaType)
{
    switch (KindOfMetaType(metaType)) {
    case Kind::Text:
        return QStringLiteral("String");
    case Kind::Integer:
        return QStringLiteral("Integer");
    case Kind::Float:
        return QStringLiteral("Float");
    case Kind::Boolean:
        return QStringLiteral("Boolean");
    case Kind::Currency:
        return QStringLiteral("Currency");
    case Kind::DateTime:
        return QStringLiteral("DateTime");
    case Kind::Bytes:
        return QStringLiteral("Bytes");
    default:
        return QString::fromLatin1(QMetaType(metaType).name());
    }
}

// Gives -1, 0 or 1. The steps run from the most specific to the most general, and nulls must be
// settled before the text fallback, where a null would read as an empty text and equal one.
int CompareFieldValues(const QVariant &a, const QVariant &b, bool caseInsensitive)
{
    int same = 0;
    if (CompareSameType(a, b, caseInsensitive, same))
        return same;
    const Kind ka = KindOf(a);
    const Kind kb = KindOf(b);
    // Ordering the "is not null" flags puts null below every value and makes two nulls equal.
    if (ka == Kind::Null || kb == Kind::Null)
        return Order(ka != Kind::Null, kb != Kind::Null);
    if (IsNumberKind(ka) && IsNumberKind(kb))
        return CompareNumbers(a, ka, b, kb);
    // Mainly for a QDate against a QDateTime or another QDate, as two QDateTimes are settled by
    // the fast path.
    if (ka == Kind::DateTime && kb == Kind::DateTime)
        return Order(a.toDateTime(), b.toDateTime());
    if (ka == Kind::Bytes && kb == Kind::Bytes)
        return Order(a.toByteArray(), b.toByteArray());
    // Mixed pairs compare letter by letter: the text "10" sorts before the integer 9, because "1"
    // comes before "9".
    const int result = TextOf(a).compare(TextOf(b), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Both values must be of one Kind, but not of one exact type: an Int 5 equals a LongLong 5, while
// an integer 1 differs from a currency 1 although CompareFieldValues gives 0 for them. Null
// differs from an empty text, and letter case counts.
bool SameFieldValue(const QVariant &a, const QVariant &b)
{
    const Kind ka = KindOf(a);
    const Kind kb = KindOf(b);
    if (ka != kb)
        return false;
    switch (ka) {
    case Kind::Null:
        return true;
    case Kind::Currency:
        return a.value<Money>() == b.value<Money>();
    case Kind::Integer:
        return a.toLongLong() == b.toLongLong();
    case Kind::Float:
        return a.toDouble() == b.toDouble();
    case Kind::Boolean:
        return a.toBool() == b.toBool();
    case Kind::Text:
        return a.toString() == b.toString();
    case Kind::DateTime:
        return a.toDateTime() == b.toDateTime();
    case Kind::Bytes:
        return a.toByteArray() == b.toByteArray();
    case Kind::Other:
        return a == b;
    }
    return false;
}

// Writes day-month-year, adding the time only when it is not midnight and the seconds only when
// they are not zero: "5-3-2024", "5-3-2024 14:07", "5-3-2024 14:07:09". Milliseconds are dropped.
// The year is padded to four digits because FieldTextToDateTime recognises it by that length.
QString DateTimeToFieldText(const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    const QDate date = value.date();
    QString text =
        QStringLiteral("%1-%2-%3").arg(date.day()).arg(date.month()).arg(date.year(), 4, 10, QLatin1Char('0'));
    const QTime time = value.time();
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0) {
        text += QStringLiteral(" %1:%2")
                    .arg(time.hour(), 2, 10, QLatin1Char('0'))
                    .arg(time.minute(), 2, 10, QLatin1Char('0'));
        if (time.second() != 0)
            text += QStringLiteral(":%1").arg(time.second(), 2, 10, QLatin1Char('0'));
    }
    return text;
}

// Returns an invalid QDateTime for text it cannot read and raises nothing; ToDateTime turns that
// into the error. The middle number is always the month, so "3/5/2024" is 3 May.
QDateTime FieldTextToDateTime(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(\d{1,4})[-/.](\d{1,2})[-/.](\d{1,4})(?:(?:\s+|T)(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return QDateTime();
    int first = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    int last = match.captured(3).toInt();
    // The four-digit end is the year. "2024-3-5" starts with first 2024 and last 5, and the swap
    // leaves day 5 and year 2024. "5-3-24" has no such end and is refused rather than given a
    // guessed century. With four digits at both ends the day is impossible and the date check
    // below refuses it.
    if (match.captured(1).size() == 4)
        std::swap(first, last); // year first: yyyy-m-d
    else if (match.captured(3).size() != 4)
        return QDateTime();
    const QDate date(last, month, first);
    // Groups that did not take part in the match are empty and read as 0, so a date alone means
    // midnight and missing seconds mean zero. An hour of 24 passes the pattern but fails the
    // validity check.
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}
