#pragma once

// The server's database life cycle: opening a database from its connection settings, the
// start-up connection to the default database, making a new database with its first users and
// settings (file engine: a new SQLite file; server engine: a new PostgreSQL database), dropping
// one, making one from a PostgreSQL dump, and compacting a database file.
//
// Names of databases that come from outside (a client, a wizard) must be plain names; every entry
// point refuses anything else before it touches a file or the server. Routines that the window
// side and later units complete (the language question, questions, progress windows, the
// new-connection wizard, the automatic backup, the upgrade window) go through the hooks below;
// until one is set, the routine writes a line to the daily log and takes the default.
//
// Nothing here opens a window: an error that a dialog would show on a desktop program is written
// to the daily log and returned to the caller.

#include "core/Common_Types_Setup.h"
#include "db/DbEngine.h"
#include "server/base/Common_Types_Server.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TConnectionLease;
class TDbConnection;
class Tx11AdoConnection;

// ---------------------------------------------------------------------------------------------
// Hooks
// ---------------------------------------------------------------------------------------------

// One report of a progress window: opened (step 0), advanced (steps 1 to steps), closed.
struct TDbProgress
{
    QString caption;
    QString text; // the line in the language of the reading order
    int step = 0;
    int steps = 0;
    bool finished = false;
};

struct TDbLifeHooks
{
    // The language question of a first start: true for Arabic (right-to-left), nothing when the
    // user cancelled. Default: the current reading order.
    std::function<std::optional<bool>()> askLanguage;
    // A confirmation whose default answer is No (the window adds "Are you sure?"). Default: No.
    std::function<bool(const QString &question)> confirm;
    // The new-connection wizard: the settings it made, or nothing when cancelled. Default:
    // nothing.
    std::function<std::optional<TMMConnectionSettings>()> newConnectionWizard;
    // The automatic backup after start-up. Default: no backup.
    std::function<void(const TAppSetupDataRec &setup, const TMMConnectionSettings &settings,
                       Tx11AdoConnection &connection)>
        automaticBackup;
    // The progress window of the interactive routines. Default: the trace log.
    std::function<void(const TDbProgress &progress)> progress;
    // The upgrade window: shown while the version chain of an upgrade runs, then hidden.
    std::function<void(const QString &databaseName, bool shown)> upgradeWindow;
    // Runs once per database in the process, on the connection that opens it first while the
    // hook is set (the server checks the archive's storage then); other connections to the same
    // database wait until it is done. Default: nothing.
    std::function<void(Tx11AdoConnection &connection)> firstOpen;
};

// A copy of the hooks in force; each setter replaces one of them (an empty function restores
// the default). Safe from any thread.
TDbLifeHooks DbLifeHooks();
void SetDbLifeHooks(const TDbLifeHooks &hooks);
void SetAskLanguageHook(std::function<std::optional<bool>()> hook);
void SetConfirmHook(std::function<bool(const QString &question)> hook);
void SetNewConnectionWizardHook(std::function<std::optional<TMMConnectionSettings>()> hook);
void SetAutomaticBackupHook(
    std::function<void(const TAppSetupDataRec &, const TMMConnectionSettings &, Tx11AdoConnection &)> hook);
void SetProgressHook(std::function<void(const TDbProgress &)> hook);
void SetUpgradeWindowHook(std::function<void(const QString &databaseName, bool shown)> hook);
void SetFirstOpenHook(std::function<void(Tx11AdoConnection &connection)> hook);

// Runs the progress hook with the report (or its default, a trace-log line for each step).
void ReportDbProgress(const TDbProgress &progress);

// Runs the upgrade window hook (or its default, a daily-log line when shown).
void ShowUpgradeWindow(const QString &databaseName, bool shown);

// Runs a PostgreSQL client program (pg_dump, pg_restore; found on the path, else PostgreSQL 15's
// folder) as a process of its own, never through a shell: the leading arguments, the server's
// host, port and user of the parameters, then the trailing ones; the password goes to the child's
// environment only. Throws Exception with errorPrefix and the program's error output when it
// fails.
void RunPostgresTool(const QString &tool, const QStringList &leading, const TDbParams &params,
                     const QStringList &trailing, const QString &errorPrefix);

// ---------------------------------------------------------------------------------------------
// Names and parameters
// ---------------------------------------------------------------------------------------------

// Empty when the text is a plain database name: letters (Arabic included), digits, "_", "-",
// "(" and ")", at most 63 UTF-8 bytes; otherwise the reason, in the reading order's language.
QString PlainDatabaseNameError(const QString &name);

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
// half-made file or database is removed. An existing file or database is never overwritten.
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

// ---------------------------------------------------------------------------------------------
// File-engine routines
// ---------------------------------------------------------------------------------------------

// The stored password hash of the administrator user of the database file (the older layout's
// sec_Users row -1 first, then the secUsers row of that user name); a password the file still
// keeps letter-pair encoded is returned hashed. Empty when there is none or the file cannot be
// read. The file engine has no database password: the password plays no part.
QString ReadJetAdminPassword(const QString &fileName, const QString &password, const QString &adminUserName);

// The file engine has no database password: nothing changes, a line in the daily log says so,
// and the result is true (the file opens whatever password is given).
bool ChangeJetPassword(const QString &fileName, const QString &oldPassword, const QString &newPassword);

struct TCompactResult
{
    bool ok = false;
    qint64 sizeBeforeKb = 0; // whole kilobytes of 1,024 bytes, rounded down
    qint64 sizeAfterKb = 0;
    // The sizes before and after ("... (<n> KB) ... (<n> KB).") or the reason of the failure,
    // in the reading order's language.
    QString message;
};

// Compacts a database file: the sessions on it are asked to release it (and must, within
// timeoutMs), a compact copy is written beside it and checked, and the copy takes the file's
// place with the file's permissions.
TCompactResult CompactDatabaseFile(const TDbParams &database, int timeoutMs = 10000);

// Compacts the server's default database after the confirm hook agreed to "Attempt to compact
// and repair the database. Please make sure no users connected right now."; the result's
// message is also written to the daily log. Not ok when the default database is not a database
// file (with a message) or the answer was No (without one).
TCompactResult CompactJetDatabase();

// Asks every session that registered a connection to release it (see ConnectionRegistry.h).
void CloseAllAdoConnections();
