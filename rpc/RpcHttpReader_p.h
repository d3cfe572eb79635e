#pragma once

// The HTTP service's reader: one thread that reads the bytes of many connections without
// blocking (epoll), as a proxy buffers requests, and hands a connection to the service's threads
// only once a whole request of it is in memory (or the request ended early after its head came,
// to be answered so). A connection whose answer has gone comes back here for its next request. The reader
// closes connections idle past the keep-alive, and times a request's bytes as
// TRpcHttpConnection says.
//
// Between two requests a connection may be lent to the thread that answered it (a session's
// thread, which then watches the socket itself): a next request that comes whole in one read is
// served there without a hand-off between threads. The reader still holds a lent connection for
// its times, and takes it back when its keep-alive is past.

#include "rpc/RpcHttpStream_p.h"

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class TRpcHttpReader
{
public:
    using TConnection = std::shared_ptr<TRpcHttpConnection>;
    // Takes a connection whose request is ready, on the reader's thread; quickly.
    using THandOff = std::function<void(TConnection)>;
    // Whether a session id names a logged-in session (the reserve's test), on the reader's thread.
    using TIsLoggedIn = std::function<bool(const std::string &)>;

    // The side a connection is lent to (lend()).
    class TBorrower
    {
    public:
        virtual ~TBorrower() = default;
        // On the reader's thread: the reader takes the lent connection back (its keep-alive is
        // past). The borrower stops watching its socket, and then lets it go, which closes it.
        virtual void revoke(TConnection connection) = 0;
    };

    // refusal: the answer that refuses a request with a text, before its body is read. timesChecked:
    // called on the thread after each look at the connections' waits, with the count of them (for
    // tests).
    TRpcHttpReader(const TRpcHttpBodyLimits &limits, THandOff handOff, TIsLoggedIn isLoggedIn,
                   std::function<QByteArray()> reserveRefusal, std::function<QByteArray(const QString &)> refusal,
                   std::function<void(size_t connections)> timesChecked = {});
    // Stops.
    ~TRpcHttpReader();
    TRpcHttpReader(const TRpcHttpReader &) = delete;
    TRpcHttpReader &operator=(const TRpcHttpReader &) = delete;

    // Any thread: the reader takes the connection, a new one or one back for its next request.
    // Once stopped, the connection is dropped (and closes).
    void add(TConnection connection);
    // Any thread: a connection whose answer has gone comes back for its next request. One that
    // holds none of its bytes yet is watched at once, from the calling thread, without waking the
    // reader; one that does goes through add().
    void resume(TConnection connection);
    // Closes the reader's connections and ends its thread.
    void stop();

    // Any thread: a connection whose answer has gone, with none of its next request's bytes,
    // is watched for them by the borrower; the reader keeps it among its connections for its
    // times only, until the borrower claims it. False (nothing done) once stopped.
    bool lend(TConnection connection, std::shared_ptr<TBorrower> borrower);
    // The borrower's thread: the connection lent on the descriptor, now the caller's alone (to
    // step once and serve, or to resume() or add() back); null when the reader took it back.
    TConnection claim(int fd, const TBorrower &borrower);
    // The bounds a request is read within (for a borrower's step).
    const TRpcHttpBodyLimits &limits() const { return m_limits; }

private:
    void run();
    // The connection's next step (on the thread).
    void apply(const TConnection &connection, TRpcHttpConnection::TStep step);
    void watch(int fd, uint32_t events);
    void forget(int fd);
    // On the thread, under the lock: the resumed connections join the watched ones.
    void adoptResumed();

    const TRpcHttpBodyLimits m_limits;
    const THandOff m_handOff;
    const TIsLoggedIn m_isLoggedIn;
    const std::function<QByteArray()> m_reserveRefusal;
    const std::function<QByteArray(const QString &)> m_refusal;
    const std::function<void(size_t connections)> m_timesChecked;
    int m_epoll = -1;
    int m_wake = -1;
    std::thread m_thread;

    std::mutex m_mutex;
    std::vector<TConnection> m_incoming;
    // Resumed connections the thread has not taken yet, armed in the epoll set (or about to be).
    std::vector<TConnection> m_resumed;
    bool m_stopping = false;
    struct TLent
    {
        TConnection Connection;
        std::shared_ptr<TBorrower> Borrower;
    };
    // Lent connections by descriptor: each stays out of the epoll set (disarmed) while lent.
    std::unordered_map<int, TLent> m_lent;

    // On the thread: the connections it reads, by descriptor, the events each waits for (0: not
    // in the set yet), and whether it is armed for the next one (an event disarms it).
    struct TWatched
    {
        TConnection Connection;
        uint32_t Events = 0;
        bool Armed = false;
    };
    std::unordered_map<int, TWatched> m_watched;
};
