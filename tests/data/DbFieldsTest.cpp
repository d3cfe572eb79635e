/*
 * Checks how typed text becomes the integers that date and time fields store, and how these come
 * back as text, dates and times. Dates are kept as year * 10000 + month * 100 + day, times as hour
 * * 100 + minute. The first tests call the parsing rules and typing filters directly, with tables
 * of cases run through CheckParse, which turns a raised message into a comparable value. The later
 * ones drive fields of a data set that has been created and put into insert mode first. The
 * reading order in force during a call picks the language of its messages and the time marks it
 * uses.
 */
#include "data/Pellix11_DbFields.h"

#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "data/DateInt_Fields.h"
#include "data/ClientDataSet.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Passed to the parsing rules as the field's name; the expected messages ending in "for field
// 'Day'" depend on it.
const QString kName = QStringLiteral("Day");

// The message of what the call raised, or nullopt when it returned.
template <typename Fn>
std::optional<QString> Raised(Fn fn)
{
    // Only Exception becomes a value. Anything else that is thrown leaves the helper and fails the
    // test on its own.
    try {
        fn();
    } catch (const Exception &e) {
        return e.message();
    }
    // The empty optional keeps "returned normally" apart from "raised with an empty message".
    return std::nullopt;
}

// A case gives either a value or the message it is refused with.
struct ParseCase
{
    const char *name;
    const char *text;
    // Compared only when error is null; the refused cases carry 0 here as a filler.
    int value;
    const char *error; // nullptr: accepted
};

// Runs one case. The result leaves the lambda through a captured variable, because Raised hands
// back only the message.
void CheckParse(const ParseCase &c, const std::function<int(const QString &)> &parse)
{
    SCOPED_TRACE(c.name);
    // No case expects -1, so a parse that raised before assigning cannot pass for a correct
    // result.
    int got = -1;
    const std::optional<QString> error = Raised([&] { got = parse(QString::fromUtf8(c.text)); });
    if (c.error) {
        // The placeholder makes a wrongly accepted text readable in the failure output, next to
        // the message that was expected.
        EXPECT_EQ(error.value_or(QStringLiteral("<accepted>")), QString::fromUtf8(c.error));
    } else {
        // Comparing with an empty text, instead of asking whether there was an error, prints the
        // unexpected message when this fails.
        EXPECT_EQ(error.value_or(QString()), QString());
        EXPECT_EQ(got, c.value);
    }
}

// ---- Date rule ------------------------------------------------------------------------------------

TEST(DateFieldRule, ReadsDayMonthYearWithItsYearRanges)
{
    // The year picks the calendar and so the limits: 2022 is Gregorian, giving 2022 * 10000 + 6 *
    // 100 + 5 = 20220605, while 1444 is Hijri, where day 30 is taken even in month 2. The message
    // depends on how the text fails: Hijri day 31 gets the Hijri message, but day 32 fails in
    // either calendar and gets the general one. A part that is not a number is quoted together
    // with the field name.
    const ParseCase cases[] = {
        {"dashes", "5-6-2022", 20220605, nullptr},
        {"dots", "5.6.2022", 20220605, nullptr},
        {"colons", "5:6:2022", 20220605, nullptr},
        {"slashes", "05/06/2022", 20220605, nullptr},
        {"backslashes", "5\\6\\2022", 20220605, nullptr},
        {"blanks around the numbers", " 5 - 6 - 2022 ", 20220605, nullptr},
        {"29 February of a common year", "29/2/2023", 0, "Invalid date value."},
        {"29 February of a leap year", "29/2/2024", 20240229, nullptr},
        {"Hijri 30 of any month", "30-2-1444", 14440230, nullptr},
        {"Hijri 31", "31-1-1444", 0, "Invalid Hijri date."},
        {"year 2100", "1-1-2100", 21000101, nullptr},
        {"year 1500 is Hijri", "1-1-1500", 15000101, nullptr},
        // Leases run to 2099: every Hijri twin of a Gregorian date up to 31/12/2099 is a date.
        {"the Hijri twin of 31/12/2099", "19-10-1523", 15231019, nullptr},
        {"the Hijri twin of 1/1/2100", "20-10-1523", 0, "Invalid Hijri date."},
        {"a Hijri year whose twin is past 2099", "1-1-1599", 0, "Invalid Hijri date."},
        {"year 2101", "1-1-2101", 0, "Invalid date value."},
        {"year 1899", "31-12-1899", 0, "Invalid date value."},
        {"between the calendars", "1-1-1700", 0, "Invalid date value."},
        {"year 1299", "1-1-1299", 0, "Invalid date value."},
        {"two parts", "5-6", 0, "Invalid date value."},
        {"four parts", "5-6-2022-1", 0, "Invalid date value."},
        {"day 0", "0-6-2022", 0, "Invalid date value."},
        {"day 32, even Hijri", "32-1-1444", 0, "Invalid date value."},
        {"month 13", "5-13-2022", 0, "Invalid date value."},
        {"not a number", "a-6-2022", 0, "'a' is not a valid integer value for field 'Day'"},
    };
    for (const ParseCase &c : cases)
        CheckParse(c, [](const QString &text) { return DateFieldTextToInt(text, kName); });
}

