#pragma once

// The wire spoken by hand, for tests of what the transports answer to input a client program
// would never send: TCP frames and raw HTTP requests on loopback.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QTcpSocket>

namespace rpctest {

// The 4-byte big-endian length of a TCP frame, and a message framed with it.
QByteArray Header(quint32 length);
QByteArray Framed(const QByteArray &json);

// A TCP client that speaks the framing by hand.
class RawTcp
{
public:
    explicit RawTcp(quint16 port);

    void send(const QByteArray &bytes);
    // Logs in with the texts (the test server's accepted user by default) and expects a result.
    void login(const QString &user = QStringLiteral("good"), const QString &password = QStringLiteral("pw"));
    // The next message, or an empty object when the connection closed first.
    QJsonObject readMessage();
    // The server closed the connection within the time (the wire tests' wait by default).
    bool closedByServer(int timeoutMs = -1);

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
};

// A raw HTTP exchange: the status and body of the answer (status 0 when none came).
struct HttpAnswer
{
    int Status = 0;
    QJsonObject Body;
};
HttpAnswer RawHttp(quint16 port, const QByteArray &request);
// A POST request of the body to the path, with the extra header lines ("Name: value\r\n").
QByteArray Post(const QByteArray &path, const QByteArray &body, const QByteArray &extraHeaders = QByteArray());

} // namespace rpctest
