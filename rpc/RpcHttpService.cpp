#include "rpc/RpcHttpService.h"

#include "core/Error_Kinds.h"
#include "core/Scoped_Value.h"
#include "core/Server_Limits.h"
#include "core/Server_Texts.h"
#include "core/Thread_Handover.h"
#include "rpc/RpcAcceptPause.h"
#include "rpc/RpcClientAddress.h"
#include "rpc/RpcError.h"
#include "rpc/RpcHttpGate_p.h"
#include "rpc/RpcHttpReader_p.h"
#include "rpc/RpcHttpStream_p.h"
#include "rpc/RpcLog_p.h"
#include "rpc/RpcReply_p.h"
#include "rpc/RpcTls.h"

#include <QJsonArray>
#include <QSocketNotifier>

#include <httplib.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

const QString kProtocol = QStringLiteral("http");

const char kJson[] = "application/json";

// The connection being served on this thread, for the error handler's text and the answer's
// Connection header.
thread_local TRpcHttpStream *ServedStream = nullptr;

// A request handed to a session's thread: the session stays in use (no idle sweep ends it) and
// the service counts the request until it has been served, or dropped unrun with its session's
// thread.
class OnSession
{
public:
    OnSession(TRpcSession &session, std::function<void()> done) : m_session(session), m_done(std::move(done)) {}
    ~OnSession()
    {
        release();
        m_done();
    }
    OnSession(const OnSession &) = delete;
    OnSession &operator=(const OnSession &) = delete;

    TRpcSession &session() const { return m_session; }
    // The call has its answer: the session's idle time runs again (before the answer leaves, so
    // that a client that has it finds the session idle).
    void release()
    {
        if (!m_released)
            m_session.endUse();
        m_released = true;
    }

private:
    TRpcSession &m_session;
    std::function<void()> m_done;
    bool m_released = false;
};

std::mutex g_testHooksMutex;
TRpcHttpTestHooks g_testHooks;

void RunBeforeRequestHook()
{
    std::function<void()> hook;
    {
        const std::lock_guard lock(g_testHooksMutex);
        hook = g_testHooks.BeforeRequest;
    }
    if (hook)
        hook();
}

void RunBeforeCallHook(TRpcSession &session)
{
    std::function<void(TRpcSession &)> hook;
    {
        const std::lock_guard lock(g_testHooksMutex);
        hook = g_testHooks.BeforeCall;
    }
    if (hook)
        hook(session);
}

void RunTimesCheckedHook(size_t reader, size_t readers, size_t connections)
{
    std::function<void(size_t, size_t, size_t)> hook;
    {
        const std::lock_guard lock(g_testHooksMutex);
        hook = g_testHooks.TimesChecked;
    }
    if (hook)
        hook(reader, readers, connections);
}

// The request handed to the session whose thread serves it on this thread
// (Impl::serveOnSession): its call runs there at once.
thread_local OnSession *ServingSession = nullptr;

// The answer's body: a message written whole is set as it is; one in pieces (an envelope around
// a data packet's text) is written to the connection piece by piece from where each lies.
void Reply(httplib::Response &res, int status, rpc::TMessagePieces message)
{
    res.status = status;
    if (message.Body.isEmpty() && message.Tail.isEmpty()) {
        res.set_content(message.Head.constData(), size_t(message.Head.size()), kJson);
        return;
    }
    if (ServedStream && message.Hold)
        ServedStream->holdWhileKept(message.Hold);
    const size_t length = size_t(message.size());
    res.set_content_provider(length, kJson,
                             [message = std::move(message)](size_t offset, size_t, httplib::DataSink &sink) {
                                 for (const QByteArray *piece : {&message.Head, &message.Body, &message.Tail}) {
                                     const size_t size = size_t(piece->size());
                                     if (offset >= size) {
                                         offset -= size;
                                         continue;
                                     }
                                     if (!sink.write(piece->constData() + offset, size - offset))
                                         return false;
                                     offset = 0;
                                 }
                                 return true;
                             });
}

std::string ToStd(const QString &text)
{
    return text.toStdString();
}

// The most requests one connection carries before the service closes it.
constexpr int kRequestsPerConnection = int(ServerLimitDefault(TServerLimit::HttpRequestsPerConnection));

// How long a connection stays open between requests: whole seconds, as the answers' Keep-Alive
// header tells the client.
int KeepAliveMs(const TRpcServerSettings &settings)
{
    return std::max(1, settings.httpKeepAliveMs / 1000) * 1000;
}

// The service's readers of connections: a few, so that TLS handshakes do not all wait on one.
constexpr size_t kReaders = 2;

