#pragma once

// Where and how a client connects: read from the connection parameter lines the client's
// connection step builds ("CommunicationProtocol=tcp/ip", "HostName=...", "Port=...",
// "URLPath=...", "DSAuthenticationUser=...", "DSAuthenticationPassword=...").

#include "rpc/RpcMessage.h"

#include <QString>
#include <QStringList>

struct TRpcConnectionParams
{
    // "tcp/ip" or "http" (letter case ignored).
    QString protocol = QStringLiteral("tcp/ip");
    QString host = QStringLiteral("localhost");
    // The port the driver uses when the lines name none.
    int port = 211;
    // HTTP only: the route is this path + "/rpc" ("varnhold" gives "/varnhold/rpc").
    QString urlPath;
    // The two authentication texts, sent as they are when the connection opens.
    QString user;
    QString password;

    // Opening the connection (TCP connect, TLS handshake) may take this long.
    int connectTimeoutMs = 15000;
    // A call may wait this long for its answer; 0 waits without limit.
    int callTimeoutMs = 300000;

    // TLS, off by default. The PEM file holds the certificates to trust (the server's own, or
    // the CA that signed it); empty trusts the system's.
    bool tls = false;
    QString caCertificateFile;

    // The largest answer read over TCP.
    qint64 maxMessageSize = rpc::DefaultMaxMessageSize;

    // Reads Name=Value lines (names in any letter case). Besides the names above,
    // "ConnectTimeout" and "CommunicationTimeout" (milliseconds) set the timeouts. Lines it
    // does not know are left alone.
    static TRpcConnectionParams fromLines(const QStringList &lines);

    bool isHttp() const;
    QString httpRoute() const;
};
