// The leases list's filter condition as a table of cases: the parts in the panel's fixed order,
// the codes and dates only as parsed numbers, the section's wildcard and quotes, the two radio
// buttons, and the SQL over the contract query.

#include "client/lease/Leases_List_Rules.h"

#include "client/lease/Lease_Rules.h"

#include <gtest/gtest.h>

namespace {

// The starting point of the cases: every code and date is "0", which the condition leaves out,
// while the section and the two radio flags keep their defaults. A case then sets only the filters
// it is about.
TLeasesFilter Any()
{
    TLeasesFilter filter;
    for (QString *code :
         {&filter.religion, &filter.job, &filter.nation, &filter.idType, &filter.area, &filter.owner,
          &filter.estateType, &filter.status, &filter.tenant, &filter.transDate, &filter.dateIn, &filter.dateOut})
        *code = QStringLiteral("0");
    return filter;
}

// The condition is compared as a whole string, so brackets, spacing and the order of the parts all
// count.
TEST(LeasesListRules, TheConditionFollowsThePanel)
{
    struct Case
    {
        const char *name;
        std::function<void(TLeasesFilter &)> set;
        QString condition;
    };
    const Case cases[] = {
        {"nothing set", [](TLeasesFilter &) {}, QString()},
        {"empty edits count as any",
         [](TLeasesFilter &f) {
             // An emptied edit must act like "0": neither adds a part to the condition.
             f.religion.clear();
             f.dateOut.clear();
         },
         QString()},
        {"religion and tenant",
         [](TLeasesFilter &f) {
             // Two parts are joined by And without spaces, each in its own brackets, so no part
             // can change how another is read.
             f.religion = QStringLiteral("2");
             f.tenant = QStringLiteral("7");
         },
         QStringLiteral("([Religion_id]=2)And([Lease].[Tenant_id]=7)")},
        {"the section's star is the wildcard", [](TLeasesFilter &f) { f.section = QStringLiteral("Al*"); },
         QStringLiteral("([Estates].[Section] like 'Al%')")},
        {"a quote in the section finds a quote", [](TLeasesFilter &f) { f.section = QStringLiteral("O'Hara"); },
         QStringLiteral("([Estates].[Section] like 'O''Hara')")},
        {"a blank section is no filter", [](TLeasesFilter &f) { f.section = QStringLiteral("   "); }, QString()},
        {"check out compares with true", [](TLeasesFilter &f) { f.checkedOut = true; },
         QStringLiteral("([Lease].[Checked_Out]=1)")},
        {"running", [](TLeasesFilter &f) { f.running = true; }, QStringLiteral("([Lease].[Checked_Out]=0)")},
        {"a code that is no number is left out",
         [](TLeasesFilter &f) {
             // Text that doesn't parse as a number is dropped whole, not cut down to its leading
             // 1. The -3 does parse but is dropped too, as "0" is. Only the job is left.
             f.owner = QStringLiteral("1) Or (1=1");
             f.area = QStringLiteral("-3");
             f.job = QStringLiteral("4");
         },
         QStringLiteral("([Job_ID]=4)")},
        {"the dates as date integers",
         [](TLeasesFilter &f) {
             // Dates are year, month and day in one integer, 20260105 for 5 January 2026, and are
             // compared unquoted like the codes.
             f.transDate = QStringLiteral("20260105");
             f.dateIn = QStringLiteral("20260101");
             f.dateOut = QStringLiteral("20261231");
         },
         QStringLiteral(
             "([Lease].[Trans_Date]=20260105)And([Lease].[Date_in]=20260101)And([Lease].[Date_Out]=20261231)")},
        {"every filter, in the fixed order",
         [](TLeasesFilter &f) {
             // The codes run from 1 to 9 and the dates differ, so two swapped columns would show
             // in the text. Running stays off because it tests the same column as checkedOut for
             // the opposite value.
             f.religion = "1", f.job = "2", f.nation = "3", f.idType = "4", f.area = "5", f.owner = "6";
             f.estateType = "7", f.section = "N*", f.status = "8", f.tenant = "9", f.transDate = "20260102";
             f.dateIn = "20260103", f.dateOut = "20260104", f.checkedOut = true;
         },
         QStringLiteral("([Religion_id]=1)And([Job_ID]=2)And([Nation_id]=3)And([Id_type]=4)And(Estates.[Area_id]=5)"
                        "And([Estates].[Owner_id]=6)And([Estates].[Type_id]=7)And([Estates].[Section] like 'N%')"
                        "And([Units].[Status]=8)And([Lease].[Tenant_id]=9)And([Lease].[Trans_Date]=20260102)"
                        "And([Lease].[Date_in]=20260103)And([Lease].[Date_Out]=20260104)And([Lease].[Checked_Out]=1)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new filter for each case, so nothing set by one case reaches the next.
        TLeasesFilter filter = Any();
        c.set(filter);
        EXPECT_EQ(LeasesCondition(filter, 1), c.condition);
    }
}

TEST(LeasesListRules, TheSqlIsTheContractQueryWithTheCondition)
{
    // With no filter the condition is empty, and 1=1 takes its place so that the Where still has
    // something to test and lets every lease through.
    EXPECT_EQ(LeasesListSql(Any(), 1), ContractSql() + QStringLiteral(" Where 1=1"));
    // A real condition replaces the 1=1; it is not added after it.
    TLeasesFilter filter = Any();
    filter.running = true;
    EXPECT_EQ(LeasesListSql(filter, 1), ContractSql() + QStringLiteral(" Where ([Lease].[Checked_Out]=0)"));
    // False asks in English and true in Arabic. Both texts are compared literally, spacing
    // included.
    EXPECT_EQ(DeleteLeaseQuestion(false), QStringLiteral("Go Procced this operation"));
    EXPECT_EQ(DeleteLeaseQuestion(true), QStringLiteral("هل انت متاكد  من اتمام هذا الاجراء"));
}

} // namespace
