#pragma once

// The application server's side of the wire: the dispatcher with the published classes, the
// TCP service and the HTTP service, started and stopped together.
//
//   TRpcServer server(settings);
//   server.dispatcher().registerClass<TMethodAdmin>("TMethodAdmin").registerMethod(...);
//   server.dispatcher().requireLogin({"SetDbName", "GetVersion", "Login_User", ...});
//   server.setAuthenticator([](const TRpcAuthRequest &r) { ...; return true; });
//   server.start();   // raises ERpcListenError when a port cannot be used
//
// The services run on threads of their own (a network thread for TCP logins, cpp-httplib's
// threads for HTTP, one login thread, and one thread per session that also serves the
// session's TCP connection), so the thread that starts the server need not run an event loop
// for them.

#include "core/Server_Stop.h"
#include "rpc/RpcAuthService.h"
#include "rpc/RpcDispatcher.h"
#include "rpc/RpcServerSettings.h"

#include <memory>

class TRpcServer
{
public:
    explicit TRpcServer(const TRpcServerSettings &settings = TRpcServerSettings());
    // Stops the server.
    ~TRpcServer();
    TRpcServer(const TRpcServer &) = delete;
    TRpcServer &operator=(const TRpcServer &) = delete;

    // Register the classes before start().
    TRpcDispatcher &dispatcher();

    // Set before start(). Without one every login is accepted.
    void setAuthenticator(TRpcAuthenticator authenticator);

    const TRpcServerSettings &settings() const;
    // Takes effect at the next start().
    void setSettings(const TRpcServerSettings &settings);

    // Starts both services. When either cannot start, neither runs and ERpcListenError (or
    // Exception, for unreadable TLS files) is raised.
    void start();
    // Ends every session (calls in progress finish first) and closes both services. It raises
    // the stop signal first, so that every wait of the sessions' calls and of the services ends at
    // once, and lowers it once stopped.
    void stop();
    // The server's one stop signal (core/Server_Stop.h): what waits in the server's work (the
    // answers' turns, HTTP writes, and what the server's code registers: database places,
    // statement turns, the write queue) registers with it to be woken when the server stops.
    TStopSignal &stopSignal();
    bool isRunning() const;

    // The ports in use while running (useful with port 0 in the settings).
    quint16 tcpPort() const;
    quint16 httpPort() const;

    // Sessions that have not ended.
    int sessionCount() const;
    // Sessions with a call in progress: a call's end counts as the session's last use, and comes
    // a moment after its answer has left.
    int sessionsInCall() const;
    // The HTTP connections the service counts against its limits: accepted, and not yet closed by
    // the service (a client's close reaches it a moment later).
    int httpConnectionCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
