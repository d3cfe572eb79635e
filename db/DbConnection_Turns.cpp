/*
 * Caps how many client statements run at once in the process and shares the turns among their
 * owners. takeClientTurn waits in one process-wide line until a turn is granted, the time limit
 * passes or statements are stopped; giveClientTurn notes the time used and serves the line again.
 * The line and its bound are guarded by the mutex inside TOwnerTurns, while thread-local variables
 * record the one turn a thread may hold, so take and give must happen on the same thread.
 */
#include "db/DbConnection.h"
#include "db/DbConnection_p.h"

#include "core/Exception.h"
#include "core/Owner_Turns.h"
#include "core/Server_Limits.h"
#include "core/Server_Texts.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace {

using db_connection::ClientStatementClockNs;
using db_connection::statementsStopped;

// The running client statements' turns (SetClientStatementTurns).
struct TStatementTurns
{
    TStatementTurns()
    {
        turns.setBound(DefaultClientStatementTurns(), 0);
        setHeavyUse(ClientStatementLimitMs());
    }

    // An owner whose statements held turns for an eighth of a statement's limit lately or more
    // waits for the last turn free, which is kept for lighter owners (mutex held, but at the
    // start).
    void setHeavyUse(int limitMs) { turns.setHeavyUse(double(std::max(0, limitMs)) * 1e6 / 8); }

    TOwnerTurns turns;
    std::function<QString()> owner;
};

TStatementTurns &StatementTurns()
{
    // Built at the first call, so the bound and the heavy-use line start from the defaults and the
    // limit in force then.
    static TStatementTurns turns;
    return turns;
}

// The scopes of this thread holding its one turn, whose it is, and since when (by
// ClientStatementClockNs).
thread_local int threadTurnHolders = 0;
thread_local QString threadTurnOwner;
thread_local qint64 threadTurnSinceNs = 0;

} // namespace

void db_connection::ClientStatementLimitChanged(int limitMs)
{
    TStatementTurns &statementTurns = StatementTurns();
    const std::lock_guard lock(statementTurns.turns.mutex());
    // A limit of 8000 ms puts the line at 1e9 ns, one second of held turns; a limit of zero or
    // less puts it at 0.
    statementTurns.setHeavyUse(limitMs);
}

void SetClientStatementTurns(int turns)
{
    TStatementTurns &statementTurns = StatementTurns();
    const std::lock_guard lock(statementTurns.turns.mutex());
    statementTurns.turns.setBound(turns, 0);
}

int ClientStatementTurns()
{
    // Called without the mutex; takeClientTurn, which already holds it, reads bound() instead.
    return StatementTurns().turns.boundNow();
}

int DefaultClientStatementTurns()
{
    // Leaves two of the machine's threads for other work but allows at least two turns: 8 threads
    // give 6 turns, 4 or fewer give 2.
    return std::max(2, QThread::idealThreadCount() - 2);
}

void SetClientStatementOwner(std::function<QString()> owner)
{
    TStatementTurns &statementTurns = StatementTurns();
    const std::lock_guard lock(statementTurns.turns.mutex());
    statementTurns.owner = std::move(owner);
}

int RunningClientStatements()
{
    return StatementTurns().turns.heldNow();
}

int RunningClientStatements(const QString &owner)
{
    return StatementTurns().turns.heldNowBy(owner);
}

int WaitingForClientStatementTurns()
{
    return StatementTurns().turns.waitingNow();
}

QString ClientStatementTurnText(int turns, int milliseconds)
{
    // Three significant digits: 2500 ms reads as 2.5.
    const QString seconds = QString::number(milliseconds / 1000.0, 'g', 3);
    return SvrText(TSvrText::TheServerIsRunningAsMany, turns, seconds);
}

qint64 TDbConnection::takeClientTurn(int limitMs)
{
    // A thread that already holds a turn goes on under it. If it had to wait for a second one,
    // threads holding all the turns could wait on each other until their deadlines.
    if (threadTurnHolders > 0) {
        ++threadTurnHolders;
        m_holdsClientTurn = true;
        return 0;
    }
    TStatementTurns &statementTurns = StatementTurns();
    std::function<QString()> ownerOf;
    {
        // The function is copied under the mutex and called after its release, so it may take its
        // time or locks of its own without holding up the line.
        const std::lock_guard lock(statementTurns.turns.mutex());
        ownerOf = statementTurns.owner;
    }
    TOwnerTurns::TWaiter waiter;
    waiter.owner = ownerOf ? ownerOf() : QString();
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(limitMs > 0 ? limitMs : NoLimitMs);
    std::unique_lock lock(statementTurns.turns.mutex());
    std::optional<TOwnerTurns::TLineGuard> inLine;
    if (!statementsStopped.load()) {
        inLine.emplace(statementTurns.turns, waiter, lock);
        if (!waiter.granted)
            statementTurns.turns.wait(lock, waiter, deadline, [] { return statementsStopped.load(); });
    }
    if (!waiter.granted) {
        // Leaves the line while the mutex is still held, and before the waiter, a local of this
        // call, goes away with the exception.
        inLine.reset();
        const int turns = statementTurns.turns.bound();
        lock.unlock();
        // A refusal inside a transaction counts as a failed statement of it.
        m_transactionFailed = m_inTransaction;
        throw Exception(statementsStopped.load() ? ServerStoppingText() : ClientStatementTurnText(turns, limitMs));
    }
    lock.unlock();
    threadTurnHolders = 1;
    threadTurnOwner = waiter.owner;
    threadTurnSinceNs = ClientStatementClockNs();
    m_holdsClientTurn = true;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

void TDbConnection::giveClientTurn()
{
    if (!m_holdsClientTurn)
        return;
    m_holdsClientTurn = false;
    // Only the thread's outermost scope gives the turn back; inner ones just count down.
    if (--threadTurnHolders > 0)
        return;
    TStatementTurns &statementTurns = StatementTurns();
    const std::chrono::nanoseconds held(ClientStatementClockNs() - threadTurnSinceNs);
    const std::lock_guard lock(statementTurns.turns.mutex());
    // The use is noted before the turn is freed and the line served, so the next choice already
    // sees it; the exchange then empties the thread's owner.
    statementTurns.turns.noteUse(threadTurnOwner, held);
    statementTurns.turns.count(std::exchange(threadTurnOwner, QString()), -1);
    statementTurns.turns.serve();
}

void StopDatabaseStatements()
{
    // Set before the waiters are woken, since their wait checks this flag; woken first, they could
    // go back to waiting.
    statementsStopped.store(true);
    {
        // The statements waiting for their turn are refused at once.
        TStatementTurns &statementTurns = StatementTurns();
        const std::lock_guard lock(statementTurns.turns.mutex());
        statementTurns.turns.wakeAll();
    }
    InterruptDatabaseStatements();
}
