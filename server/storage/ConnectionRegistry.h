#pragma once

// The process-wide record of the connections open on each database. A connection belongs to the
// thread that opened it, so maintenance that needs a database to itself (compaction) cannot close
// other sessions' connections: it asks their owners to let go through the release request they
// registered, waits until they have, and keeps new connections off until it is done.

#include "db/DbEngine.h"

#include <QString>

#include <functional>

// Called on the maintenance thread when the database is wanted alone. The owner closes its
// connection on its own thread and then detaches (or destroys) its lease; it may do both at once
// when the call comes on its own thread.
using TReleaseRequest = std::function<void()>;

// One open connection's entry in the record, kept while the lease is attached. Not copyable; the
// owner keeps it next to its connection.
class TConnectionLease
{
public:
    // A lease without a release request cannot be asked to let go: maintenance of its database
    // fails while it is attached.
    explicit TConnectionLease(TReleaseRequest release = {});
    ~TConnectionLease();

    TConnectionLease(const TConnectionLease &) = delete;
    TConnectionLease &operator=(const TConnectionLease &) = delete;

    // Records an open connection on the database (replacing an earlier entry of this lease).
    // False, with the reason in the reading order's language, while the database is under
    // maintenance: the caller must not keep its connection open then.
    bool attach(const TDbParams &database, QString *error = nullptr);
    void detach();
    bool isAttached() const { return m_id != 0; }

private:
    TReleaseRequest m_release;
    quint64 m_id = 0;
};

// The number of attached leases on the database.
int OpenConnectionCount(const TDbParams &database);

// Keeps the database for one maintenance job: while it lives, leases cannot attach to the
// database and none of its idle connections is kept for the next session (DbConnectionPool).
// Only one job at a time holds a database.
class TDatabaseMaintenance
{
public:
    explicit TDatabaseMaintenance(const TDbParams &database);
    ~TDatabaseMaintenance();

    TDatabaseMaintenance(const TDatabaseMaintenance &) = delete;
    TDatabaseMaintenance &operator=(const TDatabaseMaintenance &) = delete;

    // False when another maintenance job holds the database (the reason in *error).
    bool isHeld(QString *error = nullptr) const;

    // Asks every attached owner to release and waits up to timeoutMs until none is attached.
    // False, with the reason, when some are still attached (owners without a release request
    // are not asked and make it fail at once).
    bool releaseConnections(int timeoutMs, QString *error = nullptr);

private:
    TDbParams m_database;
    QString m_key;
    bool m_held = false;
};

// Asks the owner of every attached lease, on every database, to release its connection; does not
// wait. Owners without a release request keep their connections.
void RequestReleaseOfAllConnections();
