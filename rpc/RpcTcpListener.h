#pragma once

// The TCP service: listens (with TLS when the settings ask for it) and keeps a TRpcTcpPeer for
// each connection. Lives on the server's network thread; the peers are its children.

#include "rpc/RpcServerParts_p.h"

#include <QObject>

class QTcpServer;

class TRpcTcpListener : public QObject
{
public:
    explicit TRpcTcpListener(const TRpcServerParts &parts);

    // Starts listening and returns the port. Raises ERpcListenError with the system's reason,
    // or Exception when the TLS files cannot be read.
    quint16 listen();
    // Stops listening and drops every connection (their sessions end).
    void close();

private:
    void acceptPending();
    void acceptFailed();

    const TRpcServerParts &m_parts;
    QTcpServer *m_server = nullptr;
};
