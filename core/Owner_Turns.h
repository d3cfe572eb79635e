#pragma once

// The one share rule of the server: how owners share a bounded total of what they hold for a
// while (database places, statement turns, the memory of answers, messages and parts), and the
// owners' names. Every budget of the server asks CheckShare; the takers that hold one of a
// bounded number each (places, turns) wait in line in a TOwnerTurns.
//
// Owners. An owner is a text naming whose takers count together: a user of a database (as the
// server names it at the login), or, before any login, the client's address (an IPv6 address by
// its /64: BeforeLoginOwner), so that the calls before a login of one address never hold back
// those of another.
//
// The rule. What a taker holds cannot be taken back while it runs: a share that applied only
// while others wait would leave a newcomer behind takers that hold everything for their whole
// time. So the total is shared out with room kept for one owner more than those holding or
// waiting now: with N owners holding or waiting (the one asking counted), the room is
// max(1, total / (N + 1)). An owner that holds none takes up to the room at once, out of what
// is free: it is the owner the room was kept for. An owner that already holds some takes more
// only while the room stays free after it. An owner's ceiling, where a budget sets one, bounds
// it besides.
//
// Turns. A taker that may not take one now waits in line. One given back is handed to the chosen
// waiter explicitly: of the waiters that may take one, those of the owner holding fewest go first
// (of equals, the owner that used fewest lately, see noteUse; then the owner whose waiter came
// first), and an owner's own waiters go first come first served; a waiter marked ahead goes
// before all those. Short work therefore never waits behind owners whose turns run long: an
// owner whose statements run to their limit has used more than one whose statements take
// milliseconds, however many such owners wait. A waiter that is handed one never races the others for it.
// Of the bound, a reserve may be kept for the calls before a login: their owners share the reserve by the rule, then
// take common ones as one owner among the users.
//
// The last one for the light. More owners may want than there are (24 users each running lookups
// to the time limit, with 8 turns): then every one given back is handed to a waiting owner, and a
// newcomer whose work takes milliseconds (the provider's statements of an administrator's save)
// waits for the next one given back, a second or more. Where a use is set (setHeavyUse), the last
// common one free is kept for an owner that used less than that lately: owners that used more
// share the others, and a light owner finds one free at once.
//
// The lane. Of the bound, a lane may be set apart for work whose cost a client's text decides:
// takers in the lane hold at most the lane's bound together, whatever the shares would give them,
// so that the rest always stays for the server's own bounded work. A taker in the lane waits
// for the lane as well as for its share.
//
// Rounds. What is handed out one at a time and held whole by one taker (a password check's
// thread) is not shared by counts but served in rounds (TRoundTurns): an owner with some waiting is
// served once a round, and an owner known to the server (a workstation where a user logged in
// lately; of one workstation's owners, an account that logged in lately from it) goes ahead. The
// password checks take turns so by address, and within an address by account.
//
// Every member of TOwnerTurns but mutex() and the ...Now() counts is called with mutex() held.

#include <QHash>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>

// What owners used lately of a thing they take in turns (a statement turn, a password check), in
// nanoseconds held: each use adds its time, and what an owner used halves every kHalfLife, so
// that of owners waiting alike the one that used least lately goes first. Owners whose use has all
// but gone are forgotten once many are kept. Guarded by its holder's lock.
class TUsedLately
{
public:
    static constexpr std::chrono::seconds kHalfLife{30};
    void note(const QString &owner, std::chrono::nanoseconds held);
    double of(const QString &owner) const;

private:
    struct TUse
    {
        double ns = 0; // at `at`
        std::chrono::steady_clock::time_point at;
    };
    QHash<QString, TUse> m_used;
};

