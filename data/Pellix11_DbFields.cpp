/*
 * Turns dates and times given as text or Qt values into the whole numbers the date and time fields
 * store, and those numbers back into text, QDateTime or QTime. Coerce picks the conversion by the
 * value's type; text goes to DateFieldTextToInt or TimeFieldTextToInt, which raise Exception when
 * it does not fit. Dates read from text end in CheckedDateParts, times in Time24TextToInt or
 * TimeScanner. A null field reads as empty text or an invalid date or time. WriteText clears the
 * field and shows a message for some input instead of raising.
 */
#include "data/Pellix11_DbFields.h"

#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "core/Server_Texts.h"
#include "data/FieldValue.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace {

[[noreturn]] void RaiseInvalidDate()
{
    throw Exception(SvrText(TSvrText::InvalidDateValue));
}

[[noreturn]] void RaiseInvalidHijriDate()
{
    throw Exception(SvrText(TSvrText::InvalidHijriDate));
}

[[noreturn]] void RaiseInvalidTime()
{
    throw Exception(SvrText(TSvrText::InvalidTimeValue));
}

// The platform's conversion message for text that is not of the kind asked for.
[[noreturn]] void RaiseNotValid(const QString &text, const char *what, const QString &fieldName)
{
    throw Exception(SvrText(TSvrText::ValueNotValidTypeForField, text, what, fieldName));
}

// A whole number, converted as the platform converts text for an integer field.
int WordToInt(const QString &word, const QString &fieldName)
{
    const QString trimmed = word.trimmed();
    // A blank word is refused before the conversion, and the message carries it untrimmed.
    if (trimmed.isEmpty())
        RaiseNotValid(word, "integer", fieldName);
    return ConvertFieldValue(trimmed, QMetaType::Int, fieldName, FieldValueTypeName(QMetaType::QString)).toInt();
}

// The characters between the parts of a date.
const QRegularExpression &DateSeparators()
{
    static const QRegularExpression separators(QStringLiteral("[-./:\\\\]"));
    return separators;
}

// The date of those parts, or the date rule's message (DateFieldTextToInt).
int CheckedDateParts(int year, int month, int day)
{
    if (day < 1 || day > 31 || month < 1 || month > 12)
        RaiseInvalidDate();
    // The year alone picks the calendar: 1445 is taken as Hijri, 2024 as Gregorian, and 1700 fits
    // neither and is refused.
    const bool hijri = year >= 1300 && year <= 1599;
    if (!hijri && (year < 1900 || year > 2100))
        RaiseInvalidDate();
    // The day is tested first, so a 31st never reaches SwitchCalendar. The converted year must not
    // pass 2099, although a date typed as Gregorian may go up to 2100.
    if (hijri && (day > 30 || DateIntYear(SwitchCalendar(EncodeDateInt(year, month, day))) > 2099))
        RaiseInvalidHijriDate();
    // The first range test lets 31 days through for any month; this refuses dates such as
    // 30/2/2024.
    if (!hijri && !QDate::isValid(year, month, day))
        RaiseInvalidDate();
    return EncodeDateInt(year, month, day);
}

// The text an editor gets back when it assigns nothing, or (time) no time at all.
void ShowIncorrectNumber()
{
    ShowErrorText(SvrText(TSvrText::IncorrectNumber));
}

// QChar::isDigit would also take the digits of other scripts, which the subtraction of '0' in
// ScanNumber would turn into wrong numbers.
bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads a time of day piece by piece; see TryReadTimeText.
class TimeScanner
{
public:
    explicit TimeScanner(const QString &text) : m_text(text) {}

    bool Read(int &hour, int &minute)
    {
        int mark = 0; // 1 AM, 2 PM
        SkipBlanks();
        if (ScanMark(mark))
            SkipBlanks();
        int parts[3] = {0, 0, 0};
        int count = 0;
        // Reads one to three numbers with ":" between them. Parts not given stay 0, so "9" is
        // 9:00, while "9:" fails because a number must follow the colon.
        do {
            if (count > 0) {
                ++m_pos; // the ":"
                SkipBlanks();
            }
            if (!ScanNumber(parts[count++]))
                return false;
            SkipBlanks();
        } while (count < 3 && m_pos < m_text.size() && m_text[m_pos] == u':');
        // The mark may stand before or after the number but not both: in "AM 9 PM" the second one
        // stays unread and the end test below refuses the text.
        if (mark == 0 && ScanMark(mark))
            SkipBlanks();
        if (m_pos != m_text.size())
            return false;
        return Combine(parts[0], parts[1], parts[2], mark, hour, minute);
    }

private:
    static bool Combine(int h, int m, int s, int mark, int &hour, int &minute)
    {
        // Seconds must be in range but are then dropped: 10:20:45 gives 10:20.
        if (m > 59 || s > 59)
            return false;
        if (mark != 0) {
            if (h < 1 || h > 12)
                return false;
            // With a mark the hour 12 counts as 0 before the afternoon's 12 is added: 12 AM is 0,
            // 12 PM is 12 and 3 PM is 15.
            h = (h == 12 ? 0 : h) + (mark == 2 ? 12 : 0);
        } else if (h > 23) {
            return false;
        }
        hour = h;
        minute = m;
        return true;
    }

