/*
 * Tests the data set fields from assignment to display. The first tests push values through a
 * field's conversion, validation and text handlers in a row being inserted. The formatting tests
 * then check how numbers and dates become text, and that the rounded figure agrees with the text
 * shown. The last ones cover binding fields to columns by name, old values, and reads that must
 * stay the same while a row passes through edit, save, load and cancel. Most are tables of cases
 * in which a null error means the value is accepted.
 */
#include "data/DisplayFormat.h"
#include "core/Amount_Text.h"
#include "data/Fields.h"
#include "data/Pellix11_DbFields.h"

#include "core/Pellix11.h"
#include "tests/support/DataTestData.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

using namespace datatest;

namespace {

// A data set with one field of each type, inserting a row.
class FieldTest : public ::testing::Test
{
protected:
    // One data set serves a whole table of cases, so the loops below reset or overwrite a field
    // before they check it.
    TClientDataSet ds;

    void SetUp() override
    {
        TFieldDefs &defs = ds.FieldDefs();
        // The limit of 5 characters is what the "text too long" case runs into with its 6.
        defs.Add("S", ftString, 5);
        defs.Add("I", ftInteger);
        defs.Add("SI", ftSmallint);
        defs.Add("L", ftLargeint);
        defs.Add("B", ftBoolean);
        defs.Add("F", ftFloat);
        defs.Add("C", ftCurrency);
        defs.Add("D", ftDateTime);
        defs.Add("M", ftMemo);
        defs.Add("BL", ftBlob);
        ds.CreateDataSet();
        // Puts the data set into insert mode; without it the setters would be refused.
        ds.Append();
    }

