#pragma once

#include "db/DbEngine.h"
#include "db/DbWriteQueue.h"

#include <QString>

#include <memory>

class TDbConnection;
class TDbTransaction;

namespace vhtest {

// Waits until a writer of the database waits for another's lock: on the file engine one in the
// process's write queue of the file, on the server engine a lock of a session of the database not
// granted yet (looked at from a connection of its own). True when one came within the time; so
// that a test holding a lock lets go of it only once the other writer has run into it.
bool WaitUntilAWriterWaits(const TDbParams &params, int timeoutMs = 30000);
// The same for at least `count` writers, each waiting for its own turn.
bool WaitUntilWritersWait(const TDbParams &params, int count, int timeoutMs = 30000);

// Waits until a writer of the database holds what other writers wait for: on the file engine the
// turn of the process's write queue of the file, on the server engine an open transaction of
// another session that has written (the lock of its transaction number). True when one did within
// the time; so that a test lets a second writer run into the first one's lock only once it is held.
bool WaitUntilAWriterHolds(const TDbParams &params, int timeoutMs = 30000);

// Holds back the writes of a table for the life of the object, as a writer that came first: on
// the file engine it holds the turn of the process's write queue of the file, on the server engine
// the lock that a key's reader takes on the table, which every write of the table waits for and
// plain reads do not. Made and ended on one thread.
class WriteHold
{
public:
    WriteHold(const TDbParams &params, const QString &table);
    ~WriteHold();
    WriteHold(const WriteHold &) = delete;
    WriteHold &operator=(const WriteHold &) = delete;

private:
    TDbWriteQueue::Turn m_turn;
    std::unique_ptr<TDbConnection> m_connection;
    std::unique_ptr<TDbTransaction> m_transaction;
};

// Sets the client text's hold of the write lock (TDbWriteQueue::setClientHoldMs) for the life of
// the object, and puts back the one before.
class ClientWriteHold
{
public:
    explicit ClientWriteHold(int milliseconds) : m_previous(TDbWriteQueue::clientHoldMs())
    {
        TDbWriteQueue::setClientHoldMs(milliseconds);
    }
    ~ClientWriteHold() { TDbWriteQueue::setClientHoldMs(m_previous); }
    ClientWriteHold(const ClientWriteHold &) = delete;
    ClientWriteHold &operator=(const ClientWriteHold &) = delete;

private:
    int m_previous;
};

} // namespace vhtest
