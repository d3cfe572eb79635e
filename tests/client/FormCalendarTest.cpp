// The calendar dialog: where a month sits in the grid (Gregorian and Hijri), the typing rules,
// the date OK gives (never a day its month lacks), the calendar PickDate returns, and the dialog
// itself offscreen. With VH_SCREENSHOT_DIR set, the dialog is saved there in each language.

#include "client/Form_Calendar.h"
#include "core/Pellix11_DateInt.h"
#include "support/ClientTestSupport.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCalendar>
#include <QDate>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// ---------------------------------------------------------------------------------------------
// Conversions the dialog relies on: known days of the arithmetic Hijri calendar on its
// astronomical epoch (a Thursday), which Qt's Islamic civil calendar (a Friday epoch) reaches
// one day later
// ---------------------------------------------------------------------------------------------

struct ConversionCase
{
    const char *name;
    // Dates are whole numbers, year * 10000 + month * 100 + day, so 20220619 is 19 June 2022. The
    // Hijri dates are packed the same way.
    int gregorian;
    int hijri;
};

// Several neighbouring rows are consecutive days across a Hijri month or year end, such as
// 14440930 and 14441001 for 20 and 21 April 2023. A conversion that is one day off, or gives a
// month the wrong length, fails on them.
const ConversionCase kConversions[] = {
    {"20 Dhu al-Qa'da 1443 (Sunday 19 June 2022)", 20220619, 14431120},
    {"1 Muharram 1444", 20220729, 14440101},
    {"1 Ramadan 1444", 20230322, 14440901},
    {"30 Ramadan 1444, a 30-day month", 20230420, 14440930},
    {"1 Shawwal 1444 after it", 20230421, 14441001},
    {"29 Dhu al-Hijja 1444, the end of a common year", 20230717, 14441229},
    {"1 Muharram 1445 after it", 20230718, 14450101},
    {"29 February 2024", 20240229, 14450820},
    {"30 Dhu al-Hijja 1445, the end of a leap year", 20240706, 14451230},
    {"1 Muharram 1446", 20240707, 14460101},
};

TEST(FormCalendarConversion, SwitchingTheCalendarGoesBothWays)
{
    const QCalendar civil(QCalendar::System::IslamicCivil);
    for (const ConversionCase &c : kConversions) {
        SCOPED_TRACE(c.name);
        const QDate day(c.gregorian / 10000, c.gregorian / 100 % 100, c.gregorian % 100);
        // The extra day bridges the two epochs. For 29 July 2022 Qt is asked about 30 July and
        // answers 1 Muharram 1444, the date the dialog must show for the 29th.
        const QCalendar::YearMonthDay parts = civil.partsFromDate(day.addDays(1));
        EXPECT_EQ(parts.year * 10000 + parts.month * 100 + parts.day, c.hijri) << "the reference itself";

        TTFormCalendar dialog;
        dialog.SetHijri(false);
        dialog.SetCurrentDate(c.gregorian);
        // ChooseCalendar converts the date the dialog holds; switching back must then return to
        // the starting day without drift.
        dialog.ChooseCalendar(true);
        EXPECT_EQ(dialog.CurrentDate(), c.hijri);
        dialog.ChooseCalendar(false);
        EXPECT_EQ(dialog.CurrentDate(), c.gregorian);
    }
}

// ---------------------------------------------------------------------------------------------
// Month layout
// ---------------------------------------------------------------------------------------------

struct LayoutCase
{
    const char *name;
    int date;
    // The column of the month's first day, then its number of days. Columns run from 1 for
    // Saturday to 7 for Friday.
    TCalendarMonth layout;
};