// A refusal answered before any request is read: 503 with the text, closing the connection.
QByteArray RefusalAnswer(const QString &text)
{
    const QByteArray body = rpc::ErrorJson(QJsonValue(), TRpcErrorCode::ServerException, text);
    return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nConnection: close\r\n"
           "Content-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Ends the session's use by one request when the request is done.
class SessionUse
{
public:
    SessionUse(TRpcSessionRegistry &sessions, std::shared_ptr<TRpcSession> session)
        : m_sessions(sessions),
          m_session(std::move(session))
    {}
    ~SessionUse() { m_sessions.release(m_session); }
    SessionUse(const SessionUse &) = delete;
    SessionUse &operator=(const SessionUse &) = delete;

private:
    TRpcSessionRegistry &m_sessions;
    std::shared_ptr<TRpcSession> m_session;
};

// cpp-httplib's server, plain or TLS, for its routing and its reading and writing of a request
// only: the service listens and accepts itself (Impl::acceptLoop), and each connection it accepts
// goes to `admit`, which counts it at the gate and gives it to a reader (RpcHttpReader_p.h), or
// refuses it. Each whole request the reader has buffered goes to the thread that answers it
// (dispatch: its session's thread, or one of the pool), which has cpp-httplib answer it
// (serveRequest) through the service's stream (RpcHttpStream_p.h).
template <class Base>
class TRpcHttpServer : public Base
{
public:
    using Base::Base;

    bool serveRequest(httplib::Stream &stream, bool closeConnection, bool &connectionClosed)
    {
        return this->process_request(stream, closeConnection, connectionClosed, nullptr);
    }

    // cpp-httplib writes an answer in pieces only while its server has a listening socket:
    // the service's own while it runs, INVALID_SOCKET once it stops.
    void setListening(socket_t socket) { this->svr_sock_ = socket; }
};

// A listening socket, non-blocking, bound to the host (an address, or a name to look up) and port
// (0: any free one) with the system's largest backlog; INVALID_SOCKET with errno set (0 when the
// host names no address) when none can be made.
socket_t ListeningSocket(const std::string &host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        errno = 0;
        return INVALID_SOCKET;
    }
    socket_t listening = INVALID_SOCKET;
    int error = 0;
    for (const addrinfo *at = found; at && listening == INVALID_SOCKET; at = at->ai_next) {
        const socket_t sock = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
        if (sock == INVALID_SOCKET) {
            error = errno;
            continue;
        }
        // Only SO_REUSEADDR: with SO_REUSEPORT (cpp-httplib's default) a second server binds
        // the same port without an error and steals half of its connections.
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // A burst of connections (clients flooding the port) would fill a short backlog before
        // they are accepted, and the next client's attempt would be dropped and retried by its
        // system a second or more later.
        if (::bind(sock, at->ai_addr, at->ai_addrlen) == 0 && ::listen(sock, SOMAXCONN) == 0) {
            listening = sock;
        } else {
            error = errno;
            ::close(sock);
        }
    }
    ::freeaddrinfo(found);
    errno = error;
    return listening;
}

// The port the socket is bound to; 0 when the system cannot tell.
int BoundPort(socket_t socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
}

// The service's threads for its requests, sized to the load: it keeps a few threads, starts
// another when a whole request comes while none is free, up to the limit, and ends a thread that
// has had nothing to do for a while. Past the limit requests wait their turn.
class TRpcHttpPool : public httplib::TaskQueue
{
public:
    static constexpr size_t kKept = 2;
    static constexpr std::chrono::seconds kIdleEnd{10};

    // maxThreads: at least 1 (listen() sees to it).
    explicit TRpcHttpPool(size_t maxThreads) : m_max(maxThreads)
    {
        std::lock_guard lock(m_mutex);
        while (m_threads.size() < std::min(kKept, m_max))
            startThread();
    }

    void enqueue(std::function<void()> task) override
    {
        std::lock_guard lock(m_mutex);
        joinEnded();
        m_tasks.push_back(std::move(task));
        if (m_tasks.size() > m_waiting && m_threads.size() < m_max && tryStartThread())
            return;
        m_wake.notify_one();
    }

    void shutdown() override
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            m_down = true;
            threads.swap(m_threads);
        }
        m_wake.notify_all();
        for (std::thread &thread : threads)
            thread.join();
    }

private:
    // Under the lock.
    void startThread()
    {
        m_threads.emplace_back([this] { work(); });
    }

    // Under the lock. When the system has no thread to give, the connection waits for one of
    // the running threads instead of ending the service (this runs on its listening thread).
    bool tryStartThread()
    {
        try {
            startThread();
            return true;
        } catch (const std::system_error &) {
            return false;
        }
    }

    // Under the lock: joins the threads that ended for idleness (they are past their last use
    // of the pool's state, or about to be).
    void joinEnded()
    {
        for (const std::thread::id id : m_ended) {
            const auto found = std::find_if(m_threads.begin(), m_threads.end(),
                                            [id](const std::thread &t) { return t.get_id() == id; });
            if (found != m_threads.end()) {
                found->join();
                m_threads.erase(found);
            }
        }
        m_ended.clear();
    }

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_waiting;
            const bool woken = m_wake.wait_for(lock, kIdleEnd, [this] { return !m_tasks.empty() || m_down; });
            --m_waiting;
            if (m_tasks.empty()) {
                if (m_down)
                    return;
                if (!woken && m_threads.size() - m_ended.size() > kKept) {
                    m_ended.push_back(std::this_thread::get_id());
                    return;
                }
                continue;
            }
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    const size_t m_max;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::vector<std::thread> m_threads;
    std::vector<std::thread::id> m_ended;
    size_t m_waiting = 0;
    bool m_down = false;
};

} // namespace

struct TRpcHttpService::Impl
{
    explicit Impl(const TRpcServerParts &parts) : Parts(parts) {}

