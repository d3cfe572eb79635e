// The units screens' rules headless: the list's filter condition as a table, the list SQL it
// ends in, the lookups of the detail window's name labels and when the status label is filled.

#include "client/master/Units_Rules.h"

#include <gtest/gtest.h>

namespace {

// Checks pure functions from Units_Rules by comparing the text or flag they return with literals,
// so no window or server is involved. UnitsCondition turns a filter made of strings into a Where
// condition, and the table pins which inputs drop out of it. UnitsListSql is then checked with the
// same filter values, once with no condition and once with two.
struct ConditionCase
{
    const char *name;
    TUnitsFilter filter;
    QString condition;
};

TEST(UnitsRules, ConditionJoinsTheFiltersInTheirOrder)
{
    // Each filter lists area, owner, type, section and status in that order. A code of "0", an
    // empty one or one that is not a number adds no term.
    const ConditionCase cases[] = {
        {"nothing filtered", {"0", "0", "0", "", "0"}, QString()},
        {"empty code edits mean any", {"", "", "", "  ", ""}, QString()},
        {"area and status", {"2", "0", "0", "", "2"}, QStringLiteral("(Estates.[Area_id]=2)And([Units].[Status]=2)")},
        {"every filter, in order area, owner, type, section, status",
         {"4", "7", "1", "North", "3"},
         QStringLiteral("(Estates.[Area_id]=4)And([Estates].[Owner_id]=7)And([Estates].[Type_id]=1)"
                        "And([Estates].[Section] like 'North')And([Units].[Status]=3)")},
        {"owner alone has no And in front", {"0", "12", "0", "", "0"}, QStringLiteral("([Estates].[Owner_id]=12)")},
        {"a star stands for any text", {"0", "0", "0", "Al*", "0"}, QStringLiteral("([Estates].[Section] like 'Al%')")},
        {"a quote in the section finds a quote",
         {"0", "0", "0", "O'Hara*", "0"},
         QStringLiteral("([Estates].[Section] like 'O''Hara%')")},
        {"a quote cannot end the literal early",
         {"0", "0", "0", "x') Or (1=1", "0"},
         QStringLiteral("([Estates].[Section] like 'x'') Or (1=1')")},
        {"a code that is not a number is left out", {"2 or 1=1", "abc", "1;drop", "", "x"}, QString()},
        {"blanks around a code are dropped", {" 5 ", "0", "0", "", "0"}, QStringLiteral("(Estates.[Area_id]=5)")},
        {"Arabic section", {"0", "0", "0", "الروضة", "0"}, QStringLiteral("([Estates].[Section] like 'الروضة')")},
    };
    for (const ConditionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // QString compares null and empty as equal, so the rows expecting QString() accept either.
        EXPECT_EQ(UnitsCondition(c.filter), c.condition);
    }
}

TEST(UnitsRules, ListSqlEndsInTheConditionOrOneEqualsOne)
{
    // With no condition, 1=1 still gives the Where something to hold.
    EXPECT_EQ(UnitsListSql(TUnitsFilter{"0", "0", "0", "", "0"}), UnitsListSql() + QStringLiteral(" Where 1=1"));
    EXPECT_EQ(UnitsListSql(TUnitsFilter{"2", "0", "0", "", "2"}),
              UnitsListSql() + QStringLiteral(" Where (Estates.[Area_id]=2)And([Units].[Status]=2)"));
}

TEST(UnitsRules, ListItemLookupNamesTheListAndTheItem)
{
    // The leading blank belongs to the expected text.
    EXPECT_EQ(UnitListItemCriteria(UnitTypeList, 3), QStringLiteral(" (List_id=6) And (Item_id=3)"));
    EXPECT_EQ(UnitListItemCriteria(UnitStyleList, 12), QStringLiteral(" (List_id=7) And (Item_id=12)"));
}

TEST(UnitsRules, StatusNameOnlyForAStatusAboveZero)
{
    // The values sit on both sides of the limit: 0 hides the name, 1 shows it.
    const struct
    {
        int status;
        bool shown;
    } cases[] = {{-1, false}, {0, false}, {1, true}, {2, true}, {3, true}};
    for (const auto &c : cases)
        EXPECT_EQ(ShowsUnitStatusName(c.status), c.shown) << c.status;
}

} // namespace
