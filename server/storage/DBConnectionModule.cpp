/*
 * Turns stored settings into connection parameters and opens databases for the server program, for
 * clients' sessions and for the wizards. Program and session openings meet in OpenWithSettings,
 * which checks the name, opens the connection, attaches the lease, runs the first-open hook and,
 * for the default database, saves it as the default. Only the program's openings change the
 * current settings and the last engine kind; sessions leave both alone. Parameter builders throw
 * on bad input, while the opening functions catch, log and return false or null. The prepared
 * roles and first-open flags last as long as the process and are guarded by mutexes.
 */
#include "server/storage/DBConnectionModule.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/PostgresDialect.h"
#include "db/SqlDialect.h"
#include "db/SqlFailure.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Schema.h"
#include "server/base/Server_Setup.h"
#include "server/security/Table_Rights.h"
#include "server/storage/ConnectionRegistry.h"
#include "server/storage/DBConnectionModule_Hooks.h"

#include <QFileInfo>
#include <QSqlQuery>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

// ---------------------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------------------

std::atomic<int> &lastEngine()
{
    // A function-local static is initialised on first use, whatever the order in which other
    // statics are built. Atomic, because openings and LastOpenedEngineType may run on different
    // threads.
    static std::atomic<int> engine{etNone};
    return engine;
}

// Writes a setting of the server's settings file; a file that cannot be written is logged.
void WriteIniLogged(const QString &section, const QString &key, const QVariant &value)
{
    // A failed write costs only the remembered value: the caller goes on, and a database that is
    // already open stays usable.
    try {
        WriteIni(section, key, value);
    } catch (const Exception &error) {
        WriteLogLine(error.message());
    }
}

// The language question of a first start; the choice becomes the reading order and is
// remembered. False when the user cancelled.
bool AskAndRememberLanguage()
{
    const std::optional<bool> rightToLeft = AskDbLanguage();
    if (!rightToLeft)
        return false;
    SetRightToLeft(*rightToLeft);
    WriteIniLogged(QStringLiteral("Language"), QStringLiteral("LastLanguage"), *rightToLeft ? 1 : 0);
    return true;
}

// "host", "host:port" or "[v6 address]:port"; an address with several colons and no brackets
// is all host.
void SplitServerName(const QString &serverName, TDbParams &params)
{
    QString host = serverName.trimmed();
    QString port;
    if (host.startsWith(u'[')) {
        // For "[::1]:5433" the bracket closes at index 4, which gives port "5433" and host "::1".
        // The port is cut out first because the next line overwrites the text it comes from.
        // Without a closing bracket the text is kept whole as the host.
        const qsizetype close = host.indexOf(u']');
        if (close > 0) {
            port = host.mid(close + 1).startsWith(u':') ? host.mid(close + 2) : QString();
            host = host.mid(1, close - 1);
        }
    } else if (host.count(u':') == 1) {
        // Exactly one colon means a port follows: "db1:5433" gives "db1" and "5433". "::1" has two
        // colons and stays a host.
        port = host.section(u':', 1);
        host = host.section(u':', 0, 0);
    }
    params.host = host;
    bool ok = false;
    const int number = port.toInt(&ok);
    // A port that is missing, not a number or outside 1 to 65535 leaves params.port at its
    // default; "db1:70000" connects to the default port of db1.
    if (ok && number > 0 && number < 65536)
        params.port = number;
}

// ---------------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------------

void CloseFully(Tx11AdoConnection &connection)
{
    // Close is repeated until Connected reports false, so code after this call can rely on a
    // closed connection rather than on a single Close having been enough.
    while (connection.Connected())
        connection.Close();
}

// Who opens a database: the server program its default database (saved as the default once
// open), the server program a database it names, or a client's session, which leaves every
// process-wide value alone.
enum class Opener { ProgramDefault, ProgramNamed, Session };

// Makes the client role ready on the database, once per database for this process. The role
// belongs to the whole cluster, so one preparation runs at a time.
void PrepareClientRole(const TDbParams &params)
{
    static std::mutex mutex;
    static std::set<QString> prepared;
    const QString key = DatabaseKey(params) + u'/' + params.userName; // the role is the login's
    // Held during the role work as well, not only for the lookup, so a second session waits and
    // then finds the key present.
    const std::lock_guard lock(mutex);
    if (prepared.contains(key))
        return;
    TDbConnection server(params);
    RestrictTheServersClientRole(server);
    // Recorded only after success. A failure throws past this line, the session's opening fails,
    // and the next session tries the preparation again.
    prepared.insert(key);
}