    void configure();
    // On Thread: accepts each connection and admits it, pausing while the system has no
    // descriptor to give one (RpcAcceptPause.h), until stop().
    void acceptLoop();
    // Wakes acceptLoop (stop(), or a connection closed while it is paused).
    void wake() const;
    void admit(socket_t socket);
    void refuse(socket_t socket, const QString &addressKey) const;
    // A whole request read: to the thread that answers it.
    void dispatch(std::shared_ptr<TRpcHttpConnection> connection);
    void serve(const std::shared_ptr<TRpcHttpConnection> &connection);
    void serveOnSession(const std::shared_ptr<TRpcHttpConnection> &connection, OnSession &use);
    // Has cpp-httplib answer the request through the stream: true when the connection may
    // carry another request.
    bool answer(TRpcHttpConnection &connection, TRpcHttpStream &stream);
    // After the answer: the connection goes back to a reader for its next request, or closes.
    // On a session's thread (`on`), that thread watches it for the next one itself (Watch).
    void carryOn(const std::shared_ptr<TRpcHttpConnection> &connection, bool again, TRpcSession *on = nullptr);
    void servedOnSession();
    // The session's request is counted until it has been served (stop() waits for it).
    std::shared_ptr<OnSession> useOf(TRpcSession &session);
    // On the session's thread, which watched the connection: its request, whole, runs here at
    // once when it is a call of this session that the reader would hand here. False (nothing
    // done) otherwise: the reader takes the connection.
    bool serveHere(const std::shared_ptr<TRpcHttpConnection> &connection, TRpcSession &session);
    // The reader that reads the connection's requests: one for its whole life.
    TRpcHttpReader &readerOf(const TRpcHttpConnection &connection) const;
    TRpcHttpReader &readerOfSocket(socket_t socket) const;

    class Watch;
    struct WatchSlot;
    // The session's watch of its connections, made on first use. On the session's thread.
    Watch &watchOf(TRpcSession &session);
    void unwatch(Watch *watch);
    void handle(const httplib::Request &req, httplib::Response &res);
    // On the session's thread: its call, at once.
    void handleOnSession(OnSession &use, const QString &id, const rpc::TRpcRequest &request,
                         const httplib::Request &req, httplib::Response &res);
    void login(const httplib::Request &req, const rpc::TRpcRequest &request, httplib::Response &res);
    rpc::TMessagePieces runOnSession(const std::shared_ptr<TRpcSession> &session, const rpc::TRpcRequest &request);
    httplib::Server::HandlerResponse screen(const httplib::Request &req, httplib::Response &res);
    void fail(const httplib::Request &req, httplib::Response &res, int status, const QJsonValue &id, TRpcErrorCode code,
              const QString &message);

    const TRpcServerParts &Parts;
    std::unique_ptr<httplib::Server> Server;
    std::function<bool(httplib::Stream &, bool, bool &)> ServeRequest;
    std::function<void(socket_t)> SetListening;
    SSL_CTX *TlsContext = nullptr;
    std::unique_ptr<TRpcHttpGate> Gate;
    std::unique_ptr<TRpcHttpPool> Pool;
    std::vector<std::unique_ptr<TRpcHttpReader>> Readers;
    // The sessions' watches that may hold connections; stop() closes them, and waits for none.
    std::mutex WatchesMutex;
    std::condition_variable WatchesDone;
    std::unordered_set<Watch *> Watches;
    bool WatchesClosed = false;
    // Requests handed to sessions' threads and not yet served or dropped; stop() waits for none.
    std::mutex OnSessionsMutex;
    std::condition_variable OnSessionsDone;
    size_t OnSessions = 0;
    std::thread Thread;
    socket_t ListenSocket = INVALID_SOCKET;
    // Readable once the loop is to look again: what stop() or a closed connection writes.
    int WakeFd = -1;
    std::atomic<bool> Running{false};
    // The loop is paused: a connection that closes wakes it.
    std::atomic<bool> Paused{false};
    int FreedWatch = 0;
};

// The connections a session's thread watches between their requests, each lent by its reader
// (TRpcHttpReader::lend) after the thread answered it: when a connection is readable, the thread
// reads it once, without waiting, and a request that came whole and is a call of this session
// runs there at once, with no hand-off between threads; any other (a part of a request, another
// session's, a refusal the reader makes) goes back to the reader as it stands. The reader keeps
// the connections' times, and takes one back when its keep-alive is past. Made and used on the
// session's thread, but for revoke() (the reader's) and requestDetach() (the service's stop); it
// gives its connections back to their readers when the session ends or the service stops.
class TRpcHttpService::Impl::Watch final : public TRpcHttpReader::TBorrower, public std::enable_shared_from_this<Watch>
{
public:
    Watch(Impl &service, TRpcSession &session) : m_service(service), m_session(session)
    {
        const std::lock_guard lock(service.WatchesMutex);
        if (service.WatchesClosed) {
            m_detached = true;
            return;
        }
        service.Watches.insert(this);
        m_context = new QObject;
    }
    ~Watch() override { delete m_context; }
    Watch(const Watch &) = delete;
    Watch &operator=(const Watch &) = delete;

    // The connection, its answer gone and none of its next request's bytes held, is watched here
    // for its next request. False when the watch or its reader no longer takes connections.
    bool keep(const std::shared_ptr<TRpcHttpConnection> &connection)
    {
        if (m_detached || m_session.isEnded())
            return false;
        const int fd = connection->socket();
        if (!m_service.readerOf(*connection).lend(connection, shared_from_this()))
            return false;
        if (fd == m_serving)
            m_keptAgain = true;
        QSocketNotifier *&notifier = m_notifiers[fd];
        if (!notifier) {
            notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, m_context);
            QObject::connect(notifier, &QSocketNotifier::activated, m_context, [this, fd] { readable(fd); });
        }
        // A notifier watching already is left so: each change of the watched set wakes the thread's
        // event loop once more.
        notifier->setEnabled(true);
        return true;
    }

    void revoke(std::shared_ptr<TRpcHttpConnection> connection) override
    {
        const std::lock_guard lock(m_mutex);
        if (m_detached)
            return;
        const int fd = connection->socket();
        // The socket closes (with the connection) once nothing watches it.
        QueueCall(m_context, [watch = weak_from_this(), fd, connection = std::move(connection)] {
            if (const std::shared_ptr<Watch> held = watch.lock())
                held->retire(fd);
        });
    }

    // Any thread: the session's thread gives the connections back and leaves the service.
    void requestDetach()
    {
        const std::lock_guard lock(m_mutex);
        if (m_detached)
            return;
        QueueCall(m_context, [watch = weak_from_this()] {
            if (const std::shared_ptr<Watch> held = watch.lock())
                held->detach();
        });
    }

    // On the session's thread: stops watching, and gives each connection still lent here back to
    // its reader. Once only.
    void detach()
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_detached)
                return;
            m_detached = true;
        }
        std::vector<std::shared_ptr<TRpcHttpConnection>> back;
        for (const auto &[fd, notifier] : m_notifiers) {
            delete notifier;
            if (std::shared_ptr<TRpcHttpConnection> connection = m_service.readerOfSocket(fd).claim(fd, *this))
                back.push_back(std::move(connection));
        }
        m_notifiers.clear();
        // Calls still queued to it find nothing left to watch: connections taken back close as
        // the calls go, run or not.
        std::exchange(m_context, nullptr)->deleteLater();
        for (std::shared_ptr<TRpcHttpConnection> &connection : back) {
            TRpcHttpReader &reader = m_service.readerOf(*connection);
            reader.resume(std::move(connection));
        }
        m_service.unwatch(this);
    }