TEST(DateFieldRule, MessagesFollowTheReadingOrder)
{
    // Lives to the end of the test, so the parses below run under right-to-left order; the rule
    // takes no language argument.
    vhtest::ReadingOrderScope rtl(true);
    const ParseCase cases[] = {
        {"invalid date", "29/2/2023", 0, "قيمة التاريخ غير صحيحة."},
        {"invalid Hijri date", "31-1-1444", 0, "قيمة التاريخ الهجري غير صحيحة."},
    };
    for (const ParseCase &c : cases)
        CheckParse(c, [](const QString &text) { return DateFieldTextToInt(text, kName); });
}

// ---- Time rule ------------------------------------------------------------------------------------

TEST(TimeFieldRule, TwentyFourHourTextIsCutAtTheSeparator)
{
    // The number after the separator is the minute as written, not a fraction: "7.5" is 7 * 100 +
    // 5 = 705. The cut is made at the first separator, so "7:30:15" leaves "30:15" as the minute,
    // and that part is what the message quotes. A missing minute quotes the whole text instead.
    // Numbers that can be read but are out of range, negative ones included, get the fixed
    // message.
    const ParseCase cases[] = {
        {"dot, one-digit minute", "7.5", 705, nullptr},
        {"colon", "13:30", 1330, nullptr},
        {"midnight", "0:0", 0, nullptr},
        {"last minute", "23:59", 2359, nullptr},
        {"hour 24", "24:00", 0, "Invalid Time value."},
        {"minute 60", "12:60", 0, "Invalid Time value."},
        {"negative hour", "-5:30", 0, "Invalid Time value."},
        {"negative minute", "5:-30", 0, "Invalid Time value."},
        {"no minute", "7", 0, "'7' is not a valid time value for field 'Day'"},
        {"empty minute", "7:", 0, "'7:' is not a valid time value for field 'Day'"},
        {"letters", "7:x", 0, "'x' is not a valid integer value for field 'Day'"},
        {"seconds", "7:30:15", 0, "'30:15' is not a valid integer value for field 'Day'"},
    };
    // The true asks for the 24-hour rule; the next test passes false for the 12-hour one.
    for (const ParseCase &c : cases)
        CheckParse(c, [](const QString &text) { return TimeFieldTextToInt(text, true, kName); });
}

