/*
 * Carries one client connection from its first bytes to its closing and shows it to cpp-httplib as
 * a stream. A reader calls step() as bytes come and checkTime() as time passes; both fill or judge
 * the buffer m_in until a request is ready or the connection must close. The stream then reads
 * from that buffer, not from the socket, and sends the answer back through write() or writeNow().
 * requestDone() must follow each answer before the next step(), since it drops the bytes read and
 * resets the head. Nothing here locks, so one thread at a time may use a connection.
 */
#include "rpc/RpcHttpStream_p.h"

#include "core/Owner_Turns.h"

#include <openssl/err.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

using Clock = TRpcHttpConnection::Clock;

// Bytes read from a connection at a time.
constexpr size_t kChunk = 16 * 1024;

// Writes of an answer up to this many bytes together are gathered into one.
constexpr size_t kGather = 16 * 1024;

// Rounds down to whole milliseconds and stops at zero: 1500 microseconds left give 1, while 400
// give 0, which pollUntil() takes as time run out. A deadline of max() means none, and gives the
// longest wait poll() accepts.
int MsUntil(Clock::time_point end)
{
    if (end == Clock::time_point::max())
        return INT_MAX;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

Clock::time_point After(Clock::time_point from, int milliseconds)
{
    return from + std::chrono::milliseconds(milliseconds);
}

// The address and port of a socket's end, as getsockname or getpeername gives it.
template <class Get>
void AddressOf(socket_t socket, Get get, std::string &ip, int &port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // Cleared before the system is asked, so a failed call or another address family leaves an
    // empty address and port 0, not old values.
    ip.clear();
    port = 0;
    if (get(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&address);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        port = ntohs(in6->sin6_port);
    }
    ip = text;
}

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A Content-Length value: digits only, and not past what a qint64 holds.
bool ParseLength(std::string_view text, qint64 &length)
{
    // Eighteen digits reach at most 999999999999999999, which a qint64 holds, so the loop needs no
    // overflow check. Leading zeros count towards the eighteen. On false, length may hold a part:
    // "12x" leaves 12.
    if (text.empty() || text.size() > 18)
        return false;
    length = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        length = length * 10 + (c - '0');
    }
    return true;
}

// Reads errno, so it must come straight after the failed call. An interrupted call counts as one
// that would block: the caller waits or comes back, then tries again.
bool WouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

} // namespace

// Judges a request by its head. Whole means there is nothing more to wait for, either because all
// bytes are here or because the request is refused as it stands; Size is the count of bytes the
// reader waits for.
TRpcHttpRequestHead InspectRequest(std::string_view bytes, const TRpcHttpBodyLimits &limits)
{
    TRpcHttpRequestHead head;
    const size_t end = bytes.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        head.Whole = bytes.size() > TRpcHttpBodyLimits::kMaxHead;
        return head;
    }
    head.HeadComplete = true;
    const size_t bodyAt = end + 4;
    // Keeps the line break of the last header, so each line in the loop below ends in one and
    // find() succeeds. For "POST /rpc HTTP/1.1", "A: b" and the empty line, end is 24, the body
    // starts at 28 and lines holds 26 bytes.
    std::string_view lines = bytes.substr(0, end + 2);
    const size_t firstEnd = lines.find("\r\n");
    // Without a space in the first line, find(' ') may land in a later header or give npos; the
    // smaller position keeps the method within the first line.
    const std::string_view method = lines.substr(0, std::min(lines.find(' '), firstEnd));
    lines.remove_prefix(firstEnd + 2);
    bool hasLength = false, transferEncoding = false, hasSession = false;
    std::string_view lengthText;
    while (!lines.empty()) {
        const size_t lineEnd = lines.find("\r\n");
        const std::string_view line = lines.substr(0, lineEnd);
        lines.remove_prefix(lineEnd + 2);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = Trimmed(line.substr(colon + 1));
        // The first Content-Length and the first X-Session-Id count; repeats are ignored. A
        // Transfer-Encoding header anywhere gets the request refused below, whatever its value.
        if (SameName(name, "Content-Length") && !hasLength) {
            hasLength = true;
            lengthText = value;
        } else if (SameName(name, "Transfer-Encoding")) {
            transferEncoding = true;
        } else if (SameName(name, "X-Session-Id") && !hasSession) {
            hasSession = true;
            head.SessionId = std::string(value);
        }
    }
    qint64 length = 0;
    if (hasSession && limits.SessionOwner) {
        // An owner with an empty name still makes the session known, as the test is whether there
        // is an owner at all.
        if (std::optional<QString> owner = limits.SessionOwner(head.SessionId)) {
            head.SessionKnown = true;
            head.Owner = std::move(*owner);
        }
    }
    // A request without a known session gets the smaller limit: with MaxMessage 1000 and MaxLogin
    // 4000 it may still send only 1000 bytes.
    const qint64 limit = head.SessionKnown ? limits.MaxMessage : std::min(limits.MaxMessage, limits.MaxLogin);
    head.BodyLimit = limit;
    head.Size = bodyAt;
    // The order matters: ParseLength fills length before it is held against the limit. A length
    // equal to the limit passes. A refused request keeps Size at the end of the head, so its body
    // is not waited for.
    if (method != "POST" || transferEncoding || !hasLength || !ParseLength(lengthText, length) || length > limit) {
        head.Whole = true;
        return head;
    }
    // A head of 120 bytes with a Content-Length of 30 gives 150; bytes past that belong to the
    // next request.
    head.Size += size_t(length);
    head.Whole = bytes.size() >= head.Size;
    return head;
}

