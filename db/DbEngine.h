#pragma once

// The two database engines and what it takes to reach a database on each: the file engine
// (SQLite, one file per database) and the server engine (PostgreSQL).

#include "core/Server_Limits.h"

#include <QString>

// The engine numbers are the ones settings and the wire use: 1 "Access", 2 "SQLServer".
enum class DbEngine {
    Sqlite = 1,
    Postgres = 2,
};

// "Access" or "SQLServer": the words settings and the wire keep for the two engines.
QString DbEngineName(DbEngine engine);
// The engine of one of those words, compared ignoring case; *ok false (and Sqlite) otherwise.
DbEngine DbEngineFromName(const QString &name, bool *ok = nullptr);
// The engine of its number (1 or 2); *ok false (and Sqlite) otherwise.
DbEngine DbEngineFromNumber(int number, bool *ok = nullptr);

// How a connection meets a database that is not there: opening fails, or (file engine only) an
// empty database file is made. A server database is made with TSqlDialect::createDatabase.
enum class TDbOpenMode {
    OpenExisting,
    CreateFile,
};

// Everything needed to open one database.
struct TDbParams
{
    DbEngine engine = DbEngine::Sqlite;
    // The database's name: the file's base name on the file engine, the database on the server.
    // Names compare ignoring case on both engines.
    QString databaseName;

    // File engine: the folder of the database files; the file is <dataPath><name>.db.
    QString dataPath;
    // File engine: how long a writer waits for another session's write transaction, in ms.
    int busyTimeoutMs = ServerLimitDefaultMs(TServerLimit::FileWriteLockWait);

    // Server engine.
    QString host;
    int port = 5432;
    QString userName;
    QString password;
    // Server engine: log in as the client role of userName (ClientRoleName, with the password
    // ClientRolePassword derives) instead of as userName: the connections that run clients' SQL.
    bool asClientRole = false;
    // The database a server connection uses to create, drop and list databases.
    QString maintenanceDatabase = QStringLiteral("postgres");
    // How long opening a server connection may take before it fails, in seconds.
    int connectTimeoutSec = int(ServerLimitDefault(TServerLimit::ServerEngineConnectSeconds));
};

// The server engine's longest name (of a database, a table, a column), in UTF-8 bytes; it cuts
// longer ones without an error, the file engine does not.
inline constexpr qsizetype kMaxSqlNameBytes = ServerLimitDefault(TServerLimit::SqlNameBytes);

// Empty when the text may name a database on both engines, else the reason (in the language of
// the reading order). Refused: a blank name, path separators, control characters, "." and "..",
// and names longer than kMaxSqlNameBytes (the server engine would silently cut them, so two long
// names could reach one database).
QString DatabaseNameError(const QString &name);
