#include "rpc/RpcTcpPeer.h"

#include "core/Server_Texts.h"
#include "core/Thread_Handover.h"
#include "rpc/RpcLog_p.h"
#include "core/Owner_Turns.h"
#include "rpc/RpcClientAddress.h"

#include <QJsonArray>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>

namespace {

const QString kProtocol = QStringLiteral("tcp/ip");

// What the socket buffers of the bytes that came before the messages' reader takes them: a client
// that sends while its connection is not being read (its login running) is held back by the
// system instead of filling memory.
constexpr qint64 kSocketReadBuffer = 1024 * 1024;

// The milliseconds from now until the deadline on the server's clock, at least one: a timer's
// interval.
int MsLeft(TRpcClock::time_point deadline, TRpcClock::time_point now = TRpcClock::now())
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return int(std::clamp<long long>(left, 1, INT_MAX));
}

} // namespace

TRpcTcpPeer::TRpcTcpPeer(QTcpSocket *socket, const TRpcServerParts &parts, QObject *hub)
    : QObject(hub),
      m_socket(socket),
      m_parts(parts),
      m_hub(hub),
      m_reader(std::min(parts.Settings.maxMessageSize, rpc::MaxLoginMessageSize)),
      m_loginTimer(new QTimer(this)),
      m_messageTimer(new QTimer(this))
{
    m_socket->setParent(this);
    // Finds a client that vanished without closing (a half-open connection).
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QTcpSocket::readyRead, this, &TRpcTcpPeer::readFrames);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &TRpcTcpPeer::written);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    m_loginTimer->setSingleShot(true);
    m_loginDeadline = TRpcClock::now() + std::chrono::milliseconds(m_parts.Settings.loginTimeoutMs);
    connect(m_loginTimer, &QTimer::timeout, this, [this] {
        // Short of the deadline on the server's clock (a timer a little early, a held clock), it
        // waits for what is left.
        if (TRpcClock::now() < m_loginDeadline)
            return m_loginTimer->start(MsLeft(m_loginDeadline));
        m_parts.Dispatcher.reportFrom(m_socket->peerAddress().toString(),
                                      QStringLiteral("No login from %1 within %2 ms; connection closed")
                                          .arg(m_socket->peerAddress().toString())
                                          .arg(m_parts.Settings.loginTimeoutMs));
        m_closing = true;
        m_socket->abort();
        deleteLater();
    });
    m_loginTimer->start(m_parts.Settings.loginTimeoutMs);
    m_socket->setReadBufferSize(kSocketReadBuffer);
    m_reader.setAdmission([this](qint64 announced) {
        return m_charge.take(&m_parts.Dispatcher.messageBudget(), messageOwner(), announced + 4);
    });
    m_messageTimer->setSingleShot(true);
    connect(m_messageTimer, &QTimer::timeout, this, [this] {
        // A timer may fire a little early, and the server's clock may be held: short of the
        // deadline, it waits for what is left.
        if (m_messageDeadline && !messagePastDeadline())
            armMessageTimer(TRpcClock::now());
    });
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &TRpcTcpPeer::readFrames, Qt::QueuedConnection);
}

TRpcTcpPeer::~TRpcTcpPeer()
{
    if (m_session)
        m_session->end();
    // The socket's descriptor closes here rather than with the peer's children, so that a
    // listener waiting for one is told once it is free.
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
    m_parts.Freed.freed();
}

void TRpcTcpPeer::send(rpc::TMessagePieces message)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    std::shared_ptr<const void> hold = std::move(message.Hold);
    rpc::WriteFrame(*m_socket, std::move(message), !m_parts.Settings.tcpTls.on);
    if (hold && m_socket->bytesToWrite() > 0)
        m_sending.emplace_back(m_written + m_socket->bytesToWrite(), std::move(hold));
}

void TRpcTcpPeer::written(qint64 bytes)
{
    m_written += bytes;
    // A socket with nothing left to write has sent every message, whatever the count says.
    const bool drained = m_socket->bytesToWrite() == 0;
    while (!m_sending.empty() && (drained || m_sending.front().first <= m_written))
        m_sending.pop_front();
}

void TRpcTcpPeer::readFrames()
{
    if (m_closing || messagePastDeadline())
        return;
    processFrames();
}

bool TRpcTcpPeer::messagePastDeadline()
{
    if (!m_messageDeadline || !m_reader.started() || TRpcClock::now() < *m_messageDeadline)
        return false;
    cut(SvrText(TSvrText::TheMessageDidNotArriveWhole, m_parts.Settings.messageTimeoutMs));
    return true;
}

void TRpcTcpPeer::armMessageTimer(TRpcClock::time_point now)
{
    m_messageTimer->start(MsLeft(*m_messageDeadline, now));
}

void TRpcTcpPeer::processFrames()
{
    QByteArray message;
    // While the login runs, later messages wait: they are calls of the session it makes.
    while (!m_closing && !m_loginPending) {
        // Read before the bytes: a message's time runs from no later than its first bytes came.
        const TRpcClock::time_point readAt = TRpcClock::now();
        const TRpcFrameReader::Status status = m_reader.read(*m_socket, message);
        if (status == TRpcFrameReader::NeedMore) {
            if (m_reader.started() && !m_messageDeadline && m_parts.Settings.messageTimeoutMs > 0) {
                m_messageDeadline = readAt + std::chrono::milliseconds(m_parts.Settings.messageTimeoutMs);
                armMessageTimer(readAt);
            }
            return;
        }
        if (status == TRpcFrameReader::Refused)
            return cut(m_reader.refusal());
        m_messageDeadline.reset();
        m_messageTimer->stop();
        if (status == TRpcFrameReader::TooLarge) {
            refuse(QJsonValue(), TRpcErrorCode::MessageTooLarge,
                   QStringLiteral("A message of %1 bytes is over the limit of %2 bytes")
                       .arg(m_reader.announcedLength())
                       .arg(m_reader.maxMessageSize()));
            return;
        }
        if (m_session)
            handleCall(message);
        else
            handleLogin(message);
        message = QByteArray();
        m_charge.release();
    }
}

