/*
 * Runs a real server inside the test process and drives client code against it over TCP. The
 * TLiveServer constructor makes a database, starts the server and then writes the client's
 * connection settings. Login goes through the client's own connect and login steps, while Connect
 * opens separate RPC connections, and AddGroup and AddUser use a short administrator session.
 * Client and server share one process and one settings file, so the order of set-up and tear-down
 * matters. A failed set-up is kept as text, so tests must check error() first.
 */
#include "support/LiveServerFixture.h"

#include "client/Common_Client.h"
#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/Login_Session.h"
#include "client/Server_Calls.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "db/DbConnection.h"
#include "rpc/RemoteProvider.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcServer.h"
#include "server/Server_Container.h"
#include "server/base/Common_Types_Server.h"
#include "server/books/Voucher_Postings.h"
#include "server/storage/DBConnectionModule_Create.h"
#include "server/storage/DBConnectionModule_Hooks.h"
#include "support/AccountingTestSupport.h"
#include "support/DbLifeTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/ServerTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace vhtest {

namespace {

const QString kConnection = QStringLiteral("Connection");

// The client's process-wide records that a login and the connect step change.
struct TClientGlobals
{
    // The initialisers take the snapshot when the object is made. Another global that a login
    // changes needs both a field here and a line in Restore.
    TAppSetupDataRec Setup = SetupData;
    TFirmInfo Firm = FirmInfo;
    int Tcp = TcpPort;
    int Http = HttpPort;
    bool Access = IsAccess;
    int Type = DBType;
    int TrueLiteral = SqlTrue;
    int FalseLiteral = SqlFalse;

    void Restore() const
    {
        SetupData = Setup;
        FirmInfo = Firm;
        TcpPort = Tcp;
        HttpPort = Http;
        IsAccess = Access;
        DBType = Type;
        SqlTrue = TrueLiteral;
        SqlFalse = FalseLiteral;
    }
};

void ClearLoggedInUser()
{
    // Both functions return references to the client's shared records, so this clears them for the
    // whole process and the next test starts with no user.
    UserInfo() = TzSecUserInfo();
    ScreenRights().clear();
}

} // namespace

// An administrator's session of its own on the server, for making accounts.
class TAdminSession
{
public:
    // The two clients are built on the link's caller, so m_link must stay declared before them.
    // The link has to be open before the first remote call, and each server class is told the
    // database before the login.
    TAdminSession(const TRpcConnectionParams &params, const QString &database)
        : m_admin(m_link.Caller()),
          m_security(m_link.Caller())
    {
        m_link.Open(params);
        m_security.SetDbName(EncodeFreeText(database));
        m_admin.setDbName(EncodeFreeText(database));
        if (!m_security.Login_User(EncodeFreeText(TLiveServer::AdminName()),
                                   EncodeFreeText(TLiveServer::AdminPassword())))
            throw Exception(QStringLiteral("The administrator cannot log in"));
    }
    ~TAdminSession() { m_link.Close(); }

    // The account row applied through a provider; its id.
    int AddAccount(int parentId, const QString &name, const QString &password, int features)
    {
        // The select below asks for the id just handed out, which no account should have yet. The
        // data set therefore opens empty and serves to supply the columns for the appended row.
        const int id = m_admin.Get_Next_ID(LetterPairEncode(QStringLiteral("secUsers")),
                                           LetterPairEncode(QStringLiteral("User_ID")), LetterPairEncode(QString()));
        const QString provider = QStringLiteral("LiveServer_secUsers");
        m_admin.SetProviderSQLEncr(LetterPairEncode(provider),
                                   EncodeFreeText(QStringLiteral("select * from secUsers where User_ID=%1").arg(id)),
                                   QString());
        TClientDataSet row;
        row.SetRemoteServer(&m_link.Provider());
        row.SetProviderName(provider);
        row.Open();
        row.Append();
        row.FieldByName(QStringLiteral("User_id"))->SetAsInteger(id);
        row.FieldByName(QStringLiteral("Parent_id"))->SetAsInteger(parentId);
        row.FieldByName(QStringLiteral("User_name"))->SetAsString(name);
        // Groups come without a password, and their User_pass is left unset.
        if (!password.isEmpty())
            row.FieldByName(QStringLiteral("User_pass"))->SetAsString(LetterPairEncode(password));
        row.FieldByName(QStringLiteral("Features"))->SetAsInteger(features);
        row.Post();
        // No error is tolerated. The text comes from the row's own error if there is one,
        // otherwise from the server's message.
        if (row.ApplyUpdates(0) != 0) {
            const QString reason = row.LastApplyErrors().isEmpty() ? m_admin.ErrorMessage()
                                                                   : row.LastApplyErrors().first().Message;
            throw Exception(QStringLiteral("The server refused the account %1: %2").arg(name, reason));
        }
        return id;
    }