    void SkipBlanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    bool ScanNumber(int &value)
    {
        const int start = m_pos;
        value = 0;
        while (m_pos < m_text.size() && IsAsciiDigit(m_text[m_pos]) && m_pos - start < 4)
            value = value * 10 + (m_text[m_pos++].unicode() - u'0');
        // At least one digit is needed, and a fifth digit in a row fails the number instead of
        // being left for the next step.
        return m_pos > start && (m_pos >= m_text.size() || !IsAsciiDigit(m_text[m_pos]));
    }

    bool ScanMark(int &mark)
    {
        const TFormatSettings &settings = FormatSettings();
        // The marks of the format settings are tried first; the English ones are accepted whatever
        // the settings hold.
        const std::pair<QString, int> marks[] = {
            {settings.TimeAMString, 1},
            {settings.TimePMString, 2},
            {QStringLiteral("AM"), 1},
            {QStringLiteral("PM"), 2},
        };
        for (const auto &[text, value] : marks) {
            // An empty mark must be skipped: it would match anywhere without moving on, and
            // "15:30" would then fail as an hour past 12.
            if (!text.isEmpty() && QStringView(m_text).mid(m_pos).startsWith(text, Qt::CaseInsensitive)) {
                m_pos += int(text.size());
                mark = value;
                return true;
            }
        }
        return false;
    }

    // Only a reference is kept, so the text must outlive the scanner.
    const QString &m_text;
    int m_pos = 0;
};

int Time24TextToInt(const QString &text, const QString &fieldName)
{
    const qsizetype cut = text.indexOf(QRegularExpression(QStringLiteral("[.:]")));
    // Both sides of the first separator need something in them; otherwise the message names the
    // whole text, not just the blank piece.
    if (cut < 0 || text.left(cut).trimmed().isEmpty() || text.mid(cut + 1).trimmed().isEmpty())
        RaiseNotValid(text, "time", fieldName);
    const int hour = WordToInt(text.left(cut), fieldName);
    const int minute = WordToInt(text.mid(cut + 1), fieldName);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        RaiseInvalidTime();
    // Hour and minute share one number: "14.30" gives 1430 and "9:05" gives 905.
    return hour * 100 + minute;
}

} // namespace

// ---- Rules ----------------------------------------------------------------------------------------

int DateFieldTextToInt(const QString &text, const QString &fieldName)
{
    // Empty parts are dropped, so "15//3/2024" still reads as day 15, month 3, year 2024. The
    // order is fixed as day, month, year.
    const QStringList words = text.split(DateSeparators(), Qt::SkipEmptyParts);
    if (words.size() != 3)
        RaiseInvalidDate();
    const int day = WordToInt(words[0], fieldName);
    const int month = WordToInt(words[1], fieldName);
    const int year = WordToInt(words[2], fieldName);
    return CheckedDateParts(year, month, day);
}

// Takes a date number apart and runs its parts through the same rule as typed text. Zero and
// negative numbers are refused before decoding, so a caller with an empty date must deal with it
// first.
int CheckedDateInt(int d)
{
    if (d < 1)
        RaiseInvalidDate();
    int year = 0, month = 0, day = 0;
    DecodeDateInt(d, year, month, day);
    return CheckedDateParts(year, month, day);
}

// Unlike DateFieldTextToInt, this gives 0 for blank text, accepts eight digits without separators
// and lets the year come first.
int ShownTextToWholeDateInt(const QString &text)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return 0;
    // The eight digits of a stored date.
    if (typed.size() == 8 && std::all_of(typed.begin(), typed.end(), IsAsciiDigit))
        return CheckedDateInt(typed.toInt());
    // Empty parts are kept here, so a doubled separator makes a fourth part and the text is
    // refused.
    const QStringList words = typed.split(DateSeparators());
    if (words.size() != 3)
        RaiseInvalidDate();
    int parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const QString word = words[i].trimmed();
        // Four digits at most and no sign, so toInt cannot overflow or give a negative part.
        if (word.isEmpty() || !std::all_of(word.begin(), word.end(), IsAsciiDigit) || word.size() > 4)
            RaiseInvalidDate();
        parts[i] = word.toInt();
    }
    // The year first when the first part has four digits.
    if (words[0].trimmed().size() == 4)
        return CheckedDateParts(parts[0], parts[1], parts[2]);
    // Otherwise the day comes first: "15/3/2024" and "2024/3/15" give the same date.
    return CheckedDateParts(parts[2], parts[1], parts[0]);
}

