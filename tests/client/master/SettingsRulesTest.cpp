// The rules of the settings screens as tables: which edit stands for which value, the blank edit
// that keeps the old text, the reading of a percentage, the compliance switch, and the order of
// the tax screen's saving steps.

#include "client/master/Settings_Rules.h"

#include "core/Exception.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Takes the number as decimal text, so that the tables below hold the same digits a user would
// type and no floating-point literal takes part.
Money M(const char *text)
{
    return Money::fromString(QString::fromLatin1(text));
}

// Every edit of a table writes its own control name into the record, so that a field two edits
// share, or an edit bound to a neighbour's field, shows as a wrong name.
template <class R>
R RecordNamedByControls(const QList<TSettingsTextEdit<R>> &edits)
{
    // A field that no edit of the table is bound to keeps the default of a new record, so a
    // missing binding shows as well as a wrong one.
    R record;
    // Were Fax bound to the Phone field, Phone would end up holding "Fax" and Fax would stay
    // empty, so both checks on the result would fail.
    for (const TSettingsTextEdit<R> &edit : edits)
        record.*(edit.Field) = QString::fromLatin1(edit.Control);
    return record;
}

TEST(SettingsRules, EachEditStandsForItsOwnValue)
{
    const TFirmInfo firm = RecordNamedByControls(FirmTextEdits());
    EXPECT_EQ(firm.FirmName, QStringLiteral("FirmName"));
    EXPECT_EQ(firm.Address, QStringLiteral("Address"));
    EXPECT_EQ(firm.Phone, QStringLiteral("Phone"));
    EXPECT_EQ(firm.Fax, QStringLiteral("Fax"));

    const TAppSetupDataRec setup = RecordNamedByControls(TaxInvoiceTextEdits());
    // Field and control names differ here in more than a prefix (idNo is edited by txtIDno), so
    // the pairs are written out and not derived from each other.
    const std::pair<QString, const char *> invoice[] = {
        {setup.VatNumber, "xVatNumber"},
        {setup.Build_No, "xBuild_No"},
        {setup.street_Name, "xstreet_Name"},
        {setup.District, "xDistrict"},
        {setup.City, "xCity"},
        {setup.Country, "xCountry"},
        {setup.Postal_code, "xPostal_code"},
        {setup.Aditional_No, "xAditional_No"},
        {setup.idNo, "txtIDno"},
    };
    for (const auto &[value, control] : invoice)
        EXPECT_EQ(value, QString::fromLatin1(control));
    // The loop looks only at the pairs listed above; the size comparison makes the test fail when
    // an edit is added to the table without a pair here.
    EXPECT_EQ(TaxInvoiceTextEdits().size(), int(std::size(invoice)));

    // The percentage fields are Money and cannot hold a control name, so each gets its position
    // plus one instead: the edit at index 1 must put 2 into TaxbaladyPercent. The control name at
    // the same index is checked beside it, which ties control and field together.
    TFirmInfo rates;
    for (int i = 0; i < PercentEdits().size(); ++i)
        rates.*(PercentEdits()[i].Field) = Money(i + 1);
    EXPECT_EQ(QString::fromLatin1(PercentEdits()[0].Control), QStringLiteral("txtTaxpercentage"));
    EXPECT_EQ(rates.Taxpercentage, Money(1));
    EXPECT_EQ(QString::fromLatin1(PercentEdits()[1].Control), QStringLiteral("txtTaxbaladyPercent"));
    EXPECT_EQ(rates.TaxbaladyPercent, Money(2));
    EXPECT_EQ(QString::fromLatin1(PercentEdits()[2].Control), QStringLiteral("txtTaxpercentage2"));
    EXPECT_EQ(rates.Taxpercentage2, Money(3));
}

