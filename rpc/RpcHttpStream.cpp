#include "rpc/RpcHttpStream_p.h"

#include <openssl/err.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

int MsUntil(TRpcHttpStream::Clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - TRpcHttpStream::Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 24 * 3600 * 1000));
}

// The address and port of a socket's end, as getsockname or getpeername gives it.
template <class Get>
void AddressOf(socket_t socket, Get get, std::string &ip, int &port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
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

} // namespace

TRpcHttpStream::TRpcHttpStream(socket_t socket, const TTimeouts &timeouts) : m_socket(socket), m_timeouts(timeouts)
{
    const int flags = ::fcntl(m_socket, F_GETFL, 0);
    ::fcntl(m_socket, F_SETFL, flags | O_NONBLOCK);
}

TRpcHttpStream::~TRpcHttpStream()
{
    if (m_ssl) {
        // A closing notice if it goes at once; the client may be gone.
        SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
        ERR_clear_error();
    }
    ::shutdown(m_socket, SHUT_RDWR);
    ::close(m_socket);
}

bool TRpcHttpStream::acceptTls(SSL_CTX *context)
{
    m_ssl = context ? SSL_new(context) : nullptr;
    if (!m_ssl || SSL_set_fd(m_ssl, m_socket) != 1)
        return false;
    beginRequest();
    for (;;) {
        const int result = SSL_accept(m_ssl);
        if (result == 1)
            return true;
        if (!waitForTls(result, readWaitMs())) {
            ERR_clear_error();
            return false;
        }
    }
}

bool TRpcHttpStream::waitForRequest(int milliseconds, const std::function<bool()> &stopping)
{
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!stopping()) {
        if (hasBuffered())
            return true;
        const int left = MsUntil(end);
        if (left <= 0)
            return false;
        const int ready = pollFor(POLLIN, std::min(left, 100));
        if (ready != 0)
            return ready > 0;
    }
    return false;
}

std::string TRpcHttpStream::peerAddress(socket_t socket)
{
    std::string ip;
    int port = 0;
    AddressOf(socket, ::getpeername, ip, port);
    return ip;
}

void TRpcHttpStream::beginRequest()
{
    m_deadline = Clock::now() + std::chrono::milliseconds(m_timeouts.RequestMs);
    m_pastDeadline = false;
}

bool TRpcHttpStream::hasBuffered() const
{
    return m_begin < m_end || (m_ssl && SSL_pending(m_ssl) > 0);
}

int TRpcHttpStream::readWaitMs() const
{
    return m_deadline == Clock::time_point::max() ? m_timeouts.ReadMs
                                                  : std::min(m_timeouts.ReadMs, MsUntil(m_deadline));
}

int TRpcHttpStream::pollFor(short events, int milliseconds) const
{
    if (milliseconds <= 0)
        return 0;
    pollfd wait{m_socket, events, 0};
    for (;;) {
        const int ready = ::poll(&wait, 1, milliseconds);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return ready;
        // A peer that closed or failed is "ready": the next call says so.
        return 1;
    }
}

bool TRpcHttpStream::waitForTls(int result, int milliseconds)
{
    switch (SSL_get_error(m_ssl, result)) {
    case SSL_ERROR_WANT_READ:
        return pollFor(POLLIN, milliseconds) > 0;
    case SSL_ERROR_WANT_WRITE:
        return pollFor(POLLOUT, milliseconds) > 0;
    default:
        return false;
    }
}

bool TRpcHttpStream::is_readable() const
{
    return hasBuffered() || pollFor(POLLIN, readWaitMs()) > 0;
}

bool TRpcHttpStream::is_writable() const
{
    return pollFor(POLLOUT, m_timeouts.WriteMs) > 0;
}

ssize_t TRpcHttpStream::read(char *ptr, size_t size)
{
    if (size == 0)
        return 0;
    for (;;) {
        if (m_begin < m_end) {
            const size_t n = std::min(size, m_end - m_begin);
            std::memcpy(ptr, m_buffer.data() + m_begin, n);
            m_begin += n;
            return ssize_t(n);
        }
        int result = 0;
        if (m_ssl) {
            result = SSL_read(m_ssl, m_buffer.data(), int(m_buffer.size()));
        } else {
            result = int(::recv(m_socket, m_buffer.data(), m_buffer.size(), 0));
            if (result == 0)
                return 0;
        }
        if (result > 0) {
            m_begin = 0;
            m_end = size_t(result);
            continue;
        }
        const int wait = readWaitMs();
        const bool waited = m_ssl
            ? waitForTls(result, wait)
            : (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) && pollFor(POLLIN, wait) > 0;
        if (!waited) {
            m_pastDeadline = m_deadline != Clock::time_point::max() && MsUntil(m_deadline) <= 0;
            if (m_ssl)
                ERR_clear_error();
            return -1;
        }
    }
}

ssize_t TRpcHttpStream::write(const char *ptr, size_t size)
{
    if (size == 0)
        return 0;
    for (;;) {
        int result = 0;
        if (m_ssl)
            result = SSL_write(m_ssl, ptr, int(std::min<size_t>(size, size_t(INT_MAX))));
        else
            result = int(::send(m_socket, ptr, std::min<size_t>(size, size_t(INT_MAX)), MSG_NOSIGNAL));
        if (result > 0)
            return result;
        const bool waited = m_ssl
            ? waitForTls(result, m_timeouts.WriteMs)
            : (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) && pollFor(POLLOUT, m_timeouts.WriteMs) > 0;
        if (!waited) {
            if (m_ssl)
                ERR_clear_error();
            return -1;
        }
    }
}

void TRpcHttpStream::get_remote_ip_and_port(std::string &ip, int &port) const
{
    AddressOf(m_socket, ::getpeername, ip, port);
}

void TRpcHttpStream::get_local_ip_and_port(std::string &ip, int &port) const
{
    AddressOf(m_socket, ::getsockname, ip, port);
}