// Owners served one at a time in rounds, where one thing is handed out one at a time and what it
// does cannot be shared (a password check, which a thread works out alone): each owner with some
// waiting is served once a round, in the order its first one came, and an owner's own ones first
// come first served, so that one owner's burst holds another's one back for at most one round. An
// owner that `known` names (a workstation where a user logged in lately; an account that logged in
// lately from it) goes ahead of the others, and of those the one that used least lately
// (TUsedLately) first: one who comes now and then waits for no round of those who come again and
// again. Guarded by its holder's lock.
class TRoundTurns
{
public:
    // One more waiting for the owner: it joins the round at the end when it had none waiting.
    void add(const QString &owner);
    // The owner served now (empty when none waits): the known one that used least lately (of
    // equals, the first in the round), else the first in the round. It goes to the end of the
    // round while it has more waiting.
    QString next(const std::function<bool(const QString &)> &known,
                 const std::function<double(const QString &)> &usedLately);
    bool empty() const { return m_round.empty(); }
    void clear();

private:
    std::deque<QString> m_round; // the owners with some waiting, the next to be served first
    QHash<QString, int> m_waiting;
};

// Of two takers waiting for one thing that both may take now, whether the first goes before the
// second: the order of every line of the server (TOwnerTurns handing one on; the login tries of
// one address waiting for its tries in flight): one marked ahead (known to the server) first, then
// the one whose owner holds fewest, then the one whose owner used least lately, then the one that
// came first.
struct TTurnClaim
{
    bool ahead = false;
    int held = 0;
    double used = 0;
    quint64 came = 0;
};
bool GoesFirst(const TTurnClaim &a, const TTurnClaim &b);

// What the rule says of a charge.
struct TShareCheck
{
    enum TVerdict { Accepted, PastShare, PastTotal };
    TVerdict Verdict = Accepted;
    // The most the owner may hold at the charge, and what all owners may hold together.
    qint64 Share = 0;
    qint64 AllMay = 0;
    // The owners holding some of the total (or waiting for it), the asking owner counted.
    int Holders = 0;
};

// The rule for a charge of `amount` by an owner that holds `ownerHolds` of a total of which all
// owners hold `allHold`, `others` owners besides it holding some (or waiting). ceiling: the most
// the owner may hold whatever the others hold (0 or less: none). A total of 0 or less is no total:
// every charge is accepted. Share: the most the owner may hold now (a newcomer: the room; a
// holder: what leaves the room free beside what the others hold), within its ceiling. PastShare:
// the owner's own is in the way (a newcomer's charge past the room, or a holder's that what it
// gives back would let in); PastTotal: the others' holding is.
TShareCheck CheckShare(qint64 total, qint64 allHold, int others, qint64 ownerHolds, qint64 amount, qint64 ceiling = 0);

// The owner of the calls made before a login from the address (its key, ClientAddressKey), and
// whether an owner is one of those.
QString BeforeLoginOwner(const QString &addressKey);
bool IsBeforeLoginOwner(const QString &owner);

class TOwnerTurns
{
public:
    // A taker waiting in line; it lives on the waiting thread's stack, and whoever hands it one
    // takes it out of the line.
    struct TWaiter
    {
        QString owner;
        bool granted = false;
        bool linked = false; // in the line
        bool inLane = false; // takes one in the lane
        bool ahead = false; // served before the others (a call before a login from a known address)
        bool fromReserve = false; // what it was handed is the reserve's (set when handed)
        std::condition_variable handed;
        // Called when the waiter is handed one, once it has been counted for its owner.
        std::function<void()> onGranted;
    };

    std::mutex &mutex() { return m_mutex; }

    // bound: how many are shared (0 or less: no bound); reserve: of those, kept for the owners
    // before a login. Serves the line again.
    void setBound(int bound, int reserve);
    int bound() const { return m_bound; }
    bool bounded() const { return m_bound > 0; }

    // An owner that used that many nanoseconds or more lately (noteUse) takes no common one when it
    // would be the last free (0 or less: any owner may; a bound of one keeps none). Serves the
    // line again.
    void setHeavyUse(double nanoseconds);

