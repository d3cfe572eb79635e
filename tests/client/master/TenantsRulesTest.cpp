// The tenants screens' rules without a window: the search condition the four code filters
// build, the list's SQL around it, and the criteria behind the name labels.

#include "client/master/Tenants_Rules.h"

#include <gtest/gtest.h>

namespace {

// Each filter that parses to a non-zero number gives one parenthesised comparison, and the pieces
// are joined by "And " with no space before it. The comparison is on the exact text, so spacing
// and brackets count as much as the order religion, job, nationality, identity type.
TEST(TenantsSearch, CodesBuildTheConditionInTheirOrder)
{
    struct Case
    {
        const char *name;
        // The codes are kept as text, as the edits hold them: "0", an empty string and text that
        // is no number each leave their filter out, while "007" is written back as 7.
        TTenantsFilter filter; // religion, job, nationality, identity type
        QString condition;
    };
    const Case cases[] = {
        {"no filter", {"0", "0", "0", "0"}, QString()},
        {"religion and job",
         {"2", "5", "0", "0"},
         QStringLiteral("([Tenants].[Religion_id]=2)And ([Tenants].[Job_ID]=5)")},
        {"job alone has no And", {"0", "1", "0", "0"}, QStringLiteral("([Tenants].[Job_ID]=1)")},
        {"nationality alone", {"0", "0", "3", "0"}, QStringLiteral("([Tenants].[Nation_id]=3)")},
        {"identity type alone", {"0", "0", "0", "2"}, QStringLiteral("([Tenants].[Id_type]=2)")},
        {"all four in order",
         {"4", "9", "6", "1"},
         QStringLiteral("([Tenants].[Religion_id]=4)And ([Tenants].[Job_ID]=9)And ([Tenants].[Nation_id]=6)"
                        "And ([Tenants].[Id_type]=1)")},
        {"nationality and identity type",
         {"0", "0", "3", "1"},
         QStringLiteral("([Tenants].[Nation_id]=3)And ([Tenants].[Id_type]=1)")},
        {"an empty edit means any", {"", "2", "", ""}, QStringLiteral("([Tenants].[Job_ID]=2)")},
        {"the parsed number, not the text", {"007", "0", "0", "0"}, QStringLiteral("([Tenants].[Religion_id]=7)")},
        {"text that is no number never reaches the SQL", {"1) or (1=1", "x'", "0", "0"}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TenantsCondition(c.filter), c.condition);
        // With no condition the search still carries a Where clause, the neutral 1=1, so the
        // expected text is the list's SQL plus one of these two endings.
        const QString where = c.condition.isEmpty() ? QStringLiteral(" Where 1=1")
                                                    : QStringLiteral(" Where ") + c.condition;
        EXPECT_EQ(TenantsSearchSql(c.filter), TenantsListSql() + where);
    }
}

TEST(TenantsSearch, ListSqlJoinsTheFourListsUnderTheirNames)
{
    const QString sql = TenantsListSql();
    EXPECT_TRUE(sql.startsWith(QStringLiteral("Select \r\n[Tenants].*,\r\n")));
    struct Case
    {
        const char *alias;
        // The List_Id that keeps a join to one kind of item. The four joins read the same Lists
        // table, so a wrong number would still find rows, but with names of another kind.
        int list;
        const char *column;
        // The stem of two result columns: A is added for Name_a and E for Name_e, as in
        // IdtypeNameA and IdtypeNameE.
        const char *names;
    };
    const Case cases[] = {
        {"L1", 4, "Tenants.Id_type", "IdtypeName"},
        {"L2", 3, "Tenants.Nation_id", "NationName"},
        {"L3", 2, "Tenants.[Religion_id]", "RelgionName"},
        {"L4", 9, "Tenants.[Job_ID]", "JobName"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.alias);
        const QString alias = QLatin1String(c.alias);
        EXPECT_TRUE(sql.contains(QStringLiteral("left join Lists as %1 ").arg(alias)));
        // The two-string arg fills %1 and %2 in one step, and the next arg fills %3. For L1 this
        // gives "((Tenants.Id_type= [L1].[Item_Id])and ([L1].[List_Id] =4))".
        EXPECT_TRUE(sql.contains(QStringLiteral("((%1= [%2].[Item_Id])and ([%2].[List_Id] =%3))")
                                     .arg(QLatin1String(c.column), alias)
                                     .arg(c.list)));
        EXPECT_TRUE(
            sql.contains(QStringLiteral("%1.[Name_a] as %2A , %1.[Name_e] as %2E").arg(alias, QLatin1String(c.names))));
    }
}

TEST(TenantsLabels, CriteriaOfTheNamesBesideTheCodes)
{
    struct Case
    {
        const char *name;
        // The criteria are built while the table is filled, so the loop just compares two finished
        // strings. Their leading spaces are part of what is expected.
        QString criteria, expected;
    };
    const Case cases[] = {
        {"nationality", TenantListItemCriteria(TenantNationList, QStringLiteral("3")),
         QStringLiteral(" (List_id=3) And (Item_id=3)")},
        {"religion", TenantListItemCriteria(TenantReligionList, QStringLiteral("1")),
         QStringLiteral(" (List_id=2) And (Item_id=1)")},
        {"identity type", TenantListItemCriteria(TenantIdTypeList, QStringLiteral("2")),
         QStringLiteral(" (List_id=4) And (Item_id=2)")},
        {"job, empty field", TenantListItemCriteria(TenantJobList, QStringLiteral("0")),
         QStringLiteral(" (List_id=9) And (Item_id=0)")},
        {"area", TenantAreaCriteria(QStringLiteral("12")), QStringLiteral("Area_id=12")},
        {"delete", TenantDeleteCriteria(41), QStringLiteral("  Tenant_id=41")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.criteria, c.expected);
    }
}

} // namespace
