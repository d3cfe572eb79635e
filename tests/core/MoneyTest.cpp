/*
 * Checks Money, an amount kept as a 64-bit count of ten-thousandths, from arithmetic and rounding
 * to text, doubles, variants and the limits of the database. Results that fall between two steps
 * are rounded half to even, and results outside the 64-bit range throw instead of wrapping around.
 * Expected values are written as text and read by M, so the tables depend on fromString, which has
 * tests of its own against raw counts further down.
 */
#include "core/Money.h"
#include "core/Money_Limits.h"

#include "core/Exception.h"

#include <QVariant>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <stdexcept>

// Lets GoogleTest print amounts readably in failures. It is found through the namespace of Money,
// so it has to stay outside the unnamed namespace below.
void PrintTo(const Money &money, std::ostream *out)
{
    *out << money.toString().toStdString();
}

namespace {

// The limits of the raw count, which as amounts are 922337203685477.5807 and
// -922337203685477.5808.
constexpr qint64 MaxRaw = std::numeric_limits<qint64>::max();
constexpr qint64 MinRaw = std::numeric_limits<qint64>::min();

// An amount from its machine text; a bad text in a table is a fault of the test itself.
Money M(const char *text)
{
    bool ok = false;
    const Money money = Money::fromString(QString::fromLatin1(text), &ok);
    EXPECT_TRUE(ok) << "bad amount in test table: " << text;
    return money;
}

// One row for products and quotients alike: the two operands in order and the rounded result.
struct BinaryCase
{
    const char *name;
    const char *a;
    const char *b;
    const char *expected;
};

// 0.0003 * 0.5 is 1.5 steps and goes to 2, while 0.0005 * 0.5 is 2.5 steps and goes to 2 as well.
// The sign does not change the choice. Both orders of the factors are checked and must round
// alike.
TEST(MoneyTest, ProductsRoundHalfToEven)
{
    const BinaryCase cases[] = {
        {"half below the smallest step goes to even zero", "0.0001", "0.5", "0"},
        {"half of three steps goes up to even two", "0.0003", "0.5", "0.0002"},
        {"half of five steps goes down to even two", "0.0005", "0.5", "0.0002"},
        {"half of seven steps goes up to even four", "0.0007", "0.5", "0.0004"},
        {"negative half goes to even", "-0.0003", "0.5", "-0.0002"},
        {"negative half below the step", "-0.0001", "0.5", "0"},
        {"both negative", "-0.0005", "-0.5", "0.0002"},
        {"below half is dropped", "1.2345", "1.0001", "1.2346"},
        {"exact product", "2.5", "4", "10"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(M(c.a) * M(c.b), M(c.expected));
        EXPECT_EQ(M(c.b) * M(c.a), M(c.expected));
    }
}

// Division follows the same rule as the product: 0.0007 / -2 is -3.5 steps and goes to -4, and 2 /
// 3 is 6666.67 steps and goes to 6667.
TEST(MoneyTest, QuotientsRoundHalfToEven)
{
    const BinaryCase cases[] = {
        {"a third", "1", "3", "0.3333"},
        {"two thirds round up", "2", "3", "0.6667"},
        {"half of one step goes to even zero", "0.0001", "2", "0"},
        {"half of three steps goes to even two", "0.0003", "2", "0.0002"},
        {"negative dividend", "-0.0003", "2", "-0.0002"},
        {"negative divisor", "0.0007", "-2", "-0.0004"},
        {"exact quotient", "1", "-8", "-0.125"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(M(c.a) / M(c.b), M(c.expected));
    }
}

// Plain integers have operators of their own, which must give the same rounding as Money operands:
// 0.0005 / 2 is 2.5 steps and goes to 0.0002.
TEST(MoneyTest, IntegerFactorsAndDivisors)
{
    struct Case
    {
        const char *name;
        const char *amount;
        qint64 integer;
        const char *product;
        const char *quotient;
    };
    const Case cases[] = {
        {"halves go to even", "0.0005", 2, "0.001", "0.0002"},
        {"odd half goes up", "0.0007", 2, "0.0014", "0.0004"},
        {"negative halves", "-0.0005", 2, "-0.001", "-0.0002"},
        {"negative integer", "1.5", -3, "-4.5", "-0.5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(M(c.amount) * c.integer, M(c.product));
        EXPECT_EQ(c.integer * M(c.amount), M(c.product));
        EXPECT_EQ(M(c.amount) / c.integer, M(c.quotient));
    }
}

TEST(MoneyTest, MulDivRoundsOnceAtTheEnd)
{
    // The last argument is a plain divisor, so this is 15 percent of 100.00. The next line gives
    // 1.5015, which needs all four decimals.
    EXPECT_EQ(Money::mulDiv(M("100.00"), Money(15), 100), Money(15));
    EXPECT_EQ(Money::mulDiv(M("10.01"), Money(15), 100), M("1.5015"));
    EXPECT_EQ(Money::mulDiv(M("0.0003"), Money(50), 100), M("0.0002"));
    EXPECT_EQ(Money::mulDiv(M("-0.0003"), Money(50), 100), M("-0.0002"));
    // 0.0003 × 16.6667 is 0.00500001: rounding the product first would give 0.0050, and then
    // 0.00005 would go to even zero; rounded once, the result is just above half a step.
    EXPECT_EQ(Money::mulDiv(M("0.0003"), M("16.6667"), 100), M("0.0001"));
    EXPECT_EQ(M("0.0003") * M("16.6667") / 100, Money(0));
}

// A zero divisor gives domain_error, whether it is a Money or an integer. A result out of range
// gives overflow_error, so callers can tell the two apart.
TEST(MoneyTest, DivisionByZeroThrows)
{
    EXPECT_THROW(Money(1) / Money(0), std::domain_error);
    EXPECT_THROW(Money(1) / 0, std::domain_error);
    EXPECT_THROW(Money::mulDiv(Money(1), Money(1), 0), std::domain_error);
}

TEST(MoneyTest, IntermediatesAreWideAndResultsAreChecked)
{
    // 9e12 × 1e4: the product of the raw values (9e20) does not fit 64 bits, the result does.
    EXPECT_EQ(Money(900000000) * Money(10000), Money(9000000000000));
    // Division scales the dividend up by 10000 before it divides, which no longer fits 64 bits
    // here although the result does.
    EXPECT_EQ(Money(922337203685477) / Money(1), Money(922337203685477));
    EXPECT_EQ(Money::mulDiv(Money(900000000000), Money(900), 1000), Money(810000000000));

    EXPECT_THROW(Money::fromRaw(MaxRaw) + Money::fromRaw(1), std::overflow_error);
    EXPECT_THROW(Money::fromRaw(MinRaw) - Money::fromRaw(1), std::overflow_error);
    // The negative side reaches one step further than the positive one, so the smallest amount has
    // no positive counterpart.
    EXPECT_THROW(-Money::fromRaw(MinRaw), std::overflow_error);
    EXPECT_THROW(Money::fromRaw(MaxRaw) * Money(2), std::overflow_error);
    EXPECT_THROW(Money::fromRaw(MaxRaw) * 2, std::overflow_error);
    // The quotient of 10000000 still fits; it is the product of 10000000000000000 that leaves the
    // range.
    EXPECT_THROW(Money(1000) / M("0.0001") * Money(1000000000), std::overflow_error);
    EXPECT_THROW(Money(1000000000000000), std::overflow_error);
    // Rounding can overflow as well: 922337203685477.5807 goes up to 922337203685478, which is
    // past the largest amount.
    EXPECT_THROW(Money::fromRaw(MaxRaw).roundTo(0), std::overflow_error);
}

TEST(MoneyTest, ArithmeticAndOrder)
{
    Money total = M("10.25");
    total += M("0.75");
    total -= Money(12);
    EXPECT_EQ(total, Money(-1));
    EXPECT_EQ(-total, Money(1));
    EXPECT_LT(M("-0.0001"), Money(0));
    EXPECT_GT(M("1.5"), Money(1));
    EXPECT_EQ(M("3.0"), Money(3));
}

TEST(MoneyTest, RoundToAndWholePart)
{
    struct Case
    {
        const char *amount;
        int decimals;
        const char *expected;
    };
    // 2.345 is 234.5 hundredths and goes to 234, 2.355 is 235.5 and goes to 236, and 2.3451 is
    // above the half and goes up. More than four decimals leave the amount unchanged, and a
    // negative number of decimals acts like 0.
    const Case cases[] = {
        {"2.345", 2, "2.34"},    {"2.355", 2, "2.36"},    {"-2.345", 2, "-2.34"}, {"2.3451", 2, "2.35"},
        {"0.5", 0, "0"},         {"1.5", 0, "2"},         {"2.5", 0, "2"},        {"-2.5", 0, "-2"},
        {"-3.5", 0, "-4"},       {"0.05", 1, "0"},        {"0.15", 1, "0.2"},     {"1.2345", 3, "1.234"},
        {"1.2345", 4, "1.2345"}, {"1.2345", 9, "1.2345"}, {"1.5", -1, "2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.amount) + " to " + std::to_string(c.decimals));
        EXPECT_EQ(M(c.amount).roundTo(c.decimals), M(c.expected));
    }
    // The whole part is cut towards zero, not rounded, so 2.7 gives 2 and -2.7 gives -2.
    EXPECT_EQ(M("2.7").wholePart(), 2);
    EXPECT_EQ(M("-2.7").wholePart(), -2);
    EXPECT_EQ(M("-0.9999").wholePart(), 0);
    EXPECT_EQ(Money::fromRaw(MaxRaw).wholePart(), 922337203685477);
}

// The text has no trailing zeros and no point for whole amounts, and reading it back must give the
// same raw count, at both ends of the range too.
TEST(MoneyTest, MachineTextRoundTrips)
{
    struct Case
    {
        qint64 raw;
        const char *text;
    };
    const Case cases[] = {
        {0, "0"},
        {25000, "2.5"},
        {30000, "3"},
        {-1, "-0.0001"},
        {1000, "0.1"},
        {-12345000, "-1234.5"},
        {123456789012345678, "12345678901234.5678"},
        {MaxRaw, "922337203685477.5807"},
        {MinRaw, "-922337203685477.5808"},
    };
    // writeText writes into one buffer, longer and shorter texts in turn; a text kept from the
    // one before stays as it was.
    QString written;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Money::fromRaw(c.raw).toString(), QString::fromLatin1(c.text));
        // This copy shares its characters with the buffer, as QString copies do until one of them
        // is changed. The next line builds a separate string, so the later comparison shows
        // whether writeText changed the shared characters.
        const QString before = written;
        const QString keptBefore = QString(before.constData(), before.size());
        Money::fromRaw(c.raw).writeText(written);
        EXPECT_EQ(written, QString::fromLatin1(c.text));
        EXPECT_EQ(before, keptBefore);
        bool ok = false;
        EXPECT_EQ(Money::fromString(QString::fromLatin1(c.text), &ok).raw(), c.raw);
        EXPECT_TRUE(ok);
    }
}

TEST(MoneyTest, FromStringReadsLooseInput)
{
    struct Case
    {
        const char *text;
        qint64 raw;
    };
    // Blanks around the number, a plus sign and a missing digit on one side of the point are
    // accepted. Digits behind the fourth decimal decide the rounding: 1.23465 is an exact half and
    // stays at the even 12346, while 1.234650001 is above it and gives 12347.
    // 922337203685477.58074 rounds down and just fits.
    const Case cases[] = {
        {"  12.34  ", 123400},
        {"\t7\n", 70000},
        {"+7", 70000},
        {"-0", 0},
        {".5", 5000},
        {"5.", 50000},
        {"0012.3400", 123400},
        {"1.23455", 12346},
        {"1.23465", 12346},
        {"1.234650001", 12347},
        {"-1.23455", -12346},
        {"0.00005", 0},
        {"0.00015", 2},
        {"0.000049999999999999999", 0},
        {"922337203685477.58074", MaxRaw},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        bool ok = false;
        EXPECT_EQ(Money::fromString(QString::fromLatin1(c.text), &ok).raw(), c.raw);
        EXPECT_TRUE(ok);
    }
}

TEST(MoneyTest, FromStringRefusesJunkAndOutOfRange)
{
    // The range is checked after rounding: 922337203685477.58075 is a half that goes up to .5808,
    // one step too far. Going down, -922337203685477.5808 is still valid and only .5809 is
    // refused.
    const char *const refused[] = {
        "",
        "   ",
        "abc",
        "1,5",
        "1.2.3",
        "--1",
        "-",
        ".",
        "+.",
        "1e5",
        "12 34",
        "$5",
        "5-",
        "922337203685477.5808",
        "-922337203685477.5809",
        "99999999999999999999999999",
        "922337203685477.58075",
    };
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        // Starts as true, so the check below proves that a refusal sets it to false.
        bool ok = true;
        EXPECT_EQ(Money::fromString(QString::fromLatin1(text), &ok), Money(0));
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(Money::fromString(QStringLiteral("junk")), Money(0));
}

TEST(MoneyTest, FromDoubleGoesThroughTheShortestText)
{
    struct Case
    {
        double value;
        qint64 raw;
    };
    const Case cases[] = {
        {0.1, 1000},  {0.3, 3000},    {-0.0, 0},   {1234.56789, 12345679},      {0.00005, 0}, {0.00015, 2},
        {0.00025, 2}, {-0.00015, -2}, {1e-300, 0}, {1e14, 1000000000000000000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Money::fromDouble(c.value).raw(), c.raw);
    }
    // 1e14 still fits and 1e15 does not. Infinity counts as out of range, while a value that is no
    // number gives domain_error.
    EXPECT_THROW(Money::fromDouble(1e15), std::overflow_error);
    EXPECT_THROW(Money::fromDouble(-1e300), std::overflow_error);
    EXPECT_THROW(Money::fromDouble(std::numeric_limits<double>::infinity()), std::overflow_error);
    EXPECT_THROW(Money::fromDouble(std::nan("")), std::domain_error);
}

TEST(MoneyTest, ToDoubleGivesTheNearestDouble)
{
    EXPECT_EQ(M("0.1").toDouble(), 0.1);
    EXPECT_EQ(M("-2.5").toDouble(), -2.5);
    EXPECT_EQ(M("12345678901234.5678").toDouble(), 12345678901234.5678);
    EXPECT_EQ(Money::fromRaw(MaxRaw).toDouble(), 922337203685477.5807);
    // Each side of 2^53 ten-thousandths, and amounts spread over the range: the same double as
    // the amount's exact text read by strtod.
    constexpr qint64 edge = qint64(1) << 53;
    // Up to 2^53 a double holds every raw count exactly; beyond it, converting the count and then
    // dividing could round twice. The values on both sides of that edge check that the result is
    // still the nearest double.
    QList<qint64> raws = {edge - 1, edge, edge + 1, -(edge - 1), -edge, -(edge + 1), 1, -1, 5, 49999};
    // Spreads values over the range by tripling. The bound keeps raw * 3 + 1 within 64 bits, and
    // each round adds the value, its negative and a whole amount plus one step.
    for (qint64 raw = 7; raw < MaxRaw / 3; raw = raw * 3 + 1)
        raws << raw << -raw << raw / 10000 * 10000 + 1;
    for (const qint64 raw : std::as_const(raws)) {
        SCOPED_TRACE(raw);
        const Money money = Money::fromRaw(raw);
        EXPECT_EQ(money.toDouble(), std::strtod(money.toString().toLatin1().constData(), nullptr));
    }
}

// With -1 the text has as many decimals as the amount needs; otherwise it is rounded half to even
// to the given number. Thousands are not grouped, and an amount that rounds to zero loses its
// minus: -0.0001 with two decimals gives "0,00".
TEST(MoneyTest, DisplayTextUsesTheLocaleSeparator)
{
    const QLocale german(QLocale::German);
    const QLocale arabic(QLocale::Arabic, QLocale::SaudiArabia);
    struct Case
    {
        const char *amount;
        // Only refers to the locale, so the two locales above have to be declared before the table
        // and outlive it.
        const QLocale &locale;
        int decimals;
        QString expected;
    };
    const Case cases[] = {
        {"2.5", german, -1, QStringLiteral("2,5")},
        {"3", german, -1, QStringLiteral("3")},
        {"1234567.891", german, -1, QStringLiteral("1234567,891")},
        {"2.5", german, 2, QStringLiteral("2,50")},
        {"2.345", german, 2, QStringLiteral("2,34")},
        {"2.5", german, 0, QStringLiteral("2")},
        {"-0.0001", german, 2, QStringLiteral("0,00")},
        {"-7.25", german, 4, QStringLiteral("-7,2500")},
        {"2.5", arabic, -1, QStringLiteral("2٫5")},
        {"2.5", QLocale::c(), 1, QStringLiteral("2.5")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(M(c.amount).toDisplayString(c.locale, c.decimals), c.expected);
    }
}

TEST(MoneyTest, TravelsInQVariant)
{
    const QVariant variant = QVariant::fromValue(M("12345678901234.5678"));
    // The variant must hold the Money type itself. A detour through double could not keep the 18
    // digits of this amount.
    ASSERT_EQ(variant.userType(), qMetaTypeId<Money>());
    EXPECT_EQ(variant.value<Money>(), M("12345678901234.5678"));
}

// What the database keeps exactly: up to 99,999,999,999.9999 in size, four decimals; a fifth
// decimal that is not a trailing zero is not an amount the system takes.
TEST(MoneyTest, LimitsOfWhatTheDatabaseKeeps)
{
    const struct
    {
        const char *amount;
        bool kept;
    } amounts[] = {
        {"99999999999.9999", true}, {"-99999999999.9999", true},    {"100000000000", false},
        {"-100000000000", false},   {"12345678901234.5678", false}, {"0", true},
    };
    // The limit is well below what Money itself can hold: 12345678901234.5678 is a valid amount
    // and is still refused. The test for the size and the call that throws must agree on each row.
    for (const auto &a : amounts) {
        SCOPED_TRACE(a.amount);
        EXPECT_EQ(IsStoredExactly(M(a.amount)), a.kept);
        if (a.kept)
            EXPECT_NO_THROW(RequireStoredExactly(M(a.amount), QStringLiteral("Credits")));
        else
            EXPECT_THROW(RequireStoredExactly(M(a.amount), QStringLiteral("Credits")), Exception);
    }
    const struct
    {
        const char *text;
        bool more;
    } texts[] = {
        {"1.2345", false}, {"1.23456", true}, {"1.23450", false}, {" 1.234500000 ", false},
        {"1.00001", true}, {"12", false},     {".00001", true},   {"-0.00000", false},
    };
    // Works on the text, because after parsing the fifth decimal is gone: "1.23456" would already
    // be 1.2346. Trailing zeros and blanks around the number do not count.
    for (const auto &t : texts)
        EXPECT_EQ(HasMoreThanFourDecimals(QString::fromLatin1(t.text)), t.more) << t.text;
    // The table above already proves that this amount is refused; here the wording counts. It
    // names the field that was passed in and writes the amount without grouping but the limit with
    // it.
    try {
        RequireStoredExactly(M("100000000000"), QStringLiteral("Debits"));
    } catch (const Exception &refusal) {
        EXPECT_EQ(refusal.message(),
                  QStringLiteral("The amount 100000000000 of Debits is larger than 99,999,999,999.9999, "
                                 "the largest amount the database keeps exactly."));
    }
}

} // namespace