QString TRpcTcpPeer::messageOwner() const
{
    return m_session ? m_session->owner() : BeforeLoginOwner(ClientAddressKey(m_socket->peerAddress().toString()));
}

void TRpcTcpPeer::cut(const QString &message)
{
    m_parts.Dispatcher.reportError(rpc::LogText(message));
    send(rpc::ErrorJson(QJsonValue(), TRpcErrorCode::ServerException, message));
    m_socket->flush();
    m_closing = true;
    m_messageDeadline.reset();
    m_messageTimer->stop();
    m_reader.drop();
    m_charge.release();
    m_socket->abort();
    deleteLater();
}

void TRpcTcpPeer::handleLogin(const QByteArray &message)
{
    rpc::TRpcRequest request;
    TRpcErrorCode code;
    QString error;
    if (!rpc::ParseRequest(message, request, code, error))
        return refuse(request.Id, code, error);
    if (request.Method != rpc::LoginMethod)
        return refuse(request.Id, TRpcErrorCode::NotAuthenticated,
                      SvrTextBoth(TSvrText::TransportMustLogInFirst, rpc::LoginMethod, request.Method));
    if (request.Params.size() != 2 || !request.Params.at(0).isString() || !request.Params.at(1).isString())
        return refuse(request.Id, TRpcErrorCode::InvalidParams,
                      SvrTextBoth(TSvrText::TransportLoginTakesUserAndPassword, rpc::LoginMethod));
    m_loginPending = true;
    const TRpcAuthRequest login{kProtocol, request.Params.at(0).toString(), request.Params.at(1).toString(),
                                m_socket->peerAddress().toString()};
    QPointer<TRpcTcpPeer> self(this);
    QObject *hub = m_hub;
    const QJsonValue id = request.Id;
    m_parts.Auth.authenticate(login, [self, hub, id](TRpcAuthOutcome outcome) {
        QueueCall(hub, [self, id, outcome] {
            if (self)
                self->loginDone(id, outcome);
            else if (outcome.Session)
                outcome.Session->end(); // the client left while its login ran
        });
    });
}

void TRpcTcpPeer::loginDone(const QJsonValue &id, const TRpcAuthOutcome &outcome)
{
    m_loginPending = false;
    if (!outcome.Session) {
        send(rpc::ErrorJson(id, TRpcErrorCode::LoginRefused, outcome.Refusal));
        m_closing = true;
        m_socket->disconnectFromHost();
        return;
    }
    m_loginTimer->stop();
    m_session = outcome.Session.get();
    m_reader.setMaxMessageSize(m_parts.Settings.maxMessageSize);
    QPointer<TRpcTcpPeer> self(this);
    // Called during the session's calls, on the session's thread, where the connection lives.
    m_notify = [self](const QByteArray &message) {
        if (self)
            self->send(message);
    };
    send(rpc::ResultJson(id, QJsonArray{m_session->id()}));
    setParent(nullptr);
    // Messages that came with the login are read on the session's thread: the queued call moves
    // there with the connection. It is queued first because once the connection lives on the
    // session's thread, it may be freed there (the client closed) before adopt() returns here.
    QueueCall(this, [this] { processFrames(); });
    if (!m_session->adopt(this)) {
        // The server is stopping: the session ended while its login ran.
        m_session = nullptr;
        m_closing = true;
        deleteLater();
    }
}

void TRpcTcpPeer::handleCall(const QByteArray &message)
{
    // A session that has ended takes no more calls; the connection closes with it.
    if (m_session->isEnded()) {
        m_closing = true;
        return;
    }
    if (isLogout(message))
        return;
    // The idle time counts for a session not yet logged in, which ends after the pre-login timeout.
    m_session->beginUse();
    m_session->runTask([this, &message] { send(m_parts.Dispatcher.answer(*m_session, message, m_notify)); });
    m_session->endUse();
}

// rpc.logout ends the session at once, as on HTTP: answered, then the connection closes.
bool TRpcTcpPeer::isLogout(const QByteArray &message)
{
    if (!message.contains(rpc::LogoutMethod.toUtf8()))
        return false;
    rpc::TRpcRequest request;
    TRpcErrorCode code;
    QString error;
    if (!rpc::ParseRequest(message, request, code, error) || request.Method != rpc::LogoutMethod)
        return false;
    send(rpc::ResultJson(request.Id, QJsonArray{QJsonValue()}));
    m_closing = true;
    m_session->end();
    m_socket->disconnectFromHost();
    return true;
}

void TRpcTcpPeer::refuse(const QJsonValue &id, TRpcErrorCode code, const QString &message)
{
    // Refusals come before the login: what reaches the log is cut short, and counted by address.
    m_parts.Dispatcher.reportFrom(m_socket->peerAddress().toString(), rpc::LogText(message));
    send(rpc::ErrorJson(id, code, message));
    m_closing = true;
    m_socket->disconnectFromHost();
}
