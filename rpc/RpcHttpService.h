#pragma once

// The HTTP service: POST requests with a JSON body to any path ending in "/rpc". Its readers
// buffer each connection's request without blocking, within its time; a thread of the service
// takes the request once it is whole and answers it through cpp-httplib, within the write timeout.
// Connections are bounded by client address (an IPv6 address by its /64) and in all, with a share
// kept for logged-in sessions. A login request makes a session and answers its id in the
// X-Session-Id header; every other request names its session with that header. The calls run on
// the session's thread, which also writes their answers. Between two requests a connection whose
// last answer came from a session's thread is watched by that thread: a call of the session that
// comes whole in one read runs there at once, with no hand-off between threads; anything else goes
// to the connection's reader as it stands. The service accepts on a thread of its own, which
// pauses while the system has no descriptor to give a connection (RpcAcceptPause.h).

#include "rpc/RpcServerParts_p.h"

#include <functional>
#include <memory>

class TRpcSession;

// For tests, what the service runs at two points of a request: BeforeRequest as a request is
// handled, before anything else (a hook that raises makes the request fail inside the server),
// and BeforeCall on a session's thread just before a call of the session runs there (a hook may
// end the session, as a logout or the idle sweep on another thread may then). TimesChecked runs
// on a reader's thread each time the reader has held every connection it reads against its waits
// (RpcClock.h) and closed or answered those past them, with the reader's number of `readers` and
// the count of the connections it held so (those it reads, or that wait for their next request).
// Empty by default.
struct TRpcHttpTestHooks
{
    std::function<void()> BeforeRequest;
    std::function<void(TRpcSession &)> BeforeCall;
    std::function<void(size_t reader, size_t readers, size_t connections)> TimesChecked;
};
void SetRpcHttpTestHooks(TRpcHttpTestHooks hooks);

class TRpcHttpService
{
public:
    explicit TRpcHttpService(const TRpcServerParts &parts);
    // Stops serving.
    ~TRpcHttpService();
    TRpcHttpService(const TRpcHttpService &) = delete;
    TRpcHttpService &operator=(const TRpcHttpService &) = delete;

    // Binds, starts serving and returns the port. Raises ERpcListenError with the system's
    // reason, or Exception when the TLS files cannot be read.
    quint16 listen();
    // Stops accepting, lets the requests in progress finish and waits for the service's threads.
    void stop();
    // The connections the service counts now: accepted, and not yet closed by the service.
    int connectionCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
