#pragma once

// The settings of the application server's two services (docs/wire.md).

#include "core/Server_Limits.h"
#include "rpc/RpcMessage.h"
#include "rpc/RpcMessageBudget.h"
#include "rpc/RpcPartBudget.h"

#include <QString>

#include <functional>

// TLS of one service: on with the certificate and its private key (PEM files).
struct TRpcTlsSettings
{
    bool on = false;
    QString certificateFile;
    QString privateKeyFile;
};

struct TRpcServerSettings
{
    // The address both services listen on; empty: every interface.
    QString listenAddress;
    // 0 picks a free port (see TRpcServer::tcpPort/httpPort).
    quint16 tcpPort = 9000;
    quint16 httpPort = 8000;

    // TLS of each service, off by default. A certificate or key that cannot be used stops the
    // start (TRpcServer::start raises Exception with the file and reason).
    TRpcTlsSettings tcpTls;
    TRpcTlsSettings httpTls;

    // An HTTP session ends after this long without a call.
    int httpSessionTimeoutMs = ServerLimitDefaultMs(TServerLimit::HttpSessionTimeout);
    // A TCP connection that has not logged in this long after it opened is closed.
    int loginTimeoutMs = ServerLimitDefaultMs(TServerLimit::LoginTimeout);
    // The largest message either service reads (a TCP frame, an HTTP body).
    qint64 maxMessageSize = rpc::DefaultMaxMessageSize;

    // HTTP: the service's reader buffers each request before a thread takes it. How long it waits
    // for the next bytes of a request (its head or its body; a TLS handshake's whole), how long a
    // request's head and body may take together from its first byte, how long an answer may take
    // to leave from its first byte (a client that does not read it loses its connection, and the
    // thread is freed), how long an idle connection stays open between requests, how many
    // requests run at once (the most threads of the service: it keeps two, and starts more as
    // requests come), how many connections one client address may have open (an IPv6 address
    // counted by its /64; 0: no limit), and how many connections may be open in all (0: no limit),
    // of which this percentage is kept for connections whose requests name a logged-in session.
    int httpReadTimeoutMs = ServerLimitDefaultMs(TServerLimit::HttpReadTimeout);
    int httpWriteTimeoutMs = ServerLimitDefaultMs(TServerLimit::HttpWriteTimeout);
    int httpRequestTimeoutMs = ServerLimitDefaultMs(TServerLimit::HttpRequestTimeout);
    int httpKeepAliveMs = ServerLimitDefaultMs(TServerLimit::HttpKeepAlive);
    int httpThreads = int(ServerLimitDefault(TServerLimit::HttpThreads));
    int httpConnectionsPerAddress = int(ServerLimitDefault(TServerLimit::HttpConnectionsPerAddress));
    int httpConnections = int(ServerLimitDefault(TServerLimit::HttpConnections));
    int httpSessionConnectionsPercent = int(ServerLimitDefault(TServerLimit::HttpSessionConnectionsPercent));

    // Sessions: the most at once (either transport), the most from one address (logged in or
    // not; an IPv6 address counted by its /64), the most not yet logged in (past the transport's login but not the
    // server's login method, counted only with a login gate) in all and from one address, and how long one not yet
    // logged in lives without a call. A login over a limit is refused; the sessions already open go on. 0: no limit.
    int maxSessions = int(ServerLimitDefault(TServerLimit::MaxSessions));
    int maxSessionsPerAddress = int(ServerLimitDefault(TServerLimit::MaxSessionsPerAddress));
    int maxPreLoginSessions = int(ServerLimitDefault(TServerLimit::MaxPreLoginSessions));
    int maxPreLoginSessionsPerAddress = int(ServerLimitDefault(TServerLimit::MaxPreLoginSessionsPerAddress));
    int preLoginTimeoutMs = ServerLimitDefaultMs(TServerLimit::PreLoginTimeout);
    // Descriptors (sockets, files) kept free below the process's limit for logins: a new
    // session that would eat into them is refused, unless it comes to log in (one at a time
    // per address, down to a quarter of the reserve; TRpcSessionLimits). descriptorsPromised
    // (none when empty) tells what the server's database connections may still open; it counts
    // as in use.
    int descriptorReserve = int(ServerLimitDefault(TServerLimit::DescriptorReserve));
    std::function<int()> descriptorsPromised;

    // The unused rpc.putPart parts of all sessions together: characters in memory, bytes spooled
    // to disk, and the free disk space spooling leaves (RpcPartBudget.h). 0: no bound. Of each
    // total, the sessions of one user get at most this percentage together (0 or 100: no share).
    qint64 partsInMemoryTotal = rpc::DefaultPartsInMemoryTotal;
    qint64 partsOnDiskTotal = rpc::DefaultPartsOnDiskTotal;
    qint64 spoolFreeDiskFloor = rpc::DefaultSpoolFreeDiskFloor;
    int partsUserSharePercent = rpc::DefaultOwnerSharePercent;

    // The messages being read, both transports together (RpcMessageBudget.h): the bytes they may
    // announce at once (0: no total), the percentage of it one user (before a login, one client
    // address) may hold at most (0 or 100: the share rule alone), and how long a TCP message's
    // bytes may take from its first one (an HTTP request's: httpRequestTimeoutMs; 0 or less: no
    // deadline).
    qint64 messagesMemoryTotal = rpc::DefaultMessagesMemoryTotal;
    int messageSharePercent = rpc::DefaultMessageSharePercent;
    int messageTimeoutMs = rpc::DefaultMessageTimeoutMs;
};
