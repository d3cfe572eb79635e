// The readings of client texts a session keeps: found only by exactly the text they were read
// from, the least recently used dropped first at either bound, and a text over the characters'
// bound never kept.

#include "server/security/Client_Text_Readings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A reading of the statement: the text as read in upper case.
TClientTextReading ReadingOf(const QString &text)
{
    return TClientTextReading{text.toUpper(), {}, false};
}

// The texts whose readings are kept, in order, "-" for none.
std::string Kept(TClientTextReadings &readings, const QStringList &texts)
{
    QStringList kept;
    for (const QString &text : texts) {
        if (const std::optional<TClientTextReading> found = readings.find(text)) {
            EXPECT_EQ(found->sql, text.toUpper());
            kept.append(text);
        }
    }
    return kept.isEmpty() ? "-" : kept.join(u' ').toStdString();
}

TEST(ClientTextReadings, KeptByTheExactTextWithinBothBounds)
{
    // Each text and its reading take twice its length in characters; `all` holds texts a blank or a
    // letter case apart.
    const struct
    {
        const char *name;
        qsizetype maxTexts;
        qsizetype maxChars;
        QStringList kept; // in this order
        QStringList found; // looked up after the keeps, before the last one
        const char *last; // kept last; nullptr: none
        const char *expected; // the texts of `all` kept at the end
    } cases[] = {
        {"within the bounds", 4, 100, {"aa", "bb", "cc"}, {}, nullptr, "aa bb cc"},
        {"only the same text finds it", 4, 100, {"aa"}, {}, nullptr, "aa"},
        {"the oldest goes at the count", 2, 100, {"aa", "bb", "cc"}, {}, nullptr, "bb cc"},
        {"a text found is used lately", 2, 100, {"aa", "bb"}, {"aa"}, "cc", "aa cc"},
        {"the oldest go at the characters", 10, 9, {"aa", "bb", "cc"}, {}, nullptr, "bb cc"},
        {"a text over the characters is not kept", 10, 3, {"aa"}, {}, nullptr, "-"},
        {"kept again, counted once", 2, 100, {"aa", "aa", "bb"}, {}, nullptr, "aa bb"},
        {"nothing kept at a count of 0", 0, 100, {"aa"}, {}, nullptr, "-"},
    };
    const QStringList all{QStringLiteral("aa"), QStringLiteral("bb"),  QStringLiteral("cc"), QStringLiteral("dd"),
                          QStringLiteral("A"),  QStringLiteral("aa "), QStringLiteral(" aa")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TClientTextReadings readings(c.maxTexts, c.maxChars);
        for (const QString &text : c.kept)
            readings.keep(text, ReadingOf(text));
        for (const QString &text : c.found)
            EXPECT_TRUE(readings.find(text));
        if (c.last)
            readings.keep(QString::fromLatin1(c.last), ReadingOf(QString::fromLatin1(c.last)));
        EXPECT_EQ(Kept(readings, all), c.expected);
        EXPECT_LE(readings.size(), c.maxTexts);
        EXPECT_LE(readings.chars(), c.maxChars);
    }
}

TEST(ClientTextReadings, NothingIsFoundOnceCleared)
{
    TClientTextReadings readings(4, 100);
    readings.keep(QStringLiteral("aa"), ReadingOf(QStringLiteral("aa")));
    readings.clear();
    EXPECT_FALSE(readings.find(QStringLiteral("aa")));
    EXPECT_EQ(readings.chars(), 0);
}

} // namespace
