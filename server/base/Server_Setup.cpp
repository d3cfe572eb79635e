/*
 * Moves a database's settings rows into a setup record and keeps one such record for the whole
 * process behind a mutex. LoadRows drives both loaders: for each listed id it takes the row
 * definition, reads the stored value through ReadSettingValue, converts it with TypedValue and
 * hands it to the definition's setter. ReloadAppSetupData starts from a copy of the shared record,
 * so fields without a listed row survive the load.
 */
#include "server/base/Server_Setup.h"

#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "server/base/Pellix11_AdoDB.h"

#include <mutex>
#include <span>

namespace {

// The rows the server loads, in the order it loads them.
const int kLoadedRows[] = {
    SettingId::Version,          SettingId::StoragePath,    SettingId::DoBackup,      SettingId::BackupPath,
    SettingId::BackupCount,      SettingId::BackupLastDate, SettingId::FirmName,      SettingId::FirmAddress,
    SettingId::FirmPhone,        SettingId::FirmFax,        SettingId::Taxpercentage, SettingId::Taxpercentage2,
    SettingId::TaxbaladyPercent,
};

// The tax rates' rows: all a lease's figures need of the settings.
const int kTaxRows[] = {SettingId::Taxpercentage, SettingId::Taxpercentage2, SettingId::TaxbaladyPercent};

// Guards processSetup(); the reference that returns may be used only while this lock is held.
std::mutex &setupLock()
{
    static std::mutex mutex;
    return mutex;
}

TAppSetupDataRec &processSetup()
{
    // Built on the first call, which C++ makes safe when several threads arrive together.
    static TAppSetupDataRec setup;
    return setup;
}

// The stored text as the row's type; the default when it is empty or not of that type.
QVariant TypedValue(const TSettingRowDef &row, const QVariant &stored, const QVariant &defaultValue)
{
    if (stored.isNull() || stored.toString().isEmpty())
        return defaultValue;
    QVariant value;
    if (!SettingTextToValue(stored.toString(), row.Type, &value))
        return defaultValue;
    return value;
}

} // namespace

QVariant ReadSettingValue(Tx11AdoConnection &connection, int number, const QString &name, const QVariant &defaultValue)
{
    try {
        const std::optional<QVariant> stored = connection.FindSetting(number);
        if (!stored) {
            WriteSettingValue(connection, number, name, defaultValue);
            return defaultValue;
        }
        if (stored->isNull() || stored->toString().isEmpty())
            return defaultValue;
        return *stored;
    } catch (const std::exception &) {
        return defaultValue;
    }
}

void WriteSettingValue(Tx11AdoConnection &connection, int number, const QString &name, const QVariant &value)
{
    try {
        connection.SetSetting(number, name, value);
    } catch (const Exception &error) {
        WriteLogLine(QStringLiteral("CopyStreamToFile1:") + error.message());
    }
}

namespace {

void LoadRows(Tx11AdoConnection &connection, TAppSetupDataRec &setup, std::span<const int> rows)
{
    const bool readable = connection.OpenSettings();
    for (const int id : rows) {
        // The pointer is used directly, so an id added to either list needs a row definition.
        const TSettingRowDef *row = FindSettingRowDef(id);
        const QVariant defaultValue = SettingRowDefault(*row);
        QVariant value = defaultValue;
        if (readable) {
            // ReadSettingValue covers a missing, empty or unreadable row; TypedValue then covers
            // text of the wrong type. A default returned by the first passes through the second as
            // well.
            const QVariant stored = ReadSettingValue(connection, id, row->Name, defaultValue);
            value = TypedValue(*row, stored, defaultValue);
        }
        row->Set(setup, value);
    }
}

} // namespace

void LoadAppSetupData(Tx11AdoConnection &connection, TAppSetupDataRec &setup, int userId, int departmentId)
{
    Q_UNUSED(userId)
    Q_UNUSED(departmentId)
    LoadRows(connection, setup, kLoadedRows);
}

void LoadTaxSetupData(Tx11AdoConnection &connection, TAppSetupDataRec &setup)
{
    LoadRows(connection, setup, kTaxRows);
}

TAppSetupDataRec AppSetupData()
{
    const std::lock_guard locker(setupLock());
    // The return value is copied before the guard releases the lock, so the caller never sees a
    // half-replaced record.
    return processSetup();
}

void SetAppSetupData(const TAppSetupDataRec &setup)
{
    const std::lock_guard locker(setupLock());
    processSetup() = setup;
}

TAppSetupDataRec ReloadAppSetupData(Tx11AdoConnection &connection, int userId, int departmentId)
{
    // The lock is taken for this copy and again for the store, not during the database reads, so
    // slow loading does not block other readers. When two reloads overlap, the later store wins as
    // a whole.
    TAppSetupDataRec setup = AppSetupData();
    LoadAppSetupData(connection, setup, userId, departmentId);
    SetAppSetupData(setup);
    return setup;
}
