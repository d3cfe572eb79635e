#pragma once

// One client connection of the TCP service. It starts on the service's thread, where its first
// message must be the login; until the login is accepted the connection gets nothing else, and
// it is closed when the login does not come in time. Once logged in, the connection (its socket
// with it) moves to its session's thread: each later message is read, run as a call of the
// session and answered there, and callback notifications are written straight from the call,
// so a call crosses no thread. The session frees the connection when it ends.
//
// Each message is charged to the messages' budget (RpcMessageBudget.h) for the length it
// announces, before its bytes are read, by its owner (the client's address until the session's
// login, then its user), and must come whole within the message timeout from when its first
// bytes were seen; a message refused by the budget, or past its time, is answered with the
// refusal and the connection is cut at once, what came of the message freed.

#include "rpc/RpcAuthService.h"
#include "rpc/RpcClock.h"
#include "rpc/RpcFrameReader.h"
#include "rpc/RpcMessage.h"
#include "rpc/RpcMessageBudget.h"
#include "rpc/RpcServerParts_p.h"

#include <QObject>

#include <deque>
#include <memory>
#include <optional>
#include <utility>

class QTcpSocket;
class QTimer;

class TRpcTcpPeer : public QObject
{
    Q_OBJECT

public:
    // Takes the socket. hub lives on the service's thread as long as a login may answer; the
    // login thread reaches the peer through it.
    TRpcTcpPeer(QTcpSocket *socket, const TRpcServerParts &parts, QObject *hub);
    // Ends the session.
    ~TRpcTcpPeer() override;

    // Writes one message (a frame) and hands it to the system at once. What the message holds
    // (its charge of the answers' memory) is let go of once the socket has written all of it.
    void send(rpc::TMessagePieces message);

private:
    void written(qint64 bytes);
    void readFrames();
    void processFrames();
    // Cuts the connection when the message being read is past its deadline; true then.
    bool messagePastDeadline();
    // Times the message's deadline from now on the server's clock, the timer running until then.
    void armMessageTimer(TRpcClock::time_point now);
    void handleLogin(const QByteArray &message);
    void loginDone(const QJsonValue &id, const TRpcAuthOutcome &outcome);
    void handleCall(const QByteArray &message);
    // True when the message is rpc.logout, which it has then carried out.
    bool isLogout(const QByteArray &message);
    // Answers with the error, reports it (cut short: it comes before the login), and closes the
    // connection once the answer is out.
    void refuse(const QJsonValue &id, TRpcErrorCode code, const QString &message);
    // Answers with the text if the answer goes at once, and cuts the connection: the message
    // being read, its charge and the socket's buffers are let go of now.
    void cut(const QString &message);
    // Whose the connection's messages are now.
    QString messageOwner() const;

    QTcpSocket *m_socket;
    const TRpcServerParts &m_parts;
    QObject *m_hub;
    TRpcFrameReader m_reader;
    // The login's deadline, on the server's clock (RpcClock.h), from the connection's start.
    TRpcClock::time_point m_loginDeadline;
    QTimer *m_loginTimer;
    // The deadline of the message being read, from when its first bytes were seen, on the server's
    // clock (RpcClock.h); none while no message is begun. It is checked when the timer fires and
    // before each read of more bytes.
    std::optional<TRpcClock::time_point> m_messageDeadline;
    QTimer *m_messageTimer;
    rpc::TRpcMessageCharge m_charge;
    // Not owned: the registry keeps the session until its thread has stopped, and the session
    // frees the connection on that thread (a session freed there would wait for itself).
    TRpcSession *m_session = nullptr;
    // Writes callback notifications of the session's calls; one for the connection.
    TRpcNotifier m_notify;
    bool m_loginPending = false;
    bool m_closing = false;
    // The holds of the messages the socket still keeps to write, each with the count of the
    // socket's written bytes at which its message has gone; that count so far.
    std::deque<std::pair<qint64, std::shared_ptr<const void>>> m_sending;
    qint64 m_written = 0;
};
