#pragma once

// Helpers of the database life-cycle tests: connection settings of a new database on either
// engine, a text picture of a database's catalogue, and a guard that removes a database a test
// made (or failed to make) when the test ends.

#include "db/DbEngine.h"
#include "server/base/Common_Types_Server.h"

#include <QString>
#include <QTemporaryDir>

class TDbConnection;

namespace vhtest {

// The connection settings that open the database of that name where the parameters point: a
// file in their folder, or a database on their server.
TMMConnectionSettings SettingsOf(const TDbParams &params, const QString &name);

// Settings for the database of that name on the engine: a file in the folder, or a database on
// the test cluster (PGHOST, PGPORT, PGUSER, PGPASSWORD). False, with the reason, when the cluster
// is not set up.
bool DatabaseSettings(DbEngine engine, const QString &folder, const QString &name, TMMConnectionSettings &settings,
                      QString *error);

// Every table of the database with its columns (in name order: upgrades append columns at the
// end), their types, keys and defaults, and its indexes, one line each.
QString CatalogueText(TDbConnection &connection);

// Removes the database at the end of the scope, ignoring one that is not there.
class DatabaseCleanup
{
public:
    explicit DatabaseCleanup(const TMMConnectionSettings &settings) : m_settings(settings) {}
    ~DatabaseCleanup();
    DatabaseCleanup(const DatabaseCleanup &) = delete;
    DatabaseCleanup &operator=(const DatabaseCleanup &) = delete;

private:
    TMMConnectionSettings m_settings;
};

// True when the database of the settings exists.
bool DatabaseExists(const TMMConnectionSettings &settings);

// The connection parameters of the settings.
TDbParams ParamsOf(const TMMConnectionSettings &settings);

} // namespace vhtest
