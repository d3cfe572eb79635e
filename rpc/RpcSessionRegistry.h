#pragma once

// The server's sessions, thread-safe. It owns every session from its login until its thread has
// stopped, so a session is never destroyed while a task of it runs. It also holds the limits a
// new session must fit in (see admission()).

#include "rpc/RpcSession.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

// The limits of the sessions (from TRpcServerSettings; 0 or less: no limit of that kind).
struct TRpcSessionLimits
{
    int MaxSessions = 0;
    // Sessions from one address, logged in or not.
    int MaxPerAddress = 0;
    // Sessions not yet logged in, only counted when the dispatcher has a login gate.
    bool LoginGate = false;
    int MaxPreLoginSessions = 0;
    int MaxPreLoginPerAddress = 0;
    // A session not yet logged in ends after this long without a call.
    qint64 PreLoginTimeoutMs = 0;
    // Descriptors kept free below the process's limit: no new session takes them.
    int DescriptorReserve = 0;
};

class TRpcSessionRegistry
{
public:
    explicit TRpcSessionRegistry(const TRpcSessionLimits &limits = TRpcSessionLimits());

    // Empty when a new session from the address fits in the limits; otherwise the refusal, in
    // English and Arabic, naming the limit that is reached.
    QString admission(const QString &peerAddress) const;

    // A new session with a fresh random id, its thread started.
    std::shared_ptr<TRpcSession> create(const TRpcSession::TInfo &info);

    // The HTTP session of the id, marked in use (release it with release()). Null when the id
    // is unknown, its session ended, or it has been idle longer than idleTimeoutMs (the
    // pre-login timeout while it is not logged in; it ends then).
    std::shared_ptr<TRpcSession> acquire(const QString &id, qint64 idleTimeoutMs);
    void release(const std::shared_ptr<TRpcSession> &session);

    // Ends the HTTP sessions idle longer than the timeout and the sessions of either transport
    // not logged in and idle longer than the pre-login timeout, and drops the ended sessions
    // whose threads have stopped.
    void sweep(qint64 idleTimeoutMs);

    // Ends every session and waits for their threads.
    void endAll();

    // Sessions not yet ended.
    int count() const;

private:
    bool isPreLogin(const TRpcSession &session) const;
    // Under the lock: the session has been idle past its timeout.
    bool expired(const TRpcSession &session, qint64 idleTimeoutMs) const;

    const TRpcSessionLimits m_limits;
    mutable std::mutex m_mutex;
    QHash<QString, std::shared_ptr<TRpcSession>> m_sessions;
};
