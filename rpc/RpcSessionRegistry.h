#pragma once

// The server's sessions, thread-safe. It owns every session from its login until its thread has
// stopped, so a session is never destroyed while a task of it runs. It also holds the limits a
// new session must fit in (see admission()).

#include "rpc/RpcSession.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The limits of the sessions (from TRpcServerSettings; 0 or less: no limit of that kind).
struct TRpcSessionLimits
{
    int MaxSessions = 0;
    // Sessions from one address (ClientAddressKey: an IPv6 address by its /64), logged in or not.
    int MaxPerAddress = 0;
    // Sessions not yet logged in, only counted when the dispatcher has a login gate.
    bool LoginGate = false;
    int MaxPreLoginSessions = 0;
    int MaxPreLoginPerAddress = 0;
    // A session not yet logged in ends after this long without a call.
    qint64 PreLoginTimeoutMs = 0;
    // Descriptors kept free below the process's limit for logins. A new session is ordinary while
    // at least this many stay free; past that line, with a login gate, it may come in on the
    // reserve (see admission()) while at least a quarter of it stays free. Without a gate every
    // new session past the line is refused.
    int DescriptorReserve = 0;
    // Descriptors the server has promised to work already running and not opened yet (the
    // database connections its sessions may still open within their bound): counted as in use.
    std::function<int()> DescriptorsPromised;
};

// Whether a new session fits, and how.
struct TRpcAdmission
{
    // Empty when it fits; otherwise the refusal, in English and Arabic, naming the limit reached.
    QString Refusal;
    // It comes in on the reserve of descriptors for logins (TRpcSession::isOnLoginReserve).
    bool OnLoginReserve = false;
};

class TRpcSessionRegistry
{
public:
    explicit TRpcSessionRegistry(const TRpcSessionLimits &limits = TRpcSessionLimits());

    // Whether a new session from the address fits in the limits. Past the descriptors' line a
    // session comes in on the login reserve only while no other session of its address that has
    // not logged in holds a place there: one address cannot take the reserve from the others.
    // When the sessions not logged in are at their bound, a newcomer from an address holding
    // fewer of them than another takes the place of the one idle longest (not in a call) of the
    // address holding most: with evict, that session ends now; without, the newcomer only fits.
    // A newcomer from an address where a user logged in lately (LoggedInLatelyFrom) takes such a
    // place whatever its address holds, and those addresses' sessions are never the ones to go.
    TRpcAdmission admission(const QString &peerAddress, bool evict = false) const;

    // A new session with a fresh random id, its thread started.
    std::shared_ptr<TRpcSession> create(const TRpcSession::TInfo &info, bool onLoginReserve = false);

    // The id names a session that has not ended and has logged in (past the server's login
    // method when there is a login gate).
    bool isLoggedIn(const QString &id) const;

    // Whose the messages of the session of the id are (RpcMessageBudget.h): the session's owner
    // (TRpcSession::owner). Nothing when the id names no session that has not ended.
    std::optional<QString> messageOwner(const QString &id) const;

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
    // Sessions not ended with a call in progress (their idle time is not counted).
    int inCall() const;

private:
    bool isPreLogin(const TRpcSession &session) const;
    // Under the lock: the session a newcomer from the address would take the place of (see
    // admission()); null when none.
    std::shared_ptr<TRpcSession> evictableFor(const QString &addressKey) const;
    // The descriptors' part of admission(), for a session from the address: an empty refusal
    // when it fits. reserveTakenHere: a session of the address not logged in is on the reserve.
    TRpcAdmission descriptorAdmission(bool reserveTakenHere) const;
    // Under the lock: the session has been idle past its timeout.
    bool expired(const TRpcSession &session, qint64 idleTimeoutMs) const;

    const TRpcSessionLimits m_limits;
    mutable std::mutex m_mutex;
    QHash<QString, std::shared_ptr<TRpcSession>> m_sessions;
};
