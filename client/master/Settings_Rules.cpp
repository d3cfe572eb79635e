/*
 * Ties each edit of the settings windows to a record field, and checks and converts what is typed.
 * The tables pair a control name and two labels with a pointer to member, so a window can build,
 * fill and read its edits by looping over one table; an edit's position is its only link to its
 * value. The other functions work on the texts, records and callbacks handed to them and open no
 * window. RunTaxSettingsSave fixes the order in which the tax window's steps run.
 */
#include "client/master/Settings_Rules.h"

#include "core/Exception.h"
#include "core/Pellix11.h"

namespace {

// FooterFields and FooterLines list five fields for each voucher kind by hand, so a change of this
// number needs both lists changed as well, or names and texts no longer pair up.
constexpr int kFooterLines = 5;

// The label without its closing colon and blanks, for a message.
QString BareLabel(const QString &label)
{
    QString text = label.trimmed();
    // Blanks can stand on both sides of the colon: "Tourism fee : " is first trimmed to "Tourism
    // fee :", then loses the colon and the blank before it, leaving "Tourism fee".
    while (text.endsWith(QLatin1Char(':')))
        text = text.chopped(1).trimmed();
    return text;
}

// Pointers into the caller's record, usable only while it lives. The order must stay that of
// FooterLines: credits at 0 to 4, debits at 5 to 9.
QList<QString *> FooterFields(TFirmInfo &firm)
{
    TCreditFooter &cr = firm.CRFooter;
    TDebitsFooter &deb = firm.DebFoorer;
    return {&cr.Footer1,  &cr.Footer2,  &cr.Footer3,  &cr.Footer4,  &cr.Footer5,
            &deb.Footer1, &deb.Footer2, &deb.Footer3, &deb.Footer4, &deb.Footer5};
}

} // namespace

// Built on the first call and kept until the program ends, so the reference stays valid.
// StoreFirmTexts matches typed texts to rows by index, so moving a row moves the edit with it.
const QList<TSettingsTextEdit<TFirmInfo>> &FirmTextEdits()
{
    static const QList<TSettingsTextEdit<TFirmInfo>> edits = {
        {"FirmName", QStringLiteral("اسم المنشأة :"), QStringLiteral("Firm name :"), 0, &TFirmInfo::FirmName},
        {"Address", QStringLiteral("العنوان :"), QStringLiteral("Address :"), 0, &TFirmInfo::Address},
        {"Phone", QStringLiteral("رقم الهاتف :"), QStringLiteral("Phone :"), 0, &TFirmInfo::Phone},
        {"Fax", QStringLiteral("رقم الفاكس :"), QStringLiteral("Fax :"), 0, &TFirmInfo::Fax},
    };
    return edits;
}

// The VAT number must stay the first row: the tax window puts its customer-tax-number box right
// after row 0.
const QList<TSettingsTextEdit<TAppSetupDataRec>> &TaxInvoiceTextEdits()
{
    using R = TAppSetupDataRec;
    static const QList<TSettingsTextEdit<R>> edits = {
        {"xVatNumber", QStringLiteral("رقم شهادة تسجيل ضريبة القيمة المضافة: "),
         QStringLiteral("Vat Registration Certificate  No :"), 100, &R::VatNumber},
        {"xBuild_No", QStringLiteral("رقم المبنى"), QStringLiteral("Build_No"), 0, &R::Build_No},
        {"xstreet_Name", QStringLiteral("اسم الشارع"), QStringLiteral("street_Name"), 0, &R::street_Name},
        {"xDistrict", QStringLiteral("الحى"), QStringLiteral("District"), 0, &R::District},
        {"xCity", QStringLiteral("المدينة"), QStringLiteral("City"), 0, &R::City},
        {"xCountry", QStringLiteral("البلد"), QStringLiteral("Country"), 0, &R::Country},
        {"xPostal_code", QStringLiteral("الرمز البريدى"), QStringLiteral("Postal_code"), 0, &R::Postal_code},
        {"xAditional_No", QStringLiteral("الرقم الاضافى للعنوان"), QStringLiteral("Adress Aditional_No"), 0,
         &R::Aditional_No},
        {"txtIDno", QStringLiteral("رقم الهوية"), QStringLiteral("Id No :"), 0, &R::idNo},
    };
    return edits;
}

