#pragma once

// The application server's front: the wire server with the two classes every client session
// gets ("TMethodAdmin" and "TUserSecurity"), the login gate, the authentication of every
// connection (which also makes a new database when the system's own client asks for one), the
// server's list of the databases clients have reached ("MyFileExo.Dat" in the program folder)
// and the two central list databases (folders "ServerDBs" and "PushDB" of the program folder).
//
// Authentication never touches the process-wide connection settings, engine, reading order or
// standalone flag: it works with settings objects and a database connection of its own, opened
// on the database the client names for the length of one login. The database list and its file
// are shared by the whole process and guarded by one lock, as are the central list files.

#include "db/DbEngine.h"
#include "rpc/RpcServer.h"

#include <QList>
#include <QString>

#include <memory>

struct TLoginThrottleSettings;

// ---------------------------------------------------------------------------------------------
// Settings of the authentication ([Port] of the server's settings file)
// ---------------------------------------------------------------------------------------------

// The identity the system's own client shows: "ClientMarker" and "ClientKey", the shared
// defaults when missing. The client holds the same pair in its own settings file.
QString ClientMarkerSetting();
QString ClientKeySetting();

// How long a session's database connection stays open without a call before it closes:
// "SessionDbIdleSeconds" in seconds, by its row of core/Server_Limits.def. The container
// applies it when it is made (SetSessionConnectionIdleMs).
int SessionConnectionIdleSetting();
// How long one statement of a client's SQL may run before it is stopped (nothing changed), so
// that no session holds the database's write lock or rows the others' saves wait for:
// "ClientStatementSeconds", by its row of core/Server_Limits.def (a setting at or past the file
// engine's wait for the write lock, FileWriteLockWait, is refused: see kServerLimitsBelow). The
// container applies it when it is made (SetClientStatementLimitMs).
int ClientStatementSecondsSetting();
// The throttling of failed logins from [Port]: LoginFreeTries, LoginDelayMs, LoginLockSeconds
// (their rows of core/Server_Limits.def); see TLoginThrottleSettings.
TLoginThrottleSettings LoginThrottleSetting();

// Raises the process's soft limit of open files to its hard limit: each session holds a socket,
// and on the file engine its database connection two or three files more. The soft limit in
// force afterwards (unchanged when it cannot be raised); 0 when it cannot be read.
quint64 RaiseOpenFileLimit();

// ---------------------------------------------------------------------------------------------
// The login texts
// ---------------------------------------------------------------------------------------------

// The fields of a connection's user and password texts. The system's own client sends its
// marker and key as UserName and Password; anyone else sends a user name and password.
struct TClientCredentials
{
    QString UserName; // the marker, or a user's name
    QString SiteName;
    QString DbName;
    QString Mode; // "New" or "Exist"
    QString DbKind; // "Access" (the file engine) or anything else (the server engine)
    QString MasterPassword;
    QString Password; // the key, or a user's password
    QString SitePassword;
};

// Reads the two texts as the client encodes them (URL encoding, then letter pairs); fields that
// are missing are empty.
TClientCredentials DecodeClientCredentials(const QString &user, const QString &password);

// ---------------------------------------------------------------------------------------------
// Central list databases
// ---------------------------------------------------------------------------------------------

// "<folder>/<fileName>.db": the database file of a central list.
QString CentralDatabaseFile(const QString &fileName, const QString &folder);

// Makes the folder (with every missing parent) and, when the file is missing, a new central
// list database in it with its tables. An existing file is never touched. A file that cannot
// be made is removed again, and "Error While Creating Database." (in the reading order's
// language) with the reason goes to the daily log; the result is then false.
bool EnsureCentralDatabase(const QString &fileName, const QString &folder);

// Adds the database to the list of the central file when the list does not hold it yet (names
// compare regardless of letter case): the next DBID, the settings the server holds for the
// name (engine, server, login, file path; never a password), active, not a group. Nothing
// happens when the file does not exist; a failure goes to the daily log and is not raised.
void RegisterCentralDatabase(const QString &fileName, const QString &folder, const QString &databaseName);

// ---------------------------------------------------------------------------------------------
// The container
// ---------------------------------------------------------------------------------------------

// One row of the server's database list.
struct TDatabaseListRow
{
    int F_ID = 0;
    QString DBName;
    bool Active = false;
    QString Constring; // the database's name too
    int LastBackUpDate = 0; // date integer of the last time the row was written; 0 from "New"
    QString LastUpgraedeVer; // the version the database was last upgraded to; empty before
};

// The width of the list's DBName: any plain database name fits.
inline constexpr int DatabaseListNameWidth = 128;

class TServerContainer
{
public:
    // Loads the database list from its file (a file that cannot be read is kept beside as
    // "MyFileExo.Dat.unreadable", logged, and the list starts empty), makes sure the central
    // list of "ServerDBs" exists, and prepares the server: the TCP service on port 9000 and the
    // HTTP service on 8000 (start-up replaces both), both classes published, the login gate and
    // the error hook set. The server is not started.
    TServerContainer();
    // Stops the server (Stop).
    ~TServerContainer();
    TServerContainer(const TServerContainer &) = delete;
    TServerContainer &operator=(const TServerContainer &) = delete;

    TRpcServer &Server();
    // Stops the server whatever its sessions' statements do: the statements running on the
    // databases are interrupted, again every fraction of a second until every session has ended,
    // and client statements are refused meanwhile (StopDatabaseStatements), so that a session's
    // call ends at once with the server's stopping text; then the sessions' threads end.
    void Stop();
    // Takes effect at the next start of the server.
    void SetPorts(quint16 tcpPort, quint16 httpPort);

    // The authentication of a connection: true accepts it; a refusal raises Exception with the
    // text the client receives (possibly empty). Called by the server on its login thread.
    bool AuthUserAuthenticate(const TRpcAuthRequest &request);

    // The server's error hook: "ServerError_" + message in the daily log.
    static void ServerError(const QString &message);

    // Program folder + "MyFileExo.Dat".
    QString ListFileName() const;
    // A copy of the database list, in row order.
    QList<TDatabaseListRow> DatabaseList() const;

private:
    bool CreateClientJetDatabase(const QString &databaseName);
    bool CreateClientSqlDatabase(const QString &databaseName);
    void RecordDatabase(const QString &databaseName, const TDbParams &database);

    struct Impl;
    std::unique_ptr<Impl> d;
};