    // At most that many held in the lane (0 or less: no lane); serves the line again.
    void setLane(int bound);
    int laneBound() const { return m_laneBound; }
    int heldInLane() const { return m_laneHeld; }
    int heldNowInLane()
    {
        return lockedRead([this] { return heldInLane(); });
    }
    // Whether the lane has room for one more; whether the owner may hold one more in it now (by
    // the rule, within the lane's bound, once another owner holds or waits for some of it: owners
    // that already hold some in the lane leave room for one owner more there); moves one the
    // owner holds into the lane or out.
    bool mayEnterLane() const { return m_laneBound <= 0 || m_laneHeld < m_laneBound; }
    bool mayEnterLane(const QString &owner) const;
    void moveLane(const QString &owner, bool intoLane);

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
    // Where the owner may take one more now: the reserve (an owner before a login, by its share
    // of the reserve), else the common ones by the share; in the lane, within the lane's bound.
    enum class TFrom { Nowhere, Reserve, Common };
    TFrom whereMayTake(const QString &owner, bool inLane = false) const;
    bool mayTake(const QString &owner, bool inLane = false) const
    {
        return whereMayTake(owner, inLane) != TFrom::Nowhere;
    }

    // Counts one more (delta 1) or one fewer (-1) held by the owner (in the lane or not, of the
    // reserve or not), with no check; one given back is handed on with serve().
    void count(const QString &owner, int delta, bool inLane = false, bool fromReserve = false);

    // The waiter joins the line and is served at once when its turn is there; it leaves the line
    // (not handed one) with leave, which serves the others again; leaving twice, or after being
    // handed one, does nothing. TLineGuard does both.
    void join(TWaiter &waiter);
    void leave(TWaiter &waiter);
    // A waiter's stay in line: joins when made and, unless the waiter was handed one, leaves on
    // every way out (an exception among them), taking the lock again when the way out let go of
    // it, so that no waiter stays linked in the line once its frame is gone.
    class TLineGuard
    {
    public:
        TLineGuard(TOwnerTurns &turns, TWaiter &waiter, std::unique_lock<std::mutex> &lock);
        ~TLineGuard();
        TLineGuard(const TLineGuard &) = delete;
        TLineGuard &operator=(const TLineGuard &) = delete;

    private:
        TOwnerTurns &m_turns;
        TWaiter &m_waiter;
        std::unique_lock<std::mutex> &m_lock;
    };

    // Waits (lock: on mutex()) until the waiter is handed one, the deadline passes or stopped()
    // is true when woken; true when it was handed one. A waiter not handed one is still in line.
    bool wait(std::unique_lock<std::mutex> &lock, TWaiter &waiter, std::chrono::steady_clock::time_point deadline,
              const std::function<bool()> &stopped);
    // The owner held one for that long: what it used lately grows by it (TUsedLately; what the
    // line's order among owners holding as many reads).
    void noteUse(const QString &owner, std::chrono::nanoseconds held);
    // What the owner used lately, in nanoseconds.
    double usedLately(const QString &owner) const;

    // Wakes every waiter to look at its stop again.
    void wakeAll();
    // Hands what is free to the waiters in turn.
    void serve();

private:
    struct TOwnerCount
    {
        int held = 0;
        int inReserve = 0; // of held, the reserve's
        int inLane = 0; // of held, the lane's
        int waiting = 0;
        int waitingInLane = 0; // of waiting, for the lane
    };

    template <typename Read>
    int lockedRead(const Read &read)
    {
        const std::lock_guard lock(m_mutex);
        return read();
    }
    int commonBound() const;
    int reserve() const { return m_bound - commonBound(); }
    // The common ones the owners before a login hold (past the reserve), all together.
    int commonHeldBeforeLogin() const { return m_held - m_heldByUsers - m_reserveHeld; }
    // Owners besides the one named holding or waiting: of all, and of those before a login.
    int otherOwners(const QString &owner) const;
    int otherOwnersBeforeLogin(const QString &owner) const;
    // Owners besides the one named holding or waiting for one in the lane.
    int otherLaneOwners(const QString &owner) const;

    std::mutex m_mutex;
    int m_bound = 0;
    int m_reserve = 0;
    std::list<TWaiter *> m_line; // in the order they came
    TUsedLately m_used; // in nanoseconds, also of owners that hold and wait for none
    QHash<QString, TOwnerCount> m_owners; // those holding or waiting
    int m_held = 0;
    int m_heldByUsers = 0; // held for an owner that is not one before a login
    int m_reserveHeld = 0; // held of the reserve
    int m_laneBound = 0;
    int m_laneHeld = 0;
    double m_heavyNs = 0;
};
