#pragma once

// The server's sessions, thread-safe. It owns every session from its login until its thread has
// stopped, so a session is never destroyed while a task of it runs.

#include "rpc/RpcSession.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

class TRpcSessionRegistry
{
public:
    // A new session with a fresh random id, its thread started.
    std::shared_ptr<TRpcSession> create(const TRpcSession::TInfo &info);

    // The HTTP session of the id, marked in use (release it with release()). Null when the id
    // is unknown, its session ended, or it has been idle longer than idleTimeoutMs (it ends
    // then).
    std::shared_ptr<TRpcSession> acquire(const QString &id, qint64 idleTimeoutMs);
    void release(const std::shared_ptr<TRpcSession> &session);

    // Ends the HTTP sessions idle longer than the timeout, and drops the ended sessions whose
    // threads have stopped.
    void sweep(qint64 idleTimeoutMs);

    // Ends every session and waits for their threads.
    void endAll();

    // Sessions not yet ended.
    int count() const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, std::shared_ptr<TRpcSession>> m_sessions;
};
