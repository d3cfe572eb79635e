#pragma once

// What the server's services share.

#include "rpc/RpcAuthService.h"
#include "rpc/RpcDispatcher.h"
#include "rpc/RpcServerSettings.h"
#include "rpc/RpcSessionRegistry.h"

struct TRpcServerParts
{
    TRpcServerSettings Settings;
    TRpcDispatcher &Dispatcher;
    TRpcSessionRegistry &Sessions;
    TRpcAuthService &Auth;
};