TEST(FormCalendarLayout, FirstColumnAndLength)
{
    // The day within the month plays no part: 20230415 gives the column of 1 April. For Dhu
    // al-Hijja 1444, the 29th is 17 July 2023, so the month begins on 19 June, a Monday, which is
    // column 3.
    const LayoutCase cases[] = {
        {"month starting on a Saturday", 20230415, {1, 30}},
        {"31-day month starting on a Friday", 20240301, {7, 31}},
        {"leap February starting on a Thursday", 20240210, {6, 29}},
        {"plain February starting on a Wednesday", 20230201, {5, 28}},
        {"30-day Hijri month (Ramadan 1444 starts on a Wednesday)", 14440915, {5, 30}},
        {"29-day Hijri month (Shawwal 1444 starts on a Friday)", 14441010, {7, 29}},
        {"Dhu al-Hijja of a common Hijri year", 14441201, {3, 29}},
        {"Dhu al-Hijja of a Hijri leap year (1445 starts on a Friday)", 14451201, {7, 30}},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The function is given just the number, so whether the month is Hijri or Gregorian has to
        // follow from the year in it.
        EXPECT_EQ(CalendarMonthLayout(c.date), c.layout);
    }
}

TEST(FormCalendarLayout, CellsOfA31DayMonthStartingOnFriday)
{
    // Six blank cells come before day 1, so the day in a cell is (week - 1) * 7 + column - 6. Week
    // 6, column 2 gives 35 + 2 - 6 = 31. Blanks and days together take 37 cells, more than five
    // weeks hold, hence the sixth row.
    const TCalendarMonth month{7, 31};
    for (int column = 1; column <= 6; ++column)
        EXPECT_EQ(CalendarDayAt(month, 1, column), 0) << "W1" << column;
    EXPECT_EQ(CalendarDayAt(month, 1, 7), 1);
    EXPECT_EQ(CalendarDayAt(month, 6, 2), 31);
    // These cells would count on to 32 and beyond; a cell outside the month gives 0, just like the
    // blanks before day 1.
    for (int column = 3; column <= 7; ++column)
        EXPECT_EQ(CalendarDayAt(month, 6, column), 0) << "W6" << column;
    // W, then week, then column. The dialog tests find the day buttons by these names.
    EXPECT_EQ(CalendarButtonName(6, 2), QStringLiteral("W62"));
}

// ---------------------------------------------------------------------------------------------
// Typing and OK
// ---------------------------------------------------------------------------------------------