// A session's connection on the server engine logs in as the server's own login, which writes
// what the server writes after its checks (an apply and its postings, the methods' rows); the
// client's SQL text runs on a second connection of the session, logged in as the client role
// (Tx11AdoConnection::clientConnection), which cannot write what client text never writes.
void OpenSessionConnection(Tx11AdoConnection &connection, TDbParams params)
{
    // Must come before the opening, because the session's second connection logs in as this role.
    if (params.engine == DbEngine::Postgres)
        PrepareClientRole(params);
    connection.SetParams(params);
    connection.SetClientSqlAsClientRole(params.engine == DbEngine::Postgres);
    connection.OpenConnection();
}

// The first-open hook, once per database while it is set; later openers of the database wait
// until it has run.
void RunFirstOpenHook(Tx11AdoConnection &connection, const TDbParams &params)
{
    // Looked up at each opening. While no hook is set no flag is used up, so a hook set later
    // still runs for databases that were opened before.
    const auto hook = DbLifeHooks().firstOpen;
    if (!hook)
        return;
    static std::mutex mutex;
    static std::map<QString, std::shared_ptr<std::once_flag>> flags;
    std::shared_ptr<std::once_flag> flag;
    {
        // The mutex covers only the map. The flag is copied out and the hook runs after the lock
        // is released, so a slow hook on one database does not hold up openings of another.
        const std::lock_guard lock(mutex);
        std::shared_ptr<std::once_flag> &entry = flags[DatabaseKey(params)];
        if (!entry)
            entry = std::make_shared<std::once_flag>();
        flag = entry;
    }
    // Errors are caught inside the call on purpose to be noted: an exception leaving call_once
    // would keep the flag unset and make the next opener run the hook again. Here a failed hook is
    // logged, counts as run, and does not fail the opening.
    std::call_once(*flag, [&] {
        try {
            hook(connection);
        } catch (const std::exception &error) {
            WriteLogLine(ErrorText(error));
        }
    });
}

// Opens the settings' database into the connection. A named database that fails is only
// logged; the default database's failure is logged as the connection error.
bool OpenWithSettings(Tx11AdoConnection &connection, const TMMConnectionSettings &settings, Opener opener,
                      TConnectionLease *lease, QString *reason = nullptr)
{
    const bool named = opener != Opener::ProgramDefault;
    TDbParams params;
    try {
        // Name and parameters are checked before CloseFully, so settings that are refused leave
        // the caller's present connection as it was.
        RequirePlainDatabaseName(settings.DatabaseNAme.trimmed());
        params = DbParamsFromSettings(settings);
        params.databaseName = settings.DatabaseNAme.trimmed();
        CloseFully(connection);
        if (opener == Opener::Session) {
            OpenSessionConnection(connection, params);
        } else {
            connection.SetParams(params);
            connection.SetClientSqlAsClientRole(false);
            // Stored before the opening, so LastOpenedEngineType gives the kind of the last
            // attempt, even one that failed to connect.
            lastEngine().store(settings.EngineType);
            connection.OpenConnection();
        }
    } catch (const std::exception &error) {
        // The caller gets the wording of EngineWordsOf for its user; the log gets ErrorText.
        if (reason)
            *reason = EngineWordsOf(error);
        if (named)
            WriteLogLine(ErrorText(error));
        else
            WriteLogLine(QStringLiteral("Error in Datbase Connecttion. ") + ErrorText(error));
        return false;
    }
    QString busy;
    // The lease is attached only once the connection is open. If maintenance holds the database,
    // attach refuses and the connection must be closed again, or the job would not have the
    // database to itself. Without a lease the connection is open but not recorded.
    if (lease && !lease->attach(params, &busy)) {
        CloseFully(connection);
        WriteLogLine(busy);
        if (reason)
            *reason = busy;
        return false;
    }
    // Runs after the attach, so a hook never starts on a database whose lease was refused.
    RunFirstOpenHook(connection, params);
    if (!named) {
        // Reached only after a successful opening, so a default database that fails to open is not
        // written here.
        settings.SaveDBSettings();
        WriteIniLogged(QStringLiteral("Connection"), QStringLiteral("DataSource"), settings.DatabaseNAme);
    }
    return true;
}

