#pragma once

// A listener's pause while the system will not give it a new connection, as when the process's or
// the system's table of descriptors is full (accept fails with EMFILE or ENFILE). Trying again at
// once fails the same way, as fast as the listener can loop, while the connection waits in the
// listening socket's backlog. The listener instead stops watching its socket and tries again when
// a connection of the server closes (a descriptor is free: rpc::TDescriptorsFreed) or after a
// back-off, which doubles from kFirstRetryMs while the tries fail, up to kLastRetryMs. The log
// says once that the service stops accepting, and once that it accepts again, however many tries
// fail between. Used on the listener's thread only.

#include <QString>

#include <functional>

// For tests, what the listeners run as they pause and resume, on their own threads: Paused after
// a try that failed, as the listener stops watching its socket, and Resumed as it watches it
// again; service is "TCP" or "HTTP". RetryMs above 0 replaces every back-off. Empty by default.
struct TRpcAcceptTestHooks
{
    std::function<void(const QString &service)> Paused;
    std::function<void(const QString &service)> Resumed;
    int RetryMs = 0;
};
void SetRpcAcceptTestHooks(TRpcAcceptTestHooks hooks);

namespace rpc {

enum class TAcceptEnd {
    Drained, // no connection waits
    Refused, // the system refused one (errno says why): the listener is to pause
    Stopped, // goOn() said no more
};

// Accepts the connections waiting on the listening socket (non-blocking), handing each
// (close-on-exec) to take, while goOn() holds.
TAcceptEnd AcceptWaiting(int listening, const std::function<void(int)> &take, const std::function<bool()> &goOn);

} // namespace rpc

class TRpcAcceptPause
{
public:
    static constexpr int kFirstRetryMs = 50;
    static constexpr int kLastRetryMs = 1000;
    using Report = std::function<void(const QString &line)>;

    // service: the listener as the log names it ("TCP", "HTTP"); report writes a line of the log.
    TRpcAcceptPause(QString service, Report report);

    // An accept failed for the reason, and the listener has stopped watching its socket: answers
    // the milliseconds until it tries again, unless a connection closes first.
    int failed(const QString &reason);
    // The listener watches its socket again.
    void resume();
    // The listener took a connection: a spell of failed tries is over.
    void accepted();
    bool isPaused() const { return m_paused; }

private:
    QString m_service;
    Report m_report;
    bool m_paused = false;
    // The tries that failed since a connection was last taken.
    int m_failed = 0;
    int m_nextRetryMs = kFirstRetryMs;
};
