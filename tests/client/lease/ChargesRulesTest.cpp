// The rules of damages and maintenance as tables: the save's checks, descriptions and VAT, the
// list's filter condition and the pickers' queries.

#include "client/lease/Charges_Rules.h"

#include <gtest/gtest.h>

namespace {

// Runs tables of cases through the charge rule functions and compares each result with an exact
// text or Money value, with no window, dataset or server involved. PrepareChargePost both judges
// and changes the post handed to it, so each case builds a fresh TChargePost and then looks at the
// answer and at what is left in the post. The query functions only build text, so the expected
// strings hold their spacing and brackets as well.
Money M(const char *text)
{
    return Money::fromString(QString::fromLatin1(text));
}

TEST(ChargesRules, ADamageDescriptionTakesTheOtherLanguageAndBothBlankAreRefused)
{
    // The saved texts are what the post holds after the call, on a refusal too: a blank " " that
    // is refused stays " " and is not trimmed to nothing.
    const struct
    {
        const char *name;
        TChargeKind kind;
        int unit;
        QString arabic, english;
        TChargePostError error;
        QString savedArabic, savedEnglish;
    } cases[] = {
        {"both given stay", TChargeKind::Damage, 5, QStringLiteral("كسر"), QStringLiteral("Broken"),
         TChargePostError::None, QStringLiteral("كسر"), QStringLiteral("Broken")},
        {"Arabic only fills English", TChargeKind::Damage, 5, QStringLiteral("كسر"), QString(), TChargePostError::None,
         QStringLiteral("كسر"), QStringLiteral("كسر")},
        {"English only fills Arabic", TChargeKind::Damage, 5, QString(), QStringLiteral("Broken"),
         TChargePostError::None, QStringLiteral("Broken"), QStringLiteral("Broken")},
        {"blanks count as nothing", TChargeKind::Damage, 5, QStringLiteral("  "), QStringLiteral("Broken"),
         TChargePostError::None, QStringLiteral("Broken"), QStringLiteral("Broken")},
        {"both blank refused", TChargeKind::Damage, 5, QStringLiteral(" "), QString(), TChargePostError::NoDescription,
         QStringLiteral(" "), QString()},
        {"no unit comes first", TChargeKind::Damage, 0, QString(), QString(), TChargePostError::NoUnit, QString(),
         QString()},
        {"maintenance with a description", TChargeKind::Maintenance, 5, QStringLiteral("Paint"), QString(),
         TChargePostError::None, QStringLiteral("Paint"), QString()},
        {"maintenance blank refused", TChargeKind::Maintenance, 5, QStringLiteral("\t "), QString(),
         TChargePostError::NoDescription, QStringLiteral("\t "), QString()},
        {"maintenance without a unit", TChargeKind::Maintenance, 0, QStringLiteral("Paint"), QString(),
         TChargePostError::NoUnit, QStringLiteral("Paint"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TChargePost post;
        post.unitId = c.unit;
        post.descriptionA = c.arabic;
        post.descriptionE = c.english;
        // The row starts consistent at 5%: 5 is the VAT of 100. A save that passes must replace
        // that percentage by the 15 given as the third argument.
        post.cost = M("100");
        post.vatPercent = M("5");
        post.vat = M("5");
        EXPECT_EQ(PrepareChargePost(c.kind, post, M("15")), c.error);
        EXPECT_EQ(post.descriptionA, c.savedArabic);
        // For maintenance the English text stays empty even when the row is accepted; only damages
        // copy one language into the other.
        EXPECT_EQ(post.descriptionE, c.savedEnglish);
        // A refused row keeps its old tax.
        EXPECT_EQ(post.vatPercent, c.error == TChargePostError::None ? M("15") : M("5"));
    }
}

// The VAT is of one unit of cost, at the percentage of the settings now, whatever the row held.
TEST(ChargesRules, TheVatIsOfOneUnitAtTheCurrentPercentage)
{
    // The tiny amounts pin the rounding. 0.0003 at 50% is 0.00015, a tie that goes to the even
    // 0.0002; 0.0001 at 50% is 0.00005, a tie that goes to 0. Rounding halves up would pass the
    // first and fail the second.
    const struct
    {
        const char *cost, *storedPercent, *currentPercent, *vat;
    } cases[] = {
        {"200", "15", "15", "30"},        {"200", "5", "15", "30"}, // a row saved under 5% takes 15%
        {"200", "15", "0", "0"},          {"33.3333", "15", "15", "5"}, // 4.999995 to four decimals, half to even
        {"0.0003", "50", "50", "0.0002"}, {"0.0001", "50", "50", "0"},  {"-100", "15", "15", "-15"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cost);
        TChargePost post;
        // Unit and description only have to pass the checks; without them the post would be
        // refused and its tax left alone.
        post.unitId = 1;
        post.descriptionA = QStringLiteral("x");
        post.cost = M(c.cost);
        post.vatPercent = M(c.storedPercent);
        ASSERT_EQ(PrepareChargePost(TChargeKind::Damage, post, M(c.currentPercent)), TChargePostError::None);
        EXPECT_EQ(post.vatPercent, M(c.currentPercent));
        EXPECT_EQ(post.vat, M(c.vat));
    }
}

// The texts are compared character by character, trailing and double spaces included. The second
// argument chooses Arabic.
TEST(ChargesRules, RefusalsReadInBothLanguages)
{
    EXPECT_EQ(ChargePostErrorText(TChargePostError::NoUnit, false), QStringLiteral("YOu must select Unit ID "));
    EXPECT_EQ(ChargePostErrorText(TChargePostError::NoUnit, true), QStringLiteral("لابد من اختيار رقم الوحده "));
    EXPECT_EQ(ChargePostErrorText(TChargePostError::NoDescription, false),
              QStringLiteral("YOu must enter description "));
    EXPECT_EQ(ChargePostErrorText(TChargePostError::NoDescription, true), QStringLiteral("لابد من  كتابة الوصف  "));
}

TEST(ChargesRules, TheFilterJoinsItsPartsInOrderWithOnlyNumbers)
{
    // A charge row holds a lease but no tenant, so the tenant condition goes through the leases of
    // that tenant.
    const QString tenant3 = QStringLiteral("([Lease_ID] in (Select [Lease_ID] from [Lease] where [Tenant_id]=3))");
    const struct
    {
        const char *name;
        TChargeKind kind;
        // Filled by position: tenant, unit, date, end date. Both "0" and an empty text mean not
        // set, and damages ignore the end date.
        TChargeFilter filter;
        QString where;
    } cases[] = {
        {"tenant 3 and unit 5", TChargeKind::Damage, {"3", "5", "0", ""}, " Where " + tenant3 + "And([Unit_ID]=5)"},
        {"nothing set", TChargeKind::Damage, {"0", "0", "0", "0"}, QStringLiteral(" Where 1=1")},
        {"empty edits", TChargeKind::Maintenance, {"", "", "", ""}, QStringLiteral(" Where 1=1")},
        {"damage date alone",
         TChargeKind::Damage,
         {"0", "0", "20261215", "20261231"},
         QStringLiteral(" Where ([Damage_date]=20261215)")},
        {"maintenance start and end",
         TChargeKind::Maintenance,
         {"0", "7", "20260101", "20260131"},
         QStringLiteral(" Where ([Unit_ID]=7)And([Mantain_date]=20260101)And([Mantain_End_Date]=20260131)")},
        {"a typed text is no number",
         TChargeKind::Damage,
         {"3 or 1=1", "5;drop table Lease", "1)", ""},
         QStringLiteral(" Where 1=1")},
        {"leading zeros read as the number", TChargeKind::Maintenance, {"003", "0", "0", "0"}, " Where " + tenant3},
    };
    // A text that is not wholly a number drops its condition: "3 or 1=1" does not become 3, while
    // "003" does.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChargeFilteredSql(c.kind, c.filter), ChargeListSql(c.kind) + c.where);
    }
    // The loop builds both sides with ChargeListSql, so a change in the base query would go
    // unnoticed there; this line pins it for maintenance.
    EXPECT_EQ(ChargeListSql(TChargeKind::Maintenance), QStringLiteral("Select * from [Mantenance]"));
}

TEST(ChargesRules, QueriesOfTheDetailWindowAndThePickers)
{
    EXPECT_EQ(ChargeDetailSql(TChargeKind::Damage, 4),
              QStringLiteral("Select [Damages].* From [Damages] Where Damage_ID=4"));
    // Id 0 keeps its condition rather than turning into a query for all rows.
    EXPECT_EQ(ChargeDetailSql(TChargeKind::Maintenance, 0),
              QStringLiteral("Select * from [Mantenance] Where [Mantain_id]=0"));
    EXPECT_EQ(ChargeLeasePickSql(5),
              QStringLiteral("Select [Lease].[Lease_id] , [Lease].[Unit_id]  From [Lease] "
                             "Where (Checked_Out=0)and (Unit_id =5)"));
}

} // namespace
