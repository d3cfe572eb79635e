#pragma once

// One HTTP connection of the service, plain or under TLS, and the stream cpp-httplib's server
// reads one request from and writes its answer to.
//
// The connection's bytes are read by the service's reader (RpcHttpReader_p.h) without blocking,
// as a proxy buffers a request: the TLS handshake, then each request against the waits below,
// until the request is whole in memory (its head and the body its Content-Length names, within
// the service's limits) or has ended early. Only then does a thread of the service get it
// (TRpcHttpStream): its reads never wait, and its answer leaves within the write timeout. Between
// requests a session's thread may watch the connection instead and read it once (step()'s
// `once`): only a whole request stays with it.

#include "core/Server_Limits.h"
#include "rpc/RpcClock.h"
#include "rpc/RpcHttpGate_p.h"
#include "rpc/RpcMessageBudget.h"

#include <httplib.h>

#include <openssl/ssl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Where a request's bytes stand in what a connection has buffered.
struct TRpcHttpRequestHead
{
    // The request is whole, or its head (or what came of it) will not do and is answered as it is.
    bool Whole = false;
    // The head has come whole.
    bool HeadComplete = false;
    // Then the bytes of the request: its head and the body it is to be read with.
    size_t Size = 0;
    // Its X-Session-Id, when the head has come.
    std::string SessionId;
    // The id names a session that exists, and whose messages its messages are (see
    // TRpcHttpBodyLimits::SessionOwner); the body's limit that follows.
    bool SessionKnown = false;
    QString Owner;
    qint64 BodyLimit = 0;
    // The request is refused on its head with this text (HTTP 503), its body not read: its
    // owner's messages would pass their share of the budget, or all would pass the total.
    QString Refusal;
};

// The bounds a request is read within before a thread takes it.
struct TRpcHttpBodyLimits
{
    qint64 MaxMessage = 0; // the body of a request that names a session that exists
    qint64 MaxLogin = 0; // the body of one that does not (none, or an id no session has)
    // Whose the messages of the session an id names are, looked up when a head has come; nothing
    // when no session has the id. None: no id names a session.
    std::function<std::optional<QString>(const std::string &id)> SessionOwner;
    // The budget a request's bytes are charged to once its head has come (none: not charged).
    rpc::TRpcMessageBudget *Budget = nullptr;
    static constexpr size_t kMaxHead = ServerLimitDefault(
        TServerLimit::HttpHeadSize); // a head longer is answered 400 as it stands
};

// What is known of the request at the start of the buffered bytes. A head that will not lead to a
// body (not POST, no Content-Length, a Transfer-Encoding, a length over its limit, a length that is
// no number) counts as whole with the head: the service refuses it without reading a body. The
// session an X-Session-Id names is looked up here, on the head: only a session that exists may
// send a body past a login's limit.
TRpcHttpRequestHead InspectRequest(std::string_view bytes, const TRpcHttpBodyLimits &limits);

class TRpcHttpConnection
{
public:
    using Clock = TRpcClock;

    struct TTimeouts
    {
        // The most a request's next bytes take, and a TLS handshake's.
        int ReadMs = ServerLimitDefaultMs(TServerLimit::HttpReadTimeout);
        // The most an answer takes to leave, from its first byte.
        int WriteMs = ServerLimitDefaultMs(TServerLimit::HttpWriteTimeout);
        // A request's head and body, from its first byte; a TLS handshake.
        int RequestMs = ServerLimitDefaultMs(TServerLimit::HttpRequestTimeout);
        // The most the connection waits for a request's first byte.
        int KeepAliveMs = ServerLimitDefaultMs(TServerLimit::HttpKeepAlive);
    };

    // How the connection's current request ended before it was whole.
    enum class TEnd {
        Open, // it did not: it is whole
        Closed, // the client closed its side
        TimedOut, // no bytes came within the read timeout
        PastDeadline, // the request's time was up
    };

