#pragma once

// A client's session on the server: a TCP connection (for as long as it lives) or an HTTP
// session id (until it has been idle for the timeout). The session has one worker thread of its
// own; every call of the session, and the making and freeing of its instances of the server
// classes, run on that thread, one at a time and in order. A Qt SQL connection a method opens
// therefore stays usable by the session's next calls.
//
// Server code reaches its session through current() during a call.

#include "rpc/RpcBinding.h"

#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <typeinfo>

class QObject;
class QThread;

class TRpcSession
{
public:
    struct TInfo
    {
        QString Protocol; // "tcp/ip" or "http"
        QString User; // the user text the client logged in with
        QString Password; // the password text
        QString PeerAddress; // the client's address
    };

    // The session of the call running on this thread; nullptr outside a session's calls.
    static TRpcSession *current();

    const QString &id() const { return m_id; }
    const TInfo &info() const { return m_info; }

    // Server code marks the session logged in (after its own login method succeeds); the
    // dispatcher's login gate opens then. A new session is not logged in.
    bool isLoggedIn() const { return m_loggedIn; }
    // ownerKey: whose the session's calls are from the login on (the user, as server code names
    // it); empty: the session is its own owner.
    void setLoggedIn(bool loggedIn = true, const QString &ownerKey = QString());

    // The call running now runs a client's SQL text (its method was published so,
    // TRpcGuard::ClientText): set by the dispatcher for the length of the call.
    bool callRunsClientText() const { return m_clientTextCall; }
    void setCallRunsClientText(bool clientText) { m_clientTextCall = clientText; }

    // Whose the session's calls are, for every share the server keeps (database places,
    // statement turns, the memory of answers, messages and parts): the owner key given at the
    // login, or before a login the client's address (BeforeLoginOwner of its ClientAddressKey:
    // an IPv6 address by its /64). Any thread.
    QString owner() const;

    // The session came in on the server's reserve of descriptors for logins, past the line where
    // ordinary sessions are refused (TRpcSessionRegistry::admission): its login is what it is
    // for, and server code may refuse a login that is not worth the reserve.
    bool isOnLoginReserve() const { return m_onLoginReserve; }

    // ---- For the server and its transports -----------------------------------------------------

    // Starts the session's thread.
    TRpcSession(QString id, TInfo info);
    // Set before the session is in use.
    void setOnLoginReserve(bool onReserve) { m_onLoginReserve = onReserve; }
    // Ends the session and waits for its thread.
    ~TRpcSession();
    TRpcSession(const TRpcSession &) = delete;
    TRpcSession &operator=(const TRpcSession &) = delete;

    // Queues the task on the session's thread, after the tasks queued before it. False (and
    // the task is dropped at once) when the session has ended. A task still queued when the
    // session's thread stops is destroyed without running.
    bool post(std::function<void()> task);
    // Runs the task at once as a call of the session (current() is the session while it runs).
    // Call on the session's thread, from a transport that reads its messages there.
    void runTask(const std::function<void()> &task);
    // Server code's step after each call of the session (a task, not one nested in another): it
    // runs on the session's thread with current() still the session. One; an empty one removes it.
    // Call on the session's thread.
    void setCallEndHandler(std::function<void()> handler);

    // Moves the object (which has no parent) to the session's thread, where it then lives and
    // runs its slots, and frees it there when the session ends. False (the object stays where it
    // was) when the session has ended. Call on the object's thread.
    bool adopt(QObject *object);

    // Ends the session: the calls queued so far run, then its instances are freed on its thread
    // (latest made first) and the thread stops. Later calls do nothing.
    void end();
    bool isEnded() const;
    // The thread has stopped.
    bool isFinished() const;

    // The session's instance of the class, made on first use. Call on the session's thread.
    // Passes on what the class's constructor raises.
    void *instance(const TRpcClassEntry &entry);

    // Data that server code keeps for the session and shares between its classes (the user who
    // logged in, for one), by type: made on first use and freed with the session's instances.
    // Call on the session's thread.
    template <class T>
    T &data()
    {
        TRpcClassEntry entry;
        entry.Name = QStringLiteral("data:") + QString::fromLatin1(typeid(T).name());
        entry.Factory = [] { return std::make_shared<T>(); };
        return *static_cast<T *>(instance(entry));
    }

    // Idle tracking of a session (either transport): a call in progress keeps it from expiring.
    void beginUse();
    void endUse();
    bool idleFor(qint64 milliseconds) const;
    // How long the session has been idle, in milliseconds; -1 while a call is in progress.
    qint64 idleMs() const;
    // The clock idle time is measured by, in milliseconds: the steady clock, or the one given
    // (null: the steady clock again). A test holds time still with it, so that a session expires
    // only when the test moves the clock on.
    static void setIdleClock(qint64 (*clock)());

private:
    void finish();

    const QString m_id;
    const TInfo m_info;
    std::atomic<bool> m_loggedIn{false};
    mutable std::mutex m_ownerMutex; // apart from m_mutex, which post() holds while it wakes the thread
    QString m_ownerKey; // under m_ownerMutex
    std::atomic<bool> m_clientTextCall{false};
    std::atomic<bool> m_onLoginReserve{false};

    mutable std::mutex m_mutex;
    // Set under m_mutex, read without it: a call asks it as it starts, while the thread that
    // posted the call may still hold the lock.
    std::atomic<bool> m_ending{false};
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr; // lives on m_thread; receives the tasks

    // Only on the session's thread.
    std::function<void()> m_callEnd;
    int m_taskDepth = 0;
    QHash<QString, std::shared_ptr<void>> m_instances;
    QList<QString> m_instanceOrder;

    std::atomic<int> m_activeCalls{0};
    std::atomic<qint64> m_lastUse{0};
};
