/*
 * Shares a bounded number of turns among named owners: a waiter joins a line, and serve grants
 * from it after joins, departures and changed bounds. CheckShare holds the arithmetic, which
 * whereMayTake applies to the reserve and the common turns, and mayEnterLane to the lane. Counts
 * per owner in m_owners must move together with the totals beside them. Recent use, fading with
 * time, ranks waiters and holds back heavy owners. The line takes no lock itself; wait and
 * TLineGuard use the caller's. TRoundTurns is a separate, unbounded way of alternating between
 * owners.
 */
#include "core/Owner_Turns.h"

#include <algorithm>
#include <cmath>

void TOwnerTurns::setBound(int bound, int reserve)
{
    m_bound = bound;
    m_reserve = reserve;
    // A raised bound can serve waiters at once; a lowered one takes back no turn already held.
    serve();
}

TShareCheck CheckShare(qint64 total, qint64 allHold, int others, qint64 ownerHolds, qint64 amount, qint64 ceiling)
{
    TShareCheck check;
    check.Holders = std::max(0, others) + 1;
    if (total <= 0 || amount <= 0)
        return check;
    // One part more than there are holders, so that a newcomer finds room. With total 10 and one
    // other owner, room is 10 / 3 = 3: a newcomer may hold 3, and an owner whose neighbour holds 2
    // may hold 10 - 3 - 2 = 5. The minimum of 1 keeps a small total from giving a newcomer
    // nothing.
    const qint64 room = std::max<qint64>(1, total / (check.Holders + 1));
    const qint64 free = total - allHold;
    const bool holdsNone = ownerHolds <= 0;
    // A newcomer takes from the room kept for it; a holder may hold what leaves the room free
    // beside what the others hold.
    const qint64 most = holdsNone ? room : std::max<qint64>(0, total - room - (allHold - ownerHolds));
    check.Share = ceiling > 0 ? std::min(most, ceiling) : most;
    check.AllMay = holdsNone ? total : total - room;
    // A newcomer is past its share when the request itself is too large, a holder when the request
    // would fit but for what it already holds. What remains is laid to the total.
    if (ownerHolds + amount <= check.Share && amount <= free)
        check.Verdict = TShareCheck::Accepted;
    else if (holdsNone ? amount > check.Share : amount <= check.Share)
        check.Verdict = TShareCheck::PastShare; // the owner's own: its size, or what it holds
    else
        check.Verdict = TShareCheck::PastTotal;
    return check;
}

namespace {

// Owners before a login are named apart from users' keys, which name a database and a user's
// number on two lines.
const QString &BeforeLoginPrefix()
{
    static const QString prefix = QStringLiteral("(before a login) ");
    return prefix;
}

} // namespace

QString BeforeLoginOwner(const QString &addressKey)
{
    return BeforeLoginPrefix() + addressKey;
}

bool IsBeforeLoginOwner(const QString &owner)
{
    return owner.startsWith(BeforeLoginPrefix());
}

// The ones every owner may hold (users at most these).
int TOwnerTurns::commonBound() const
{
    // A bound of 8 with a reserve of 2 leaves 6; a reserve as large as the bound still leaves 1.
    return std::max(1, m_bound - std::max(0, m_reserve));
}

int TOwnerTurns::commonFree() const
{
    // m_held includes the turns taken from the reserve, so they are taken out first. The result is
    // negative when the bound was lowered below what is held.
    return commonBound() - (m_held - m_reserveHeld);
}

int TOwnerTurns::otherOwners(const QString &owner) const
{
    // The owners before a login count as one among the users for the common ones.
    int others = 0;
    bool beforeLogin = false;
    for (auto it = m_owners.cbegin(); it != m_owners.cend(); ++it) {
        if (IsBeforeLoginOwner(it.key()))
            beforeLogin = true;
        else if (it.key() != owner)
            ++others;
    }
    // An address asking sees only the users as others, since the addresses together are the one
    // owner it belongs to.
    return others + (beforeLogin && !IsBeforeLoginOwner(owner) ? 1 : 0);
}

int TOwnerTurns::otherOwnersBeforeLogin(const QString &owner) const
{
    int others = 0;
    for (auto it = m_owners.cbegin(); it != m_owners.cend(); ++it)
        others += IsBeforeLoginOwner(it.key()) && it.key() != owner ? 1 : 0;
    return others;
}

void TOwnerTurns::setLane(int bound)
{
    m_laneBound = bound;
    serve();
}

int TOwnerTurns::otherLaneOwners(const QString &owner) const
{
    int others = 0;
    for (auto it = m_owners.cbegin(); it != m_owners.cend(); ++it)
        others += it.key() != owner && (it->inLane > 0 || it->waitingInLane > 0) ? 1 : 0;
    return others;
}

