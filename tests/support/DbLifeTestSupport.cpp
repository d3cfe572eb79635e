/*
 * Translates between engine parameters and the connection settings the server code uses, and
 * inspects or removes a test's database through them. DatabaseSettings asks EngineParams where the
 * engine is and hands the answer to SettingsOf; ParamsOf is the way back, which DatabaseExists and
 * DatabaseCleanup take before they call the engine's dialect. CatalogueText stands apart and needs
 * just a connection.
 */
#include "support/DbLifeTestSupport.h"

#include "core/Pellix11.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "server/storage/DBConnectionModule.h"
#include "support/DbTestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vhtest {

TMMConnectionSettings SettingsOf(const TDbParams &params, const QString &name)
{
    TMMConnectionSettings settings;
    settings.InitConn();
    settings.DatabaseNAme = name;
    // The file engine goes under etAccess and needs a folder and a name; the rest gets etSQLServer
    // with a login.
    if (params.engine == DbEngine::Sqlite) {
        settings.EngineType = etAccess;
        settings.DataPath = params.dataPath;
        return settings;
    }
    settings.EngineType = etSQLServer;
    settings.ConnectionType = dbctServer;
    // Host and port share one field: host db1 with port 5433 becomes "db1:5433".
    settings.ServerName = params.host + u':' + QString::number(params.port);
    settings.SQLUsr = params.userName;
    settings.SQlpasswrd = params.password;
    return settings;
}

bool DatabaseSettings(DbEngine engine, const QString &folder, const QString &name, TMMConnectionSettings &settings,
                      QString *error)
{
    TDbParams params;
    // On failure settings keeps what it held before.
    if (!EngineParams(engine, folder, params, error))
        return false;
    settings = SettingsOf(params, name);
    return true;
}

QString CatalogueText(TDbConnection &connection)
{
    const TSqlDialect &dialect = connection.dialect();
    QStringList tables = dialect.tableNames(connection);
    // Tables and columns are sorted without regard to case, so that two databases built in a
    // different order can give the same text. Indexes stay in the order the dialect lists them.
    std::sort(tables.begin(), tables.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QString text;
    for (const QString &table : std::as_const(tables)) {
        QList<TDbColumnInfo> columns = dialect.columns(connection, table);
        std::sort(columns.begin(), columns.end(), [](const TDbColumnInfo &a, const TDbColumnInfo &b) {
            return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
        text += table.toLower() + u'\n';
        for (const TDbColumnInfo &c : std::as_const(columns))
            text += QStringLiteral("  %1 %2%3 default=%4 key=%5\n")
                        .arg(c.name, c.type, c.notNull ? QStringLiteral(" not null") : QString(), c.defaultValue)
                        .arg(c.keyPosition);
        for (const TDbIndexInfo &index : dialect.indexes(connection, table))
            text += QStringLiteral("  index %1%2 (%3)\n")
                        .arg(index.name.toLower(), index.unique ? QStringLiteral(" unique") : QString(),
                             index.keys.join(QStringLiteral(", ")));
    }
    return text;
}

TDbParams ParamsOf(const TMMConnectionSettings &settings)
{
    return DbParamsFromSettings(settings);
}

bool DatabaseExists(const TMMConnectionSettings &settings)
{
    const TDbParams params = ParamsOf(settings);
    return DialectFor(params.engine).databaseExists(params);
}

DatabaseCleanup::~DatabaseCleanup()
{
    // A name that fails the plain-name check is not passed to dropDatabase at all.
    if (!PlainDatabaseNameError(m_settings.DatabaseNAme).isEmpty())
        return;
    // An exception leaving a destructor would end the whole test program, so a failed drop is
    // reported as a test failure instead.
    try {
        const TDbParams params = ParamsOf(m_settings);
        DialectFor(params.engine).dropDatabase(params);
    } catch (const Exception &error) {
        ADD_FAILURE() << "Cannot drop the test database: " << error.message().toStdString();
    }
}

} // namespace vhtest
