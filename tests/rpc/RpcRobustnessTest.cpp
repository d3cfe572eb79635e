// Bad input on both ports: each gets an error answer or a closed connection, and the server
// goes on serving.

#include "rpc/RpcHttpClient.h"
#include "support/RawWire.h"
#include "support/RpcTestSupport.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace rpctest;

namespace {

constexpr qint64 kLimit = 1024 * 1024;
constexpr int kLoginTimeoutMs = 300;

// Short waits for what a client sends. The cases that use them hold the server's clock
// (HeldDeadlineClock): a login is never late however slowly the machine runs them, and one that
// does not come ends where a case moves the clock.
TRpcServerSettings StrictSettings()
{
    TRpcServerSettings settings = TestSettings();
    settings.maxMessageSize = kLimit;
    settings.loginTimeoutMs = kLoginTimeoutMs;
    settings.httpReadTimeoutMs = 1000;
    return settings;
}

int ErrorCode(const QJsonObject &answer)
{
    return answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt();
}

TEST(RpcRobustnessTest, BadTcpInputBeforeLoginClosesTheConnection)
{
    HeldDeadlineClock clock;
    TTestServer server(StrictSettings());
    const struct
    {
        const char *name;
        QByteArray bytes;
        TRpcErrorCode code; // the error answered before the close; 0: none
    } cases[] = {
        {"HTTP text on the TCP port", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", TRpcErrorCode::MessageTooLarge},
        {"frame over the limit", Header(quint32(kLimit + 1)) + QByteArray(100, 'x'), TRpcErrorCode::MessageTooLarge},
        {"frame over the login limit", Header(quint32(rpc::MaxLoginMessageSize + 1)), TRpcErrorCode::MessageTooLarge},
        {"malformed JSON", Framed("{\"jsonrpc\":"), TRpcErrorCode::ParseError},
        {"empty frame", Header(0), TRpcErrorCode::ParseError},
        {"call before login", Framed(rpc::RequestJson(1, QStringLiteral("TTestService.GetVersion"), {})),
         TRpcErrorCode::NotAuthenticated},
        {"login without texts", Framed(rpc::RequestJson(1, rpc::LoginMethod, {1, 2})), TRpcErrorCode::InvalidParams},
        {"truncated frame, then silence", Header(100) + QByteArray(10, 'x'), TRpcErrorCode(0)},
        {"nothing at all", QByteArray(), TRpcErrorCode(0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RawTcp raw(server.port(Transport::Tcp));
        raw.send(c.bytes);
        if (c.code == TRpcErrorCode(0)) {
            // No login comes: the connection ends at the login's deadline from its start, whenever
            // the server took it.
            EXPECT_TRUE(WaitUntil([&] {
                clock.moveOn(kLoginTimeoutMs);
                return raw.closedByServer(50);
            }));
        }
        const QJsonObject answer = raw.readMessage();
        EXPECT_EQ(ErrorCode(answer), int(c.code));
        EXPECT_TRUE(raw.closedByServer());
    }
    EXPECT_EQ(server.server().sessionCount(), 0);
    EXPECT_EQ(server.connect(Transport::Tcp)->invoke<QString>(QStringLiteral("TTestService.Echo"), "ok"),
              QStringLiteral("ok"));
}

TEST(RpcRobustnessTest, BadTcpMessagesOfASessionAreAnsweredAndTheSessionGoesOn)
{
    HeldDeadlineClock clock;
    TTestServer server(StrictSettings());
    RawTcp raw(server.port(Transport::Tcp));
    raw.login();
    const struct
    {
        const char *name;
        QByteArray json;
        TRpcErrorCode code;
    } cases[] = {
        {"malformed JSON", "{\"id\":2,", TRpcErrorCode::ParseError},
        {"not an object", "[1,2]", TRpcErrorCode::InvalidRequest},
        {"no id", R"({"jsonrpc":"2.0","method":"TTestService.GetVersion","params":[]})", TRpcErrorCode::InvalidRequest},
        {"params not an array", R"({"jsonrpc":"2.0","id":3,"method":"TTestService.Echo","params":{"a":1}})",
         TRpcErrorCode::InvalidRequest},
        {"unknown method", R"({"jsonrpc":"2.0","id":4,"method":"Nope","params":[]})", TRpcErrorCode::MethodNotFound},
        {"wrong count", R"({"jsonrpc":"2.0","id":5,"method":"TTestService.Echo","params":[]})",
         TRpcErrorCode::InvalidParams},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        raw.send(Framed(c.json));
        EXPECT_EQ(ErrorCode(raw.readMessage()), int(c.code));
    }
    raw.send(Framed(rpc::RequestJson(9, QStringLiteral("TTestService.Echo"), {QStringLiteral("still")})));
    const QJsonObject answer = raw.readMessage();
    EXPECT_EQ(answer.value(QStringLiteral("id")).toInt(), 9);
    EXPECT_EQ(answer.value(QStringLiteral("result")).toArray().at(0).toString(), QStringLiteral("still"));

    // A frame over the limit cannot be skipped safely: answered, then closed.
    raw.send(Header(quint32(kLimit + 1)));
    EXPECT_EQ(ErrorCode(raw.readMessage()), int(TRpcErrorCode::MessageTooLarge));
    EXPECT_TRUE(raw.closedByServer());
    EXPECT_TRUE(WaitUntil([&] { return server.server().sessionCount() == 0; }));
}

// rpc.logout ends a TCP session at once: answered, the connection closed, the session gone.
TEST(RpcRobustnessTest, LogoutEndsATcpSession)
{
    HeldDeadlineClock clock;
    TTestServer server(StrictSettings());
    RawTcp raw(server.port(Transport::Tcp));
    raw.login();
    ASSERT_EQ(server.server().sessionCount(), 1);
    raw.send(Framed(rpc::RequestJson(7, rpc::LogoutMethod, {})));
    const QJsonObject answer = raw.readMessage();
    EXPECT_EQ(answer.value(QStringLiteral("id")).toInt(), 7);
    EXPECT_TRUE(answer.value(QStringLiteral("result")).isArray());
    EXPECT_TRUE(raw.closedByServer());
    EXPECT_TRUE(WaitUntil([&] { return server.server().sessionCount() == 0; }));
}

TEST(RpcRobustnessTest, CallsSentWithTheLoginRunAfterIt)
{
    HeldDeadlineClock clock;
    TTestServer server(StrictSettings());
    RawTcp raw(server.port(Transport::Tcp));
    raw.send(Framed(rpc::RequestJson(1, rpc::LoginMethod, {QStringLiteral("good"), QStringLiteral("pw")}))
             + Framed(rpc::RequestJson(2, QStringLiteral("TTestService.Echo"), {QStringLiteral("next")})));
    EXPECT_TRUE(raw.readMessage().value(QStringLiteral("result")).isArray());
    EXPECT_EQ(raw.readMessage().value(QStringLiteral("result")).toArray().at(0).toString(), QStringLiteral("next"));
}

// A client may send its calls without waiting for the answers: a slow call first, then quick
// ones and one with progress callbacks. The answers come in the order of the calls, each
// callback's notifications before its call's answer.
TEST(RpcRobustnessTest, CallsSentAtOnceAreAnsweredInTheirOrder)
{
    HeldDeadlineClock clock;
    TTestServer server(StrictSettings());
    RawTcp raw(server.port(Transport::Tcp));
    raw.login();
    QByteArray calls = Framed(rpc::RequestJson(10, QStringLiteral("TTestService.Pause"), {50}));
    for (int id = 11; id < 20; ++id)
        calls += Framed(rpc::RequestJson(id, QStringLiteral("TTestService.Echo"), {QString::number(id)}));
    calls += Framed(rpc::RequestJson(
        20, QStringLiteral("TTestService.Upload"),
        {TRpcValue<QByteArray>::toJson(QByteArray(20000, 'x')), QJsonObject{{QStringLiteral("callback"), 1}}}));
    calls += Framed(rpc::RequestJson(21, QStringLiteral("TTestService.Echo"), {QStringLiteral("last")}));
    raw.send(calls);
    QList<qint64> ids;
    QList<int> progress;
    while (ids.size() < 12) {
        const QJsonObject message = raw.readMessage();
        ASSERT_FALSE(message.isEmpty()) << "answers so far: " << ids.size();
        if (message.value(QStringLiteral("method")).toString() == rpc::CallbackMethod) {
            EXPECT_EQ(message.value(QStringLiteral("params")).toArray().at(0).toInteger(), 20);
            progress.append(message.value(QStringLiteral("params")).toArray().at(2).toInt());
            continue;
        }
        ids.append(message.value(QStringLiteral("id")).toInteger());
        if (ids.last() == 20) {
            EXPECT_EQ(progress, (QList<int>{3616, 0}));
        } else if (ids.last() > 10 && ids.last() < 20) {
            EXPECT_EQ(message.value(QStringLiteral("result")).toArray().at(0).toString(), QString::number(ids.last()));
        }
    }
    EXPECT_EQ(ids, (QList<qint64>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}));
}

TEST(RpcRobustnessTest, BadHttpRequestsGetAnErrorAnswer)
{
    HeldDeadlineClock clock;
    TTestServer server(StrictSettings());
    const QByteArray call = rpc::RequestJson(1, QStringLiteral("TTestService.GetVersion"), {});
    const struct
    {
        const char *name;
        QByteArray request;
        int status;
        TRpcErrorCode code;
    } cases[] = {
        {"malformed JSON", Post("/rpc", "{\"id\":"), 400, TRpcErrorCode::ParseError},
        {"body over the limit", Post("/rpc", QByteArray(kLimit + 1, ' '), "X-Session-Id: 0123\r\n"), 413,
         TRpcErrorCode::MessageTooLarge},
        {"body without session over the login limit", Post("/rpc", QByteArray(rpc::MaxLoginMessageSize + 1, ' ')), 413,
         TRpcErrorCode::MessageTooLarge},
        {"chunked body", "POST /rpc HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         411, TRpcErrorCode::InvalidRequest},
        {"no length", "POST /rpc HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n{}", 411,
         TRpcErrorCode::InvalidRequest},
        {"GET", "GET /rpc HTTP/1.1\r\nHost: x\r\n\r\n", 405, TRpcErrorCode::InvalidRequest},
        {"another path", Post("/other", call), 404, TRpcErrorCode::InvalidRequest},
        {"no session", Post("/rpc", call), 401, TRpcErrorCode::SessionExpired},
        {"unknown session", Post("/rpc", call, "X-Session-Id: 0123456789abcdef\r\n"), 401,
         TRpcErrorCode::SessionExpired},
        {"login without texts", Post("/rpc", rpc::RequestJson(1, rpc::LoginMethod, {})), 400,
         TRpcErrorCode::InvalidParams},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpAnswer answer = RawHttp(server.port(Transport::Http), c.request);
        EXPECT_EQ(answer.Status, c.status);
        EXPECT_EQ(ErrorCode(answer.Body), int(c.code));
    }
    EXPECT_EQ(server.server().sessionCount(), 0);

    // Garbage gets no answer worth reading, only a closed connection.
    RawHttp(server.port(Transport::Http), QByteArray("\x01\x02\xff garbage\r\n\r\n", 16));
    EXPECT_EQ(server.connect(Transport::Http)->invoke<QString>(QStringLiteral("TTestService.Echo"), "ok"),
              QStringLiteral("ok"));
}

TEST(RpcRobustnessTest, HttpRouteMayHaveAPathInFront)
{
    TTestServer server;
    TRpcConnectionParams params = server.params(Transport::Http);
    params.urlPath = QStringLiteral("/varnhold/");
    TRpcConnection connection(params);
    connection.open();
    EXPECT_EQ(connection.invoke<QString>(QStringLiteral("TTestService.Echo"), "ok"), QStringLiteral("ok"));
}

TEST(RpcRobustnessTest, OversizedAnswerIsRefusedByTheClient)
{
    TTestServer server;
    TRpcConnectionParams params = server.params(Transport::Tcp);
    params.maxMessageSize = 1024;
    TRpcConnection connection(params);
    connection.open();
    EXPECT_THROW(connection.invoke<QString>(QStringLiteral("TTestService.Echo"), QString(2000, QLatin1Char('x'))),
                 ERpcConnectionError);
    EXPECT_FALSE(connection.isOpen());
}

// A socket listening on a port of the loopback address that the system chooses.
int LoopbackListener(quint16 &port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), size), 0);
    EXPECT_EQ(::listen(listener, 8), 0);
    EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size), 0);
    port = ntohs(address.sin_port);
    return listener;
}

