#pragma once

// The HTTP service: POST requests with a JSON body to any path ending in "/rpc", read and answered
// through cpp-httplib on the service's own threads, at most a set number of connections from one
// client address, each request within its time. A login request makes a session and answers its id in the
// X-Session-Id header; every other request names its session with that header. The calls run
// on the session's thread while the HTTP thread waits for the answer.

#include "rpc/RpcServerParts_p.h"

#include <memory>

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

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
