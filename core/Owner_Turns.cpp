#include "core/Owner_Turns.h"

#include <algorithm>

void TOwnerTurns::setBound(int bound, int reserve)
{
    m_bound = bound;
    m_reserve = reserve;
    serve();
}

// The ones every owner may hold (other owners than the empty one at most these).
int TOwnerTurns::commonBound() const
{
    return std::max(1, m_bound - std::max(0, m_reserve));
}

// The common ones an owner holds: the empty owner holds the reserve first.
int TOwnerTurns::commonHeldBy(const QString &owner, int held) const
{
    return owner.isEmpty() ? std::max(0, held - reserve()) : held;
}

int TOwnerTurns::commonFree() const
{
    return commonBound() - m_heldByUsers - commonHeldBy(QString(), m_held - m_heldByUsers);
}

bool TOwnerTurns::mayTake(const QString &owner) const
{
    if (!bounded())
        return true;
    const int held = heldBy(owner);
    if (owner.isEmpty() && held < reserve() && m_held < m_bound)
        return true;
    const int free = commonFree();
    if (free < 1)
        return false;
    if (commonHeldBy(owner, held) == 0)
        return true;
    const int owners = int(m_owners.size()) + (m_owners.contains(owner) ? 0 : 1);
    const int room = std::max(1, commonBound() / (owners + 1));
    return free - 1 >= room;
}

void TOwnerTurns::count(const QString &owner, int delta)
{
    TOwnerCount &count = m_owners[owner];
    count.held += delta;
    m_held += delta;
    if (!owner.isEmpty())
        m_heldByUsers += delta;
    if (count.held <= 0 && count.waiting <= 0)
        m_owners.remove(owner);
}

void TOwnerTurns::join(TWaiter &waiter)
{
    waiter.granted = false;
    m_line.push_back(&waiter);
    ++m_owners[waiter.owner].waiting;
    serve();
}

void TOwnerTurns::leave(TWaiter &waiter)
{
    if (waiter.granted)
        return;
    m_line.remove(&waiter);
    --m_owners[waiter.owner].waiting;
    count(waiter.owner, 0);
    // One owner fewer may leave room for the others.
    serve();
}

bool TOwnerTurns::wait(std::unique_lock<std::mutex> &lock, TWaiter &waiter,
                       std::chrono::steady_clock::time_point deadline, const std::function<bool()> &stopped)
{
    waiter.handed.wait_until(lock, deadline, [&] { return waiter.granted || (stopped && stopped()); });
    return waiter.granted;
}

void TOwnerTurns::wakeAll()
{
    for (TWaiter *waiter : m_line)
        waiter->handed.notify_all();
}

void TOwnerTurns::serve()
{
    for (;;) {
        TWaiter *chosen = nullptr;
        int fewest = 0;
        for (TWaiter *waiter : m_line) {
            const int held = heldBy(waiter->owner);
            if (chosen && held >= fewest)
                continue; // an owner met earlier in the line holds no more
            if (!mayTake(waiter->owner))
                continue;
            chosen = waiter;
            fewest = held;
        }
        if (!chosen)
            return;
        m_line.remove(chosen);
        --m_owners[chosen->owner].waiting;
        count(chosen->owner, 1);
        chosen->granted = true;
        if (chosen->onGranted)
            chosen->onGranted();
        chosen->handed.notify_one();
    }
}