    // The account's flags and screen rights, as the user editor stores them.
    void StoreRights(int id, int parentId, const QString &name, int features,
                     const QList<TzSecUsersFormPreviliges> &screens)
    {
        // The rights travel as two texts. FeaturesToUserRights spreads the features number over
        // the flags of info, and EncodeUserRights turns those flags and the screen list into the
        // texts, each encoded again for the call.
        TzSecUserInfo info;
        info.User_id = id;
        info.Parent_ID = parentId;
        info.User_name = name;
        FeaturesToUserRights(features, info);
        const TUserRightsTexts texts = EncodeUserRights(info, screens);
        if (!m_security.UpdateAccountInfo(id, EncodeFreeText(texts.UserGrPerm), EncodeFreeText(texts.UserScrPerm)))
            throw Exception(QStringLiteral("The server did not store the rights of ") + name);
    }

private:
    TRpcServerLink m_link;
    TMethodAdminClient m_admin;
    TUserSecurityClient m_security;
};

struct TLiveServer::Private
{
    explicit Private(DbEngine engine) : Engine(engine) {}

    DbEngine Engine;
    TClientGlobals Globals;
    ProgramFolderScope Folder;
    QString Error;
    QString Database = UniqueDatabaseName();
    TMMConnectionSettings Settings;
    // Members are destroyed from the last to the first: the server goes, then Cleanup drops the
    // database, and then the folder with the Sqlite file goes. Keep Folder above Cleanup and
    // Cleanup above Container, or the drop would meet a running server or a missing folder.
    std::optional<DatabaseCleanup> Cleanup;
    std::unique_ptr<TServerContainer> Container;
    bool RefusedTextsAllowed = false;

    // The database as the server's first start makes it, with the first administrator.
    bool MakeDatabase()
    {
        if (!DatabaseSettings(Engine, Folder.path() + QStringLiteral("DBs/"), Database, Settings, &Error))
            return false;
        // Written before StartServer runs, so that the settings are in place when the container is
        // made.
        WriteServerDBSettings(Settings);
        // Armed before the creation, so that a database left half made by a failure is dropped
        // too.
        Cleanup.emplace(Settings);
        // The flag goes on a copy; Settings, which later connections and the clean-up use, stays
        // without it.
        TMMConnectionSettings made = Settings;
        made.InitUSerData = true;
        return Engine == DbEngine::Sqlite ? CreateJetDatabase(made, &Error) : CreateSqlDatabase(made, &Error);
    }

    void StartServer()
    {
        Container = std::make_unique<TServerContainer>();
        TRpcServerSettings settings = Container->Server().settings();
        settings.listenAddress = QStringLiteral("127.0.0.1");
        // Port 0 lets the system choose a free port, so test programs running side by side do not
        // collide. The real numbers are known after start() and are read back through tcpPort()
        // and httpPort(). The loopback address keeps the server unreachable from other machines.
        settings.tcpPort = 0;
        settings.httpPort = 0;
        Container->Server().setSettings(settings);
        Container->Server().start();
    }

    // The client's [Connection]: this machine, the server's TCP port, the database and its kind.
    // (No "Host": in the shared settings file the server would read it as its own.)
    void PointClientAtServer() const
    {
        WriteIni(kConnection, QStringLiteral("Type"), int(coLocal));
        // The port exists once the server has started, so this method has to run after
        // StartServer.
        WriteIni(kConnection, QStringLiteral("TCP"), Container->Server().tcpPort());
        WriteIni(kConnection, QStringLiteral("HTTP"), 0);
        WriteIni(kConnection, QStringLiteral("DatabaseName"), LetterPairEncode(Database));
        WriteIni(kConnection, QStringLiteral("DBtype"),
                 LetterPairEncode(QString::fromLatin1(Engine == DbEngine::Sqlite ? DbKindAccess : DbKindSqlServer)));
    }

    TRpcConnectionParams ClientParams() const
    {
        // Needs the started server, as do the callers that make accounts or open connections.
        return ClientParamsFor(Engine, Database, Container->Server().tcpPort());
    }
};

