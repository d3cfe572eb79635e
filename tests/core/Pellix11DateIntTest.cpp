/*
 * Checks the arithmetic on dates and times held as plain integers: a date is year * 10000 + month
 * * 100 + day and a time is hours * 100 + minutes, so 19 June 2022 is 20220619 and half past one
 * in the afternoon is 1330. Gregorian and Hijri dates share this form and are told apart by the
 * year, so many tables mix both. The tests go from taking values apart, through Qt types and
 * calendar conversion, to month steps, spans and texts. Texts whose language follows the reading
 * order are checked inside a scope object that sets it.
 */
#include <gtest/gtest.h>

#include "core/Pellix11_DateInt.h"
#include "support/TestSupport.h"

#include <QDate>

#include <limits>

namespace {

// ---------------------------------------------------------------------------------------------
// Parts and validity
// ---------------------------------------------------------------------------------------------

TEST(DateIntParts, DecodeSetDayAndMinutes)
{
    int year = 0, month = 0, day = 0;
    DecodeDateInt(14431120, year, month, day);
    EXPECT_EQ(year, 1443);
    EXPECT_EQ(month, 11);
    EXPECT_EQ(day, 20);

    // SetDayInt changes its argument in place and leaves year and month alone: 20220619 with day 1
    // becomes 20220601.
    int d = 20220619;
    SetDayInt(d, 1);
    EXPECT_EQ(d, 20220601);

    // The last two digits are minutes, not hundredths: 1330 is 13 hours and 30 minutes, which is
    // 810 minutes. A value below 100 has no hour part, so 5 is five past midnight.
    EXPECT_EQ(TimeIntToMinutes(1330), 13 * 60 + 30);
    EXPECT_EQ(TimeIntToMinutes(5), 5);
}

TEST(DateIntValidity, YearMonthAndDayBounds)
{
    // The check is coarse on purpose of the table: a month must be 1 to 12 and a day 1 to 31,
    // without regard to the length of the month, so 20220231 passes. Gregorian years run from 1900
    // to 2099 and Hijri years from 1300 to 1599. An invalid value is not Hijri either, as 12991230
    // shows.
    const struct
    {
        int d;
        bool valid;
        bool hijri;
    } cases[] = {
        {19000101, true, false},
        {20991231, true, false},
        {18991231, false, false},
        {21000101, false, false},
        {13000101, true, true},
        {14991230, true, true},
        {15000101, true, true},
        {12991230, false, false},
        // The Hijri twin of 31 December 2099 is a date; the range ends before Gregorian years begin.
        {15231019, true, true},
        {15991230, true, true},
        {16000101, false, false},
        {20220231, true, false},
        {20220001, false, false},
        {20221301, false, false},
        {20220600, false, false},
        {20220632, false, false},
        {0, false, false},
        {-20220619, false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsValidDateInt(c.d), c.valid) << c.d;
        EXPECT_EQ(IsHijriDateInt(c.d), c.hijri) << c.d;
    }
}

// ---------------------------------------------------------------------------------------------
// Qt values
// ---------------------------------------------------------------------------------------------

TEST(DateIntQtValues, DatesConvertAndFailToInvalid)
{
    // Conversion to a Qt value is stricter than IsValidDateInt: 20220231 passes that test but has
    // no real day behind it, so the result here is an invalid QDateTime. A caller that needs a
    // real day has to check the result.
    EXPECT_EQ(DateIntToDate(20220619), QDateTime(QDate(2022, 6, 19), QTime(0, 0)));
    EXPECT_FALSE(DateIntToDate(20220231).isValid());
    EXPECT_FALSE(DateIntToDate(0).isValid());

    // The time of day is dropped, not rounded: one second before midnight still belongs to the
    // 19th.
    EXPECT_EQ(DateToDateInt(QDateTime(QDate(2022, 6, 19), QTime(23, 59, 59))), 20220619);
    EXPECT_EQ(DateToDateInt(QDateTime()), 0);
}

TEST(DateIntQtValues, TimesConvertAndFailToInvalid)
{
    // Seconds are cut off, so 13:30:45 becomes 13 * 100 + 30 = 1330.
    EXPECT_EQ(TimeToTimeInt(QTime(13, 30, 45)), 1330);
    EXPECT_EQ(TimeToTimeInt(QTime(0, 5)), 5);
    // An invalid QTime gives 0, which is also the value of midnight, so the integer alone can't
    // tell the two apart.
    EXPECT_EQ(TimeToTimeInt(QTime()), 0);

    EXPECT_EQ(TimeIntToTime(1330), QTime(13, 30));
    EXPECT_EQ(TimeIntToTime(0), QTime(0, 0));
    // One bad value for each way to fail: hour 24, minute 60 and a negative number.
    for (const int bad : {2400, 1360, -5})
        EXPECT_FALSE(TimeIntToTime(bad).isValid()) << bad;
}

// ---------------------------------------------------------------------------------------------
// Hijri calendar
// ---------------------------------------------------------------------------------------------

TEST(HijriCalendar, AnchorsConvertBothWays)
{
    // Known pairs, each checked in both directions. They include the first days of the Hijri years
    // 1300 and 1500 and the last day of 2099, so both edges of the Gregorian range are covered.
    const struct
    {
        int gregorian;
        int hijri;
    } cases[] = {
        {20220619, 14431120}, // 20 Dul-Quida 1443
        {19000101, 13170829}, // 29 Sha'ban 1317
        {20761127, 15000101}, // 1 Muharram 1500
        {18821111, 13000101}, // 1 Muharram 1300, outside the Gregorian range
        {20991231, 15231019},
    };
    for (const auto &c : cases) {
        int year = 0, month = 0, day = 0;
        DecodeDateInt(c.gregorian, year, month, day);
        // The converters work in place and take day, month, year, the reverse of the order in
        // DecodeDateInt and EncodeDateInt. All are plain int, so the compiler won't notice swapped
        // arguments.
        GregorianToHijri(day, month, year);
        EXPECT_EQ(EncodeDateInt(year, month, day), c.hijri) << c.gregorian;
        // SwitchCalendar takes the direction from the value itself. It also converts 18821111,
        // which lies before 1900 and so fails IsValidDateInt, to 13000101.
        EXPECT_EQ(SwitchCalendar(c.gregorian), c.hijri) << c.gregorian;

        DecodeDateInt(c.hijri, year, month, day);
        HijriToGregorian(day, month, year);
        EXPECT_EQ(EncodeDateInt(year, month, day), c.gregorian) << c.hijri;
    }
    // Every Gregorian date's twin is a Hijri date, the last day of 2099's too.
    EXPECT_TRUE(IsHijriDateInt(SwitchCalendar(20761127)));
    // The twin is 15231019, a year above 1500, so the Hijri range must reach past that year for
    // this to hold.
    EXPECT_TRUE(IsHijriDateInt(SwitchCalendar(20991231)));
    EXPECT_EQ(SwitchCalendar(14431120), 20220619);
}

TEST(HijriCalendar, EveryDayOf1900To2099RoundTripsAndFollowsTheDayBefore)
{
    // Zero stands for "no day before yet" and skips the neighbour check on the first round.
    int previousHijri = 0;
    for (QDate date(1900, 1, 1); date <= QDate(2099, 12, 31); date = date.addDays(1)) {
        int year = date.year(), month = date.month(), day = date.day();
        GregorianToHijri(day, month, year);
        const int hijri = EncodeDateInt(year, month, day);

        // This overwrites year, month and day with the Gregorian date, so the Hijri value has to
        // be encoded before it.
        HijriToGregorian(day, month, year);
        ASSERT_EQ(QDate(year, month, day), date) << hijri;

        if (previousHijri != 0) {
            int py = 0, pm = 0, pd = 0;
            DecodeDateInt(previousHijri, py, pm, pd);
            // After month 12 the next month is month 1 of the following year: from 14431229 the
            // expected start is 14440101.
            const int nextMonthStart = pm < 12 ? EncodeDateInt(py, pm + 1, 1) : EncodeDateInt(py + 1, 1, 1);
            // Two successors are allowed because a Hijri month has 29 or 30 days. After day 29
            // either day 30 or the first of the next month may follow; after day 30 only the first
            // may, and before day 29 only the next day. A skipped or repeated day fails both
            // conditions.
            const bool nextDay = pd < 30 && hijri == EncodeDateInt(py, pm, pd + 1);
            const bool nextMonth = pd >= 29 && hijri == nextMonthStart;
            ASSERT_TRUE(nextDay || nextMonth) << previousHijri << " then " << hijri;
        }
        previousHijri = hijri;
    }
}

TEST(HijriCalendar, ValuesOutsideBothRangesStillGiveAnAnswer)
{
    // Meaningless input must end the conversion loops and give a number, not hang or fail.
    for (const int d : {0, -1, 99991231, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        // The results are ignored: returning at all is what counts here. The nested call feeds the
        // output of one conversion into the other, so odd intermediate values are tried too.
        SwitchCalendar(d);
        SwitchCalendar(SwitchCalendar(d));
        DaysInMonthInt(d);
        IncMonthInt(d, 1);
    }
    // Day 40 and month 20 don't exist, yet the converter must still land on a real Gregorian day.
    // Which day it is stays open.
    int day = 40, month = 20, year = 1400;
    HijriToGregorian(day, month, year);
    EXPECT_TRUE(QDate(year, month, day).isValid());
}

TEST(HijriCalendar, DaysInMonth)
{
    // The pair of Februaries tests the leap year, 28 days in 2023 and 29 in 2024. 14431101 and
    // 14431120 give the same 30, since the day part plays no role in the length of the month.
    const struct
    {
        int d;
        int days;
    } cases[] = {
        {20230215, 28}, {20240210, 29}, {20220131, 31}, {20220430, 30},
        {14431101, 30}, {14431201, 29}, {14431120, 30}, {14430101, 30},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DaysInMonthInt(c.d), c.days) << c.d;
}

TEST(HijriCalendar, EveryMonthHas29Or30DaysAndEveryYear354Or355)
{
    // These are the same years IsHijriDateInt accepts, so each month a valid Hijri date can name
    // is covered. Six months of 30 days and six of 29 make 354; one more long month makes 355.
    for (int year = 1300; year <= 1599; ++year) {
        int yearDays = 0;
        for (int month = 1; month <= 12; ++month) {
            const int days = DaysInMonthInt(EncodeDateInt(year, month, 1));
            ASSERT_TRUE(days == 29 || days == 30) << year << "-" << month << ": " << days;
            yearDays += days;
        }
        ASSERT_TRUE(yearDays == 354 || yearDays == 355) << year << ": " << yearDays;
    }
}

// ---------------------------------------------------------------------------------------------
// Month steps and spans
// ---------------------------------------------------------------------------------------------

TEST(DateIntMonthSteps, IncMonthAndIncYearClampTheDay)
{
    // A day the target month lacks is moved back to its last day: 20240131 plus one month is
    // 20240229. A Hijri date steps by Gregorian months: 14430101 is 9 August 2021, twelve months
    // later is 9 August 2022, and that is 14440112, not 14440101. A date without a real day, such
    // as 20220231, gives 0.
    const struct
    {
        int d;
        int months;
        int expected;
    } cases[] = {
        {20240131, 1, 20240229}, {20230131, 1, 20230228},  {20221231, 1, 20230131},  {20220315, -3, 20211215},
        {20220619, 0, 20220619}, {20240229, 12, 20250228}, {20220331, -1, 20220228}, {14430101, 12, 14440112},
        {14430101, 1, 14430202}, {20220231, 1, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IncMonthInt(c.d, c.months), c.expected) << c.d << " + " << c.months;

    // 29 February survives a step of four years because 2028 is a leap year as well, but is moved
    // back to the 28th after one year.
    EXPECT_EQ(IncYearInt(20240229, 1), 20250228);
    EXPECT_EQ(IncYearInt(20240229, 4), 20280229);
    EXPECT_EQ(IncYearInt(14430101, 1), 14440112);
}

TEST(DateIntSpanTest, WholeMonthsFromTheEarlierDateThenDays)
{
    // Whole months are counted from the earlier date with the same clamping as IncMonthInt, and
    // the days left over come last. From 20220131 one month leads to 28 February, and one more day
    // to 20220301, hence 0, 1, 1. The order of the two dates doesn't matter. Hijri dates are
    // measured in Gregorian months too: 9 August 2021 plus 11 months is 9 July 2022, and 20 days
    // more make 29 July.
    const struct
    {
        int d1;
        int d2;
        int years;
        int months;
        int days;
    } cases[] = {
        {20220131, 20220301, 0, 1, 1},   {20220301, 20220131, 0, 1, 1},
        {20220331, 20220401, 0, 0, 1},   {20220401, 20220331, 0, 0, 1},
        {20220131, 20220201, 0, 0, 1},   {20220215, 20220301, 0, 0, 14},
        {20220619, 20220619, 0, 0, 0},   {20211231, 20220101, 0, 0, 1},
        {20210115, 20230320, 2, 2, 5},   {20200229, 20240229, 4, 0, 0},
        {20200229, 20230301, 3, 0, 1},   {20220131, 20220228, 0, 1, 0},
        {14430101, 14440101, 0, 11, 20}, // 9 Aug 2021 to 29 Jul 2022
        {14430101, 20220809, 1, 0, 0},   {20220809, 14430101, 1, 0, 0},
        {20220231, 20220301, 0, 0, 0}, // passes the validity test but is no real day
    };
    for (const auto &c : cases) {
        // Starting from -1 proves that the zeros expected in several rows were written by the
        // call, including the row with 20220231.
        int years = -1, months = -1, days = -1;
        DateIntSpan(c.d1, c.d2, years, months, days);
        EXPECT_EQ(years, c.years) << c.d1 << " to " << c.d2;
        EXPECT_EQ(months, c.months) << c.d1 << " to " << c.d2;
        EXPECT_EQ(days, c.days) << c.d1 << " to " << c.d2;
    }
}

TEST(DateIntSpanTest, InvalidDateLeavesTheOutputsUntouched)
{
    // One invalid date on either side is enough to leave the outputs alone. The caller therefore
    // has to give them values before the call.
    const int pairs[][2] = {{20220619, 0}, {18991231, 20220619}, {20220619, 20221301}};
    for (const auto &pair : pairs) {
        int years = 7, months = 8, days = 9;
        DateIntSpan(pair[0], pair[1], years, months, days);
        EXPECT_EQ(years, 7) << pair[0] << " to " << pair[1];
        EXPECT_EQ(months, 8) << pair[0] << " to " << pair[1];
        EXPECT_EQ(days, 9) << pair[0] << " to " << pair[1];
    }
}

// ---------------------------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------------------------

TEST(DateIntTexts, TextToDateIntReadsDayMonthYear)
{
    // A field that isn't a number counts as 0 and the rest is still put together: "x-6-2022" gives
    // 2022 * 10000 + 6 * 100 + 0 = 20220600. No century is added, so year 22 gives 220605, and a
    // missing year leaves only 605. The result may thus be invalid and needs its own check.
    const struct
    {
        const char *text;
        int expected;
    } cases[] = {
        {"5/6/2022", 20220605},
        {"x-6-2022", 20220600},
        {"19.6.2022", 20220619},
        {"19:6:2022", 20220619},
        {"19\\6\\2022", 20220619},
        {"19-6/2022", 20220619},
        {"20-11-1443", 14431120},
        {"5/6/22", 220605},
        {"5-6", 605},
        {"", 0},
        {"1-2-3-4", 201}, // the year field is "3-4"
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextToDateInt(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(DateIntTexts, LongTextInBothReadingOrders)
{
    // Both the day and the month name follow the reading order, while the month table follows the
    // calendar of the date. A value with no real day gives an empty text.
    const struct
    {
        int d;
        bool rightToLeft;
        const char *expected;
    } cases[] = {
        {20220619, false, "Sun. 19 June, 2022"},      {20220619, true, "الأحد 19 يونيو, 2022"},
        {20220101, false, "Sat. 1 January, 2022"},    {20221230, true, "الجمعة 30 ديسمبر, 2022"},
        {14431120, false, "Sun. 20 Dul-Quida, 1443"}, {14431120, true, "الأحد 20 ذوالقعدة, 1443"},
        {14430901, false, "Sat. 1 Ramadan, 1443"},    {20220231, false, ""},
    };
    for (const auto &c : cases) {
        // DateIntToLongText has no language argument, so this object must stay alive until the
        // check below has run.
        vhtest::ReadingOrderScope order(c.rightToLeft);
        EXPECT_EQ(DateIntToLongText(c.d), QString::fromUtf8(c.expected)) << c.d;
    }
}

TEST(DateIntTexts, NameTablesAndOutOfRange)
{
    // Days count from 0 for Saturday to 6 for Friday, but months count from 1. These functions
    // take the language as an argument, and an index outside the table gives an empty text.
    EXPECT_EQ(DayName(0, false), QStringLiteral("Sat."));
    EXPECT_EQ(DayName(6, true), QStringLiteral("الجمعة"));
    EXPECT_EQ(GregorianMonthName(12, false), QStringLiteral("December"));
    EXPECT_EQ(GregorianMonthName(1, true), QStringLiteral("يناير"));
    EXPECT_EQ(HijriMonthName(8, false), QStringLiteral("Sha'ban"));
    EXPECT_EQ(HijriMonthName(12, true), QStringLiteral("ذوالحجة"));
    EXPECT_TRUE(DayName(7, false).isEmpty());
    EXPECT_TRUE(GregorianMonthName(0, true).isEmpty());
    EXPECT_TRUE(HijriMonthName(13, false).isEmpty());
}

TEST(DateIntTexts, ZeroPad)
{
    // Padding adds zeros but doesn't cut, so 123 stays whole at width 2. The rows fit a width
    // taken modulo 16: 18 acts as 2 and gives "05", 16 acts as 0 and gives "5". The sign counts as
    // a character: "-7" at width 3 gets one zero.
    const struct
    {
        qint64 value;
        int width;
        const char *expected;
    } cases[] = {
        {7, 2, "07"},   {123, 2, "123"},
        {5, 18, "05"},  {5, 16, "5"},
        {3, 4, "0003"}, {42, 0, "42"},
        {42, -4, "42"}, {-5, 2, "-5"},
        {-7, 3, "0-7"}, // zeros go in front of the sign
        {0, 3, "000"},  {1234567890123LL, 2, "1234567890123"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZeroPad(c.value, c.width), QString::fromUtf8(c.expected)) << c.value << " width " << c.width;
}

// One form in both reading orders, and what a user types into a date field read back: the
// shown form, the forms users type, and a stored date's eight digits.
TEST(DateIntTexts, ShownTextInBothReadingOrdersAndReadBack)
{
    const struct
    {
        int d;
        const char *shown;
    } shown[] = {
        {20220619, "19/06/2022"},
        {20221205, "05/12/2022"},
        {14431120, "20/11/1443"},
        {0, ""},
    };
    for (const bool rightToLeft : {false, true}) {
        vhtest::ReadingOrderScope order(rightToLeft);
        for (const auto &c : shown) {
            EXPECT_EQ(DateIntToShownText(c.d), QString::fromUtf8(c.shown)) << c.d;
            // The round trip must hold in both reading orders, also for 0, which is shown as an
            // empty text and read back as 0.
            EXPECT_EQ(ShownTextToDateInt(DateIntToShownText(c.d)), c.d) << c.d;
        }
    }
    // Unlike the day-first rows above them, "2022/06/19" and "2027-1-1" start with the year and
    // are still read correctly. Blanks around the text are ignored. An unreadable day isn't
    // refused: "x/6/2022" gives 20220600, which IsValidDateInt turns down afterwards.
    const struct
    {
        const char *typed;
        int d;
    } typed[] = {
        {"19/06/2022", 20220619},
        {"19-6-2022", 20220619},
        {"1.1.2027", 20270101},
        {" 5/12/2022 ", 20221205},
        {"2022/06/19", 20220619},
        {"2027-1-1", 20270101},
        {"20280320", 20280320},
        {"", 0},
        {"   ", 0},
        {"x/6/2022", 20220600},
        {"20-11-1443", 14431120},
    };
    for (const auto &c : typed)
        EXPECT_EQ(ShownTextToDateInt(QString::fromUtf8(c.typed)), c.d) << c.typed;
}

TEST(DateIntTexts, TimeFieldText)
{
    // On the 12-hour clock hours 0 and 12 both show as 12, so 5 is "12:05 am" and 1200 is "12:00
    // pm", while 1330 becomes 13 - 12 = 1, padded to "01:30". The reading order changes only the
    // morning and afternoon marks; the 24-hour form is the same in both.
    const struct
    {
        int t;
        bool use12Hour;
        bool rightToLeft;
        const char *expected;
    } cases[] = {
        {1330, false, false, "13:30"},   {5, false, false, "00:05"},      {1330, false, true, "13:30"},
        {1330, true, false, "01:30 pm"}, {5, true, false, "12:05 am"},    {1200, true, false, "12:00 pm"},
        {1159, true, false, "11:59 am"}, {2359, true, false, "11:59 pm"}, {1330, true, true, "01:30 م"},
        {900, true, true, "09:00 ص"},    {0, true, true, "12:00 ص"},
    };
    for (const auto &c : cases) {
        vhtest::ReadingOrderScope order(c.rightToLeft);
        EXPECT_EQ(TimeIntToFieldText(c.t, c.use12Hour), QString::fromUtf8(c.expected))
            << c.t << (c.use12Hour ? " 12-hour" : " 24-hour") << (c.rightToLeft ? " rtl" : "");
    }
}

} // namespace