// On failure time is left as it was, so the caller must look at the result before using it.
bool TryReadTimeText(const QString &text, int &time)
{
    int hour = 0;
    int minute = 0;
    if (!TimeScanner(text).Read(hour, minute))
        return false;
    time = EncodeTimeInt(hour, minute);
    return true;
}

int TimeFieldTextToInt(const QString &text, bool format24, const QString &fieldName)
{
    if (format24)
        return Time24TextToInt(text, fieldName);
    // The scanner knows only ":" between numbers, so dots are changed in a copy; the message below
    // still shows the text as given.
    QString colons = text;
    colons.replace(u'.', u':');
    int time = 0;
    if (!TryReadTimeText(colons, time))
        RaiseNotValid(text, "time", fieldName);
    return time;
}

// Lets through the digits and the characters DateSeparators splits at; the two sets must stay the
// same.
bool IsDateFieldChar(QChar c)
{
    return IsAsciiDigit(c) || QStringView(u"-./:\\").contains(c);
}

bool IsTimeFieldChar(QChar c, bool format24)
{
    if (IsAsciiDigit(c) || c == u'.' || c == u':')
        return true;
    if (format24)
        return false;
    // The layout direction decides which letters may be typed: the Arabic marks or the letters of
    // AM and PM, not both.
    if (IsRightToLeft())
        return c == u'ص' || c == u'م';
    return QStringView(u"AMPamp").contains(c);
}

// ---- Tx11DateField --------------------------------------------------------------------------------

QVariant Tx11DateField::Coerce(const QVariant &value) const
{
    switch (value.userType()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        return IsBlank(text) ? QVariant() : QVariant(DateFieldTextToInt(text, FieldName()));
    }
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        return moment.isValid() ? QVariant(DateToDateInt(moment)) : QVariant();
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        return date.isValid() ? QVariant(EncodeDateInt(date.year(), date.month(), date.day())) : QVariant();
    }
    default:
        // Other types, whole numbers among them, get the integer field's conversion; the date rule
        // is not applied here.
        return TIntegerField::Coerce(value);
    }
}

void Tx11DateField::ReadText(bool, QString &text) const
{
    const QVariant value = NativeValue();
    text = value.isValid() ? DateIntToShownText(value.toInt()) : QString();
}

void Tx11DateField::WriteText(const QString &text)
{
    if (IsBlank(text)) {
        // The field is cleared before the message is shown, so it is already null by then.
        Clear();
        ShowIncorrectNumber();
        return;
    }
    SetAsString(text);
}

QDateTime Tx11DateField::AsDateTime() const
{
    const QVariant value = NativeValue();
    return value.isValid() ? DateIntToDate(value.toInt()) : QDateTime();
}

// ---- Tx11TimeField --------------------------------------------------------------------------------

QVariant Tx11TimeField::Coerce(const QVariant &value) const
{
    switch (value.userType()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        // Blank text is null, not midnight, which is a time of its own.
        return IsBlank(text) ? QVariant() : QVariant(TimeFieldTextToInt(text, m_format24, FieldName()));
    }
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        return time.isValid() ? QVariant(TimeToTimeInt(time)) : QVariant();
    }
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        return moment.isValid() ? QVariant(TimeToTimeInt(moment.time())) : QVariant();
    }
    default:
        return TSmallintField::Coerce(value);
    }
}

void Tx11TimeField::ReadText(bool, QString &text) const
{
    const QVariant value = NativeValue();
    text = value.isValid() ? TimeIntToFieldText(value.toInt(), !m_format24) : QString();
}

void Tx11TimeField::WriteText(const QString &text)
{
    QString colons = text;
    colons.replace(u'.', u':');
    int time = 0;
    // Unlike the date field, which tests only for blank text, this tries the reading first: blank
    // or unreadable text clears the field and shows the message.
    if (!TryReadTimeText(colons, time)) {
        Clear();
        ShowIncorrectNumber();
        return;
    }
    SetAsString(text);
}

QTime Tx11TimeField::AsTime() const
{
    const QVariant value = NativeValue();
    return value.isValid() ? TimeIntToTime(value.toInt()) : QTime();
}

void Tx11TimeField::SetAsTime(const QTime &time)
{
    // An invalid QTime is stored as null.
    SetAsVariant(time.isValid() ? QVariant(time) : QVariant());
}
