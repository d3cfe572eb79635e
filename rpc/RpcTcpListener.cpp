#include "rpc/RpcTcpListener.h"

#include "rpc/RpcError.h"
#include "rpc/RpcTcpPeer.h"
#include "rpc/RpcTls.h"

#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

TRpcTcpListener::TRpcTcpListener(const TRpcServerParts &parts) : m_parts(parts) {}

quint16 TRpcTcpListener::listen()
{
    const TRpcServerSettings &settings = m_parts.Settings;
    if (settings.tls) {
        auto *server = new QSslServer(this);
        server->setSslConfiguration(rpc::ServerTlsConfiguration(settings.certificateFile, settings.privateKeyFile));
        server->setHandshakeTimeout(settings.loginTimeoutMs);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    // With TLS, newConnection comes before the handshake; this signal comes after it.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &TRpcTcpListener::acceptPending);
    const QHostAddress address = settings.listenAddress.isEmpty() ? QHostAddress(QHostAddress::Any)
                                                                  : QHostAddress(settings.listenAddress);
    if (!m_server->listen(address, settings.tcpPort)) {
        const QString reason = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        throw ERpcListenError(QStringLiteral("TCP"), settings.tcpPort, reason);
    }
    return m_server->serverPort();
}

void TRpcTcpListener::acceptPending()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (socket)
            new TRpcTcpPeer(socket, m_parts, this);
    }
}

void TRpcTcpListener::close()
{
    delete m_server;
    m_server = nullptr;
    const QList<TRpcTcpPeer *> peers = findChildren<TRpcTcpPeer *>(Qt::FindDirectChildrenOnly);
    for (TRpcTcpPeer *peer : peers)
        delete peer;
}