// A blank firm edit (empty or spaces) keeps the old text; anything else replaces it as typed.
TEST(SettingsRules, BlankFirmEditsKeepTheOldTexts)
{
    struct Case
    {
        const char *name;
        // This is the order in which StoreFirmTexts takes the texts. It is not the order sent to
        // the server, where fax comes second and address last.
        QStringList typed; // name, address, phone, fax
        QStringList expected;
    };
    const QStringList old{QStringLiteral("Old firm"), QStringLiteral("Old street"), QStringLiteral("111"),
                          QStringLiteral("222")};
    // Empty, three spaces and a tab all count as blank, so in the second case only the fax
    // changes, to 9. The blank test does not trim what is stored: " A B " keeps its outer spaces.
    // A list shorter than the edits is allowed, and the texts it lacks count as blank.
    const Case cases[] = {
        {"all typed",
         {QStringLiteral("شركة"), QStringLiteral("St"), QStringLiteral("3"), QStringLiteral("4")},
         {QStringLiteral("شركة"), QStringLiteral("St"), QStringLiteral("3"), QStringLiteral("4")}},
        {"empty and blank keep",
         {QString(), QStringLiteral("   "), QStringLiteral("\t"), QStringLiteral("9")},
         {old[0], old[1], old[2], QStringLiteral("9")}},
        {"typed text is kept with its blanks",
         {QStringLiteral(" A B "), QString(), QString(), QString()},
         {QStringLiteral(" A B "), old[1], old[2], old[3]}},
        {"fewer texts than edits", {QStringLiteral("New")}, {QStringLiteral("New"), old[1], old[2], old[3]}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFirmInfo firm;
        firm.FirmName = old[0];
        firm.Address = old[1];
        firm.Phone = old[2];
        firm.Fax = old[3];
        // A footer is set beside the four texts to show that StoreFirmTexts leaves the rest of the
        // record alone.
        firm.CRFooter.Footer1 = QStringLiteral("footer");
        StoreFirmTexts(c.typed, firm);
        EXPECT_EQ((QStringList{firm.FirmName, firm.Address, firm.Phone, firm.Fax}), c.expected);
        EXPECT_EQ(firm.CRFooter.Footer1, QStringLiteral("footer"));
    }
}

// Footer lines go credits first, then debits; an empty line replaces the old one.
TEST(SettingsRules, FooterLinesAreStoredAllTenEmptyOnesIncluded)
{
    // The position in this list is the position of the line in StoreFooterLines and FooterLines: 0
    // to 4 are credits, 5 to 9 debits, so index 7 is DebitsFooter3.
    EXPECT_EQ(FooterControlNames(),
              (QStringList{"CreditsFooter1", "CreditsFooter2", "CreditsFooter3", "CreditsFooter4", "CreditsFooter5",
                           "DebitsFooter1", "DebitsFooter2", "DebitsFooter3", "DebitsFooter4", "DebitsFooter5"}));
    TFirmInfo firm;
    StoreFooterLines({"c1", "c2", "c3", "c4", "c5", "d1", "d2", "d3", "d4", "d5"}, firm);
    // The first and last line of each group are checked by field, because a swap made both in
    // storing and in reading would cancel out in the round trip below.
    EXPECT_EQ(firm.CRFooter.Footer1, QStringLiteral("c1"));
    EXPECT_EQ(firm.CRFooter.Footer5, QStringLiteral("c5"));
    EXPECT_EQ(firm.DebFoorer.Footer1, QStringLiteral("d1"));
    EXPECT_EQ(firm.DebFoorer.Footer5, QStringLiteral("d5"));
    EXPECT_EQ(FooterLines(firm), (QStringList{"c1", "c2", "c3", "c4", "c5", "d1", "d2", "d3", "d4", "d5"}));

    // Nine lines are given for ten fields. The missing tenth clears the old "d5", unlike
    // StoreFirmTexts, where a missing text keeps the old one.
    StoreFooterLines({"", "kept", "", "", "", "", "", "", ""}, firm);
    EXPECT_EQ(FooterLines(firm), (QStringList{"", "kept", "", "", "", "", "", "", "", ""}));
}

// A blank percentage is accepted and means zero, so clearing the edit is a way to remove a rate.
// Both ends of the range, 0 and 100, are accepted.
TEST(SettingsRules, PercentagesAreNumbersFromZeroToAHundred)
{
    struct Case
    {
        const char *text;
        // No value means the text is refused; Money() is an accepted zero. The two must stay
        // apart, since a refusal stops the save and a zero is stored.
        std::optional<Money> expected;
    };
    // A single comma is read as the decimal point, so "2,5" gives 2.5, while a second separator of
    // either kind is refused. A sign is refused even when the number is in range, as "+5" shows,
    // and so is a percent sign.
    const Case cases[] = {
        {"15", M("15")},       {"2.5", M("2.5")},       {"2,5", M("2.5")},       {" 5 ", M("5")},
        {"", Money()},         {"   ", Money()},        {"0", Money()},          {"100", M("100")},
        {"0.25", M("0.25")},   {"abc", std::nullopt},   {"-1", std::nullopt},    {"+5", std::nullopt},
        {"101", std::nullopt}, {"1.2.3", std::nullopt}, {"1,2,3", std::nullopt}, {"15%", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParsePercent(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(SettingsRules, PercentagesShowAsShortNumbers)
{
    const std::pair<const char *, const char *> cases[] = {{"15", "15"}, {"2.5", "2.5"}, {"0", "0"}, {"1.25", "1.25"}};
    for (const auto &[value, text] : cases) {
        EXPECT_EQ(PercentText(M(value)), QString::fromLatin1(text));
        // The text put into an edit must read back as the same value; otherwise pressing Ok in an
        // untouched window would change the rate.
        EXPECT_EQ(ParsePercent(PercentText(M(value))), M(value));
    }
}

// The refusal names the edit in the user's language, without the label's colon.
TEST(SettingsRules, APercentageRefusalNamesTheEdit)
{
    const TPercentEdit &vat = PercentEdits()[0];
    {
        // The inner block ends the English scope before the Arabic one is set up.
        vhtest::ReadingOrderScope english(false);
        // The label's text goes into the message with its inner double spaces, so they belong to
        // the expected text.
        EXPECT_EQ(BadPercentMessage(vat),
                  QStringLiteral("The percentage must be a number from 0 to 100: Value Added  Tax  percentage"));
    }
    vhtest::ReadingOrderScope arabic(true);
    EXPECT_EQ(BadPercentMessage(vat),
              QStringLiteral("النسبة يجب أن تكون رقماً من 0 إلى 100: نسبة ضريبة القيمة المضافة"));
}

TEST(SettingsRules, TheComplianceSwitchStaysOnOnceSaved)
{
    struct Case
    {
        // The first two are the inputs, the saved setting and the state of the box; the last two
        // are the expected results.
        bool saved, ticked, enabled, value;
    };
    // The last row is the one that matters: with the setting saved, an unticked box still gives
    // true, so the rule does not depend on the box being disabled.
    const Case cases[] = {
        {false, false, true, false},
        {false, true, true, true},
        {true, true, false, true},
        {true, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "saved " << c.saved << " ticked " << c.ticked);
        EXPECT_EQ(ComplianceSwitchEnabled(c.saved), c.enabled);
        EXPECT_EQ(ComplianceSwitchValue(c.saved, c.ticked), c.value);
    }
}

// The steps run in their order; a refused input sends nothing, a step that raises stops the
// rest, and a failed settings save keeps the screen open.
TEST(SettingsRules, TheTaxScreenSavesInItsOrder)
{
    struct Case
    {
        const char *name;
        bool inputOk;
        const char *raisingStep; // nullptr: none raises
        bool settingsSaved;
        QStringList expectedSteps;
        bool expectedClose;
    };
    const QStringList all{"check", "appearance", "footers", "firm", "values", "settings"};
    // There are two ways to fail. A server refusal is an exception and ends the run at that step,
    // so "values" is not reached when the firm texts are refused. A refused input or an unwritten
    // settings row is a false result without an exception; in the latter case all six steps have
    // run and the screen still stays open.
    const Case cases[] = {
        {"everything saved", true, nullptr, true, all, true},
        {"percentage refused", false, nullptr, true, {"check"}, false},
        {"footers refused by the server", true, "footers", true, {"check", "appearance", "footers"}, false},
        {"firm texts refused by the server", true, "firm", true, {"check", "appearance", "footers", "firm"}, false},
        {"a settings row not written", true, nullptr, false, all, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList ran;
        // The name is recorded before the throw, so the step that raises is itself the last entry
        // of the expected list.
        const auto step = [&](const char *name) {
            ran << QString::fromLatin1(name);
            if (c.raisingStep && qstrcmp(c.raisingStep, name) == 0)
                throw Exception(QStringLiteral("refused"));
        };
        TTaxSaveSteps steps;
        steps.CheckInput = [&] {
            step("check");
            return c.inputOk;
        };
        steps.StoreAppearance = [&] { step("appearance"); };
        steps.SaveVoucherFooter = [&] { step("footers"); };
        steps.SaveFirmInfo = [&] { step("firm"); };
        steps.StoreSetupValues = [&] { step("values"); };
        steps.SaveAllSettings = [&] {
            step("settings");
            return c.settingsSaved;
        };
        // When a step raises, the assignment below is not completed and this stays false, which is
        // what the raising cases expect.
        bool closed = false;
        bool raised = false;
        try {
            closed = RunTaxSettingsSave(steps);
        } catch (const Exception &) {
            raised = true;
        }
        EXPECT_EQ(ran, c.expectedSteps);
        EXPECT_EQ(closed, c.expectedClose);
        // The exception has to come out of RunTaxSettingsSave; if it were caught inside, the
        // caller would have no refusal to show.
        EXPECT_EQ(raised, c.raisingStep != nullptr);
    }
}

} // namespace
