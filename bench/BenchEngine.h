#pragma once

// The database a benchmark works on: with VH_BENCH_ENGINE=postgres a database of the PostgreSQL
// cluster that PGHOST, PGPORT, PGUSER and PGPASSWORD name (PGDATABASE, when set, as the
// maintenance database), as for the tests; otherwise a file in the folder.

#include "db/DbEngine.h"

#include <QString>

inline TDbParams BenchDatabaseParams(const QString &databaseName, const QString &folder)
{
    TDbParams params;
    params.databaseName = databaseName;
    if (qEnvironmentVariable("VH_BENCH_ENGINE") != QStringLiteral("postgres")) {
        params.dataPath = folder + QLatin1Char('/');
        return params;
    }
    params.engine = DbEngine::Postgres;
    params.host = qEnvironmentVariable("PGHOST");
    params.port = qEnvironmentVariableIntValue("PGPORT");
    params.userName = qEnvironmentVariable("PGUSER");
    params.password = qEnvironmentVariable("PGPASSWORD");
    if (!qEnvironmentVariableIsEmpty("PGDATABASE"))
        params.maintenanceDatabase = qEnvironmentVariable("PGDATABASE");
    return params;
}