TEST(FormCalendarTyping, EachEditsRule)
{
    struct Case
    {
        const char *name;
        char edit; // d, m, y
        const char *typed;
        bool hijri;
        // The text the box should hold afterwards, and whether the focus moves on to the next box.
        TCalendarTyped expected;
    };
    // A bad day falls back to 1, but a bad month or year falls back to the current one. A valid
    // two-digit day or month moves on, while a year does not, even when complete. Incomplete years
    // are left alone so that typing can continue.
    const Case cases[] = {
        {"one day digit waits", 'd', "3", false, {"3", false}},
        {"two day digits move on", 'd', "31", false, {"31", true}},
        {"day 00 becomes 1", 'd', "00", false, {"1", false}},
        {"day 32 becomes 1", 'd', "32", false, {"1", false}},
        {"one month digit waits", 'm', "1", false, {"1", false}},
        {"month 12 moves on", 'm', "12", false, {"12", true}},
        {"month 13 restores the current month", 'm', "13", false, {"4", false}},
        {"three year digits wait", 'y', "205", false, {"205", false}},
        {"Gregorian 2049 stays", 'y', "2049", false, {"2049", false}},
        {"Gregorian 2050 restores the current year", 'y', "2050", false, {"2023", false}},
        {"Gregorian 1910 restores the current year", 'y', "1910", false, {"2023", false}},
        {"Hijri 1482 stays", 'y', "1482", true, {"1482", false}},
        {"Hijri 1483 restores the current year", 'y', "1483", true, {"2023", false}},
        {"a Gregorian year in a Hijri calendar", 'y', "2023", true, {"2023", false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString typed = QString::fromLatin1(c.typed);
        // Month 4 and year 2023 are passed as the current values, which is why a refused year
        // reads 2023 even in the Hijri cases.
        const TCalendarTyped got = c.edit == 'd' ? CalendarDayTyped(typed)
            : c.edit == 'm'                      ? CalendarMonthTyped(typed, 4)
                                                 : CalendarYearTyped(typed, 2023, c.hijri);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(FormCalendarTyping, DigitsAndEditingKeysGoIn)
{
    const struct
    {
        const char *name;
        QChar key;
        bool accepted;
    } cases[] = {
        {"a digit", QLatin1Char('7'), true},
        {"Backspace", QChar(0x08), true},
        {"Delete", QChar(0x7f), true},
        {"Ctrl+A", QChar(0x01), true},
        {"a letter", QLatin1Char('a'), false},
        {"a minus sign", QLatin1Char('-'), false},
        {"an Arabic-Indic digit", QChar(0x0663), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CalendarKeyAccepted(c.key), c.accepted);
    }
}

TEST(FormCalendarOk, NeverADayItsMonthLacks)
{
    struct Case
    {
        const char *name;
        const char *year;
        const char *month;
        const char *day;
        // Supplies the year or month when the typed one cannot be used.
        int current;
        bool hijri;
        int expected;
    };
    // Year and month are settled before the day is limited, because the month's length depends on
    // both. Year "20" with current date 20240210 becomes 2024, a leap year, so the 29th of
    // February stays. A day of 0 or an empty one becomes the first of the month.
    const Case cases[] = {
        {"a real day stays", "2023", "4", "17", 20230401, false, 20230417},
        {"31 in a 30-day month", "2023", "4", "31", 20230401, false, 20230430},
        {"30 February of a plain year", "2023", "2", "30", 20230201, false, 20230228},
        {"29 February of a leap year stays", "2024", "2", "29", 20240201, false, 20240229},
        {"29 February of a plain year", "2023", "2", "29", 20230201, false, 20230228},
        {"30 in a 29-day Hijri month", "1444", "10", "30", 14441001, true, 14441029},
        {"30 in a 30-day Hijri month stays", "1444", "9", "30", 14440901, true, 14440930},
        {"day 0", "2023", "4", "0", 20230410, false, 20230401},
        {"empty day", "2023", "4", "", 20230410, false, 20230401},
        {"month 0 keeps the current month", "2023", "0", "31", 20230310, false, 20230331},
        {"year out of range keeps the current year", "20", "2", "29", 20240210, false, 20240229},
        {"Gregorian year in a Hijri calendar", "2023", "9", "30", 14440901, true, 14440930},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            CalendarOkDate(QLatin1String(c.year), QLatin1String(c.month), QLatin1String(c.day), c.current, c.hijri),
            c.expected);
    }
}

TEST(FormCalendarPickDate, StartAndResultCalendars)
{
    // Today is passed in as a fixed date, so the results do not depend on the clock.
    const int today = 20230322;
    EXPECT_EQ(CalendarStartDate(0, false, today), today);
    EXPECT_EQ(CalendarStartDate(0, true, today), 14440901) << "today in Hijri";
    EXPECT_EQ(CalendarStartDate(20220730, true, today), 20220730) << "a given day is shown as it is";
    // A field holding no real day (typed over) opens on today.
    for (const int typed : {7, 202671216, 20220231, 20221301, 18991231})
        EXPECT_EQ(CalendarStartDate(typed, false, today), today) << typed;
    struct Case
    {
        const char *name;
        int picked;
        // The calendar asked for, not the one picked in. The picked date's own calendar has to be
        // read from its year.
        bool hijri;
        int expected;
    };
    // A conversion is due only when the two calendars differ; the last two cases must come back
    // unchanged.
    const Case cases[] = {
        {"Hijri picked, Gregorian asked", 14440901, false, 20230322},
        {"Hijri 30th picked, Gregorian asked", 14440930, false, 20230420},
        {"Gregorian picked, Hijri asked", 20230322, true, 14440901},
        {"Hijri picked, Hijri asked", 14440901, true, 14440901},
        {"Gregorian picked, Gregorian asked", 20230322, false, 20230322},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CalendarResultDate(c.picked, c.hijri), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// The dialog
// ---------------------------------------------------------------------------------------------

template <typename T>
T *child(const QWidget &parent, const char *name)
{
    // Searches children at any depth by object name, so renaming a widget in the dialog breaks
    // these tests. A fatal assertion cannot be used in a function that returns a value; a missing
    // widget is reported by name and null is returned.
    T *found = parent.findChild<T *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// A Gregorian dialog shown offscreen in a temporary program folder.
class CalendarDialog : public ::testing::Test
{
protected:
    void Open(int date)
    {
        dialog.SetHijri(false);
        dialog.SetCurrentDate(date);
        dialog.show();
        // The checks that follow compare geometry and send input, so the window has to be up
        // first.
        ASSERT_TRUE(vhtest::WaitUntil([&] { return dialog.isVisible(); }));
    }

    // Members are built in this order and destroyed in reverse, so the temporary folder and the
    // setup exist before the dialog and outlast it.
    vhtest::TraceLogScope folder;
    vhtest::ClientSetupScope setup;
    TTFormCalendar dialog;
};

TEST_F(CalendarDialog, DrawsTheMonthAndStepsThroughIt)
{
    Open(20240315);

    // March 2024 begins on a Friday, so the cell before it is blank and cannot be clicked.
    EXPECT_EQ(child<QToolButton>(dialog, "W16")->text(), QString());
    EXPECT_FALSE(child<QToolButton>(dialog, "W16")->isEnabled());
    EXPECT_EQ(child<QToolButton>(dialog, "W17")->text(), QStringLiteral("1"));
    EXPECT_EQ(child<QToolButton>(dialog, "W62")->text(), QStringLiteral("31"));
    EXPECT_FALSE(child<QToolButton>(dialog, "W63")->isEnabled());
    EXPECT_EQ(child<QLabel>(dialog, "Caption")->text(), QStringLiteral("15/03/2024"));
    // With six blanks in front, the 15th is cell 21, the last one of week 3.
    const QToolButton *fifteenth = child<QToolButton>(dialog, "W37");
    EXPECT_EQ(fifteenth->text(), QStringLiteral("15"));
    // The frame stands one pixel outside the button on each side.
    EXPECT_EQ(child<QFrame>(dialog, "Box")->geometry(), fifteenth->geometry().adjusted(-1, -1, 1, 1));

    dialog.StepMonth(-1); // 15 February 2024
    EXPECT_EQ(dialog.CurrentDate(), 20240215);
    EXPECT_EQ(child<QToolButton>(dialog, "W16")->text(), QStringLiteral("1"));
    EXPECT_EQ(child<QLineEdit>(dialog, "edtMonth")->text(), QStringLiteral("2"));
    // Stepping keeps the day of the month: the 15th stays the 15th through both steps.
    dialog.StepYear(1);
    EXPECT_EQ(dialog.CurrentDate(), 20250215);

    // Chooses the Hijri calendar by its radio button. The table above puts 1 Muharram 1446 at 7
    // July 2024, so February 2025 falls in 1446.
    child<QRadioButton>(dialog, "G1")->click();
    EXPECT_TRUE(dialog.Hijri());
    EXPECT_EQ(dialog.CurrentDate(), SwitchCalendar(20250215));
    EXPECT_EQ(child<QLineEdit>(dialog, "edtYear")->text(), QStringLiteral("1446"));
}

TEST_F(CalendarDialog, TypedDaysAreClampedOnOk)
{
    Open(20230410);

    // Focus is given only in an active window, and this test both sets the focus and checks where
    // it goes.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(vhtest::WaitUntil([&] { return dialog.isActiveWindow(); }));
    QLineEdit *month = child<QLineEdit>(dialog, "edtMonth");
    month->clear();
    QTest::keyClicks(month, QStringLiteral("13"));
    EXPECT_EQ(month->text(), QStringLiteral("4")) << "13 restores the current month";
    QLineEdit *day = child<QLineEdit>(dialog, "edtDay");
    day->setFocus();
    day->clear();
    // The letter is dropped without breaking the entry, so the 3 and the 1 still make a full day
    // of two digits.
    QTest::keyClicks(day, QStringLiteral("3x1"));
    EXPECT_EQ(day->text(), QStringLiteral("31")) << "only digits are taken";
    EXPECT_TRUE(month->hasFocus()) << "a full day moves on to the month";

    // The day box still says 31 although April has 30 days; OK is where the date is brought back
    // to the 30th.
    QTest::mouseClick(child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.CurrentDate(), 20230430);
}

// The boxes took digits only, so that Backspace, Delete and Ctrl+A did nothing and a year could
// only be typed again over a mouse selection.
TEST_F(CalendarDialog, BackspaceDeleteAndSelectAllEditTheBoxes)
{
    Open(20230410);
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(vhtest::WaitUntil([&] { return dialog.isActiveWindow(); }));
    QLineEdit *year = child<QLineEdit>(dialog, "edtYear");
    year->setFocus();
    // End puts the caret behind the last digit with nothing selected, so Backspace removes just
    // the 3 of 2023.
    QTest::keyClick(year, Qt::Key_End);
    QTest::keyClick(year, Qt::Key_Backspace);
    EXPECT_EQ(year->text(), QStringLiteral("202"));
    // From the front, Delete takes the first digit. The unfinished "02" must stay as it is, not be
    // replaced by the current year.
    QTest::keyClick(year, Qt::Key_Home);
    QTest::keyClick(year, Qt::Key_Delete);
    EXPECT_EQ(year->text(), QStringLiteral("02"));
    // With the whole text selected, the first typed digit replaces it. The date follows once the
    // year is complete, keeping 10 April.
    QTest::keyClick(year, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(year, QStringLiteral("2025"));
    EXPECT_EQ(year->text(), QStringLiteral("2025"));
    EXPECT_EQ(dialog.CurrentDate(), 20250410);
    QLineEdit *day = child<QLineEdit>(dialog, "edtDay");
    day->setFocus();
    QTest::keyClick(day, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(day, Qt::Key_Delete);
    // An emptied day box stays empty while editing; the first of the month is put in for it only
    // by OK.
    EXPECT_EQ(day->text(), QString());
}

// The frame round today's button stayed where the button stood before the dialog was maximized.
TEST_F(CalendarDialog, TodaysFrameFollowsItsButtonWhenTheDialogGrows)
{
    Open(20230410);
    // April 2023 begins on a Saturday with no blanks, so the 10th is week 2, column 3. Today here
    // means the dialog's current date, not the clock's.
    const QToolButton *today = child<QToolButton>(dialog, "W23");
    ASSERT_EQ(today->text(), QStringLiteral("10"));
    const QFrame *box = child<QFrame>(dialog, "Box");
    const QRect before = today->geometry();
    dialog.resize(dialog.width() + 300, dialog.height() + 200);
    // A resize moves the buttons only when the layout runs, so the new place is awaited. The frame
    // is then awaited on its own, as it may follow later than the button.
    ASSERT_TRUE(vhtest::WaitUntil([&] { return today->geometry() != before; }));
    EXPECT_TRUE(vhtest::WaitUntil([&] { return box->geometry() == today->geometry().adjusted(-1, -1, 1, 1); }))
        << "frame " << box->x() << "," << box->y() << " button " << today->x() << "," << today->y();
}

// The grid, today's frame and the caption follow the month, day and year as they are typed;
// a month out of range goes back to the one shown before the typing.
TEST_F(CalendarDialog, TheGridFollowsWhatIsTyped)
{
    Open(20230410);
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(vhtest::WaitUntil([&] { return dialog.isActiveWindow(); }));
    QLineEdit *month = child<QLineEdit>(dialog, "edtMonth");
    // The click gives the box the focus; select-all then makes the typing replace the old month
    // instead of adding to it.
    QTest::mouseClick(month, Qt::LeftButton);
    QTest::keyClick(month, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(month, QStringLiteral("02"));
    // February 2023 begins on a Wednesday (column 5) and has 28 days.
    EXPECT_EQ(dialog.CurrentDate(), 20230210);
    EXPECT_EQ(child<QToolButton>(dialog, "W14")->text(), QString());
    EXPECT_EQ(child<QToolButton>(dialog, "W15")->text(), QStringLiteral("1"));
    // Four blanks come first, so the 28th is cell 32: week 5, column 4. By the same count the 10th
    // is cell 14, which is W27.
    EXPECT_EQ(child<QToolButton>(dialog, "W54")->text(), QStringLiteral("28"));
    EXPECT_EQ(child<QToolButton>(dialog, "W55")->text(), QString());
    EXPECT_EQ(child<QLabel>(dialog, "Caption")->text(), QStringLiteral("10/02/2023"));
    const QToolButton *tenth = child<QToolButton>(dialog, "W27");
    EXPECT_EQ(tenth->text(), QStringLiteral("10"));
    EXPECT_EQ(child<QFrame>(dialog, "Box")->geometry(), tenth->geometry().adjusted(-1, -1, 1, 1));

    QLineEdit *year = child<QLineEdit>(dialog, "edtYear");
    EXPECT_TRUE(year->hasFocus()) << "a whole month moves on to the year";
    QTest::keyClick(year, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(year, QStringLiteral("2024"));
    EXPECT_EQ(dialog.CurrentDate(), 20240210);
    EXPECT_EQ(child<QToolButton>(dialog, "W16")->text(), QStringLiteral("1")) << "February 2024 begins on a Thursday";
    // Five blanks this time, so the 29th is cell 34: week 5, column 6. The leap day appears as
    // soon as the year is typed.
    EXPECT_EQ(child<QToolButton>(dialog, "W56")->text(), QStringLiteral("29"));

    QLineEdit *day = child<QLineEdit>(dialog, "edtDay");
    QTest::mouseClick(day, Qt::LeftButton);
    QTest::keyClick(day, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(day, QStringLiteral("29"));
    EXPECT_EQ(dialog.CurrentDate(), 20240229);
    QTest::mouseClick(month, Qt::LeftButton);
    QTest::keyClick(month, Qt::Key_A, Qt::ControlModifier);
    // The 1 alone is already a possible month, so the value to restore is the 2 from before the
    // typing, not the 1 in between.
    QTest::keyClicks(month, QStringLiteral("13"));
    EXPECT_EQ(month->text(), QStringLiteral("2")) << "13 goes back to the month shown";
    EXPECT_EQ(dialog.CurrentDate(), 20240229);

    // OK must leave 29 February as it is, because 2024 is a leap year.
    QTest::mouseClick(child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.CurrentDate(), 20240229);
}

TEST_F(CalendarDialog, DoubleClickOnADayIsOk)
{
    Open(20230410);
    // The dialog opens on the 10th, so the double click has to choose the day as well as close the
    // dialog. With no blanks in April 2023, W52 is 4 * 7 + 2 = 30.
    QTest::mouseDClick(child<QToolButton>(dialog, "W52"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.CurrentDate(), 20230430) << "W52 is the 30th of April 2023";
}

// Does not use the fixture, because the dialog has to be built anew under each reading order.
TEST(FormCalendarDialog, BothLanguages)
{
    struct Case
    {
        bool arabic;
        const char *title;
        const char *saturday;
        // File name of the picture; it also labels the case in failure messages.
        const char *shot;
    };
    const Case cases[] = {
        {false, "Calendar", "Saturday", "calendar-en.png"},
        {true, " التقويم", "السبت", "calendar-ar.png"},
    };
    // Without the variable this is empty, and the test makes its checks without writing a picture.
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shot);
        vhtest::TraceLogScope folder;
        vhtest::ClientSetupScope setup;
        // Set before the dialog is built, so that its texts and direction come from this language.
        vhtest::ReadingOrderScope order(c.arabic);
        TTFormCalendar dialog;
        dialog.SetHijri(c.arabic);
        // The Arabic case shows a Hijri month and the English one a Gregorian month, so both
        // calendars are drawn.
        dialog.SetCurrentDate(c.arabic ? 14440915 : 20240315);
        dialog.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return dialog.isVisible(); }));
        EXPECT_EQ(dialog.layoutDirection(), c.arabic ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(child<QLabel>(dialog, "LD1")->text(), QString::fromUtf8(c.saturday));
        // W11 is in the Saturday column and W17 in the Friday column, whichever way the grid runs.
        const QWidget *saturday = child<QWidget>(dialog, "W11");
        const QWidget *friday = child<QWidget>(dialog, "W17");
        // In a right-to-left layout the first column lies at the right, so Saturday has the larger
        // x there and the smaller x in English.
        EXPECT_EQ(saturday->x() > friday->x(), c.arabic) << "Saturday stands first in the reading order";
        if (!shots.isEmpty()) {
            EXPECT_TRUE(dialog.grab().save(QDir(shots).filePath(QLatin1String(c.shot))));
        }
    }
}

} // namespace