// The settings of a database named by a client or the server's windows: [Port] of the
// server's settings file. Nothing (the reason in the daily log) for a name that is not plain.
std::optional<TMMConnectionSettings> NamedDatabaseSettings(const QString &databaseName)
{
    const QString name = databaseName.trimmed();
    const QString nameError = PlainDatabaseNameError(name);
    if (!nameError.isEmpty()) {
        // The name can come from a client, so a refused one ends here, before any settings are
        // read for it.
        WriteLogLine(nameError);
        return std::nullopt;
    }
    TMMConnectionSettings settings;
    settings.InitConn();
    ReadServerDBSettings(name, settings);
    settings.IsStandalone = false;
    return settings;
}

// Makes the settings current before the opening, so they describe this database even when the
// opening fails. ConnectSessionToDatabase skips this step, since a client must not change what the
// whole process regards as current.
bool ConnectNamed(const QString &databaseName, Tx11AdoConnection &connection, TConnectionLease *lease)
{
    const std::optional<TMMConnectionSettings> settings = NamedDatabaseSettings(databaseName);
    if (!settings)
        return false;
    SetCurrentConnectionSettings(*settings);
    return OpenWithSettings(connection, *settings, Opener::ProgramNamed, lease);
}

// The server's default database for a client's session, as the settings files name it; nothing
// (the reason in the daily log) when none is configured.
std::optional<TMMConnectionSettings> SessionDefaultSettings()
{
    // Uses ConfiguredDefaultDatabase rather than TakeDefaultDatabase, so a session's opening reads
    // the configuration without rewriting it.
    std::optional<TMMConnectionSettings> settings = ConfiguredDefaultDatabase();
    if (!settings || IsBlank(settings->DatabaseNAme)) {
        WriteLogLine(SvrText(TSvrText::TheServerHasNoDefaultDatabase));
        return std::nullopt;
    }
    settings->IsStandalone = false;
    return settings;
}