TLiveServer::TLiveServer(DbEngine engine, const QList<std::pair<QString, QString>> &portSettings)
    : d(std::make_unique<Private>(engine))
{
    // Installs an empty set of hooks, so that hooks from an earlier test do not take part in
    // making this database.
    SetDbLifeHooks({});
    // A key may name its section: "Connection/Type" is written as Type under [Connection], and a
    // key without a slash goes under [Port]. This happens before the server starts.
    // PointClientAtServer writes later, so its values win for the keys it sets.
    for (const auto &[key, value] : portSettings) {
        const qsizetype slash = key.indexOf(u'/');
        if (slash < 0)
            WriteIni(QStringLiteral("Port"), key, value);
        else
            WriteIni(key.left(slash), key.mid(slash + 1), value);
    }
    try {
        if (!d->MakeDatabase()) {
            // MakeDatabase can fail without giving a reason, and an empty error() would tell the
            // test that the server is ready.
            if (d->Error.isEmpty())
                d->Error = QStringLiteral("The database was not made");
            return;
        }
        d->StartServer();
        d->PointClientAtServer();
    } catch (const std::exception &error) {
        d->Error = ErrorText(error);
    }
}

TLiveServer::~TLiveServer()
{
    // The log is read first, while its folder still exists. Each refused text fails the test
    // unless the test has said that it expects them.
    if (!d->RefusedTextsAllowed) {
        for (const QString &line : RefusedClientSqlTexts())
            ADD_FAILURE() << "the server refused a client SQL text: " << line.toStdString();
    }
    // The client disconnects before its server goes away. The globals are restored after both
    // steps, so that changes made during the shut-down are undone as well.
    DM().CloseConnection();
    ClearLoggedInUser();
    d->Container.reset();
    d->Globals.Restore();
}

void TLiveServer::StopServer()
{
    // The container is stopped but kept, so the accessors and the destructor still have an object
    // to work with.
    if (d->Container)
        d->Container->Stop();
}

const QString &TLiveServer::error() const
{
    return d->Error;
}

DbEngine TLiveServer::engine() const
{
    return d->Engine;
}

QString TLiveServer::databaseName() const
{
    return d->Database;
}

quint16 TLiveServer::tcpPort() const
{
    return d->Container ? d->Container->Server().tcpPort() : 0;
}

quint16 TLiveServer::httpPort() const
{
    return d->Container ? d->Container->Server().httpPort() : 0;
}

QString TLiveServer::programFolder() const
{
    return d->Folder.path();
}

QString TLiveServer::AdminName()
{
    return QStringLiteral("Admin");
}

QString TLiveServer::AdminPassword()
{
    return DefaultAdminPassword();
}

bool TLiveServer::Login(const QString &user, const QString &password)
{
    // A login while the client is connected reuses that connection; after Logout the connect step
    // runs again.
    if (!DM().Connected()) {
        // The connect step shows its failure in a message box; here nobody would close it, so
        // its text becomes the raised error instead.
        QString shown;
        // Puts the previous hook back on each way out, including the throw below. The hook refers
        // to shown, which is declared earlier and so outlives it.
        struct HookScope
        {
            ErrorDisplayHook previous;
            ~HookScope() { ExchangeErrorDisplayHook(std::move(previous)); }
        } scope{ExchangeErrorDisplayHook([&shown](const QString &text) { shown += text; })};
        const bool connected = DM().ConnectToServer();
        if (!connected)
            throw Exception(QStringLiteral("The client cannot connect to the live server: ") + shown);
    }
    // Refused credentials return false and leave the connection as it is, so a test can try again.
    // A failed connection or an unanswered database type raises an exception instead.
    if (!LoginUser(user, password))
        return false;
    LoadUserSession(user);
    if (!InitDatabaseType())
        throw Exception(QStringLiteral("The server did not answer its database type"));
    return true;
}

void TLiveServer::Logout()
{
    DM().CloseConnection();
    ClearLoggedInUser();
}

int TLiveServer::AddGroup(const QString &name, int features, const QList<TzSecUsersFormPreviliges> &screens)
{
    TAdminSession session(d->ClientParams(), d->Database);
    // A group is an account with parent 0 and no password. Its features are in the row already, so
    // StoreRights is called just when there are screen rights to store.
    const int id = session.AddAccount(0, name, QString(), features);
    if (!screens.isEmpty())
        session.StoreRights(id, 0, name, features, screens);
    return id;
}

int TLiveServer::AddUser(const QString &name, const QString &password, int groupId, int features,
                         const QList<TzSecUsersFormPreviliges> &screens)
{
    TAdminSession session(d->ClientParams(), d->Database);
    const int id = session.AddAccount(groupId, name, password, features);
    // Called for users even when screens is empty, unlike for groups.
    session.StoreRights(id, groupId, name, features, screens);
    return id;
}