    TField *F(const char *name) { return ds.FieldByName(QString::fromLatin1(name)); }
};

// Wraps an amount as a QVariant, so that money can stand in the same table columns as the other
// types.
QVariant Cash(const char *text)
{
    return QVariant::fromValue(M(text));
}

// Has no seconds, so its text form "19-6-2022 13:30" stands for the whole value.
const QDateTime kJune19(QDate(2022, 6, 19), QTime(13, 30));

struct SetCase
{
    const char *name;
    const char *field;
    QVariant input;
    // An invalid QVariant stands for null, both here and in the error cases.
    QVariant stored; // what AsVariant gives afterwards
    const char *error; // the message when the value is refused
};

TEST_F(FieldTest, AssignedValuesAreConvertedToTheFieldsType)
{
    // Blank or empty input means null, not zero and not an error. A value that does not fit is
    // refused instead of being cut or wrapped: 3000000000 exceeds 2147483647, and "abcdef" is not
    // shortened to 5 characters. The 9007199254740993 is 2^53 + 1, which a double cannot hold, so
    // this case fails if large integers pass through floating point. The double 0.1 must become
    // exactly 0.1 in money. A double of 2.5 gives 3 in an integer field.
    const SetCase cases[] = {
        {"text to integer", "I", QStringLiteral(" 42 "), 42, nullptr},
        {"blank text clears a number", "I", QStringLiteral("  "), QVariant(), nullptr},
        {"bad integer text", "I", QStringLiteral("4x"), QVariant(), "'4x' is not a valid integer value for field 'I'"},
        {"decimals round into an integer", "I", 2.5, 3, nullptr},
        {"integer out of range", "I", QVariant::fromValue(qint64(3000000000)), QVariant(),
         "3000000000 is not a valid value for field 'I'. The allowed range is -2147483648 to 2147483647"},
        {"smallint out of range", "SI", 40000, QVariant(),
         "40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
        {"Boolean into an integer", "I", true, 1, nullptr},
        {"date into an integer", "I", kJune19, QVariant(), "Cannot access field 'I' as type DateTime"},
        {"largeint beyond a double", "L", QStringLiteral("9007199254740993"),
         QVariant::fromValue(qint64(9007199254740993)), nullptr},
        {"text too long", "S", QStringLiteral("abcdef"), QVariant(),
         "Text of 6 characters is too long for field 'S' (at most 5)"},
        {"empty text is null", "S", QString(), QVariant(), nullptr},
        {"number into text", "S", 12, QStringLiteral("12"), nullptr},
        {"memo has no limit", "M", QString(300, QLatin1Char('x')), QString(300, QLatin1Char('x')), nullptr},
        {"money from text", "C", QStringLiteral("12.345"), Cash("12.345"), nullptr},
        {"money from a double, exactly", "C", 0.1, Cash("0.1"), nullptr},
        {"money text with a comma", "C", QStringLiteral("1,5"), QVariant(),
         "'1,5' is not a valid currency value for field 'C'"},
        {"money into a Boolean", "B", Cash("1"), QVariant(), "Cannot access field 'B' as type Currency"},
        {"Boolean word", "B", QStringLiteral("Yes"), true, nullptr},
        {"Boolean letter", "B", QStringLiteral("f"), false, nullptr},
        {"not a Boolean", "B", QStringLiteral("maybe"), QVariant(),
         "'maybe' is not a valid boolean value for field 'B'"},
        {"float infinity", "F", std::numeric_limits<double>::infinity(), QVariant(),
         "'inf' is not a valid floating point value for field 'F'"},
        {"float text", "F", QStringLiteral("2.5e3"), 2500.0, nullptr},
        {"day-month-year text", "D", QStringLiteral("19-6-2022 13:30"), kJune19, nullptr},
        {"year-first text", "D", QStringLiteral("2022/06/19T13:30"), kJune19, nullptr},
        {"no such day", "D", QStringLiteral("31-2-2022"), QVariant(),
         "'31-2-2022' is not a valid date and time value for field 'D'"},
        {"blob from text", "BL", QStringLiteral("héllo"), QStringLiteral("héllo").toUtf8(), nullptr},
        {"empty blob is null", "BL", QByteArray(), QVariant(), nullptr},
    };
    for (const SetCase &c : cases) {
        SCOPED_TRACE(c.name);
        TField *field = F(c.field);
        // Starts from null, so the IsNull check after a refusal shows that nothing of the new
        // value was stored, and cases on the same field stay independent.
        field->Clear();
        if (c.error) {
            try {
                field->SetAsVariant(c.input);
                // Reached only if nothing was raised. ADD_FAILURE records it and lets the
                // remaining cases run, where FAIL would leave the test.
                ADD_FAILURE() << "accepted";
            } catch (const Exception &e) {
                EXPECT_EQ(e.message(), QString::fromUtf8(c.error));
            }
            EXPECT_TRUE(field->IsNull()) << "a refused value leaves the field as it was";
        } else {
            field->SetAsVariant(c.input);
            EXPECT_EQ(field->AsVariant(), c.stored);
            // Checked apart from the value, since a field could give an invalid variant and still
            // not count as null.
            EXPECT_EQ(field->IsNull(), !c.stored.isValid());
        }
    }
}

struct GetCase
{
    const char *name;
    const char *field;
    QVariant stored;
    // Returns a QVariant whatever the getter's own type, so one comparison serves the whole table.
    std::function<QVariant(TField *)> get;
    QVariant expected;
    const char *error;
};

TEST_F(FieldTest, GettersConvertOrNameTheFieldInTheError)
{
    // Null is tested before conversion: a null text read as an integer gives 0, whereas the text
    // "x1" is an error. The range is that of the type asked for, not of the field, so 5000000000
    // is stored in the large integer field but cannot be read as an integer. Errors name the field
    // and, for a pair of types that do not convert, the type asked for.
    const GetCase cases[] = {
        {"money as integer rounds", "C", Cash("2.6"), [](TField *f) { return QVariant(f->AsInteger()); }, 3, nullptr},
        {"money as float", "C", Cash("1.25"), [](TField *f) { return QVariant(f->AsFloat()); }, 1.25, nullptr},
        {"float as money", "F", 0.1, [](TField *f) { return QVariant::fromValue(f->AsCurrency()); }, Cash("0.1"),
         nullptr},
        {"Boolean as text", "B", true, [](TField *f) { return QVariant(f->AsString()); }, QStringLiteral("True"),
         nullptr},
        {"date as text", "D", kJune19, [](TField *f) { return QVariant(f->AsString()); },
         QStringLiteral("19-6-2022 13:30"), nullptr},
        {"text as integer", "S", QStringLiteral("12"), [](TField *f) { return QVariant(f->AsInteger()); }, 12, nullptr},
        {"null as text", "S", QVariant(), [](TField *f) { return QVariant(f->AsString()); }, QString(), nullptr},
        {"null as integer", "I", QVariant(), [](TField *f) { return QVariant(f->AsInteger()); }, 0, nullptr},
        // A null read typed gives the type's empty value, whatever the field's own type.
        {"null text as integer", "S", QVariant(), [](TField *f) { return QVariant(f->AsInteger()); }, 0, nullptr},
        {"null as large integer", "L", QVariant(), [](TField *f) { return QVariant(f->AsLargeInt()); }, qint64(0),
         nullptr},
        {"null as float", "F", QVariant(), [](TField *f) { return QVariant(f->AsFloat()); }, 0.0, nullptr},
        {"null as Boolean", "B", QVariant(), [](TField *f) { return QVariant(f->AsBoolean()); }, false, nullptr},
        {"null as money", "C", QVariant(), [](TField *f) { return QVariant::fromValue(f->AsCurrency()); }, Cash("0"),
         nullptr},
        {"null integer as money", "I", QVariant(), [](TField *f) { return QVariant::fromValue(f->AsCurrency()); },
         Cash("0"), nullptr},
        {"null as bytes", "BL", QVariant(), [](TField *f) { return QVariant(f->AsBytes()); }, QByteArray(), nullptr},
        {"null text as view", "S", QVariant(), [](TField *f) { return QVariant(f->AsStringView().isNull()); }, true,
         nullptr},
        {"null number as view", "I", QVariant(), [](TField *f) { return QVariant(f->AsStringView().toString()); },
         QString(), nullptr},
        {"text that is no number", "S", QStringLiteral("x1"), [](TField *f) { return QVariant(f->AsInteger()); },
         QVariant(), "'x1' is not a valid integer value for field 'S'"},
        {"date as Boolean", "D", kJune19, [](TField *f) { return QVariant(f->AsBoolean()); }, QVariant(),
         "Cannot access field 'D' as type Boolean"},
        {"largeint as integer", "L", QVariant::fromValue(qint64(5000000000)),
         [](TField *f) { return QVariant(f->AsInteger()); }, QVariant(),
         "5000000000 is not a valid value for field 'L'. The allowed range is -2147483648 to 2147483647"},
    };
    for (const GetCase &c : cases) {
        SCOPED_TRACE(c.name);
        TField *field = F(c.field);
        // An invalid variant makes the field null, which is how the null cases are set up.
        field->SetAsVariant(c.stored);
        if (c.error) {
            try {
                c.get(field);
                // Reached only when the getter returned a value where an error was expected.
                ADD_FAILURE() << "converted";
            } catch (const Exception &e) {
                EXPECT_EQ(e.message(), QString::fromUtf8(c.error));
            }
        } else {
            EXPECT_EQ(c.get(field), c.expected);
        }
    }
}

TEST_F(FieldTest, SettingOutsideEditIsRefused)
{
    F("S")->SetAsString("ab");
    // Ends the insert begun in SetUp, so the next assignment meets a data set that is in neither
    // edit nor insert mode.
    ds.Post();
    try {
        F("S")->SetAsString("cd");
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Dataset not in edit or insert mode"));
    }
    // Back in edit mode, the refusal below can come only from the read-only flag.
    ds.Edit();
    F("S")->SetReadOnly(true);
    EXPECT_THROW(F("S")->SetAsString("cd"), Exception);
    EXPECT_EQ(F("S")->AsString(), QStringLiteral("ab"));
}

TEST_F(FieldTest, OnValidateSeesTheNewValueAndMayRefuseIt)
{
    TField *qty = F("I");
    // Set before the handlers are attached, so it is neither validated nor counted as a change.
    qty->SetAsInteger(5);
    QVariant seen;
    // While the handler runs, the field already reads as the new value. Raising here undoes it:
    // after -1 is refused the field is 5 again and OnChange has not run.
    qty->OnValidate = [&](TField &f) {
        seen = f.AsVariant();
        if (f.AsInteger() < 0)
            throw Exception(QStringLiteral("Quantity cannot be negative"));
    };
    // Counts accepted changes only; it must still be 0 after the refusal.
    int changes = 0;
    qty->OnChange = [&](TField &) { ++changes; };
    EXPECT_THROW(qty->SetAsInteger(-1), Exception);
    EXPECT_EQ(seen, QVariant(-1));
    EXPECT_EQ(qty->AsInteger(), 5);
    EXPECT_EQ(changes, 0);
    qty->SetAsInteger(7);
    EXPECT_EQ(qty->AsInteger(), 7);
    EXPECT_EQ(changes, 1);
}

TEST_F(FieldTest, TextHandlersReplaceTheDefaultText)
{
    TField *amount = F("C");
    amount->SetDisplayFormat(QStringLiteral("#,##0.00"));
    amount->SetAsCurrency(M("1234.5"));
    // Text is the form for editing and leaves the display format out; DisplayText applies it.
    EXPECT_EQ(amount->Text(), QStringLiteral("1234.5"));
    EXPECT_EQ(amount->DisplayText(), QStringLiteral("1,234.50"));

    // The handler receives the default text and may build on it. The display flag tells the calls
    // apart: "1234.5" becomes "E:1234.5" for editing, and "1,234.50" becomes "D:1,234.50" for
    // display.
    amount->OnGetText = [](TField &, QString &text, bool display) { text = (display ? "D:" : "E:") + text; };
    EXPECT_EQ(amount->Text(), QStringLiteral("E:1234.5"));
    EXPECT_EQ(amount->DisplayText(), QStringLiteral("D:1,234.50"));

    // Stores through SetAsString, because SetText would come back to this handler. The text is
    // copied first, since remove changes the string it is called on: "2,000.25" is stored as
    // 2000.25.
    amount->OnSetText = [](TField &f, const QString &text) { f.SetAsString(QString(text).remove(QLatin1Char(','))); };
    amount->SetText(QStringLiteral("2,000.25"));
    EXPECT_EQ(amount->AsCurrency(), M("2000.25"));
    EXPECT_THROW(F("I")->SetText(QStringLiteral("1,000")), Exception) << "without a handler the text must be a number";
    // Empty text typed into an integer field clears it without an error.
    F("I")->SetText(QString());
    EXPECT_TRUE(F("I")->IsNull());
}

struct FormatCase
{
    const char *format;
    // Holds numbers in one table and a date and time in another; each test passes it to the
    // matching formatter.
    QVariant value;
    const char *expected;
};

TEST(DisplayFormatTest, NumbersFollowTheFormat)
{
    // A 0 forces a digit and a # shows one only if needed: 7 in "000" is "007", while 0 in "#,#"
    // is empty text. Grouping counts forced digits too, so 5 in "0,000" is "0,005". A value that
    // rounds to zero loses its sign, as -0.004 does. The smallest 64-bit integer is included
    // because its magnitude does not fit the same signed type, so negating it first would
    // overflow.
    const FormatCase cases[] = {
        {"#,##0.00", Cash("1234.5"), "1,234.50"},
        {"0.00", 1234.5, "1234.50"},
        {"#,#", 1234567, "1,234,567"},
        {"#,#", 0, ""},
        {"#,##0.## SR", Cash("1234.5"), "1,234.5 SR"},
        {"#,##0.00", Cash("-1234.567"), "-1,234.57"},
        {"#,##0.00", Cash("-0.004"), "0.00"},
        {"'$'0", 5, "$5"},
        {"000", 7, "007"},
        {"0.0", QVariant::fromValue(qint64(-3)), "-3.0"},
        {"", Cash("2.50"), "2.5"},
        {"0,000", 5, "0,005"},
        {"0.000000", Cash("1.2345"), "1.234500"},
        {"#.##", 5, "5"},
        {"0.00", -0.001, "0.00"},
        {"#,##0.00", QVariant::fromValue(std::numeric_limits<qint64>::min()), "-9,223,372,036,854,775,808.00"},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatNumberText(QString::fromLatin1(c.format), c.value), QString::fromUtf8(c.expected));
    }
}

// Every amount has one form on the screens and papers: the amount display format and core's
// AmountText give the same text, halves rounded to the even digit, and the figure a QR code carries
// is the shown one (ShownAmount: "14,100.59" shown, 14100.59 carried; not 14100.5875).
TEST(DisplayFormatTest, TheAmountFormatIsCoresAmountText)
{
    // Halves go to the even digit: 0.125 gives 0.12 because 2 is even, and 1800.075 gives 1800.08
    // because 7 is odd. The carry can run through the whole number, as in 999.995 to 1,000.00. The
    // last two amounts are the ends of a signed 64-bit integer counted in ten-thousandths, where
    // rounding has the least room.
    const struct
    {
        const char *amount;
        const char *shown;
        const char *plain;
    } cases[] = {
        {"1000.5", "1,000.50", "1000.50"},
        {"14100.5875", "14,100.59", "14100.59"},
        {"1800.075", "1,800.08", "1800.08"},
        {"1800.0749", "1,800.07", "1800.07"},
        {"0.125", "0.12", "0.12"},
        {"-0.135", "-0.14", "-0.14"},
        {"-0.004", "0.00", "0.00"},
        {"0", "0.00", "0.00"},
        {"-1234567.891", "-1,234,567.89", "-1234567.89"},
        {"999.995", "1,000.00", "1000.00"},
        {"922337203685477.5807", "922,337,203,685,477.58", "922337203685477.58"},
        {"-922337203685477.5808", "-922,337,203,685,477.58", "-922337203685477.58"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.amount);
        const Money amount = Cash(c.amount).value<Money>();
        EXPECT_EQ(AmountText(amount), QString::fromLatin1(c.shown));
        // The same amount through the general formatter; a change to either route alone breaks
        // this or the line above.
        EXPECT_EQ(FormatNumberText(AmountFormat, QVariant::fromValue(amount)), QString::fromLatin1(c.shown));
        // Read back from text without separators, so the expected figure is exact and owes nothing
        // to the rounding under test.
        EXPECT_EQ(ShownAmount(amount), Money::fromString(QString::fromLatin1(c.plain)));
        EXPECT_EQ(FormatShownNumber(AmountFormat, QVariant::fromValue(amount)).value<Money>(), ShownAmount(amount));
    }
}

// The number a format shows is the figure its text reads: what a footer adds up under the rows.
TEST(DisplayFormatTest, TheShownNumberIsWhatTheTextReads)
{
    // Adding up shown numbers keeps a total in step with its rows: three rows of 10.004 each show
    // 10.00, and the shown numbers make 30.00, where the raw ones make 30.012 and would show
    // 30.01. Money halves go to the even digit in "#,#" too: 1500.5 gives 1500 and 1501.5 gives
    // 1502. An empty format does not round, and null stays null.
    const struct
    {
        const char *format;
        QVariant value;
        QVariant shown;
    } cases[] = {
        {"#,##0.00", 10.004, 10.0},
        {"#,##0.00", -0.996, -1.0},
        {"0.0", 2.26, 2.3},
        {"#,#", Cash("1500.5"), Cash("1500")},
        {"#,#", Cash("1501.5"), Cash("1502")},
        {"#,##0.00", 7, 7},
        {"", Cash("0.0049"), Cash("0.0049")},
        {"#,##0.00", QVariant(), QVariant()},
    };
    for (const auto &c : cases) {
        // The value is part of the trace because several cases share a format.
        SCOPED_TRACE(std::string(c.format) + " " + c.value.toString().toStdString());
        const QVariant shown = FormatShownNumber(QString::fromLatin1(c.format), c.value);
        EXPECT_EQ(shown, c.shown);
        if (c.value.isValid()) {
            // Rounding first must not change the text, so formatting the shown number again has to
            // give what the original value gives.
            EXPECT_EQ(FormatNumberText(QString::fromLatin1(c.format), shown),
                      FormatNumberText(QString::fromLatin1(c.format), c.value));
        }
    }
}

// A pattern is read once and kept for the next values: whatever was read before, each value
// must come out in its own pattern.
TEST(DisplayFormatTest, EachValueInItsOwnPatternWhateverCameBefore)
{
    // The neighbours are close on purpose: 'A'0 and 'B'0 have the same length and differ in one
    // character, so a kept pattern matched too loosely would give the wrong letter.
    std::vector<FormatCase> cases = {
        {"#,##0.00", Cash("1234.5"), "1,234.50"},
        {"#,##0.0", Cash("1234.5"), "1,234.5"},
        {"'A'0", 7, "A7"},
        {"'B'0", 7, "B7"},
        {"0.00", 1234.5, "1234.50"},
    };
    // More patterns than a few, so that the first ones are read again after the others.
    std::vector<QByteArray> many;
    // Builds "0.0" up to "0." with twenty zeros, which makes 25 patterns with the five above.
    for (int i = 1; i <= 20; ++i)
        many.push_back("0." + QByteArray(i, '0'));
    // The cases keep bare pointers into these byte arrays, so the list is filled before this loop
    // and must stay unchanged while the cases are in use. The null expected text tells the loop
    // below to work it out.
    for (const QByteArray &format : many)
        cases.push_back({format.constData(), 1, nullptr});
    // From the second round on, each pattern returns after the 24 others have been used.
    for (int round = 0; round < 3; ++round) {
        for (const FormatCase &c : cases) {
            SCOPED_TRACE(c.format);
            // A pattern of its own text each time, not the same string object.
            const QString format = QString::fromLatin1(c.format);
            // The value is 1, so the text is "1." and as many zeros as the pattern has after its
            // point: "0.000" has 5 characters, and 5 - 2 gives "1.000".
            const QString expected = c.expected ? QString::fromUtf8(c.expected)
                                                : QStringLiteral("1.") + QString(format.size() - 2, QLatin1Char('0'));
            EXPECT_EQ(FormatNumberText(format, c.value), expected);
        }
    }
}

TEST(DisplayFormatTest, DatesFollowTheFormat)
{
    const QDateTime when(QDate(2022, 6, 5), QTime(13, 5, 9));
    // mm is the month in a date but the minutes after an hour, so "dd/mm" gives 06 and "hh:mm"
    // gives 05; nn is the minutes without depending on its place. One-letter forms drop the
    // leading zero. With ampm the hour 13 becomes 1 and the Arabic mark is used, though no reading
    // order is set here. Text in quotes is copied as it stands.
    const FormatCase cases[] = {
        {"dd/mm/yyyy hh:nn", when, "05/06/2022 13:05"},
        {"d-m-yy", when, "5-6-22"},
        {"hh:mm:ss", when, "13:05:09"},
        {"h:mm ampm", when, "1:05 م"},
        {"yyyy-mm-dd 'at' hh:nn", when, "2022-06-05 at 13:05"},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatDateTimeText(QString::fromLatin1(c.format), c.value.toDateTime()),
                  QString::fromUtf8(c.expected));
    }
}

