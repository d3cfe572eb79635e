#pragma once

// One HTTP connection of the service as cpp-httplib's server reads and answers it: the accepted
// socket, plain or under TLS, read through a buffer. A request is read against one deadline for
// its head and body together (beginRequest), not only a wait per read: a client that sends a byte
// now and then, each within the read timeout, is still cut off when the request's time is up.
// Every wait is a poll on the socket (never past 1,024 descriptors' select).

#include <httplib.h>

#include <openssl/ssl.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>

class TRpcHttpStream : public httplib::Stream
{
public:
    using Clock = std::chrono::steady_clock;

    struct TTimeouts
    {
        int ReadMs = 5000; // the most one wait for a request's bytes takes
        int WriteMs = 30000; // the most one wait to write an answer's bytes takes
        int RequestMs = 30000; // a request's head and body, from its first byte
    };

    // Takes the socket (made non-blocking) and closes it when it goes.
    TRpcHttpStream(socket_t socket, const TTimeouts &timeouts);
    ~TRpcHttpStream() override;
    TRpcHttpStream(const TRpcHttpStream &) = delete;
    TRpcHttpStream &operator=(const TRpcHttpStream &) = delete;

    // TLS over the socket with the server's context: the handshake, within the request time.
    bool acceptTls(SSL_CTX *context);
    // Waits up to the time for the first byte of the next request; false when none came or
    // `stopping` answered true (asked every tenth of a second).
    bool waitForRequest(int milliseconds, const std::function<bool()> &stopping);
    // The request's deadline starts now.
    void beginRequest();
    // The address of the client at the socket's other end, as text ("127.0.0.1").
    static std::string peerAddress(socket_t socket);
    // The last read failed for the request's deadline.
    bool pastDeadline() const { return m_pastDeadline; }

    using httplib::Stream::write;
    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override { return m_socket; }

private:
    bool hasBuffered() const;
    // The wait for the next bytes of a request: the read timeout, or less as the deadline nears.
    int readWaitMs() const;
    // poll() on the socket: 1 ready, 0 the time passed, -1 failed.
    int pollFor(short events, int milliseconds) const;
    // Waits as TLS asks after a call answered `result`; false when it cannot go on.
    bool waitForTls(int result, int milliseconds);

    socket_t m_socket;
    TTimeouts m_timeouts;
    SSL *m_ssl = nullptr;
    Clock::time_point m_deadline = Clock::time_point::max();
    bool m_pastDeadline = false;
    std::array<char, 4096> m_buffer{};
    size_t m_begin = 0;
    size_t m_end = 0;
};