// Opens the default database for the program, with the user at hand: without a configured name it
// asks for the language and runs the wizard, and a cancel in either ends with false. Nothing is
// asked when TakeDefaultDatabase returns nothing, which happens when only a database server is
// configured.
bool ConnectDefault(Tx11AdoConnection &connection, TConnectionLease *lease)
{
    const std::optional<TMMConnectionSettings> configured = TakeDefaultDatabase();
    if (!configured)
        return false;
    TMMConnectionSettings settings = *configured;
    if (settings.DatabaseNAme.isEmpty()) {
        if (!AskAndRememberLanguage())
            return false;
        const std::optional<TMMConnectionSettings> made = RunNewConnectionWizard();
        if (!made)
            return false;
        settings = *made;
    }
    if (IsBlank(settings.DatabaseNAme))
        return false;
    SetCurrentConnectionSettings(settings);
    const bool connected = OpenWithSettings(connection, settings, Opener::ProgramDefault, lease);
    // The answers are taken in turn, so the language is asked only after the user agreed to a new
    // connection. The wizard's database is remembered as the default but not opened here: the
    // result stays false and the next call picks it up.
    if (!connected && ConfirmDbQuestion(SvrText(TSvrText::CreateNewConnection)) && AskAndRememberLanguage())
        RunNewConnectionWizard();
    return connected;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Names and parameters
// ---------------------------------------------------------------------------------------------

QString PlainDatabaseNameError(const QString &name)
{
    // Callers trim first, since a space is refused like any other character outside the list.
    // "shop_2(old)" passes and so do letters of any script within one QChar; "shop.db" and "a/b"
    // do not, so a name cannot carry a path or an extension. DatabaseNameError has the last word
    // on names that pass.
    if (name.isEmpty())
        return SvrText(TSvrText::TheDatabaseNameIsEmpty);
    for (const QChar c : name) {
        const bool allowed = c.isLetter() || c.isDigit() || c == u'_' || c == u'-' || c == u'(' || c == u')';
        if (!allowed)
            return SvrText(TSvrText::TheDatabaseNameMayHoldOnly, name);
    }
    return DatabaseNameError(name);
}

// The throwing form, for functions that already report failures through a catch block.
void RequirePlainDatabaseName(const QString &name)
{
    const QString error = PlainDatabaseNameError(name);
    if (!error.isEmpty())
        throw Exception(error);
}

// Translates settings into engine parameters without checking the name, so callers that take names
// from outside must call RequirePlainDatabaseName themselves.
TDbParams DbParamsFromSettings(const TMMConnectionSettings &settings)
{
    TDbParams params;
    params.databaseName = settings.DatabaseNAme.trimmed();
    switch (settings.EngineType) {
    case etAccess:
        params.engine = DbEngine::Sqlite;
        params.dataPath = settings.DataPath;
        return params;
    case etSQLServer:
        params.engine = DbEngine::Postgres;
        SplitServerName(settings.ServerName, params);
        // With the server account's own login, user and password keep the defaults of TDbParams,
        // and whatever the settings hold for them is ignored.
        if (!settings.Persist_Security_Info) {
            params.userName = settings.SQLUsr;
            params.password = settings.SQlpasswrd;
        }
        return params;
    case etNone:
        break;
    }
    // Reached for etNone and for a number outside the enumeration, which stored settings could
    // contain.
    throw Exception(SvrText(TSvrText::TheKindOfDatabaseIsNot, params.databaseName));
}

// Chooses among the stored sources. With no DataSource but a server name in [Port] there is no
// default and the result is empty. With neither, settings are read under an empty name and
// reported through fromDatabaseIni. A DataSource that is blank but not empty gives settings with
// nothing read into them; any other is read by its name. The flag is not written on the empty
// result, so callers must initialise it.
std::optional<TMMConnectionSettings> ConfiguredDefaultDatabase(bool *fromDatabaseIni)
{
    const QString dataSource = ReadIni(QStringLiteral("Connection"), QStringLiteral("DataSource")).toString();
    const QString serverName = LetterPairDecode(
        ReadIni(QStringLiteral("Port"), QStringLiteral("ServerName")).toString());
    if (dataSource.isEmpty() && !serverName.isEmpty())
        return std::nullopt;
    TMMConnectionSettings settings;
    settings.InitConn();
    if (dataSource.isEmpty())
        settings.ReadDBSettings(QString());
    else if (!IsBlank(dataSource))
        settings.ReadDBSettings(dataSource);
    if (fromDatabaseIni)
        *fromDatabaseIni = dataSource.isEmpty();
    return settings;
}

std::optional<TMMConnectionSettings> TakeDefaultDatabase()
{
    bool fromDatabaseIni = false;
    std::optional<TMMConnectionSettings> settings = ConfiguredDefaultDatabase(&fromDatabaseIni);
    // Settings found without a DataSource are saved and their name remembered, so the next call
    // finds DataSource filled and reads them by name. That makes this a one-time step.
    if (settings && fromDatabaseIni && !settings->DatabaseNAme.isEmpty()) {
        settings->SaveDBSettings();
        RememberDefaultDatabase(settings->DatabaseNAme);
    }
    return settings;
}

// etNone until the program itself has tried to open a database; openings by sessions do not count.
TMMDBEnginType LastOpenedEngineType()
{
    return TMMDBEnginType(lastEngine().load());
}

// Works on a copy and forces the server engine, so it also serves settings that describe a file
// database. The database name is passed on without the plain-name check.
TDbParams ServerDatabaseParams(const TMMConnectionSettings &settings, const QString &databaseName)
{
    TMMConnectionSettings server = settings;
    server.EngineType = etSQLServer;
    server.DatabaseNAme = databaseName;
    return DbParamsFromSettings(server);
}

void RememberDefaultDatabase(const QString &name)
{
    // Two separate logged writes, so a failure of the first does not prevent the second.
    // ConfiguredDefaultDatabase reads only the [Connection] value.
    WriteIniLogged(QStringLiteral("Connection"), QStringLiteral("DataSource"), name);
    WriteIniLogged(QStringLiteral("Settings"), QStringLiteral("DataSource"), name);
}

// ---------------------------------------------------------------------------------------------
// Connecting
// ---------------------------------------------------------------------------------------------

bool ConnectToDatabase(const QString &databaseName, Tx11AdoConnection &connection, TConnectionLease *lease)
{
    // An empty or blank name means the default database, and only that path may put questions to
    // the user.
    const bool connected = databaseName.trimmed().isEmpty() ? ConnectDefault(connection, lease)
                                                            : ConnectNamed(databaseName, connection, lease);
    // Set whether or not the opening succeeded, so the connection has the table name if it is
    // opened later.
    connection.SetSettingsTableName(QStringLiteral("Settings"));
    return connected;
}

// The session counterpart of ConnectToDatabase: no questions, no wizard and no change to the
// current settings, as a client's thread has nobody at the server to answer.
bool ConnectSessionToDatabase(const QString &databaseName, Tx11AdoConnection &connection, TConnectionLease *lease,
                              QString *reason)
{
    const std::optional<TMMConnectionSettings> settings = databaseName.trimmed().isEmpty()
        ? SessionDefaultSettings()
        : NamedDatabaseSettings(databaseName);
    // Without settings nothing is opened and *reason is left untouched; the explanation is then
    // only in the log.
    const bool connected = settings && OpenWithSettings(connection, *settings, Opener::Session, lease, reason);
    connection.SetSettingsTableName(QStringLiteral("Settings"));
    return connected;
}

bool StartupConnect(Tx11AdoConnection *serverConnection)
{
    Tx11AdoConnection connection;
    const bool connected = ConnectToDatabase(QString(), connection);
    if (connected && serverConnection && !serverConnection->Connected())
        return connected;
    // Read before CloseFully because it takes the setup through this connection. The backup then
    // gets the setup as a value and a connection that is closed.
    const TAppSetupDataRec setup = ReloadAppSetupData(connection);
    CloseFully(connection);
    const auto backup = DbLifeHooks().automaticBackup;
    if (backup)
        backup(setup, CurrentConnectionSettings(), connection);
    else
        WriteLogLine(QStringLiteral("Automatic backup: not available in this build; no backup was made."));
    return connected;
}

// Returns settings only when the wizard gave a database name, and by then they are saved and
// remembered as the default. ConnectDefault can therefore use the result without testing whether
// the user cancelled halfway.
std::optional<TMMConnectionSettings> RunNewConnectionWizard()
{
    const auto wizard = DbLifeHooks().newConnectionWizard;
    if (!wizard) {
        WriteLogLine(QStringLiteral("New connection: no wizard window; no database was set up."));
        return std::nullopt;
    }
    std::optional<TMMConnectionSettings> settings = wizard();
    if (!settings)
        return std::nullopt;
    settings->SaveDBSettings();
    if (settings->DatabaseNAme.isEmpty())
        return std::nullopt;
    RememberDefaultDatabase(settings->DatabaseNAme);
    return settings;
}

std::unique_ptr<Tx11AdoConnection> OpenSqlConnection(const QString &server, const QString &user,
                                                     const QString &password, bool integratedSecurity,
                                                     const QString &databaseName)
{
    // Builds settings of its own, so a trial connection from a wizard does not disturb the current
    // ones. No lease is involved, so such a connection does not appear in the record of open
    // connections.
    TMMConnectionSettings settings;
    settings.EngineType = etSQLServer;
    settings.ServerName = server;
    settings.SQLUsr = user;
    settings.SQlpasswrd = password;
    settings.Persist_Security_Info = integratedSecurity;
    settings.DatabaseNAme = databaseName;
    try {
        // Inside the try, so a name that is not plain ends like a failed login: logged, with null
        // returned.
        RequirePlainDatabaseName(databaseName);
        auto connection = std::make_unique<Tx11AdoConnection>(DbParamsFromSettings(settings));
        connection->OpenConnection();
        return connection;
    } catch (const std::exception &error) {
        WriteLogLine(ErrorText(error));
        return nullptr;
    }
}

// Splits a path such as "/data/shop.db" into the folder "/data/" and the name "shop". The ending
// is compared without regard to case. "shop.old.db" is refused, because its base name "shop.old"
// contains a dot. Whether the file exists is not tested here; bad input throws.
TDbParams DatabaseFileParams(const QString &fileName)
{
    const QFileInfo file(fileName);
    TDbParams params;
    params.engine = DbEngine::Sqlite;
    params.dataPath = file.absolutePath() + u'/';
    params.databaseName = file.completeBaseName();
    if (file.suffix().compare(u"db", Qt::CaseInsensitive) != 0)
        throw Exception(SvrText(TSvrText::ADatabaseFileMustEndIn, fileName));
    RequirePlainDatabaseName(params.databaseName);
    return params;
}

std::unique_ptr<Tx11AdoConnection> OpenJetConnection(const QString &fileName, const QString &password)
{
    // Accepted for the callers' sake but not used: the file is opened without a password.
    Q_UNUSED(password)
    try {
        auto connection = std::make_unique<Tx11AdoConnection>(DatabaseFileParams(fileName));
        connection->OpenConnection();
        return connection;
    } catch (const std::exception &error) {
        WriteLogLine(ErrorText(error));
        return nullptr;
    }
}

// Judges by the presence of two tables alone; their columns and contents are not looked at. A
// closed connection or a failed query counts as not compatible, so false does not prove that the
// tables are missing.
bool IsDatabaseCompatible(Tx11AdoConnection &connection)
{
    if (!connection.Connected())
        return false;
    try {
        TDbConnection &db = connection.connection();
        return db.dialect().tableExists(db, QStringLiteral("Settings"))
            && db.dialect().tableExists(db, QStringLiteral("secUsers"));
    } catch (const Exception &error) {
        WriteLogLine(error.message());
        return false;
    }
}

namespace {

QString RoleCannotCreateText(const QString &role)
{
    return SvrText(TSvrText::ThePostgreSQLRoleMayNotCreate, role);
}

QString RoleCannotMakeRolesText(const QString &role)
{
    return SvrText(TSvrText::ThePostgreSQLRoleMayNotCreate2, role);
}

QString ConnectionCountText(const QString &server, const QString &role, int free, int sessions, int places)
{
    QString text = SvrText(TSvrText::PostgreSQLAtAcceptsConnectionsForThe, server, role, free, sessions);
    // The extra line appears only when the wanted places exceed what the role can hold: 60 places
    // against 48 sessions adds it, 40 do not. Zero places means there is nothing to compare.
    if (places > 0 && sessions < places)
        text += u'\n' + SvrText(TSvrText::TheServerLetsSessionsHoldConnections, places);
    return text;
}

} // namespace

// Gathers texts about the configured database server for the program's start. A file engine gives
// an empty list. A reachable server gives at least the connection count, so a list that is not
// empty does not by itself mean trouble.
QStringList ServerEngineStartChecks(int sessionPlaces)
{
    TMMConnectionSettings settings;
    settings.InitConn();
    ReadServerDBSettings(QString(), settings);
    if (settings.EngineType != etSQLServer)
        return {};
    TDbParams params = DbParamsFromSettings(settings);
    // The role and its limits belong to the whole cluster, so the maintenance database is enough
    // and no application database has to exist yet.
    params.databaseName = params.maintenanceDatabase;
    const QString server = params.host + u':' + QString::number(params.port);
    try {
        TDbConnection connection(params);
        QStringList findings;
        // A superuser may create databases without having rolcreatedb set, hence the OR; the role
        // test below follows the same pattern.
        if (!connection
                 .scalar(QStringLiteral("SELECT rolcreatedb OR rolsuper FROM pg_roles WHERE rolname = current_user"))
                 .toBool())
            findings.append(RoleCannotCreateText(params.userName));
        if (!connection
                 .scalar(QStringLiteral("SELECT rolcreaterole OR rolsuper FROM pg_roles WHERE rolname = current_user"))
                 .toBool())
            findings.append(RoleCannotMakeRolesText(params.userName));
        // The connections left for the role: the server's own less the reserved ones, or the
        // role's limit when that is lower. A session holds one of the role and one of the client
        // role, both out of the server's own.
        QSqlQuery counts = connection.exec(
            QStringLiteral("SELECT CASE WHEN rolconnlimit >= 0 AND rolconnlimit < s.n THEN rolconnlimit ELSE s.n END, "
                           "CASE WHEN rolconnlimit >= 0 AND rolconnlimit < s.n / 2 THEN rolconnlimit ELSE s.n / 2 END "
                           "FROM pg_roles, (SELECT current_setting('max_connections')::int "
                           "- current_setting('superuser_reserved_connections')::int AS n) s "
                           "WHERE rolname = current_user"));
        // With max_connections 100 and 3 reserved, n is 97. A role without a limit (-1) gets 97
        // connections and 48 sessions, by integer division; a limit of 60 gives 60 and 48, a limit
        // of 20 gives 20 and 20. If no row comes back, both are reported as 0.
        const bool found = counts.next();
        findings.append(ConnectionCountText(server, params.userName, found ? counts.value(0).toInt() : 0,
                                            found ? counts.value(1).toInt() : 0, sessionPlaces));
        return findings;
    } catch (const std::exception &error) {
        // Any failure, from an unreachable host to a query error, replaces the findings gathered
        // so far with this single text.
        return {SvrText(TSvrText::CannotReachPostgreSQLAtAsThe, server, params.userName, ErrorText(error))};
    }
}
