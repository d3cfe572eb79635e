#include "rpc/RpcHttpReader_p.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cerrno>
#include <system_error>

namespace {

// How often the reader looks at its connections' times.
constexpr std::chrono::milliseconds kTick{100};

// What a connection waiting for bytes of its request is watched for.
constexpr uint32_t kReadEvents = EPOLLIN | EPOLLRDHUP;

// Arms the connection's descriptor for one event of the kinds (EPOLLONESHOT: the event disarms
// it, so a connection handed to a thread stays in the set without raising more), by `op` first:
// adding it to the set, or changing it where it is already. A descriptor in the set or not where
// the caller thought (a connection back from a thread stays in it, one handed on before it was
// ever watched is not) is then changed or added.
void Arm(int epoll, int fd, uint32_t events, int op)
{
    epoll_event event{};
    event.events = events | EPOLLONESHOT;
    event.data.fd = fd;
    if (::epoll_ctl(epoll, op, fd, &event) == 0)
        return;
    if (errno == EEXIST || errno == ENOENT)
        ::epoll_ctl(epoll, op == EPOLL_CTL_ADD ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event);
}

} // namespace

TRpcHttpReader::TRpcHttpReader(const TRpcHttpBodyLimits &limits, THandOff handOff, TIsLoggedIn isLoggedIn,
                               std::function<QByteArray()> reserveRefusal,
                               std::function<QByteArray(const QString &)> refusal,
                               std::function<void(size_t connections)> timesChecked)
    : m_limits(limits),
      m_handOff(std::move(handOff)),
      m_isLoggedIn(std::move(isLoggedIn)),
      m_reserveRefusal(std::move(reserveRefusal)),
      m_refusal(std::move(refusal)),
      m_timesChecked(std::move(timesChecked))
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_epoll < 0 || m_wake < 0)
        throw std::system_error(errno, std::generic_category(), "epoll");
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = m_wake;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event);
    m_thread = std::thread([this] { run(); });
}

TRpcHttpReader::~TRpcHttpReader()
{
    stop();
    ::close(m_wake);
    ::close(m_epoll);
}

void TRpcHttpReader::add(TConnection connection)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_incoming.push_back(std::move(connection));
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
}

void TRpcHttpReader::resume(TConnection connection)
{
    if (connection->holdsBytes())
        return add(std::move(connection));
    const int fd = connection->socket();
    // Kept open here until it is in the set: should the thread let go of it first (a stop, a
    // keep-alive past), its descriptor is not reused meanwhile, and it leaves the set as it closes.
    const TConnection keep = connection;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_resumed.push_back(std::move(connection));
    }
    // Outside the lock: an event this raises may run the thread at once, which takes it.
    Arm(m_epoll, fd, kReadEvents, EPOLL_CTL_MOD);
}

bool TRpcHttpReader::lend(TConnection connection, std::shared_ptr<TBorrower> borrower)
{
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        return false;
    const int fd = connection->socket();
    m_lent[fd] = TLent{std::move(connection), std::move(borrower)};
    return true;
}

TRpcHttpReader::TConnection TRpcHttpReader::claim(int fd, const TBorrower &borrower)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_lent.find(fd);
    if (found == m_lent.end() || found->second.Borrower.get() != &borrower)
        return nullptr;
    TConnection connection = std::move(found->second.Connection);
    m_lent.erase(found);
    return connection;
}

void TRpcHttpReader::adoptResumed()
{
    for (TConnection &connection : m_resumed) {
        TWatched &watched = m_watched[connection->socket()];
        watched.Connection = std::move(connection);
        watched.Events = kReadEvents;
        watched.Armed = true;
    }
    m_resumed.clear();
}

void TRpcHttpReader::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
}

void TRpcHttpReader::watch(int fd, uint32_t events)
{
    TWatched &watched = m_watched[fd];
    if (watched.Armed && watched.Events == events)
        return;
    Arm(m_epoll, fd, events, watched.Events == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD);
    watched.Events = events;
    watched.Armed = true;
}

void TRpcHttpReader::forget(int fd)
{
    const auto found = m_watched.find(fd);
    if (found == m_watched.end())
        return;
    if (found->second.Events != 0)
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    m_watched.erase(found);
}

