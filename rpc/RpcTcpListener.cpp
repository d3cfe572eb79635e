#include "rpc/RpcTcpListener.h"

#include "rpc/RpcError.h"
#include "rpc/RpcTcpPeer.h"
#include "rpc/RpcTls.h"

#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr int kAcceptRetryMs = 100;

} // namespace

TRpcTcpListener::TRpcTcpListener(const TRpcServerParts &parts) : m_parts(parts)
{}

quint16 TRpcTcpListener::listen()
{
    const TRpcServerSettings &settings = m_parts.Settings;
    if (settings.tcpTls.on) {
        auto *server = new QSslServer(this);
        server->setSslConfiguration(
            rpc::ServerTlsConfiguration(settings.tcpTls.certificateFile, settings.tcpTls.privateKeyFile));
        server->setHandshakeTimeout(settings.loginTimeoutMs);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    // With TLS, newConnection comes before the handshake; this signal comes after it.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &TRpcTcpListener::acceptPending);
    connect(m_server, &QTcpServer::acceptError, this, &TRpcTcpListener::acceptFailed);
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

// QTcpServer stops accepting for good after an error other than a passing one, such as running
// out of descriptors; the service tries again shortly instead of taking no more connections.
void TRpcTcpListener::acceptFailed()
{
    if (!m_server)
        return;
    m_parts.Dispatcher.reportError(
        QStringLiteral("The TCP service could not accept a connection: %1").arg(m_server->errorString()));
    QTimer::singleShot(kAcceptRetryMs, this, [this] {
        if (m_server)
            m_server->resumeAccepting();
    });
}

void TRpcTcpListener::close()
{
    delete m_server;
    m_server = nullptr;
    const QList<TRpcTcpPeer *> peers = findChildren<TRpcTcpPeer *>(Qt::FindDirectChildrenOnly);
    for (TRpcTcpPeer *peer : peers)
        delete peer;
}