TEST(TimeFieldRule, TwelveHourTextTakesMarksBeforeOrAfter)
{
    // With a mark the hour must be 1 to 12. For pm 12 is added unless the hour is 12: "1.30pm"
    // gives 13 * 100 + 30 = 1330 and "12:15 PM" stays 1215. For am 12 becomes 0, so "12:15 am"
    // gives 15. Without a mark the text is read as 24-hour time. Refusals here quote the whole
    // text, not just the part that failed.
    const ParseCase cases[] = {
        {"dot and pm", "1.30pm", 1330, nullptr},
        {"24-hour text", "13:30", 1330, nullptr},
        {"12 am is midnight", "12:15 am", 15, nullptr},
        {"12 pm is noon", "12:15 PM", 1215, nullptr},
        {"mark first", "AM 9:05", 905, nullptr},
        {"seconds dropped", "9:05:59 pm", 2105, nullptr},
        {"hour only", "7 pm", 1900, nullptr},
        {"Arabic pm first", "م 1:30", 1330, nullptr},
        {"Arabic am after", "1:30 ص", 130, nullptr},
        {"Arabic 12 am", "12 ص", 0, nullptr},
        {"hour 13 with a mark", "13:30 pm", 0, "'13:30 pm' is not a valid time value for field 'Day'"},
        {"hour 0 with a mark", "0:30 am", 0, "'0:30 am' is not a valid time value for field 'Day'"},
        {"hour 25", "25:00", 0, "'25:00' is not a valid time value for field 'Day'"},
        {"minute 60", "1:60 pm", 0, "'1:60 pm' is not a valid time value for field 'Day'"},
        {"unknown mark", "1:30 xm", 0, "'1:30 xm' is not a valid time value for field 'Day'"},
        {"two marks", "am 1:30 pm", 0, "'am 1:30 pm' is not a valid time value for field 'Day'"},
        {"negative", "-5:30", 0, "'-5:30' is not a valid time value for field 'Day'"},
    };
    for (const ParseCase &c : cases)
        CheckParse(c, [](const QString &text) { return TimeFieldTextToInt(text, false, kName); });
}

TEST(TimeFieldRule, InvalidTimeMessageFollowsTheReadingOrder)
{
    vhtest::ReadingOrderScope rtl(true);
    // The fixed message is checked with the 24-hour rule because the 12-hour rule answers an
    // out-of-range time with the text and the field name.
    CheckParse({"hour 24", "24:00", 0, "قيمة الوقت غير صحيحة."},
               [](const QString &text) { return TimeFieldTextToInt(text, true, kName); });
}

// ---- Typing filters -------------------------------------------------------------------------------

TEST(DbFieldChars, OnlyTheCharactersOfTheTextPass)
{
    for (const QChar c : QStringView(u"0123456789-./:\\"))
        EXPECT_TRUE(IsDateFieldChar(c)) << QString(c).toStdString();
    // The blank is refused as a keystroke although the date rule accepts blanks around the
    // numbers. A digit of another script is refused too, so the filter is narrower than "is a
    // digit".
    for (const QChar c : QStringView(u"a ,٥"))
        EXPECT_FALSE(IsDateFieldChar(c)) << QString(c).toStdString();

    struct CharCase
    {
        QChar c;
        bool format24;
        bool rightToLeft;
        bool accepted;
    };
    // In 24-hour form digits and separators pass but no letters and no minus sign. In 12-hour form
    // the letters of the marks pass too, Latin ones in left-to-right order and Arabic ones in
    // right-to-left order, so 'p' and 'ص' change places with the order. A blank is refused here
    // although the 12-hour rule reads "7 pm".
    const CharCase cases[] = {
        {u'7', true, false, true},   {u':', true, false, true},   {u'.', true, true, true},
        {u'p', true, false, false},  {u'-', true, false, false},  {u'p', false, false, true},
        {u'A', false, false, true},  {u'M', false, false, true},  {u'x', false, false, false},
        {u'ص', false, false, false}, {u'ص', false, true, true},   {u'م', false, true, true},
        {u'p', false, true, false},  {u' ', false, false, false},
    };
    for (const CharCase &c : cases) {
        // Must exist before the call below: the filter is given the character and the format, but
        // reads the order from the global state.
        vhtest::ReadingOrderScope order(c.rightToLeft);
        EXPECT_EQ(IsTimeFieldChar(c.c, c.format24), c.accepted)
            << QString(c.c).toStdString() << " format24=" << c.format24 << " rtl=" << c.rightToLeft;
    }
}

// ---- The fields in a data set ---------------------------------------------------------------------

class DbFieldsTest : public ::testing::Test
{
public:
    // Declared before the two fields, since members are initialised in this order and both
    // constructors are given its address. Public, because the case lambdas further down reach the
    // fields through a fixture reference.
    TClientDataSet ds;
    Tx11DateField *day = new Tx11DateField(&ds);
    Tx11TimeField *at = new Tx11TimeField(&ds);
    // Collects the messages that would be displayed to the user, so a test can check their text
    // and their number.
    QStringList shown;

