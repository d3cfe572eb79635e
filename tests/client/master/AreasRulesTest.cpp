// The rules of the estate types and areas editors as tables: the SQL they open, the
// availability mark and what a new area starts with.

#include "client/master/Areas_Rules.h"

#include <gtest/gtest.h>

namespace {

TEST(AreasRules, TheEditorsReadEveryTypeAndEveryArea)
{
    EXPECT_EQ(EstateTypesSql(),
              QStringLiteral("Select \r\n[Estate_Types].[Type_Id] , [Estate_Types].[Is_active] , "
                             "[Estate_Types].[Name_a] , [Estate_Types].[Remarks]\r\nFrom "
                             "\r\n[Estate_Types]\r\n\r\n Where 1=1"));
    EXPECT_EQ(AreasSql(),
              QStringLiteral("Select \r\n[Areas].[Area_id] , [Areas].[Area_Code] , [Areas].[Name_a] , "
                             "[Areas].[Name_e] , [Areas].[Parent_id] , [Areas].[Count_id] , "
                             "[Areas].[Is_main] , [Areas].[Level_id]\r\nFrom \r\n[Areas]"));
}

TEST(AreasRules, AvailabilityShowsAsATickOrACross)
{
    EXPECT_EQ(AvailableMark(true), QStringLiteral("√"));
    EXPECT_EQ(AvailableMark(false), QStringLiteral("X"));
}

// A new area hangs under the area current when Add was pressed and is coded by its key.
TEST(AreasRules, ANewAreaIsAChildOfTheCurrentOneAndCodedByItsKey)
{
    struct Case
    {
        const char *name;
        int areaId, currentAreaId;
        TNewArea expected;
    };
    const Case cases[] = {
        {"nothing selected: a top-level area", 1, 0, {0, QStringLiteral("1")}},
        {"under the selected area", 12, 4, {4, QStringLiteral("12")}},
        {"a large key in full", 1234567, 99, {99, QStringLiteral("1234567")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NewAreaDefaults(c.areaId, c.currentAreaId), c.expected);
    }
}

} // namespace
