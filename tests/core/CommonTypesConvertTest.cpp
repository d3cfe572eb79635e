/*
 * Checks the conversions that turn amounts into English and Arabic words, numbers into dates and
 * clock texts and variants into numbers, and the joining of conditions into a where clause. Tables
 * pair inputs with literal texts that are compared character for character, so a doubled or
 * trailing blank in an expected text is part of the result. The reading order and the default
 * locale influence some of the results; the tests set them through scope objects, so the place
 * where such an object is declared decides which checks it covers.
 */
#include "core/Common_Types_Convert.h"

#include "core/Pellix11_ArabicWords.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QLocale>
#include <gtest/gtest.h>

#include <limits>

namespace {

// Reads a table amount and reports a text that does not parse. The failure does not stop the test,
// so later mismatches in the same row may come from the bad amount alone.
Money amount(const char *text)
{
    bool ok = false;
    const Money money = Money::fromString(QString::fromLatin1(text), &ok);
    EXPECT_TRUE(ok) << "bad amount in test table: " << text;
    return money;
}

// Amounts are spelled in groups of three digits from the billions down, and a part without a word
// still leaves its blank: 40 ends in two blanks where 45 ends in one. Zero, negative amounts and
// amounts of 1000000000000 or more give an empty text.
TEST(ConvertEnglishWordsTest, AmountsKeepTheBlanksOfEmptyWords)
{
    struct Case
    {
        const char *amount;
        QString expected;
    };
    // The amount is rounded to two decimals before its fraction is dropped. So 0.995 becomes 1.00
    // and gives "One ", while 12.99 stays and gives "Twelve ". By the same step 999999999999.995
    // becomes 1000000000000.00, which is out of range and gives no words.
    const Case cases[] = {
        {"5", QStringLiteral("Five ")},
        {"100", QStringLiteral("One Hundred  ")},
        {"1250", QStringLiteral("One Thousand And Two Hundreds And Fifty  ")},
        {"21000", QStringLiteral("Twenty One Thousands ")},
        {"1000000", QStringLiteral("One Million  ")},
        {"0", QString()},
        {"45", QStringLiteral("Forty Five ")},
        {"40", QStringLiteral("Forty  ")},
        {"1015", QStringLiteral("One Thousand And Fifteen ")},
        {"1000001", QStringLiteral("One Million  One ")},
        {"200000", QStringLiteral("Two Hundreds  Thousands ")},
        {"2000000000", QStringLiteral("Two Billions   ")},
        {"999999999999",
         QStringLiteral("Nine Hundreds And Ninety Nine Billions And Nine Hundreds And Ninety Nine"
                        " Millions And Nine Hundreds And Ninety Nine Thousands And Nine Hundreds"
                        " And Ninety Nine ")},
        {"12.99", QStringLiteral("Twelve ")},
        {"0.995", QStringLiteral("One ")},
        {"0.5", QString()},
        {"-1", QString()},
        {"1000000000000", QString()},
        {"999999999999.995", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(AmountToEnglishWords(amount(c.amount)), c.expected);
    }
}

// The scale selects the word after the group: 0 none, 1 thousand, 2 million, 3 billion. The word
// is singular only for a group of one, so "001" gives "One Million" and "002" gives "Two
// Thousands". An empty group drops its scale word as well.
TEST(ConvertEnglishWordsTest, HundredsGroups)
{
    struct Case
    {
        const char *group;
        int scale;
        QString expected;
    };
    // Input outside the normal range is tolerated: a character that is no digit counts as 0, so
    // "5a7" reads as 507, and an unknown scale such as 7 adds no word.
    const Case cases[] = {
        {"250", 0, QStringLiteral("Two Hundreds And Fifty  ")},
        {"110", 0, QStringLiteral("One Hundred And Ten ")},
        {"002", 1, QStringLiteral("Two Thousands")},
        {"001", 2, QStringLiteral("One Million")},
        {"100", 1, QStringLiteral("One Hundred  Thousands")},
        {"019", 3, QStringLiteral("Nineteen Billions")},
        {"000", 3, QString()},
        {"5a7", 0, QStringLiteral("Five Hundreds And Seven ")},
        {"002", 7, QStringLiteral("Two ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.group) + " at scale " + std::to_string(c.scale));
        EXPECT_EQ(HundredsToEnglishWords(QString::fromLatin1(c.group), c.scale), c.expected);
    }
}

// The word comes first in the call, and the text behind it is changed in place. The separating
// blank depends on the text alone: an empty word after "A" still leaves "A ", which is where the
// trailing blanks of the amounts come from, while a text of blanks only gets no further one.
TEST(ConvertEnglishWordsTest, AppendWordAddsABlankOnlyAfterText)
{
    struct Case
    {
        QString word;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("B"), QString(), QStringLiteral("B")},
        {QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("A B")},
        {QString(), QStringLiteral("A"), QStringLiteral("A ")},
        {QStringLiteral("B"), QStringLiteral("  "), QStringLiteral("  B")},
        {QString(), QString(), QString()},
    };
    for (const auto &c : cases) {
        // The bar marks where the text ends and the word starts, since several rows differ only in
        // blanks or empty parts.
        SCOPED_TRACE(QString(c.text + QLatin1Char('|') + c.word).toStdString());
        QString text = c.text;
        AppendWord(c.word, text);
        EXPECT_EQ(text, c.expected);
    }
}

// Arabic counts with different forms of the noun: two is the dual form alone, without a numeral,
// five takes the plural and eleven the singular with its ending. The list therefore has to bring
// four forms, which is checked before it is used.
TEST(ConvertArabicCurrencyTest, RiyalFormsFitTheArabicWords)
{
    const QStringList words = ArabicCurrencyWords();
    ASSERT_EQ(words.size(), 4);
    EXPECT_EQ(AmountToArabicWords(words, Money(2)), QStringLiteral("ريالان"));
    EXPECT_EQ(AmountToArabicWords(words, Money(5)), QStringLiteral("خمسة ريالات"));
    EXPECT_EQ(AmountToArabicWords(words, Money(11)), QStringLiteral("أحد عشر ريالاً"));
}

// The words every voucher prints: the whole part as the word generators give it, then the
// hundredths of the amount rounded to two decimals, so that the words say the printed figure.
TEST(ConvertAmountInWordsTest, HundredthsFollowTheWholePartInBothLanguages)
{
    struct Case
    {
        const char *amount;
        QString english;
        QString arabic;
    };
    // Hundredths are written with two digits in English, so 1250.05 ends in "05/100", and the
    // blanks behind the whole part shrink to one before "And". When the whole part is zero, 0.5
    // gives "50/100" without a leading "And". Rounding can carry into the whole part: 12.999
    // becomes 13.00 and no hundredths are spelled.
    const Case cases[] = {
        {"497.50", QStringLiteral("Four Hundreds And Ninety Seven And 50/100"),
         QStringLiteral("أربعمائة وسبعة وتسعون ريالاً وخمسون هللةً")},
        {"1250.05", QStringLiteral("One Thousand And Two Hundreds And Fifty And 05/100"),
         QStringLiteral("ألف ومائتان وخمسون ريالاً وخمسة هللات")},
        {"100.01", QStringLiteral("One Hundred And 01/100"), QStringLiteral("مائة ريال وهللة واحدة")},
        {"2.02", QStringLiteral("Two And 02/100"), QStringLiteral("ريالان وهللتان")},
        {"11.99", QStringLiteral("Eleven And 99/100"), QStringLiteral("أحد عشر ريالاً وتسعة وتسعون هللةً")},
        {"0.5", QStringLiteral("50/100"), QStringLiteral("خمسون هللةً")},
        {"0.004", QString(), QStringLiteral(" ريال")},
        // Rounded as the printed figure (#,##0.00) is: 12.345 prints 12.34 (a half to the even digit).
        {"12.345", QStringLiteral("Twelve And 34/100"), QStringLiteral("إثنا عشر ريالاً وأربعة وثلاثون هللةً")},
        {"12.999", QStringLiteral("Thirteen "), QStringLiteral("ثلاثة عشر ريالاً")},
        {"497", QStringLiteral("Four Hundreds And Ninety Seven "), QStringLiteral("أربعمائة وسبعة وتسعون ريالاً")},
        {"0", QString(), QStringLiteral(" ريال")},
        {"-0.5", QString(), QString()},
        {"999999999999.995", QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(AmountInWords(amount(c.amount), false), c.english);
        EXPECT_EQ(AmountInWords(amount(c.amount), true), c.arabic);
    }
}

// The width is a minimum, so 123 at width 2 is not cut. The rows also fix what large widths do: 15
// pads to fifteen digits, but 16 acts like 0 and 18 like 2.
TEST(ConvertDatesTest, ZeroPadding)
{
    struct Case
    {
        int width;
        // Needs 64 bits, as the row with 250000000000 does not fit an int.
        qint64 value;
        QString expected;
    };
    const Case cases[] = {
        {2, 5, QStringLiteral("05")},
        {4, 2024, QStringLiteral("2024")},
        {2, 123, QStringLiteral("123")},
        {0, 7, QStringLiteral("7")},
        {15, 1, QStringLiteral("000000000000001")},
        {18, 5, QStringLiteral("05")},
        {16, 5, QStringLiteral("5")},
        {12, 250000000000, QStringLiteral("250000000000")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.value));
        EXPECT_EQ(IntToStrZeroPad(c.width, c.value), c.expected);
    }
}

// A date travels as the number year * 10000 + month * 100 + day, so 20240305 is 2024-03-05. The
// number is only split into its digits, which lets years such as 1445 pass through unchanged. The
// text keeps the order year, month, day even when the program reads right to left.
TEST(ConvertDatesTest, YearMonthDayTextIsTheSameInBothReadingOrders)
{
    for (const bool rightToLeft : {true, false}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        vhtest::ReadingOrderScope order(rightToLeft);
        EXPECT_EQ(DateIntToYMDText(20240305), QStringLiteral("2024-03-05"));
        EXPECT_EQ(DateIntToYMDText(14451231), QStringLiteral("1445-12-31"));
    }
    int year = 0, month = 0, day = 0;
    // The three parts come back through the arguments: 14450901 / 10000 is 1445, and the rest 0901
    // splits into 9 and 1.
    SplitDateInt(14450901, year, month, day);
    EXPECT_EQ(year, 1445);
    EXPECT_EQ(month, 9);
    EXPECT_EQ(day, 1);
}

// Minutes are counted from midnight: 785 is 13 * 60 + 5. Zero is a real time here and gives
// "00:00", unlike in the clock texts below.
TEST(ConvertTimesTest, HoursAndMinutes)
{
    EXPECT_EQ(MinutesToHHMM(0), QStringLiteral("00:00"));
    EXPECT_EQ(MinutesToHHMM(785), QStringLiteral("13:05"));
    EXPECT_EQ(MinutesToHHMM(1439), QStringLiteral("23:59"));
}

// Zero and negative minutes mean that no time is set and give an empty text, on either clock. On
// the 12-hour clock only hours above 12 are reduced, so 13:05 shows 01:05, noon keeps 12 and the
// hour after midnight stays 00.
TEST(ConvertTimesTest, ClockTexts)
{
    struct Case
    {
        const char *name;
        int minutes;
        bool use12Hour;
        bool showAmPm;
        bool rightToLeft;
        QString expected;
    };
    // The mark needs both the 12-hour clock and its option; the 24-hour clock ignores the option.
    // Its letter follows the reading order.
    const Case cases[] = {
        {"midnight is no time", 0, true, true, false, QString()},
        {"midnight on the 24-hour clock", 0, false, false, false, QString()},
        {"negative", -5, true, true, false, QString()},
        {"afternoon", 13 * 60 + 5, true, true, false, QStringLiteral("01:05p")},
        {"noon hour keeps 12", 12 * 60 + 30, true, true, false, QStringLiteral("12:30p")},
        {"after midnight keeps 00", 30, true, true, false, QStringLiteral("00:30a")},
        {"last morning minute", 11 * 60 + 59, true, true, false, QStringLiteral("11:59a")},
        {"Arabic evening mark", 13 * 60 + 5, true, true, true, QStringLiteral("01:05م")},
        {"Arabic morning mark", 30, true, true, true, QStringLiteral("00:30ص")},
        {"no mark without the option", 13 * 60 + 5, true, false, false, QStringLiteral("01:05")},
        {"24-hour clock", 13 * 60 + 5, false, true, false, QStringLiteral("13:05")},
        {"24-hour clock in the morning", 30, false, true, true, QStringLiteral("00:30")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::ReadingOrderScope order(c.rightToLeft);
        EXPECT_EQ(MinutesToClockText(c.minutes, c.use12Hour, c.showAmPm), c.expected);
        // Both functions have to agree on every row, so a change to one must be carried over to
        // the other.
        EXPECT_EQ(MinutesToTimeText(c.minutes, c.use12Hour, c.showAmPm), c.expected);
    }
}

// The readers never fail on a value they cannot use but fall back to 0. The integer reader does
// not round or cut: 12.5 gives 0, not 12, and 5000000000 gives 0 because it does not fit 32 bits.
// The text reader keeps more, such as the blanks of " 12 ", the letters of "abc" and the words
// TRUE and FALSE.
TEST(ConvertVariantReadersTest, DefaultsAndConversions)
{
    struct Case
    {
        const char *name;
        QVariant value;
        QString numText;
        int intValue;
        QString currText;
    };
    // A typed null carries a type but no value and has to read like an untyped one. Numbers beyond
    // the range of Money give the amount 0 and no overflow exception, though their number text is
    // still complete.
    const Case cases[] = {
        {"null", QVariant(), QStringLiteral("0"), 0, QStringLiteral("0")},
        {"typed null", QVariant(QMetaType::fromType<double>()), QStringLiteral("0"), 0, QStringLiteral("0")},
        {"empty text", QString(), QStringLiteral("0"), 0, QStringLiteral("0")},
        {"blank text", QStringLiteral("  "), QStringLiteral("0"), 0, QStringLiteral("0")},
        {"integer text", QStringLiteral("12"), QStringLiteral("12"), 12, QStringLiteral("12")},
        {"integer text with blanks", QStringLiteral(" 12 "), QStringLiteral(" 12 "), 12, QStringLiteral("12")},
        {"decimal text", QStringLiteral("12.5"), QStringLiteral("12.5"), 0, QStringLiteral("12.5")},
        {"negative text", QStringLiteral("-3"), QStringLiteral("-3"), -3, QStringLiteral("-3")},
        {"junk text", QStringLiteral("abc"), QStringLiteral("abc"), 0, QStringLiteral("0")},
        {"true", true, QStringLiteral("TRUE"), 0, QStringLiteral("0")},
        {"false", false, QStringLiteral("FALSE"), 0, QStringLiteral("0")},
        {"integer", 12, QStringLiteral("12"), 12, QStringLiteral("12")},
        {"whole double", 12.0, QStringLiteral("12"), 12, QStringLiteral("12")},
        {"fractional double", 12.5, QStringLiteral("12.5"), 0, QStringLiteral("12.5")},
        {"tenth as double", 0.1, QStringLiteral("0.1"), 0, QStringLiteral("0.1")},
        {"beyond 32 bits", qlonglong(5000000000), QStringLiteral("5000000000"), 0, QStringLiteral("5000000000")},
        {"double beyond money", 1e300, QStringLiteral("1e+300"), 0, QStringLiteral("0")},
        {"unsigned beyond money", std::numeric_limits<qulonglong>::max(), QStringLiteral("18446744073709551615"), 0,
         QStringLiteral("0")},
        {"date", QDate(2024, 3, 5), QStringLiteral("2024-03-05"), 0, QStringLiteral("0")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VarAsNumText(c.value), c.numText);
        EXPECT_EQ(VarAsIntDef(c.value), c.intValue);
        // The text form has to be the integer reader's result written out, so it shares that
        // column and has no expected text of its own.
        EXPECT_EQ(VarIntToText(c.value), QString::number(c.intValue));
        EXPECT_EQ(VarCurrToText(c.value), c.currText);
    }
}

// Amounts must not pass through a double on the way: near 12345678901234 neighbouring doubles are
// about 0.002 apart, so the last decimals of 12345678901234.5678 would be lost.
TEST(ConvertVariantReadersTest, MoneyValuesAndLocaleSeparator)
{
    EXPECT_EQ(VarAsCurrDef(QVariant::fromValue(amount("12345678901234.5678"))), amount("12345678901234.5678"));
    EXPECT_EQ(VarAsCurrDef(QStringLiteral("12345678901234.5678")), amount("12345678901234.5678"));
    EXPECT_EQ(VarAsCurrDef(QStringLiteral("1,5")), Money(0));

    // Holds from here to the end of the test, so "1,5" is 0 above and 1.5 below. The point stays
    // valid beside the comma, but a text with both, such as "1.234,5", is not read as a grouped
    // number and gives 0.
    const vhtest::DefaultLocaleScope german{QLocale(QLocale::German)};
    EXPECT_EQ(VarAsCurrDef(QStringLiteral("1,5")), amount("1.5"));
    EXPECT_EQ(VarAsCurrDef(QStringLiteral("1.5")), amount("1.5"));
    EXPECT_EQ(VarCurrToText(QStringLiteral("-2,25")), QStringLiteral("-2.25"));
    EXPECT_EQ(VarAsCurrDef(QStringLiteral("1.234,5")), Money(0));
}

// The flag picks the joining word, true for And and false for Or. Each condition gets its own
// brackets but the chain as a whole gets none, so in "(A) And (B) Or (C = 1)" SQL binds the And
// first. A blank condition adds neither brackets nor a joining word.
TEST(ConvertWhereTest, ConditionChains)
{
    QString where;
    AddWhereCondition(QStringLiteral("A"), where, true);
    EXPECT_EQ(where, QStringLiteral("(A)"));
    AddWhereCondition(QStringLiteral("B"), where, true);
    EXPECT_EQ(where, QStringLiteral("(A) And (B)"));
    AddWhereCondition(QStringLiteral("  "), where, false);
    AddWhereCondition(QString(), where, false);
    EXPECT_EQ(where, QStringLiteral("(A) And (B)"));
    AddWhereCondition(QStringLiteral("C = 1"), where, false);
    EXPECT_EQ(where, QStringLiteral("(A) And (B) Or (C = 1)"));

    // A clause of blanks only counts as empty, so no "Or" is put in front of the first condition;
    // the blank itself is kept.
    QString blankWhere = QStringLiteral(" ");
    AddWhereCondition(QStringLiteral("A"), blankWhere, false);
    EXPECT_EQ(blankWhere, QStringLiteral(" (A)"));
}

} // namespace
