/*
 * Carries one call at a time over a socket, plain or TLS, blocking the caller until the answer
 * comes. connectToServer() must succeed first; exchange() then writes the request and reads
 * messages until one answers it, handing notifications to the caller's handler on the way. One
 * deadline spans the writing and all the reading of a call. A lost connection, a timeout or an
 * unusable answer drops the socket and raises ERpcConnectionError, and nothing here reconnects by
 * itself.
 */
#include "rpc/RpcTcpClient.h"

#include "rpc/RpcClientTexts_p.h"
#include "rpc/RpcError.h"
#include "rpc/RpcMessage.h"
#include "rpc/RpcTls.h"

#include <QJsonDocument>
#include <QSslSocket>

namespace {

// Zero or a negative time means no limit.
QDeadlineTimer DeadlineAfter(int milliseconds)
{
    return milliseconds > 0 ? QDeadlineTimer(milliseconds) : QDeadlineTimer(QDeadlineTimer::Forever);
}

// The socket's wait functions take -1 as "no limit", so a deadline that has passed must come out
// as 0, never below.
int Remaining(const QDeadlineTimer &deadline)
{
    return deadline.isForever() ? -1 : int(std::max<qint64>(0, deadline.remainingTime()));
}

// A failed handshake can leave several certificate errors, joined here; a connection that failed
// for another reason has none, and the socket's own error is given.
QString SslErrorsText(const QSslSocket &socket)
{
    QStringList texts;
    for (const QSslError &error : socket.sslHandshakeErrors())
        texts.append(error.errorString());
    return texts.isEmpty() ? socket.errorString() : texts.join(QStringLiteral("; "));
}

} // namespace

// The server's answers are read into an array of the length each announces: the server is the
// peer the client chose, and its large answers (data packets) then land where they are read.
TRpcTcpClient::TRpcTcpClient(const TRpcConnectionParams &params)
    : m_params(params),
      m_reader(params.maxMessageSize, TRpcFrameReader::WholeAtOnce)
{}

TRpcTcpClient::~TRpcTcpClient() = default;

void TRpcTcpClient::connectToServer()
{
    disconnect();
    // A new reader, so that nothing of a message half read on the former connection is taken for
    // the start of one on this connection.
    m_reader = TRpcFrameReader(m_params.maxMessageSize, TRpcFrameReader::WholeAtOnce);
    m_socket = std::make_unique<QSslSocket>();
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    bool ok = false;
    if (m_params.tls) {
        // A certificate file that cannot be used is reported as a failure to connect, so the
        // caller has one kind of exception to handle.
        try {
            m_socket->setSslConfiguration(rpc::ClientTlsConfiguration(m_params.caCertificateFile));
        } catch (const Exception &e) {
            throw ERpcConnectionError(rpc::CannotConnectText(m_params.host, m_params.port, e.message()));
        }
        m_socket->connectToHostEncrypted(m_params.host, quint16(m_params.port));
        ok = m_socket->waitForEncrypted(m_params.connectTimeoutMs);
    } else {
        m_socket->connectToHost(m_params.host, quint16(m_params.port));
        ok = m_socket->waitForConnected(m_params.connectTimeoutMs);
    }
    if (!ok) {
        // The reason is taken before disconnect() destroys the socket that holds it.
        const QString reason = m_params.tls ? SslErrorsText(*m_socket) : m_socket->errorString();
        disconnect();
        throw ERpcConnectionError(rpc::CannotConnectText(m_params.host, m_params.port, reason));
    }
}

// Drops the connection at once, without waiting for unsent bytes; harmless when there is no
// socket.
void TRpcTcpClient::disconnect()
{
    if (m_socket)
        m_socket->abort();
    m_socket.reset();
}

void TRpcTcpClient::failWaiting(const QDeadlineTimer &deadline)
{
    // Read before disconnect(), which leaves no socket to ask. A socket still connected with the
    // deadline passed means the server was silent; every other case is reported as a lost
    // connection.
    const bool connected = m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
    disconnect();
    if (connected && deadline.hasExpired())
        throw ERpcConnectionError(rpc::NoAnswerText(m_params.callTimeoutMs));
    throw ERpcConnectionError(rpc::ConnectionLostText());
}

void TRpcTcpClient::write(const QByteArray &message, const QDeadlineTimer &deadline)
{
    // Only what the system cannot take at once (a large message) is waited for.
    rpc::WriteFrame(*m_socket, message, !m_params.tls);
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(Remaining(deadline)))
            failWaiting(deadline);
    }
}

// The reader is tried before each wait: a message that came along with an earlier one is already
// in the socket's buffer, and waiting for new data first could block although the answer is there.
QByteArray TRpcTcpClient::readMessage(const QDeadlineTimer &deadline)
{
    QByteArray message;
    for (;;) {
        switch (m_reader.read(*m_socket, message)) {
        case TRpcFrameReader::Ready:
            return message;
        case TRpcFrameReader::Refused: // no admission is set: every length that fits is read
        case TRpcFrameReader::TooLarge:
            disconnect();
            throw ERpcConnectionError(rpc::BadAnswerText(QStringLiteral("%1 bytes, over the limit of %2")
                                                             .arg(m_reader.announcedLength())
                                                             .arg(m_params.maxMessageSize)));
        case TRpcFrameReader::NeedMore:
            // The reader took all the socket had.
            if (!m_socket->waitForReadyRead(Remaining(deadline)))
                failWaiting(deadline);
            break;
        }
    }
}

TRpcAnswerText TRpcTcpClient::exchange(const QByteArray &request, qint64 id, const NotificationHandler &onNotification)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        disconnect();
        throw ERpcConnectionError(rpc::ConnectionLostText());
    }
    const QDeadlineTimer deadline = DeadlineAfter(m_params.callTimeoutMs);
    write(request, deadline);
    for (;;) {
        TRpcAnswerText message;
        message.Text = readMessage(deadline);
        if (!message.ReadMembers() || message.Members.isEmpty()) {
            disconnect();
            throw ERpcConnectionError(rpc::BadAnswerText(QStringLiteral("not a JSON object")));
        }
        // A message with a method is a notification, not the answer. Reading goes on under the
        // same deadline, so time spent in the handler counts against the call.
        if (!message.Member(u"method").isNull()) {
            if (onNotification)
                onNotification(QJsonDocument::fromJson(message.Text).object());
            continue;
        }
        // An answer with another id belongs to a call given up on (a callback raised): skip it.
        const QJsonValue answerId = message.MemberValue(u"id");
        // An answer with a null id is taken as this call's too, since it names no other call. With
        // id 8, an answer to 7 is passed over and the next message is read.
        if (answerId.toInteger(-1) == id || answerId.isNull())
            return message;
    }
}
