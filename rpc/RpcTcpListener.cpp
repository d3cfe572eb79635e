/*
 * Accepts TCP connections from the event loop and makes a TRpcTcpPeer of each, after the handshake
 * when TLS is on. listen() opens the port and sets a notifier on it; acceptWaiting() passes each
 * new descriptor to take(). When the system refuses to accept, the notifier is switched off until
 * the retry timer or a notice from Freed leads to resume(). close() ends all of this and deletes
 * the connections the listener still owns.
 */
#include "rpc/RpcTcpListener.h"

#include "core/Thread_Handover.h"

#include "rpc/RpcError.h"
#include "rpc/RpcTcpPeer.h"
#include "rpc/RpcTls.h"

#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTcpServer>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

// The lambda refers to the caller's parts, which must therefore outlive its use by m_pause.
TRpcTcpListener::TRpcTcpListener(const TRpcServerParts &parts)
    : m_parts(parts),
      m_pause(QStringLiteral("TCP"), [&parts](const QString &line) { parts.Dispatcher.reportError(line); }),
      m_retry(new QTimer(this))
{
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &TRpcTcpListener::resume);
}

TRpcTcpListener::~TRpcTcpListener()
{
    close();
}

quint16 TRpcTcpListener::listen()
{
    const TRpcServerSettings &settings = m_parts.Settings;
    if (settings.tcpTls.on)
        m_tls = rpc::ServerTlsConfiguration(settings.tcpTls.certificateFile, settings.tcpTls.privateKeyFile);
    // Qt binds (its reasons for a port that cannot be used are the ones the server's texts
    // know); the service keeps the listening socket and accepts on it itself.
    QTcpServer binder;
    const QHostAddress address = settings.listenAddress.isEmpty() ? QHostAddress(QHostAddress::Any)
                                                                  : QHostAddress(settings.listenAddress);
    if (!binder.listen(address, settings.tcpPort))
        throw ERpcListenError(QStringLiteral("TCP"), settings.tcpPort, binder.errorString());
    // The duplicate keeps the port listening after the binder closes its own descriptor;
    // close-on-exec keeps it out of programs the server starts.
    m_socket = ::fcntl(int(binder.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (m_socket < 0)
        throw ERpcListenError(QStringLiteral("TCP"), settings.tcpPort, qt_error_string(errno));
    // Asked before the binder closes, after which it no longer knows the port; with tcpPort 0 this
    // is the one the system chose.
    const quint16 port = binder.serverPort();
    binder.close();
    m_notifier = new QSocketNotifier(qintptr(m_socket), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TRpcTcpListener::acceptWaiting);
    m_freedWatch = m_parts.Freed.watch([this] {
        if (m_waiting)
            QueueCall(this, [this] { resume(); });
    });
    return port;
}

void TRpcTcpListener::acceptWaiting()
{
    // The last callback tells whether the listener is still open: close() sets m_notifier to null.
    const rpc::TAcceptEnd end = rpc::AcceptWaiting(
        m_socket,
        [this](int descriptor) {
            m_pause.accepted();
            take(descriptor);
        },
        [this] { return m_notifier != nullptr; });
    if (end != rpc::TAcceptEnd::Refused)
        return;
    // Taken first, before another call can change errno.
    const QString reason = qt_error_string(errno);
    // The refused connection still waits in the queue, so an enabled notifier would fire again at
    // once and keep the event loop busy.
    m_notifier->setEnabled(false);
    m_waiting = true;
    m_retry->start(m_pause.failed(reason));
}

void TRpcTcpListener::take(int descriptor)
{
    if (!m_tls) {
        auto *socket = new QTcpSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            ::close(descriptor);
            return;
        }
        new TRpcTcpPeer(socket, m_parts, this);
        return;
    }
    // As the listener's child, a socket still in its handshake is found and deleted by close().
    auto *socket = new QSslSocket(this);
    socket->setSslConfiguration(*m_tls);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(descriptor);
        return;
    }
    // The handshake has the login's time; a connection that fails it, or leaves, goes.
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, &QAbstractSocket::abort);
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::encrypted, this, [this, socket, deadline] {
        // The handshake's arrangements are undone before the peer takes over: the timer would
        // abort the working connection when the login time ran out, and the deleteLater would
        // destroy the socket at its disconnection whatever the peer was doing with it.
        delete deadline;
        QObject::disconnect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        QObject::disconnect(socket, &QSslSocket::encrypted, this, nullptr);
        new TRpcTcpPeer(socket, m_parts, this);
    });
    deadline->start(m_parts.Settings.loginTimeoutMs);
    socket->startServerEncryption();
}

// The timer and the Freed notice may both lead here: the first to come resumes and the second
// finds nothing paused. A call arriving after close() finds no notifier and does nothing.
void TRpcTcpListener::resume()
{
    if (!m_notifier || !m_pause.isPaused())
        return;
    m_waiting = false;
    m_retry->stop();
    m_pause.resume();
    m_notifier->setEnabled(true);
}

// May run more than once, as the destructor calls it too, so each field is reset to its empty
// value.
void TRpcTcpListener::close()
{
    if (m_freedWatch)
        m_parts.Freed.unwatch(m_freedWatch);
    m_freedWatch = 0;
    m_waiting = false;
    m_retry->stop();
    // The notifier goes before the descriptor is closed, so that it never watches a closed number
    // or one the system has given to something else.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    // The peers, and the connections still in their TLS handshake.
    const QList<QObject *> children = this->children();
    for (QObject *child : children) {
        if (child != m_retry)
            delete child;
    }
}