// A server that answers one request per connection, announcing a keep-alive of one second,
// and then leaves the connection open without reading from it: as a real server's connection
// looks from the client in the moment the server closes it for idleness.
class OneAnswerPerConnectionServer
{
public:
    OneAnswerPerConnectionServer()
    {
        m_listener = LoopbackListener(m_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~OneAnswerPerConnectionServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
        for (const int fd : m_connections)
            ::close(fd);
    }
    quint16 port() const { return m_port; }

private:
    void serve()
    {
        for (;;) {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                return;
            m_connections.push_back(fd);
            answerOne(fd);
        }
    }

    static void answerOne(int fd)
    {
        QByteArray bytes;
        char buffer[4096];
        qsizetype end = -1;
        qint64 length = 0;
        while (end < 0 || bytes.size() < end + 4 + length) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            bytes.append(buffer, n);
            end = bytes.indexOf("\r\n\r\n");
            const qsizetype at = bytes.toLower().indexOf("content-length:");
            if (at >= 0)
                length = bytes.mid(at + 15, bytes.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        }
        const QJsonValue id = QJsonDocument::fromJson(bytes.mid(end + 4, length)).object().value(QStringLiteral("id"));
        const QByteArray body = rpc::ResultJson(id, QJsonArray{QStringLiteral("answered")});
        const QByteArray answer =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nKeep-Alive: timeout=1, max=5\r\n"
            "Content-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        ::send(fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<int> m_connections;
    std::thread m_thread;
};

// A call after the connection has been idle for half the server's keep-alive goes on a new
// connection: the old one may be closing, and a request sent into it would be lost. The client's
// idle clock is held still and moved on by exactly that much.
TEST(RpcRobustnessTest, HttpCallAfterAnIdleSpellUsesANewConnection)
{
    static std::atomic<qint64> now{1000000};
    TRpcHttpClient::setIdleClock([] { return now.load(); });
    const auto steadyAgain = qScopeGuard([] { TRpcHttpClient::setIdleClock(nullptr); });
    OneAnswerPerConnectionServer server;
    TRpcConnectionParams params;
    params.protocol = QStringLiteral("http");
    params.host = QStringLiteral("127.0.0.1");
    params.port = server.port();
    params.callTimeoutMs = 3000;
    TRpcConnection connection(params);
    connection.open();
    now += 500;
    EXPECT_EQ(connection.invoke<QString>(QStringLiteral("TTestService.Echo"), "x"), QStringLiteral("answered"));
}

// A server that answers a connection's login whole and its next call with the head of an answer
// (the frame's length, or the HTTP head with its Content-Length) and half its body, then closes
// the connection: as a server that fails in the middle of an answer looks from the client.
class CutShortServer
{
public:
    explicit CutShortServer(Transport transport) : m_http(transport == Transport::Http)
    {
        m_listener = LoopbackListener(m_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~CutShortServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    void serve()
    {
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0)
            return;
        QByteArray pending;
        const QJsonValue login = readRequestId(fd, pending);
        answer(fd, rpc::ResultJson(login, QJsonArray{QStringLiteral("session")}), false);
        const QJsonValue call = readRequestId(fd, pending);
        answer(fd, rpc::ResultJson(call, QJsonArray{QString(100000, u'x')}), true);
        ::close(fd);
    }

    // The id of the next request (a frame, or an HTTP request with its body).
    QJsonValue readRequestId(int fd, QByteArray &pending) const
    {
        for (;;) {
            qsizetype start = 0;
            qsizetype length = -1;
            if (!m_http && pending.size() >= 4) {
                start = 4;
                length = qFromBigEndian<quint32>(pending.constData());
            } else if (m_http && pending.contains("\r\n\r\n")) {
                start = pending.indexOf("\r\n\r\n") + 4;
                const qsizetype at = pending.toLower().indexOf("content-length:");
                length = pending.mid(at + 15, pending.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
            }
            if (length >= 0 && pending.size() >= start + length) {
                const QByteArray body = pending.mid(start, length);
                pending.remove(0, start + length);
                return QJsonDocument::fromJson(body).object().value(QStringLiteral("id"));
            }
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return QJsonValue();
            pending.append(buffer, n);
        }
    }

    void answer(int fd, const QByteArray &body, bool cutShort) const
    {
        const QByteArray head = m_http
            ? "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Session-Id: session\r\n"
              "Content-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n"
            : Header(quint32(body.size()));
        const QByteArray bytes = head + (cutShort ? body.left(body.size() / 2) : body);
        ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }

    bool m_http;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

// An answer whose connection closes before all the bytes its head announced have come is a lost
// connection, never a shorter answer.
TEST(RpcRobustnessTest, AnAnswerCutShortIsALostConnection)
{
    for (const Transport transport : {Transport::Tcp, Transport::Http}) {
        SCOPED_TRACE(transport == Transport::Tcp ? "TCP" : "HTTP");
        CutShortServer server(transport);
        TRpcConnectionParams params;
        params.protocol = transport == Transport::Tcp ? QStringLiteral("tcp/ip") : QStringLiteral("http");
        params.host = QStringLiteral("127.0.0.1");
        params.port = server.port();
        params.callTimeoutMs = 5000;
        TRpcConnection connection(params);
        connection.open();
        EXPECT_THROW(connection.invoke<QString>(QStringLiteral("TTestService.Echo"), QStringLiteral("x")),
                     ERpcConnectionError);
        EXPECT_FALSE(connection.isOpen());
    }
}

} // namespace
