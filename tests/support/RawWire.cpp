/*
 * Sends bytes exactly as a test wrote them over blocking sockets and cuts the replies into
 * messages by their announced length. RawTcp keeps unread bytes in m_buffer between calls, so
 * frames that arrive together come out one per readMessage. RawHttp uses a new socket for each
 * exchange.
 */
#include "support/RawWire.h"

#include "rpc/RpcMessage.h"
#include "support/RpcTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <gtest/gtest.h>

namespace rpctest {

namespace {

// How long a hand-spoken exchange waits for the server before it takes the silence as the answer:
// long enough for a slow build on a loaded machine, never reached when the server answers.
constexpr int kWaitMs = 5000 * kTimeStretch;
// Limits each single wait in RawHttp, not the whole exchange: every arrival starts it again.
constexpr int kHttpSilenceMs = 3000 * kTimeStretch;

} // namespace

QByteArray Header(quint32 length)
{
    // Header(5) gives the bytes 00 00 00 05. It is separate from Framed so that a test can
    // announce a length its body does not have.
    const quint32 big = qToBigEndian(length);
    return QByteArray(reinterpret_cast<const char *>(&big), 4);
}

QByteArray Framed(const QByteArray &json)
{
    return Header(quint32(json.size())) + json;
}

RawTcp::RawTcp(quint16 port)
{
    m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(m_socket.waitForConnected(kWaitMs));
}

void RawTcp::send(const QByteArray &bytes)
{
    m_socket.write(bytes);
    m_socket.waitForBytesWritten(kWaitMs);
}

void RawTcp::login(const QString &user, const QString &password)
{
    send(Framed(rpc::RequestJson(1, rpc::LoginMethod, {user, password})));
    ASSERT_TRUE(readMessage().value(QStringLiteral("result")).isArray());
}

QJsonObject RawTcp::readMessage()
{
    for (;;) {
        // A frame of length 10 needs 14 bytes in the buffer; until then the part received stays
        // there for the next read.
        if (m_buffer.size() >= 4) {
            const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
            if (m_buffer.size() >= 4 + qsizetype(length)) {
                const QByteArray message = m_buffer.mid(4, length);
                m_buffer.remove(0, 4 + length);
                return QJsonDocument::fromJson(message).object();
            }
        }
        // Silence for the whole wait ends here too, with the same empty object as a closed
        // connection.
        if (!m_socket.waitForReadyRead(kWaitMs))
            return QJsonObject();
        m_buffer.append(m_socket.readAll());
    }
}

bool RawTcp::closedByServer(int timeoutMs)
{
    // The answer comes from the socket's state, so a connection already closed needs no wait. A
    // negative time must be replaced, as Qt would wait without limit.
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.waitForDisconnected(timeoutMs < 0 ? kWaitMs : timeoutMs);
    return m_socket.state() == QAbstractSocket::UnconnectedState;
}

HttpAnswer RawHttp(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(socket.waitForConnected(kWaitMs));
    socket.write(request);
    QByteArray bytes;
    HttpAnswer answer;
    while (socket.waitForReadyRead(kHttpSilenceMs)) {
        bytes.append(socket.readAll());
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end < 0)
            continue;
        // Lowering the case keeps every offset, so the position found also fits bytes. Without the
        // header the body counts as empty.
        const qsizetype lengthAt = bytes.toLower().indexOf("content-length:");
        const qsizetype length = lengthAt < 0
            ? 0
            : bytes.mid(lengthAt + 15, bytes.indexOf("\r\n", lengthAt) - lengthAt - 15).trimmed().toLongLong();
        if (bytes.size() >= end + 4 + length) {
            // In "HTTP/1.1 200 OK" the status starts at offset 9.
            answer.Status = bytes.mid(9, 3).toInt();
            answer.Body = QJsonDocument::fromJson(bytes.mid(end + 4, length)).object();
            break;
        }
    }
    return answer;
}

QByteArray Post(const QByteArray &path, const QByteArray &body, const QByteArray &extraHeaders)
{
    return "POST " + path + " HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

} // namespace rpctest
