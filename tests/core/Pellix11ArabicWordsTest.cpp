/*
 * Checks the wording AmountToArabicWords gives for a money amount when the currency is passed as a
 * list of four noun forms. Rows of a label, a decimal text and the expected Arabic go one by one
 * through expectWords, which parses the text with amount() and compares the result. The tables
 * move from small numbers through thousands to billions, then to rounding, a feminine noun and
 * amounts that give no words. Comparison is exact, so spacing and vowel endings count as much as
 * the words.
 */
#include "core/Pellix11_ArabicWords.h"

#include <gtest/gtest.h>

namespace {

// The position of a form decides its use: the first goes with 1 and with round hundreds, the
// second stands alone for 2, the third follows 3 to 10, and the fourth follows 11 to 99.
const QStringList &riyal()
{
    static const QStringList words = {QStringLiteral("ريال"), QStringLiteral("ريالان"), QStringLiteral("ريالات"),
                                      QStringLiteral("ريالاً")};
    return words;
}

// A text that fails to parse marks the test as failed but does not stop it, so the wording check
// still runs on whatever value came back.
Money amount(const char *text)
{
    bool ok = false;
    const Money money = Money::fromString(QString::fromLatin1(text), &ok);
    EXPECT_TRUE(ok) << "bad amount in test table: " << text;
    return money;
}

struct Case
{
    const char *name;
    const char *amount;
    QString expected;
};

void expectWords(const QStringList &currency, const Case &c)
{
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AmountToArabicWords(currency, amount(c.amount)), c.expected);
}

TEST(ArabicWordsTest, UnitsAndThousandsInRiyals)
{
    // The last group spoken picks the noun form: 105 ends in five and takes the plural, while 100
    // takes the singular. 13000 takes the fourth form, because thirteen governs it through the
    // word for thousand.
    const Case cases[] = {
        {"one", "1", QStringLiteral("ريال واحد")},
        {"two", "2", QStringLiteral("ريالان")},
        {"five", "5", QStringLiteral("خمسة ريالات")},
        {"ten", "10", QStringLiteral("عشرة ريالات")},
        {"eleven", "11", QStringLiteral("أحد عشر ريالاً")},
        {"twenty one", "21", QStringLiteral("واحد وعشرون ريالاً")},
        {"one hundred", "100", QStringLiteral("مائة ريال")},
        {"two hundred", "200", QStringLiteral("مائتان ريال")},
        {"one hundred and five", "105", QStringLiteral("مائة وخمسة ريالات")},
        {"one thousand", "1000", QStringLiteral("ألف ريال")},
        {"two thousand", "2000", QStringLiteral("ألفان ريال")},
        {"five thousand", "5000", QStringLiteral("خمسة آلاف ريال")},
        {"ten thousand", "10000", QStringLiteral("عشرة آلاف ريال")},
        {"thirteen thousand", "13000", QStringLiteral("ثلاثة عشر ألف ريالاً")},
        {"twenty thousand", "20000", QStringLiteral("عشرون ألف ريالاً")},
        {"eleven thousand and five", "11005", QStringLiteral("أحد عشر ألفاً وخمسة ريالات")},
    };
    for (const auto &c : cases)
        expectWords(riyal(), c);
}

TEST(ArabicWordsTest, MillionsAndBillions)
{
    // Groups of zeros are left out, so 21000000115 goes straight from billions to 115. A scale
    // word after 11 to 99 gains its ending only when another group follows: 12000000 has the bare
    // form, 21000000115 the longer one.
    const Case cases[] = {
        {"a million and five", "1000005", QStringLiteral("مليون وخمسة ريالات")},
        {"a million alone", "1000000", QStringLiteral("مليون ريال")},
        {"two million", "2000000", QStringLiteral("مليونان ريال")},
        {"a million and a thousand", "1001000", QStringLiteral("مليون وألف ريال")},
        {"hundreds of thousands under millions", "3500000", QStringLiteral("ثلاثة ملايين وخمسمائة ألف ريال")},
        {"three hundred million", "300000000", QStringLiteral("ثلاثمائة مليون ريال")},
        {"twelve million", "12000000", QStringLiteral("إثنا عشر مليون ريالاً")},
        {"five billion", "5000000000", QStringLiteral("خمسة مليارات ريال")},
        {"two hundred and fifty billion", "250000000000", QStringLiteral("مائتان وخمسون مليار ريالاً")},
        {"a billion and one", "1000000001", QStringLiteral("مليار وريال واحد")},
        {"billions over empty middle groups", "21000000115",
         QStringLiteral("واحد وعشرون ملياراً ومائة وخمسة عشر ريالاً")},
        {"largest amount", "999999999999.99",
         QStringLiteral("تسعمائة وتسعة وتسعون ملياراً وتسعمائة وتسعة وتسعون مليوناً"
                        " وتسعمائة وتسعة وتسعون ألفاً وتسعمائة وتسعة وتسعون ريالاً")},
    };
    for (const auto &c : cases)
        expectWords(riyal(), c);
}

TEST(ArabicWordsTest, OnlyTheWholePartOfTheRoundedAmount)
{
    // Rounding to two decimals comes first and the fraction is then dropped: 0.999 becomes 1.00
    // and reads as one, 1.994 becomes 1.99 and also reads as one, and 12.75 stays twelve. Zero has
    // no number word, which leaves a leading space before the noun.
    const Case cases[] = {
        {"decimals never appear", "12.75", QStringLiteral("إثنا عشر ريالاً")},
        {"zero", "0", QStringLiteral(" ريال")},
        {"below one", "0.5", QStringLiteral(" ريال")},
        {"rounded to two decimals before the whole part", "0.999", QStringLiteral("ريال واحد")},
        {"half a hundredth below the next unit rounds up", "1.995", QStringLiteral("ريالان")},
        {"a fraction that stays below the next unit", "1.994", QStringLiteral("ريال واحد")},
    };
    for (const auto &c : cases)
        expectWords(riyal(), c);
}

TEST(ArabicWordsTest, FeminineCurrencyMakesOneFeminine)
{
    const QStringList lira = {QStringLiteral("ليرة"), QStringLiteral("ليرتان"), QStringLiteral("ليرات"),
                              QStringLiteral("ليرةً")};
    const Case cases[] = {
        {"one", "1", QStringLiteral("ليرة واحدة")},
        {"a thousand and one", "1001", QStringLiteral("ألف وليرة واحدة")},
        {"a thousand keeps its own word", "1000", QStringLiteral("ألف ليرة")},
        {"eleven", "11", QStringLiteral("أحد عشر ليرةً")},
    };
    for (const auto &c : cases)
        expectWords(lira, c);
}

TEST(ArabicWordsTest, AmountsOutsideTheRangeGiveNoWords)
{
    // 999999999999.995 rounds up to 1000000000000.00 and so leaves the range, although
    // 999999999999.99 is still worded. -0.0001 would round to zero, yet it must give no words, so
    // the sign counts before rounding.
    const char *const outside[] = {"-1", "-0.0001", "1000000000000", "999999999999.995", "922337203685477"};
    for (const char *text : outside) {
        SCOPED_TRACE(text);
        EXPECT_EQ(AmountToArabicWords(riyal(), amount(text)), QString());
    }
}

} // namespace
