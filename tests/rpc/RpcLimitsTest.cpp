// The wire at its limits: sessions that have not logged in are capped and expire soon, a login
// short of descriptors is refused instead of crashing the server, a client's huge text leaves a
// bounded log line, and slow or flooding HTTP clients do not keep a client on another address
// from logging in: their partial requests never reach the service's threads, their connections
// are bounded by address (an IPv6 address by its /64) and in all, with room kept for sessions
// already logged in, and an answer a client does not read ends at its deadline.
//
// The clients here are plain sockets bound to a chosen loopback address (127.0.0.0/8 is all
// loopback on Linux), so the server sees attackers on 127.0.0.1 (and slow clients on 127.0.0.2
// and the addresses after it) and a client on 127.0.0.100.
// VH_LIMITS_FULL=1 runs the attack at full size (scripts/limits-attack).

#include "rpc/RpcAcceptPause.h"
#include "rpc/RpcClientAddress.h"
#include "rpc/RpcDescriptors.h"
#include "rpc/RpcError.h"
#include "rpc/RpcHttpGate_p.h"
#include "rpc/RpcHttpService.h"
#include "rpc/RpcHttpStream_p.h"
#include "rpc/RpcMessage.h"
#include "rpc/RpcPartBudget.h"
#include "rpc/RpcSessionRegistry.h"
#include "rpc/RpcValue.h"
#include "support/RpcTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QtEndian>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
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
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

using namespace rpctest;

// The calls of accept() and accept4() in this process, those that gave a connection and those the
// system refused for want of a descriptor, counted by wrapping the C library's (QTcpServer and cpp-httplib call it
// there).
std::atomic<int> g_acceptCalls{0};
std::atomic<int> g_acceptsTaken{0};
std::atomic<int> g_acceptsRefused{0};

namespace {

template <class Call>
int CountedAccept(Call call)
{
    ++g_acceptCalls;
    const int fd = call();
    if (fd >= 0)
        ++g_acceptsTaken;
    else if (errno == EMFILE || errno == ENFILE)
        ++g_acceptsRefused;
    return fd;
}

} // namespace

extern "C" int accept(int fd, sockaddr *address, socklen_t *length)
{
    static const auto next = reinterpret_cast<int (*)(int, sockaddr *, socklen_t *)>(::dlsym(RTLD_NEXT, "accept"));
    return CountedAccept([&] { return next(fd, address, length); });
}

extern "C" int accept4(int fd, sockaddr *address, socklen_t *length, int flags)
{
    static const auto next = reinterpret_cast<int (*)(int, sockaddr *, socklen_t *, int)>(
        ::dlsym(RTLD_NEXT, "accept4"));
    return CountedAccept([&] { return next(fd, address, length, flags); });
}

namespace {

const char kAttacker[] = "127.0.0.1";
const char kClient[] = "127.0.0.100";

// The address of the i-th slow client: 127.0.0.2 and on.
std::string SlowAddress(int i)
{
    return "127.0.0." + std::to_string(2 + i);
}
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

// The listeners' pauses and resumptions (TRpcAcceptTestHooks), with every back-off of the given
// length, while the object lives.
class AcceptWatch
{
public:
    explicit AcceptWatch(int retryMs)
    {
        SetRpcAcceptTestHooks({.Paused = [this](const QString &) { ++m_paused; },
                               .Resumed = [this](const QString &) { ++m_resumed; },
                               .RetryMs = retryMs});
    }
    ~AcceptWatch() { SetRpcAcceptTestHooks({}); }
    AcceptWatch(const AcceptWatch &) = delete;
    AcceptWatch &operator=(const AcceptWatch &) = delete;

