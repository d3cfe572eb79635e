#pragma once

// The bare baselines' socket work: whole reads and writes, length-prefixed frames (4 bytes,
// big-endian) and TCP_NODELAY, on POSIX sockets.

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

inline bool ReadAll(int fd, char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

inline bool WriteAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

inline bool ReadFrame(int fd, std::string &message)
{
    quint32 length = 0;
    if (!ReadAll(fd, reinterpret_cast<char *>(&length), 4))
        return false;
    message.resize(ntohl(length));
    return ReadAll(fd, message.data(), message.size());
}

inline bool WriteFrame(int fd, const std::string &message)
{
    std::string frame(4, '\0');
    const quint32 length = htonl(quint32(message.size()));
    memcpy(frame.data(), &length, 4);
    frame += message;
    return WriteAll(fd, frame.data(), frame.size());
}

inline void NoDelay(int fd)
{
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

// A socket listening on a free loopback port, which goes to *port.
inline int ListenLoopback(quint16 *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(fd, 4);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    *port = ntohs(address.sin_port);
    return fd;
}

// A socket connected to the loopback port, with TCP_NODELAY.
inline int ConnectLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    NoDelay(fd);
    return fd;
}

// A loopback server on a thread of its own: serves one connection at a time with the function,
// which returns when it is done with the connection.
class BareLoopbackServer
{
public:
    explicit BareLoopbackServer(std::function<void(int fd)> serveConnection)
        : m_serve(std::move(serveConnection)),
          m_listen(ListenLoopback(&m_port))
    {
        m_thread = std::thread([this] {
            for (int fd; (fd = ::accept(m_listen, nullptr, nullptr)) >= 0;) {
                NoDelay(fd);
                m_serve(fd);
                ::close(fd);
            }
        });
    }
    ~BareLoopbackServer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    BareLoopbackServer(const BareLoopbackServer &) = delete;
    BareLoopbackServer &operator=(const BareLoopbackServer &) = delete;
    quint16 port() const { return m_port; }

private:
    std::function<void(int fd)> m_serve;
    quint16 m_port = 0;
    int m_listen = -1;
    std::thread m_thread;
};
