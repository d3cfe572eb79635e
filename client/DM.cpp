/*
 * Connects the client to its application server and holds what the connection needs.
 * ConnectToServer reads the settings, ConnectionParams turns them into "name=value" lines and then
 * into parameters, and the link opens with those. Both server-method proxies are then made on the
 * link's caller and told which database to use. The ports, the proxies and the data module are
 * shared by the whole process, and the proxies must not outlive the link they were made on. The
 * SQL templates for the provider data sets stand at the end.
 */
#include "client/DM.h"

#include "client/Server_Calls.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "rpc/RpcError.h"

#include <QFile>

int TcpPort = 2012;
int HttpPort = 8081;
// Null until ConnectToServer has got past opening the link, and null again after SetLinkFactory,
// so code that may run earlier has to test it.
std::unique_ptr<TMethodAdminClient> MethodAdminClient;
std::unique_ptr<TUserSecurityClient> UserSecurityClient;

namespace {

const QString kConnection = QStringLiteral("Connection");

// The dialog's site name and password: an ordinary site to the server, which lets a test of the
// connection pass without a stored site of the user's.
const QString kConnectionTestTag = QStringLiteral("Varnhold_Test_Site"); // 18 characters
const QString kConnectionTestPassword = QStringLiteral("Vh_Test_Pass_15"); // 15 characters

// Each call goes back to ReadIni and nothing is cached here, so a changed setting counts from the
// next call.
QString SettingText(const QString &key, const QString &defaultValue)
{
    return ReadIni(kConnection, key, defaultValue).toString();
}

// Serves the trace line only. A type outside the enum is shown as its number, so 7 gives "7".
QString ConnTypeName(int connType)
{
    switch (connType) {
    case coLocal:
        return QStringLiteral("coLocal");
    case coNetwork:
        return QStringLiteral("coNetwork");
    case coWeb:
        return QStringLiteral("coWeb");
    default:
        return QString::number(connType);
    }
}

// Appends two lines and leaves the existing ones alone: "tcp/ip" with 2012 adds
// "CommunicationProtocol=tcp/ip" and "Port=2012". Callers test the port for being above 0 first.
void AddPort(QStringList &params, const char *protocol, int port)
{
    params << QStringLiteral("CommunicationProtocol=") + QLatin1String(protocol)
           << QStringLiteral("Port=") + QString::number(port);
}

} // namespace

QString ClientMarker()
{
    return SettingText(QStringLiteral("ClientMarker"), DefaultClientMarker());
}

QString ClientKey()
{
    return SettingText(QStringLiteral("ClientKey"), DefaultClientKey());
}

QString ConnectionTestTag()
{
    return SettingText(QStringLiteral("ConnectionTestTag"), kConnectionTestTag);
}

QString ConnectionTestPassword()
{
    return SettingText(QStringLiteral("ConnectionTestPassword"), kConnectionTestPassword);
}

