// The wire at its limits: sessions that have not logged in are capped and expire soon, a login
// short of descriptors is refused instead of crashing the server, a client's huge text leaves a
// bounded log line, and slow or flooding HTTP clients on one address do not keep a client on
// another address from logging in.
//
// The clients here are plain sockets bound to a chosen loopback address (127.0.0.0/8 is all
// loopback on Linux), so the server sees attackers on 127.0.0.1 and a client on 127.0.0.2.
// VH_LIMITS_FULL=1 runs the attack at full size (scripts/limits-attack).

#include "rpc/RpcDescriptors.h"
#include "rpc/RpcError.h"
#include "rpc/RpcMessage.h"
#include "rpc/RpcPartBudget.h"
#include "support/RpcTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace rpctest;

namespace {

const char kAttacker[] = "127.0.0.1";
const char kClient[] = "127.0.0.2";
const QStringList kStartUpCalls{QStringLiteral("GetVersion"), QStringLiteral("Login_User")};

using Clock = std::chrono::steady_clock;

qint64 MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

int OpenDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// The number a new descriptor would get: a descriptor limit of this number lets none more open.
int LowestFreeDescriptor()
{
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe >= 0)
        ::close(probe);
    return probe;
}

// A blocking client socket from the given loopback address. Usable on any thread.
class Socket
{
public:
    Socket(const char *from, quint16 port) : Socket(from) { connectTo(port); }
    // Made and bound only: connectTo() then needs no descriptor of its own.
    explicit Socket(const char *from)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &address.sin_addr);
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            close();
    }
    bool connectTo(quint16 port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            close();
        return isOpen();
    }
    ~Socket() { close(); }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    bool isOpen() const { return m_fd >= 0; }

    void send(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (m_fd >= 0 && sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += n;
        }
    }

    // Reads what comes within the time into buffer(): 1 bytes came, 0 none, -1 the peer closed.
    int receive(int timeoutMs)
    {
        pollfd wait{m_fd, POLLIN, 0};
        if (m_fd < 0)
            return -1;
        if (::poll(&wait, 1, timeoutMs) <= 0)
            return 0;
        char chunk[65536];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return -1;
        m_buffer.append(chunk, n);
        return 1;
    }

    // Reads more into buffer(); false when the peer closed or nothing came within the time.
    bool readMore(int timeoutMs) { return receive(timeoutMs) > 0; }

    // The server closed the connection within the time.
    bool closedByServer(int timeoutMs)
    {
        const auto start = Clock::now();
        while (MsSince(start) < timeoutMs) {
            if (closedNow())
                return true;
            pollfd wait{m_fd, POLLIN, 0};
            ::poll(&wait, 1, 50);
        }
        return false;
    }

    // Whether the server has closed the connection by now, keeping what it sent before.
    bool closedNow()
    {
        int got = 0;
        while ((got = receive(0)) > 0) {}
        return got < 0;
    }

    QByteArray &buffer() { return m_buffer; }

private:
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
    QByteArray m_buffer;
};

struct Answer
{
    int Status = 0; // HTTP only
    QString SessionId;
    QJsonObject Body;

    bool isResult() const { return Body.contains(QStringLiteral("result")); }
    int errorCode() const
    {
        return Body.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt();
    }
    QString errorText() const
    {
        return Body.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
    }
};

QByteArray HttpPost(const QByteArray &body, const QString &sessionId = QString())
{
    QByteArray head =
        "POST /rpc HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\nContent-Type: application/json\r\n";
    if (!sessionId.isEmpty())
        head += "X-Session-Id: " + sessionId.toLatin1() + "\r\n";
    return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The value of the header (name in lower case, with its colon) in the answer's head.
QByteArray HeaderValue(const QByteArray &head, const char *name)
{
    const qsizetype at = head.toLower().indexOf(name);
    if (at < 0)
        return QByteArray();
    const qsizetype start = at + qsizetype(qstrlen(name));
    const qsizetype end = head.indexOf('\r', start);
    return head.mid(start, (end < 0 ? head.size() : end) - start).trimmed();
}

Answer ReadHttpAnswer(Socket &socket, int timeoutMs = 5000 * kTimeStretch)
{
    const auto start = Clock::now();
    QByteArray &bytes = socket.buffer();
    while (MsSince(start) < timeoutMs) {
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QByteArray head = bytes.left(end);
            const qsizetype length = HeaderValue(head, "content-length:").toLongLong();
            if (bytes.size() >= end + 4 + length) {
                Answer answer;
                answer.Status = bytes.mid(9, 3).toInt();
                answer.SessionId = QString::fromLatin1(HeaderValue(head, "x-session-id:"));
                answer.Body = QJsonDocument::fromJson(bytes.mid(end + 4, length)).object();
                bytes.remove(0, end + 4 + length);
                return answer;
            }
        }
        if (!socket.readMore(timeoutMs - int(MsSince(start))))
            break;
    }
    return Answer();
}