void TRpcHttpReader::apply(const TConnection &connection, TRpcHttpConnection::TStep step)
{
    using TStep = TRpcHttpConnection::TStep;
    const int fd = connection->socket();
    switch (step) {
    case TStep::WaitRead:
        return watch(fd, kReadEvents);
    case TStep::WaitWrite:
        return watch(fd, EPOLLOUT);
    case TStep::Close:
        return forget(fd);
    case TStep::Ready:
        break;
    }
    TConnection ready = connection;
    // It stays in the set, disarmed by its event, for resume() to arm again: one call fewer on
    // the way to the thread that takes the request.
    m_watched.erase(fd);
    // A request that ended before its head came whole has nothing to answer: it closes here.
    if (ready->end() != TRpcHttpConnection::TEnd::Open && !ready->head().HeadComplete)
        return;
    // A request the messages' budget refused on its head is answered so and closed here.
    if (!ready->head().Refusal.isEmpty())
        return ready->refuse(m_refusal(ready->head().Refusal));
    // A connection on the reserve keeps its place only for requests of a logged-in session.
    if (ready->gateEntry() == TRpcHttpEntry::Reserve && ready->end() == TRpcHttpConnection::TEnd::Open) {
        if (!ready->head().HeadComplete || !m_isLoggedIn(ready->head().SessionId))
            return ready->refuse(m_reserveRefusal());
        ready->confirm();
    }
    m_handOff(std::move(ready));
}

void TRpcHttpReader::run()
{
    std::array<epoll_event, 256> events{};
    // The looks at the connections' waits come on the steady clock's tick; each measures the
    // waits by the server's clock (RpcClock.h), which a test may hold.
    auto lastLook = std::chrono::steady_clock::now();
    for (;;) {
        const int count = ::epoll_wait(m_epoll, events.data(), int(events.size()), int(kTick.count()));
        for (int i = 0; i < count; ++i) {
            const int fd = events[size_t(i)].data.fd;
            if (fd == m_wake) {
                uint64_t value = 0;
                [[maybe_unused]] const ssize_t got = ::read(m_wake, &value, sizeof value);
                std::vector<TConnection> incoming;
                {
                    std::lock_guard lock(m_mutex);
                    if (m_stopping) {
                        m_incoming.clear();
                        m_resumed.clear();
                        // Closed here, on the thread that reads them.
                        m_watched.clear();
                        return;
                    }
                    incoming.swap(m_incoming);
                }
                for (TConnection &connection : incoming) {
                    m_watched[connection->socket()].Connection = connection;
                    apply(connection, connection->step(m_limits));
                }
                continue;
            }
            auto found = m_watched.find(fd);
            if (found == m_watched.end()) {
                {
                    std::lock_guard lock(m_mutex);
                    adoptResumed();
                }
                found = m_watched.find(fd);
                if (found == m_watched.end())
                    continue;
            }
            found->second.Armed = false;
            const TConnection connection = found->second.Connection;
            apply(connection, connection->step(m_limits));
        }
        const auto tick = std::chrono::steady_clock::now();
        if (tick - lastLook < kTick)
            continue;
        lastLook = tick;
        const auto now = TRpcHttpConnection::Clock::now();
        // Lent connections wait for their next request: past the keep-alive they are taken back,
        // unless the request has come (its borrower is busy, and reads it when it is free).
        std::vector<TLent> revoked;
        size_t lent = 0;
        {
            std::lock_guard lock(m_mutex);
            adoptResumed();
            for (auto at = m_lent.begin(); at != m_lent.end();) {
                TRpcHttpConnection &connection = *at->second.Connection;
                if (connection.checkTime(now) == TRpcHttpConnection::TStep::WaitRead || connection.bytesWaiting()) {
                    ++at;
                    continue;
                }
                revoked.push_back(std::move(at->second));
                at = m_lent.erase(at);
            }
            lent = m_lent.size() + revoked.size();
        }
        for (TLent &taken : revoked)
            taken.Borrower->revoke(std::move(taken.Connection));
        const size_t looked = m_watched.size() + lent;
        std::vector<std::pair<TConnection, TRpcHttpConnection::TStep>> due;
        for (const auto &[fd, watched] : m_watched) {
            const TRpcHttpConnection::TStep step = watched.Connection->checkTime(now);
            if (step != TRpcHttpConnection::TStep::WaitRead)
                due.emplace_back(watched.Connection, step);
        }
        for (const auto &[connection, step] : due)
            apply(connection, step);
        if (m_timesChecked)
            m_timesChecked(looked);
    }
}