TEST(FieldNamesTest, NamesAreFoundWithoutRegardToCase)
{
    Owners owners;
    TClientDataSet &ds = owners.Data;
    ds.Open();
    // Compares pointers: both spellings must lead to the same field object.
    EXPECT_EQ(ds.FieldByName("NAME"), ds.FindField("name"));
    // FindField answers an unknown name with null, while FieldByName raises, so only the first
    // suits a name that may be missing.
    EXPECT_EQ(ds.FindField("nobody"), nullptr);
    try {
        ds.FieldByName("nobody");
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Field 'nobody' not found"));
    }
    try {
        // The clash is found although the other field is spelled "Name": duplicates are matched
        // without regard to case, like lookups.
        ds.FieldByName("City")->SetFieldName("name");
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Duplicate field name 'name'"));
    }
}

TEST(FieldNamesTest, FieldsMadeInCodeMustMatchTheDefinitions)
{
    struct Case
    {
        const char *name;
        // Runs before the data set is opened, since made fields are matched to the columns on
        // opening.
        std::function<void(TDataSet &)> make;
        const char *error;
    };
    const Case cases[] = {
        {"wrong type",
         [](TDataSet &d) {
             auto *f = new TStringField(&d);
             f->SetFieldName("owner_ID");
         },
         "Type mismatch for field 'owner_ID', expecting: string actual: autoinc"},
        {"no definition",
         [](TDataSet &d) {
             auto *f = new TIntegerField(&d);
             f->SetFieldName("Ghost");
         },
         "Field 'Ghost' not found"},
        {"calculated field on a column's name",
         [](TDataSet &d) {
             auto *f = new TStringField(&d);
             f->SetFieldName("City");
             // A calculated field has no column behind it, so sharing the name of one is a clash
             // here, where a data field would bind to it.
             f->SetFieldKind(fkCalculated);
         },
         "Duplicate field name 'City'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new data set for each case, because the faulty field stays in it after the failed
        // opening.
        Owners owners;
        c.make(owners.Data);
        try {
            owners.Data.Open();
            ADD_FAILURE() << "opened";
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.error));
        }
        // A failed opening must be undone completely: the data set is inactive and the fields it
        // would have made from the definitions are gone.
        EXPECT_FALSE(owners.Data.Active());
        EXPECT_EQ(owners.Data.FieldCount(), 1) << "only the field made in code is left";
    }

    Owners owners;
    auto *name = new TStringField(&owners.Data);
    name->SetFieldName("NAME");
    name->SetDisplayLabel("Owner");
    auto *duplicate = new TIntegerField(&owners.Data);
    EXPECT_THROW(duplicate->SetFieldName("name"), Exception);
    // Its name was refused, so it could not bind to a column. Deleting it takes it out of the data
    // set before opening, and the count of 1 at the end relies on that.
    delete duplicate;
    owners.Data.Open();
    // Compares pointers: opening must use the existing object and not make a second field for the
    // column.
    EXPECT_EQ(owners.Data.FieldByName("Name"), name) << "a field made in code binds to its column";
    EXPECT_EQ(name->AsString(), QStringLiteral("Ali"));
    owners.Data.Close();
    EXPECT_EQ(owners.Data.FieldCount(), 1) << "fields made in code stay after Close";
}

