#include "server/Server_Container.h"

#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "core/Pellix11_IniFile.h"
#include "core/Server_Limits.h"
#include "core/Server_Texts.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "db/DbConnection.h"
#include "db/DbConnectionPool.h"
#include "db/DbTransaction.h"
#include "db/DbWriteQueue.h"
#include "db/SqlDialect.h"
#include "db/SqlFailure.h"
#include "server/Method_Admin.h"
#include "server/User_Security.h"
#include "server/archive/Doc_Recovery.h"
#include "server/files/File_Recovery.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Schema.h"
#include "server/security/PasswordChecks.h"
#include "server/security/PasswordHash.h"
#include "server/security/Server_Session.h"
#include "server/security/User_Accounts.h"
#include "server/storage/ConnectionRegistry.h"
#include "server/storage/DBConnectionModule.h"
#include "server/storage/DBConnectionModule_Create.h"
#include "server/storage/DBConnectionModule_Hooks.h"
#include "server/storage/DB_Upgrade.h"
#include "server/storage/Session_Connection.h"
#include "server/storage/Session_Places.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <stop_token>
#include <mutex>
#include <optional>
#include <thread>

namespace {

const QString kPort = QStringLiteral("Port");
const QString kCentralFileName = QStringLiteral("Server");

QString IncorrectUserText()
{
    return SvrTextBoth(TSvrText::TransportIncorrectLogin);
}

QString NoPermissionText()
{
    return SvrTextBoth(TSvrText::AuthNoPermission);
}

// The limits of the wire from [Port], beside its ports (docs/wire.md, "Limits and timeouts").
void ReadWireLimits(TRpcServerSettings &settings)
{
    using L = TServerLimit;
    settings.maxSessions = ReadServerLimitInt(L::MaxSessions);
    settings.maxSessionsPerAddress = ReadServerLimitInt(L::MaxSessionsPerAddress);
    settings.maxPreLoginSessions = ReadServerLimitInt(L::MaxPreLoginSessions);
    settings.maxPreLoginSessionsPerAddress = ReadServerLimitInt(L::MaxPreLoginSessionsPerAddress);
    settings.preLoginTimeoutMs = ReadServerLimitMs(L::PreLoginTimeout);
    settings.descriptorReserve = ReadServerLimitInt(L::DescriptorReserve);
    settings.httpReadTimeoutMs = ReadServerLimitMs(L::HttpReadTimeout);
    settings.httpRequestTimeoutMs = ReadServerLimitMs(L::HttpRequestTimeout);
    settings.httpWriteTimeoutMs = ReadServerLimitMs(L::HttpWriteTimeout);
    settings.httpThreads = ReadServerLimitInt(L::HttpThreads);
    settings.httpConnectionsPerAddress = ReadServerLimitInt(L::HttpConnectionsPerAddress);
    settings.httpConnections = ReadServerLimitInt(L::HttpConnections);
    settings.httpSessionConnectionsPercent = ReadServerLimitInt(L::HttpSessionConnectionsPercent);
    settings.httpSessionTimeoutMs = ReadServerLimitMs(L::HttpSessionTimeout);
}

// The totals of all sessions' unused parts (docs/wire.md, "Limits and timeouts").
void ReadPartTotals(TRpcServerSettings &settings)
{
    settings.partsInMemoryTotal = ReadServerLimit(TServerLimit::MaxPartsInMemory);
    settings.partsOnDiskTotal = ReadServerLimit(TServerLimit::MaxSpooledBytes);
    settings.spoolFreeDiskFloor = ReadServerLimit(TServerLimit::SpoolFreeDiskFloor);
    settings.partsUserSharePercent = ReadServerLimitInt(TServerLimit::PartsUserShare);
    settings.messagesMemoryTotal = ReadServerLimit(TServerLimit::MaxMessageMemory);
    settings.messageSharePercent = ReadServerLimitInt(TServerLimit::MessageUserShare);
    settings.messageTimeoutMs = ReadServerLimitMs(TServerLimit::MessageTimeout);
}

// TLS of one service from [Port]: "<service>TlsCertificate" and "<service>TlsKey", PEM files (a
// relative name is in the program folder). A certificate turns TLS on; the files are read when
// the services start, so a file that cannot be used stops the start with its reason.
TRpcTlsSettings TlsSetting(const QString &service)
{
    const auto file = [&service](const QString &key) {
        const QString name = ReadIni(kPort, service + key).toString().trimmed();
        return name.isEmpty() ? name : QDir(AppPaths().AppPath).absoluteFilePath(name);
    };
    TRpcTlsSettings tls;
    tls.certificateFile = file(QStringLiteral("TlsCertificate"));
    tls.privateKeyFile = file(QStringLiteral("TlsKey"));
    tls.on = !tls.certificateFile.isEmpty();
    return tls;
}

// The database list and its file, and the central list files, are shared by every container
// and thread of the process.
std::mutex &DatabaseListMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::mutex &CentralFilesMutex()
{
    static std::mutex mutex;
    return mutex;
}

int TodayDateInt()
{
    return DateToDateInt(QDateTime::currentDateTime());
}

QString WithSeparator(const QString &folder)
{
    return folder.endsWith(u'/') || folder.endsWith(u'\\') ? folder : folder + u'/';
}

TDbParams CentralParams(const QString &fileName, const QString &folder)
{
    TDbParams params;
    params.engine = DbEngine::Sqlite;
    params.dataPath = WithSeparator(folder);
    params.databaseName = fileName;
    return params;
}

// ---------------------------------------------------------------------------------------------
// The connection one authentication works with
// ---------------------------------------------------------------------------------------------

QString NoDatabaseNameText()
{
    return SvrTextBoth(TSvrText::AuthNoDatabaseNamed);
}

QString NoDefaultDatabaseText()
{
    return SvrTextBoth(TSvrText::AuthNoDefaultDatabase);
}

// The reason (the engine's words, a folder of the server's disk) is in the daily log, and in one
// language: the client is told the database's name in both.
QString DatabaseOpenFailedText(const QString &databaseName)
{
    return SvrTextBoth(TSvrText::AuthDatabaseNotOpened, databaseName.trimmed());
}

// A new database asked of the engine the server does not keep its databases on.
QString OtherEngineText(TMMDBEnginType serverEngine)
{
    return SvrTextBoth(serverEngine == etSQLServer ? TSvrText::AuthServerKeepsPostgres
                                                   : TSvrText::AuthServerKeepsSqlite);
}

QString DatabaseMissingText(const QString &databaseName)
{
    return SvrTextBoth(TSvrText::AuthDatabaseMissing, databaseName);
}

// Whether the database the parameters name exists; true when that cannot be told (the engine's
// own reason for the failure is then the better one).
bool DatabaseMayExist(const TDbParams &params)
{
    try {
        return DialectFor(params.engine).databaseExists(params);
    } catch (const std::exception &) {
        return true;
    }
}

// The server's settings for the database: a named one from [Port] of the settings file; with no
// name the server's default database. Nothing, with the reason, when the name is not plain or no
// default is set.
std::optional<TMMConnectionSettings> SettingsForDatabase(const QString &databaseName, QString *reason = nullptr)
{
    TMMConnectionSettings settings;
    settings.InitConn();
    const QString name = databaseName.trimmed();
    if (name.isEmpty()) {
        const QString dataSource = ReadIni(QStringLiteral("Connection"), QStringLiteral("DataSource")).toString();
        if (IsBlank(dataSource) || !settings.ReadDBSettings(dataSource.trimmed())) {
            if (reason)
                *reason = NoDefaultDatabaseText();
            return std::nullopt;
        }
    } else {
        const QString nameError = PlainDatabaseNameError(name);
        if (!nameError.isEmpty()) {
            WriteLogLine(nameError);
            if (reason)
                *reason = nameError;
            return std::nullopt;
        }
        ReadServerDBSettings(name, settings);
    }
    settings.IsStandalone = false;
    return settings;
}

// A connection on the named database for one authentication, recorded in the connection
// registry while it is open so that maintenance of the database waits for it to go.
class TAuthConnection
{
public:
    // False, with failure() saying why (naming the limit when a limit of the server kept the
    // database closed), when the database does not open.
    bool open(const QString &databaseName)
    {
        const std::optional<TMMConnectionSettings> settings = SettingsForDatabase(databaseName, &m_failure);
        if (!settings)
            return false;
        std::optional<TDbParams> params;
        try {
            params = DbParamsFromSettings(*settings);
            params->databaseName = settings->DatabaseNAme.trimmed();
            m_connection.SetParams(*params);
            m_connection.OpenConnection();
        } catch (const std::exception &error) {
            WriteLogLine(ErrorText(error));
            const QString limit = ConnectionLimitText(EngineWordsOf(error), true);
            if (!limit.isEmpty())
                m_failure = limit;
            else if (params && !DatabaseMayExist(*params))
                m_failure = DatabaseMissingText(params->databaseName);
            else
                m_failure = DatabaseOpenFailedText(databaseName);
            return false;
        }
        QString busy;
        if (!m_lease.attach(m_connection.Params(), &busy)) {
            m_connection.Close();
            WriteLogLine(busy);
            m_failure = SvrTextBoth(TSvrText::TheDatabaseIsUnderMaintenanceTry, m_connection.Params().databaseName);
            return false;
        }
        m_opened = true;
        return true;
    }

