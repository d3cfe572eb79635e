#pragma once

// The server's setup record: loading a database's Settings rows into it, and the process-wide
// record the data methods read.
//
// Sessions on different databases share the process, so a session that needs the options of
// its own database takes the record ReloadAppSetupData returns for it, never the process-wide
// record another session may have replaced in between.

#include "core/Common_Types_Setup.h"

#include <QString>
#include <QVariant>

class Tx11AdoConnection;

// The value of the Settings row; a missing row is written with the name and the default, and a
// null or empty value gives the default without rewriting the row. Never throws: any failure
// gives the default.
QVariant ReadSettingValue(Tx11AdoConnection &connection, int number, const QString &name, const QVariant &defaultValue);

// Writes the value's text into the row, creating it with the name when it is missing (a row
// with an empty name gets the name). A failure goes to the daily log and is not raised.
void WriteSettingValue(Tx11AdoConnection &connection, int number, const QString &name, const QVariant &value);

// Fills the version, storage, backup, firm and tax fields (rows 1-6, 100-103, 248, 250, 251, in
// that order) from the connection's database; every other field keeps its value. A missing row
// is written with its name and default. A row whose value is empty, or is not a value of the
// field's type, gives the field its default and the loading goes on; when the connection is
// closed or the Settings table cannot be read, every one of these fields takes its default and
// nothing is written. The user and department play no part. Never throws.
void LoadAppSetupData(Tx11AdoConnection &connection, TAppSetupDataRec &setup, int userId = 0, int departmentId = 0);
// The tax fields (rows 248, 250 and 251) alone, as LoadAppSetupData fills them.
void LoadTaxSetupData(Tx11AdoConnection &connection, TAppSetupDataRec &setup);

// A copy of the process-wide record.
TAppSetupDataRec AppSetupData();
void SetAppSetupData(const TAppSetupDataRec &setup);

// Loads the connection's database into a copy of the process-wide record, makes the result the
// process-wide record and returns it.
TAppSetupDataRec ReloadAppSetupData(Tx11AdoConnection &connection, int userId = 0, int departmentId = 0);