TEST(FieldOldValueTest, OldValueIsTheValueAsFetched)
{
    Owners owners;
    TClientDataSet &ds = owners.Data;
    // The values of the opened row are the fetched ones that OldValue has to keep giving.
    ds.Open();
    TField *name = ds.FieldByName("Name");
    ds.Edit();
    name->SetAsString("Alia");
    EXPECT_EQ(name->OldValue(), QVariant(QStringLiteral("Ali"))) << "during the edit";
    ds.Post();
    // The second edit starts from "Alia". If the old value were taken at each edit, it would now
    // be "Alia" instead of "Ali".
    ds.Edit();
    name->SetAsString("Aliya");
    ds.Post();
    EXPECT_EQ(name->OldValue(), QVariant(QStringLiteral("Ali"))) << "after two posts, still the fetched value";
    ds.Append();
    EXPECT_FALSE(name->OldValue().isValid()) << "a new row has none";
}

// ---- Reads of every type through the change log ---------------------------------------------------

// One read of a field: the getter, what it gives for the value and what it gives for null.
struct Read
{
    // Takes the field as const, so these reads cannot change the row they check.
    std::function<QVariant(const TField &)> get;
    QVariant ofValue;
    QVariant ofNull;
};

struct TypeCase
{
    const char *field;
    TFieldType type;
    // Its type matters as well as its content, because ExpectRow compares both.
    QVariant value;
    std::vector<Read> reads; // besides IsNull and AsVariant
};

