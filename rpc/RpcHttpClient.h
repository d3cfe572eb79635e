#pragma once

// The client's HTTP transport: POST requests to the connection's route, synchronous on the
// caller's thread, keeping the connection alive between calls. It carries the session id the
// login answer gave on every later request.

#include "rpc/RpcClientTransport_p.h"
#include "rpc/RpcConnectionParams.h"

#include <memory>
#include <string>

namespace httplib {
class ClientImpl;
}

class TRpcHttpClient : public TRpcClientTransport
{
public:
    explicit TRpcHttpClient(const TRpcConnectionParams &params);
    ~TRpcHttpClient() override;

    void connectToServer() override;
    TRpcAnswerText exchange(const QByteArray &request, qint64 id, const NotificationHandler &onNotification) override;
    void disconnect() override;
    void close() override;

    // The clock a connection's idle time is measured by, in milliseconds: the steady clock, or
    // the one given (null: the steady clock again). A test moves it on past half the server's
    // keep-alive instead of waiting that long.
    static void setIdleClock(qint64 (*clock)());

private:
    TRpcConnectionParams m_params;
    std::unique_ptr<httplib::ClientImpl> m_client;
    std::string m_route;
    std::string m_sessionId;
    // How long the server keeps an idle connection (its Keep-Alive header), and since when (by the
    // idle clock) the connection has been idle; -1 when it is not.
    qint64 m_keepAliveMs = 0;
    qint64 m_idleSince = -1;
};