TRpcHttpConnection::TRpcHttpConnection(socket_t socket, const TTimeouts &timeouts, TRpcHttpGate &gate,
                                       QString addressKey, TRpcHttpEntry entry)
    : m_socket(socket),
      m_timeouts(timeouts),
      m_gate(gate),
      m_addressKey(std::move(addressKey)),
      m_entry(entry),
      m_opened(Clock::now()),
      m_lastBytes(m_opened)
{
    // Reads and writes must return at once when they cannot go on: step() hands the wait back to
    // its caller, and write() waits in pollUntil(), which also watches the deadline and the stop
    // descriptor.
    const int flags = ::fcntl(m_socket, F_GETFL, 0);
    ::fcntl(m_socket, F_SETFL, flags | O_NONBLOCK);
    // Headers and body go out in separate writes; without this each answer waits for the
    // client's delayed acknowledgement.
    int yes = 1;
    ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

TRpcHttpConnection::~TRpcHttpConnection()
{
    if (m_ssl) {
        // A closing notice if it goes at once; the client may be gone.
        if (!m_handshaking)
            SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
        // OpenSSL keeps its errors per thread, and SSL_get_error looks at them. One left here
        // could make a later call for another connection on this thread look failed.
        ERR_clear_error();
    }
    ::shutdown(m_socket, SHUT_RDWR);
    ::close(m_socket);
    // Comes after the close, so the gate counts the connection until its descriptor is given back.
    // m_confirmed tells the gate whether confirm() had been called for it.
    m_gate.leave(m_addressKey, m_entry, m_confirmed);
}

// Only prepares the handshake; step() carries it out as bytes come. On false the connection is of
// no use, and its destructor frees what was made.
bool TRpcHttpConnection::startTls(SSL_CTX *context)
{
    m_ssl = context ? SSL_new(context) : nullptr;
    if (!m_ssl || SSL_set_fd(m_ssl, m_socket) != 1)
        return false;
    SSL_set_accept_state(m_ssl);
    // A write that waits goes on from a copy of its bytes (TRpcHttpStream::sendKept).
    SSL_set_mode(m_ssl, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    m_handshaking = true;
    // Counted from the opening, so time spent before this call uses up the handshake's time too.
    m_deadline = After(m_opened, m_timeouts.RequestMs);
    return true;
}

std::string TRpcHttpConnection::peerAddress(socket_t socket)
{
    std::string ip;
    int port = 0;
    AddressOf(socket, ::getpeername, ip, port);
    return ip;
}

// Takes effect once, and only for a connection let in on the reserve, so the gate hears of each
// such connection a single time.
void TRpcHttpConnection::confirm()
{
    if (m_entry == TRpcHttpEntry::Reserve && !m_confirmed) {
        m_confirmed = true;
        m_gate.confirm(m_addressKey);
    }
}

// Must follow the failed SSL call directly. The direction to wait for is the one OpenSSL names,
// which need not be that of the call: a read may have to wait until the socket can be written.
TRpcHttpConnection::TStep TRpcHttpConnection::tlsWait(int result)
{
    switch (SSL_get_error(m_ssl, result)) {
    case SSL_ERROR_WANT_READ:
        return TStep::WaitRead;
    case SSL_ERROR_WANT_WRITE:
        return TStep::WaitWrite;
    default:
        ERR_clear_error();
        return TStep::Close;
    }
}

TRpcHttpConnection::TStep TRpcHttpConnection::stepTls()
{
    const int result = SSL_accept(m_ssl);
    if (result != 1)
        return tlsWait(result);
    m_handshaking = false;
    // No request has begun, so there is no deadline; the keep-alive time runs from here until the
    // first bytes come.
    m_deadline = Clock::time_point::max();
    m_lastBytes = Clock::now();
    return TStep::WaitRead;
}

// Reads until the request is whole, the client closes or no more bytes are there. With `once` it
// gives back control after one read that leaves the request unfinished.
TRpcHttpConnection::TStep TRpcHttpConnection::step(const TRpcHttpBodyLimits &limits, bool once)
{
    if (m_handshaking) {
        const TStep handshake = stepTls();
        // A handshake just finished goes on to read at once: OpenSSL may already have taken the
        // first request's bytes off the socket, and a wait on the socket would not report them.
        if (m_handshaking || handshake == TStep::Close)
            return handshake;
    }
    for (;;) {
        // Asked before reading, since bytes of this request may have come along with the previous
        // one.
        if (requestWhole(limits))
            return TStep::Ready;
        const size_t had = m_in.size();
        // Read into a buffer of the stack: growing the string first would clear a whole chunk
        // of it for every read, however few bytes come.
        std::array<char, kChunk> chunk;
        int result = 0;
        if (m_ssl)
            result = SSL_read(m_ssl, chunk.data(), int(kChunk));
        else
            result = int(::recv(m_socket, chunk.data(), kChunk, 0));
        const int error = errno;
        if (result > 0) {
            m_in.append(chunk.data(), size_t(result));
            const auto now = Clock::now();
            // Set by the first bytes alone, so later ones cannot push it back; m_lastBytes moves
            // with every read.
            if (had == 0)
                m_deadline = After(now, m_timeouts.RequestMs);
            m_lastBytes = now;
            if (once && !requestWhole(limits))
                return TStep::WaitRead;
            continue;
        }
        // Over TLS only a closing notice counts as an orderly end. Other failures go to tlsWait(),
        // which closes the connection even when part of a request has come.
        const bool closed = m_ssl ? SSL_get_error(m_ssl, result) == SSL_ERROR_ZERO_RETURN : result == 0;
        if (!closed) {
            if (m_ssl)
                return tlsWait(result);
            errno = error;
            if (WouldBlock())
                return TStep::WaitRead;
            return TStep::Close;
        }
        if (m_ssl)
            ERR_clear_error();
        // Between requests the client may close; within one, the thread answers what came.
        if (m_in.empty())
            return TStep::Close;
        m_end = TEnd::Closed;
        return TStep::Ready;
    }
}

bool TRpcHttpConnection::requestWhole(const TRpcHttpBodyLimits &limits)
{
    if (!m_head.HeadComplete && !m_head.Whole) {
        // The search steps back three bytes, as the blank line may be split between reads: if 100
        // bytes were searched and the last three began it, the next search starts at 97.
        const bool headEnded = m_in.find("\r\n\r\n", m_searched > 3 ? m_searched - 3 : 0) != std::string::npos;
        m_searched = m_in.size();
        if (headEnded || m_in.size() > TRpcHttpBodyLimits::kMaxHead) {
            // Reached once per request, because the result has HeadComplete or Whole set. So the
            // session is looked up once, and later reads only compare sizes.
            m_head = InspectRequest(m_in, limits);
            chargeRequest(limits);
        }
    }
    if (m_head.HeadComplete && !m_head.Whole)
        m_head.Whole = m_in.size() >= m_head.Size;
    return m_head.Whole;
}

void TRpcHttpConnection::chargeRequest(const TRpcHttpBodyLimits &limits)
{
    // A head refused as it stands reads no body: it holds what came, within the head's bound.
    if (!m_head.HeadComplete || m_head.Whole)
        return;
    // Before a login there is no owner to charge, so the client's address stands in for one.
    const QString owner = m_head.SessionKnown ? m_head.Owner : BeforeLoginOwner(m_addressKey);
    // Takes the full announced size while the body is still on its way. A refusal marks the
    // request whole, so that it is answered without waiting for the body.
    m_head.Refusal = m_charge.take(limits.Budget, owner, qint64(m_head.Size));
    if (!m_head.Refusal.isEmpty())
        m_head.Whole = true;
}

// Holds a request against two times. With RequestMs 30000 and ReadMs 5000, a client sending a byte
// each second is stopped at 30 seconds as PastDeadline; one that falls silent after 10 seconds is
// stopped at 15 as TimedOut. Both are Ready, so that a thread can answer; an idle connection just
// closes.
TRpcHttpConnection::TStep TRpcHttpConnection::checkTime(Clock::time_point now)
{
    // m_lastBytes stays at the opening until the handshake is done, so the shorter of the two
    // times bounds it.
    if (m_handshaking)
        return now >= m_deadline || now >= After(m_lastBytes, m_timeouts.ReadMs) ? TStep::Close : TStep::WaitRead;
    if (m_in.empty())
        return now >= After(m_lastBytes, m_timeouts.KeepAliveMs) ? TStep::Close : TStep::WaitRead;
    if (now >= m_deadline)
        m_end = TEnd::PastDeadline;
    else if (now >= After(m_lastBytes, m_timeouts.ReadMs))
        m_end = TEnd::TimedOut;
    return m_end == TEnd::Open ? TStep::WaitRead : TStep::Ready;
}

// Makes one attempt and does not wait: the answer may go out in part or not at all.
void TRpcHttpConnection::refuse(const QByteArray &answer)
{
    if (m_ssl) {
        if (!m_handshaking)
            SSL_write(m_ssl, answer.constData(), int(answer.size()));
        ERR_clear_error();
        return;
    }
    // What the client sent already is read first: closing on unread bytes would reset the
    // connection and could drop the answer on its way.
    char scratch[4096];
    // At most 16 reads of 4096 bytes, 64 KiB in all, so a client that keeps sending cannot hold
    // the thread here.
    for (int i = 0; i < 16 && ::recv(m_socket, scratch, sizeof scratch, MSG_DONTWAIT) > 0; ++i) {}
    ::send(m_socket, answer.constData(), size_t(answer.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(m_socket, SHUT_WR);
}

void TRpcHttpConnection::requestDone()
{
    ++m_served;
    // Drops only what was read: of 210 bytes with 150 read, the 60 of the next request stay. It
    // must come before m_read is cleared and before the deadline is chosen by whether m_in is
    // empty.
    m_in.erase(0, m_read);
    // What a large request took is given back.
    if (m_in.capacity() > 4 * kChunk && m_in.size() <= kChunk)
        m_in.shrink_to_fit();
    m_read = 0;
    m_searched = 0;
    m_charge.release();
    const auto now = Clock::now();
    m_lastBytes = now;
    // Bytes of the next request that came with this one start its time.
    m_deadline = m_in.empty() ? Clock::time_point::max() : After(now, m_timeouts.RequestMs);
    m_head = TRpcHttpRequestHead();
}

// Bytes held here or inside OpenSSL no longer show on the socket, so ask this before waiting on
// it.
bool TRpcHttpConnection::holdsBytes() const
{
    return !m_in.empty() || (m_ssl && SSL_has_pending(m_ssl) == 1);
}

// Peeks, so the byte stays for the next read. A closed or failed connection gives false. Over TLS
// the bytes seen are still encrypted and may hold nothing of a request.
bool TRpcHttpConnection::bytesWaiting() const
{
    char first = 0;
    return holdsBytes() || ::recv(m_socket, &first, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// Moves m_read and leaves m_in as it is until requestDone(). Gives 0 once the buffer is used up.
size_t TRpcHttpConnection::take(char *ptr, size_t size)
{
    const size_t n = std::min(size, m_in.size() - m_read);
    std::memcpy(ptr, m_in.data() + m_read, n);
    m_read += n;
    return n;
}

// Above zero when the socket is ready, 0 when time ran out, below zero on a stop or a failed poll.
// The time is checked first, so a passed deadline gives 0 even for a ready socket, and a stop wins
// over readiness.
int TRpcHttpConnection::pollUntil(short events, Clock::time_point until) const
{
    std::array<pollfd, 2> wait{pollfd{m_socket, events, 0}, pollfd{m_stopFd, POLLIN, 0}};
    const nfds_t count = m_stopFd >= 0 ? 2 : 1;
    for (;;) {
        const int milliseconds = MsUntil(until);
        if (milliseconds <= 0)
            return 0;
        const int ready = ::poll(wait.data(), count, milliseconds);
        // A wait that ran out is measured again: poll() counts whole milliseconds, and the time is
        // the server's clock (RpcClock.h).
        if ((ready < 0 && errno == EINTR) || ready == 0)
            continue;
        if (count == 2 && wait[1].revents != 0)
            return -1;
        // A peer that closed or failed is "ready": the next call says so.
        return ready;
    }
}

// Sends everything or gives false, and then part may already be out; the stream therefore writes
// nothing more after a failure.
bool TRpcHttpConnection::write(const char *ptr, size_t size, Clock::time_point deadline)
{
    while (size > 0) {
        const size_t piece = std::min<size_t>(size, size_t(INT_MAX));
        int result = 0;
        if (m_ssl)
            result = SSL_write(m_ssl, ptr, int(piece));
        else
            result = int(::send(m_socket, ptr, piece, MSG_NOSIGNAL));
        if (result > 0) {
            ptr += result;
            size -= size_t(result);
            continue;
        }
        bool waited = false;
        if (m_ssl) {
            const int error = SSL_get_error(m_ssl, result);
            // After the wait the loop repeats the call with the same bytes and length, as OpenSSL
            // requires of a write that could not finish.
            waited = (error == SSL_ERROR_WANT_WRITE && pollUntil(POLLOUT, deadline) > 0)
                || (error == SSL_ERROR_WANT_READ && pollUntil(POLLIN, deadline) > 0);
        } else {
            waited = WouldBlock() && pollUntil(POLLOUT, deadline) > 0;
        }
        if (!waited) {
            if (m_ssl)
                ERR_clear_error();
            return false;
        }
    }
    return true;
}

// Gives the count sent, which may be 0 when the socket is full, or -1 when the connection failed,
// even if some bytes went out before that.
ssize_t TRpcHttpConnection::writeNow(const char *ptr, size_t size)
{
    size_t sent = 0;
    while (sent < size) {
        const size_t piece = std::min<size_t>(size - sent, size_t(INT_MAX));
        const int result = m_ssl ? SSL_write(m_ssl, ptr + sent, int(piece))
                                 : int(::send(m_socket, ptr + sent, piece, MSG_NOSIGNAL | MSG_DONTWAIT));
        if (result > 0) {
            sent += size_t(result);
            continue;
        }
        if (m_ssl) {
            const int error = SSL_get_error(m_ssl, result);
            if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ)
                return ssize_t(sent);
            ERR_clear_error();
            return -1;
        }
        return WouldBlock() ? ssize_t(sent) : -1;
    }
    return ssize_t(sent);
}

bool TRpcHttpStream::is_readable() const
{
    return m_connection.m_read < m_connection.m_in.size();
}

bool TRpcHttpStream::is_writable() const
{
    return !m_writeFailed;
}

ssize_t TRpcHttpStream::read(char *ptr, size_t size)
{
    if (size == 0)
        return 0;
    const size_t n = m_connection.take(ptr, size);
    if (n > 0)
        return ssize_t(n);
    // The buffer is used up, and how the connection ended decides the answer: 0 is the end of
    // input, -1 a failed read. m_pastDeadline tells a late request from other failures.
    switch (m_connection.end()) {
    case TRpcHttpConnection::TEnd::Closed:
        return 0;
    case TRpcHttpConnection::TEnd::PastDeadline:
        m_pastDeadline = true;
        return -1;
    default:
        // Whole requests are read from what is buffered: past them (a head cpp-httplib reads in
        // a way the reader did not) there is nothing to wait for.
        return -1;
    }
}

// The first call fixes the deadline and later sends share it. With WriteMs 10000 and a first send
// at 2 seconds, the sends must be done by 12, however many there are.
TRpcHttpConnection::Clock::time_point TRpcHttpStream::writeDeadline()
{
    if (m_writeDeadline == TRpcHttpConnection::Clock::time_point::max())
        m_writeDeadline = After(Clock::now(), m_connection.m_timeouts.WriteMs);
    return m_writeDeadline;
}

// Success may mean only that the bytes were gathered, so the answer needs a flush() at its end,
// and a failure may show up only then. A head of 200 bytes and a body of 1000 go out together;
// with a body of 20000 the 200 are flushed first, to keep the order, and the body is sent
// directly.
ssize_t TRpcHttpStream::write(const char *ptr, size_t size)
{
    if (size == 0)
        return 0;
    if (m_writeFailed)
        return -1;
    if (m_gathered.size() + size > kGather && !flush())
        return -1;
    if (size <= kGather) {
        m_gathered.append(ptr, size);
        return ssize_t(size);
    }
    return send(ptr, size) ? ssize_t(size) : -1;
}

bool TRpcHttpStream::flush()
{
    if (m_gathered.empty())
        return !m_writeFailed;
    const bool sent = send(m_gathered.data(), m_gathered.size());
    m_gathered.clear();
    return sent;
}

// With KeepWhatWaits it does not block: what the socket will not take now is copied to m_kept and
// still counts as sent, until sendKept() delivers it.
bool TRpcHttpStream::send(const char *ptr, size_t size)
{
    if (m_writeFailed)
        return false;
    if (m_writes == TWrites::KeepWhatWaits) {
        // The answer's time starts with its first byte, whichever thread sends it.
        writeDeadline();
        size_t sent = 0;
        // Once bytes are kept, later ones only queue behind them. This keeps the answer in order,
        // and over TLS the next write must begin with the bytes OpenSSL could not finish.
        if (m_kept.empty()) {
            const ssize_t went = m_connection.writeNow(ptr, size);
            if (went < 0) {
                m_writeFailed = true;
                return false;
            }
            sent = size_t(went);
        }
        m_kept.append(ptr + sent, size - sent);
        return true;
    }
    if (!m_connection.write(ptr, size, writeDeadline()))
        m_writeFailed = true;
    return !m_writeFailed;
}

// Waits for the socket, up to the answer's deadline. The kept bytes and the hold are let go on
// failure too, as nothing can be sent after it.
bool TRpcHttpStream::sendKept()
{
    if (!m_writeFailed && !m_kept.empty() && !m_connection.write(m_kept.data(), m_kept.size(), writeDeadline()))
        m_writeFailed = true;
    m_kept = std::string();
    m_hold.reset();
    return !m_writeFailed;
}

// The hold lasts until sendKept() has run. In the other mode nothing waits beyond the call, so it
// is let go on return.
void TRpcHttpStream::holdWhileKept(std::shared_ptr<const void> hold)
{
    if (m_writes == TWrites::KeepWhatWaits)
        m_hold = std::move(hold);
}

const TRpcHttpConnection::TEnds &TRpcHttpConnection::ends()
{
    // Asked of the system once per connection, at first need. A failed lookup is remembered too,
    // as an empty address and port 0.
    if (!m_endsKnown) {
        AddressOf(m_socket, ::getpeername, m_ends.RemoteIp, m_ends.RemotePort);
        AddressOf(m_socket, ::getsockname, m_ends.LocalIp, m_ends.LocalPort);
        m_endsKnown = true;
    }
    return m_ends;
}

void TRpcHttpStream::get_remote_ip_and_port(std::string &ip, int &port) const
{
    const TRpcHttpConnection::TEnds &ends = m_connection.ends();
    ip = ends.RemoteIp;
    port = ends.RemotePort;
}

void TRpcHttpStream::get_local_ip_and_port(std::string &ip, int &port) const
{
    const TRpcHttpConnection::TEnds &ends = m_connection.ends();
    ip = ends.LocalIp;
    port = ends.LocalPort;
}
