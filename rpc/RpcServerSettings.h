#pragma once

// The settings of the application server's two services (docs/wire.md).

#include "rpc/RpcMessage.h"

#include <QString>

struct TRpcServerSettings
{
    // The address both services listen on; empty: every interface.
    QString listenAddress;
    // 0 picks a free port (see TRpcServer::tcpPort/httpPort).
    quint16 tcpPort = 9000;
    quint16 httpPort = 8000;

    // TLS for both services: the certificate and its private key (PEM files). Off by default.
    bool tls = false;
    QString certificateFile;
    QString privateKeyFile;

    // An HTTP session ends after this long without a call.
    int httpSessionTimeoutMs = 1200000;
    // A TCP connection that has not logged in this long after it opened is closed.
    int loginTimeoutMs = 30000;
    // The largest message either service reads (a TCP frame, an HTTP body).
    qint64 maxMessageSize = rpc::DefaultMaxMessageSize;

    // HTTP: how long a request may take to arrive and its answer to leave, how long an idle
    // connection stays open between requests, and how many requests are served at once (the
    // most threads of the service: it keeps two, and starts more as connections come).
    int httpReadTimeoutMs = 30000;
    int httpWriteTimeoutMs = 30000;
    int httpKeepAliveMs = 5000;
    int httpThreads = 32;
};
