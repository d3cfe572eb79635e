/*
 * Takes waiting connections off a listening socket and keeps the back-off for when the system
 * refuses one. After a Refused end, failed() gives the wait, resume() ends the pause, and
 * accepted() ends the spell of failures. The test hooks are shared by the whole process, under a
 * mutex.
 */
#include "rpc/RpcAcceptPause.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace {

std::mutex g_hooksMutex;
TRpcAcceptTestHooks g_hooks;

TRpcAcceptTestHooks Hooks()
{
    // Returns a copy, so a hook runs with the mutex released and may itself set new hooks.
    const std::lock_guard lock(g_hooksMutex);
    return g_hooks;
}

} // namespace

namespace rpc {

TAcceptEnd AcceptWaiting(int listening, const std::function<void(int)> &take, const std::function<bool()> &goOn)
{
    while (goOn()) {
        // Close-on-exec is set in the same call, leaving no moment when a child process could
        // inherit the socket.
        const int socket = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket >= 0) {
            take(socket);
            continue;
        }
        // A connection reset before it was taken, or a signal: the next one.
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return TAcceptEnd::Drained;
        // Out of descriptors (EMFILE, ENFILE), of memory for the socket, or another refusal.
        return TAcceptEnd::Refused;
    }
    return TAcceptEnd::Stopped;
}

} // namespace rpc

void SetRpcAcceptTestHooks(TRpcAcceptTestHooks hooks)
{
    const std::lock_guard lock(g_hooksMutex);
    g_hooks = std::move(hooks);
}

TRpcAcceptPause::TRpcAcceptPause(QString service, Report report)
    : m_service(std::move(service)),
      m_report(std::move(report))
{}

int TRpcAcceptPause::failed(const QString &reason)
{
    m_paused = true;
    // Only the first failure of a spell is reported; resume() keeps the count, so retries stay
    // quiet.
    if (m_failed++ == 0)
        m_report(QStringLiteral("The %1 service could not accept a connection (%2): it stops accepting until a "
                                "connection closes, trying again at most %3 ms later")
                     .arg(m_service, reason)
                     .arg(kLastRetryMs));
    // Takes the wait before doubling it: 50, 100, 200, 400, 800, then 1000 for every later try.
    const int retryMs = m_nextRetryMs;
    m_nextRetryMs = std::min(2 * m_nextRetryMs, kLastRetryMs);
    const TRpcAcceptTestHooks hooks = Hooks();
    if (hooks.Paused)
        hooks.Paused(m_service);
    return hooks.RetryMs > 0 ? hooks.RetryMs : retryMs;
}

void TRpcAcceptPause::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    const TRpcAcceptTestHooks hooks = Hooks();
    if (hooks.Resumed)
        hooks.Resumed(m_service);
}

void TRpcAcceptPause::accepted()
{
    if (m_failed == 0)
        return;
    // Must come before the reset below, since it reports the count.
    m_report(QStringLiteral("The %1 service accepts connections again, after %2 tries that failed")
                 .arg(m_service)
                 .arg(m_failed));
    m_failed = 0;
    m_nextRetryMs = kFirstRetryMs;
}
