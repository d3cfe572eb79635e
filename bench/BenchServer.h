#pragma once

// The settings of a benchmark's in-process server: the loopback address, TCP and HTTP on ports
// the system chooses.

#include "rpc/RpcServer.h"

inline TRpcServerSettings BenchServerSettings()
{
    TRpcServerSettings settings;
    settings.listenAddress = QStringLiteral("127.0.0.1");
    settings.tcpPort = 0;
    settings.httpPort = 0;
    return settings;
}