Answer ReadFrame(Socket &socket, int timeoutMs = 5000 * kTimeStretch)
{
    const auto start = Clock::now();
    QByteArray &bytes = socket.buffer();
    while (MsSince(start) < timeoutMs) {
        if (bytes.size() >= 4) {
            const quint32 length = qFromBigEndian<quint32>(bytes.constData());
            if (bytes.size() >= 4 + qsizetype(length)) {
                Answer answer;
                answer.Body = QJsonDocument::fromJson(bytes.mid(4, length)).object();
                bytes.remove(0, 4 + length);
                return answer;
            }
        }
        if (!socket.readMore(timeoutMs - int(MsSince(start))))
            break;
    }
    return Answer();
}

// A session as a raw client holds it: a TCP connection, or an HTTP session id (each request on
// a connection of its own, so an idle HTTP session holds no socket of the client).
class RawSession
{
public:
    RawSession(Transport transport, const char *from, quint16 port) : m_transport(transport), m_from(from), m_port(port)
    {}

    // The transport's login; the answer tells whether it was accepted.
    Answer login()
    {
        return call(rpc::RequestJson(1, rpc::LoginMethod, {QStringLiteral("good"), QStringLiteral("pw")}), true);
    }

    // The server's own login: past it the session no longer counts as one not logged in.
    Answer loginUser()
    {
        return call(QStringLiteral("TTestService.Login_User"), {QStringLiteral("u"), QStringLiteral("secret")});
    }

    Answer call(const QString &method, const QJsonArray &params = {})
    {
        return call(rpc::RequestJson(2, method, params), false);
    }

    Answer call(const QByteArray &request, bool login)
    {
        if (m_transport == Transport::Http) {
            Socket socket(m_from, m_port);
            socket.send(HttpPost(request, m_id));
            Answer answer = ReadHttpAnswer(socket);
            if (login)
                m_id = answer.SessionId;
            return answer;
        }
        if (!m_socket)
            m_socket = std::make_unique<Socket>(m_from, m_port);
        m_socket->send(rpc::Frame(request));
        return ReadFrame(*m_socket);
    }

    // The server ended the session: its connection closed (TCP), its id expired (HTTP).
    bool endedByServer()
    {
        if (m_transport == Transport::Tcp)
            return m_socket->closedByServer(3000);
        return call(QStringLiteral("TTestService.GetVersion")).errorCode() == int(TRpcErrorCode::SessionExpired);
    }

private:
    Transport m_transport;
    const char *m_from;
    quint16 m_port;
    std::unique_ptr<Socket> m_socket;
    QString m_id;
};

// A client on its own address logs in over HTTP, passes the server's login and calls; answers the
// milliseconds it took.
qint64 ClientLogsInAndCalls(quint16 port)
{
    const auto start = Clock::now();
    RawSession client(Transport::Http, kClient, port);
    EXPECT_TRUE(client.login().isResult());
    EXPECT_TRUE(client.loginUser().isResult());
    EXPECT_TRUE(client.call(QStringLiteral("TTestService.Echo"), {QStringLiteral("works")}).isResult());
    return MsSince(start);
}

class RpcLimitsTest : public testing::TestWithParam<Transport>
{};

