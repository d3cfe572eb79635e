#pragma once

// The server's own part of the shared routines: the connection settings of a database with the
// two files they come from (the server's settings file and "Database.ini" in the program
// folder), the process-wide standalone flag, and small helpers of the document and table
// services (an Arabic name key, a folder listing, a file size text, a column test).
//
// Database-server passwords are kept letter-pair encoded in files that only the server's
// account can read (the files are made owner-only whenever a password is written into them),
// and never go to a log.

#include "db/SqlText.h"

#include <QString>
#include <QVariant>

class TField;
class Tx11AdoConnection;

// ---------------------------------------------------------------------------------------------
// Connection settings
// ---------------------------------------------------------------------------------------------

// The file engine (1, "Access") and the server engine (2, "SQLServer").
enum TMMDBEnginType {
    etNone,
    etAccess,
    etSQLServer,
};

enum TMMDBConnectionType {
    dbctNone,
    dbctClient,
    dbctServer,
};

// "Database.ini" in the program folder: [Data Sources] lists the databases, and each has a
// section of its name.
QString DatabaseIniFileName();

// The login the server engine's settings take when [Connection] "Host" is set and "User name"
// or "Password" is missing: [Connection] "DefaultLogin" of the server's settings file, "sa"
// when that is missing too.
QString DefaultDbServerLogin();
// The password the administrator of a new database gets unless another is chosen:
// [Port] "DefaultAdminPass" of the server's settings file, "123" when that is missing.
QString DefaultAdminPassword();

// True when the text is 1 as an integer or "TRUE" in any letter case.
bool VarAsBool(const QVariant &value);

// Where a database lives and how the server logs in to it, and the administrator a new database
// gets. The server engine's "server name" is its host, optionally followed by ":port".
class TMMConnectionSettings
{
public:
    QString DatabaseNAme; // the database's name; also its section in "Database.ini"
    QString Description;
    TMMDBEnginType EngineType = etNone;
    QString DataPath; // file engine: the folder of the database files, with a trailing "/"
    TMMDBConnectionType ConnectionType = dbctNone;
    bool Persist_Security_Info = false;
    QString ServerName;
    QString SQLLogPath;
    QString SQLDataPath;
    QString SQLUsr;
    QString SQlpasswrd;
    QString ConnectionString;
    QString AdminGroupName;
    QString AdminUserName;
    QString AdminUserPass;
    bool UseSQLAnotherDBPath = false;
    bool InitUSerData = false;
    bool IsStandalone = false;

    // Clears the database, engine and login, and sets the administrator defaults: group
    // "Administratorالادارة", user "Admin", DefaultAdminPassword().
    void InitConn();

    // The server's default database: [Settings] "DataSource" of the server's settings file, else
    // [Connection] "DataSource"; empty when neither is set.
    QString ReadDatasourceDBSettings() const;

    // Fills the object for the database. When [Connection] "Host" of the server's settings file
    // is set (other than "***"), the settings are the server engine's from [Connection] and the
    // name plays no part. Otherwise they come from the name's section of "Database.ini"; when it
    // has none, the object stays as it was and the result is false, with the reason (the
    // message and the name) in *error and the daily log.
    bool ReadDBSettings(const QString &databaseName, QString *error = nullptr);

    // Writes the object's entry to "Database.ini" and makes the file owner-only. False when the
    // name is blank or the file cannot be written.
    bool SaveDBSettings() const;
};

// The one folder of the database's file, for the start, its backups and the sessions alike: the
// "DataPath" of the database's entry in Database.ini; when it has none, [Port] "DataPath" of the
// server's settings file; the program folder's "DBs/" when neither is set. Read through
// ProgramFolderPath (a relative folder lies in the program folder), with a trailing "/".
QString ServerDataPath(const QString &databaseName);

// Fills the settings of the database from [Port] of the server's settings file: the trimmed
// name, the engine ("Engine", 1 when missing) and, for the server engine, the connection type,
// integrated login, server, user and password; for the file engine the folder ("DataPath", the
// "DBs/" folder of the program folder when empty) and the server name.
void ReadServerDBSettings(const QString &databaseName, TMMConnectionSettings &settings);

// Writes the database server the server works with by default to [Port] of the server's
// settings file, as ReadServerDBSettings reads it back, and makes the file owner-only. File
// engine: "Engine" 1, "DBServerISAccess", "ServerName" "AccessDB" and "DataPath" (the "DBs/"
// folder of the program folder when empty; relative to the program folder when it lies there). Server engine: "Engine"
// 2, "DBServerISAccess", "ConnectionType", "Persist_Security_Info", "ServerName", "SQLUsr" and "password". Throws
// Exception when the file cannot be written.
void WriteServerDBSettings(const TMMConnectionSettings &settings);

// Makes the file readable and writable by its owner only, creating it empty when it does not
// exist, so that a password written into it next is never readable by others. False when the
// file cannot be made or its permissions cannot be set.
bool MakeFileOwnerOnly(const QString &fileName);

// The process-wide standalone flag of start-up and authentication.
bool IsStandaloneServer();
void SetStandaloneServer(bool standalone);

// When the server has a default database ([Connection] "DataSource") and no database server
// ([Port] "ServerName" decodes to nothing), writes [Port] "standaloneServer" = "1" and sets the
// standalone flag.
void DetectStandaloneServer();

// The settings of the database the server selected last; each caller gets its own copy.
TMMConnectionSettings CurrentConnectionSettings();
void SetCurrentConnectionSettings(const TMMConnectionSettings &settings);

// ---------------------------------------------------------------------------------------------
// Helpers of the document and table services
// ---------------------------------------------------------------------------------------------

// The comparison key of a name: only ASCII letters and digits and the Arabic letters (hamza to
// ghain, tatweel, feh to yeh, and the sign ×) are kept; then أ, آ and إ become ا, ة becomes ه
// and the tatweel goes. Empty for a blank text.
QString NormalizeArabicName(const QString &text);

// One plain name component: not blank, not "." or "..", without path separators or control
// characters.
bool IsPlainFolderName(const QString &name);

// "Invalid table name: " and "Invalid field name: " with the name, in the session's language.
QString BadTableText(const QString &table);
QString BadFieldText(const QString &field);

// The sub-folder of the program folder by its plain name, made when missing, as its canonical
// path; empty for a name that is not plain, a folder that cannot be made, or one that leads
// outside the program folder (a link).
QString ProgramSubFolder(const QString &name);

// The names of the files and folders in the sub-folder of the program folder, joined by "|" in
// name order; the folder is made when it does not exist. Only a plain folder name is accepted
// (no path separators, not "." or ".."), and only a folder that stays inside the program folder;
// anything else, and any failure, gives what was collected so far (for a refused name, nothing).
QString ListFolderEntries(const QString &subFolder);

// "0 KB" for 0; "1 KB" for any other size up to 1024 bytes; above that the size in KB, and above
// 1048576 in MB, rounded to a whole number (a half to the even number) with thousands separators:
// 1536 gives "2 KB", 3145728 "3 MB".
QString FormatFileSize(double size);

// True when the table has a column of that name, ignoring letter case; false for a table that
// does not exist or a closed connection.
bool FieldExistsInTable(Tx11AdoConnection &connection, const QString &table, const QString &column);

// The field's text; "0" when it is blank or cannot be read.
QString FieldTextOrZero(const TField *field);
