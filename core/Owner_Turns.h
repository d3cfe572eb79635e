#pragma once

// What a bounded number of takers share, each holding one for a while, shared out by owner: the
// sessions' database places (server/storage/Session_Places.h) and the turns of running client
// statements (db/DbConnection.h). An owner is a text naming whose takers count together (a user
// of a database; the empty text: the calls before any login, all together).
//
// Shares. What a taker holds cannot be taken back while it runs: a share that applied only while
// others wait would leave a newcomer behind takers that hold everything for their whole time. So
// the common ones are shared out with room kept for one owner more than those holding or waiting
// now: with N owners holding or waiting (the one asking counted), an owner that already holds
// common ones takes one more only while at least max(1, common / (N + 1)) stay free after it; an
// owner that holds none takes any free one at once. Of the bound, a reserve may be kept for the
// empty owner: it takes the reserve first, then common ones as one owner among the others.
//
// Turns. A taker that may not take one now waits in line. One given back is handed to the chosen
// waiter explicitly: of the waiters that may take one, those of the owner holding fewest go first
// (the owner whose waiter came first among equals), and an owner's own waiters go first come
// first served. A waiter that is handed one never races the others for it.
//
// Every member but mutex() and the ...Now() counts is called with mutex() held.

#include <QHash>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>

class TOwnerTurns
{
public:
    // A taker waiting in line; it lives on the waiting thread's stack, and whoever hands it one
    // takes it out of the line.
    struct TWaiter
    {
        QString owner;
        bool granted = false;
        std::condition_variable handed;
        // Called when the waiter is handed one, once it has been counted for its owner.
        std::function<void()> onGranted;
    };

    std::mutex &mutex() { return m_mutex; }

    // bound: how many are shared (0 or less: no bound); reserve: of those, kept for the empty
    // owner. Serves the line again.
    void setBound(int bound, int reserve);
    int bound() const { return m_bound; }
    bool bounded() const { return m_bound > 0; }

    int held() const { return m_held; }
    int heldBy(const QString &owner) const { return m_owners.value(owner).held; }
    int waiting() const { return int(m_line.size()); }
    // The counts above for a caller that does not hold mutex(): each takes it for its look.
    int boundNow()
    {
        return lockedRead([this] { return bound(); });
    }
    int heldNow()
    {
        return lockedRead([this] { return held(); });
    }
    int heldNowBy(const QString &owner)
    {
        return lockedRead([&] { return heldBy(owner); });
    }
    int waitingNow()
    {
        return lockedRead([this] { return waiting(); });
    }
    // The common ones free now (less than 0 when a lowered bound left more held).
    int commonFree() const;
    // Whether the owner may take one more now (the reserve, then the share).
    bool mayTake(const QString &owner) const;

    // Counts one more (delta 1) or one fewer (-1) held by the owner, with no check; one given
    // back is handed on with serve().
    void count(const QString &owner, int delta);

    // The waiter joins the line and is served at once when its turn is there; it leaves the line
    // (not handed one) with leave, which serves the others again.
    void join(TWaiter &waiter);
    void leave(TWaiter &waiter);
    // Waits (lock: on mutex()) until the waiter is handed one, the deadline passes or stopped()
    // is true when woken; true when it was handed one. A waiter not handed one is still in line.
    bool wait(std::unique_lock<std::mutex> &lock, TWaiter &waiter, std::chrono::steady_clock::time_point deadline,
              const std::function<bool()> &stopped);
    // Wakes every waiter to look at its stop again.
    void wakeAll();
    // Hands what is free to the waiters in turn.
    void serve();

private:
    struct TOwnerCount
    {
        int held = 0;
        int waiting = 0;
    };

    template <typename Read>
    int lockedRead(const Read &read)
    {
        const std::lock_guard lock(m_mutex);
        return read();
    }
    int commonBound() const;
    int reserve() const { return m_bound - commonBound(); }
    int commonHeldBy(const QString &owner, int held) const;

    std::mutex m_mutex;
    int m_bound = 0;
    int m_reserve = 0;
    std::list<TWaiter *> m_line; // in the order they came
    QHash<QString, TOwnerCount> m_owners; // those holding or waiting
    int m_held = 0;
    int m_heldByUsers = 0; // held for an owner that is not the empty one
};
