// The rules of the lease's line tabs as tables: the checks of a service row in their order with
// the server asked only as far as needed, the messages in both languages, the tax of one unit
// and the gross, the number and the values of a new service row.

#include "client/lease/Lease_Lines_Rules.h"

#include "core/Common_Types_Setup.h"
#include "core/Pellix11_DateInt.h"

#include <gtest/gtest.h>

namespace {

// Runs the pure rule functions of the service row over tables of inputs and expected results, with
// no window and no server. Where a rule needs the server, the test passes in callbacks that answer
// from fixed values and log each question, so both the verdict and the questions asked are
// checked. Amounts are written as text and converted exactly, which keeps the four-decimal
// rounding cases free of floating-point error.
Money M(const char *text)
{
    return Money::fromString(QString::fromLatin1(text));
}

// Keeps an empty field apart from a zero one: nullptr becomes no value, "0" becomes an amount of
// 0. The cost rule needs the difference, as it accepts 0 and refuses empty.
std::optional<Money> Opt(const char *text)
{
    if (!text)
        return std::nullopt;
    return M(text);
}

TEST(LeaseLinesRules, ServiceRowChecksRefuseInOrder)
{
    constexpr int kDateIn = 20260101;
    // The rows fix the order service, date, quantity, cost, and where checking stops. A number of
    // 0 or below is refused without a question; 99 costs one question and the start date is not
    // fetched. Rows with several faults show which one wins: 99 with an early date, quantity 0 and
    // cost -1 is a bad service.
    const struct
    {
        const char *name;
        int serviceId;
        int date;
        const char *qty; // nullptr: empty
        const char *cost;
        TServiceRowError error;
        // Counts as much as the error: an extra or reordered question fails the case even when the
        // verdict is right.
        QStringList asked; // what the server was asked, in order
    } cases[] = {
        {"a sound row", 3, 20260105, "2", "100", TServiceRowError::None, {"listed 3", "date in"}},
        {"the start day itself", 3, kDateIn, "1", "0", TServiceRowError::None, {"listed 3", "date in"}},
        {"no service", 0, 20260105, "1", "100", TServiceRowError::BadService, {}},
        {"a negative service number", -2, 20260105, "1", "100", TServiceRowError::BadService, {}},
        {"a number list 11 does not hold", 99, 20260105, "1", "100", TServiceRowError::BadService, {"listed 99"}},
        {"a date before the lease", 3, 20251231, "1", "100", TServiceRowError::BadDate, {"listed 3", "date in"}},
        {"no date", 3, 0, "1", "100", TServiceRowError::BadDate, {"listed 3", "date in"}},
        {"quantity 0", 3, 20260105, "0", "100", TServiceRowError::BadQty, {"listed 3", "date in"}},
        {"a negative quantity", 3, 20260105, "-1", "100", TServiceRowError::BadQty, {"listed 3", "date in"}},
        {"no quantity", 3, 20260105, nullptr, "100", TServiceRowError::BadQty, {"listed 3", "date in"}},
        {"a fraction of a unit", 3, 20260105, "0.5", "100", TServiceRowError::None, {"listed 3", "date in"}},
        {"a negative cost", 3, 20260105, "1", "-0.01", TServiceRowError::BadCost, {"listed 3", "date in"}},
        {"no cost", 3, 20260105, "1", nullptr, TServiceRowError::BadCost, {"listed 3", "date in"}},
        {"the service before the date", 99, 20251231, "0", "-1", TServiceRowError::BadService, {"listed 99"}},
        {"the date before the quantity", 3, 20251231, "0", "-1", TServiceRowError::BadDate, {"listed 3", "date in"}},
        {"the quantity before the cost", 3, 20260105, "0", "-1", TServiceRowError::BadQty, {"listed 3", "date in"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList asked;
        TServiceRowLookups lookups;
        // Services 1 to 10 count as listed, so 3 passes and 99 does not. The negative number has
        // to be refused before this is called.
        lookups.serviceListed = [&](int id) {
            asked << QStringLiteral("listed %1").arg(id);
            return id >= 1 && id <= 10;
        };
        // A date of 0 is refused only after this question, being smaller than the start date
        // 20260101; the start date itself is accepted.
        lookups.leaseDateIn = [&] {
            asked << QStringLiteral("date in");
            return kDateIn;
        };
        EXPECT_EQ(CheckServiceRow({c.serviceId, c.date, Opt(c.qty), Opt(c.cost)}, lookups), c.error);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST(LeaseLinesRules, MessagesInBothLanguages)
{
    // The texts are compared exactly, including the trailing and doubled spaces of the Arabic
    // ones. None has to give an empty text in both languages.
    const struct
    {
        TServiceRowError error;
        QString english, arabic;
    } cases[] = {
        {TServiceRowError::BadService, QStringLiteral("Incorrect service"), QStringLiteral("الخدمة غير صحيحة ")},
        {TServiceRowError::BadDate, QStringLiteral("Illegal service date."), QStringLiteral("تاريخ الخدمة غير صحيح ")},
        {TServiceRowError::BadQty, QStringLiteral("Incorrect quantity."), QStringLiteral("الكمية غير صحيحة ")},
        {TServiceRowError::BadCost, QStringLiteral("Incorrect cost."), QStringLiteral("التكلفة  غير صحيحة ")},
        {TServiceRowError::None, QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.error));
        EXPECT_EQ(ServiceRowErrorText(c.error, false), c.english);
        EXPECT_EQ(ServiceRowErrorText(c.error, true), c.arabic);
    }
}

// The tax is that of one unit, whatever the quantity; the gross is quantity × cost without tax.
TEST(LeaseLinesRules, TaxOfOneUnitAndGross)
{
    // 40 at 15% is 6, and 2.5 units of 40 gross 100. Half of 0.0005 is 0.00025, which goes down to
    // 0.0002, while half of 0.0007 is 0.00035, which goes up to 0.0004: both land on an even
    // fourth decimal.
    const struct
    {
        const char *name;
        const char *qty, *cost, *percent;
        const char *vat, *gross;
    } cases[] = {
        {"one unit at 15%", "1", "100", "15", "15", "100"},
        {"three units: the tax stays that of one", "3", "100", "15", "15", "300"},
        {"a fraction of a unit", "2.5", "40", "15", "6", "100"},
        {"no tax", "4", "25", "0", "0", "100"},
        {"a half goes to the even digit (down)", "1", "0.0005", "50", "0.0002", "0.0005"},
        {"a half goes to the even digit (up)", "1", "0.0007", "50", "0.0004", "0.0007"},
        {"cost 0", "5", "0", "15", "0", "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ServiceVatAmount(M(c.cost), M(c.percent)), M(c.vat));
        EXPECT_EQ(ServiceGross(M(c.qty), M(c.cost)), M(c.gross));
    }
}

TEST(LeaseLinesRules, ANewServiceRow)
{
    // Rows 1 to 3 of the lease: row 4. Another lease of the unit holding 4 and 5: row 6, since
    // rows are keyed by unit and number.
    const struct
    {
        const char *name;
        // The next free number counted within the lease and within the unit. The larger one is
        // expected: 1 and 6 give 6, 4 and 1 give 4, so the new row collides with neither set.
        int inLease, inUnit, expected;
    } numbers[] = {
        {"the lease's rows 1 to 3", 4, 4, 4},
        {"the lease's first row", 1, 1, 1},
        {"an earlier lease of the unit holds 1 to 5", 1, 6, 6},
        {"the lease's rows on its former unit", 4, 1, 4},
    };
    for (const auto &n : numbers) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(NextServiceRowId(n.inLease, n.inUnit), n.expected);
    }

    // Three different percentages, so that a value copied into the wrong field of the new row
    // shows.
    TFirmInfo firm;
    firm.Taxpercentage = M("15");
    firm.Taxpercentage2 = M("5");
    firm.TaxbaladyPercent = M("2.5");
    // The leading arguments are all plain numbers, so swapping two would still compile; each has
    // its own value here, and the checks below would catch it.
    const TNewServiceRow row = NewServiceRow(7, 12, 4, 20261215, 905, 3, firm);
    EXPECT_EQ(row.leaseId, 7);
    EXPECT_EQ(row.unitId, 12);
    EXPECT_EQ(row.rowId, 4);
    EXPECT_EQ(row.serviceDate, 20261215);
    EXPECT_EQ(row.serviceDateH, SwitchCalendar(20261215));
    // The check above compares with SwitchCalendar's own result; this one makes sure that result
    // really is a Hijri date.
    EXPECT_TRUE(IsHijriDateInt(row.serviceDateH));
    EXPECT_EQ(row.serviceTime, 905);
    EXPECT_EQ(row.qty, Money(1));
    EXPECT_EQ(row.userId, 3);
    EXPECT_EQ(row.vatPercent, M("15"));
    EXPECT_EQ(row.tourismPercent, M("5"));
    EXPECT_EQ(row.baladyPercent, M("2.5"));
}

// The statements are compared character by character, spaces included. The closing bracket in the
// listed-service condition matters elsewhere too: the window test's fake server recognises
// services 3 and 4 by it.
TEST(LeaseLinesRules, QueriesAndConditions)
{
    EXPECT_EQ(ServicesListSql(), QStringLiteral("Select item_id, name_a,name_e from Lists Where   List_id=11"));
    EXPECT_EQ(LeaseServicesSql(7), QStringLiteral("Select * From Bills_c Where   ( Lease_ID =  7 ) Order By Row_id;"));
    EXPECT_EQ(LeaseDamagesSql(7), QStringLiteral("Select  * From [Damages] Where ( Lease_ID =  7 )"));
    EXPECT_EQ(LeaseMaintSql(7), QStringLiteral("Select  * From [Mantenance] Where ( Lease_ID =  7 )"));
    EXPECT_EQ(LeaseCriteria(7), QStringLiteral(" Lease_ID=7"));
    EXPECT_EQ(UnitCriteria(12), QStringLiteral(" Unit_ID=12"));
    EXPECT_EQ(ServiceListedCriteria(3), QStringLiteral(" (List_id=11) And (Item_id=3)"));
}

} // namespace