    // What the reader is to do with the connection after a step.
    enum class TStep {
        WaitRead,
        WaitWrite,
        Ready, // hand the request to a thread
        Close,
    };

    // Takes the socket (made non-blocking) and closes it when it goes, leaving the gate then.
    TRpcHttpConnection(socket_t socket, const TTimeouts &timeouts, TRpcHttpGate &gate, QString addressKey,
                       TRpcHttpEntry entry);
    ~TRpcHttpConnection();
    TRpcHttpConnection(const TRpcHttpConnection &) = delete;
    TRpcHttpConnection &operator=(const TRpcHttpConnection &) = delete;

    // TLS over the socket with the server's context, its handshake then done by step().
    bool startTls(SSL_CTX *context);
    // The server's stop signal's descriptor (TStopSignal::descriptor): once it is readable, an
    // answer being written stops waiting for the client and fails.
    void setStopDescriptor(int fd) { m_stopFd = fd; }

    // Reads what has come without waiting and says what to do next: on the reader, or once
    // (`once`: one read at most) on the session's thread that watches the connection between
    // requests (RpcHttpReader_p.h, lend()).
    TStep step(const TRpcHttpBodyLimits &limits, bool once = false);
    // On the reader: Ready or Close when a wait is over (the keep-alive, the read timeout, the
    // request's deadline), WaitRead otherwise.
    TStep checkTime(Clock::time_point now);
    // The head of the request being read, as the last step() saw it.
    const TRpcHttpRequestHead &head() const { return m_head; }

    // Answers and closes at once, with what goes without waiting (a refusal).
    void refuse(const QByteArray &answer);

    // A request has been served from the buffered bytes: what it read is dropped, and the wait for
    // the next one starts.
    void requestDone();
    TEnd end() const { return m_end; }
    int requestsServed() const { return m_served; }
    // Bytes of the next request are buffered here or, under TLS, in the SSL object: the reader
    // must step the connection before any event of its socket would tell it to.
    bool holdsBytes() const;
    // Bytes have come for the next request, here or still with the system: its client sent it.
    bool bytesWaiting() const;

    TRpcHttpEntry gateEntry() const { return m_entry; }
    const QString &addressKey() const { return m_addressKey; }
    // It named a logged-in session while on the reserve.
    void confirm();
    bool confirmed() const { return m_confirmed; }

    socket_t socket() const { return m_socket; }
    // What the request being read holds of the messages' budget.
    qint64 charged() const { return m_charge.held(); }
    // The address of the client at the socket's other end, as text ("127.0.0.1").
    static std::string peerAddress(socket_t socket);

    // The addresses and ports of the connection's two ends, as cpp-httplib gives them to each
    // request: asked of the system once (by the thread serving the connection's first request).
    struct TEnds
    {
        std::string RemoteIp;
        int RemotePort = 0;
        std::string LocalIp;
        int LocalPort = 0;
    };
    const TEnds &ends();

private:
    friend class TRpcHttpStream;

    TStep stepTls();
    // The request at the start of the buffered bytes is whole (m_head says more); the search for
    // the end of its head goes on from where the last one stopped.
    bool requestWhole(const TRpcHttpBodyLimits &limits);
    // Charges the request whose head has come to the messages' budget, or marks it refused.
    void chargeRequest(const TRpcHttpBodyLimits &limits);
    // What the next step waits for after a read or handshake call answered `result`.
    TStep tlsWait(int result);
    // Reads the buffered bytes of the request from `at`; returns how many came.
    size_t take(char *ptr, size_t size);
    // Writes all of the bytes by the answer's deadline; false when they did not go.
    bool write(const char *ptr, size_t size, Clock::time_point deadline);
    // Writes what goes without waiting: how many of the bytes went, or -1 when the connection
    // failed. Under TLS a write that waits is taken up again from a copy of its bytes elsewhere
    // (the SSL object accepts a moved buffer).
    ssize_t writeNow(const char *ptr, size_t size);
    // poll() on the socket until the time: 1 ready, 0 the time passed, -1 failed or the server
    // stops.
    int pollUntil(short events, Clock::time_point until) const;