private:
    // The connection on the descriptor is readable.
    void readable(int fd)
    {
        const auto watching = m_notifiers.find(fd);
        if (watching == m_notifiers.end())
            return;
        TRpcHttpReader &reader = m_service.readerOfSocket(fd);
        std::shared_ptr<TRpcHttpConnection> connection = reader.claim(fd, *this);
        // Taken back by the reader: its revoke() retires the notifier, which meanwhile rests.
        if (!connection) {
            watching->second->setEnabled(false);
            return;
        }
        // The notifier goes on watching only if the connection is lent here again.
        m_serving = fd;
        m_keptAgain = false;
        if (connection->step(reader.limits(), true) != TRpcHttpConnection::TStep::Ready
            || !m_service.serveHere(connection, m_session))
            reader.add(std::move(connection));
        m_serving = -1;
        if (!m_keptAgain)
            retire(fd);
    }

    void retire(int fd)
    {
        const auto found = m_notifiers.find(fd);
        if (found == m_notifiers.end())
            return;
        found->second->setEnabled(false);
        found->second->deleteLater();
        m_notifiers.erase(found);
    }

    Impl &m_service;
    TRpcSession &m_session;
    // On the session's thread: the notifiers' parent, and where revoke() and requestDetach() queue
    // their calls (under m_mutex, while the watch is not detached).
    QObject *m_context = nullptr;
    // On the session's thread: a notifier for each connection lent here, or revoked and not yet
    // let go of.
    std::unordered_map<int, QSocketNotifier *> m_notifiers;
    // On the session's thread: the descriptor readable() serves, and whether keep() lent its
    // connection here again meanwhile.
    int m_serving = -1;
    bool m_keptAgain = false;
    std::mutex m_mutex;
    // Set on the session's thread, under m_mutex.
    bool m_detached = false;
};

// A session's watch, kept as the session's data: it is detached as the session's instances are
// freed, on the session's thread.
struct TRpcHttpService::Impl::WatchSlot
{
    WatchSlot() = default;
    ~WatchSlot()
    {
        if (Of)
            Of->detach();
    }
    WatchSlot(const WatchSlot &) = delete;
    WatchSlot &operator=(const WatchSlot &) = delete;
    std::shared_ptr<Watch> Of;
};

TRpcHttpService::Impl::Watch &TRpcHttpService::Impl::watchOf(TRpcSession &session)
{
    WatchSlot &slot = session.data<WatchSlot>();
    if (!slot.Of)
        slot.Of = std::make_shared<Watch>(*this, session);
    return *slot.Of;
}

void TRpcHttpService::Impl::unwatch(Watch *watch)
{
    const std::lock_guard lock(WatchesMutex);
    Watches.erase(watch);
    if (Watches.empty())
        WatchesDone.notify_all();
}

TRpcHttpService::TRpcHttpService(const TRpcServerParts &parts) : d(std::make_unique<Impl>(parts))
{}

TRpcHttpService::~TRpcHttpService()
{
    stop();
}