bool TOwnerTurns::mayEnterLane(const QString &owner) const
{
    if (m_laneBound <= 0)
        return true;
    // An owner alone in the lane is bounded by the lane and its share of all.
    const int others = otherLaneOwners(owner);
    // CheckShare would keep room for a newcomer even against a lone owner: with a lane of 4 it
    // would stop at 2. Skipping it when there are no others lets that owner fill the lane.
    return mayEnterLane()
        && (others == 0
            || CheckShare(m_laneBound, m_laneHeld, others, m_owners.value(owner).inLane, 1).Verdict
                == TShareCheck::Accepted);
}

// Moves a turn already held, so the held counts stay as they are. The lane's bound is not checked
// here; only leaving the lane can make room, hence serve in that case alone.
void TOwnerTurns::moveLane(const QString &owner, bool intoLane)
{
    const int delta = intoLane ? 1 : -1;
    m_laneHeld += delta;
    m_owners[owner].inLane += delta;
    if (!intoLane)
        serve();
}

TOwnerTurns::TFrom TOwnerTurns::whereMayTake(const QString &owner, bool inLane) const
{
    if (!bounded())
        return TFrom::Common;
    if (inLane && !mayEnterLane(owner))
        return TFrom::Nowhere;
    const bool beforeLogin = IsBeforeLoginOwner(owner);
    // The reserve, shared by the addresses before a login by the rule.
    if (beforeLogin && reserve() > 0
        && CheckShare(reserve(), m_reserveHeld, otherOwnersBeforeLogin(owner), m_owners.value(owner).inReserve, 1)
                .Verdict
            == TShareCheck::Accepted)
        return TFrom::Reserve;
    // The addresses are weighed here by what they hold together, to match otherOwners, which
    // counts them as one.
    const int commonHeld = beforeLogin ? commonHeldBeforeLogin() : heldBy(owner);
    if (CheckShare(commonBound(), commonBound() - commonFree(), otherOwners(owner), commonHeld, 1).Verdict
        != TShareCheck::Accepted)
        return TFrom::Nowhere;
    // The last one free is kept for a light owner.
    if (m_heavyNs > 0 && commonBound() > 1 && commonFree() <= 1 && usedLately(owner) >= m_heavyNs)
        return TFrom::Nowhere;
    return TFrom::Common;
}

void TOwnerTurns::setHeavyUse(double nanoseconds)
{
    m_heavyNs = nanoseconds;
    serve();
}

void TOwnerTurns::count(const QString &owner, int delta, bool inLane, bool fromReserve)
{
    TOwnerCount &count = m_owners[owner];
    count.held += delta;
    m_held += delta;
    if (inLane) {
        m_laneHeld += delta;
        count.inLane += delta;
    }
    if (fromReserve) {
        count.inReserve += delta;
        m_reserveHeld += delta;
    }
    if (!IsBeforeLoginOwner(owner))
        m_heldByUsers += delta;
    // The entry goes only when nothing is held or awaited, because each entry left in the table
    // counts as an owner and shrinks the others' shares. The reference count is dead after this.
    if (count.held <= 0 && count.waiting <= 0)
        m_owners.remove(owner);
}

// The line keeps the waiter's address, so the waiter must stay in place until it is granted or
// leaves. The grant may come within this call, through serve.
void TOwnerTurns::join(TWaiter &waiter)
{
    waiter.granted = false;
    waiter.linked = true;
    m_line.push_back(&waiter);
    ++m_owners[waiter.owner].waiting;
    m_owners[waiter.owner].waitingInLane += waiter.inLane ? 1 : 0;
    serve();
}

void TOwnerTurns::leave(TWaiter &waiter)
{
    // A granted waiter keeps its turn, which must be given back separately; one no longer in line
    // has nothing to undo.
    if (waiter.granted || !waiter.linked)
        return;
    waiter.linked = false;
    m_line.remove(&waiter);
    --m_owners[waiter.owner].waiting;
    m_owners[waiter.owner].waitingInLane -= waiter.inLane ? 1 : 0;
    // A delta of 0 changes no count and only drops the owner's entry if it is now empty.
    count(waiter.owner, 0);
    // One owner fewer may leave room for the others.
    serve();
}

TOwnerTurns::TLineGuard::TLineGuard(TOwnerTurns &turns, TWaiter &waiter, std::unique_lock<std::mutex> &lock)
    : m_turns(turns),
      m_waiter(waiter),
      m_lock(lock)
{
    turns.join(waiter);
}

TOwnerTurns::TLineGuard::~TLineGuard()
{
    // The line may be changed only under the lock, which the caller may have released meanwhile.
    // It stays locked afterwards, so the lock must outlive the guard.
    if (!m_lock.owns_lock())
        m_lock.lock();
    m_turns.leave(m_waiter);
}

bool TOwnerTurns::wait(std::unique_lock<std::mutex> &lock, TWaiter &waiter,
                       std::chrono::steady_clock::time_point deadline, const std::function<bool()> &stopped)
{
    // A stop is noticed only when the waiter wakes, so whoever sets it should call wakeAll. On
    // false the waiter is still in line until leave removes it.
    waiter.handed.wait_until(lock, deadline, [&] { return waiter.granted || (stopped && stopped()); });
    return waiter.granted;
}