// A named function instead of a lambda, since many of the cases below read the text; the string
// converts to a QVariant on return.
QVariant Text(const TField &f)
{
    return f.AsString();
}

const std::vector<TypeCase> &TypeCases()
{
    // Built once and shared: the same list defines the columns, fills the rows and gives the
    // expected reads, so a type added here is tested at every stage. The large integer 2^40 =
    // 1099511627776 does not fit 32 bits. The blob holds a zero byte, hence its explicit length of
    // 3. DI is an integer column whose field is made as a date field by the test, so 20220619 can
    // be read as a date.
    static const std::vector<TypeCase> cases = {
        {"I",
         ftInteger,
         -42,
         {{[](const TField &f) { return QVariant(f.AsInteger()); }, -42, 0},
          {[](const TField &f) { return QVariant(f.AsFloat()); }, -42.0, 0.0},
          {Text, QStringLiteral("-42"), QString()}}},
        {"SI",
         ftSmallint,
         7,
         {{[](const TField &f) { return QVariant(f.AsInteger()); }, 7, 0}, {Text, QStringLiteral("7"), QString()}}},
        {"L",
         ftLargeint,
         QVariant::fromValue(qint64(1) << 40),
         {{[](const TField &f) { return QVariant::fromValue(f.AsLargeInt()); }, QVariant::fromValue(qint64(1) << 40),
           QVariant::fromValue(qint64(0))},
          {Text, QStringLiteral("1099511627776"), QString()}}},
        {"AI", ftAutoInc, 5, {{[](const TField &f) { return QVariant(f.AsInteger()); }, 5, 0}}},
        {"F",
         ftFloat,
         2.5,
         {{[](const TField &f) { return QVariant(f.AsFloat()); }, 2.5, 0.0},
          {[](const TField &f) { return QVariant::fromValue(f.AsCurrency()); }, Cash("2.5"), Cash("0")}}},
        {"C",
         ftCurrency,
         Cash("-12.34"),
         {{[](const TField &f) { return QVariant::fromValue(f.AsCurrency()); }, Cash("-12.34"), Cash("0")},
          {[](const TField &f) { return QVariant(f.AsFloat()); }, -12.34, 0.0},
          {Text, QStringLiteral("-12.34"), QString()}}},
        {"B",
         ftBoolean,
         true,
         {{[](const TField &f) { return QVariant(f.AsBoolean()); }, true, false},
          {Text, QStringLiteral("True"), QString()}}},
        {"D",
         ftDateTime,
         kJune19,
         {{[](const TField &f) { return QVariant(f.AsDateTime()); }, kJune19, QDateTime()},
          {Text, QStringLiteral("19-6-2022 13:30"), QString()}}},
        {"DI",
         ftInteger,
         20220619,
         {{[](const TField &f) { return QVariant(f.AsDateTime()); }, QDateTime(QDate(2022, 6, 19), QTime(0, 0)),
           QDateTime()},
          {[](const TField &f) { return QVariant(f.AsInteger()); }, 20220619, 0}}},
        {"S",
         ftString,
         QStringLiteral("42"),
         {{Text, QStringLiteral("42"), QString()}, {[](const TField &f) { return QVariant(f.AsInteger()); }, 42, 0}}},
        {"M",
         ftMemo,
         QString::fromUtf8("two\nlines \u00e9"),
         {{Text, QString::fromUtf8("two\nlines \u00e9"), QString()},
          {[](const TField &f) { return QVariant(f.AsBytes()); }, QString::fromUtf8("two\nlines \u00e9").toUtf8(),
           QByteArray()}}},
        {"BL",
         ftBlob,
         QByteArray("\x00\x01\xff", 3),
         {{[](const TField &f) { return QVariant(f.AsBytes()); }, QByteArray("\x00\x01\xff", 3), QByteArray()}}},
    };
    return cases;
}