QString KeepOldWhenBlank(const QString &typed, const QString &old)
{
    // Trimming serves the test only. A text that is not blank is kept as typed, its outer spaces
    // included.
    return typed.trimmed().isEmpty() ? old : typed;
}

void StoreFirmTexts(const QStringList &typed, TFirmInfo &firm)
{
    const QList<TSettingsTextEdit<TFirmInfo>> &edits = FirmTextEdits();
    // Stops at the end of the shorter list, so fields without a typed text keep what they hold.
    for (int i = 0; i < edits.size() && i < typed.size(); ++i) {
        QString &text = firm.*(edits[i].Field);
        text = KeepOldWhenBlank(typed[i], text);
    }
}

QStringList FooterControlNames()
{
    QStringList names;
    for (const char *prefix : {"CreditsFooter", "DebitsFooter"}) {
        // Lines count from 1 while the list counts from 0: "DebitsFooter2" stands at index 6,
        // where FooterLines has the second debit line.
        for (int line = 1; line <= kFooterLines; ++line)
            names << QLatin1String(prefix) + QString::number(line);
    }
    return names;
}

QStringList FooterLines(const TFirmInfo &firm)
{
    const TCreditFooter &cr = firm.CRFooter;
    const TDebitsFooter &deb = firm.DebFoorer;
    return {cr.Footer1,  cr.Footer2,  cr.Footer3,  cr.Footer4,  cr.Footer5,
            deb.Footer1, deb.Footer2, deb.Footer3, deb.Footer4, deb.Footer5};
}

void StoreFooterLines(const QStringList &lines, TFirmInfo &firm)
{
    const QList<QString *> fields = FooterFields(firm);
    // value() gives an empty string past the end, so a list of three lines clears the other seven
    // fields.
    for (int i = 0; i < fields.size(); ++i)
        *fields[i] = lines.value(i);
}

const QList<TPercentEdit> &PercentEdits()
{
    static const QList<TPercentEdit> edits = {
        {"txtTaxpercentage", QStringLiteral("نسبة ضريبة القيمة المضافة :"),
         QStringLiteral("Value Added  Tax  percentage :"), &TFirmInfo::Taxpercentage},
        {"txtTaxbaladyPercent", QStringLiteral("نسبة  ضريبه اشغال مرافق الايواء:"),
         QStringLiteral("Municipality fee  percentage:"), &TFirmInfo::TaxbaladyPercent},
        {"txtTaxpercentage2", QStringLiteral("ضريبة السياحة  :"), QStringLiteral("Tourism fee : "),
         &TFirmInfo::Taxpercentage2},
    };
    return edits;
}

QString PercentText(Money value)
{
    return value.toString();
}

std::optional<Money> ParsePercent(const QString &text)
{
    QString machine = text.trimmed();
    if (machine.isEmpty())
        return Money();
    // A comma is the decimal separator of the user's keyboard as often as the point is.
    machine.replace(QLatin1Char(','), QLatin1Char('.'));
    // A sign is refused even where the number would be in range, as in "+5" or "-0". It also means
    // the range test below needs only its upper limit.
    if (machine.startsWith(QLatin1Char('+')) || machine.startsWith(QLatin1Char('-')))
        return std::nullopt;
    bool ok = false;
    const Money value = Money::fromString(machine, &ok);
    // Exactly 100 is still accepted.
    if (!ok || value > Money(100))
        return std::nullopt;
    return value;
}

QString BadPercentMessage(const TPercentEdit &edit)
{
    return BiText(QStringLiteral("النسبة يجب أن تكون رقماً من 0 إلى 100: ") + BareLabel(edit.Arabic),
                  QStringLiteral("The percentage must be a number from 0 to 100: ") + BareLabel(edit.English));
}

bool ComplianceSwitchEnabled(bool saved)
{
    return !saved;
}

// The saved value wins: saved true with the box cleared still gives true. Only a switch not yet
// saved follows the box.
bool ComplianceSwitchValue(bool saved, bool ticked)
{
    return saved || ticked;
}

bool RunTaxSettingsSave(const TTaxSaveSteps &steps)
{
    // Must come first, because the steps after it write to the records and the server. Steps
    // already run are not undone when a later one fails.
    if (!steps.CheckInput())
        return false;
    steps.StoreAppearance();
    steps.SaveVoucherFooter();
    steps.SaveFirmInfo();
    steps.StoreSetupValues();
    return steps.SaveAllSettings();
}