// Four limits, each filled from one address: past it the login is refused with a text that
// names the limit, in both languages, while the sessions already open go on; a client from
// another address gets in only when the limit is per address. Logged-in sessions count for the
// limit of all sessions from an address.
TEST_P(RpcLimitsTest, LoginsPastASessionLimitAreRefusedAndNameIt)
{
    const struct
    {
        const char *name;
        int maxSessions;
        int maxPreLogin;
        int maxPerAddress;
        int maxAllPerAddress;
        bool logIn; // the sessions that fill the limit log in
        const char *text;
        bool otherAddressGetsIn;
    } cases[] = {
        {"per address", 0, 0, 3, 0, false, "limit of 3 sessions that have not logged in from the address 127.0.0.1",
         true},
        {"not logged in, in all", 0, 3, 10, 0, false, "limit of 3 sessions that have not logged in;", false},
        {"every session", 3, 10, 10, 0, false, "limit of 3 sessions;", false},
        {"every session from one address", 0, 10, 10, 3, true, "limit of 3 sessions from the address 127.0.0.1", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TRpcServerSettings settings = TestSettings();
        settings.maxSessions = c.maxSessions;
        settings.maxPreLoginSessions = c.maxPreLogin;
        settings.maxPreLoginSessionsPerAddress = c.maxPerAddress;
        settings.maxSessionsPerAddress = c.maxAllPerAddress;
        TTestServer server(settings, kStartUpCalls);
        const quint16 port = server.port(GetParam());
        std::vector<std::unique_ptr<RawSession>> open;
        for (int i = 0; i < 3; ++i) {
            open.push_back(std::make_unique<RawSession>(GetParam(), kAttacker, port));
            ASSERT_TRUE(open.back()->login().isResult());
            if (c.logIn) {
                ASSERT_TRUE(open.back()->loginUser().isResult());
            }
        }
        RawSession refused(GetParam(), kAttacker, port);
        const Answer refusal = refused.login();
        EXPECT_EQ(refusal.errorCode(), int(TRpcErrorCode::LoginRefused));
        EXPECT_TRUE(refusal.errorText().contains(QLatin1String(c.text))) << refusal.errorText().toStdString();
        EXPECT_TRUE(refusal.errorText().contains(QStringLiteral("بلغ الخادم"))) << "the Arabic text";
        EXPECT_EQ(server.server().sessionCount(), 3);
        for (auto &session : open)
            EXPECT_EQ(session->call(QStringLiteral("TTestService.GetVersion"))
                          .Body.value(QStringLiteral("result"))
                          .toArray()
                          .at(0),
                      QStringLiteral("1.0.13"));
        RawSession other(GetParam(), kClient, port);
        EXPECT_EQ(other.login().isResult(), c.otherAddressGetsIn);
    }
}

// A session that passed Login_User no longer counts as one not logged in: the address may open
// more.
TEST_P(RpcLimitsTest, LoggedInSessionsLeaveThePreLoginLimit)
{
    TRpcServerSettings settings = TestSettings();
    settings.maxPreLoginSessionsPerAddress = 2;
    TTestServer server(settings, kStartUpCalls);
    const quint16 port = server.port(GetParam());
    std::vector<std::unique_ptr<RawSession>> open;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 2; ++i) {
            open.push_back(std::make_unique<RawSession>(GetParam(), kAttacker, port));
            ASSERT_TRUE(open.back()->login().isResult());
        }
        EXPECT_EQ(RawSession(GetParam(), kAttacker, port).login().errorCode(), int(TRpcErrorCode::LoginRefused));
        for (auto &session : open)
            session->loginUser();
    }
    EXPECT_EQ(server.server().sessionCount(), 4);
}

// A session not logged in ends after the short pre-login timeout without a call; one that
// logged in keeps the transport's own rule (a TCP connection lives on, an HTTP session has the
// long idle timeout).
TEST_P(RpcLimitsTest, IdleSessionsNotLoggedInExpireSoon)
{
    TRpcServerSettings settings = TestSettings();
    settings.preLoginTimeoutMs = 800 * kTimeStretch;
    TTestServer server(settings, kStartUpCalls);
    const quint16 port = server.port(GetParam());
    RawSession loggedIn(GetParam(), kAttacker, port);
    ASSERT_TRUE(loggedIn.login().isResult());
    loggedIn.loginUser();
    RawSession idle(GetParam(), kAttacker, port);
    RawSession busy(GetParam(), kAttacker, port);
    ASSERT_TRUE(idle.login().isResult());
    ASSERT_TRUE(busy.login().isResult());
    // Calls now and then keep a session not logged in alive past the timeout.
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250 * kTimeStretch));
        EXPECT_TRUE(busy.call(QStringLiteral("TTestService.GetVersion")).isResult()) << "call " << i;
    }
    EXPECT_TRUE(idle.endedByServer());
    EXPECT_TRUE(loggedIn.call(QStringLiteral("TTestService.Echo"), {QStringLiteral("still")}).isResult());
    EXPECT_TRUE(WaitUntil([&] { return server.server().sessionCount() == 2; }));
}

// An idle session holds its socket and its thread's wake-up descriptor, nothing more. Here both
// ends are in this process: a TCP session costs the client's socket too.
TEST_P(RpcLimitsTest, AnIdleSessionHoldsAtMostTwoDescriptors)
{
    TTestServer server;
    const quint16 port = server.port(GetParam());
    constexpr int kSessions = 40;
    const int before = OpenDescriptors();
    std::vector<std::unique_ptr<RawSession>> open;
    for (int i = 0; i < kSessions; ++i) {
        open.push_back(std::make_unique<RawSession>(GetParam(), kAttacker, port));
        ASSERT_TRUE(open.back()->login().isResult());
        ASSERT_TRUE(open.back()->call(QStringLiteral("TTestService.GetVersion")).isResult());
    }
    const int clientSockets = GetParam() == Transport::Tcp ? kSessions : 0;
    // HTTP connections close a moment after their answer.
    EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors() - before - clientSockets <= 2 * kSessions; }))
        << (OpenDescriptors() - before - clientSockets) << " descriptors for " << kSessions << " sessions";
}

// At the process's descriptor limit a new session's thread cannot be made (GLib aborts the
// whole server when its wake-up descriptor fails). With a reserve, the login is refused first
// and the sessions already open go on.
TEST_P(RpcLimitsTest, ALoginShortOfDescriptorsIsRefused)
{
    TRpcServerSettings settings = TestSettings();
    settings.descriptorReserve = 24;
    TTestServer server(settings);
    const quint16 port = server.port(GetParam());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = rlim_t(OpenDescriptors() + settings.descriptorReserve + 30);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<std::unique_ptr<RawSession>> open;
    Answer last;
    while (open.size() < 100) {
        open.push_back(std::make_unique<RawSession>(GetParam(), kAttacker, port));
        last = open.back()->login();
        if (!last.isResult())
            break;
    }
    EXPECT_EQ(last.errorCode(), int(TRpcErrorCode::LoginRefused));
    EXPECT_TRUE(last.errorText().contains(QLatin1String("short of open files"))) << last.errorText().toStdString();
    EXPECT_GE(open.size(), 4u);
    EXPECT_TRUE(open.front()->call(QStringLiteral("TTestService.GetVersion")).isResult());
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
}

