/*
 * Keeps a process-wide record of which connections are open on which database, so that maintenance
 * can have a database to itself. A lease registers its connection under the database's key and
 * removes it on detach. A maintenance object marks the key, which makes new leases fail, then asks
 * the registered owners to let go and waits until none is left. Everything shared sits in one
 * registry behind one mutex, and release requests run outside that mutex.
 */
#include "server/storage/ConnectionRegistry.h"

#include "core/Common_Types_Services.h"
#include "core/Server_Texts.h"
#include "db/DbConnectionPool.h"
#include "db/SqlDialect.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// An empty release means the owner cannot be asked to close, which makes releaseConnections give
// up at once.
struct Entry
{
    QString key;
    TReleaseRequest release;
};

// The mutex guards every other field. Ids start at 1, because lastId is raised before use, which
// leaves 0 to mark a lease that is not attached.
struct Registry
{
    std::mutex mutex;
    std::condition_variable changed;
    QHash<quint64, Entry> entries;
    QSet<QString> underMaintenance;
    quint64 lastId = 0;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

QString BusyText(const QString &name)
{
    return SvrText(TSvrText::TheDatabaseIsUnderMaintenanceTry, name);
}

// The caller must hold the registry's mutex; it is not recursive, so locking it here would block.
int CountLocked(const Registry &r, const QString &key)
{
    int count = 0;
    for (const Entry &entry : r.entries) {
        if (entry.key == key)
            ++count;
    }
    return count;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TConnectionLease
// ---------------------------------------------------------------------------------------------

TConnectionLease::TConnectionLease(TReleaseRequest release) : m_release(std::move(release))
{}

TConnectionLease::~TConnectionLease()
{
    detach();
}

// Any earlier registration is dropped first, so a refused attach leaves the lease with none. The
// maintenance check and the insert share one lock; otherwise maintenance could begin between them
// and miss this connection.
bool TConnectionLease::attach(const TDbParams &database, QString *error)
{
    detach();
    Registry &r = registry();
    const QString key = DatabaseKey(database);
    const std::lock_guard locker(r.mutex);
    if (r.underMaintenance.contains(key)) {
        if (error)
            *error = BusyText(database.databaseName);
        return false;
    }
    m_id = ++r.lastId;
    r.entries.insert(m_id, Entry{key, m_release});
    return true;
}

// Does nothing when not attached, so repeated calls are harmless. The id is read before locking,
// so one lease must not be used by two threads at once. The notification wakes waiting maintenance
// to count again.
void TConnectionLease::detach()
{
    if (m_id == 0)
        return;
    Registry &r = registry();
    const std::lock_guard locker(r.mutex);
    r.entries.remove(m_id);
    m_id = 0;
    r.changed.notify_all();
}

int OpenConnectionCount(const TDbParams &database)
{
    Registry &r = registry();
    const QString key = DatabaseKey(database);
    const std::lock_guard locker(r.mutex);
    return CountLocked(r, key);
}

// ---------------------------------------------------------------------------------------------
// TDatabaseMaintenance
// ---------------------------------------------------------------------------------------------

TDatabaseMaintenance::TDatabaseMaintenance(const TDbParams &database)
    : m_database(database),
      m_key(DatabaseKey(database))
{
    {
        // The first object to mark the key holds it; a second does not wait but stays unheld,
        // which isHeld reports. The inner block frees the mutex before the kept connections are
        // dealt with.
        Registry &r = registry();
        const std::lock_guard locker(r.mutex);
        if (!r.underMaintenance.contains(m_key)) {
            r.underMaintenance.insert(m_key);
            m_held = true;
        }
    }
    if (m_held)
        HoldKeptConnections(m_database);
}

TDatabaseMaintenance::~TDatabaseMaintenance()
{
    // An object that never held the key must not clear the mark, which belongs to another job.
    if (!m_held)
        return;
    UnholdKeptConnections(m_database);
    Registry &r = registry();
    const std::lock_guard locker(r.mutex);
    r.underMaintenance.remove(m_key);
}

bool TDatabaseMaintenance::isHeld(QString *error) const
{
    if (!m_held && error)
        *error = SvrText(TSvrText::AnotherMaintenanceJobIsWorkingOn);
    return m_held;
}

bool TDatabaseMaintenance::releaseConnections(int timeoutMs, QString *error)
{
    if (!isHeld(error))
        return false;
    Registry &r = registry();
    // Requests are collected before any is run, so one owner that cannot be asked ends the call
    // with nobody disturbed.
    QList<TReleaseRequest> requests;
    {
        const std::lock_guard locker(r.mutex);
        for (const Entry &entry : std::as_const(r.entries)) {
            if (entry.key != m_key)
                continue;
            if (!entry.release) {
                if (error)
                    *error = SvrText(TSvrText::ConnectionsToTheDatabaseAreOpen);
                return false;
            }
            requests.append(entry.release);
        }
    }
    // Outside the lock: an owner on this thread detaches inside its request.
    for (const TReleaseRequest &request : std::as_const(requests))
        request();

    // The wait frees the mutex so that owners can detach, and the mark keeps new leases out, so
    // the count can only fall. A negative timeout waits without limit; 0 merely checks the present
    // state.
    std::unique_lock locker(r.mutex);
    const auto allClosed = [&] { return CountLocked(r, m_key) == 0; };
    if (timeoutMs < 0) {
        r.changed.wait(locker, allClosed);
    } else if (!r.changed.wait_for(locker, std::chrono::milliseconds(timeoutMs), allClosed)) {
        if (error)
            *error = SvrText(TSvrText::NotEverySessionClosedItsConnection);
        return false;
    }
    return true;
}

// Only asks: it neither waits nor marks a database, so new leases can attach meanwhile, and owners
// without a request are passed over.
void RequestReleaseOfAllConnections()
{
    Registry &r = registry();
    QList<TReleaseRequest> requests;
    {
        const std::lock_guard locker(r.mutex);
        for (const Entry &entry : std::as_const(r.entries)) {
            if (entry.release)
                requests.append(entry.release);
        }
    }
    for (const TReleaseRequest &request : std::as_const(requests))
        request();
}
