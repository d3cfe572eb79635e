/*
 * Packs dates and times of day into plain integers and converts them between the Gregorian and
 * Hijri calendars, Qt values and screen texts. Most date work decodes the integer into year, month
 * and day, then goes through GregorianDateOf, which turns a Hijri value into a real Gregorian day
 * so that Qt can do the calendar arithmetic. Results return through DateIntOf, or through ToHijri
 * when the input was Hijri. The calendar is not stored anywhere: the year range tested by
 * IsHijriDateInt alone decides it. The two calendar conversions meet in a running day number,
 * which each builds from one calendar and takes apart in the other. The functions share only
 * constant tables.
 */
#include "core/Pellix11_DateInt.h"

#include "core/Pellix11.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace {

// Day number offset between the Gregorian day count used below and the Hijri one.
constexpr qint64 kHijriDayOffset = 227015;

// The first index is the language, 0 English and 1 Arabic. The order must stay Saturday first,
// because WeekdayFromSaturday supplies the second index.
const char *const kDayNames[2][7] = {
    {"Sat.", "Sun.", "Mon.", "Tue.", "Wed.", "Thu.", "Fri."},
    {"السبت", "الأحد", "الإثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة"},
};

const char *const kGregorianMonthNames[2][12] = {
    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
     "December"},
    {"يناير", "فبراير", "مارس", "أبريل", "مايو", "يونيو", "يوليو", "أغسطس", "سبتمبر", "أكتوبر", "نوفمبر", "ديسمبر"},
};

const char *const kHijriMonthNames[2][12] = {
    {"Muharram", "Safar", "Rabei 1st", "Rabei 2nd", "Jumada 1st", "Jumada 2nd", "Rajab", "Sha'ban", "Ramadan",
     "Shawwal", "Dul-Quida", "Dul-Hija"},
    {"محرم", "صفر", "ربيع أول", "ربيع ثان", "جماد أول", "جماد ثان", "رجب", "شعبان", "رمضان", "شوال", "ذوالقعدة",
     "ذوالحجة"},
};

// Month callers pass month - 1, so month 0 of an undated value arrives as index -1 and gives an
// empty text instead of a read outside the table.
QString TableEntry(const char *const *table, int count, int index)
{
    if (index < 0 || index >= count)
        return QString();
    return QString::fromUtf8(table[index]);
}

// The Gregorian day count works on years that start in March: January and February are months
// 13 and 14 of the year before. Days of the years before year y (leap days by the 4/100/400/4000
// rule), and of the months before month m (3-14) of a year.
qint64 GregorianYearDays(qint64 y)
{
    return (1461 * y - 1460) / 4 + 2 - y / 100 + y / 400 - y / 4000;
}

// The result includes the 59 days of January and February, although the year starts in March:
// month 3 gives (918 - 324) / 10 = 59 and month 4 gives 90. So 1 March is day 60 of its year.
qint64 GregorianMonthDays(qint64 m)
{
    return (306 * m - 324) / 10;
}

// Days of the Hijri years before year y (30-year cycle of 10631 days).
qint64 HijriYearDays(qint64 y)
{
    // The added 14 decides which years of the cycle get the extra day: year 2 starts after 10645 /
    // 30 = 354 days and year 3 after 21276 / 30 = 709, so year 1 has 354 days and year 2 has 355.
    return ((y - 1) * 10631 + 14) / 30;
}

// Days of the Hijri months before month m of a year (29.5 days each, rounded).
qint64 HijriMonthDays(qint64 m)
{
    // Integer division makes the months alternate between 30 and 29 days: months 2, 3 and 4 start
    // after 30, 59 and 89 days.
    return (59 * (m - 1) + 1) / 2;
}

bool InRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

// The real Gregorian day of d (a Hijri d converted first); invalid when there is none.
QDate GregorianDateOf(int d)
{
    // A Hijri day beyond its month's end rolls into the next month here, because the conversion
    // only adds up days. A Gregorian value is passed on as it is, and QDate rejects it when there
    // is no such day.
    if (IsHijriDateInt(d))
        d = SwitchCalendar(d);
    int year = 0, month = 0, day = 0;
    DecodeDateInt(d, year, month, day);
    return QDate(year, month, day);
}

int DateIntOf(const QDate &date)
{
    return date.isValid() ? EncodeDateInt(date.year(), date.month(), date.day()) : 0;
}

int ToHijri(const QDate &date)
{
    int year = date.year(), month = date.month(), day = date.day();
    // The calendar conversions take day, month, year, while EncodeDateInt takes year, month, day.
    // All are int, so the compiler does not catch a swapped order.
    GregorianToHijri(day, month, year);
    return EncodeDateInt(year, month, day);
}

