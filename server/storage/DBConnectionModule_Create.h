#pragma once

// Making the server's databases: the creation script, a new database file or server database
// with its first users and settings, dropping one, and making one from a PostgreSQL dump.

#include "core/Common_Types_Setup.h"
#include "db/DbEngine.h"
#include "server/base/Common_Types_Server.h"

#include <QString>
#include <QStringList>

class Tx11AdoConnection;

// Runs a PostgreSQL client program (pg_dump, pg_restore; found on the path, else PostgreSQL 15's
// folder) as a process of its own, never through a shell: the leading arguments, the server's
// host, port and user of the parameters, then the trailing ones; the password goes to the child's
// environment only. Throws Exception with errorPrefix and the program's error output when it
// fails.
void RunPostgresTool(const QString &tool, const QStringList &leading, const TDbParams &params,
                     const QStringList &trailing, const QString &errorPrefix);

// ---------------------------------------------------------------------------------------------
// Scripts
// ---------------------------------------------------------------------------------------------

// The statements that make a new database on the engine, as one script without comments.
QString GetCreateScript(DbEngine engine);

// Runs the script's statements in order. The first failure writes "<message>:<statement>" and a
// line of 30 "-" to the daily log and gives false; statements already run stay run. False at
// once when the connection is not open.
bool RunSqlScript(Tx11AdoConnection &connection, const QString &script);

// Gives a new database its users and first settings, in one transaction: every user row goes,
// then group 1 (the administrators, every right) and user 2 in it with the password stored as a
// salted hash; Settings rows 1 "Version" (the program's version), 3 "DoBackup" (False),
// 4 "BackupPath" (the program folder's "BackUp/"), 5 "BackupCount" (1) and 6 "BackupLastDate"
// ("0"). Throws Exception (nothing changed) when a statement fails.
void InitUsersAndSettings(Tx11AdoConnection &connection, const QString &groupName, const QString &userName,
                          const QString &password);

// ---------------------------------------------------------------------------------------------
// Creating, dropping, attaching
// ---------------------------------------------------------------------------------------------
// Each returns false with the reason in *error (and the daily log) and leaves nothing behind: a
// half-made file or database is removed. An existing file or database is never overwritten. A
// database made new gets an identity of its own (Database_Identity.h); one made from a dump keeps
// the dumped database's.
// The "Showing" variants also report their steps to the progress hook.

// A new database file <DataPath><DatabaseNAme>.db, readable by its owner only, with the schema
// and the first users (the settings' administrator fields are set to InitConn's defaults first).
bool CreateJetDatabase(TMMConnectionSettings &settings, QString *error = nullptr);
bool CreateJetDatabaseShowing(TMMConnectionSettings &settings, QString *error = nullptr);

// A new server database DatabaseNAme with the schema, and the first users from the settings'
// administrator fields when InitUSerData is set. Another data folder (UseSQLAnotherDBPath) is
// not available on the server engine and is refused.
bool CreateSqlDatabase(const TMMConnectionSettings &settings, QString *error = nullptr);
bool CreateSqlDatabaseShowing(const TMMConnectionSettings &settings, QString *error = nullptr);

// Deletes the database file <DataPath><DatabaseNAme>.db after the sessions on it let go (as for
// compaction). True also when there was no file.
bool DropJetDatabase(const TMMConnectionSettings &settings, QString *error = nullptr);

// Drops the server database, closing other sessions' use of it. True also when it did not exist.
bool DropSqlDatabase(const QString &databaseName, const TMMConnectionSettings &server, QString *error = nullptr);

// Makes the server database from a dump file written by pg_dump in its custom format (-Fc),
// restored by pg_restore without owners. The database must not exist yet.
bool AttachSqlDatabase(const QString &databaseName, const QString &dumpFile, const TMMConnectionSettings &server,
                       QString *error = nullptr);
