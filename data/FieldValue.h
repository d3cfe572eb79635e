#pragma once

// Conversions and comparisons of the values fields hold (see FieldTypeMetaType): what the
// field setters and getters, Locate, filters and the sort order have in common.

#include "core/Money.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <type_traits>

// The value converted to the meta type (QString, int, qint64, bool, double, Money, QDateTime or
// QByteArray); an invalid variant stays invalid (null), and so does blank text converted to
// anything but a text. Raises Exception:
//  - "'abc' is not a valid integer value for field 'Qty'" (and "floating point", "currency",
//    "boolean", "date and time") for text that does not read as the type;
//  - "N is not a valid value for field 'Qty'. The allowed range is A to B" for an integer out
//    of range, and the same for a number that does not fit money;
//  - "Cannot access field 'Qty' as type <accessType>" for a pair of types with no conversion
//    (a date to a number, a Boolean to money, bytes to a number).
// Texts read as: integers in decimal with an optional sign; floats in C form ("1.5", "2e3");
// money by Money::fromString; Booleans "True"/"False", "T"/"F", "Yes"/"No", "Y"/"N", "1"/"0" in
// any case; dates as in FieldTextToDateTime. Numbers become text in C form, Booleans "True" or
// "False", dates by DateTimeToFieldText, bytes as UTF-8.
QVariant ConvertFieldValue(const QVariant &value, int metaType, const QString &fieldName, const QString &accessType);

// The name the messages use for a meta type: "String", "Integer", "Float", "Boolean",
// "Currency", "DateTime", "Bytes".
QString FieldValueTypeName(int metaType);

// Orders two values: null first, numbers (integers, floats, money, Booleans) by value, texts
// by their characters (optionally ignoring letter case), dates by time, bytes by bytes. Values of
// unrelated types compare by their text.
int CompareFieldValues(const QVariant &a, const QVariant &b, bool caseInsensitive);

// Two values of one of the types fields hold (not null), ordered in place as CompareFieldValues
// orders them: for the many comparisons of one type that Locate, filters and the sort order make.
template <typename T>
int CompareSameFieldType(const T &a, const T &b, bool caseInsensitive)
{
    if constexpr (std::is_same_v<T, QString>) {
        const int c = a.compare(b, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    } else if constexpr (std::is_same_v<T, Money>) {
        return CompareSameFieldType(a.raw(), b.raw(), caseInsensitive);
    } else {
        return a < b ? -1 : (b < a ? 1 : 0);
    }
}

// True when both are null, or both hold the same value of the same kind.
bool SameFieldValue(const QVariant &a, const QVariant &b);

// "19-6-2022", with " 13:05" when the time is not midnight and ":07" when there are seconds.
QString DateTimeToFieldText(const QDateTime &value);
// Reads "d-m-yyyy" or "yyyy-m-d" (separators - / .), optionally followed by a blank or "T" and
// "h:m" or "h:m:s". An invalid QDateTime when the text is none of these or not a real date.
QDateTime FieldTextToDateTime(const QString &text);
