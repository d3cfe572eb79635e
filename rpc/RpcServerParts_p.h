#pragma once

// What the server's services share.

#include "core/Server_Stop.h"
#include "rpc/RpcAuthService.h"
#include "rpc/RpcDescriptors.h"
#include "rpc/RpcDispatcher.h"
#include "rpc/RpcServerSettings.h"
#include "rpc/RpcSessionRegistry.h"

struct TRpcServerParts
{
    TRpcServerSettings Settings;
    TRpcDispatcher &Dispatcher;
    TRpcSessionRegistry &Sessions;
    TRpcAuthService &Auth;
    // The server's stop signal: raised first when it stops.
    TStopSignal &Stop;
    // Told whenever a connection closes its descriptor, for the listeners short of one.
    rpc::TDescriptorsFreed &Freed;
};