    void SetUp() override
    {
        // A date such as 20220605 needs 32 bits, while the largest time, 2359, fits the Smallint
        // used for At.
        ds.FieldDefs().Add(QStringLiteral("Day"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("At"), ftSmallint);
        // The names tie the fields made above to the definitions, so they are set before
        // CreateDataSet.
        day->SetFieldName(QStringLiteral("Day"));
        at->SetFieldName(QStringLiteral("At"));
        ds.CreateDataSet();
        // Leaves the data set inserting a row with empty fields; a field refuses values outside
        // edit or insert mode.
        ds.Append();
        SetErrorDisplayHook([this](const QString &text) { shown << text; });
    }
    // The hook captures this fixture, so it has to go before the fixture does; otherwise a later
    // message would call into a destroyed object.
    void TearDown() override { SetErrorDisplayHook(nullptr); }
};

TEST_F(DbFieldsTest, NullReadsAsZeroAndEmptyText)
{
    // The casts give the list one element type and make the checks run through the common base
    // class.
    for (TField *field : {static_cast<TField *>(day), static_cast<TField *>(at)}) {
        SCOPED_TRACE(field->FieldName().toStdString());
        EXPECT_TRUE(field->IsNull());
        EXPECT_EQ(field->AsInteger(), 0);
        // AsInteger cannot tell null from midnight, which is also stored as 0. The invalid Value
        // and IsNull can.
        EXPECT_FALSE(field->Value().isValid());
        EXPECT_EQ(field->Text(), QString());
        EXPECT_EQ(field->DisplayText(), QString());
        EXPECT_EQ(field->AsString(), QString());
    }
    EXPECT_FALSE(day->AsDateTime().isValid());
    EXPECT_FALSE(at->AsTime().isValid());
}

TEST_F(DbFieldsTest, DateFieldKeepsTheIntegerAndShowsTheText)
{
    day->SetText(QStringLiteral("5.6.2022"));
    EXPECT_EQ(day->AsInteger(), 20220605);
    EXPECT_EQ(day->Value(), QVariant(20220605));
    // The text is rebuilt from the integer, with two-digit parts and slashes, so the separators
    // and digits as typed are not kept.
    EXPECT_EQ(day->Text(), QStringLiteral("05/06/2022"));
    EXPECT_EQ(day->DisplayText(), QStringLiteral("05/06/2022"));
    EXPECT_EQ(day->AsString(), QStringLiteral("05/06/2022"));
    EXPECT_EQ(day->AsStringView(), QStringLiteral("05/06/2022"));
    EXPECT_EQ(day->AsDateTime(), QDateTime(QDate(2022, 6, 5), QTime(0, 0)));

    // A Hijri date is stored in the same layout and shown without conversion: 14430910 reads
    // 10/09/1443.
    day->SetAsInteger(14430910);
    EXPECT_EQ(day->Text(), QStringLiteral("10/09/1443"));
    // The time of day is dropped, since the integer has room for the date only.
    day->SetAsDateTime(QDateTime(QDate(2023, 1, 2), QTime(15, 0)));
    EXPECT_EQ(day->AsInteger(), 20230102);
    day->SetAsString(QStringLiteral("1-1-2100"));
    EXPECT_EQ(day->AsInteger(), 21000101);

    EXPECT_EQ(Raised([&] { day->SetText(QStringLiteral("29/2/2023")); }), QStringLiteral("Invalid date value."));
    EXPECT_EQ(day->AsInteger(), 21000101) << "a refused text keeps the old value";
    // Clearing through SetAsString is silent, whereas an empty SetText shows a message, as the
    // editor test below checks.
    day->SetAsString(QString());
    EXPECT_TRUE(day->IsNull());
    EXPECT_TRUE(shown.isEmpty()) << "clearing by value asks nothing";

    // Posting must not turn the empty date into 0.
    ds.Post();
    EXPECT_TRUE(day->IsNull());
}

TEST_F(DbFieldsTest, TimeFieldKeepsTheIntegerAndShowsTheText)
{
    EXPECT_TRUE(at->Format24());
    at->SetText(QStringLiteral("7.5"));
    EXPECT_EQ(at->AsInteger(), 705);
    EXPECT_EQ(at->Text(), QStringLiteral("07:05"));
    EXPECT_EQ(at->AsTime(), QTime(7, 5));
    EXPECT_EQ(Raised([&] { at->SetAsString(QStringLiteral("-5:30")); }), QStringLiteral("Invalid Time value."));
    EXPECT_EQ(at->AsInteger(), 705);

    // The format changes both directions: what SetText accepts and how the stored integer is
    // shown. The integer itself stays 24-hour, 1330 for "01:30 pm".
    at->SetFormat24(false);
    at->SetText(QStringLiteral("1.30pm"));
    EXPECT_EQ(at->AsInteger(), 1330);
    EXPECT_EQ(at->DisplayText(), QStringLiteral("01:30 pm"));
    {
        // The mark is chosen when the text is made, so the same stored 1330 now shows the Arabic
        // one.
        vhtest::ReadingOrderScope rtl(true);
        EXPECT_EQ(at->DisplayText(), QStringLiteral("01:30 م"));
        at->SetText(QStringLiteral("9:05 ص"));
        EXPECT_EQ(at->AsInteger(), 905);
    }
    // Seconds are cut, not rounded: 14:45:30 gives 14 * 100 + 45 = 1445.
    at->SetAsTime(QTime(14, 45, 30));
    EXPECT_EQ(at->AsInteger(), 1445);
    at->SetAsDateTime(QDateTime(QDate(2022, 6, 5), QTime(6, 7)));
    EXPECT_EQ(at->AsInteger(), 607);
}

struct EntryCase
{
    const char *name;
    std::function<void(DbFieldsTest &)> enter;
    bool rightToLeft;
    const char *message;
    // Tells which field the entry goes to. That one must end up empty and the other must keep its
    // value.
    bool dateField;
};

// Clearing the text of a date or time editor, or typing something that is no time at all, tells
// the user and leaves the field empty.
TEST_F(DbFieldsTest, EditorEntryThatIsNoValueClearsTheFieldWithAMessage)
{
    const EntryCase cases[] = {
        {"date cleared", [](DbFieldsTest &t) { t.day->SetText(QString()); }, false, "Incorrect number.", true},
        {"date blank, Arabic", [](DbFieldsTest &t) { t.day->SetText(QStringLiteral("  ")); }, true, "الرقم غير صحيح.",
         true},
        {"time cleared", [](DbFieldsTest &t) { t.at->SetText(QString()); }, false, "Incorrect number.", false},
        {"time of letters", [](DbFieldsTest &t) { t.at->SetText(QStringLiteral("abc")); }, false, "Incorrect number.",
         false},
        {"24-hour time past 23", [](DbFieldsTest &t) { t.at->SetText(QStringLiteral("25:00")); }, false,
         "Incorrect number.", false},
    };
    for (const EntryCase &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::ReadingOrderScope order(c.rightToLeft);
        // Both fields get a value again for each case, so the null checks below prove that this
        // entry did the clearing.
        day->SetAsInteger(20220605);
        at->SetAsInteger(1330);
        shown.clear();
        c.enter(*this);
        // Comparing the whole list also catches a second message for the same entry.
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(day->IsNull(), c.dateField);
        EXPECT_EQ(at->IsNull(), !c.dateField);
    }
}

} // namespace