// The order matters: the file must exist before its permissions can be set, and they must be set
// before the password goes in, or it would lie for a moment in a file others may read.
void WriteSitePassword(const QString &password)
{
    const QString fileName = AppPaths().IniFileName;
    QFile file(fileName);
    // NewOnly makes the open fail if the file has appeared since the test, where plain WriteOnly
    // would empty it and lose the other settings. A failed open is not reported here;
    // setPermissions then fails on the absent file and raises the exception.
    if (!file.exists() && file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.close();
    // The settings file is rewritten through a new file that keeps these permissions.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Exception(QStringLiteral("Unable to write to %1").arg(fileName));
    // Reached only when the permissions were accepted; after the exception above the stored
    // password is unchanged.
    WriteIni(kConnection, QStringLiteral("Hotel_Password"), LetterPairEncode(password));
}

// The caller and the provider are both built on m_connection, which works because the class
// declares it before them. Members are constructed in declaration order and destroyed in reverse,
// so the connection also goes last.
TRpcServerLink::TRpcServerLink() : m_caller(m_connection), m_provider(m_connection, QStringLiteral("TMethodAdmin"))
{}

void TRpcServerLink::Open(const TRpcConnectionParams &params)
{
    m_connection.setParams(params);
    m_connection.open();
}

// m_conn is made by calling m_linkFactory, so the factory has to stay declared first in the class.
// The link exists from here on but is not open, which lets Connected() and Conn() use m_conn
// without a null test.
TDM::TDM() : m_linkFactory([] { return std::make_unique<TRpcServerLink>(); }), m_conn(m_linkFactory())
{}

void TDM::BuildConnectionParams(QStringList &params, int connType, const QString &host, const QString &path)
{
    // The three texts go into one arg call, which fills the places in a single pass. With chained
    // calls a "%2" inside a host name would be taken for a place marker.
    LogIndent(QStringLiteral("TDM.BuildConnectionParams (TStrings, %1, %2, %3)")
                  .arg(ConnTypeName(connType), SqlQuoted(host), SqlQuoted(path)));
    params.clear();
    switch (connType) {
    case coLocal:
        params << QStringLiteral("HostName=LocalHost");
        // A local connection never turns to HTTP: with TcpPort 0 the list holds the host line
        // alone, even if HttpPort is 8081.
        if (TcpPort > 0)
            AddPort(params, "tcp/ip", TcpPort);
        break;
    case coNetwork:
        // With TcpPort 0 and HttpPort 8081 this gives protocol "http" and port 8081. With both 0
        // no port lines are written and only the host follows.
        if (TcpPort > 0)
            AddPort(params, "tcp/ip", TcpPort);
        else if (HttpPort > 0)
            AddPort(params, "http", HttpPort);
        params << QStringLiteral("HostName=") + host;
        break;
    case coWeb:
        // The preference is the reverse of the network type: with the starting ports 2012 and 8081
        // the internet type takes HTTP on 8081, the network type TCP on 2012.
        if (HttpPort > 0)
            AddPort(params, "http", HttpPort);
        else if (TcpPort > 0)
            AddPort(params, "tcp/ip", TcpPort);
        params << QStringLiteral("HostName=") + host << QStringLiteral("URLPath=") + path;
        break;
    default:
        break;
    }
    // Closes the level opened by LogIndent. Each case leaves by break, so a return added inside
    // the switch would leave the trace indented.
    LogUnindent();
}

TRpcConnectionParams TDM::ConnectionParams(int connType, const QString &host, const QString &path, TAuthUserFields user,
                                           const QString &sitePassword)
{
    QStringList lines;
    BuildConnectionParams(lines, connType, host, path);
    // The fields were passed by value, so the marker goes into this copy and the caller's record
    // stays as it was.
    user.Marker = ClientMarker();
    TAuthPasswordFields password;
    password.Key = ClientKey();
    password.SitePassword = sitePassword;
    // The credentials join the list only after BuildConnectionParams has written its trace line,
    // so the user and password texts do not appear in that line.
    lines << QStringLiteral("DSAuthenticationUser=") + AuthUserFields(user)
          << QStringLiteral("DSAuthenticationPassword=") + AuthPasswordFields(password);
    TRpcConnectionParams params = TRpcConnectionParams::fromLines(lines);
    // Any number other than 0 turns TLS on, not just 1. TLS and the certificate file are set on
    // the parameters directly, after the lines have been parsed.
    params.tls = StrToIntOrZero(SettingText(QStringLiteral("TLS"), QStringLiteral("0"))) != 0;
    params.caCertificateFile = SettingText(QStringLiteral("CACertificate"), QString());
    return params;
}

bool TDM::ConnectToServer()
{
    try {
        // The current value serves as the default, so a missing key leaves the port alone. A port
        // of 0 rules that protocol out in BuildConnectionParams. Both ports must be read before
        // ConnectionParams is called, because it takes them from these globals.
        TcpPort = StrToIntOrZero(SettingText(QStringLiteral("TCP"), QString::number(TcpPort)));
        HttpPort = StrToIntOrZero(SettingText(QStringLiteral("HTTP"), QString::number(HttpPort)));
        TAuthUserFields user;
        // The site name, database name and database kind are stored as letter pairs and must be
        // decoded before use. Host, path and type further down are plain text.
        user.SiteName = LetterPairDecode(SettingText(QStringLiteral("Hotel_Name"), QString()));
        user.DbName = LetterPairDecode(SettingText(QStringLiteral("DatabaseName"), QString()));
        user.Mode = QStringLiteral("Exist");
        user.DbKind = LetterPairDecode(SettingText(QStringLiteral("DBtype"), QString()));
        // An open link is kept as it is, so changed host, port or password settings count only
        // after CloseConnection. The proxies and the database selection below are renewed either
        // way.
        if (!m_conn->IsOpen()) {
            m_conn->Open(ConnectionParams(StrToIntOrZero(SettingText(QStringLiteral("Type"), QStringLiteral("0"))),
                                          SettingText(QStringLiteral("Host"), QString()),
                                          SettingText(QStringLiteral("Path"), QString()), user,
                                          LetterPairDecode(SettingText(QStringLiteral("Hotel_Password"), QString()))));
        }
        // Assigning destroys the previous proxy, so pointers to it kept elsewhere dangle after a
        // reconnect. Go through the global each time.
        UserSecurityClient = std::make_unique<TUserSecurityClient>(m_conn->Caller());
        MethodAdminClient = std::make_unique<TMethodAdminClient>(m_conn->Caller());
        // Both proxies get the same encoded name. It is selected before DoUpgrade, which takes no
        // argument and so depends on that selection.
        const QString dbName = EncodeFreeText(user.DbName);
        UserSecurityClient->SetDbName(dbName);
        MethodAdminClient->setDbName(dbName);
        MethodAdminClient->DoUpgrade();
        // Reached only when no step threw; a failure in SetDbName, setDbName or DoUpgrade ends in
        // the handlers below just as a failed Open does.
        return true;
    } catch (const ERpcError &refusal) {
        // The server answered: it runs, and its reason (a database that does not exist, a wrong
        // site password) is what the user needs.
        ShowErrorText(
            EachLineInItsOwnDirection(LangText(QStringLiteral("الخادم يعمل ولكنه رفض الاتصال:\r\n"),
                                               QStringLiteral("The server is running but refused the connection:\r\n"))
                                      + refusal.message()));
        return false;
    } catch (const Exception &) {
        // Other exceptions end here with a fixed text, and their own message is not shown. Only
        // types derived from Exception are caught; anything else passes on to the caller.
        ShowErrorText(LangText(
            QStringLiteral(
                "فشل فى الاتصال بخادم ادارة الاملاك العقارات   من فضلك تأكد بان الخادم يعمل اولا\r\nاو تأكد من  ان "
                "تعريفات الاتصال بالخادم صحيحة "),
            QStringLiteral(
                "Connection to Quendral Manager  Server Fails,\r\nPlease make sure that Server is running \r\n Or "
                "make sure connection setting is correct")));
        return false;
    }
}

// Closes the link but keeps the object and both proxies, so the globals stay non-null while
// Connected() is false. The next ConnectToServer opens the same link again.
void TDM::CloseConnection()
{
    m_conn->Close();
}

void TDM::SetLinkFactory(TLinkFactory factory)
{
    // The proxies were made on the old link's caller, so they go before the assignment to m_conn
    // destroys that link. The new link is not open, and ConnectToServer has to run before the
    // globals can be used again.
    MethodAdminClient.reset();
    UserSecurityClient.reset();
    m_linkFactory = std::move(factory);
    m_conn = m_linkFactory();
}

TDM &DM()
{
    // Built at the first call, when the constructor also makes the first link. To use another kind
    // of link, call SetLinkFactory before ConnectToServer.
    static TDM dm;
    return dm;
}

// The place of ":P1" decides what a caller may supply. In ParamDS and Lists it follows "List_id
// =" and stands for a value; in Units or Owners it ends the statement and stands for a whole
// clause such as a where. Areas and LeasesList, among others, have no marker.
const QList<QPair<QString, QString>> &ProviderTemplates()
{
    // Entries that list their columns, such as Owners and Estates, do not return a column newly
    // added to the table until it is added here too. Those selecting "*", such as Tenants and
    // Units, pick it up by themselves.
    static const QList<QPair<QString, QString>> templates =
        {
            {QStringLiteral("ParamDS"), QStringLiteral("Select * From ValueListsD where List_id  = :P1")},
            {QStringLiteral("CommonDS"), QStringLiteral("Select * From  CustomFields")},
            {QStringLiteral("SecUser"), QStringLiteral("Select * From secUsers\r\n\r\n:P1")},
            {QStringLiteral("User_log"),
             QStringLiteral(
                 "Select \r\n[secLog].[Log_date] , [secLog].[Log_time] , [secLog].[User_id] , [secLog].[Op_security] , [secLog].[OP_Remarks]\r\n,[secUsers].[User_name]\r\nFrom \r\n[secLog] inner join secUsers on \r\n( SecLog.User_Id=secUsers.User_ID) \r\n\r\n:P1\r\n\r\n")},
            {QStringLiteral("Areas"),
             QStringLiteral(
                 "Select \r\n[Areas].[Area_id] , [Areas].[Area_Code] , [Areas].[Name_a] , [Areas].[Name_e] , [Areas].[Parent_id] , [Areas].[Count_id] , [Areas].[Is_main] , [Areas].[Level_id]\r\nFrom \r\n[Areas]")},
            {QStringLiteral("List_Names"),
             QStringLiteral(
                 "Select \r\n[List_Names].[List_Id] , [List_Names].[Name_a] , [List_Names].[Is_system] , [List_Names].[Name_e] , [List_Names].[Can_Add]\r\nFrom \r\n[List_Names]")},
            {QStringLiteral("Lists"),
             QStringLiteral(
                 "Select \r\n[Lists].[List_Id] , [Lists].[Item_Id] , [Lists].[Name_a] , [Lists].[Name_e] , [Lists].[Can_Del] , [Lists].[Can_Edit]\r\nFrom \r\n[Lists]\r\n\r\nwhere List_id  = :P1")},
            {QStringLiteral("Estate_Types"),
             QStringLiteral(
                 "Select \r\n[Estate_Types].[Type_Id] , [Estate_Types].[Is_active] , [Estate_Types].[Name_a] , [Estate_Types].[Remarks]\r\nFrom \r\n[Estate_Types]\r\n\r\n :P1")},
            {QStringLiteral("Owners"),
             QStringLiteral(
                 "Select \r\n[Owners].[Owner_Id] , [Owners].[Name_a] , [Owners].[Name_e] , [Owners].[Is_active] , [Owners].[Phone_1] , [Owners].[Phone_2] , [Owners].[Phone_3] , [Owners].[Remarks] , [Owners].[User_id]\r\nFrom \r\n[Owners]\r\n\r\n:P1")},
            {QStringLiteral("Tenants"), QStringLiteral("Select \r\n[Tenants].*\r\nFrom \r\n[Tenants]\r\n\r\n:P1")},
            {QStringLiteral("Estates"),
             QStringLiteral(
                 "Select \r\n[Estates].[Estate_id] , [Estates].[Owner_id] , [Estates].[Type_id] , [Estates].[Area_id] , [Estates].[Section] , [Estates].[Address] , [Estates].[Amount] , [Estates].[Joint_date] , [Estates].[Status] , [Estates].[User_id]\r\nFrom \r\n[Estates]\r\n\r\n:P1")},
            {QStringLiteral("Units"), QStringLiteral("Select \r\n[Units].*\r\nFrom \r\n\r\n[Units]\r\n\r\n:P1")},
            {QStringLiteral("Lease"), QStringLiteral("Select \r\n[Lease].*\r\nFrom \r\n[Lease]\r\n\r\n:P1")},
            {QStringLiteral("EstateSearch"),
             QStringLiteral(
                 "Select \r\nEstates.*\r\n,Estate_Types.Name_A ,\r\n[Owners].[Name_a] as OwnerNamA, [Owners].[Name_e] as OwnerNameE\r\n From \r\n (Estates\r\nleft join Estate_Types  \r\n\r\non (Estates.Type_id= Estate_Types.Type_Id))\r\nleft join owners on ([Estates].[Owner_id]=[Owners].[Owner_Id])")},
            {QStringLiteral("GeneralSearch"), QStringLiteral("")},
            {QStringLiteral("LeasesList"),
             QStringLiteral("Select \r\n L.Lease_ID,\r\n L.Trans_date,\r\n L.Estate_id,\r\nL.Tenant_id,\r\n L.Unit_id,\r\n L.Rental_val, \r\n L.[InsuranceCredits] , L.[InsuranceDebits],\r\n T.name_a As TenantNameA,\r\n T.name_e As TenantNameE\r\n \r\n\r\n\r\nFrom\r\n Lease L Left Join Tenants T ON (L.Tenant_id=T.Tenant_id)\r\n \r\n ")},
            {QStringLiteral("Vouchers"), QStringLiteral("select \r\n* \r\nfrom \r\nVouchers\r\n\r\n:P1")},
            {QStringLiteral("Sponsers"), QStringLiteral("Select * from Sponsers")},
            {QStringLiteral("DamageList"), QStringLiteral("Select \r\n[Damages].*\r\nFrom \r\n[Damages]\r\n")},
            {QStringLiteral("CashTransfer"), QStringLiteral("select * \r\nfrom \r\n\r\nCashTransfer\r\n\r\n:P1")},
            {QStringLiteral("CashInsuranceTransfer"),
             QStringLiteral("select * \r\nfrom \r\n\r\nCashInsuranceTransfer\r\n\r\n:P1")},
        };
    return templates;
}