    socket_t m_socket;
    int m_stopFd = -1;
    TTimeouts m_timeouts;
    TRpcHttpGate &m_gate;
    QString m_addressKey;
    TRpcHttpEntry m_entry;
    bool m_confirmed = false;
    SSL *m_ssl = nullptr;
    bool m_handshaking = false;
    Clock::time_point m_opened;
    Clock::time_point m_lastBytes;
    Clock::time_point m_deadline = Clock::time_point::max();
    // The request's bytes (and any that followed it), and how many of them a thread has read.
    std::string m_in;
    size_t m_read = 0;
    size_t m_searched = 0;
    TRpcHttpRequestHead m_head;
    // The request's charge of the messages' budget, from its head until it has been served.
    rpc::TRpcMessageCharge m_charge;
    TEnd m_end = TEnd::Open;
    int m_served = 0;
    bool m_endsKnown = false;
    TEnds m_ends;
};

// One request of a connection as cpp-httplib's server reads and answers it: its bytes from what
// the reader buffered (a read past them ends as the request did: the client's close, or a failed
// read after its deadline, answered 408), its answer written within the write timeout from its
// first byte, each wait no longer than what is left.
//
// A stream that keeps what waits (a session's thread answers through one) never waits to write:
// what does not go at once is kept, in order, with what the answer holds while it is on its way,
// and sendKept() sends it later on another thread, so a client that reads its answer slowly holds
// no thread its session needs.
class TRpcHttpStream : public httplib::Stream
{
public:
    enum class TWrites {
        Wait, // each write waits for room, up to the write timeout
        KeepWhatWaits,
    };

    explicit TRpcHttpStream(TRpcHttpConnection &connection, TWrites writes = TWrites::Wait)
        : m_connection(connection),
          m_writes(writes)
    {}

    // Sends what the answer's writes gathered (see write()); false when it did not go. Call once
    // cpp-httplib has written the answer, before hasKept().
    bool flush();
    // Bytes of the answer are kept to be sent by sendKept().
    bool hasKept() const { return !m_kept.empty(); }
    // Sends the kept bytes, waiting for room up to the write timeout from the answer's first
    // byte; false when they did not go whole. The hold goes with them.
    bool sendKept();
    // What the answer keeps while it is on its way (its charge of the server's answer memory):
    // held while bytes of it are kept.
    void holdWhileKept(std::shared_ptr<const void> hold);

    // A read failed for the request's deadline.
    bool pastDeadline() const { return m_pastDeadline; }
    // The answer asked for the connection to close.
    void closeAfter() { m_closeAfter = true; }
    bool closingAfter() const { return m_closeAfter; }
    // A write failed (the answer did not go whole).
    bool writeFailed() const { return m_writeFailed; }
    // The head of the request being served, as the reader read it.
    const TRpcHttpRequestHead &head() const { return m_connection.head(); }

    using httplib::Stream::write;
    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    // Small writes (an answer's head, then its body) are gathered and leave in one piece at the
    // next write that does not fit with them, or at flush(): one packet for a short answer, not
    // one for its head and another for its body, each waking the client.
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override { return m_connection.socket(); }

private:
    TRpcHttpConnection::Clock::time_point writeDeadline();
    // Sends the bytes as the stream's kind of writes does; false when they did not go.
    bool send(const char *ptr, size_t size);

    TRpcHttpConnection &m_connection;
    const TWrites m_writes;
    std::string m_gathered;
    std::string m_kept;
    std::shared_ptr<const void> m_hold;
    TRpcHttpConnection::Clock::time_point m_writeDeadline = TRpcHttpConnection::Clock::time_point::max();
    bool m_pastDeadline = false;
    bool m_closeAfter = false;
    bool m_writeFailed = false;
};