QStringList TLiveServer::QueryRows(const QString &sql, const QVariantList &values) const
{
    // Opens the database directly, without the server, so a test sees what is really stored and
    // needs no login.
    TDbConnection db(ParamsOf(d->Settings));
    const QStringList rows = vhtest::QueryRows(db, sql, values);
    // Vouchers written by such a statement do not pass through the server, so the cash boxes are
    // rebuilt here. The rows were read before that and do not show the rebuild.
    if (vhtest::WritesVouchers(sql))
        RebuildCashBoxes(db);
    return rows;
}

TDbParams TLiveServer::DatabaseParams() const
{
    return ParamsOf(d->Settings);
}

TRpcConnectionParams ClientParamsFor(DbEngine engine, const QString &database, quint16 port)
{
    TAuthUserFields user;
    user.Marker = ClientMarker();
    user.DbName = database;
    user.Mode = QStringLiteral("Exist");
    user.DbKind = QString::fromLatin1(engine == DbEngine::Sqlite ? DbKindAccess : DbKindSqlServer);
    // Built by the client's own function, so the user fields take the form a real client sends.
    // Host and port are then set to the test server's, whatever coLocal chose.
    TRpcConnectionParams params = TDM::ConnectionParams(coLocal, QString(), QString(), user, QString());
    params.host = QStringLiteral("127.0.0.1");
    params.port = port;
    return params;
}

void OpenThroughProvider(TRpcConnection &connection, const QString &sql, TClientDataSet &data)
{
    const QString provider = QStringLiteral("GeneralTable");
    // The server must hold the SQL under this provider name before Open asks for the records. A
    // second call on the same connection gives the name a new statement.
    connection.invoke<bool>("TMethodAdmin.SetProviderSQLEncr", LetterPairEncode(provider), EncodeFreeText(sql),
                            QString());
    TRemoteProvider remote(connection, QStringLiteral("TMethodAdmin"));
    data.SetProvider(&remote);
    data.SetProviderName(provider);
    data.Open();
    // The remote provider lives in this function, so data must let go of it before returning. A
    // caller that wants to apply changes has to set a provider of its own.
    data.SetProvider(nullptr);
}

TzSecUsersFormPreviliges ScreenRight(const QString &key, bool open, bool add, bool edit, bool del)
{
    TzSecUsersFormPreviliges right;
    right.ScreenKey = key;
    right.CanOperate = open;
    right.CanAdd = add;
    right.CanEdit = edit;
    right.CanDel = del;
    return right;
}

const TRpcDispatcher &TLiveServer::Dispatcher() const
{
    // Needs a container, so it may be called just after a set-up that succeeded.
    return d->Container->Server().dispatcher();
}

TRpcConnectionParams TLiveServer::ConnectionParams() const
{
    return d->ClientParams();
}

std::unique_ptr<TRpcConnection> TLiveServer::Connect(const QString &user, const QString &password,
                                                     int callTimeoutMs) const
{
    TRpcConnectionParams params = d->ClientParams();
    // Zero or less keeps the timeout that the connection parameters came with.
    if (callTimeoutMs > 0)
        params.callTimeoutMs = callTimeoutMs;
    auto connection = std::make_unique<TRpcConnection>(params);
    connection->open();
    // Both server classes are told the database separately, and before the login, in the same way
    // as the administrator session does it.
    connection->invoke("TUserSecurity.SetDbName", EncodeFreeText(d->Database));
    connection->invoke("TMethodAdmin.setDbName", EncodeFreeText(d->Database));
    // An empty user skips the login and gives a connection that is open but not logged in, for
    // tests of what the server allows then.
    if (!user.isEmpty()
        && !connection->invoke<bool>("TUserSecurity.Login_User", EncodeFreeText(user), EncodeFreeText(password)))
        throw Exception(QStringLiteral("%1 cannot log in").arg(user));
    return connection;
}

QString TLiveServer::DailyLog() const
{
    return d->Folder.dailyLog();
}

void TLiveServer::AllowRefusedClientSqlTexts()
{
    // Affects the check in the destructor; RefusedClientSqlTexts still returns the lines, so a
    // test can compare them itself.
    d->RefusedTextsAllowed = true;
}

QStringList TLiveServer::RefusedClientSqlTexts() const
{
    QStringList refused;
    const QStringList lines = DailyLog().split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (!line.contains(QStringLiteral("Refused client SQL of user")))
            continue;
        // Of the refusals in the log, those with this reason count, and the reason may be written
        // in English or Arabic. A change to the server's wording has to be made here too, or the
        // destructor's check would find nothing.
        if (line.contains(QStringLiteral("could read differently"))
            || line.contains(QStringLiteral("فقد يقرؤه محركا قواعد البيانات")))
            refused.append(line.trimmed()
                           + (i + 1 < lines.size() ? QStringLiteral(" / ") + lines.at(i + 1).trimmed() : QString()));
    }
    return refused;
}

} // namespace vhtest