// Saturday 0 to Friday 6; Qt counts Monday 1 to Sunday 7.
int WeekdayFromSaturday(const QDate &date)
{
    // Saturday is 6 in Qt, giving 7 % 7 = 0; Sunday is 7, giving 8 % 7 = 1; Friday is 5, giving 6.
    return (date.dayOfWeek() + 1) % 7;
}

bool IsDateSeparator(QChar c)
{
    return c == u'-' || c == u'.' || c == u'/' || c == u':' || c == u'\\';
}

int WholeNumberOrZero(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// The text cut at its first two date separators; the last field is the rest of the text.
std::array<QString, 3> DateTextFields(const QString &text)
{
    std::array<QString, 3> fields;
    int field = 0;
    for (const QChar c : text) {
        // Once two separators are used up, further ones stay in the last field: "1-2-3-4" gives
        // "1", "2" and "3-4", and the last of these then reads as 0.
        if (field < 2 && IsDateSeparator(c))
            ++field;
        else
            fields[field].append(c);
    }
    return fields;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and parts
// ---------------------------------------------------------------------------------------------

int EncodeDateInt(int year, int month, int day)
{
    // Out-of-range parts wrap around instead of overflowing.
    return static_cast<int>(qint64(year) * 10000 + qint64(month) * 100 + day);
}

void DecodeDateInt(int d, int &year, int &month, int &day)
{
    year = DateIntYear(d);
    month = DateIntMonth(d);
    day = DateIntDay(d);
}

int DateIntYear(int d)
{
    return d / 10000;
}

int DateIntMonth(int d)
{
    return (d % 10000) / 100;
}

int DateIntDay(int d)
{
    return d % 100;
}

void SetDayInt(int &d, int day)
{
    d = EncodeDateInt(DateIntYear(d), DateIntMonth(d), day);
}

int EncodeTimeInt(int hour, int minute)
{
    return hour * 100 + minute;
}

void DecodeTimeInt(int t, int &hour, int &minute)
{
    hour = t / 100;
    minute = t % 100;
}

int TimeIntToMinutes(int t)
{
    int hour = 0, minute = 0;
    DecodeTimeInt(t, hour, minute);
    return hour * 60 + minute;
}

// ---------------------------------------------------------------------------------------------
// Tests
// ---------------------------------------------------------------------------------------------

bool IsValidDateInt(int d)
{
    if (d < 1)
        return false;
    int year = 0, month = 0, day = 0;
    DecodeDateInt(d, year, month, day);
    return (InRange(year, 1900, 2099) || InRange(year, 1300, 1599)) && InRange(month, 1, 12) && InRange(day, 1, 31);
}

bool IsHijriDateInt(int d)
{
    return InRange(DateIntYear(d), 1300, 1599);
}

// ---------------------------------------------------------------------------------------------
// Conversions with Qt values
// ---------------------------------------------------------------------------------------------

int DateToDateInt(const QDateTime &value)
{
    if (!value.isValid())
        return 0;
    const QDate date = value.date();
    // Years that do not fit the integer form cannot be decoded.
    if (!date.isValid() || std::abs(date.year()) > 200000)
        return 0;
    // With the year at most 200000 the result is at most 2000001231, which still fits a 32-bit int
    // (2147483647).
    return DateIntOf(date);
}

QDateTime DateIntToDate(int d)
{
    int year = 0, month = 0, day = 0;
    DecodeDateInt(d, year, month, day);
    const QDate date(year, month, day);
    if (!date.isValid())
        return QDateTime();
    return QDateTime(date, QTime(0, 0));
}

int TimeToTimeInt(const QTime &time)
{
    return time.isValid() ? EncodeTimeInt(time.hour(), time.minute()) : 0;
}

QTime TimeIntToTime(int t)
{
    int hour = 0, minute = 0;
    DecodeTimeInt(t, hour, minute);
    if (!QTime::isValid(hour, minute, 0))
        return QTime();
    return QTime(hour, minute);
}

// ---------------------------------------------------------------------------------------------
// Calendar
// ---------------------------------------------------------------------------------------------

void GregorianToHijri(int &day, int &month, int &year)
{
    qint64 y = year, m = month;
    if (m < 3) {
        m += 12;
        y -= 1;
    }
    // The day number; the first guess at the year (N / 354.36) only shortens the search.
    const qint64 n = day + GregorianYearDays(y) + GregorianMonthDays(m) - kHijriDayOffset;
    // The search only steps downwards, so the guess must not start below the answer; the 3 leaves
    // room for that. For 19 June 2022, n is 511312 and the guess is 1445; 1444 starts after day
    // 511351, so the loop ends at 1443, which starts after day 510997.
    y = n * 100 / 35436 + 3;
    qint64 t = 0;
    do {
        --y;
        t = HijriYearDays(y);
    } while (n <= t);

    // Days count from 1, so a day equal to t is still the last day of the previous period; hence
    // the searches go on while the two are equal. In the example d is 315, month 11 starts after
    // 295 days, and the result is 20/11/1443.
    qint64 d = n - t;
    m = d / 29 + 3;
    do {
        --m;
        t = HijriMonthDays(m);
    } while (d <= t);

    d -= t;
    // Month 12 has a 30th day in a 355-day year, but HijriMonthDays puts the start of a month 13
    // after day 354. Day 355 is therefore found as month 13, day 1, and becomes month 12, day 1 +
    // 29 = 30.
    if (m > 12) {
        m -= 1;
        d += 29;
    }
    day = static_cast<int>(d);
    month = static_cast<int>(m);
    year = static_cast<int>(y);
}

void HijriToGregorian(int &day, int &month, int &year)
{
    const qint64 n = HijriYearDays(year) + day + HijriMonthDays(month) + kHijriDayOffset;
    // First guesses (N / 365.25 and E / 30.6) only shorten the searches.
    qint64 y = n * 4 / 1461 + 3;
    qint64 e = 0;
    do {
        --y;
        // A remainder below 60 lies before 1 March, so the day belongs to the March-based year
        // before. For 20/11/1443, n is 738327: year 2023 leaves -195, and year 2022 leaves 170,
        // which is month 6 (starting after 151), day 19.
        e = n - GregorianYearDays(y);
    } while (e < 60);

    qint64 m = e * 10 / 306 + 3;
    qint64 t = 0;
    do {
        --m;
        t = GregorianMonthDays(m);
    } while (t >= e);

    qint64 d = e - t;
    // Months 13 and 14 are January and February, which the calendar counts in the following year.
    if (m > 12) {
        m -= 12;
        y += 1;
    }
    day = static_cast<int>(d);
    month = static_cast<int>(m);
    year = static_cast<int>(y);
}

int SwitchCalendar(int d)
{
    int year = 0, month = 0, day = 0;
    DecodeDateInt(d, year, month, day);
    if (IsHijriDateInt(d))
        HijriToGregorian(day, month, year);
    else
        GregorianToHijri(day, month, year);
    return EncodeDateInt(year, month, day);
}

int DaysInMonthInt(int d)
{
    int year = 0, month = 0, day = 0;
    DecodeDateInt(d, year, month, day);
    // The 1st replaces the day of d, so a day past the month's end does not matter. QDate gives 0
    // when the month itself is not real.
    if (!IsHijriDateInt(d))
        return QDate(year, month, 1).daysInMonth();

    const QDate first = GregorianDateOf(EncodeDateInt(year, month, 1));
    if (!first.isValid())
        return 0;
    int days = 1;
    // The length is found by walking on from the 1st until the Hijri month changes, so it agrees
    // with the conversion, including the 30th day of month 12 in long years.
    for (int step = 1; step <= 30; ++step) {
        if (DateIntMonth(ToHijri(first.addDays(step))) != month)
            break;
        ++days;
    }
    return days;
}

int IncMonthInt(int d, int months)
{
    const QDate moved = GregorianDateOf(d).addMonths(months);
    if (!moved.isValid())
        return 0;
    // The original d picks the calendar of the result, since moved is Gregorian in both cases. A
    // Hijri date may thus land on another day number: 14431120 plus 12 months is 19 June 2023,
    // which is 14441201.
    return IsHijriDateInt(d) ? ToHijri(moved) : DateIntOf(moved);
}

int IncYearInt(int d, int years)
{
    return IncMonthInt(d, years * 12);
}

void DateIntSpan(int d1, int d2, int &years, int &months, int &days)
{
    if (!IsValidDateInt(d1) || !IsValidDateInt(d2))
        return;
    years = 0;
    months = 0;
    days = 0;
    QDate earlier = GregorianDateOf(d1);
    QDate later = GregorianDateOf(d2);
    // A value such as 20220231 passes IsValidDateInt but is no real day, so it ends here with the
    // outputs already set to 0.
    if (!earlier.isValid() || !later.isValid())
        return;
    // Ordering the dates keeps wholeMonths from going negative, which would carry through the
    // division and remainder into negative parts.
    if (later < earlier)
        std::swap(earlier, later);

    // Stepping from the earlier date by the month difference lands in the later date's month,
    // so at most one step back is needed to stay on or before the later date.
    int wholeMonths = (later.year() - earlier.year()) * 12 + later.month() - earlier.month();
    // From 31 January to 1 March 2022 the difference is 2 months, but that lands on 31 March. One
    // step back gives 1 month to 28 February, and 1 day remains.
    if (earlier.addMonths(wholeMonths) > later)
        --wholeMonths;
    years = wholeMonths / 12;
    months = wholeMonths % 12;
    days = static_cast<int>(earlier.addMonths(wholeMonths).daysTo(later));
}

// ---------------------------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------------------------

QString DayName(int weekdayFromSaturday0, bool arabic)
{
    return TableEntry(kDayNames[arabic ? 1 : 0], 7, weekdayFromSaturday0);
}

QString GregorianMonthName(int month, bool arabic)
{
    return TableEntry(kGregorianMonthNames[arabic ? 1 : 0], 12, month - 1);
}

QString HijriMonthName(int month, bool arabic)
{
    return TableEntry(kHijriMonthNames[arabic ? 1 : 0], 12, month - 1);
}

// ---------------------------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------------------------

int TextToDateInt(const QString &text)
{
    const std::array<QString, 3> fields = DateTextFields(text);
    return EncodeDateInt(WholeNumberOrZero(fields[2]), WholeNumberOrZero(fields[1]), WholeNumberOrZero(fields[0]));
}

QString DateIntToLongText(int d)
{
    const QDate gregorian = GregorianDateOf(d);
    if (!gregorian.isValid())
        return QString();
    const bool arabic = IsRightToLeft();
    int year = 0, month = 0, day = 0;
    DecodeDateInt(d, year, month, day);
    const QString monthName = IsHijriDateInt(d) ? HijriMonthName(month, arabic) : GregorianMonthName(month, arabic);
    // The weekday comes from the Gregorian day, while the numbers and month name come from d
    // itself: 14431120 gives "Sun. 20 Dul-Quida, 1443" in English.
    return DayName(WeekdayFromSaturday(gregorian), arabic) + u' ' + QString::number(day) + u' ' + monthName
        + QStringLiteral(", ") + QString::number(year);
}

QString ZeroPad(qint64 value, int width)
{
    QString text = QString::number(value);
    if (width > 0) {
        // The remainder means a width of 16 pads nothing and 18 pads to 2 characters. A text
        // already longer than the target is left whole.
        const int target = width % 16;
        if (text.size() < target)
            text.prepend(QString(target - text.size(), QLatin1Char('0')));
    }
    return text;
}

QString DateIntToShownText(int d)
{
    if (d == 0)
        return QString();
    int year = 0, month = 0, day = 0;
    DecodeDateInt(d, year, month, day);
    return ZeroPad(day, 2) + u'/' + ZeroPad(month, 2) + u'/' + ZeroPad(year, 4);
}

int ShownTextToDateInt(const QString &text)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return 0;
    // The digit test matters as much as the length: "1/1/2027" also has eight characters and must
    // go on to be split into fields.
    if (typed.size() == 8 && std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isDigit(); }))
        return WholeNumberOrZero(typed);
    const std::array<QString, 3> fields = DateTextFields(typed);
    // Only a first field of exactly four characters means year first; anything else is read as
    // day, month, year.
    if (fields[0].size() != 4)
        return TextToDateInt(typed);
    return EncodeDateInt(WholeNumberOrZero(fields[0]), WholeNumberOrZero(fields[1]), WholeNumberOrZero(fields[2]));
}

QString TimeIntToFieldText(int t, bool use12Hour)
{
    int hour = 0, minute = 0;
    DecodeTimeInt(t, hour, minute);
    if (!use12Hour)
        return ZeroPad(hour, 2) + u':' + ZeroPad(minute, 2);

    const bool pm = hour >= 12;
    QString mark;
    if (IsRightToLeft())
        mark = pm ? QStringLiteral(" م") : QStringLiteral(" ص");
    else
        mark = pm ? QStringLiteral(" pm") : QStringLiteral(" am");
    // Both midnight and noon show as 12: 30 becomes "12:30 am", 1200 becomes "12:00 pm" and 1330
    // becomes "01:30 pm".
    const int shown = hour > 12 ? hour - 12 : (hour == 0 ? 12 : hour);
    return ZeroPad(shown, 2) + u':' + ZeroPad(minute, 2) + mark;
}
