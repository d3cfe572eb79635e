#pragma once

// The rules of the firm, voucher-footer and tax settings screens, apart from their windows:
// which edit shows and stores which value of SetupData and FirmInfo, the blank edit that keeps
// the old text, the reading of a percentage, the compliance switch that stays on once saved, and
// the order of the tax screen's saving steps.

#include "core/Common_Types_Setup.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// ---------------------------------------------------------------------------------------------
// Edits and their values
// ---------------------------------------------------------------------------------------------

// A text edit of the screens: its control name, its labels, the most characters it takes (0 no
// limit), and the text it stands for in the record R.
template <class R>
struct TSettingsTextEdit
{
    const char *Control;
    QString Arabic;
    QString English;
    int MaxLength;
    QString R::*Field;
};

// The four firm texts, in the order the screens show them: FirmName, Address, Phone, Fax. The
// firm screen shows and stores them in FirmInfo, the tax screen in SetupData.FirmInfo.
const QList<TSettingsTextEdit<TFirmInfo>> &FirmTextEdits();

// The tax screen's tax-invoice texts of SetupData: the VAT number, the seven national-address
// fields and the identity number.
const QList<TSettingsTextEdit<TAppSetupDataRec>> &TaxInvoiceTextEdits();

// The text an edit leaves in its value: the typed one, or the old one when the edit is blank
// (empty or spaces only).
QString KeepOldWhenBlank(const QString &typed, const QString &old);

// Each non-blank typed text (in FirmTextEdits order) replaces its text of the firm record; a
// blank one keeps the old text.
void StoreFirmTexts(const QStringList &typed, TFirmInfo &firm);

// The ten footer edits: "CreditsFooter1" ... "CreditsFooter5", then "DebitsFooter1" ...
// "DebitsFooter5".
QStringList FooterControlNames();
// The footers of the record in that order.
QStringList FooterLines(const TFirmInfo &firm);
// All ten lines into the record's footers, empty ones included (missing lines count as empty).
void StoreFooterLines(const QStringList &lines, TFirmInfo &firm);

// ---------------------------------------------------------------------------------------------
// Percentages
// ---------------------------------------------------------------------------------------------

// A percentage edit of the tax screen, in the order it shows them: value-added tax, municipality
// fee, tourism fee.
struct TPercentEdit
{
    const char *Control;
    QString Arabic;
    QString English;
    Money TFirmInfo::*Field;
};
const QList<TPercentEdit> &PercentEdits();

// The most characters a percentage edit takes.
inline constexpr int PercentMaxLength = 4;

// The text a percentage is shown as: "15", "2.5", "0".
QString PercentText(Money value);

// The percentage a typed text stands for: a blank text is 0; otherwise digits with at most one
// "." or "," as the decimal separator, from 0 to 100. No value for anything else ("abc", "-1",
// "101", "1.2.3").
std::optional<Money> ParsePercent(const QString &text);

// The refusal of a percentage text, in the user's language, naming the edit by its label.
QString BadPercentMessage(const TPercentEdit &edit);

// ---------------------------------------------------------------------------------------------
// The compliance switch
// ---------------------------------------------------------------------------------------------

// Once saved ticked, the switch cannot be cleared: the screen shows it disabled, and a save keeps
// it ticked whatever the box says.
bool ComplianceSwitchEnabled(bool saved);
bool ComplianceSwitchValue(bool saved, bool ticked);

// ---------------------------------------------------------------------------------------------
// The tax screen's saving
// ---------------------------------------------------------------------------------------------

struct TTaxSaveSteps
{
    std::function<bool()> CheckInput; // the typed values; false after its message
    std::function<void()> StoreAppearance; // style and skin into SetupData
    std::function<void()> SaveVoucherFooter; // the ten footer edits, to the server
    std::function<void()> SaveFirmInfo; // the firm screen's texts of FirmInfo, to the server
    std::function<void()> StoreSetupValues; // firm edits, tax-invoice data and percentages
    std::function<bool()> SaveAllSettings; // the Settings rows; false when not all were written
};

// Runs the steps in this order and stops at the first that answers false; a step that raises
// stops them too and the exception passes to the caller. True when every step ran: the screen
// may close. Nothing is stored or sent when the typed values are refused.
bool RunTaxSettingsSave(const TTaxSaveSteps &steps);
