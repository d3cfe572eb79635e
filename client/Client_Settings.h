#pragma once

// The Settings table of the session's database: the firm, tax, national-address and appearance
// rows the client reads after each login into SetupData and FirmInfo (Common_Client.h), and
// writes back from the tax-settings screen. Reading and writing go through a provider data set
// on the server provider "Settingdb".
//
// Values are stored as text in an invariant form (SettingValueText: "True"/"False", decimal
// integers, amounts with "." as the decimal separator) and as Unicode text, so that every
// workstation reads what another wrote whatever its locale.

#include "core/Common_Types_Setup.h"

#include <QString>
#include <QVariant>

class TClientDataSet;

// The value of the row in the open settings data set: its Setting_value, or Default when that
// is null or empty. A missing row is created with Default (SaveSetting); the server has made the
// client's rows already (ClientSettingIds), so this is only for a row it did not know. Failures
// are swallowed; the value reached so far is returned.
QVariant ReadSettingOrDefault(TClientDataSet &DataSet, int Setting_id, const QString &Setting_name,
                              const QVariant &Default);

// Writes the value's text into the row (inserting it with the name when it is missing; an
// existing row's name is kept unless it is empty) and applies the change. A refused or failed
// write is logged as "CopyStreamToFile1:<message>" and undone in the data set, so that the next
// setting is applied on its own. False for such a write.
bool SaveSetting(TClientDataSet &DataSet, int Setting_id, const QString &Setting_name, const QVariant &Value);

// Fills SetupData (and the tax percentages of FirmInfo) from the rows, creating the missing ones
// with their defaults. A value that is not of its row's type reads as the default. The
// appearance is then written to [MainTheme] (SaveAppearance), and the skin data module, when it
// has put on no skin yet, puts on the one it names.
void LoadAllSettings();

// Writes the saved rows from SetupData (the tax percentages from FirmInfo), then the appearance
// to [MainTheme]. Every failure is swallowed; false when the rows could not be opened or a row
// was not written.
bool SaveAllSettings();
