// The lease's own rules as tables: the three tax amounts and the taxed rent, the period and end
// date, the checks of a save, the default notes, and the contract query run on both engines.

#include "client/lease/Lease_Rules.h"
#include "core/Pellix11_DateInt.h"

#include <gtest/gtest.h>

namespace {

Money M(const char *text)
{
    return Money::fromString(QString::fromLatin1(text));
}

TEST(LeaseRules, TaxesFollowTheFieldThatChanged)
{
    const struct
    {
        const char *name;
        const char *field;
        const char *rent, *vatPercent, *tourismPercent, *baladyPercent;
        // amounts before the change
        const char *vat, *tourism, *balady;
        bool recomputed;
        const char *vatAfter, *tourismAfter, *baladyAfter, *total;
    } cases[] = {
        {"rent 1000 at 15 / 0 / 2.5", "Rental_Val", "1000", "15", "0", "2.5", "0", "0", "0", true, "150", "0", "25",
         "1175"},
        {"field names in any case", "RENTAL_VAL", "1000", "15", "0", "2.5", "0", "0", "0", true, "150", "0", "25",
         "1175"},
        {"rent 0 keeps the VAT, recomputes the others", "Rental_Val", "0", "15", "5", "2.5", "150", "50", "25", true,
         "150", "0", "0", "150"},
        {"VAT percentage recomputes VAT and tourism", "Added_Tax_Perc", "1000", "10", "5", "2.5", "150", "0", "7", true,
         "100", "50", "7", "1157"},
        {"tourism percentage too", "Added_Tax_Perc2", "1000", "15", "5", "2.5", "0", "0", "0", true, "150", "50", "0",
         "1200"},
        {"municipality percentage recomputes only its own", "Tax_Balady_Perc", "1000", "15", "5", "3", "1", "2", "25",
         true, "1", "2", "30", "1033"},
        {"municipality percentage with rent 0 changes nothing but the total", "Tax_Balady_Perc", "0", "15", "5", "3",
         "1", "2", "25", true, "1", "2", "25", "28"},
        {"an amount field recomputes nothing", "Added_Tax_amount", "1000", "15", "0", "2.5", "1", "2", "3", false, "1",
         "2", "3", "0"},
        {"half to the even digit", "Rental_Val", "0.0003", "50", "0", "0", "0", "0", "0", true, "0.0002", "0", "0",
         "0.0005"},
        {"half to the even digit, odd below", "Rental_Val", "0.0001", "50", "0", "0", "0", "0", "0", true, "0", "0",
         "0", "0.0001"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TLeaseTaxes t;
        t.rent = M(c.rent);
        t.vatPercent = M(c.vatPercent);
        t.tourismPercent = M(c.tourismPercent);
        t.baladyPercent = M(c.baladyPercent);
        t.vat = M(c.vat);
        t.tourism = M(c.tourism);
        t.balady = M(c.balady);
        EXPECT_EQ(RecomputeLeaseTaxes(t, QString::fromLatin1(c.field)), c.recomputed);
        EXPECT_EQ(t.vat, M(c.vatAfter));
        EXPECT_EQ(t.tourism, M(c.tourismAfter));
        EXPECT_EQ(t.balady, M(c.baladyAfter));
        EXPECT_EQ(t.total, M(c.total));
    }
}

TEST(LeaseRules, SavingRecomputesEveryAmount)
{
    TLeaseTaxes t;
    t.rent = Money();
    t.vatPercent = M("15");
    t.vat = M("150");
    t.tourism = M("3");
    t.balady = M("4");
    RecomputeAllLeaseTaxes(t);
    EXPECT_EQ(t.vat, Money());
    EXPECT_EQ(t.tourism, Money());
    EXPECT_EQ(t.balady, Money());
    EXPECT_EQ(t.total, Money());

    t.rent = M("1234.5678");
    t.tourismPercent = M("2.5");
    RecomputeAllLeaseTaxes(t);
    EXPECT_EQ(t.vat, M("185.1852")); // 185.18517 rounds to 185.1852
    EXPECT_EQ(t.tourism, M("30.8642")); // 30.864195
    EXPECT_EQ(t.total, M("1450.6172"));
}

TEST(LeaseRules, PeriodAndEndDate)
{
    const int jan15 = EncodeDateInt(2026, 1, 15);
    const auto left = TLeaseDateEntry::PeriodOrStart; // the period or the start date left
    const auto end = TLeaseDateEntry::EndOrSave; // the end date left, or the save
    const struct
    {
        const char *name;
        TLeaseDateEntry entry;
        int dateIn, period, dateOut;
        int periodAfter, dateOutAfter;
    } cases[] = {
        {"start and period give the end", left, jan15, 12, 0, 12, EncodeDateInt(2027, 1, 15)},
        {"the period wins over a typed end", end, jan15, 1, EncodeDateInt(2026, 9, 9), 1, EncodeDateInt(2026, 2, 15)},
        {"the end clamps to the month", left, EncodeDateInt(2026, 1, 31), 1, 0, 1, EncodeDateInt(2026, 2, 28)},
        {"dates give the period, days dropped", end, jan15, 0, EncodeDateInt(2027, 1, 14), 11,
         EncodeDateInt(2027, 1, 14)},
        {"a whole year", end, jan15, 0, EncodeDateInt(2027, 1, 15), 12, EncodeDateInt(2027, 1, 15)},
        {"no start: nothing", left, 0, 6, 0, 6, 0},
        {"no end and no period: nothing", end, jan15, 0, 0, 0, 0},
        // Left for the save to refuse: no period from the distance, no end from that period.
        {"an end before the start: nothing", left, jan15, 0, EncodeDateInt(2024, 11, 1), 0, EncodeDateInt(2024, 11, 1)},
        // An end entered before the start of a lease with a period is neither replaced by the
        // period's end nor gives a period, after the end date and at the save alike.
        {"an end entered before the start keeps it and the period", end, jan15, 12, EncodeDateInt(2025, 6, 1), 12,
         EncodeDateInt(2025, 6, 1)},
        // The start moved past the end: the end follows the period, as it does for any start.
        {"a start moved past the end: the end from the period", left, jan15, 12, EncodeDateInt(2025, 6, 1), 12,
         EncodeDateInt(2027, 1, 15)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int period = c.period;
        int dateOut = c.dateOut;
        CompleteLeasePeriod(c.dateIn, period, dateOut, c.entry);
        EXPECT_EQ(period, c.periodAfter);
        EXPECT_EQ(dateOut, c.dateOutAfter);
    }
}

TEST(LeaseRules, SaveChecksInOrder)
{
    const int d1 = EncodeDateInt(2026, 3, 1);
    const int d2 = EncodeDateInt(2027, 3, 1);
    const struct
    {
        const char *name;
        TLeaseSaveFields fields;
        TLeaseSaveError error;
    } cases[] = {
        {"a whole lease", {5, 7, d1, d2, M("1000"), M("500")}, TLeaseSaveError::None},
        {"no unit comes first", {0, 0, 0, 0, M("-1"), M("-1")}, TLeaseSaveError::NoUnit},
        {"no tenant", {5, 0, 0, 0, M("-1"), M("-1")}, TLeaseSaveError::NoTenant},
        {"no start", {5, 7, 0, d2, M("1"), M("1")}, TLeaseSaveError::BadDates},
        {"no end", {5, 7, d1, 0, M("1"), M("1")}, TLeaseSaveError::BadDates},
        {"the end before the start", {5, 7, d2, d1, M("1"), M("1")}, TLeaseSaveError::BadDates},
        {"one day is a lease", {5, 7, d1, d1, M("0"), M("0")}, TLeaseSaveError::None},
        {"negative rent", {5, 7, d1, d2, M("-0.0001"), M("-1")}, TLeaseSaveError::BadRent},
        {"negative insurance", {5, 7, d1, d2, M("0"), M("-5")}, TLeaseSaveError::BadInsurance},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckLeaseSave(c.fields), c.error);
    }
    EXPECT_EQ(LeaseSaveErrorText(TLeaseSaveError::BadDates, false), QStringLiteral("Incorrect date in or Date out  "));
    EXPECT_EQ(LeaseSaveErrorText(TLeaseSaveError::NoUnit, true), QStringLiteral("لابد من اختيار رقم الوحده "));
    EXPECT_TRUE(LeaseSaveErrorText(TLeaseSaveError::None, false).isEmpty());
}

TEST(LeaseRules, DefaultNotes)
{
    EXPECT_EQ(LeaseNote1(QStringLiteral("شقة"), 12, QStringLiteral("النزهة"), QStringLiteral("الرياض")),
              QStringLiteral("ايجار شقة رقم 12 فى حى  النزهة الرياض "));
    EXPECT_EQ(LeaseNote2(EncodeDateInt(2026, 1, 5), EncodeDateInt(2027, 1, 4)),
              QStringLiteral("للسنة  2026لمدة (11) شهر  من 05/01/2026 الى  04/01/2027"));
    EXPECT_EQ(LeaseNote3(), QStringLiteral("تحويل بنكى"));
    EXPECT_TRUE(EstateRemarksSql(42).endsWith(QStringLiteral("where Estates.Estate_id=42")));
}

TEST(LeaseRules, ContractQueryOfOneLease)
{
    EXPECT_TRUE(ContractSqlFor(9).endsWith(QStringLiteral(" Where ([Lease].[Lease_ID]=9)")));
    EXPECT_TRUE(ContractSqlFor(9).startsWith(ContractSql()));
}

// The contract's tenant telephone: the lease's own number first, then the tenant's mobile, then
// the tenant's telephone; a number of blanks, or the look-up's "0", counts as none.
TEST(LeaseRules, ContractPhone)
{
    const struct
    {
        const char *lease, *mobile, *phone, *printed;
    } cases[] = {
        {"011 111", "0500", "012 222", "011 111"},
        {"", "0500", "012 222", "0500"},
        {"  ", "0500", "", "0500"},
        {"", " ", "012 222", "012 222"},
        {"", "", "", ""},
        // A tenant without a mobile or a telephone: the look-ups answer "0", which printed
        // "Phone: 0".
        {"", "0", "0", ""},
        {"", "0", "012 222", "012 222"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.lease) + "|" + c.mobile + "|" + c.phone);
        EXPECT_EQ(ContractPhone(QLatin1String(c.lease), QLatin1String(c.mobile), QLatin1String(c.phone)),
                  QLatin1String(c.printed));
    }
}

} // namespace
