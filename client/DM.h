#pragma once

// The client's data module: its one connection to the application server, the two server-method
// proxies made on it, the connection settings of the client's settings file and the connect step.
//
// Section [Connection] of the client's settings file:
//   "TCP", "HTTP"  the server's ports (defaults: the current TcpPort and HttpPort)
//   "Type"         0 local machine, 1 network, 2 internet
//   "Host", "Path" the server's host name and, for the internet, its URL path
//   "Hotel_ID", "Hotel_Name", "DatabaseName", "DBtype"  letter-pair encoded
//   "Hotel_Password"  letter-pair encoded; the file is made readable by its owner only before
//                  it is written, since letter pairs hide nothing
//   "TLS"          1 to reach the server over TLS; "CACertificate" then names the PEM file of the
//                  certificates to trust (empty: the system's)
//   "ClientMarker", "ClientKey", "ConnectionTestTag", "ConnectionTestPassword"  the fixed texts
//                  the client shows the server (defaults: the shared built-in values)

#include "client/MethodAdminClient.h"
#include "client/UserSecurityClient.h"
#include "core/Common_Types.h"
#include "rpc/RpcConnection.h"
#include "rpc/RemoteProvider.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The connection types of the settings.
enum TConnectionType {
    coLocal = 0,
    coNetwork = 1,
    coWeb = 2,
};

// The current server ports; the connect step and the connection dialog read and write them.
extern int TcpPort; // 2012 at start
extern int HttpPort; // 8081 at start

// The proxies of the last connect step (null before it). A later connect step replaces both.
extern std::unique_ptr<TMethodAdminClient> MethodAdminClient;
extern std::unique_ptr<TUserSecurityClient> UserSecurityClient;

// How the data module and the connection dialog reach the server: a connection that opens with
// the parameters, calls server methods and serves client data sets from the server's named
// providers of "TMethodAdmin".
class TServerLink
{
public:
    virtual ~TServerLink() = default;
    // Raises the connection's failure or the server's refusal (Exception).
    virtual void Open(const TRpcConnectionParams &params) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual TServerMethodCaller &Caller() = 0;
    virtual IDataProvider &Provider() = 0;
};

// The link over the wire.
class TRpcServerLink : public TServerLink
{
public:
    TRpcServerLink();
    void Open(const TRpcConnectionParams &params) override;
    void Close() override { m_connection.close(); }
    bool IsOpen() const override { return m_connection.isOpen(); }
    TServerMethodCaller &Caller() override { return m_caller; }
    IDataProvider &Provider() override { return m_provider; }

private:
    TRpcConnection m_connection;
    TRpcMethodCaller m_caller;
    TRemoteProvider m_provider;
};

// The fixed texts the client shows the server, from the settings file.
QString ClientMarker();
QString ClientKey();
QString ConnectionTestTag();
QString ConnectionTestPassword();

// Writes the site password to the settings file, made readable by its owner only first.
void WriteSitePassword(const QString &password);

class TDM
{
public:
    using TLinkFactory = std::function<std::unique_ptr<TServerLink>()>;

    TDM();

    // Clears the list and fills it with the lines of the connection type:
    //   local:    "HostName=LocalHost", then when TcpPort > 0 "CommunicationProtocol=tcp/ip" and
    //             "Port=<TcpPort>";
    //   network:  TCP when TcpPort > 0, else HTTP when HttpPort > 0; then "HostName=<Host>";
    //   internet: HTTP when HttpPort > 0, else TCP when TcpPort > 0; then "HostName=<Host>" and
    //             "URLPath=<Path>";
    //   any other type: nothing.
    // Writes the trace line "TDM.BuildConnectionParams (TStrings, <type>, '<Host>', '<Path>')".
    static void BuildConnectionParams(QStringList &params, int connType, const QString &host, const QString &path);

    // The parameters of a connection of the type: the lines above, the user text of the fields
    // (with the client's marker) and the password text (the client's key and the site
    // password), and the settings' TLS choice.
    static TRpcConnectionParams ConnectionParams(int connType, const QString &host, const QString &path,
                                                 TAuthUserFields user, const QString &sitePassword);

    // Reads the settings, opens the connection (unless it is open already), makes a new pair of
    // proxies on it and selects the database: TUserSecurity.SetDbName, TMethodAdmin.setDbName,
    // TMethodAdmin.DoUpgrade. False, after showing the connection failure message, when any of
    // it fails.
    bool ConnectToServer();

    // The connection; it is the remote server of every provider data set (Provider()).
    TServerLink &Conn() { return *m_conn; }
    bool Connected() const { return m_conn->IsOpen(); }
    void CloseConnection();

    // Makes a new link of the kind the data module uses (the connection dialog tests with its own).
    std::unique_ptr<TServerLink> NewLink() const { return m_linkFactory(); }
    // Replaces how links are made and drops the current connection and proxies.
    void SetLinkFactory(TLinkFactory factory);

private:
    TLinkFactory m_linkFactory;
    std::unique_ptr<TServerLink> m_conn;
};

// The client's data module, made at first use.
TDM &DM();

// The 21 SQL templates of the provider data sets: (key, SQL), ":P1" marking the caller's clause.
const QList<QPair<QString, QString>> &ProviderTemplates();
