// The rules every master screen shares, as tables: the names a record is saved with, the code
// and LIKE parts of a filter, and the condition and SQL a filter panel builds from them.

#include "client/master/Master_Rules.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// CompleteNames works in place on the two strings it is given and returns whether the record may
// be saved. A missing name is copied from the other, so "Owner" with no Arabic name is saved as
// "Owner" in both. Only an empty string counts as missing: a single space is accepted and copied
// too.
TEST(MasterRules, EmptyNameTakesTheOtherAndBothEmptyAreRefused)
{
    const struct
    {
        // Goes to SCOPED_TRACE, so a failed check names the row it came from.
        const char *name;
        QString arabic, english;
        bool accepted;
        QString savedArabic, savedEnglish;
    } cases[] = {
        {"both given stay", QStringLiteral("مالك"), QStringLiteral("Owner"), true, QStringLiteral("مالك"),
         QStringLiteral("Owner")},
        {"Arabic only fills English", QStringLiteral("مالك"), QString(), true, QStringLiteral("مالك"),
         QStringLiteral("مالك")},
        {"English only fills Arabic", QString(), QStringLiteral("Owner"), true, QStringLiteral("Owner"),
         QStringLiteral("Owner")},
        {"both empty refused, nothing changed", QString(), QString(), false, QString(), QString()},
        {"a blank name is a name, as typed", QStringLiteral(" "), QString(), true, QStringLiteral(" "),
         QStringLiteral(" ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The call writes into its arguments and the table is const, so each row works on its own
        // copies.
        QString arabic = c.arabic;
        QString english = c.english;
        EXPECT_EQ(CompleteNames(arabic, english), c.accepted);
        EXPECT_EQ(arabic, c.savedArabic);
        EXPECT_EQ(english, c.savedEnglish);
    }
}

// The typed text is parsed to a number first, and the condition is built from that number, not
// from the text. So "007" gives =7 and " 12 " gives =12, while "1) or (1=1" does not parse and
// gives no condition.
TEST(MasterRules, CodeFilterTakesOnlyAParsedNumberOtherThanZero)
{
    const struct
    {
        const char *name;
        QString text;
        // 0 stands both for "any" and for text that can't be used as a code, so a caller can't
        // tell the two apart by the value. 99999999999 ends here as well, being above 2147483647,
        // the largest 32-bit int.
        int value;
        // An empty part means the column is not filtered.
        QString part;
    } cases[] = {
        {"a code", QStringLiteral("5"), 5, QStringLiteral("([Tenants].[Job_ID]=5)")},
        {"leading zeros are read as the number", QStringLiteral("007"), 7, QStringLiteral("([Tenants].[Job_ID]=7)")},
        {"spaces around are dropped", QStringLiteral(" 12 "), 12, QStringLiteral("([Tenants].[Job_ID]=12)")},
        {"0 means any", QStringLiteral("0"), 0, QString()},
        {"empty means any", QString(), 0, QString()},
        {"text never reaches SQL", QStringLiteral("1) or (1=1"), 0, QString()},
        {"a sign is not a code", QStringLiteral("-3"), 0, QString()},
        {"a fraction is not a code", QStringLiteral("2.5"), 0, QString()},
        {"too big for a key", QStringLiteral("99999999999"), 0, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodeFilterValue(c.text), c.value);
        EXPECT_EQ(CodeFilterPart(QStringLiteral("[Tenants].[Job_ID]"), c.text), c.part);
    }
}

// LikeLiteral only turns the text into a quoted SQL literal; LikeFilterPart wraps it with the
// column in brackets and decides whether there is a filter. For O'Hara* the quote is doubled and
// the star becomes a percent sign: 'O''Hara%'.
TEST(MasterRules, LikePartMakesStarsWildAndQuotesSafe)
{
    const struct
    {
        const char *name;
        QString text;
        // Blank text still gives a literal with its spaces kept; only the part is left empty for
        // it.
        QString literal;
        // With no star typed there is no wildcard, so 'North' matches the whole value and not a
        // longer one containing it.
        QString part;
    } cases[] = {
        {"plain text", QStringLiteral("North"), QStringLiteral("'North'"),
         QStringLiteral("([Estates].[Section] like 'North')")},
        {"stars become percent", QStringLiteral("*North*"), QStringLiteral("'%North%'"),
         QStringLiteral("([Estates].[Section] like '%North%')")},
        {"a quote is doubled, so it finds itself", QStringLiteral("O'Hara*"), QStringLiteral("'O''Hara%'"),
         QStringLiteral("([Estates].[Section] like 'O''Hara%')")},
        {"Arabic as typed", QStringLiteral("الملز*"), QStringLiteral("'الملز%'"),
         QStringLiteral("([Estates].[Section] like 'الملز%')")},
        {"blank text sets no filter", QStringLiteral("  "), QStringLiteral("'  '"), QString()},
        {"empty text sets no filter", QString(), QStringLiteral("''"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LikeLiteral(c.text), c.literal);
        EXPECT_EQ(LikeFilterPart(QStringLiteral("[Estates].[Section]"), c.text), c.part);
    }
}

TEST(MasterRules, FilterConditionGluesTheSetPartsInOrder)
{
    // Has no trailing space, because the clause added to it starts with its own.
    const QString sql = QStringLiteral("Select * From Units");
    const struct
    {
        const char *name;
        // Empty entries are skipped along with their glue: area, empty, status gives one And
        // between two conditions, not two.
        QStringList parts;
        // Put between the parts exactly as given, with no spaces added. The brackets around each
        // part keep )And( valid SQL.
        QString glue;
        QString condition;
        QString filtered;
    } cases[] = {
        {"no filter set", {QString(), QString()}, QStringLiteral("And"), QString(), sql + " Where 1=1"},
        {"nothing at all", {}, QStringLiteral("And"), QString(), sql + " Where 1=1"},
        {"one part",
         {QString(), QStringLiteral("(Estates.[Area_id]=2)")},
         QStringLiteral("And"),
         QStringLiteral("(Estates.[Area_id]=2)"),
         sql + " Where (Estates.[Area_id]=2)"},
        {"two parts with no spaces around And",
         {QStringLiteral("(Estates.[Area_id]=2)"), QString(), QStringLiteral("([Units].[Status]=2)")},
         QStringLiteral("And"),
         QStringLiteral("(Estates.[Area_id]=2)And([Units].[Status]=2)"),
         sql + " Where (Estates.[Area_id]=2)And([Units].[Status]=2)"},
        {"order kept as given",
         {QStringLiteral("([Units].[Status]=2)"), QStringLiteral("(Estates.[Area_id]=2)")},
         QStringLiteral("And"),
         QStringLiteral("([Units].[Status]=2)And(Estates.[Area_id]=2)"),
         sql + " Where ([Units].[Status]=2)And(Estates.[Area_id]=2)"},
        {"a screen's own glue",
         {QStringLiteral("([Tenants].[Religion_id]=2)"), QStringLiteral("([Tenants].[Job_ID]=5)")},
         QStringLiteral("And "),
         QStringLiteral("([Tenants].[Religion_id]=2)And ([Tenants].[Job_ID]=5)"),
         sql + " Where ([Tenants].[Religion_id]=2)And ([Tenants].[Job_ID]=5)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JoinConditions(c.parts, c.glue), c.condition);
        // With no condition the clause is a test that is true for each row, so the statement stays
        // valid and returns them all.
        EXPECT_EQ(WhereClause(c.condition),
                  c.condition.isEmpty() ? QStringLiteral(" Where 1=1") : QStringLiteral(" Where ") + c.condition);
        // Must equal the statement followed by the clause for the joined parts, the two steps
        // checked above.
        EXPECT_EQ(FilteredSql(sql, c.parts, c.glue), c.filtered);
    }
}

// Chains the part builders into FilteredSql, leaving out the glue to check that it defaults to
// And.
TEST(MasterRules, FilterPartsBuildTheWholeConditionOfAPanel)
{
    // A units panel with area 2, a section with a quote, and status 2; owner and type any.
    const QStringList parts = {
        CodeFilterPart(QStringLiteral("[Estates].[Owner_id]"), QStringLiteral("0")),
        CodeFilterPart(QStringLiteral("Estates.[Area_id]"), QStringLiteral("2")),
        LikeFilterPart(QStringLiteral("[Estates].[Section]"), QStringLiteral("Al 'Olaya*")),
        CodeFilterPart(QStringLiteral("[Units].[Status]"), QStringLiteral("2")),
    };
    // The owner code "0" gives an empty part, so the condition starts at the area with no And
    // before it. In the section the quote is doubled and the star becomes a percent sign.
    EXPECT_EQ(FilteredSql(QStringLiteral("Select * From Units"), parts),
              QStringLiteral("Select * From Units Where (Estates.[Area_id]=2)And([Estates].[Section] like 'Al "
                             "''Olaya%')And([Units].[Status]=2)"));
}

} // namespace
