/*
 * Moves settings between the rows of the Settings table and the globals SetupData and FirmInfo.
 * Loading and saving each open their own data set, walk a list of setting ids and let the row
 * definition found for each id get or set the matching member. Loading can also write, because a
 * missing row is created through SaveSetting. The three tax percentages live in both globals:
 * loading copies them to FirmInfo, and saving takes them from there.
 */
#include "client/Client_Settings.h"

#include "client/Common_Client.h"
#include "client/Common_Client_Style.h"
#include "client/Server_Calls.h"
#include "client/UnitDataModule.h"
#include "core/Common_Types_Services.h"
#include "core/Common_Types_Setup.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"

#include <memory>

namespace {

const QString kProvider = QStringLiteral("Settingdb");
const QString kSql = QStringLiteral("Select * from Settings ");
// Row 525 is created as "StrToFont" when it is read and as "fontbutton" when it is saved.
const QString kFontButtonSaveName = QStringLiteral("fontbutton");

// The stored or default value as the row's type; the default when it is not one.
QVariant TypedValue(const TSettingRowDef &row, const QVariant &value)
{
    // Goes through the invariant text form, so a stored string and a typed default are parsed by
    // the same rules.
    QVariant typed;
    if (SettingTextToValue(SettingValueText(value), row.Type, &typed))
        return typed;
    return SettingRowDefault(row);
}

std::unique_ptr<TClientDataSet> OpenSettings()
{
    std::unique_ptr<TClientDataSet> dataSet;
    OpenClientDataSet(dataSet, kProvider, kSql);
    return dataSet;
}

} // namespace

QVariant ReadSettingOrDefault(TClientDataSet &DataSet, int Setting_id, const QString &Setting_name,
                              const QVariant &Default)
{
    // Starting from Default means a failed lookup or read still returns something usable.
    QVariant value = Default;
    try {
        if (DataSet.Locate(QStringLiteral("Setting_id"), Setting_id))
            value = DataSet.FieldByName(QStringLiteral("Setting_value"))->AsVariant();
        else
            SaveSetting(DataSet, Setting_id, Setting_name, Default);
        // An empty stored text counts as unset, but the row itself is left as it is.
        if (value.isNull() || value.toString().isEmpty())
            return Default;
    } catch (const Exception &) {}
    return value;
}

bool SaveSetting(TClientDataSet &DataSet, int Setting_id, const QString &Setting_name, const QVariant &Value)
{
    try {
        if (DataSet.Locate(QStringLiteral("Setting_id"), Setting_id)) {
            DataSet.Edit();
        } else {
            DataSet.Append();
            DataSet.FieldByName(QStringLiteral("Setting_id"))->SetAsInteger(Setting_id);
            DataSet.FieldByName(QStringLiteral("Setting_name"))->SetAsString(Setting_name);
        }
        // Matters for an existing row only: an appended one has just been given its name.
        TField *name = DataSet.FieldByName(QStringLiteral("Setting_name"));
        if (name->AsString().isEmpty())
            name->SetAsString(Setting_name);
        DataSet.FieldByName(QStringLiteral("Setting_value"))->SetAsString(SettingValueText(Value));
        // Post only records the change locally; ApplyUpdates sends it and returns the error count.
        // Throwing on a count above 0 takes a refused row down the same log-and-undo path as any
        // other failure.
        DataSet.Post();
        // The apply writes the row in one server transaction; no statement follows it.
        if (DataSet.ApplyUpdates(0) > 0)
            throw Exception(DataSet.LastApplyErrors().value(0).Message);
        return true;
    } catch (const Exception &error) {
        WriteLogLine(QStringLiteral("CopyStreamToFile1:") + error.message());
        if (DataSet.Active())
            DataSet.CancelUpdates();
    }
    return false;
}

void LoadAllSettings()
{
    const std::unique_ptr<TClientDataSet> dataSet = OpenSettings();
    if (!dataSet || !dataSet->Active())
        return;
    for (const int id : ClientSettingIds()) {
        // The result is used without a null check, so each id in ClientSettingIds must have a row
        // definition.
        const TSettingRowDef *row = FindSettingRowDef(id);
        const QVariant value = ReadSettingOrDefault(*dataSet, id, row->Name, SettingRowDefault(*row));
        row->Set(SetupData, TypedValue(*row, value));
    }
    // SaveAllSettings reads these three from FirmInfo, so without this copy a later save would
    // write back old percentages.
    FirmInfo.Taxpercentage = SetupData.FirmInfo.Taxpercentage;
    FirmInfo.Taxpercentage2 = SetupData.FirmInfo.Taxpercentage2;
    FirmInfo.TaxbaladyPercent = SetupData.FirmInfo.TaxbaladyPercent;
    // The database's appearance reaches [MainTheme]; a skin already on takes the new name at the
    // next start.
    SaveAppearance();
    if (FormData && !FormData->Active())
        FormData->UpdateSkinFolder();
    dataSet->Close();
}

bool SaveAllSettings()
{
    bool saved = true;
    try {
        const std::unique_ptr<TClientDataSet> dataSet = OpenSettings();
        if (!dataSet || !dataSet->Active())
            return false;
        // The percentages are merged into a copy, so saving does not alter SetupData.
        TAppSetupDataRec values = SetupData;
        values.FirmInfo.Taxpercentage = FirmInfo.Taxpercentage;
        values.FirmInfo.Taxpercentage2 = FirmInfo.Taxpercentage2;
        values.FirmInfo.TaxbaladyPercent = FirmInfo.TaxbaladyPercent;
        for (const int id : SavedClientSettingIds()) {
            const TSettingRowDef *row = FindSettingRowDef(id);
            // The special name is stored only if the row is missing or its name is empty;
            // otherwise SaveSetting keeps the existing one.
            const QString name = id == SettingId::FontButton ? kFontButtonSaveName : row->Name;
            // SaveSetting stands left of && so that it runs even after a failure: results of true,
            // false, true give false, yet the third row is still written.
            saved = SaveSetting(*dataSet, id, name, row->Get(values)) && saved;
        }
        SaveAppearance();
        dataSet->Close();
    } catch (const Exception &) {
        saved = false;
    }
    return saved;
}
