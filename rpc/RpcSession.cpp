/*
 * Gives each session a thread with an event loop and a context object on it, to which the
 * session's work is queued as calls. post() and end() queue under one lock, so finish() comes
 * after every accepted task; it frees the instances and stops the thread. runTask() marks the
 * session as the thread's current one while a task runs. Idle times and the owner are kept apart
 * from the queue and can be read from other threads.
 */
#include "rpc/RpcSession.h"

#include "core/Owner_Turns.h"
#include "core/Thread_Handover.h"
#include "rpc/RpcClientAddress.h"
#include "rpc/RpcLog_p.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace {

thread_local TRpcSession *t_current = nullptr;

std::atomic<qint64 (*)()> g_idleClock{nullptr};

qint64 NowMs()
{
    if (const auto clock = g_idleClock.load())
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Puts back the previous session rather than null, so that a task nested in another leaves
// current() right for the outer one.
class CurrentScope
{
public:
    explicit CurrentScope(TRpcSession *session) : m_previous(t_current) { t_current = session; }
    ~CurrentScope() { t_current = m_previous; }

private:
    TRpcSession *m_previous;
};

} // namespace

TRpcSession *TRpcSession::current()
{
    return t_current;
}

TRpcSession::TRpcSession(QString id, TInfo info) : m_id(std::move(id)), m_info(std::move(info)), m_lastUse(NowMs())
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("rpc-session-") + m_id.left(8));
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    m_thread->start();
}

// Must not run on the session's own thread, since a thread cannot wait for itself.
TRpcSession::~TRpcSession()
{
    end();
    m_thread->wait();
    VH_TAKE_OVER(this);
    delete m_thread;
}

bool TRpcSession::post(std::function<void()> task)
{
    std::lock_guard lock(m_mutex);
    if (m_ending)
        return false;
    // Queued while the lock is held: otherwise end() could slip in between the check and the
    // queueing, and the task would land behind finish().
    QueueCall(m_context, [this, task = std::move(task)] { runTask(task); });
    return true;
}

bool TRpcSession::adopt(QObject *object)
{
    std::lock_guard lock(m_mutex);
    if (m_ending)
        return false;
    // Qt allows a parent only on the same thread, so the object moves first and gets its parent
    // over there. The QPointer covers an object deleted in the meantime.
    object->moveToThread(m_thread);
    // Queued before any end's finish(), which frees the context and with it the object.
    QueueCall(m_context, [this, object = QPointer<QObject>(object)] {
        if (object)
            object->setParent(m_context);
    });
    return true;
}

namespace {

// Runs the step; what it raises goes to the log.
template <class F>
void RunLogged(const QString &id, F step)
{
    try {
        step();
    } catch (const std::exception &e) {
        qCWarning(lcRpc) << "Session" << id << "task failed:" << e.what();
    } catch (...) {
        qCWarning(lcRpc) << "Session" << id << "task failed";
    }
}

} // namespace

void TRpcSession::runTask(const std::function<void()> &task)
{
    CurrentScope scope(this);
    ++m_taskDepth;
    RunLogged(m_id, task);
    // Only the outermost task triggers the handler: with one task nested in another the depth goes
    // 1, 2, 1, 0, and the handler runs once, at 0. A task that raised still counts, as RunLogged
    // swallows the exception.
    if (--m_taskDepth == 0 && m_callEnd) {
        const std::function<void()> handler = m_callEnd; // it may replace itself
        RunLogged(m_id, handler);
    }
}

void TRpcSession::setCallEndHandler(std::function<void()> handler)
{
    m_callEnd = std::move(handler);
}

void TRpcSession::end()
{
    std::lock_guard lock(m_mutex);
    if (m_ending)
        return;
    m_ending = true;
    QueueCall(m_context, [this] { finish(); });
}

bool TRpcSession::isEnded() const
{
    // True from the moment end() is called, while tasks queued earlier may still be running.
    return m_ending;
}

bool TRpcSession::isFinished() const
{
    return m_thread->isFinished();
}

void TRpcSession::finish()
{
    {
        CurrentScope scope(this);
        m_callEnd = nullptr;
        // Goes by the order list, as a QHash has no useful order. Destructors still see this
        // session through current().
        while (!m_instanceOrder.isEmpty())
            m_instances.remove(m_instanceOrder.takeLast());
    }
    // Tasks queued after the end are destroyed with the context, unrun.
    MarkEndOfWork(m_context, this);
    // The deferred delete is carried out at the latest as the thread finishes, and takes the
    // adopted objects, the context's children, with it.
    m_context->deleteLater();
    QThread::currentThread()->quit();
}

void *TRpcSession::instance(const TRpcClassEntry &entry)
{
    const auto found = m_instances.constFind(entry.Name);
    if (found != m_instances.constEnd())
        return found->get();
    // Stored only once made, so a factory that raises leaves nothing behind and the next call
    // tries again. An instance that the factory itself asks for is listed first and so is freed
    // after this one.
    std::shared_ptr<void> made = entry.Factory();
    m_instances.insert(entry.Name, made);
    m_instanceOrder.append(entry.Name);
    return made.get();
}

void TRpcSession::beginUse()
{
    ++m_activeCalls;
    m_lastUse = NowMs();
}

void TRpcSession::endUse()
{
    // The time is stamped before the count drops; the other way round, idleFor() could see no call
    // in progress together with an old time.
    m_lastUse = NowMs();
    --m_activeCalls;
}

void TRpcSession::setIdleClock(qint64 (*clock)())
{
    g_idleClock = clock;
}

bool TRpcSession::idleFor(qint64 milliseconds) const
{
    // Strictly longer: with a limit of 30000, a session idle for exactly 30000 ms stays.
    return m_activeCalls == 0 && NowMs() - m_lastUse > milliseconds;
}

qint64 TRpcSession::idleMs() const
{
    return m_activeCalls > 0 ? -1 : std::max<qint64>(0, NowMs() - m_lastUse);
}

void TRpcSession::setLoggedIn(bool loggedIn, const QString &ownerKey)
{
    {
        const std::lock_guard lock(m_ownerMutex);
        m_ownerKey = loggedIn ? ownerKey : QString();
    }
    // Set after the key, so that owner(), once it sees the login, finds the key in place.
    m_loggedIn = loggedIn;
}

QString TRpcSession::owner() const
{
    if (!m_loggedIn)
        return BeforeLoginOwner(ClientAddressKey(m_info.PeerAddress));
    const std::lock_guard lock(m_ownerMutex);
    return m_ownerKey.isEmpty() ? QStringLiteral("session ") + m_id : m_ownerKey;
}
