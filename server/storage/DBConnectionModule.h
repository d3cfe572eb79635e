#pragma once

// Opening the server's databases: the names and parameters of a database from its connection
// settings, the server program's connection and a client session's, the start-up connection to
// the default database and the checks of the server engine at start.
//
// Names of databases that come from outside (a client, a wizard) must be plain names; every entry
// point refuses anything else before it touches a file or the server. The questions and the
// new-connection wizard go through the hooks (DBConnectionModule_Hooks.h).
//
// Nothing here opens a window: an error that a dialog would show on a desktop program is written
// to the daily log and returned to the caller.

#include "core/Common_Types_Setup.h"
#include "db/DbEngine.h"
#include "server/base/Common_Types_Server.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TConnectionLease;
class Tx11AdoConnection;

// ---------------------------------------------------------------------------------------------
// Names and parameters
// ---------------------------------------------------------------------------------------------

// Empty when the text is a plain database name: letters (Arabic included), digits, "_", "-",
// "(" and ")", at most 63 UTF-8 bytes; otherwise the reason, in the reading order's language.
QString PlainDatabaseNameError(const QString &name);

// Throws Exception with PlainDatabaseNameError's reason for a name that is not plain.
void RequirePlainDatabaseName(const QString &name);

// The parameters that open the database of the settings. File engine: the folder and the name.
// Server engine: "ServerName" as host or host:port (5432 by default), the login, and the name;
// with integrated security (Persist_Security_Info) no user name or password is sent, so the
// server's own account logs in. Throws Exception for settings without an engine.
TDbParams DbParamsFromSettings(const TMMConnectionSettings &settings);

// The server's default database as the settings files name it, read without writing anything:
// the entry of [Connection] "DataSource", else the entry "Database.ini" marks as the default
// (*fromDatabaseIni then true). Nothing when a database server is configured ([Port]
// "ServerName") but no default database; DatabaseNAme blank when nothing is configured.
std::optional<TMMConnectionSettings> ConfiguredDefaultDatabase(bool *fromDatabaseIni = nullptr);

// The default database as the server's start-up takes it: ConfiguredDefaultDatabase, and a
// default that only "Database.ini" marks is saved and becomes [Connection] and [Settings]
// "DataSource" of the server's settings file.
std::optional<TMMConnectionSettings> TakeDefaultDatabase();

// The engine of the database the server program opened last through this unit (a session's
// database does not count): etAccess, etSQLServer, or etNone before the first.
TMMDBEnginType LastOpenedEngineType();

// The parameters of the named database on the database server of the settings (their engine
// taken as the server engine).
TDbParams ServerDatabaseParams(const TMMConnectionSettings &settings, const QString &databaseName);

// Makes the name the default database of the server's settings file ([Connection] and [Settings]
// "DataSource"); a file that cannot be written is logged.
void RememberDefaultDatabase(const QString &name);

// ---------------------------------------------------------------------------------------------
// Connecting
// ---------------------------------------------------------------------------------------------

// The server program's connection: opens a database into the connection (closing what it had
// open) and makes its settings the current connection settings and its engine the last opened.
// Client sessions use ConnectSessionToDatabase instead.
//
// With a name (a database the server's windows name): the settings come from [Port] of the
// server's settings file (ReadServerDBSettings); a name that is not plain, or a database that
// does not open, gives false and writes the reason to the daily log only.
//
// Without a name (the server's default database, at start-up, on the window thread): the reading
// order becomes left-to-right; the settings come from [Connection] "DataSource", else from
// "Database.ini"; with nothing configured, the language question and the new-connection wizard.
// A default database that does not open logs "Error in Datbase Connecttion." and offers the
// wizard through the "Create new connection " question (the connection is not tried again).
// False when a database server is configured but no default database.
//
// When a lease is given it is attached to the opened database; if the database is under
// maintenance, the connection is closed again and the result is false.
bool ConnectToDatabase(const QString &databaseName, Tx11AdoConnection &connection, TConnectionLease *lease = nullptr);

// A client session's connection: opens the named database (its settings from [Port] of the
// server's settings file) or, without a name, the server's default database as the settings
// files name it ([Connection] "DataSource", else the default entry of "Database.ini"). Nothing
// process-wide is read from or written to: no question, no wizard, no change of the reading
// order, the current connection settings, the last opened engine or the settings files. False,
// with the reason in the daily log only, for a name that is not plain, when no default database
// is configured, or when the database does not open; the lease as for ConnectToDatabase. The
// engine's reason of a failed open (or the maintenance text) also goes to *reason when given.
bool ConnectSessionToDatabase(const QString &databaseName, Tx11AdoConnection &connection,
                              TConnectionLease *lease = nullptr, QString *reason = nullptr);

// The server engine as the server's start finds it, when [Port] "Engine" of the settings file
// names it (nothing for the file engine): the role of the settings must log in on the
// maintenance database and may create databases (a client's "New" makes one), and the
// connections PostgreSQL leaves the role (max_connections less the reserved ones, or the role's
// own limit) are set against the sessions that may hold connections at once (sessionPlaces,
// [Port] SessionDbConnections), since each holds two (one of the role, one of its client role,
// both out of max_connections; the role's limit bounds the first). Each finding is one message
// in the reading order's language, the connection count always.
QStringList ServerEngineStartChecks(int sessionPlaces);

// The start-up connection: connects to the default database, loads the process-wide setup
// record from it (every field at its default when it did not open) and runs the automatic
// backup hook. When the connection opened but the server's own data connection is given and
// closed, it stops after connecting. True when the default database opened.
bool StartupConnect(Tx11AdoConnection *serverConnection = nullptr);

// Runs the new-connection wizard hook; saves what it returns as the default database ([Connection]
// and [Settings] "DataSource", and its entry in "Database.ini"). Nothing when the wizard was
// cancelled or gave no name.
std::optional<TMMConnectionSettings> RunNewConnectionWizard();

// A new open connection on a server-engine database, or nullptr (the reason in the daily log).
std::unique_ptr<Tx11AdoConnection> OpenSqlConnection(const QString &server, const QString &user,
                                                     const QString &password, bool integratedSecurity,
                                                     const QString &databaseName);

// The parameters of the database file "<folder>/<name>.db"; throws Exception for a file whose
// name does not end in ".db" or whose base name is not a plain database name.
TDbParams DatabaseFileParams(const QString &fileName);

// A new open connection on a database file "<folder>/<name>.db", or nullptr. The file engine has
// no database password: the password plays no part.
std::unique_ptr<Tx11AdoConnection> OpenJetConnection(const QString &fileName, const QString &password = QString());

// True when the database has the system's tables (Settings and secUsers).
bool IsDatabaseCompatible(Tx11AdoConnection &connection);