    int paused() const { return m_paused; }
    int resumed() const { return m_resumed; }

private:
    std::atomic<int> m_paused{0};
    std::atomic<int> m_resumed{0};
};

// The transport's login of a client the test server accepts.
QByteArray LoginRequest()
{
    return rpc::RequestJson(1, rpc::LoginMethod, {QStringLiteral("good"), QStringLiteral("pw")});
}

// A blocking client socket from the given loopback address. Usable on any thread.
class Socket
{
public:
    Socket(const char *from, quint16 port) : Socket(from) { connectTo(port); }
    // Made and bound only: connectTo() then needs no descriptor of its own.
    explicit Socket(const char *from, int receiveBuffer = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_fd >= 0 && receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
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
    int fd() const { return m_fd; }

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

// A request whose connection closes after its answer, or (keepOpen) stays open for the next one.
QByteArray HttpPost(const QByteArray &body, const QString &sessionId = QString(), bool keepOpen = false)
{
    QByteArray head = "POST /rpc HTTP/1.1\r\nHost: localhost\r\n";
    if (!keepOpen)
        head += "Connection: close\r\n";
    head += "Content-Type: application/json\r\n";
    if (!sessionId.isEmpty())
        head += "X-Session-Id: " + sessionId.toLatin1() + "\r\n";
    return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The request on a connection that stays open after the answer.
QByteArray KeepAlivePost(const QByteArray &body)
{
    return "POST /rpc HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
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

// The answer to a message, on either transport.
Answer ReadAnswer(Transport transport, Socket &socket)
{
    return transport == Transport::Tcp ? ReadFrame(socket) : ReadHttpAnswer(socket);
}

// A session as a raw client holds it: a TCP connection, or an HTTP session id (each request on
// a connection of its own, so an idle HTTP session holds no socket of the client).
class RawSession
{
public:
    RawSession(Transport transport, const char *from, quint16 port) : m_transport(transport), m_from(from), m_port(port)
    {}

    // The transport's login; the answer tells whether it was accepted.
    Answer login() { return call(LoginRequest(), true); }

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

// The sessions' idle time is read from a clock held still for each case: a session not logged in
// expires only when its case moves the clock on, however slowly the machine runs it.
class RpcLimitsTest : public testing::TestWithParam<Transport>
{
protected:
    HeldIdleClock clock;
};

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
        // Another address takes the place of the attacker's session idle longest.
        {"not logged in, in all", 0, 3, 10, 0, false, "limit of 3 sessions that have not logged in;", true},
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

// A session not logged in ends after the short pre-login timeout without a call, and a call keeps
// one alive; one that logged in keeps the transport's own rule (a TCP connection lives on, an HTTP
// session has the long idle timeout). Each check follows a sweep that a session's end shows has
// seen the clock where the check means it.
TEST_P(RpcLimitsTest, IdleSessionsNotLoggedInExpireSoon)
{
    TRpcServerSettings settings = TestSettings();
    // Short: the server sweeps at a quarter of it.
    settings.preLoginTimeoutMs = 100;
    settings.httpSessionTimeoutMs = 60000;
    TTestServer server(settings, kStartUpCalls);
    const quint16 port = server.port(GetParam());
    const bool tcp = GetParam() == Transport::Tcp;
    RawSession loggedIn(GetParam(), kAttacker, port);
    ASSERT_TRUE(loggedIn.login().isResult());
    ASSERT_TRUE(loggedIn.loginUser().isResult());
    RawSession idle(GetParam(), kAttacker, port);
    RawSession busy(GetParam(), kAttacker, port);
    ASSERT_TRUE(idle.login().isResult());
    ASSERT_TRUE(busy.login().isResult());
    const auto sessionsLeft = [&](int count) {
        return WaitUntil([&] { return server.server().sessionCount() == count; }, 10000 * kTimeStretch);
    };
    // A call's end, the session's last use, comes a moment after its answer: the clock moves once
    // the calls answered so far have ended.
    const auto moveOn = [&](qint64 milliseconds) {
        EXPECT_TRUE(WaitUntil([&] { return server.server().sessionsInCall() == 0; }));
        clock.moveOn(milliseconds);
    };

    // The busy session calls short of the timeout; the clock then moves past the idle session's
    // timeout, not past the time since the busy one's call.
    moveOn(settings.preLoginTimeoutMs * 3 / 4);
    ASSERT_TRUE(busy.call(QStringLiteral("TTestService.GetVersion")).isResult());
    moveOn(settings.preLoginTimeoutMs / 2);
    EXPECT_TRUE(sessionsLeft(2)) << server.server().sessionCount() << " sessions";
    EXPECT_TRUE(idle.endedByServer());
    EXPECT_TRUE(busy.call(QStringLiteral("TTestService.GetVersion")).isResult()) << "the call kept it";
    EXPECT_TRUE(loggedIn.call(QStringLiteral("TTestService.Echo"), {QStringLiteral("still")}).isResult());

    // Idle short of the HTTP timeout the logged-in session stays; past it only a TCP one does. The
    // busy session's end shows the sweep.
    moveOn(settings.httpSessionTimeoutMs - 100);
    EXPECT_TRUE(sessionsLeft(1));
    EXPECT_TRUE(loggedIn.call(QStringLiteral("TTestService.Echo"), {QStringLiteral("still")}).isResult());
    moveOn(settings.httpSessionTimeoutMs + 1);
    if (tcp) {
        // Nothing ends: a session from another address, ended once the clock has moved on again,
        // shows that a sweep has seen the logged-in session idle past the HTTP timeout.
        RawSession witness(GetParam(), kClient, port);
        ASSERT_TRUE(witness.login().isResult());
        moveOn(settings.preLoginTimeoutMs + 1);
        EXPECT_TRUE(witness.endedByServer());
        EXPECT_TRUE(loggedIn.call(QStringLiteral("TTestService.Echo"), {QStringLiteral("lives on")}).isResult());
    } else {
        EXPECT_TRUE(sessionsLeft(0));
        EXPECT_TRUE(loggedIn.endedByServer());
    }
}

// An idle session holds its socket and its thread's wake-up descriptor, nothing more. Here both
// ends are in this process: a TCP session costs the client's socket too.
TEST_P(RpcLimitsTest, AnIdleSessionHoldsAtMostTwoDescriptors)
{
    TTestServer server;
    const quint16 port = server.port(GetParam());
    constexpr int kSessions = 40;
    // A session first, counted before: the server's threads, and the session's, have made their
    // event loops (the login thread makes its own as it starts, which may be after the server's
    // start).
    std::vector<std::unique_ptr<RawSession>> open;
    open.push_back(std::make_unique<RawSession>(GetParam(), kAttacker, port));
    ASSERT_TRUE(open.back()->login().isResult());
    ASSERT_TRUE(open.back()->call(QStringLiteral("TTestService.GetVersion")).isResult());
    ASSERT_TRUE(WaitUntil([&] { return server.server().httpConnectionCount() == 0; }));
    const int before = OpenDescriptors();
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
    lowered.rlim_cur = rlim_t(OpenDescriptors()) + rlim_t(settings.descriptorReserve) + 30;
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

// A listener that the system refuses a connection for want of a descriptor must not try again at
// once: it did, QTcpServer ten times a second with a line in the log each time, cpp-httplib's
// loop a thousand times a second (and on ENFILE it stopped serving for good). It pauses, saying so
// once, and takes the connection waiting for it when a connection of the server closes, or after
// its back-off.
TEST_P(RpcLimitsTest, AListenerShortOfDescriptorsPausesUntilOneIsFree)
{
    if (vhtest::kSanitizerNeedsDescriptors)
        GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own, which this test uses up";
    const Transport transport = GetParam();
    const struct
    {
        const char *name;
        int retryMs; // every back-off
        int pauses; // the tries that fail before descriptors are free again
        bool closeOne; // a connection of the server closes
    } cases[] = {
        {"a connection closes", 3600000, 1, true},
        {"the back-off is over", 1, 5, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TRpcServerSettings settings = TestSettings();
        settings.descriptorReserve = 0;
        settings.httpKeepAliveMs = 600000;
        AcceptWatch watch(c.retryMs);
        TTestServer server(settings);
        const quint16 port = server.port(transport);
        // A login and a call first: the server's threads and the session's have made their event
        // loops (a descriptor each) before the process runs out; with none left, GLib aborts the
        // thread that makes one.
        RawSession first(transport, kAttacker, port);
        ASSERT_TRUE(first.login().isResult());
        ASSERT_TRUE(first.call(QStringLiteral("TTestService.Echo"), {QStringLiteral("first")}).isResult());
        // A connection the server holds, to close later; over HTTP it also carries the calls
        // made while the listener is paused.
        ASSERT_TRUE(WaitUntil([&] { return server.server().httpConnectionCount() == 0; }));
        auto spare = std::make_unique<Socket>(kAttacker, port);
        const auto roundTrip = [&] {
            if (transport == Transport::Tcp)
                return first.call(QStringLiteral("TTestService.Echo"), {QStringLiteral("paused")}).isResult();
            spare->send(KeepAlivePost(rpc::RequestJson(1, QStringLiteral("TTestService.GetVersion"), {})));
            return ReadHttpAnswer(*spare).Status != 0;
        };
        ASSERT_TRUE(roundTrip());
        if (transport == Transport::Tcp) {
            // Answered: the server has taken the connection, and its session's thread runs.
            spare->send(rpc::Frame(LoginRequest()));
            ASSERT_TRUE(ReadFrame(*spare).isResult());
            spare->send(rpc::Frame(rpc::RequestJson(2, QStringLiteral("TTestService.GetVersion"), {})));
            ASSERT_TRUE(ReadFrame(*spare).isResult());
        }

        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        // The clients' sockets are made first; the limit then drops to the lowest free descriptor
        // number, so the server's accept finds none, whatever other threads opened meanwhile. A
        // descriptor another thread frees meanwhile lets one more in: the clients connect one
        // after another until the listener pauses.
        std::vector<std::unique_ptr<Socket>> starved;
        for (int i = 0; i < 8; ++i) {
            starved.push_back(std::make_unique<Socket>(kAttacker));
            ASSERT_TRUE(starved.back()->isOpen());
        }
        rlimit lowered = saved;
        lowered.rlim_cur = rlim_t(LowestFreeDescriptor());
        const int refusedBefore = g_acceptsRefused;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        {
            const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &saved); });
            for (auto it = starved.begin(); it != starved.end(); ++it) {
                const int takenBefore = g_acceptsTaken;
                EXPECT_TRUE((*it)->connectTo(port));
                // A listener that tries again at once is refused over and over without pausing.
                EXPECT_TRUE(WaitUntil([&] {
                    return watch.paused() >= c.pauses || g_acceptsTaken > takenBefore
                        || g_acceptsRefused - refusedBefore > 100;
                }));
                if (watch.paused() > 0 || g_acceptsRefused - refusedBefore > 100) {
                    starved.erase(std::next(it), starved.end());
                    break;
                }
            }
            EXPECT_TRUE(WaitUntil([&] { return watch.paused() >= c.pauses; }));
        }
        EXPECT_GE(watch.paused(), c.pauses);
        if (c.closeOne) {
            // Descriptors are free again, but the listener waits for a connection to close: it
            // neither accepts nor tries while the server answers calls on connections it has.
            const int acceptsBefore = g_acceptCalls;
            for (int i = 0; i < 10; ++i)
                EXPECT_TRUE(roundTrip());
            EXPECT_EQ(g_acceptCalls, acceptsBefore);
            EXPECT_EQ(watch.resumed(), 0);
            spare.reset();
        }
        EXPECT_TRUE(WaitUntil([&] { return watch.resumed() >= watch.paused(); }));
        // The connection that waited is served, as are those taken before the listener paused.
        for (const auto &socket : starved) {
            socket->send(transport == Transport::Tcp ? rpc::Frame(LoginRequest()) : HttpPost(LoginRequest()));
            EXPECT_TRUE(ReadAnswer(transport, *socket).isResult());
        }
        RawSession next(transport, kAttacker, port);
        EXPECT_TRUE(next.login().isResult());
        EXPECT_TRUE(next.call(QStringLiteral("TTestService.Echo"), {QStringLiteral("again")}).isResult());
        // Each refusal was a try after a pause, never one straight after another.
        EXPECT_LE(g_acceptsRefused - refusedBefore, watch.resumed() + 1);
        // Once each in the log, however many tries failed.
        const QStringList errors = server.errors();
        EXPECT_EQ(errors.filter(QStringLiteral("service could not accept a connection")).size(), 1)
            << errors.join(u'\n').toStdString();
        EXPECT_EQ(errors.filter(QStringLiteral("service accepts connections again")).size(), 1)
            << errors.join(u'\n').toStdString();
    }
}

// The start of a message that announces `length` bytes of body and sends only `sent` of them: a
// TCP frame, or an HTTP request (with the session's id when one is given).
QByteArray UnfinishedMessage(Transport transport, qint64 length, qint64 sent, const QString &session = QString())
{
    if (transport == Transport::Tcp) {
        QByteArray head(4, '\0');
        qToBigEndian<quint32>(quint32(length), head.data());
        return head + QByteArray(sent, ' ');
    }
    QByteArray head = "POST /rpc HTTP/1.1\r\nHost: x\r\n";
    if (!session.isEmpty())
        head += "X-Session-Id: " + session.toLatin1() + "\r\n";
    return head + "Content-Length: " + QByteArray::number(length) + "\r\n\r\n" + QByteArray(sent, ' ');
}

// The messages being read share one budget by owner, before a login by the client's address: with
// one unfinished message of an address held, a second one of that address that would pass the
// address's share is refused on its length, before its bytes are read, with the share named, while
// another address's message is read; the charges go with their connections.
TEST_P(RpcLimitsTest, MessagesBeingReadShareTheirBudgetByAddress)
{
    const Transport transport = GetParam();
    TRpcServerSettings settings = WithOneHttpThreadAndNoWaits(TestSettings());
    settings.httpThreads = 4;
    // Alone, an address may hold half of it: two messages of 60 KiB are past that, one is not.
    settings.messagesMemoryTotal = 200 * 1024;
    settings.messageSharePercent = 0;
    settings.messageTimeoutMs = 600000;
    settings.loginTimeoutMs = 600000;
    TTestServer server(settings, kStartUpCalls);
    const quint16 port = server.port(transport);
    const rpc::TRpcMessageBudget &budget = server.server().dispatcher().messageBudget();
    const qint64 length = 60 * 1024;

    Socket held(kAttacker, port);
    held.send(UnfinishedMessage(transport, length, 100));
    ASSERT_TRUE(WaitUntil([&] { return budget.held() >= length; }));
    const qint64 first = budget.held();

    Socket second(kAttacker, port);
    second.send(UnfinishedMessage(transport, length, 100));
    const Answer refused = ReadAnswer(transport, second);
    EXPECT_TRUE(refused.errorText().contains(QStringLiteral("would pass its share of 102400 bytes")))
        << refused.Status << " " << refused.errorText().toStdString();
    EXPECT_TRUE(second.closedByServer(5000 * kTimeStretch));
    EXPECT_EQ(budget.held(), first);

    const std::string otherAddress = SlowAddress(0);
    auto other = std::make_unique<Socket>(otherAddress.c_str(), port);
    other->send(UnfinishedMessage(transport, length, 100));
    EXPECT_TRUE(WaitUntil([&] { return budget.held() == 2 * first; })) << "another address's message is read";
    EXPECT_FALSE(other->closedNow());

    held.send(QByteArray(length - 100, ' '));
    EXPECT_TRUE(ReadAnswer(transport, held).Body.contains(QStringLiteral("error")))
        << "the first message is read whole (and refused as no request)";
    EXPECT_TRUE(WaitUntil([&] { return budget.held() == first; }));
    other.reset();
    EXPECT_TRUE(WaitUntil([&] { return budget.held() == 0; }));
    EXPECT_TRUE(RawSession(transport, kAttacker, port).login().isResult());
}

// A message whose bytes stop coming is cut at its deadline, counted from its first bytes on the
// server's clock, which the case holds and moves: one that comes whole 1 ms short of its deadline
// is answered (its last bytes are checked against the deadline as they are read); one still short
// of its bytes at the deadline is cut by the server's timer, though no byte follows it. The client
// gets the text that says so, the connection closes and what the message held of the budget is
// free again, before a login and after it alike, whatever the message announced.
TEST(RpcLimitsTcp, AStalledFrameIsCutAtItsDeadline)
{
    HeldDeadlineClock clock;
    TRpcServerSettings settings = TestSettings();
    settings.messageTimeoutMs = 300;
    settings.loginTimeoutMs = 600000;
    TTestServer server(settings);
    const quint16 port = server.port(Transport::Tcp);
    const rpc::TRpcMessageBudget &budget = server.server().dispatcher().messageBudget();
    const struct
    {
        const char *name;
        bool login;
        qint64 length;
    } cases[] = {
        {"before a login", false, 60 * 1024},
        {"logged in", true, 64 * 1024 * 1024},
    };
    const auto logIn = [](Socket &socket) {
        socket.send(rpc::Frame(rpc::RequestJson(1, rpc::LoginMethod, {QStringLiteral("good"), QStringLiteral("pw")})));
        return ReadFrame(socket).isResult();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Comes whole just in time: the login itself, or a call once logged in.
        Socket inTime(kAttacker, port);
        if (c.login) {
            ASSERT_TRUE(logIn(inTime));
        }
        const QByteArray request = c.login
            ? rpc::RequestJson(2, QStringLiteral("TTestService.GetVersion"), {})
            : rpc::RequestJson(1, rpc::LoginMethod, {QStringLiteral("good"), QStringLiteral("pw")});
        const QByteArray whole = rpc::Frame(request + QByteArray(2000, ' '));
        inTime.send(whole.left(1000));
        ASSERT_TRUE(WaitUntil([&] { return budget.held() > 0; })) << "its first bytes were read";
        clock.moveOn(settings.messageTimeoutMs - 1);
        inTime.send(whole.mid(1000));
        const Answer answered = ReadFrame(inTime, 60000 * kTimeStretch);
        EXPECT_TRUE(answered.isResult()) << answered.errorText().toStdString();
        EXPECT_TRUE(WaitUntil([&] { return budget.held() == 0; }));

        Socket plain(kAttacker, port);
        if (c.login) {
            ASSERT_TRUE(logIn(plain));
        }
        const TRpcClock::time_point began = clock.now();
        plain.send(UnfinishedMessage(Transport::Tcp, c.length, 1000));
        ASSERT_TRUE(WaitUntil([&] { return budget.held() >= c.length; })) << "its first bytes were read";
        clock.moveTo(began, settings.messageTimeoutMs);
        const Answer cut = ReadFrame(plain, 60000 * kTimeStretch);
        EXPECT_TRUE(cut.errorText().contains(QStringLiteral("did not arrive whole within")))
            << cut.errorText().toStdString();
        EXPECT_TRUE(plain.closedByServer(60000 * kTimeStretch));
        EXPECT_TRUE(WaitUntil([&] { return budget.held() == 0; }));
    }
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
        // The line may be written after the answer left. The lines of one address before its
        // login after the first of a minute are counted, and their count carries the last of
        // them: written by a flush.
        ASSERT_TRUE(WaitUntil([&] {
            if (!c.loggedIn)
                server.server().dispatcher().flushReports();
            return server.errors().size() > logged;
        }));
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
        {"a made-up session id holds a login's limit", "X-Session-Id: 0123456789abcdef\r\n",
         rpc::MaxLoginMessageSize + 1},
        {"far over any limit", "X-Session-Id: 0123456789abcdef\r\n", qint64(1) << 40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Socket socket(kAttacker, server.port(Transport::Http));
        socket.send("POST /rpc HTTP/1.1\r\nHost: x\r\n" + c.session + "Content-Length: " + QByteArray::number(c.length)
                    + "\r\n\r\n{");
        const Answer answer = ReadHttpAnswer(socket);
        EXPECT_EQ(answer.Status, 413);
        // Answered from the head: a server that waited for the body would answer 408 at its
        // deadline.
        EXPECT_EQ(answer.errorCode(), int(TRpcErrorCode::MessageTooLarge));
    }
    // A session that exists sends a body past a login's limit.
    RawSession session(Transport::Http, kClient, server.port(Transport::Http));
    ASSERT_TRUE(session.login().isResult());
    const QString text(int(rpc::MaxLoginMessageSize) * 2, QLatin1Char('x'));
    const Answer echoed = session.call(QStringLiteral("TTestService.Echo"), {text});
    EXPECT_EQ(echoed.Body.value(QStringLiteral("result")).toArray().first().toString(), text);
}

// Slow clients on many addresses: each holds connections that send a request head a byte at a
// time and never finish it, opened again when the server closes them. On a thread of its own.
class SlowHeads
{
public:
    SlowHeads(quint16 port, int addresses, int perAddress, int dripMs)
    {
        for (int a = 0; a < addresses; ++a)
            m_addresses.push_back(SlowAddress(a));
        m_thread = std::thread([this, port, perAddress, dripMs] { run(port, perAddress, dripMs); });
    }
    ~SlowHeads()
    {
        m_stop = true;
        m_thread.join();
    }
    SlowHeads(const SlowHeads &) = delete;
    SlowHeads &operator=(const SlowHeads &) = delete;

    // Connections open after the last round of bytes, and connections opened again.
    int open() const { return m_open; }
    int reopened() const { return m_reopened; }

private:
    struct Slow
    {
        const char *from;
        std::unique_ptr<Socket> socket;
        qsizetype sent = 0;
    };

    void run(quint16 port, int perAddress, int dripMs)
    {
        const QByteArray head = "POST /rpc HTTP/1.1\r\nHost: x\r\n" + QByteArray(20000, 'X');
        std::vector<Slow> slow;
        for (const std::string &address : m_addresses) {
            for (int i = 0; i < perAddress; ++i)
                slow.push_back({address.c_str(), nullptr, 0});
        }
        while (!m_stop) {
            int open = 0;
            for (Slow &s : slow) {
                if (s.socket && s.socket->closedNow()) {
                    s.socket.reset();
                    ++m_reopened;
                }
                if (!s.socket) {
                    s.socket = std::make_unique<Socket>(s.from, port);
                    s.sent = 0;
                }
                s.socket->send(head.mid(s.sent++ % head.size(), 1));
                open += s.socket->isOpen() ? 1 : 0;
            }
            m_open = open;
            for (int waited = 0; waited < dripMs && !m_stop; waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::vector<std::string> m_addresses;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_open{0};
    std::atomic<int> m_reopened{0};
    std::thread m_thread;
};

// The HTTP readers' looks at their connections' waits (TRpcHttpTestHooks::TimesChecked), counted by
// reader while the object lives.
class ReaderLooks
{
public:
    ReaderLooks()
    {
        TRpcHttpTestHooks hooks;
        hooks.TimesChecked = [this](size_t reader, size_t readers, size_t connections) {
            const std::lock_guard lock(m_mutex);
            m_counts.resize(std::max(m_counts.size(), readers));
            m_connections.resize(m_counts.size());
            ++m_counts[reader];
            m_connections[reader] = connections;
        };
        SetRpcHttpTestHooks(std::move(hooks));
    }
    ~ReaderLooks() { SetRpcHttpTestHooks({}); }
    ReaderLooks(const ReaderLooks &) = delete;
    ReaderLooks &operator=(const ReaderLooks &) = delete;

    // Waits until every reader has looked twice since the call. Its second look began after the
    // call: it measured each wait by the server's clock as it was at the call, and the reader had
    // by then read the bytes that reached its connections before the call, and taken the
    // connections handed to it before.
    bool waitForFreshLooks()
    {
        const std::vector<int> from = counts();
        return WaitUntil(
            [&] {
                const std::vector<int> now = counts();
                for (size_t i = 0; i < now.size(); ++i) {
                    if (now[i] < (i < from.size() ? from[i] : 0) + 2)
                        return false;
                }
                return !now.empty();
            },
            60000 * kTimeStretch);
    }

    // Waits until the readers' looks since the call held `count` connections in all: a connection
    // whose answer has gone is back with its reader, waiting for its next request, once it is
    // counted (a look before the call may have counted it before its last request).
    bool waitForConnections(size_t count)
    {
        return waitForFreshLooks()
            && WaitUntil(
                   [&] {
                       const std::lock_guard lock(m_mutex);
                       return std::accumulate(m_connections.begin(), m_connections.end(), size_t(0)) == count;
                   },
                   60000 * kTimeStretch);
    }

private:
    std::vector<int> counts() const
    {
        const std::lock_guard lock(m_mutex);
        return m_counts;
    }

    mutable std::mutex m_mutex;
    std::vector<int> m_counts;
    std::vector<size_t> m_connections;
};

// Raises the open-file limit for the many connections of a test (both of their ends are in this
// process) and puts it back.
class MoreDescriptors
{
public:
    MoreDescriptors()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit raised = m_saved;
        raised.rlim_cur = std::max<rlim_t>(m_saved.rlim_cur, std::min<rlim_t>(m_saved.rlim_max, 8192));
        ::setrlimit(RLIMIT_NOFILE, &raised);
    }
    ~MoreDescriptors() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }

private:
    rlimit m_saved{};
};

// Slow clients on many addresses hold connections that send a request head a byte at a time
// (opened again when the server closes them), and a flooder on 127.0.0.1 sends logins; a client
// on another address still logs in and calls, though the service has fewer threads than there
// are slow connections: a partial head never reaches a thread. The logins past the limit are
// refused with the text that names it.
// In the test's size the server's clocks are held: no session and no slow request reaches its time
// however slowly the machine runs the case, so the counts of logins hold; the slow clients' pauses
// only pace them.
// Full size (VH_LIMITS_FULL): 10 addresses x 60 connections, a byte every 2 s, 5,000 logins, the
// service's default limits; the client logs in and calls 6 times over some 30 s, none over 3 s, the
// median under 1 s, on the real clocks.
TEST(RpcLimitsHttp, SlowAndFloodingClientsDoNotStarveALogin)
{
    const bool full = qEnvironmentVariableIntValue("VH_LIMITS_FULL") != 0;
    std::optional<HeldDeadlineClock> deadlines;
    std::optional<HeldIdleClock> idle;
    if (!full) {
        deadlines.emplace();
        idle.emplace();
    }
    const int addresses = full ? 10 : 4;
    const int perAddress = full ? 60 : 8;
    const int dripMs = full ? 2000 : 200;
    const int loginCount = full ? 5000 : 300;
    const int rounds = full ? 6 : 2;
    constexpr int kFlooders = 8;
    TRpcServerSettings settings = TestSettings();
    if (!full)
        settings.httpThreads = 2;
    MoreDescriptors descriptors;
    TTestServer server(settings, kStartUpCalls);
    const quint16 port = server.port(Transport::Http);

    SlowHeads slow(port, addresses, perAddress, dripMs);
    EXPECT_TRUE(WaitUntil([&] { return slow.open() == addresses * perAddress; }));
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

    // At full size the rounds are spread over more than the slow connections' deadline, so that
    // some run while those are closed and opened again.
    const int pauseMs = full ? settings.httpRequestTimeoutMs / 4 : 0;
    std::vector<qint64> times;
    for (int i = 0; i < rounds; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        times.push_back(ClientLogsInAndCalls(port));
    }
    for (std::thread &thread : flooders)
        thread.join();
    std::sort(times.begin(), times.end());
    // The figures (printed below) are read by scripts/limits-attack, not asserted here.
    const qint64 median = times[times.size() / 2];
    EXPECT_EQ(accepted, settings.maxPreLoginSessionsPerAddress);
    EXPECT_EQ(refusedWithText, loginCount - settings.maxPreLoginSessionsPerAddress);
    EXPECT_EQ(other, 0);
    std::printf("%d addresses x %d connections sending a head a byte every %d ms (%d opened again), %d logins from "
                "%s (%d accepted, %d refused), %d HTTP threads; the client on %s logged in and called %d times: "
                "median %lld ms, longest %lld ms\n",
                addresses, perAddress, dripMs, slow.reopened(), loginCount, kAttacker, accepted.load(),
                refusedWithText.load(), settings.httpThreads, kClient, rounds, qlonglong(median),
                qlonglong(times.back()));
}

// Clients on several addresses send their request heads a byte at a time, each byte well within
// the read timeout, on more connections than an address may open. Those past the limit are
// refused at once (answered with the limit's text when the answer can go), those within it are
// closed when their request's time is up, never sooner, and meanwhile a client on another
// address logs in and calls, though the service has fewer threads than slow connections; once
// they are closed the addresses connect again. A request whose body drips as slowly is answered
// 408 when its time is up. The requests' time is the server's clock, which the case holds and
// moves on by a drip's time each round of bytes: 1 ms short of the deadline, after the readers
// have read the last bytes and looked at the clock, every request is open; at the deadline each
// is closed.
// Full size (VH_LIMITS_FULL): 10 addresses x 100 connections, a byte every 3 s (the rounds that far
// apart in real time too), the service's default limits.
TEST(RpcLimitsHttp, SlowRequestsMeetTheirDeadlineAndTheAddressLimit)
{
    const bool full = qEnvironmentVariableIntValue("VH_LIMITS_FULL") != 0;
    const int addresses = full ? 10 : 3;
    const int perAddress = full ? 100 : 12;
    const int dripMs = full ? 3000 : 300;
    HeldDeadlineClock clock;
    ReaderLooks looks;
    TRpcServerSettings settings = TestSettings();
    if (!full) {
        settings.httpThreads = 2;
        settings.httpConnectionsPerAddress = 8;
        settings.httpRequestTimeoutMs = 3000;
    }
    const int limit = settings.httpConnectionsPerAddress;
    MoreDescriptors descriptors;
    TTestServer server(settings, kStartUpCalls);
    const quint16 port = server.port(Transport::Http);

    // A head that never ends within the test: one header after another.
    const QByteArray head = "POST /rpc HTTP/1.1\r\nHost: x\r\n" + QByteArray(4000, 'X');
    enum class State { Open, Refused, Closed };
    struct Slow
    {
        std::unique_ptr<Socket> socket;
        qsizetype sent = 0;
        State state = State::Open;
    };
    std::vector<std::string> from;
    for (int a = 0; a < addresses; ++a)
        from.push_back(SlowAddress(a));
    std::vector<Slow> slow(static_cast<size_t>(addresses * perAddress));
    const TRpcClock::time_point t0 = clock.now();
    const auto realStart = Clock::now();
    for (size_t i = 0; i < slow.size(); ++i) {
        slow[i].socket = std::make_unique<Socket>(from[i % from.size()].c_str(), port);
        slow[i].socket->send(head.left(1));
        slow[i].sent = 1;
    }
    const auto inState = [&](State state) {
        return int(std::count_if(slow.begin(), slow.end(), [state](const Slow &s) { return s.state == state; }));
    };
    // Notes the connections the server has closed (a refusal's answer read and dropped) as `state`.
    const auto noteClosed = [&](State state) {
        for (Slow &s : slow) {
            if (s.state == State::Open && s.socket->closedNow())
                s.state = state;
        }
    };
    EXPECT_TRUE(WaitUntil([&] {
        noteClosed(State::Refused);
        return inState(State::Open) <= addresses * limit;
    })) << inState(State::Open)
        << " open of " << addresses * limit;
    const qint64 refusedWithinMs = MsSince(realStart);

    // A connection past the limit is told why.
    Socket probe(from.front().c_str(), port);
    const Answer refusal = ReadHttpAnswer(probe, 3000);
    EXPECT_EQ(refusal.Status, 503);
    EXPECT_TRUE(refusal.errorText().contains(
        QStringLiteral("limit of %1 HTTP connections from the address %2").arg(limit).arg(from.front().c_str())))
        << refusal.errorText().toStdString();
    EXPECT_TRUE(refusal.errorText().contains(QStringLiteral("بلغ الخادم"))) << "the Arabic text";

    // A request whose head came whole but whose body drips as slowly is answered 408.
    Socket slowBody(kClient, port);
    slowBody.send("POST /rpc HTTP/1.1\r\nHost: x\r\nX-Session-Id: 0123456789abcdef\r\nContent-Length: 200\r\n\r\n{");

    // Another address logs in and calls while the slow connections hold what they may. Its
    // connections were accepted after the slow ones: once it is answered, those were handed to
    // the readers, and once the readers have looked twice, their first bytes were read at t0.
    const qint64 elapsed = ClientLogsInAndCalls(port);
    if (full)
        std::printf("another address logged in and called in %lld ms\n", static_cast<long long>(elapsed));
    ASSERT_TRUE(looks.waitForFreshLooks());

    // The rest drip, a round a drip's time on, up to 1 ms short of their deadline.
    for (qint64 at = dripMs;; at += dripMs) {
        const qint64 to = std::min<qint64>(at, settings.httpRequestTimeoutMs - 1);
        clock.moveTo(t0, to);
        for (Slow &s : slow) {
            if (s.state == State::Open && s.sent < head.size())
                s.socket->send(head.mid(s.sent++, 1));
        }
        slowBody.send(" ");
        if (to == settings.httpRequestTimeoutMs - 1)
            break;
        // Pacing only at full size, where the attack is timed: the clock decides.
        if (full)
            std::this_thread::sleep_for(std::chrono::milliseconds(dripMs));
    }
    ASSERT_TRUE(looks.waitForFreshLooks());
    noteClosed(State::Closed);
    EXPECT_EQ(inState(State::Closed), 0) << "closed before the deadline";
    EXPECT_EQ(inState(State::Open), addresses * limit);
    EXPECT_FALSE(slowBody.closedNow());
    EXPECT_TRUE(slowBody.buffer().isEmpty()) << "answered before the deadline";

    clock.moveTo(t0, settings.httpRequestTimeoutMs);
    EXPECT_TRUE(WaitUntil(
        [&] {
            noteClosed(State::Closed);
            return inState(State::Open) == 0;
        },
        60000 * kTimeStretch))
        << inState(State::Open) << " still open at the deadline";
    const qint64 lastClosedMs = MsSince(realStart);
    EXPECT_EQ(inState(State::Closed), addresses * limit);
    const Answer late = ReadHttpAnswer(slowBody, 60000 * kTimeStretch);
    EXPECT_EQ(late.Status, 408);
    EXPECT_TRUE(late.errorText().contains(
        QStringLiteral("did not arrive whole within %1 ms").arg(settings.httpRequestTimeoutMs)))
        << late.errorText().toStdString();
    for (const std::string &address : from)
        EXPECT_TRUE(WaitUntil([&] { return RawSession(Transport::Http, address.c_str(), port).login().isResult(); }));
    std::printf("%d addresses x %d connections sending a byte every %d ms: %d refused within %lld ms, the other %d "
                "closed by their %d ms deadline by %lld ms; %d HTTP threads; the client on %s logged in and called "
                "in %lld ms\n",
                addresses, perAddress, dripMs, addresses * (perAddress - limit), qlonglong(refusedWithinMs),
                addresses * limit, settings.httpRequestTimeoutMs, qlonglong(lastClosedMs), settings.httpThreads,
                kClient, qlonglong(elapsed));
}

// An address is counted by the key every bound of the server uses: IPv4 as it is (also as a
// dual-stack socket reports it), IPv6 by its /64, so that one subscriber's network counts once.
TEST(RpcClientAddress, IPv6CountsByItsSlash64)
{
    const struct
    {
        const char *address;
        const char *key;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"fe80::1%eth0", "fe80::/64"},
        {"not an address", "not an address"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClientAddressKey(QString::fromLatin1(c.address)), QString::fromLatin1(c.key)) << c.address;
}

// The gate's limits: by address, in all, and the reserve kept for logged-in sessions, where one
// address waits with at most two connections that have not named a session yet.
TEST(RpcHttpGate, CountsByAddressAndKeepsTheReserve)
{
    enum Op { Enter, Confirm, LeaveShared, LeaveReserve, LeaveConfirmed };
    using E = TRpcHttpEntry;
    struct Step
    {
        Op op;
        const char *key;
        E expected = E::Refused; // for Enter
    };
    const struct
    {
        const char *name;
        TRpcHttpGateLimits limits;
        std::vector<Step> steps;
    } cases[] = {
        {"by address",
         {.PerAddress = 2},
         {{Enter, "a", E::Shared},
          {Enter, "a", E::Shared},
          {Enter, "a", E::Refused},
          {Enter, "b", E::Shared},
          {LeaveShared, "a"},
          {Enter, "a", E::Shared}}},
        {"in all, no reserve",
         {.Total = 2},
         {{Enter, "a", E::Shared}, {Enter, "b", E::Shared}, {Enter, "c", E::Refused}}},
        {"the reserve, two waiting per address",
         {.Total = 5, .SessionReserve = 3},
         {{Enter, "a", E::Shared},
          {Enter, "b", E::Shared},
          {Enter, "c", E::Reserve},
          {Enter, "c", E::Reserve},
          {Enter, "c", E::Refused},
          {Confirm, "c"},
          {Enter, "c", E::Reserve},
          {Enter, "d", E::Refused},
          {LeaveReserve, "c"},
          {Enter, "d", E::Reserve},
          {LeaveShared, "a"},
          {Enter, "e", E::Shared}}},
        {"a confirmed connection leaves no waiting place behind",
         {.Total = 3, .SessionReserve = 2},
         {{Enter, "a", E::Shared},
          {Enter, "c", E::Reserve},
          {Confirm, "c"},
          {LeaveConfirmed, "c"},
          {Enter, "c", E::Reserve},
          {Enter, "c", E::Reserve},
          {Enter, "c", E::Refused}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TRpcHttpGate gate(c.limits);
        int i = 0;
        for (const Step &step : c.steps) {
            SCOPED_TRACE(i++);
            const QString key = QString::fromLatin1(step.key);
            switch (step.op) {
            case Enter:
                EXPECT_EQ(int(gate.enter(key)), int(step.expected));
                break;
            case Confirm:
                gate.confirm(key);
                break;
            case LeaveShared:
                gate.leave(key, E::Shared, false);
                break;
            case LeaveReserve:
                gate.leave(key, E::Reserve, false);
                break;
            case LeaveConfirmed:
                gate.leave(key, E::Reserve, true);
                break;
            }
        }
    }
}

// What of a connection's bytes makes a whole request, the one thing a thread of the service is
// given: the head and the body its Content-Length names, or a head that leads to no body read.
TEST(RpcHttpRequests, AThreadGetsOnlyAWholeRequest)
{
    const TRpcHttpBodyLimits limits{
        .MaxMessage = 1000, .MaxLogin = 100, .SessionOwner = [](const std::string &id) -> std::optional<QString> {
            if (id == "abc" || id == "a")
                return QStringLiteral("user");
            return std::nullopt;
        }};
    const std::string longHead = "POST /rpc HTTP/1.1\r\nX: " + std::string(TRpcHttpBodyLimits::kMaxHead, 'x');
    const struct
    {
        const char *name;
        std::string bytes;
        bool whole;
        const char *session;
    } cases[] = {
        {"half a head", "POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Le", false, ""},
        {"a head without its body", "POST /rpc HTTP/1.1\r\nContent-Length: 5\r\n\r\n{\"a\"", false, ""},
        {"a whole login", "POST /rpc HTTP/1.1\r\ncontent-length: 5\r\n\r\n{\"a\"}", true, ""},
        {"a whole call and the next request's start",
         "POST /rpc HTTP/1.1\r\nX-Session-Id:  abc \r\nContent-Length: 2\r\n\r\n{}POST", true, "abc"},
        {"a call's body may be longer than a login's",
         "POST /rpc HTTP/1.1\r\nX-Session-Id: abc\r\nContent-Length: 500\r\n\r\n{", false, "abc"},
        {"a login's body over its limit is refused on its head", "POST /rpc HTTP/1.1\r\nContent-Length: 500\r\n\r\n{",
         true, ""},
        {"a call's body over its limit", "POST /rpc HTTP/1.1\r\nX-Session-Id: a\r\nContent-Length: 1001\r\n\r\n", true,
         "a"},
        {"an id no session has holds a login's limit",
         "POST /rpc HTTP/1.1\r\nX-Session-Id: made-up\r\nContent-Length: 500\r\n\r\n{", true, "made-up"},
        {"no Content-Length", "POST /rpc HTTP/1.1\r\nHost: x\r\n\r\n{", true, ""},
        {"chunked", "POST /rpc HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n", true, ""},
        {"a length that is no number", "POST /rpc HTTP/1.1\r\nContent-Length: -1\r\n\r\n", true, ""},
        {"not POST", "GET /rpc HTTP/1.1\r\nContent-Length: 5\r\n\r\n", true, ""},
        {"a head past its limit", longHead, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TRpcHttpRequestHead head = InspectRequest(c.bytes, limits);
        EXPECT_EQ(head.Whole, c.whole);
        EXPECT_EQ(head.SessionId, c.session);
    }
}

// A session's id over HTTP, logged in to the server's login too.
QString LoggedInHttpSession(const char *from, quint16 port)
{
    Socket socket(from, port);
    socket.send(HttpPost(rpc::RequestJson(1, rpc::LoginMethod, {QStringLiteral("good"), QStringLiteral("pw")})));
    const QString id = ReadHttpAnswer(socket).SessionId;
    Socket user(from, port);
    user.send(HttpPost(
        rpc::RequestJson(2, QStringLiteral("TTestService.Login_User"), {QStringLiteral("u"), QStringLiteral("secret")}),
        id));
    EXPECT_TRUE(ReadHttpAnswer(user).isResult());
    return id;
}

// The size of the answer to LargeAnswerRequest: some 24 MB.
constexpr qsizetype kLargeAnswerSize = 24000 * 1000;

// A call of the session whose answer is a packet of 24,000 rows of 1,000 characters, as an HTTP
// request. Made before its connection opens: it takes a while, longer than a short keep-alive.
QByteArray LargeAnswerRequest(const QString &session)
{
    TDataPacket packet;
    packet.Fields.Add(QStringLiteral("Notes"), ftMemo);
    packet.Rows = QList<QVariantList>(24000, QVariantList{QString(1000, QLatin1Char('x'))});
    return HttpPost(
        rpc::RequestJson(4, QStringLiteral("TTestService.EchoPacket"), {TRpcValue<TDataPacket>::toJson(packet)}),
        session);
}

// An answer's writes as the client receives them: a short answer (cpp-httplib writes its head,
// then its body) leaves in one write, not a packet each that wakes the client twice; a longer one
// keeps its order. The connection is one end of a SOCK_SEQPACKET pair, where each write stays a
// record of its own, so the records read at the other end are the writes made.
TEST(RpcHttpRequests, AShortAnswerLeavesInOneWrite)
{
    using TWrites = TRpcHttpStream::TWrites;
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n";
    const std::string longBody(20000, 'b');
    struct Case
    {
        const char *name;
        TWrites writes;
        std::vector<std::string> pieces;
        bool oneWrite;
    };
    const Case cases[] = {
        {"a short answer on a session's thread", TWrites::KeepWhatWaits, {head, "{\"result\":[1]}"}, true},
        {"a short answer on a thread of the service", TWrites::Wait, {head, "{\"result\":[1]}"}, true},
        {"a long answer in pieces", TWrites::KeepWhatWaits, {head, "{\"result\":[\"", longBody, "\"]}"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
        const auto closePeer = qScopeGuard([&ends] { ::close(ends[1]); });
        TRpcHttpGate gate(TRpcHttpGateLimits{});
        const QString key = QStringLiteral("127.0.0.1");
        TRpcHttpConnection connection(ends[0], TRpcHttpConnection::TTimeouts(), gate, key, gate.enter(key));
        TRpcHttpStream stream(connection, c.writes);
        std::string whole;
        for (const std::string &piece : c.pieces) {
            ASSERT_EQ(stream.write(piece.data(), piece.size()), ssize_t(piece.size()));
            whole += piece;
        }
        ASSERT_TRUE(stream.flush());
        ASSERT_FALSE(stream.hasKept());
        std::vector<std::string> records;
        std::vector<char> buffer(whole.size() + 1);
        for (ssize_t n; (n = ::recv(ends[1], buffer.data(), buffer.size(), MSG_DONTWAIT)) > 0;)
            records.emplace_back(buffer.data(), size_t(n));
        std::string received;
        for (const std::string &record : records)
            received += record;
        EXPECT_EQ(received, whole);
        if (c.oneWrite) {
            EXPECT_EQ(records.size(), 1U);
        }
    }
}

// With one thread, connections whose requests are not whole (half a head, a head without its
// body) hold nothing: the thread serves whole requests of other connections, and two requests
// sent together on one connection are answered in turn.
TEST(RpcLimitsHttp, APartialRequestNeverHoldsAThread)
{
    TTestServer server(WithOneHttpThreadAndNoWaits(TestSettings()), kStartUpCalls);
    const quint16 port = server.port(Transport::Http);
    Socket halfHead(kAttacker, port);
    halfHead.send("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Le");
    Socket halfBody(kAttacker, port);
    halfBody.send("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"id\":");

    const QString id = LoggedInHttpSession(kClient, port);
    Socket both(kClient, port);
    QByteArray requests;
    for (const char *text : {"one", "two"}) {
        const QByteArray body = rpc::RequestJson(3, QStringLiteral("TTestService.Echo"), {QString::fromLatin1(text)});
        requests += "POST /rpc HTTP/1.1\r\nHost: x\r\nX-Session-Id: " + id.toLatin1()
            + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    both.send(requests);
    for (const char *text : {"one", "two"}) {
        const Answer answer = ReadHttpAnswer(both);
        EXPECT_EQ(answer.Body.value(QStringLiteral("result")).toArray().first().toString(), QString::fromLatin1(text));
    }
    EXPECT_FALSE(halfHead.closedNow());
    EXPECT_FALSE(halfBody.closedNow());
}

// An answer the client does not read in time ends at the write timeout, from its first byte, even
// while the client reads a little now and then: the connection closes, and the service's one
// thread serves the next request after. The timeout is met on the server's clock, which the case
// holds: 1 ms short of it the answer still goes as the client reads, far past what the sockets'
// buffers hold (so the server's waits for room saw that time); at it, the connection closes.
TEST(RpcLimitsHttp, AnAnswerNotReadInTimeEndsAndFreesTheThread)
{
    HeldDeadlineClock clock;
    TRpcServerSettings settings = TestSettings();
    settings.httpThreads = 1;
    settings.httpWriteTimeoutMs = 1000;
    TTestServer server(settings, kStartUpCalls);
    const quint16 port = server.port(Transport::Http);
    const QString id = LoggedInHttpSession(kClient, port);
    const QByteArray request = LargeAnswerRequest(id);
    Socket reader(kAttacker, 64 * 1024);
    ASSERT_TRUE(reader.connectTo(port));
    const TRpcClock::time_point began = clock.now();
    reader.send(request);
    // The answer has begun: the thread is writing it.
    ASSERT_TRUE(reader.readMore(30000 * kTimeStretch));
    clock.moveTo(began, settings.httpWriteTimeoutMs - 1);
    std::atomic<qsizetype> sipped{reader.buffer().size()};
    std::atomic<bool> closed{false};
    std::thread sipping([&] {
        char chunk[65536];
        // Until the server closes (or long past its write timeout, to end a failing run).
        const auto start = Clock::now();
        while (!closed && MsSince(start) < 60000 * kTimeStretch) {
            // A piece now and then: the answer goes far slower than it could.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const ssize_t n = ::recv(reader.fd(), chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) {
                reader.buffer().append(chunk, n);
                sipped = reader.buffer().size();
            } else {
                closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            }
        }
    });
    // More than the server's send buffer (4 MB at most) and the client's receive buffer hold.
    constexpr qsizetype kPastTheBuffers = 8 * 1024 * 1024;
    const qsizetype from = sipped;
    EXPECT_TRUE(WaitUntil([&] { return closed || sipped >= from + kPastTheBuffers; }, 60000 * kTimeStretch));
    EXPECT_FALSE(closed) << "closed before the write timeout";
    clock.moveTo(began, settings.httpWriteTimeoutMs);
    RawSession next(Transport::Http, kClient, port);
    EXPECT_TRUE(next.login().isResult());
    sipping.join();
    EXPECT_TRUE(closed);
    EXPECT_LT(reader.buffer().size(), kLargeAnswerSize) << "the answer was cut short";
}

// A session's thread writes an answer only as far as it goes at once; the rest goes from another
// thread. While one connection of the session leaves a large answer unread, the session's next
// call, on another connection, is answered (its thread is free, and the service's one thread,
// still sending the first answer, is not needed for it); the first answer then arrives whole.
TEST(RpcLimitsHttp, AnAnswerLeftUnreadDoesNotHoldItsSessionsThread)
{
    TRpcServerSettings settings = WithOneHttpThreadAndNoWaits(TestSettings());
    settings.httpWriteTimeoutMs = 600000;
    TTestServer server(settings, kStartUpCalls);
    const quint16 port = server.port(Transport::Http);
    const QString id = LoggedInHttpSession(kClient, port);
    // An answer of some 8 MB, far more than the two sockets hold.
    constexpr int kRows = 8000;
    TDataPacket packet;
    packet.Fields.Add(QStringLiteral("Notes"), ftMemo);
    packet.Rows = QList<QVariantList>(kRows, QVariantList{QString(1000, QLatin1Char('x'))});
    Socket unread(kClient, 64 * 1024);
    ASSERT_TRUE(unread.connectTo(port));
    unread.send(HttpPost(
        rpc::RequestJson(4, QStringLiteral("TTestService.EchoPacket"), {TRpcValue<TDataPacket>::toJson(packet)}), id));
    ASSERT_TRUE(unread.readMore(30000 * kTimeStretch)) << "the answer has begun";

    Socket next(kClient, port);
    next.send(HttpPost(rpc::RequestJson(5, QStringLiteral("TTestService.Echo"), {QStringLiteral("next")}), id));
    const Answer answer = ReadHttpAnswer(next, 30000 * kTimeStretch);
    ASSERT_TRUE(answer.isResult()) << "the session's next call waited for the unread answer";
    EXPECT_EQ(answer.Body.value(QStringLiteral("result")).toArray().first().toString(), QStringLiteral("next"));

    const Answer first = ReadHttpAnswer(unread, 60000 * kTimeStretch);
    ASSERT_TRUE(first.isResult());
    const QJsonObject echoed = first.Body.value(QStringLiteral("result")).toArray().first().toObject();
    EXPECT_EQ(TRpcValue<TDataPacket>::fromJson(echoed).Rows.size(), kRows);
}

// Of all connections, the last ones are kept for requests of logged-in sessions: with every
// other place held by clients that never finish their requests, a logged-in session is still
// served, while a login or an unknown session is refused with the text that says why.
TEST(RpcLimitsHttp, TheLastConnectionsAreKeptForLoggedInSessions)
{
    TRpcServerSettings settings = TestSettings();
    settings.httpConnections = 4;
    settings.httpSessionConnectionsPercent = 50;
    // The stalled requests below hold their places for the whole test, however slowly it runs.
    settings.httpReadTimeoutMs = 600000;
    settings.httpRequestTimeoutMs = 600000;
    TTestServer server(settings, kStartUpCalls);
    const quint16 port = server.port(Transport::Http);
    const QString id = LoggedInHttpSession(kClient, port);
    const auto request = [&](const char *from, const QString &session) {
        Socket socket(from, port);
        socket.send(
            HttpPost(rpc::RequestJson(5, QStringLiteral("TTestService.Echo"), {QStringLiteral("hi")}), session));
        return ReadHttpAnswer(socket);
    };
    const QString kept = QStringLiteral("the last 2 are kept for sessions that have logged in");
    // A connection counts until the server has closed it, a moment after the client read its
    // answer: each step below begins once the server holds only the connections it should, so
    // that every request meets the places as the step means them.
    const auto holding = [&](int connections) {
        return WaitUntil([&] { return server.server().httpConnectionCount() == connections; });
    };
    ASSERT_TRUE(holding(0)) << "the login's connections";

    std::vector<std::unique_ptr<Socket>> stalled;
    for (const std::string &from : {SlowAddress(0), SlowAddress(1)}) {
        stalled.push_back(std::make_unique<Socket>(from.c_str(), port));
        stalled.back()->send("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Le");
    }
    ASSERT_TRUE(holding(2)) << "the stalled connections";
    // A login from anywhere is refused with the reserve's text, in both languages.
    const Answer login = RawSession(Transport::Http, kAttacker, port).login();
    EXPECT_EQ(login.Status, 503);
    EXPECT_TRUE(login.errorText().contains(kept)) << login.errorText().toStdString();
    EXPECT_TRUE(login.errorText().contains(QStringLiteral("محجوزة للجلسات"))) << "the Arabic text";
    ASSERT_TRUE(holding(2));
    const QString unknownText = request(kAttacker, QStringLiteral("0123456789abcdef")).errorText();
    EXPECT_TRUE(unknownText.contains(kept)) << "an unknown session: " << unknownText.toStdString();
    ASSERT_TRUE(holding(2));

    const Answer served = request(kClient, id);
    EXPECT_TRUE(served.isResult()) << served.errorText().toStdString();

    stalled.clear();
    ASSERT_TRUE(holding(0));
    EXPECT_TRUE(RawSession(Transport::Http, kAttacker, port).login().isResult());
}

// A connection left open after its answer goes back to its reader, whichever thread answered it
// (a thread of the service a login, the session's own thread its call): the reader closes it once
// it has been idle for the keep-alive, and a request that comes before then is served on it. The
// keep-alive is met on the server's clock, which the case holds: 1 ms short of it, after the
// readers have looked, the connection is open; at it, closed.
TEST(RpcLimitsHttp, AConnectionOpenAfterItsAnswerIsReadAgainAndClosesWhenIdle)
{
    HeldDeadlineClock clock;
    ReaderLooks looks;
    const TRpcServerSettings settings = TestSettings();
    TTestServer server(settings, kStartUpCalls);
    const quint16 port = server.port(Transport::Http);
    const QString id = LoggedInHttpSession(kClient, port);
    const auto holding = [&](int connections) {
        return WaitUntil([&] { return server.server().httpConnectionCount() == connections; }, 10000 * kTimeStretch);
    };
    struct Case
    {
        const char *name;
        QByteArray request;
    };
    const QByteArray echo = rpc::RequestJson(3, QStringLiteral("TTestService.Echo"), {QStringLiteral("again")});
    const Case cases[] = {
        {"a login",
         HttpPost(rpc::RequestJson(1, rpc::LoginMethod, {QStringLiteral("good"), QStringLiteral("pw")}), QString(),
                  true)},
        {"a call of the session", HttpPost(echo, id, true)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(holding(0));
        Socket socket(kClient, port);
        socket.send(c.request);
        ASSERT_TRUE(ReadHttpAnswer(socket).isResult());
        socket.send(HttpPost(echo, id, true));
        const Answer next = ReadHttpAnswer(socket);
        ASSERT_TRUE(next.isResult()) << "the next request on the connection: " << next.errorText().toStdString();
        // The answer reaches the client before the connection is back with its reader: its idle
        // time runs from then.
        ASSERT_TRUE(looks.waitForConnections(1));
        const TRpcClock::time_point answered = clock.now();
        clock.moveTo(answered, settings.httpKeepAliveMs - 1);
        ASSERT_TRUE(looks.waitForFreshLooks());
        EXPECT_FALSE(socket.closedNow()) << "closed before the keep-alive";
        clock.moveTo(answered, settings.httpKeepAliveMs);
        EXPECT_TRUE(holding(0)) << "the idle connection was not closed";
        EXPECT_TRUE(socket.closedByServer(5000 * kTimeStretch));
    }
}

// The HTTP readers held inside their look at their connections' waits until release() (or the
// object goes): a request only a reader could take waits until then.
class HeldReaders
{
public:
    HeldReaders()
    {
        TRpcHttpTestHooks hooks;
        hooks.TimesChecked = [this](size_t, size_t readers, size_t) {
            std::unique_lock lock(m_mutex);
            if (!m_holding)
                return;
            m_readers = readers;
            ++m_held;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !m_holding; });
            --m_held;
            m_changed.notify_all();
        };
        SetRpcHttpTestHooks(std::move(hooks));
    }
    ~HeldReaders()
    {
        release();
        SetRpcHttpTestHooks({});
    }
    HeldReaders(const HeldReaders &) = delete;
    HeldReaders &operator=(const HeldReaders &) = delete;

    // Waits until every reader is held.
    bool holdAll()
    {
        std::unique_lock lock(m_mutex);
        m_holding = true;
        return m_changed.wait_for(lock, std::chrono::milliseconds(60000 * kTimeStretch),
                                  [this] { return m_readers > 0 && m_held == m_readers; });
    }
    // Lets the readers go on, and waits until each has left the hook.
    void release()
    {
        std::unique_lock lock(m_mutex);
        m_holding = false;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_held == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    size_t m_readers = 0;
    size_t m_held = 0;
};

// Once a session's thread has answered a call on a connection, that thread watches the
// connection for the next request: a call of the session that comes whole runs there, with no
// hand-off between threads, so it is answered while every reader is held. Whatever else comes on
// the connection (another session's call, a login, a call in pieces, a call of a session that has
// ended meanwhile) goes back to the readers as it stands, and is answered as they would answer it
// once they go on.
TEST(RpcLimitsHttp, TheNextCallOfTheSessionOnItsConnectionIsServedByTheSessionsThreadAlone)
{
    TTestServer server(TestSettings(), kStartUpCalls);
    const quint16 port = server.port(Transport::Http);
    const QString id = LoggedInHttpSession(kClient, port);
    const QString other = LoggedInHttpSession(kClient, port);
    const QByteArray echo = rpc::RequestJson(3, QStringLiteral("TTestService.Echo"), {QStringLiteral("again")});
    const QByteArray call = HttpPost(echo, id, true);
    const auto logOut = [&] {
        Socket socket(kClient, port);
        socket.send(HttpPost(rpc::RequestJson(4, rpc::LogoutMethod, {}), id));
        ASSERT_TRUE(ReadHttpAnswer(socket).isResult());
    };
    struct Case
    {
        const char *name;
        QByteArray next;
        bool servedWhileHeld;
        int error; // 0: a result
        std::function<void()> before = {};
        qsizetype firstPiece = 0; // the request's bytes sent before the readers go on; all: 0
    };
    const Case cases[] = {
        {"a call of the session", call, true, 0},
        {"a call of another session", HttpPost(echo, other, true), false, 0},
        {"a login", HttpPost(LoginRequest(), QString(), true), false, 0},
        {"a call in two pieces", call, false, 0, {}, 20},
        // Last: the session ends.
        {"a call of the session ended meanwhile", call, false, int(TRpcErrorCode::SessionExpired), logOut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Socket socket(kClient, port);
        socket.send(call);
        ASSERT_TRUE(ReadHttpAnswer(socket).isResult());
        if (c.before)
            c.before();
        HeldReaders readers;
        ASSERT_TRUE(readers.holdAll());
        socket.send(c.firstPiece > 0 ? c.next.left(c.firstPiece) : c.next);
        if (!c.servedWhileHeld)
            readers.release();
        if (c.firstPiece > 0)
            socket.send(c.next.mid(c.firstPiece));
        const Answer next = ReadHttpAnswer(socket, 10000 * kTimeStretch);
        if (c.error == 0)
            EXPECT_TRUE(next.isResult()) << next.errorText().toStdString();
        else
            EXPECT_EQ(next.errorCode(), c.error) << next.errorText().toStdString();
    }
}

// The server stops while sessions' threads watch connections: the stop takes the connections
// back and closes them, and returns.
TEST(RpcLimitsHttp, TheStopClosesTheConnectionsSessionsThreadsWatch)
{
    auto server = std::make_unique<TTestServer>(TestSettings(), kStartUpCalls);
    const quint16 port = server->port(Transport::Http);
    const QByteArray echo = rpc::RequestJson(3, QStringLiteral("TTestService.Echo"), {QStringLiteral("again")});
    std::vector<std::unique_ptr<Socket>> sockets;
    for (int i = 0; i < 2; ++i) {
        const QString id = LoggedInHttpSession(kClient, port);
        sockets.push_back(std::make_unique<Socket>(kClient, port));
        sockets.back()->send(HttpPost(echo, id, true));
        ASSERT_TRUE(ReadHttpAnswer(*sockets.back()).isResult());
    }
    server->server().stop();
    for (const auto &socket : sockets)
        EXPECT_TRUE(socket->closedByServer(10000 * kTimeStretch));
}

// A connection the session's thread watches is not closed for its keep-alive while its next
// request waits for that thread, busy with a call of the session from another connection: the
// request came in time, and is answered once the call ends. Without a request it closes then.
TEST(RpcLimitsHttp, ARequestWaitingForItsBusySessionKeepsItsConnectionPastTheKeepAlive)
{
    HeldDeadlineClock clock;
    ReaderLooks looks;
    TTestServer server(TestSettings(), kStartUpCalls);
    const quint16 port = server.port(Transport::Http);
    const QString id = LoggedInHttpSession(kClient, port);
    const TRpcServerSettings settings = TestSettings();
    const QByteArray echo = rpc::RequestJson(3, QStringLiteral("TTestService.Echo"), {QStringLiteral("again")});
    for (const bool request : {true, false}) {
        SCOPED_TRACE(request ? "a request waiting" : "no request");
        TTestService::ResetRelease();
        Socket watched(kClient, port);
        watched.send(HttpPost(echo, id, true));
        ASSERT_TRUE(ReadHttpAnswer(watched).isResult());
        Socket busy(kClient, port);
        busy.send(HttpPost(rpc::RequestJson(5, QStringLiteral("TTestService.WaitForRelease"), {}), id));
        ASSERT_TRUE(WaitUntil([] { return TTestService::Waiting == 1; }, 10000 * kTimeStretch));
        if (request)
            watched.send(HttpPost(echo, id, true));
        clock.moveOn(settings.httpKeepAliveMs + 1000);
        ASSERT_TRUE(looks.waitForFreshLooks());
        TTestService::Release();
        EXPECT_TRUE(ReadHttpAnswer(busy).isResult());
        if (request) {
            const Answer next = ReadHttpAnswer(watched);
            EXPECT_TRUE(next.isResult()) << next.errorText().toStdString();
        } else {
            EXPECT_TRUE(watched.closedByServer(10000 * kTimeStretch));
        }
    }
}

// The server's stop does not wait for an answer nobody reads: the HTTP write it blocks ends with
// the stop, long before the write timeout.
TEST(RpcLimitsHttp, AnUnreadAnswerDoesNotHoldTheStop)
{
    TRpcServerSettings settings = TestSettings();
    settings.httpWriteTimeoutMs = 600000;
    auto server = std::make_unique<TTestServer>(settings, kStartUpCalls);
    const quint16 port = server->port(Transport::Http);
    const QString id = LoggedInHttpSession(kClient, port);
    // Written before the connection opens: the connection's keep-alive is short.
    const QByteArray request = LargeAnswerRequest(id);
    Socket reader(kAttacker, 64 * 1024);
    ASSERT_TRUE(reader.connectTo(port));
    reader.send(request);
    // The answer has begun, and then nothing more is read.
    ASSERT_TRUE(reader.readMore(30000 * kTimeStretch));
    std::atomic<bool> stopped{false};
    std::thread stopping([&] {
        server->server().stop();
        stopped = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return stopped.load(); }, 60000 * kTimeStretch));
    stopping.join();
}

// When the sessions not logged in are at their bound, a newcomer from an address holding fewer of
// them takes the place of the one idle longest of the address holding most: that session ends. A
// newcomer from the address holding most is refused, and a session in a call is never the one.
// The sessions' idle time is read from a clock the test moves.
TEST(RpcSessionRegistry, ANewcomerTakesThePlaceOfTheOldestIdleSessionOfTheAddressHoldingMost)
{
    HeldIdleClock clock;
    TRpcSessionLimits limits;
    limits.LoginGate = true;
    limits.MaxPreLoginSessions = 4;
    TRpcSessionRegistry registry(limits);
    const auto endAll = qScopeGuard([&registry] { registry.endAll(); });
    const auto arrive = [&](const char *address) {
        auto session = registry.create({QStringLiteral("tcp/ip"), {}, {}, QString::fromLatin1(address)});
        clock.moveOn(10);
        return session;
    };
    const auto a1 = arrive("10.0.0.1");
    const auto a2 = arrive("10.0.0.1");
    const auto a3 = arrive("10.0.0.1");
    const auto b1 = arrive("10.0.0.2");
    a1->beginUse(); // in a call
    EXPECT_FALSE(registry.admission(QStringLiteral("10.0.0.1"), true).Refusal.isEmpty());
    EXPECT_TRUE(registry.admission(QStringLiteral("10.0.0.3")).Refusal.isEmpty()) << "fits, nothing ended yet";
    EXPECT_EQ(registry.count(), 4);
    EXPECT_TRUE(registry.admission(QStringLiteral("10.0.0.3"), true).Refusal.isEmpty());
    EXPECT_FALSE(a1->isEnded()) << "in a call";
    EXPECT_TRUE(a2->isEnded()) << "idle longest of the address holding most";
    EXPECT_FALSE(a3->isEnded());
    EXPECT_FALSE(b1->isEnded());
    // An address where a user logged in lately takes a place without holding fewer, and its own
    // sessions never make room.
    NoteLoginFrom(QStringLiteral("10.0.0.2"));
    const auto forget = qScopeGuard([] { ForgetLoginAddresses(); });
    const auto b2 = arrive("10.0.0.2"); // 10.0.0.1 and 10.0.0.2 hold two each
    EXPECT_TRUE(registry.admission(QStringLiteral("10.0.0.2"), true).Refusal.isEmpty());
    EXPECT_TRUE(a3->isEnded());
    const auto b3 = arrive("10.0.0.2");
    EXPECT_FALSE(registry.admission(QStringLiteral("10.0.0.5"), true).Refusal.isEmpty())
        << "the known address's sessions make no room, nor does a session in a call";
    EXPECT_FALSE(a1->isEnded());
    EXPECT_FALSE(b1->isEnded() || b2->isEnded() || b3->isEnded());
    a1->endUse();
}

// The server's one share rule, for budgets of bytes and for places and turns alike: with N owners
// holding (the asking owner counted), the room of total / (N + 1) is kept for one owner more; an
// owner that holds none takes up to the room out of what is free, a holder takes more only while
// the room stays free after it. The places' and turns' count of one (more owners than the total)
// follows the same rule.
TEST(RpcShares, TheRuleKeepsRoomForOneMoreOwner)
{
    using V = TShareCheck;
    const struct
    {
        const char *what;
        qint64 allHold;
        int others;
        qint64 ownerHolds;
        qint64 amount;
        qint64 ceiling;
        V::TVerdict verdict;
        qint64 share;
    } cases[] = {
        {"alone: half the total", 0, 0, 0, 500, 0, V::Accepted, 500},
        {"alone: past half", 0, 0, 0, 501, 0, V::PastShare, 500},
        {"alone, holding some: up to half", 400, 0, 400, 100, 0, V::Accepted, 500},
        {"alone, holding some: past half", 400, 0, 400, 101, 0, V::PastShare, 500},
        {"a second owner beside one holding half: the room of a third", 500, 1, 0, 333, 0, V::Accepted, 333},
        {"a second owner beside one holding half: past the room", 500, 1, 0, 334, 0, V::PastShare, 333},
        {"a third owner beside two: what is free when less than the room", 800, 2, 0, 200, 0, V::Accepted, 250},
        {"a third owner beside two: past what is free", 800, 2, 0, 201, 0, V::PastTotal, 250},
        {"four holders at their shares, a fifth still finds room", 800, 4, 0, 33, 0, V::Accepted, 166},
        {"a holder beside another leaves the room free", 600, 1, 300, 67, 0, V::Accepted, 367},
        {"a holder past the room: what it gives back lets it in", 600, 1, 300, 68, 0, V::PastShare, 367},
        {"a holder past the room the others hold", 900, 1, 100, 68, 0, V::PastTotal, 0},
        {"a ceiling below the share bounds the owner", 0, 0, 0, 251, 250, V::PastShare, 250},
        {"a ceiling above the share does not", 0, 0, 0, 501, 900, V::PastShare, 500},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const TShareCheck check = CheckShare(1000, c.allHold, c.others, c.ownerHolds, c.amount, c.ceiling);
        EXPECT_EQ(check.Verdict, c.verdict);
        EXPECT_EQ(check.Share, c.share);
    }
    EXPECT_EQ(CheckShare(0, 5000, 3, 5000, 1000).Verdict, V::Accepted) << "no total";
    // Eight turns, seven held by 24 owners: a newcomer takes the last; a holder does not.
    EXPECT_EQ(CheckShare(8, 7, 24, 0, 1).Verdict, V::Accepted);
    EXPECT_NE(CheckShare(8, 7, 24, 1, 1).Verdict, V::Accepted);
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
        {"no percentage: a up to what leaves a third free, beside b",
         [&] {
             budget.setTotals(rpc::TRpcPartTotals{.InMemory = 1000,
                                                  .OnDisk = 4000,
                                                  .FreeDiskFloor = 0,
                                                  .DescriptorReserve = 0,
                                                  .OwnerSharePercent = 100});
             budget.takeMemory("a", 167);
         },
         nullptr},
        {"no percentage: a past what leaves a third free", [&] { budget.takeMemory("a", 1); },
         "the user's sessions kept in memory would pass the user's share of 417 characters (of 1000, shared by 2 "
         "user(s) and room for one more)"},
        {"a newcomer beside a and b takes from the room", [&] { budget.takeMemory("c", 100); }, nullptr},
        {"the newcomer past what leaves a quarter free", [&] { budget.takeMemory("c", 84); },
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
    EXPECT_EQ(budget.inMemoryOf("a"), 417);
    EXPECT_EQ(budget.inMemoryOf("b"), 250);
    EXPECT_EQ(budget.inMemoryOf("c"), 100);
    EXPECT_EQ(budget.onDiskOf("a"), 1000);
    EXPECT_EQ(budget.inMemory(), 767);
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