// Past the line of descriptors an ordinary session is refused, but with a login gate a session
// that comes to log in takes the reserve: one not logged in per address at a time, never below
// the reserve's last quarter. The descriptors the server has promised count as in use; here they
// leave exactly `free` descriptors free, whatever the sessions open.
TEST_P(RpcLimitsTest, PastTheDescriptorLineALoginTakesTheReserve)
{
    constexpr int kReserve = 400;
    const struct
    {
        const char *name;
        int free;
        bool gate;
        int admitted; // of three sessions from one address, before the first refusal
    } cases[] = {
        {"above the line", 2 * kReserve, true, 3},
        {"on the reserve", kReserve / 2, true, 1},
        {"on the reserve without a login gate", kReserve / 2, false, 0},
        {"below the reserve's last quarter", kReserve / 8, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TRpcServerSettings settings = TestSettings();
        settings.descriptorReserve = kReserve;
        settings.descriptorsPromised = [free = c.free] {
            return int(std::clamp<qint64>(qint64(rpc::DescriptorLimit()) - rpc::OpenDescriptors() - free, 0, INT_MAX));
        };
        TTestServer server(settings, c.gate ? std::optional<QStringList>(kStartUpCalls) : std::nullopt);
        const quint16 port = server.port(GetParam());
        std::vector<std::unique_ptr<RawSession>> open;
        Answer last;
        while (open.size() < 3) {
            open.push_back(std::make_unique<RawSession>(GetParam(), kAttacker, port));
            last = open.back()->login();
            if (!last.isResult()) {
                open.pop_back();
                EXPECT_EQ(last.errorCode(), int(TRpcErrorCode::LoginRefused));
                EXPECT_TRUE(last.errorText().contains(QLatin1String("short of open files")))
                    << last.errorText().toStdString();
                EXPECT_TRUE(last.errorText().contains(QStringLiteral("نفدت الملفات المفتوحة"))) << "the Arabic text";
                break;
            }
        }
        EXPECT_EQ(int(open.size()), c.admitted);
        if (c.admitted != 1)
            continue;
        // The reserve is kept per address: another address has its own, and the address's
        // place comes back once its session has logged in.
        EXPECT_TRUE(RawSession(GetParam(), kClient, port).login().isResult());
        EXPECT_TRUE(open.front()->loginUser().isResult());
        RawSession next(GetParam(), kAttacker, port);
        EXPECT_TRUE(next.login().isResult());
        EXPECT_TRUE(open.front()->call(QStringLiteral("TTestService.Echo"), {QStringLiteral("in")}).isResult());
    }
}

// Accepting a connection with no descriptor left fails (QTcpServer then stops accepting for
// good); once descriptors are free again the service must take the next connection.
TEST_P(RpcLimitsTest, TheServiceAcceptsAgainAfterRunningOutOfDescriptors)
{
    TRpcServerSettings settings = TestSettings();
    settings.descriptorReserve = 0;
    TTestServer server(settings);
    const quint16 port = server.port(GetParam());
    // A login and a call first: the server's threads and the session's have made their event
    // loops (a descriptor each) before the process runs out; with none left, GLib aborts the
    // thread that makes one.
    RawSession first(GetParam(), kAttacker, port);
    ASSERT_TRUE(first.login().isResult());
    ASSERT_TRUE(first.call(QStringLiteral("TTestService.Echo"), {QStringLiteral("first")}).isResult());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    {
        // The client's socket is made first; the limit then drops to the lowest free descriptor
        // number, so the server's accept finds none, whatever other threads opened meanwhile.
        Socket starved(kAttacker);
        ASSERT_TRUE(starved.isOpen());
        rlimit lowered = saved;
        lowered.rlim_cur = rlim_t(LowestFreeDescriptor());
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        EXPECT_TRUE(starved.connectTo(port));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    RawSession session(GetParam(), kAttacker, port);
    EXPECT_TRUE(session.login().isResult());
    EXPECT_TRUE(session.call(QStringLiteral("TTestService.Echo"), {QStringLiteral("again")}).isResult());
}

INSTANTIATE_TEST_SUITE_P(Transports, RpcLimitsTest, testing::Values(Transport::Tcp, Transport::Http), TransportName);

// A client that has not logged in can send a huge method name; the error it gets is logged
// with the start of the name only. Once logged in, error texts reach the log whole.
TEST(RpcLimitsLog, TextBeforeLoginLeavesABoundedLogLine)
{
    TRpcServerSettings settings = TestSettings();
    TTestServer server(settings, kStartUpCalls);
    const QString huge(1024 * 1024, QLatin1Char('M'));
    const QString underLoginLimit(60000, QLatin1Char('M'));
    const QString longError(2000, QLatin1Char('E'));
    const struct
    {
        const char *name;
        Transport transport;
        bool transportLogin; // rpc.login first
        bool loggedIn; // Login_User too
        QString method;
        QJsonArray params;
        qsizetype longestLine;
    } cases[] = {
        {"TCP, before the transport's login", Transport::Tcp, false, false, underLoginLimit, {}, 400},
        {"TCP, session not logged in", Transport::Tcp, true, false, huge, {}, 400},
        {"HTTP, session not logged in", Transport::Http, true, false, huge, {}, 400},
        {"TCP, logged in",
         Transport::Tcp,
         true,
         true,
         QStringLiteral("TTestService.Fail"),
         {longError},
         longError.size()},
        {"HTTP, logged in",
         Transport::Http,
         true,
         true,
         QStringLiteral("TTestService.Fail"),
         {longError},
         longError.size()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype logged = server.errors().size();
        RawSession session(c.transport, kAttacker, server.port(c.transport));
        if (c.transportLogin) {
            ASSERT_TRUE(session.login().isResult());
        }
        if (c.loggedIn)
            session.loginUser();
        EXPECT_FALSE(session.call(c.method, c.params).isResult());
        // The line may be written after the answer left.
        ASSERT_TRUE(WaitUntil([&] { return server.errors().size() > logged; }));
        const QStringList errors = server.errors().mid(logged);
        qsizetype longest = 0;
        for (const QString &line : errors)
            longest = std::max(longest, line.size());
        if (c.loggedIn) {
            EXPECT_GE(longest, c.longestLine);
        } else {
            EXPECT_LE(longest, c.longestLine);
        }
    }
}

// cpp-httplib reads (and drops) a body over its limit before it answers, waiting for a client
// that may never send it; the head alone must be enough to refuse it.
TEST(RpcLimitsHttp, AnOversizedContentLengthIsRefusedAtOnce)
{
    TRpcServerSettings settings = TestSettings();
    settings.maxMessageSize = 1024 * 1024;
    settings.httpReadTimeoutMs = 3000;
    TTestServer server(settings);
    const struct
    {
        const char *name;
        QByteArray session;
        qint64 length;
    } cases[] = {
        {"with a session id", "X-Session-Id: 0123456789abcdef\r\n", settings.maxMessageSize + 1},
        {"a login", "", rpc::MaxLoginMessageSize + 1},
        {"far over any limit", "X-Session-Id: 0123456789abcdef\r\n", qint64(1) << 40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Socket socket(kAttacker, server.port(Transport::Http));
        const auto start = Clock::now();
        socket.send("POST /rpc HTTP/1.1\r\nHost: x\r\n" + c.session + "Content-Length: " + QByteArray::number(c.length)
                    + "\r\n\r\n{");
        const Answer answer = ReadHttpAnswer(socket);
        EXPECT_EQ(answer.Status, 413);
        EXPECT_EQ(answer.errorCode(), int(TRpcErrorCode::MessageTooLarge));
        EXPECT_LT(MsSince(start), 1000);
    }
}

// Attackers on 127.0.0.1 hold connections that send half a request head and flood the HTTP
// port with logins; a client on 127.0.0.2 logs in and works within a second, and the logins
// past the limit are refused with the text that names it.
TEST(RpcLimitsHttp, SlowAndFloodingClientsDoNotStarveALogin)
{
    const bool full = qEnvironmentVariableIntValue("VH_LIMITS_FULL") != 0;
    const int stalledCount = full ? 100 : 50;
    const int loginCount = full ? 5000 : 300;
    constexpr int kFlooders = 8;
    TRpcServerSettings settings = TestSettings();
    // Every connection here comes from one address: its connection limit is not what is tried.
    settings.httpConnectionsPerAddress = stalledCount + 2 * kFlooders;
    TTestServer server(settings, kStartUpCalls);
    const quint16 port = server.port(Transport::Http);

    const auto t0 = Clock::now();
    std::vector<std::unique_ptr<Socket>> stalled;
    for (int i = 0; i < stalledCount; ++i) {
        stalled.push_back(std::make_unique<Socket>(kAttacker, port));
        stalled.back()->send("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Le");
    }
    // A burst of connections fits in the listen queue: an attempt the system drops is retried a
    // second later at best, and the client's may be the one dropped.
    EXPECT_LT(MsSince(t0), 1000) << "to open " << stalledCount << " connections";
    std::atomic<int> next{0}, accepted{0}, refusedWithText{0}, other{0};
    std::vector<std::thread> flooders;
    for (int t = 0; t < kFlooders; ++t) {
        flooders.emplace_back([&] {
            while (next++ < loginCount) {
                const Answer answer = RawSession(Transport::Http, kAttacker, port).login();
                if (answer.isResult())
                    ++accepted;
                else if (answer.Status == 401
                         && answer.errorText().contains(QLatin1String("from the address 127.0.0.1")))
                    ++refusedWithText;
                else
                    ++other;
            }
        });
    }
    // Not ASSERT from here to the join: the flooders must be joined.
    EXPECT_TRUE(WaitUntil([&] { return next >= settings.maxPreLoginSessionsPerAddress; }, 5000 * kTimeStretch));

    const qint64 elapsed = ClientLogsInAndCalls(port);
    for (std::thread &thread : flooders)
        thread.join();
    EXPECT_LT(elapsed, 1000);
    EXPECT_EQ(accepted, settings.maxPreLoginSessionsPerAddress);
    EXPECT_EQ(refusedWithText, loginCount - settings.maxPreLoginSessionsPerAddress);
    EXPECT_EQ(other, 0);
    std::printf("%d stalled connections, %d logins from %s (%d accepted, %d refused); the client on %s logged in and "
                "called in %lld ms\n",
                stalledCount, loginCount, kAttacker, accepted.load(), refusedWithText.load(), kClient,
                qlonglong(elapsed));
}

// Clients on one address send their request heads a byte at a time, each byte well within the
// read timeout, on more connections than the address may open. Those past the limit are refused at
// once (answered with the limit's text when the answer can go), those within it are closed when
// their request's time is up, and meanwhile a client on another address logs in and calls within
// a second, though the service has few threads; once they are closed the address connects again.
// A request whose body drips as slowly is answered 408 when its time is up.
// Full size (VH_LIMITS_FULL): 600 connections, a byte every 3 s, the service's default limits.
TEST(RpcLimitsHttp, SlowRequestsMeetTheirDeadlineAndTheAddressLimit)
{
    const bool full = qEnvironmentVariableIntValue("VH_LIMITS_FULL") != 0;
    const int count = full ? 600 : 40;
    const int dripMs = full ? 3000 : 300;
    TRpcServerSettings settings = TestSettings();
    if (!full) {
        settings.httpThreads = 12;
        settings.httpConnectionsPerAddress = 8;
        settings.httpRequestTimeoutMs = 3000;
    }
    const int limit = settings.httpConnectionsPerAddress;
    TTestServer server(settings, kStartUpCalls);
    const quint16 port = server.port(Transport::Http);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit raised = saved;
    raised.rlim_cur = std::max<rlim_t>(saved.rlim_cur, std::min<rlim_t>(saved.rlim_max, 8192));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);

    // A head that never ends within the test: one header after another.
    const QByteArray head = "POST /rpc HTTP/1.1\r\nHost: x\r\n" + QByteArray(4000, 'X');
    struct Slow
    {
        std::unique_ptr<Socket> socket;
        qsizetype sent = 0;
        qint64 closedAtMs = -1;
    };
    std::vector<Slow> slow(static_cast<size_t>(count));
    const auto t0 = Clock::now();
    for (Slow &s : slow) {
        s.socket = std::make_unique<Socket>(kAttacker, port);
        s.socket->send(head.left(1));
        s.sent = 1;
    }
    const auto notClosed = [&] {
        return int(std::count_if(slow.begin(), slow.end(), [](const Slow &s) { return s.closedAtMs < 0; }));
    };
    // Notes the connections the server has closed (a refusal's answer read and dropped).
    const auto noteClosed = [&] {
        for (Slow &s : slow) {
            if (s.closedAtMs < 0 && s.socket->closedNow())
                s.closedAtMs = MsSince(t0);
        }
    };
    EXPECT_TRUE(WaitUntil([&] {
        noteClosed();
        return notClosed() <= limit;
    })) << notClosed()
        << " open of " << limit;
    const qint64 refusedWithinMs = MsSince(t0);

    // A connection past the limit is told why.
    Socket probe(kAttacker, port);
    const Answer refusal = ReadHttpAnswer(probe, 3000);
    EXPECT_EQ(refusal.Status, 503);
    EXPECT_TRUE(refusal.errorText().contains(
        QStringLiteral("limit of %1 HTTP connections from the address 127.0.0.1").arg(limit)))
        << refusal.errorText().toStdString();
    EXPECT_TRUE(refusal.errorText().contains(QStringLiteral("بلغ الخادم"))) << "the Arabic text";

    // Another address logs in and calls while the slow connections hold what they may.
    const qint64 elapsed = ClientLogsInAndCalls(port);
    EXPECT_LT(elapsed, 1000);

    // A request whose head came whole but whose body drips as slowly is answered 408.
    Socket slowBody(kClient, port);
    slowBody.send("POST /rpc HTTP/1.1\r\nHost: x\r\nX-Session-Id: 0123456789abcdef\r\nContent-Length: 200\r\n\r\n{");
    bool bodyAnswered = false;

    // The rest drip until the server closes them: no later than their request's time and a
    // margin, never sooner.
    const qint64 giveUpMs = MsSince(t0) + settings.httpRequestTimeoutMs + 10000;
    while ((notClosed() > 0 || !bodyAnswered) && MsSince(t0) < giveUpMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(dripMs));
        for (Slow &s : slow) {
            if (s.closedAtMs < 0 && s.sent < head.size())
                s.socket->send(head.mid(s.sent++, 1));
        }
        noteClosed();
        // Nothing more is sent once the answer is there: bytes after the close would reset the
        // connection, and the answer with it.
        bodyAnswered = bodyAnswered || slowBody.closedNow() || !slowBody.buffer().isEmpty();
        if (!bodyAnswered)
            slowBody.send(" ");
    }
    EXPECT_EQ(notClosed(), 0);
    const Answer late = ReadHttpAnswer(slowBody, 3000);
    EXPECT_EQ(late.Status, 408);
    EXPECT_TRUE(late.errorText().contains(
        QStringLiteral("did not arrive whole within %1 ms").arg(settings.httpRequestTimeoutMs)))
        << late.errorText().toStdString();
    std::vector<qint64> deadlineClosings;
    for (const Slow &s : slow) {
        if (s.closedAtMs > refusedWithinMs)
            deadlineClosings.push_back(s.closedAtMs);
    }
    EXPECT_EQ(int(deadlineClosings.size()), limit);
    const qint64 lastClosedMs = deadlineClosings.empty()
        ? 0
        : *std::max_element(deadlineClosings.begin(), deadlineClosings.end());
    for (const qint64 closedAt : deadlineClosings)
        EXPECT_GE(closedAt, settings.httpRequestTimeoutMs);
    EXPECT_LT(lastClosedMs, refusedWithinMs + settings.httpRequestTimeoutMs + 5000);
    EXPECT_TRUE(WaitUntil([&] { return RawSession(Transport::Http, kAttacker, port).login().isResult(); }));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    std::printf("%d connections from %s sending a byte every %d ms: %d refused within %lld ms, the other %d closed by "
                "their %d ms deadline by %lld ms; the client on %s logged in and called in %lld ms\n",
                count, kAttacker, dripMs, count - limit, qlonglong(refusedWithinMs), limit,
                settings.httpRequestTimeoutMs, qlonglong(lastClosedMs), kClient, qlonglong(elapsed));
}

// The share rule: while n owners hold some of a total (the asking owner counted), one owner may
// hold at most total / (n + 1) and all of them total - total / (n + 1), so that a newcomer always
// finds room, however the others took theirs.
TEST(RpcShares, TheRuleKeepsRoomForOneMoreOwner)
{
    using V = rpc::TShareCheck;
    const struct
    {
        const char *what;
        qint64 allHold;
        int holders;
        qint64 ownerHolds;
        qint64 amount;
        qint64 ceiling;
        V::TVerdict verdict;
        qint64 share;
    } cases[] = {
        {"alone: half the total", 0, 0, 0, 500, 0, V::Accepted, 500},
        {"alone: past half", 0, 0, 0, 501, 0, V::PastShare, 500},
        {"alone, holding some: up to half", 400, 1, 400, 100, 0, V::Accepted, 500},
        {"alone, holding some: past half", 400, 1, 400, 101, 0, V::PastShare, 500},
        {"a second owner beside one holding half: what leaves a third of the total", 500, 1, 0, 167, 0, V::Accepted,
         333},
        {"a second owner beside one holding half: past a third left", 500, 1, 0, 168, 0, V::PastTotal, 333},
        {"a third owner beside two: within a quarter and what leaves a quarter", 667, 2, 0, 83, 0, V::Accepted, 250},
        {"a third owner beside two: past what leaves a quarter", 667, 2, 0, 84, 0, V::PastTotal, 250},
        {"four holders at their shares, a fifth still finds room", 800, 4, 0, 33, 0, V::Accepted, 166},
        {"a ceiling below the share bounds the owner", 0, 0, 0, 251, 250, V::PastShare, 250},
        {"a ceiling above the share does not", 0, 0, 0, 501, 900, V::PastShare, 500},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const rpc::TShareCheck check = rpc::CheckShare(1000, c.allHold, c.holders, c.ownerHolds, c.amount, c.ceiling);
        EXPECT_EQ(check.Verdict, c.verdict);
        EXPECT_EQ(check.Share, c.share);
    }
    EXPECT_EQ(rpc::CheckShare(0, 5000, 3, 5000, 1000).Verdict, V::Accepted) << "no total";
}

// The sessions of one owner hold at most their share of each total together, by the share rule
// and within their percentage; what an owner gives back it may take again, and owners that took
// all they may leave a newcomer room.
TEST(RpcPartShares, AnOwnerHoldsAtMostItsShareOfEachTotal)
{
    rpc::TRpcPartBudget budget;
    budget.setTotals(rpc::TRpcPartTotals{
        .InMemory = 1000, .OnDisk = 4000, .FreeDiskFloor = 0, .DescriptorReserve = 0, .OwnerSharePercent = 25});
    const QString folder = QDir::tempPath();
    const struct
    {
        const char *what;
        std::function<void()> take;
        const char *refusal; // nullptr: taken
    } steps[] = {
        {"a's memory up to its percentage", [&] { budget.takeMemory("a", 250); }, nullptr},
        {"a's memory past its percentage", [&] { budget.takeMemory("a", 1); },
         "the user's sessions kept in memory would pass the user's share of 250 characters (25% of 1000)"},
        {"b's memory beside a's", [&] { budget.takeMemory("b", 250); }, nullptr},
        {"a's disk up to its percentage", [&] { budget.takeDisk("a", 1000, folder); }, nullptr},
        {"a's disk past its percentage", [&] { budget.takeDisk("a", 1, folder); },
         "the user's sessions spooled to disk would pass the user's share of 1000 bytes (25% of 4000)"},
        {"a's memory given back and taken again",
         [&] {
             budget.giveMemory("a", 100);
             budget.takeMemory("a", 100);
         },
         nullptr},
        {"no percentage: a up to a third, beside b",
         [&] {
             budget.setTotals(rpc::TRpcPartTotals{.InMemory = 1000,
                                                  .OnDisk = 4000,
                                                  .FreeDiskFloor = 0,
                                                  .DescriptorReserve = 0,
                                                  .OwnerSharePercent = 100});
             budget.takeMemory("a", 83);
         },
         nullptr},
        {"no percentage: a past a third", [&] { budget.takeMemory("a", 1); },
         "the user's sessions kept in memory would pass the user's share of 333 characters (of 1000, shared by 2 "
         "user(s) and room for one more)"},
        {"a newcomer beside a and b", [&] { budget.takeMemory("c", 100); }, nullptr},
        {"the newcomer past what leaves a quarter", [&] { budget.takeMemory("c", 68); },
         "the unused parts of all sessions kept in memory would pass 750 of the 1000 characters they may take"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        QString refused;
        try {
            step.take();
        } catch (const ERpcError &e) {
            refused = e.message();
        }
        if (step.refusal)
            EXPECT_TRUE(refused.contains(QLatin1String(step.refusal))) << refused.toStdString();
        else
            EXPECT_EQ(refused, QString());
    }
    EXPECT_EQ(budget.inMemoryOf("a"), 333);
    EXPECT_EQ(budget.inMemoryOf("b"), 250);
    EXPECT_EQ(budget.inMemoryOf("c"), 100);
    EXPECT_EQ(budget.onDiskOf("a"), 1000);
    EXPECT_EQ(budget.inMemory(), 683);
}

// The free space is read before the budget's lock is taken, so another caller may be granted its
// bytes between a reading and the decision on it: those bytes count against the reading, and of
// two callers that each fit the floor alone only one is granted. The reader calls the budget
// itself, which also shows the reading is not taken under the lock.
TEST(RpcPartShares, BytesGrantedAfterAFreeSpaceReadingCountAgainstIt)
{
    constexpr qint64 kFloor = 1000;
    constexpr qint64 kFree = 1600;
    const QString folder = QDir::tempPath();
    const auto takeDisk = [&](rpc::TRpcPartBudget &budget, const QString &owner, qint64 bytes) {
        try {
            budget.takeDisk(owner, bytes, folder);
            return QString();
        } catch (const ERpcError &e) {
            return e.message();
        }
    };
    const struct
    {
        const char *what;
        qint64 first; // bytes asked by the caller whose reading is taken first
        qint64 between; // bytes granted to another caller after that reading; 0: none
        bool firstGranted;
    } cases[] = {
        {"alone down to the floor", kFree - kFloor, 0, true},
        {"alone one byte past the floor", kFree - kFloor + 1, 0, false},
        {"two that fit only alone", 600, 600, false},
        {"two that fit together", 300, 300, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        rpc::TRpcPartBudget budget;
        budget.setTotals(rpc::TRpcPartTotals{
            .InMemory = 0, .OnDisk = 0, .FreeDiskFloor = kFloor, .DescriptorReserve = 0, .OwnerSharePercent = 0});
        int readings = 0;
        QString betweenRefused;
        budget.setFreeSpaceReader([&](const QString &) {
            if (++readings == 1 && c.between > 0)
                betweenRefused = takeDisk(budget, QStringLiteral("b"), c.between);
            return kFree;
        });
        const QString refused = takeDisk(budget, QStringLiteral("a"), c.first);
        EXPECT_EQ(betweenRefused, QString()) << "the caller after the reading is granted first";
        if (c.firstGranted) {
            EXPECT_EQ(refused, QString());
        } else {
            EXPECT_TRUE(refused.contains(QLatin1String("would leave less than 1000 bytes free")))
                << refused.toStdString();
        }
        EXPECT_EQ(budget.onDiskOf(QStringLiteral("a")), c.firstGranted ? c.first : 0);
        EXPECT_EQ(budget.onDisk(), (c.firstGranted ? c.first : 0) + c.between);
    }
}

} // namespace
