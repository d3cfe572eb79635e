// The estates screens' rules without a window: the list's search condition and the values a
// saved estate is written with.

#include "client/master/Estates_Rules.h"

#include "data/ClientDataSet.h"
#include "data/Field.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Each case feeds one filter to EstatesCondition and to EstatesSearchSql. Both are compared as
// whole strings, so the order area, owner, type, section, the brackets and the spelling of each
// column are all fixed here.
TEST(EstatesCondition, FiltersInOrderGluedWithAnd)
{
    struct Case
    {
        const char *name;
        // Filled by position: area, owner, type, section. In "every filter, area first" the 2 ends
        // up in Area_id, the 4 in Owner_id and the 3 in Type_id.
        TEstatesFilter filter;
        QString condition;
    };
    // A code counts only if it is an integer other than 0 once the blanks are off: " 5 " gives 5,
    // while "4;" and "x" add nothing. In the section a star becomes a percent sign, so "Al*" gives
    // like 'Al%', and a section of blanks is no filter.
    const Case cases[] = {
        {"no filter", {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QString()}, QString()},
        {"empty codes mean any", {QString(), QString(), QString(), QStringLiteral("  ")}, QString()},
        {"an owner and a section with a star",
         {QStringLiteral("0"), QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("Al*")},
         QStringLiteral("([Estates].[Owner_id]=4)And([Estates].[Section] like 'Al%')")},
        {"every filter, area first",
         {QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("*North*")},
         QStringLiteral("(Estates.[Area_id]=2)And([Estates].[Owner_id]=4)And([Estates].[Type_id]=3)"
                        "And([Estates].[Section] like '%North%')")},
        {"a type alone",
         {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("7"), QString()},
         QStringLiteral("([Estates].[Type_id]=7)")},
        {"a quote in the section is doubled",
         {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("O'Hara*")},
         QStringLiteral("([Estates].[Section] like 'O''Hara%')")},
        {"a code that is not an integer means any",
         {QStringLiteral("1) or (1=1"), QStringLiteral("4;"), QStringLiteral("x"), QString()},
         QString()},
        {"a code with blanks around it",
         {QStringLiteral(" 5 "), QStringLiteral("0"), QStringLiteral("0"), QString()},
         QStringLiteral("(Estates.[Area_id]=5)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EstatesCondition(c.filter), c.condition);
        // Without a condition the search still ends in " Where 1=1", so it differs from the bare
        // list SQL. The blank before Where keeps it apart from the text that EstatesListSql
        // returns.
        const QString where = c.condition.isEmpty() ? QStringLiteral(" Where 1=1")
                                                    : QStringLiteral(" Where ") + c.condition;
        EXPECT_EQ(EstatesSearchSql(c.filter), EstatesListSql() + where);
    }
}

// The pick lists show the name of the user's language, but the estate types have only their
// Arabic name; the owners offered are the active ones.
TEST(EstatePicks, KeyAndShownColumnByLanguage)
{
    // Holds the same pick in both languages side by side. EstateTypePick takes no language, so its
    // case has the same query twice and expects Name_a in both.
    struct Case
    {
        const char *name;
        TEstatePickQuery arabic, english;
        QString key;
        QString shownArabic, shownEnglish;
    };
    const Case cases[] = {
        {"type", EstateTypePick(), EstateTypePick(), QStringLiteral("Type_Id"), QStringLiteral("Name_a"),
         QStringLiteral("Name_a")},
        {"owner", EstateOwnerPick(true), EstateOwnerPick(false), QStringLiteral("Owner_Id"), QStringLiteral("Name_a"),
         QStringLiteral("Name_e")},
        {"area", EstateAreaPick(true), EstateAreaPick(false), QStringLiteral("Area_id"), QStringLiteral("Name_a"),
         QStringLiteral("Name_e")},
        {"status", EstateStatusPick(true), EstateStatusPick(false), QStringLiteral("Item_Id"), QStringLiteral("Name_a"),
         QStringLiteral("Name_e")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.arabic.KeyField, c.key);
        EXPECT_EQ(c.english.KeyField, c.key);
        EXPECT_EQ(c.arabic.DisplayField, c.shownArabic);
        EXPECT_EQ(c.english.DisplayField, c.shownEnglish);
        // The language may change only the column shown. The SQL must be identical, so the one
        // text has to serve both languages.
        EXPECT_EQ(c.arabic.Sql, c.english.Sql);
    }
    // The condition has to close the SQL; anything added after it, such as a sort order, fails
    // here. The English owner pick is covered too, as the loop found its SQL equal.
    EXPECT_TRUE(EstateOwnerPick(true).Sql.endsWith(QStringLiteral("where [Owners].[Is_active]=1")));
}

// A fixture row with the ten columns of Estates, as the detail window's data set holds them.
class EstateSaveValuesTest : public ::testing::Test
{
protected:
    // The fields have to be defined before CreateDataSet, which builds the empty data set from
    // them. No server takes part.
    void SetUp() override
    {
        for (const char *name : {"Estate_id", "Owner_id", "Type_id", "Joint_date", "Status", "User_id"})
            row.FieldDefs().Add(QLatin1String(name), ftInteger);
        // The area code is a currency field, unlike the other codes, which are integers. The
        // opened estate below still expects its 7 to come back as 7.
        row.FieldDefs().Add(QStringLiteral("Area_id"), ftCurrency);
        row.FieldDefs().Add(QStringLiteral("Section"), ftString, 50);
        row.FieldDefs().Add(QStringLiteral("Address"), ftString, 100);
        row.FieldDefs().Add(QStringLiteral("Amount"), ftCurrency);
        row.CreateDataSet();
    }
    // The default locale belongs to the whole process. Putting C back after each test keeps the
    // German one set below from reaching later tests, even when a check has failed.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    TClientDataSet row;
};

TEST_F(EstateSaveValuesTest, EmptyCodesAreZeroTextsTrimmedQuotesKept)
{
    struct Case
    {
        const char *name;
        // Only these fields are filled in; those left out stay null in the new row, which is how
        // the empty codes of the test arise.
        QList<std::pair<const char *, QVariant>> typed;
        TEstateSaveValues saved;
    };
    // The saved values stand in the order number, owner, type, area, section, address, amount,
    // date, status, user. Raw money counts ten-thousandths, so 2500.75 is 25007500.
    const Case cases[] = {
        {"a new estate with only its number", {{"Estate_id", 12}}, {12, 0, 0, 0, {}, {}, Money(), 0, 0, 0}},
        {"an opened estate keeps its user",
         {{"Estate_id", 3},
          {"Owner_id", 4},
          {"Type_id", 2},
          {"Area_id", 7},
          {"Section", QStringLiteral("Al Noor")},
          {"Address", QStringLiteral("Street 1")},
          {"Amount", QStringLiteral("2500.75")},
          {"Joint_date", 20240115},
          {"Status", 2},
          {"User_id", 9}},
         {3, 4, 2, 7, QStringLiteral("Al Noor"), QStringLiteral("Street 1"), Money::fromRaw(25007500), 20240115, 2, 9}},
        {"blanks around the section and address",
         {{"Estate_id", 5}, {"Section", QStringLiteral("  Al Noor \t")}, {"Address", QStringLiteral(" Street 1 ")}},
         {5, 0, 0, 0, QStringLiteral("Al Noor"), QStringLiteral("Street 1"), Money(), 0, 0, 0}},
        {"an apostrophe stays as typed",
         {{"Estate_id", 6}, {"Section", QStringLiteral(" O'Hara ")}, {"Address", QStringLiteral("King's Road")}},
         {6, 0, 0, 0, QStringLiteral("O'Hara"), QStringLiteral("King's Road"), Money(), 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case on a fresh row. The Cancel at the end of the loop drops it again, so no
        // value of one case is left for the next.
        row.Append();
        for (const auto &[field, value] : c.typed)
            row.FieldByName(QLatin1String(field))->SetAsVariant(value);
        // The values are read while the row is still being inserted; nothing has been posted.
        const TEstateSaveValues values = EstateSaveValues(row);
        EXPECT_EQ(values.EstateId, c.saved.EstateId);
        EXPECT_EQ(values.OwnerId, c.saved.OwnerId);
        EXPECT_EQ(values.TypeId, c.saved.TypeId);
        EXPECT_EQ(values.AreaId, c.saved.AreaId);
        EXPECT_EQ(values.Section, c.saved.Section);
        EXPECT_EQ(values.Address, c.saved.Address);
        EXPECT_EQ(values.Amount, c.saved.Amount);
        EXPECT_EQ(values.JointDate, c.saved.JointDate);
        EXPECT_EQ(values.Status, c.saved.Status);
        EXPECT_EQ(values.UserId, c.saved.UserId);

        // Written back, the row holds the values as they are saved: no null is left.
        PutEstateSaveValues(values, row);
        // The field itself must now hold the trimmed text: "  Al Noor \t" was typed and "Al Noor"
        // is read back.
        EXPECT_EQ(row.FieldByName(QStringLiteral("Section"))->AsString(), c.saved.Section);
        EXPECT_EQ(row.FieldByName(QStringLiteral("Amount"))->AsCurrency(), c.saved.Amount);
        // IsNull tells a stored 0 from a field that was never filled. In the first case all seven
        // of these were null until the values were put back.
        for (const char *field : {"Owner_id", "Type_id", "Area_id", "Joint_date", "Status", "User_id", "Amount"})
            EXPECT_FALSE(row.FieldByName(QLatin1String(field))->IsNull()) << field;
        row.Cancel();
    }
}

// Under a locale whose decimal separator is a comma the amount keeps its fraction.
TEST_F(EstateSaveValuesTest, AmountKeepsItsFractionInACommaLocale)
{
    // Set before the row is filled, so every conversion on the way runs under it. German writes
    // this amount as 1234,5, which a reader expecting a point would not take for 1234.5.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    row.Append();
    // Raw 12345000 is 1234.5, an amount whose fraction would show a loss.
    row.FieldByName(QStringLiteral("Amount"))->SetAsCurrency(Money::fromRaw(12345000));
    const TEstateSaveValues values = EstateSaveValues(row);
    EXPECT_EQ(values.Amount, Money::fromRaw(12345000));
    // The way back into the row is checked too, since the fraction has to survive both reading and
    // writing.
    PutEstateSaveValues(values, row);
    EXPECT_EQ(row.FieldByName(QStringLiteral("Amount"))->AsCurrency(), Money::fromRaw(12345000));
}

} // namespace