// Row `row` holds every value (or every null) the cases give.
void ExpectRow(TClientDataSet &ds, int row, bool null, const char *when)
{
    SCOPED_TRACE(when);
    // Reads the given row inside the callback, so the checks do not depend on which row the test
    // left current.
    ds.WithRow(row, [&] {
        for (const TypeCase &c : TypeCases()) {
            SCOPED_TRACE(c.field);
            const TField &field = *ds.FieldByName(QString::fromLatin1(c.field));
            EXPECT_EQ(field.IsNull(), null);
            const QVariant value = field.AsVariant();
            EXPECT_EQ(value.isValid(), !null);
            if (!null) {
                // QVariant compares numbers of different types by value, so an integer 7 would
                // equal a 64-bit 7. The type is therefore checked on its own.
                EXPECT_EQ(value.metaType(), c.value.metaType());
                EXPECT_EQ(value, c.value);
            }
            for (const Read &read : c.reads)
                EXPECT_EQ(read.get(field), null ? read.ofNull : read.ofValue);
        }
    });
}

// Row 0 is fetched empty and given every value; row 1 is fetched full and cleared. The reads
// must agree after the edit, after a save and load that keeps the change log, and after
// CancelUpdates.
TEST(FieldReadsTest, EveryTypeReadsTheSameThroughTheChangeLog)
{
    TClientDataSet ds;
    for (const TypeCase &c : TypeCases())
        ds.FieldDefs().Add(QString::fromLatin1(c.field), c.type);
    // Made in code before CreateDataSet, so the DI column gets this date field; the other columns
    // get fields made from their definitions.
    auto *dateInt = new Tx11DateField(&ds);
    dateInt->SetFieldName(QStringLiteral("DI"));
    ds.CreateDataSet();
    // Writes the current row, which must be in edit or insert mode: each value of the cases, or
    // null in each column.
    const auto fill = [&](bool null) {
        for (const TypeCase &c : TypeCases())
            ds.FieldByName(QString::fromLatin1(c.field))->SetAsVariant(null ? QVariant() : c.value);
    };
    ds.Append();
    fill(true);
    ds.Post();
    ds.Append();
    fill(false);
    ds.Post();
    // Makes the two inserts the base state. Without it the rows would still be pending inserts,
    // and cancelling later would not bring back these values.
    ds.MergeChangeLog();
    ExpectRow(ds, 0, true, "fetched");
    ExpectRow(ds, 1, false, "fetched");

    // Each row is edited to the opposite of its base state, which covers both null to value and
    // value to null for each type.
    ds.First();
    ds.Edit();
    fill(false);
    ds.Post();
    // Moves to row 1 only after row 0 has been posted.
    ds.Next();
    ds.Edit();
    fill(true);
    ds.Post();
    ExpectRow(ds, 0, false, "edited");
    ExpectRow(ds, 1, true, "edited");

    ds.LoadFromBytes(ds.SaveToBytes());
    // One change for each edited row. A count of 0 would mean that loading kept the new values but
    // lost the way back, and the cancel below could not work.
    EXPECT_EQ(ds.ChangeCount(), 2);
    ExpectRow(ds, 0, false, "saved and loaded");
    ExpectRow(ds, 1, true, "saved and loaded");

    // Applied to the loaded data, so it also proves that the original values were saved along with
    // the edited ones.
    ds.CancelUpdates();
    EXPECT_EQ(ds.ChangeCount(), 0);
    ExpectRow(ds, 0, true, "cancelled");
    ExpectRow(ds, 1, false, "cancelled");
}

} // namespace