quint16 TRpcHttpService::listen()
{
    const TRpcServerSettings &settings = d->Parts.Settings;
    const TRpcTlsSettings &tls = settings.httpTls;
    Impl *const impl = d.get();
    if (tls.on) {
        // Read here first for a clear error; cpp-httplib only says whether it could.
        rpc::ServerTlsConfiguration(tls.certificateFile, tls.privateKeyFile);
        auto server = std::make_unique<TRpcHttpServer<httplib::SSLServer>>(ToStd(tls.certificateFile).c_str(),
                                                                           ToStd(tls.privateKeyFile).c_str());
        if (!server->is_valid())
            throw ELocalError(QStringLiteral("The TLS certificate '%1' and key '%2' cannot be used together")
                                  .arg(tls.certificateFile, tls.privateKeyFile));
        d->TlsContext = server->ssl_context();
        d->ServeRequest = [server = server.get()](httplib::Stream &stream, bool close, bool &closed) {
            return server->serveRequest(stream, close, closed);
        };
        d->SetListening = [server = server.get()](socket_t socket) { server->setListening(socket); };
        d->Server = std::move(server);
    } else {
        auto server = std::make_unique<TRpcHttpServer<httplib::Server>>();
        d->TlsContext = nullptr;
        d->ServeRequest = [server = server.get()](httplib::Stream &stream, bool close, bool &closed) {
            return server->serveRequest(stream, close, closed);
        };
        d->SetListening = [server = server.get()](socket_t socket) { server->setListening(socket); };
        d->Server = std::move(server);
    }
    const int total = std::max(0, settings.httpConnections);
    d->Gate = std::make_unique<TRpcHttpGate>(
        TRpcHttpGateLimits{.PerAddress = settings.httpConnectionsPerAddress,
                           .Total = total,
                           .SessionReserve = total * std::clamp(settings.httpSessionConnectionsPercent, 0, 100) / 100},
        [impl] { impl->Parts.Freed.freed(); });
    d->Pool = std::make_unique<TRpcHttpPool>(size_t(std::max(1, settings.httpThreads)));
    const TRpcHttpBodyLimits bodyLimits{
        .MaxMessage = settings.maxMessageSize,
        .MaxLogin = rpc::MaxLoginMessageSize,
        .SessionOwner =
            [impl](const std::string &id) { return impl->Parts.Sessions.messageOwner(QString::fromStdString(id)); },
        .Budget = &d->Parts.Dispatcher.messageBudget()};
    for (size_t i = 0; i < kReaders; ++i) {
        d->Readers.push_back(std::make_unique<TRpcHttpReader>(
            bodyLimits,
            [impl](std::shared_ptr<TRpcHttpConnection> connection) { impl->dispatch(std::move(connection)); },
            [impl](const std::string &id) { return impl->Parts.Sessions.isLoggedIn(QString::fromStdString(id)); },
            [impl] { return RefusalAnswer(impl->Gate->reserveText()); }, &RefusalAnswer,
            [i](size_t connections) { RunTimesCheckedHook(i, kReaders, connections); }));
    }
    d->configure();
    const std::string host = settings.listenAddress.isEmpty() ? std::string("0.0.0.0") : ToStd(settings.listenAddress);
    d->ListenSocket = ListeningSocket(host, settings.httpPort);
    d->WakeFd = d->ListenSocket == INVALID_SOCKET ? -1 : ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d->WakeFd < 0) {
        const int error = errno;
        if (d->ListenSocket != INVALID_SOCKET)
            ::close(d->ListenSocket);
        d->ListenSocket = INVALID_SOCKET;
        d->Readers.clear();
        d->Pool->shutdown();
        d->Pool.reset();
        d->Server.reset();
        throw ERpcListenError(QStringLiteral("HTTP"), settings.httpPort,
                              error ? qt_error_string(error) : QStringLiteral("the address cannot be used"));
    }
    const int port = BoundPort(d->ListenSocket);
    d->FreedWatch = d->Parts.Freed.watch([impl] {
        if (impl->Paused)
            impl->wake();
    });
    d->SetListening(d->ListenSocket);
    d->Running = true;
    d->Thread = std::thread([impl] { impl->acceptLoop(); });
    return quint16(port);
}

void TRpcHttpService::Impl::wake() const
{
    const eventfd_t one = 1;
    ::eventfd_write(WakeFd, one);
}

void TRpcHttpService::Impl::acceptLoop()
{
    TRpcAcceptPause pause(QStringLiteral("HTTP"), [this](const QString &line) { Parts.Dispatcher.reportError(line); });
    int retryMs = -1;
    while (Running) {
        // While paused the listening socket is not watched: its waiting connection would wake
        // the loop at once, again and again.
        pollfd watched[2] = {{WakeFd, POLLIN, 0}, {ListenSocket, short(pause.isPaused() ? 0 : POLLIN), 0}};
        const int ready = ::poll(watched, 2, pause.isPaused() ? retryMs : -1);
        if (!Running)
            break;
        if (ready < 0)
            continue; // a signal
        if (watched[0].revents & POLLIN) {
            eventfd_t count = 0;
            ::eventfd_read(WakeFd, &count);
        }
        if (pause.isPaused()) {
            Paused = false;
            pause.resume();
        }
        const rpc::TAcceptEnd end = rpc::AcceptWaiting(
            ListenSocket,
            [this, &pause](int socket) {
                pause.accepted();
                admit(socket);
            },
            [this] { return Running.load(); });
        if (end == rpc::TAcceptEnd::Refused) {
            // The service goes on, and tries again later.
            const QString reason = qt_error_string(errno);
            Paused = true;
            retryMs = pause.failed(reason);
        }
    }
}

