#pragma once

// One client connection of the TCP service, on the service's thread. Its first message must be
// the login; until the login is accepted the connection gets nothing else, and it is closed when
// the login does not come in time. Then each message is a call of the connection's session, run
// on the session's thread; answers and callback notifications come back here to be written.

#include "rpc/RpcAuthService.h"
#include "rpc/RpcFrameReader.h"
#include "rpc/RpcMessage.h"
#include "rpc/RpcServerParts_p.h"

#include <QObject>
#include <QTimer>

#include <memory>

class QTcpSocket;

class TRpcTcpPeer : public QObject
{
    Q_OBJECT

public:
    // Takes the socket. hub lives on the same thread as long as any session may answer; the
    // other threads reach the peer through it.
    TRpcTcpPeer(QTcpSocket *socket, const TRpcServerParts &parts, QObject *hub);
    // Ends the session.
    ~TRpcTcpPeer() override;

    // Writes one message (a frame).
    void send(const QByteArray &message);

private:
    void readFrames();
    void processFrames();
    void handleLogin(const QByteArray &message);
    void loginDone(const QJsonValue &id, const TRpcAuthOutcome &outcome);
    void handleCall(const QByteArray &message);
    // Answers with the error, reports it, and closes the connection once the answer is out.
    void refuse(const QJsonValue &id, TRpcErrorCode code, const QString &message);
    TRpcNotifier notifier();

    QTcpSocket *m_socket;
    const TRpcServerParts &m_parts;
    QObject *m_hub;
    TRpcFrameReader m_reader;
    QTimer m_loginTimer;
    std::shared_ptr<TRpcSession> m_session;
    bool m_loginPending = false;
    bool m_closing = false;
};
