/*
 * Bundles its own copy of the settings with references to the dispatcher, sessions and
 * authentication, which must outlive it.
 */
#pragma once

// What the server's services share.

#include "platform/rpc/RpcAuthService.h"
#include "platform/rpc/RpcDispatcher.h"
#include "platform/rpc/RpcServerSettings.h"
#include "platform/rpc/RpcSessionRegistry.h"

struct TRpcServerParts
{
    TRpcServerSettings Settings;
    TRpcDispatcher &Dispatcher;
    TRpcSessionRegistry &Sessions;
    TRpcAuthService &Auth;
};