void TRpcHttpService::stop()
{
    if (!d->Server)
        return;
    // Answers being written stop, as accepting does.
    d->SetListening(INVALID_SOCKET);
    d->Running = false;
    if (d->WakeFd >= 0)
        d->wake();
    if (d->Thread.joinable())
        d->Thread.join();
    d->Parts.Freed.unwatch(d->FreedWatch);
    d->FreedWatch = 0;
    for (int *fd : {&d->ListenSocket, &d->WakeFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    // The readers close the connections they hold; the requests being served finish, and their
    // connections close.
    for (const auto &reader : d->Readers)
        reader->stop();
    // The connections sessions' threads watch go back to their readers, which close them.
    {
        std::unique_lock lock(d->WatchesMutex);
        d->WatchesClosed = true;
        for (Impl::Watch *watch : d->Watches)
            watch->requestDetach();
        d->WatchesDone.wait(lock, [this] { return d->Watches.empty(); });
    }
    {
        std::unique_lock lock(d->OnSessionsMutex);
        d->OnSessionsDone.wait(lock, [this] { return d->OnSessions == 0; });
    }
    d->Pool->shutdown();
    d->Pool.reset();
    d->Readers.clear();
    d->Server.reset();
}

int TRpcHttpService::connectionCount() const
{
    return d->Gate ? d->Gate->open() : 0;
}

void TRpcHttpService::Impl::configure()
{
    const TRpcServerSettings &settings = Parts.Settings;
    Server->set_payload_max_length(size_t(settings.maxMessageSize));
    // The waits, the keep-alive and the threads are the service's own (serve()); cpp-httplib
    // still tells the client the keep-alive's time and count in each answer.
    Server->set_keep_alive_timeout(KeepAliveMs(settings) / 1000);
    Server->set_keep_alive_max_count(kRequestsPerConnection);
    Server->set_pre_routing_handler(
        [this](const httplib::Request &req, httplib::Response &res) { return screen(req, res); });
    Server->Post(R"((/.*)?/rpc)", [this](const httplib::Request &req, httplib::Response &res) { handle(req, res); });
    Server->set_error_handler([this](const httplib::Request &req, httplib::Response &res) {
        if (!res.body.empty())
            return;
        if (ServedStream && ServedStream->pastDeadline()) {
            res.status = 408;
            res.set_header("Connection", "close");
        }
        const QString message = res.status == 413
            ? SvrTextBoth(TSvrText::HttpBodyPastLimit, Parts.Settings.maxMessageSize)
            : res.status == 408 ? SvrTextBoth(TSvrText::HttpRequestNotWhole, Parts.Settings.httpRequestTimeoutMs)
                                : SvrTextBoth(TSvrText::HttpStatusFor, res.status, QString::fromStdString(req.method),
                                              QString::fromStdString(req.path));
        Parts.Dispatcher.reportFrom(QString::fromStdString(req.remote_addr), rpc::LogText(message));
        const TRpcErrorCode code = res.status == 413 ? TRpcErrorCode::MessageTooLarge : TRpcErrorCode::InvalidRequest;
        Reply(res, res.status, rpc::ErrorJson(QJsonValue(), code, message));
    });
    // After an answer has gone: one that asked for the connection to close (a refusal before its
    // body was read) ends it.
    Server->set_logger([](const httplib::Request &, const httplib::Response &res) {
        if (ServedStream && res.get_header_value("Connection") == "close")
            ServedStream->closeAfter();
    });
    Server->set_exception_handler([this](const httplib::Request &req, httplib::Response &res, std::exception_ptr) {
        fail(req, res, 500, QJsonValue(), TRpcErrorCode::InternalError, SvrTextBoth(TSvrText::HttpInternalError));
    });
}

// On the accepting thread, so quickly: a connection within the gate's limits goes to a reader;
// one past them is refused.
void TRpcHttpService::Impl::admit(socket_t socket)
{
    const QString key = ClientAddressKey(QString::fromStdString(TRpcHttpConnection::peerAddress(socket)));
    const TRpcHttpEntry entry = Gate->enter(key);
    if (entry == TRpcHttpEntry::Refused)
        return refuse(socket, key);
    const TRpcServerSettings &settings = Parts.Settings;
    auto connection = std::make_shared<TRpcHttpConnection>(
        socket,
        TRpcHttpConnection::TTimeouts{settings.httpReadTimeoutMs, settings.httpWriteTimeoutMs,
                                      settings.httpRequestTimeoutMs, KeepAliveMs(settings)},
        *Gate, key, entry);
    connection->setStopDescriptor(Parts.Stop.descriptor());
    if (TlsContext && !connection->startTls(TlsContext))
        return;
    TRpcHttpReader &reader = readerOf(*connection);
    reader.add(std::move(connection));
}

TRpcHttpReader &TRpcHttpService::Impl::readerOf(const TRpcHttpConnection &connection) const
{
    return readerOfSocket(connection.socket());
}

TRpcHttpReader &TRpcHttpService::Impl::readerOfSocket(socket_t socket) const
{
    return *Readers[size_t(socket) % Readers.size()];
}

// Answers a connection past a limit with the limit's text (503) if the answer goes at once, and
// closes it. Under TLS, which would need a handshake first, it is closed only.
void TRpcHttpService::Impl::refuse(socket_t socket, const QString &addressKey) const
{
    if (!TlsContext) {
        const QByteArray answer = RefusalAnswer(Gate->refusalText(addressKey));
        // What the client sent already is read first: closing on unread bytes would reset the
        // connection and could drop the answer on its way.
        char scratch[4096];
        for (int i = 0; i < 16 && ::recv(socket, scratch, sizeof scratch, MSG_DONTWAIT) > 0; ++i) {}
        ::send(socket, answer.constData(), size_t(answer.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        ::shutdown(socket, SHUT_WR);
    }
    ::close(socket);
}

// On a reader. A call of a known session goes to the session's own thread, which reads it, runs
// it and writes its answer: the request's one hand-off between threads. The session is marked in
// use here, so that it is not swept while the request waits for its turn there. Any other request
// (a login, a session unknown or ended, a head not read whole) goes to a thread of the pool.
void TRpcHttpService::Impl::dispatch(std::shared_ptr<TRpcHttpConnection> connection)
{
    const TRpcHttpRequestHead &head = connection->head();
    if (connection->end() == TRpcHttpConnection::TEnd::Open && head.HeadComplete && !head.SessionId.empty()) {
        if (const std::shared_ptr<TRpcSession> session = Parts.Sessions.acquire(QString::fromStdString(head.SessionId),
                                                                                Parts.Settings.httpSessionTimeoutMs)) {
            // The registry keeps the session until its thread has stopped, and stop() waits for
            // this request before the sessions end: the task holds no owning reference, which
            // would free the session on its own thread.
            auto use = useOf(*session);
            if (session->post([this, connection, use] { serveOnSession(connection, *use); }))
                return;
        }
    }
    Pool->enqueue([this, connection = std::move(connection)] { serve(connection); });
}

std::shared_ptr<OnSession> TRpcHttpService::Impl::useOf(TRpcSession &session)
{
    {
        std::lock_guard lock(OnSessionsMutex);
        ++OnSessions;
    }
    return std::make_shared<OnSession>(session, [this] { servedOnSession(); });
}

// The checks are the reader's on a whole request (RpcHttpReader.cpp, apply()) and dispatch()'s:
// what they would not pass goes to the reader, which makes them.
bool TRpcHttpService::Impl::serveHere(const std::shared_ptr<TRpcHttpConnection> &connection, TRpcSession &session)
{
    const TRpcHttpRequestHead &head = connection->head();
    if (!Running || connection->end() != TRpcHttpConnection::TEnd::Open || !head.HeadComplete || !head.Refusal.isEmpty()
        || (connection->gateEntry() == TRpcHttpEntry::Reserve && !connection->confirmed())
        || QLatin1StringView(head.SessionId.data(), qsizetype(head.SessionId.size())) != session.id())
        return false;
    std::shared_ptr<TRpcSession> found = Parts.Sessions.acquire(QString::fromStdString(head.SessionId),
                                                                Parts.Settings.httpSessionTimeoutMs);
    if (found.get() != &session) {
        Parts.Sessions.release(found);
        return false;
    }
    // This thread is the session's: the registry keeps the session until it has stopped.
    found.reset();
    const std::shared_ptr<OnSession> use = useOf(session);
    session.runTask([&] { serveOnSession(connection, *use); });
    return true;
}

void TRpcHttpService::Impl::servedOnSession()
{
    std::lock_guard lock(OnSessionsMutex);
    if (--OnSessions == 0)
        OnSessionsDone.notify_all();
}

bool TRpcHttpService::Impl::answer(TRpcHttpConnection &connection, TRpcHttpStream &stream)
{
    const ScopedValue<TRpcHttpStream *> served(ServedStream, &stream);
    const bool last = connection.requestsServed() + 1 >= kRequestsPerConnection;
    bool closed = false;
    const bool answered = ServeRequest(stream, last, closed);
    return stream.flush() && answered && !closed && !last && !stream.closingAfter();
}

void TRpcHttpService::Impl::carryOn(const std::shared_ptr<TRpcHttpConnection> &connection, bool again, TRpcSession *on)
{
    if (!again || connection->end() != TRpcHttpConnection::TEnd::Open || !Running)
        return;
    connection->requestDone();
    if (on && !connection->holdsBytes() && watchOf(*on).keep(connection))
        return;
    readerOf(*connection).resume(connection);
}

// On a thread of the pool: one request, whole in memory, answered within the write timeout; the
// connection then goes back to a reader for its next request, unless it is to close.
void TRpcHttpService::Impl::serve(const std::shared_ptr<TRpcHttpConnection> &connection)
{
    if (!Running)
        return;
    TRpcHttpStream stream(*connection);
    const bool again = answer(*connection, stream);
    carryOn(connection, again && !stream.writeFailed());
}

// On the session's thread, as one task of the session: its call runs here at once. The answer
// is written as far as it goes without waiting; what is left (a large answer, a client that reads
// slowly) goes on from a thread of the pool, so that the session's thread is free for its next
// task (another call, its database place asked back).
void TRpcHttpService::Impl::serveOnSession(const std::shared_ptr<TRpcHttpConnection> &connection, OnSession &use)
{
    if (!Running)
        return;
    auto stream = std::make_shared<TRpcHttpStream>(*connection, TRpcHttpStream::TWrites::KeepWhatWaits);
    bool again = false;
    {
        const ScopedValue<OnSession *> serving(ServingSession, &use);
        again = answer(*connection, *stream) && !stream->writeFailed();
    }
    if (!stream->hasKept())
        return carryOn(connection, again, &use.session());
    Pool->enqueue([this, connection, stream, again] {
        const bool sent = stream->sendKept();
        carryOn(connection, again && sent);
    });
}

// Before the body is read: only POST, and only with a length known up front, since a body
// without one (chunked, or read until the connection closes) cannot be held to the limit.
httplib::Server::HandlerResponse TRpcHttpService::Impl::screen(const httplib::Request &req, httplib::Response &res)
{
    if (req.method != "POST") {
        res.set_header("Allow", "POST");
        fail(req, res, 405, QJsonValue(), TRpcErrorCode::InvalidRequest, SvrTextBoth(TSvrText::HttpOnlyPost));
        return httplib::Server::HandlerResponse::Handled;
    }
    if (req.has_header("Transfer-Encoding") || !req.has_header("Content-Length")) {
        res.set_header("Connection", "close");
        fail(req, res, 411, QJsonValue(), TRpcErrorCode::InvalidRequest, SvrTextBoth(TSvrText::HttpNeedsContentLength));
        return httplib::Server::HandlerResponse::Handled;
    }
    // Refused here, when the head has come: cpp-httplib would first read (and drop) a body over
    // its limit, waiting for a client that may never send it. Without a session that exists (as
    // the reader looked it up on the head) the request can only be a login.
    const qint64 length = QByteArray::fromStdString(req.get_header_value("Content-Length")).toLongLong();
    const bool login = !ServedStream || !ServedStream->head().SessionKnown;
    const qint64 limit = login ? std::min(Parts.Settings.maxMessageSize, rpc::MaxLoginMessageSize)
                               : Parts.Settings.maxMessageSize;
    if (length > limit) {
        res.set_header("Connection", "close");
        const QString message = login ? SvrTextBoth(TSvrText::HttpLoginOverLimit, length, limit)
                                      : SvrTextBoth(TSvrText::HttpBodyOverLimit, length, limit);
        fail(req, res, 413, QJsonValue(), TRpcErrorCode::MessageTooLarge, message);
        return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
}

void TRpcHttpService::Impl::fail(const httplib::Request &req, httplib::Response &res, int status, const QJsonValue &id,
                                 TRpcErrorCode code, const QString &message)
{
    // These failures come before any call of a session: what reaches the log is cut short, and
    // counted by the client's address.
    Parts.Dispatcher.reportFrom(QString::fromStdString(req.remote_addr), rpc::LogText(message));
    Reply(res, status, rpc::ErrorJson(id, code, message));
}

void SetRpcHttpTestHooks(TRpcHttpTestHooks hooks)
{
    const std::lock_guard lock(g_testHooksMutex);
    g_testHooks = std::move(hooks);
}

void TRpcHttpService::Impl::handle(const httplib::Request &req, httplib::Response &res)
{
    RunBeforeRequestHook();
    rpc::TRpcRequest request;
    TRpcErrorCode code;
    QString error;
    if (!rpc::ParseRequest(QByteArray::fromRawData(req.body.data(), qsizetype(req.body.size())), request, code, error))
        return fail(req, res, 400, request.Id, code, error);
    if (request.Method == rpc::LoginMethod)
        return login(req, request, res);
    const QString id = QString::fromStdString(req.get_header_value(rpc::SessionHeader));
    if (ServingSession)
        return handleOnSession(*ServingSession, id, request, req, res);
    const std::shared_ptr<TRpcSession> session = Parts.Sessions.acquire(id, Parts.Settings.httpSessionTimeoutMs);
    if (!session)
        return fail(req, res, 401, request.Id, TRpcErrorCode::SessionExpired,
                    SvrTextBoth(TSvrText::SessionExpiredOrUnknown));
    SessionUse use(Parts.Sessions, session);
    if (request.Method == rpc::LogoutMethod) {
        session->end();
        return Reply(res, 200, rpc::ResultJson(request.Id, QJsonArray{QJsonValue()}));
    }
    Reply(res, 200, runOnSession(session, request));
}

void TRpcHttpService::Impl::login(const httplib::Request &req, const rpc::TRpcRequest &request, httplib::Response &res)
{
    if (request.Params.size() != 2 || !request.Params.at(0).isString() || !request.Params.at(1).isString())
        return fail(req, res, 400, request.Id, TRpcErrorCode::InvalidParams,
                    SvrTextBoth(TSvrText::TransportLoginTakesUserAndPassword, rpc::LoginMethod));
    const TRpcAuthOutcome outcome = Parts.Auth.authenticateAndWait({kProtocol, request.Params.at(0).toString(),
                                                                    request.Params.at(1).toString(),
                                                                    QString::fromStdString(req.remote_addr)});
    if (!outcome.Session)
        return Reply(res, 401, rpc::ErrorJson(request.Id, TRpcErrorCode::LoginRefused, outcome.Refusal));
    res.set_header(rpc::SessionHeader, ToStd(outcome.Session->id()));
    Reply(res, 200, rpc::ResultJson(request.Id, QJsonArray{outcome.Session->id()}));
}

void TRpcHttpService::Impl::handleOnSession(OnSession &use, const QString &id, const rpc::TRpcRequest &request,
                                            const httplib::Request &req, httplib::Response &res)
{
    TRpcSession &session = use.session();
    // The reader chose the thread by the head it read; a head that cpp-httplib reads as naming
    // another session is not served on this one's thread.
    if (id != session.id())
        return fail(req, res, 401, request.Id, TRpcErrorCode::SessionExpired,
                    SvrTextBoth(TSvrText::SessionExpiredOrUnknown));
    // The session ended (a logout, the idle sweep) while the call waited for its thread.
    RunBeforeCallHook(session);
    if (session.isEnded())
        return fail(req, res, 401, request.Id, TRpcErrorCode::SessionExpired,
                    SvrTextBoth(TSvrText::SessionEndedBeforeCall));
    if (request.Method == rpc::LogoutMethod) {
        session.end();
        use.release();
        return Reply(res, 200, rpc::ResultJson(request.Id, QJsonArray{QJsonValue()}));
    }
    rpc::TMessagePieces answer = Parts.Dispatcher.answer(session, request, TRpcNotifier());
    use.release();
    Reply(res, 200, std::move(answer));
}

// A call of a session that came to a thread of the pool (its head read otherwise than the reader
// read it): it runs on the session's thread, and this thread waits for its answer.
rpc::TMessagePieces TRpcHttpService::Impl::runOnSession(const std::shared_ptr<TRpcSession> &session,
                                                        const rpc::TRpcRequest &request)
{
    auto reply = std::make_shared<TRpcReply>();
    auto guard = std::make_shared<TRpcReplyGuard>(reply);
    TRpcSession *target = session.get();
    const TRpcDispatcher &dispatcher = Parts.Dispatcher;
    // A session ended while the call waited for its thread does not run it, as on the session's
    // own thread (handleOnSession).
    if (!session->post([target, &dispatcher, request, guard] {
            RunBeforeCallHook(*target);
            if (target->isEnded())
                guard->set(rpc::ErrorJson(request.Id, TRpcErrorCode::SessionExpired,
                                          SvrTextBoth(TSvrText::SessionEndedBeforeCall)));
            else
                guard->set(dispatcher.answer(*target, request, TRpcNotifier()));
        }))
        return rpc::ErrorJson(request.Id, TRpcErrorCode::SessionExpired,
                              SvrTextBoth(TSvrText::SessionExpiredOrUnknown));
    guard.reset();
    std::optional<rpc::TMessagePieces> answer = reply->wait();
    return answer
        ? std::move(*answer)
        : rpc::ErrorJson(request.Id, TRpcErrorCode::SessionExpired, SvrTextBoth(TSvrText::SessionEndedBeforeCall));
}