    // Gives the connection back (to the kept ones), keeping the database attached: what follows
    // needs none until the next open.
    void letGo() { m_connection.Close(); }

    const QString &failure() const { return m_failure; }
    bool isOpen() const { return m_connection.Connected(); }
    // True once open() succeeded, whether the connection was let go since or not.
    bool opened() const { return m_opened; }
    Tx11AdoConnection &connection() { return m_connection; }

private:
    // Declared first, so that it is detached after the connection has closed.
    TConnectionLease m_lease;
    Tx11AdoConnection m_connection;
    QString m_failure;
    bool m_opened = false;
};

// ---------------------------------------------------------------------------------------------
// The database list
// ---------------------------------------------------------------------------------------------

void DefineListFields(TClientDataSet &list)
{
    list.FieldDefs().Add(QStringLiteral("F_ID"), ftInteger);
    list.FieldDefs().Add(QStringLiteral("DBName"), ftString, DatabaseListNameWidth);
    list.FieldDefs().Add(QStringLiteral("Active"), ftBoolean);
    list.FieldDefs().Add(QStringLiteral("Constring"), ftString, 1000);
    list.FieldDefs().Add(QStringLiteral("LastBackUpDate"), ftInteger);
    list.FieldDefs().Add(QStringLiteral("LastUpgraedeVer"), ftString, 20);
}

// Copies the stored row into the list, field by field; a field the file does not have stays
// empty.
void CopyListRow(const TClientDataSet &stored, TClientDataSet &list)
{
    list.Append();
    for (TField *field : list.Fields()) {
        if (const TField *value = stored.FindField(field->FieldName()))
            field->SetValue(value->Value());
    }
    list.Post();
}

void LoadList(TClientDataSet &list, const QString &fileName)
{
    DefineListFields(list);
    list.CreateDataSet();
    if (!QFileInfo::exists(fileName))
        return;
    TClientDataSet stored;
    try {
        stored.LoadFromFile(fileName);
    } catch (const Exception &error) {
        const QString kept = fileName + QStringLiteral(".unreadable");
        QFile::remove(kept);
        QFile::copy(fileName, kept);
        WriteLogLine(error.message() + QStringLiteral(" (kept as ") + kept + u')');
        return;
    }
    // The rows move into the current layout, so that a file written with a narrower DBName
    // gets the wide one.
    for (int row = 0; row < stored.RowCount(); ++row)
        stored.WithRow(row, [&] { CopyListRow(stored, list); });
    list.MergeChangeLog();
}

TDatabaseListRow CurrentListRow(const TClientDataSet &list)
{
    TDatabaseListRow row;
    row.F_ID = list.FieldByName(QStringLiteral("F_ID"))->AsInteger();
    row.DBName = list.FieldByName(QStringLiteral("DBName"))->AsString();
    row.Active = list.FieldByName(QStringLiteral("Active"))->AsBoolean();
    row.Constring = list.FieldByName(QStringLiteral("Constring"))->AsString();
    row.LastBackUpDate = list.FieldByName(QStringLiteral("LastBackUpDate"))->AsInteger();
    row.LastUpgraedeVer = list.FieldByName(QStringLiteral("LastUpgraedeVer"))->AsString();
    return row;
}

bool LocateDatabase(TClientDataSet &list, const QString &databaseName)
{
    return !list.IsEmpty() && list.Locate(QStringLiteral("DBName"), databaseName, loCaseInsensitive);
}

void AppendListRow(TClientDataSet &list, const QString &databaseName, int date, const QString &version)
{
    const int id = list.RecordCount() + 1;
    list.Append();
    list.FieldByName(QStringLiteral("F_ID"))->SetAsInteger(id);
    list.FieldByName(QStringLiteral("DBName"))->SetAsString(databaseName);
    list.FieldByName(QStringLiteral("Constring"))->SetAsString(databaseName);
    list.FieldByName(QStringLiteral("Active"))->SetAsBoolean(true);
    list.FieldByName(QStringLiteral("LastBackUpDate"))->SetAsInteger(date);
    list.FieldByName(QStringLiteral("LastUpgraedeVer"))->SetAsString(version);
    list.Post();
}

void StampListRow(TClientDataSet &list, int date, const QString &version)
{
    list.Edit();
    list.FieldByName(QStringLiteral("LastBackUpDate"))->SetAsInteger(date);
    list.FieldByName(QStringLiteral("LastUpgraedeVer"))->SetAsString(version);
    list.Post();
}

void SaveList(TClientDataSet &list, const QString &fileName)
{
    try {
        list.MergeChangeLog();
        list.SaveToFile(fileName);
    } catch (const Exception &error) {
        WriteLogLine(error.message());
    }
}

bool IsCurrentVersion(const QString &version)
{
    return version.compare(AppVersion(), Qt::CaseInsensitive) == 0;
}

// ---------------------------------------------------------------------------------------------
// Central list databases
// ---------------------------------------------------------------------------------------------

void InsertCentralRow(Tx11AdoConnection &central, const QString &name, const TMMConnectionSettings &settings)
{
    qint64 id = central.GetNextID(QStringLiteral("DBList"), QStringLiteral("DBID"), QString()).toLongLong();
    if (id <= 0)
        id = 1;
    const bool fileEngine = settings.EngineType == etAccess;
    const QString file = settings.DataPath + settings.DatabaseNAme + QStringLiteral(".db");
    const QString connectionString = fileEngine ? QStringLiteral("Data Source=") + file + u';' : QString();
    central.ExecuteSQL(
        QStringLiteral("INSERT INTO DBList (DBID, group_Id, ISActive, IsStandAloneMode, ISWindowsAuthentication, "
                       "ISSQLServerAuthentication, Remark, SQL_DBNAme, SQL_ServerName, SQL_UserID, Company, "
                       "ISAccess, ISGroup, connectionstring, DBName, Access_DBPath) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {id, -2, 1, 0, settings.Persist_Security_Info ? 1 : 0, settings.Persist_Security_Info ? 0 : 1, QString(),
         settings.DatabaseNAme, settings.ServerName, settings.SQLUsr, QString(), fileEngine ? 1 : 0, 0,
         connectionString, name, file});
}

// A users table that cannot be read lets nobody in.
// The account the client names; none when there is none or the users cannot be read (the reason
// in the daily log).
std::optional<TStoredUser> LoginUser(Tx11AdoConnection &connection, const TClientCredentials &client)
{
    try {
        return FindUserByName(connection.connection(), client.UserName);
    } catch (const std::exception &error) {
        WriteLogLine(ErrorText(error));
        return std::nullopt;
    }
}

bool UserPasswordMatches(const std::optional<TStoredUser> &user, const TClientCredentials &client,
                         const QString &address)
{
    try {
        return PasswordAccepted(user, client.Password, address.isEmpty() ? SessionPeerAddress() : address,
                                client.DbName);
    } catch (const std::exception &error) {
        WriteLogLine(ErrorText(error));
        return false;
    }
}

// Why the client's account may not log in whatever its password, in both languages; empty when it
// may, or when the users cannot be read (the password check then says so).
QString ClosedAccount(Tx11AdoConnection &connection, const TClientCredentials &client)
{
    try {
        return ClosedAccountText(connection, client.UserName, true);
    } catch (const std::exception &error) {
        WriteLogLine(ErrorText(error));
        return QString();
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Settings of the authentication
// ---------------------------------------------------------------------------------------------

QString ClientMarkerSetting()
{
    return ReadIni(kPort, QStringLiteral("ClientMarker"), DefaultClientMarker()).toString();
}

QString ClientKeySetting()
{
    return ReadIni(kPort, QStringLiteral("ClientKey"), DefaultClientKey()).toString();
}

int SessionConnectionIdleSetting()
{
    return ReadServerLimitInt(TServerLimit::SessionDbIdleSeconds);
}

// The bounds of the sessions' database connections and of one user's sessions
// (docs/operation.md, "Sessions and database connections").
void ApplySessionDbLimits()
{
    TSessionDbLimits limits;
    limits.Places = ReadServerLimitInt(TServerLimit::SessionDbConnections);
    limits.LoginReserve = SessionDbReserveFor(limits.Places, ReadServerLimitInt(TServerLimit::SessionDbLoginReserve));
    limits.WaitMs = ReadServerLimitMs(TServerLimit::SessionDbWaitSeconds);
    limits.ClientTextPercent = ReadServerLimitInt(TServerLimit::SessionDbClientTextPercent);
    SetSessionDbLimits(limits);
    SetMaxSessionsPerUser(ReadServerLimitInt(TServerLimit::MaxSessionsPerUser));
}

// The server's language ([Global] GUI: 1 Arabic, otherwise English): every session's texts start
// in it, and the texts made off a session's thread follow it. Settings without the key leave it
// to the process's reading order (the server program's, English unless its windows read right to
// left), so that a program hosting the server beside windows of its own keeps their language.
void ApplyServerLanguage()
{
    const QString gui = ReadIni(QStringLiteral("Global"), QStringLiteral("GUI"), QString()).toString().trimmed();
    if (gui.isEmpty())
        SetServerTextsArabic(std::nullopt);
    else
        SetServerTextsArabic(StrToIntOrZero(gui) == 1);
}

int ClientStatementSecondsSetting()
{
    return ReadServerLimitInt(TServerLimit::ClientStatementSeconds);
}

TLoginThrottleSettings LoginThrottleSetting()
{
    TLoginThrottleSettings settings;
    settings.FreeFailures = ReadServerLimitInt(TServerLimit::LoginFreeTries);
    settings.DelayMs = ReadServerLimitMs(TServerLimit::LoginDelayMs);
    settings.LockMs = ReadServerLimitMs(TServerLimit::LoginLockSeconds);
    settings.CleanWaitMs = ReadServerLimitMs(TServerLimit::SessionDbWaitSeconds);
    return settings;
}

quint64 RaiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur;
}

// ---------------------------------------------------------------------------------------------
// The login texts
// ---------------------------------------------------------------------------------------------

TClientCredentials DecodeClientCredentials(const QString &user, const QString &password)
{
    const TAuthUserFields userFields = DecodeAuthUserFields(user);
    const TAuthPasswordFields passwordFields = DecodeAuthPasswordFields(password);
    TClientCredentials credentials;
    credentials.UserName = userFields.Marker;
    credentials.SiteName = userFields.SiteName;
    credentials.DbName = userFields.DbName;
    credentials.Mode = userFields.Mode;
    credentials.DbKind = userFields.DbKind;
    credentials.MasterPassword = userFields.MasterPassword;
    credentials.Password = passwordFields.Key;
    credentials.SitePassword = passwordFields.SitePassword;
    return credentials;
}

// ---------------------------------------------------------------------------------------------
// Central list databases
// ---------------------------------------------------------------------------------------------

QString CentralDatabaseFile(const QString &fileName, const QString &folder)
{
    return WithSeparator(folder) + fileName + QStringLiteral(".db");
}

bool EnsureCentralDatabase(const QString &fileName, const QString &folder)
{
    std::lock_guard lock(CentralFilesMutex());
    const QString file = CentralDatabaseFile(fileName, folder);
    if (QFileInfo::exists(file))
        return true;
    try {
        if (!QDir().mkpath(folder))
            throw Exception(SvrText(TSvrText::CannotCreateTheFolder, folder));
        TDbConnection central(CentralParams(fileName, folder), TDbOpenMode::CreateFile);
        TDbTransaction transaction(central);
        for (const QString &statement : CentralListCreateSql(central.dialect()))
            central.exec(statement);
        transaction.commit();
        return true;
    } catch (const Exception &error) {
        QFile::remove(file);
        WriteLogLine(QStringLiteral("Error While Creating Database. %1: %2").arg(file, error.message()));
        return false;
    }
}

void RegisterCentralDatabase(const QString &fileName, const QString &folder, const QString &databaseName)
{
    const QString name = databaseName.trimmed();
    std::lock_guard lock(CentralFilesMutex());
    if (!QFileInfo::exists(CentralDatabaseFile(fileName, folder)))
        return;
    try {
        TMMConnectionSettings settings;
        settings.InitConn();
        ReadServerDBSettings(name, settings);
        settings.IsStandalone = false;
        Tx11AdoConnection central(CentralParams(fileName, folder));
        central.OpenConnection();
        TDbTransaction transaction(central.connection());
        if (central.CountRows(QStringLiteral("DBList"), QStringLiteral("lower(DBName) = lower(?)"), {name}) == 0)
            InsertCentralRow(central, name, settings);
        transaction.commit();
    } catch (const std::exception &error) {
        WriteLogLine(ErrorText(error));
    }
}

// ---------------------------------------------------------------------------------------------
// The container
// ---------------------------------------------------------------------------------------------

// Lets the database work run again when it goes (the server stopped).
struct TResumeDatabaseWork
{
    TResumeDatabaseWork() = default;
    TResumeDatabaseWork(const TResumeDatabaseWork &) = delete;
    TResumeDatabaseWork &operator=(const TResumeDatabaseWork &) = delete;
    ~TResumeDatabaseWork()
    {
        ResumeDatabaseStatements();
        StopSessionDbPlaceWaits(false);
        TDbWriteQueue::stopWaits(false);
        StopPasswordChecks(false);
    }
};

struct TServerContainer::Impl
{
    TRpcServer Server;
    // The database work's waits, woken by the server's stop signal.
    TStopSignal::TWaker DatabaseWaits;
    QString ListFileName;
    TClientDataSet List; // guarded by DatabaseListMutex()
};

TServerContainer::TServerContainer() : d(std::make_unique<Impl>())
{
    d->ListFileName = AppPaths().AppPath + QStringLiteral("MyFileExo.Dat");
    {
        std::lock_guard lock(DatabaseListMutex());
        LoadList(d->List, d->ListFileName);
    }
    EnsureCentralDatabase(kCentralFileName, AppPaths().AppPath + QStringLiteral("ServerDBs/"));

    TRpcServerSettings settings;
    settings.tcpPort = 9000;
    settings.httpPort = 8000;
    ReadWireLimits(settings);
    settings.descriptorsPromised = [] { return SessionDbPlaceDescriptorsToCome(); };
    ReadPartTotals(settings);
    settings.tcpTls = TlsSetting(QStringLiteral("Tcp"));
    settings.httpTls = TlsSetting(QStringLiteral("Http"));
    d->Server.setSettings(settings);
    SetSessionConnectionIdleMs(SessionConnectionIdleSetting() * 1000);
    ApplySessionDbLimits();
    ApplyServerLanguage();
    // The engine's words for a refused statement go to the daily log with passwords hidden.
    SetDbFailureLog(&LogSqlError);
    SetClientStatementLimitMs(ClientStatementSecondsSetting() * 1000);
    const int statementsAtOnce = ReadServerLimitInt(TServerLimit::ClientStatementsAtOnce);
    SetClientStatementTurns(statementsAtOnce > 0 ? statementsAtOnce : DefaultClientStatementTurns());
    TDbWriteQueue::setClientHoldMs(ReadServerLimitMs(TServerLimit::ClientWriteHoldMs));
    SetClientStatementOwner([] { return TRpcSession::current() ? TRpcSession::current()->owner() : QString(); });
    SetLoginThrottleSettings(LoginThrottleSetting());
    SetPasswordCheckThreads(ReadServerLimitInt(TServerLimit::PasswordCheckThreads));
    TRpcDispatcher &dispatcher = d->Server.dispatcher();
    RegisterMethodAdmin(dispatcher);
    RegisterUserSecurity(dispatcher);
    // Until the login, only the methods published as open before it (the start-up calls).
    dispatcher.requireLogin(dispatcher.methodsAllowedBeforeLogin());
    dispatcher.setErrorHook(&TServerContainer::ServerError);
    dispatcher.setUnclaimedPartsLimit(ReadServerLimit(TServerLimit::MaxUnclaimedParts));
    dispatcher.answerBudget().setTotal(ReadServerLimit(TServerLimit::MaxAnswerMemory));
    // An answer waits for its turn among its user's answers within the client statements' limit.
    dispatcher.answerBudget().setWaitLimit([] { return ClientStatementLimitMs(); });
    d->Server.setAuthenticator([this](const TRpcAuthRequest &request) { return AuthUserAuthenticate(request); });
    // When the server stops, the statements running are interrupted and every wait of the
    // database work ends with the server's stopping text: for a place, a statement's turn, a turn
    // of the write queue, a login's turn for its password check.
    d->DatabaseWaits = d->Server.stopSignal().onRaise([] {
        StopDatabaseStatements();
        StopSessionDbPlaceWaits(true);
        TDbWriteQueue::stopWaits(true);
        StopPasswordChecks(true);
    });
    // When the server first opens a database, its folder in the storage root is settled (named by
    // the database's identity, made from the folder of its earlier name or, for a copy, from the
    // original's files), the files it kept directly in the storage root move into that folder, and
    // what a crash left in the named folders and in that folder (the archive's and the file
    // store's files) is put right.
    SetFirstOpenHook([](Tx11AdoConnection &connection) {
        SweepNamedFolders();
        MoveEarlierLayout(connection);
        SweepArchiveStorage(connection);
    });
}

TServerContainer::~TServerContainer()
{
    Stop();
}

void TServerContainer::Stop()
{
    if (!d->Server.isRunning())
        return;
    // The stop signal ends every wait at once (see the constructor); the server's stop raises it
    // too, but the interrupter below must not start before it.
    d->Server.stopSignal().raise();
    {
        // No session is left to run a client's text afterwards, even when the stop failed: a
        // server started again runs them.
        const TResumeDatabaseWork resume;
        // A statement that began while the interrupt went out (past its check) is interrupted on
        // the next round. Asked to stop and joined when it goes, whatever the server's stop raised.
        const std::jthread interrupter([](const std::stop_token &stop) {
            std::mutex mutex;
            std::condition_variable_any round;
            std::unique_lock lock(mutex);
            while (!round.wait_for(lock, stop, std::chrono::milliseconds(200), [] { return false; })
                   && !stop.stop_requested())
                InterruptDatabaseStatements();
        });
        d->Server.stop();
    }
    FlushLoginRefusals();
}

TRpcServer &TServerContainer::Server()
{
    return d->Server;
}

void TServerContainer::SetPorts(quint16 tcpPort, quint16 httpPort)
{
    TRpcServerSettings settings = d->Server.settings();
    settings.tcpPort = tcpPort;
    settings.httpPort = httpPort;
    d->Server.setSettings(settings);
}

void TServerContainer::ServerError(const QString &message)
{
    WriteLogLine(QStringLiteral("ServerError_") + message);
}

QString TServerContainer::ListFileName() const
{
    return d->ListFileName;
}

QList<TDatabaseListRow> TServerContainer::DatabaseList() const
{
    std::lock_guard lock(DatabaseListMutex());
    QList<TDatabaseListRow> rows;
    for (int row = 0; row < d->List.RowCount(); ++row)
        d->List.WithRow(row, [&] { rows.append(CurrentListRow(d->List)); });
    return rows;
}

bool TServerContainer::AuthUserAuthenticate(const TRpcAuthRequest &request)
{
    const bool standalone = StrToIntOrZero(ReadIni(kPort, QStringLiteral("IsClientServerapp"), 0).toString()) == 0;
    const TClientCredentials client = DecodeClientCredentials(request.User, request.Password);
    if (client.DbName.isEmpty() && !standalone)
        throw Exception(NoDatabaseNameText());
    const QString marker = ClientMarkerSetting();
    const QString key = ClientKeySetting();
    if (request.User == marker && request.Password == key)
        return true;

    TAuthConnection database;
    bool valid = false;
    if (client.UserName == marker && client.Password == key) {
        if (client.Mode == QStringLiteral("New")) {
            if (!CheckMasterPassword(client.MasterPassword))
                throw Exception(NoPermissionText());
            valid = client.DbKind.compare(QStringLiteral("ACCess"), Qt::CaseInsensitive) == 0
                ? CreateClientJetDatabase(client.DbName)
                : CreateClientSqlDatabase(client.DbName);
            database.open(client.DbName);
        } else {
            if (!database.open(client.DbName))
                throw Exception(database.failure());
            valid = true; // the site name and password are carried but not checked
        }
    } else {
        if (!database.open(client.DbName))
            throw Exception(database.failure());
        TLoginTry loginTry(client.DbName, client.UserName, request.PeerAddress);
        if (loginTry.waitSeconds() > 0)
            throw Exception(LoginWaitText(loginTry.waitSeconds(), true));
        if (const QString closed = ClosedAccount(database.connection(), client); !closed.isEmpty()) {
            loginTry.end(false);
            throw Exception(closed);
        }
        // The account is read and its connection given back before the password waits for a
        // check thread and is hashed: a try holds no database connection meanwhile.
        const std::optional<TStoredUser> user = LoginUser(database.connection(), client);
        database.letGo();
        valid = UserPasswordMatches(user, client, request.PeerAddress);
        loginTry.end(valid);
        if (!valid)
            throw Exception(IncorrectUserText());
    }

    EnsureCentralDatabase(kCentralFileName, AppPaths().AppPath + QStringLiteral("PushDB/"));
    const QString name = client.DbName.trimmed();
    if (name.isEmpty() || !valid || !database.opened())
        return valid;
    RecordDatabase(name, database.connection().Params());
    return valid;
}

// Upgrades the database unless the list shows it current, and records it in the list and the
// central lists. A failed upgrade leaves the row's version as it was, so the next login tries
// again.
void TServerContainer::RecordDatabase(const QString &databaseName, const TDbParams &database)
{
    {
        std::lock_guard lock(DatabaseListMutex());
        if (LocateDatabase(d->List, databaseName)
            && IsCurrentVersion(d->List.FieldByName(QStringLiteral("LastUpgraedeVer"))->AsString()))
            return;
    }
    bool upgraded = false;
    try {
        upgraded = UpgradeDatabase(database);
    } catch (const std::exception &error) {
        WriteLogLine(ErrorText(error));
    }
    {
        std::lock_guard lock(DatabaseListMutex());
        const int today = TodayDateInt();
        if (!LocateDatabase(d->List, databaseName))
            AppendListRow(d->List, databaseName, today, upgraded ? AppVersion() : QString());
        else if (upgraded)
            StampListRow(d->List, today, AppVersion());
        SaveList(d->List, d->ListFileName);
    }
    RegisterCentralDatabase(kCentralFileName, AppPaths().AppPath + QStringLiteral("ServerDBs/"), databaseName);
    RegisterCentralDatabase(kCentralFileName, AppPaths().AppPath + QStringLiteral("PushDB/"), databaseName);
}

bool TServerContainer::CreateClientJetDatabase(const QString &databaseName)
{
    const QString name = databaseName.trimmed();
    TMMConnectionSettings settings;
    settings.InitConn();
    ReadServerDBSettings(name, settings);
    if (settings.EngineType != etAccess)
        throw Exception(OtherEngineText(etSQLServer));
    if (name.isEmpty() || !PlainDatabaseNameError(name).isEmpty())
        throw Exception(SvrText(TSvrText::DbNameInvalid));
    QDir().mkpath(settings.DataPath);
    TDbParams params;
    params.engine = DbEngine::Sqlite;
    params.dataPath = settings.DataPath;
    params.databaseName = name;
    if (DialectFor(DbEngine::Sqlite).databaseExists(params))
        throw Exception(SvrText(TSvrText::DbNameExists));
    settings.Description = name;
    settings.DatabaseNAme = name;
    settings.InitUSerData = true;
    QString error;
    if (!CreateJetDatabase(settings, &error)) {
        WriteLogLine(error);
        throw Exception(SvrText(TSvrText::DbNotCreated));
    }
    std::lock_guard lock(DatabaseListMutex());
    if (!LocateDatabase(d->List, name))
        AppendListRow(d->List, name, 0, QString());
    SaveList(d->List, d->ListFileName);
    return true;
}

bool TServerContainer::CreateClientSqlDatabase(const QString &databaseName)
{
    const QString name = databaseName.trimmed();
    TMMConnectionSettings settings;
    settings.InitConn();
    ReadServerDBSettings(name, settings);
    if (settings.EngineType != etSQLServer)
        throw Exception(OtherEngineText(etAccess));
    if (name.isEmpty() || !PlainDatabaseNameError(name).isEmpty())
        throw Exception(SvrText(TSvrText::DbNameInvalid));
    settings.UseSQLAnotherDBPath = false;
    settings.Description = name;
    settings.DatabaseNAme = name;
    settings.SQLDataPath.clear();
    settings.SQLLogPath.clear();
    settings.InitUSerData = true;
    QString error;
    if (!CreateSqlDatabase(settings, &error)) {
        WriteLogLine(error);
        throw Exception(SvrText(TSvrText::DbNotCreated));
    }
    return true;
}
