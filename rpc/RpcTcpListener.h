#pragma once

// The TCP service: listens (with TLS when the settings ask for it) and keeps a TRpcTcpPeer for
// each connection. Lives on the server's network thread; the peers are its children until
// their login. It accepts on its own socket rather than through QTcpServer, which tries again at
// once, without end, while the system has no descriptor to give a connection: the service
// instead pauses (RpcAcceptPause.h) until a connection of the server closes or its back-off is
// over.

#include "rpc/RpcAcceptPause.h"
#include "rpc/RpcServerParts_p.h"

#include <QObject>
#include <QSslConfiguration>

#include <atomic>
#include <optional>

class QSocketNotifier;
class QTimer;

class TRpcTcpListener : public QObject
{
public:
    explicit TRpcTcpListener(const TRpcServerParts &parts);
    ~TRpcTcpListener() override;

    // Starts listening and returns the port. Raises ERpcListenError with the system's reason,
    // or Exception when the TLS files cannot be read.
    quint16 listen();
    // Stops listening and drops every connection (their sessions end).
    void close();

private:
    void acceptWaiting();
    // A connection accepted: a peer at once, or over TLS once its handshake is done.
    void take(int descriptor);
    // Watches the socket again after a pause.
    void resume();

    const TRpcServerParts &m_parts;
    std::optional<QSslConfiguration> m_tls;
    int m_socket = -1;
    QSocketNotifier *m_notifier = nullptr;
    TRpcAcceptPause m_pause;
    QTimer *m_retry;
    // Whether a connection closed on another thread is to wake the listener: while it is paused.
    std::atomic<bool> m_waiting{false};
    int m_freedWatch = 0;
};