// ---- Date-integer fields of the screens (DateInt_Fields.h) --------------------------------------

class DateIntFieldsTest : public ::testing::Test
{
public:
    TClientDataSet ds;

    void SetUp() override
    {
        // No field objects are made in code here: these are plain integer columns, fetched by name
        // once the data set exists.
        ds.FieldDefs().Add(QStringLiteral("Day"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("DayH"), ftInteger);
        ds.CreateDataSet();
        ds.Append();
        ds.FieldByName(QStringLiteral("Day"))->SetAsInteger(20291231);
        // Called before any text is typed, because the tests below rely on it for reading the
        // integer column's text as a date.
        ShowDateIntField(ds.FieldByName(QStringLiteral("Day")));
        ShowDateIntField(ds.FieldByName(QStringLiteral("DayH")));
    }
};

// What is typed is a whole date or refused with the date message in the reading order's
// language, the stored date kept: never "7" stored as the integer 7.
TEST_F(DateIntFieldsTest, TypedTextIsAWholeDateOrRefusedAndTheStoredDateStays)
{
    TField *day = ds.FieldByName(QStringLiteral("Day"));
    // "101/0/2022" shows why each part is checked before they are joined: 2022 * 10000 + 0 * 100 +
    // 101 = 20220101 would look like 1 January. Eight digits without separators are read as year,
    // month, day and still have to form a real date, so "20221350" is refused. Blank text is
    // accepted and reads back as 0.
    const ParseCase cases[] = {
        {"day, month and year", "19/06/2022", 20220619, nullptr},
        {"other separators", "1.1.2027", 20270101, nullptr},
        {"the year first", "2022-6-19", 20220619, nullptr},
        {"eight digits", "20220619", 20220619, nullptr},
        {"Hijri", "30/02/1444", 14440230, nullptr},
        {"blank: no date", "  ", 0, nullptr},
        {"a day alone", "7", 0, "Invalid date value."},
        {"day and month", "7/6", 0, "Invalid date value."},
        {"no year", "7/6/", 0, "Invalid date value."},
        {"a day the month lacks", "31/02/2030", 0, "Invalid date value."},
        {"month 13", "1/13/2030", 0, "Invalid date value."},
        {"a part over its range that would wrap", "101/0/2022", 0, "Invalid date value."},
        {"letters", "ab/cd/2030", 0, "Invalid date value."},
        {"year out of range", "1/1/1750", 0, "Invalid date value."},
        {"eight digits no date", "20221350", 0, "Invalid date value."},
        {"Hijri day 31", "31/1/1444", 0, "Invalid Hijri date."},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Restored for each case, so a refused text can be seen to leave this date and not the
        // result of the case before.
        day->SetAsInteger(20291231);
        CheckParse(c, [day](const QString &text) {
            day->SetText(text);
            return day->AsInteger();
        });
        if (c.error) {
            EXPECT_EQ(day->AsInteger(), 20291231);
        }
    }
    vhtest::ReadingOrderScope rtl(true);
    CheckParse({"in Arabic", "7", 0, "قيمة التاريخ غير صحيحة."}, [day](const QString &text) {
        day->SetText(text);
        // Not reached when the text is refused as expected; it only gives the lambda its return
        // type.
        return 0;
    });
}

// The Hijri twin follows its date whichever of the two changes, typed or set; no date clears it.
TEST_F(DateIntFieldsTest, TheHijriTwinFollowsTheDate)
{
    TField *day = ds.FieldByName(QStringLiteral("Day"));
    TField *hijri = ds.FieldByName(QStringLiteral("DayH"));
    FollowWithHijri(day, hijri);
    day->SetText(QStringLiteral("01/01/2027"));
    // The expected twin is computed rather than written out, and the next line converts it back to
    // show that the pair agrees in both directions.
    EXPECT_EQ(hijri->AsInteger(), SwitchCalendar(20270101));
    EXPECT_EQ(SwitchCalendar(hijri->AsInteger()), 20270101);
    day->SetAsInteger(20261216);
    EXPECT_EQ(hijri->AsInteger(), SwitchCalendar(20261216));
    // Now the twin is the one that changes, and the Gregorian date has to follow.
    hijri->SetAsInteger(SwitchCalendar(20300615));
    EXPECT_EQ(day->AsInteger(), 20300615);
    // A refused text must leave both fields alone, not just the one typed into; the next two lines
    // check each.
    EXPECT_THROW(day->SetText(QStringLiteral("7")), Exception);
    EXPECT_EQ(day->AsInteger(), 20300615);
    EXPECT_EQ(hijri->AsInteger(), SwitchCalendar(20300615));
    day->SetText(QString());
    EXPECT_EQ(hijri->AsInteger(), 0);
}