namespace {

constexpr double kForgottenNs = 1e6;
constexpr qsizetype kUsesKept = 1024;

double Decayed(double ns, std::chrono::steady_clock::duration since)
{
    // Two half-lives turn 8 ms of use into 2 ms.
    const double halfLives = std::chrono::duration<double>(since) / TUsedLately::kHalfLife;
    return ns * std::exp2(-halfLives);
}

} // namespace

void TUsedLately::note(const QString &owner, std::chrono::nanoseconds held)
{
    const auto now = std::chrono::steady_clock::now();
    TUse &use = m_used[owner];
    // Fading the old sum to now before adding lets one number and one time stand for the whole
    // history.
    use.ns = Decayed(use.ns, now - use.at) + double(held.count());
    use.at = now;
    // Owners whose use has all but gone (under a millisecond) are forgotten, so that the table
    // stays small.
    if (m_used.size() > kUsesKept)
        m_used.removeIf(
            [now](const auto &entry) { return Decayed(entry.value().ns, now - entry.value().at) < kForgottenNs; });
}

double TUsedLately::of(const QString &owner) const
{
    const auto found = m_used.constFind(owner);
    return found == m_used.constEnd() ? 0 : Decayed(found->ns, std::chrono::steady_clock::now() - found->at);
}

void TRoundTurns::add(const QString &owner)
{
    // Only the first request puts the owner in the round; three requests make one place and a
    // count of 3.
    if (m_waiting[owner]++ == 0)
        m_round.push_back(owner);
}

QString TRoundTurns::next(const std::function<bool(const QString &)> &known,
                          const std::function<double(const QString &)> &usedLately)
{
    if (m_round.empty())
        return QString();
    auto turn = m_round.end();
    double turnUsed = 0;
    for (auto owner = m_round.begin(); owner != m_round.end(); ++owner) {
        if (!known || !known(*owner))
            continue;
        const double ownerUsed = usedLately(*owner);
        // The strict comparison leaves equal use to the owner earlier in the round. If no owner is
        // known, the front one is taken.
        if (turn == m_round.end() || ownerUsed < turnUsed) {
            turn = owner;
            turnUsed = ownerUsed;
        }
    }
    if (turn == m_round.end())
        turn = m_round.begin();
    // Copied, since erasing ends the iterator.
    const QString owner = *turn;
    m_round.erase(turn);
    // An owner with more requests goes to the back, behind those already waiting.
    if (--m_waiting[owner] > 0)
        m_round.push_back(owner);
    else
        m_waiting.remove(owner);
    return owner;
}

void TRoundTurns::clear()
{
    m_round.clear();
    m_waiting.clear();
}

void TOwnerTurns::noteUse(const QString &owner, std::chrono::nanoseconds held)
{
    m_used.note(owner, held);
}

double TOwnerTurns::usedLately(const QString &owner) const
{
    return m_used.of(owner);
}

void TOwnerTurns::wakeAll()
{
    for (TWaiter *waiter : m_line)
        waiter->handed.notify_all();
}

// Fewer turns held outweighs less recent use; the place in line differs for each waiter, so it
// settles any tie.
bool GoesFirst(const TTurnClaim &a, const TTurnClaim &b)
{
    if (a.ahead != b.ahead)
        return a.ahead;
    if (a.held != b.held)
        return a.held < b.held;
    if (a.used != b.used)
        return a.used < b.used;
    return a.came < b.came;
}

// Grants one turn per pass and then starts over, since each grant changes the shares and the
// ranking. A waiter that may not take a turn does not block those behind it.
void TOwnerTurns::serve()
{
    for (;;) {
        TWaiter *chosen = nullptr;
        TTurnClaim chosenClaim;
        quint64 place = 0;
        for (TWaiter *waiter : m_line) {
            // The line's order is the order they came.
            const TTurnClaim claim{waiter->ahead, heldBy(waiter->owner), usedLately(waiter->owner), place++};
            if (chosen && !GoesFirst(claim, chosenClaim))
                continue;
            const TFrom from = whereMayTake(waiter->owner, waiter->inLane);
            if (from == TFrom::Nowhere)
                continue;
            chosen = waiter;
            chosen->fromReserve = from == TFrom::Reserve;
            chosenClaim = claim;
        }
        if (!chosen)
            return;
        m_line.remove(chosen);
        chosen->linked = false;
        --m_owners[chosen->owner].waiting;
        m_owners[chosen->owner].waitingInLane -= chosen->inLane ? 1 : 0;
        count(chosen->owner, 1, chosen->inLane, chosen->fromReserve);
        chosen->granted = true;
        // Runs once the counts include the grant; the waiter must still exist when it returns, as
        // handed is notified next.
        if (chosen->onGranted)
            chosen->onGranted();
        chosen->handed.notify_one();
    }
}
