#include "server/storage/Session_Places.h"

#include "core/Exception.h"
#include "core/Owner_Turns.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "rpc/RpcClientAddress.h"
#include "rpc/RpcSession.h"

#include <algorithm>
#include <chrono>
#include <list>
#include <mutex>
#include <vector>

struct TSessionDbPlace::Entry
{
    std::function<void()> askRelease;
    QString owner; // whom the place counts for while held
    bool held = false;
    bool busy = false; // in a call: not asked back
    bool asked = false; // asked back and not yet let go
    bool inLane = false; // held in the lane of client text
    bool fromReserve = false; // one of the login reserve
};

namespace {

using TEntry = std::shared_ptr<TSessionDbPlace::Entry>;

struct TPlaces
{
    TPlaces()
    {
        turns.setBound(limits.Places, limits.LoginReserve);
        turns.setLane(ClientTextPlaces(limits));
    }

    TOwnerTurns turns; // the places by owner, and the calls waiting in line
    TSessionDbLimits limits;
    std::list<TEntry> holders; // the one idle longest first
    int asked = 0; // holders asked back that have not let go yet
    bool stopping = false; // the server ends: no call waits for a place
};

TPlaces &Places()
{
    static TPlaces places;
    return places;
}

void HoldLocked(TPlaces &places, const TEntry &entry, const QString &owner, bool inLane, bool fromReserve)
{
    entry->owner = owner;
    entry->inLane = inLane;
    entry->fromReserve = fromReserve;
    entry->held = true;
    entry->busy = true;
    places.holders.push_back(entry);
}

void UnaskLocked(TPlaces &places, TSessionDbPlace::Entry &entry)
{
    if (!entry.asked)
        return;
    entry.asked = false;
    --places.asked;
}

// While more calls wait than places have been asked back, the holders idle longest are asked to
// let go; the requests are returned, to be made outside the lock.
std::vector<std::function<void()>> AskLocked(TPlaces &places)
{
    std::vector<std::function<void()>> requests;
    for (const TEntry &entry : places.holders) {
        if (places.asked >= places.turns.waiting())
            break;
        if (entry->busy || entry->asked || !entry->askRelease)
            continue;
        entry->asked = true;
        ++places.asked;
        requests.push_back(entry->askRelease);
    }
    return requests;
}

void Ask(const std::vector<std::function<void()>> &requests)
{
    for (const std::function<void()> &request : requests)
        request();
}

} // namespace

QString SessionDbPlaceRefusal(const TSessionDbLimits &limits, int heldByUser, bool laneFull)
{
    // The wait in whole seconds; 1 second has a form of its own.
    const int seconds = (limits.WaitMs + 999) / 1000;
    const auto form = [seconds](TSvrText text, TSvrText oneSecond) { return seconds == 1 ? oneSecond : text; };
    if (heldByUser > 0)
        return SvrText(form(TSvrText::ThisUsersSessionsHoldOfThe, TSvrText::ThisUsersSessionsHoldOfTheOneSecond),
                       heldByUser, limits.Places, seconds);
    if (laneFull)
        return SvrText(form(TSvrText::ClientTextPlacesInUse, TSvrText::ClientTextPlacesInUseOneSecond),
                       ClientTextPlaces(limits), limits.Places, seconds);
    return SvrText(
        form(TSvrText::AllOfTheServersDatabaseConnections, TSvrText::AllOfTheServersDatabaseConnectionsOneSecond),
        limits.Places, seconds);
}

int ClientTextPlaces(const TSessionDbLimits &limits)
{
    if (limits.Places <= 0 || limits.ClientTextPercent >= 100)
        return 0;
    return std::max(1, int(qint64(limits.Places) * std::max(0, limits.ClientTextPercent) / 100));
}

void SetSessionDbLimits(const TSessionDbLimits &limits)
{
    TPlaces &places = Places();
    const std::lock_guard lock(places.turns.mutex());
    places.limits = limits;
    places.turns.setLane(ClientTextPlaces(limits));
    places.turns.setBound(limits.Places, limits.LoginReserve);
}

TSessionDbLimits SessionDbLimits()
{
    TPlaces &places = Places();
    const std::lock_guard lock(places.turns.mutex());
    return places.limits;
}

TSessionDbPlace::TSessionDbPlace(std::function<void()> askRelease) : m_entry(std::make_shared<Entry>())
{
    m_entry->askRelease = std::move(askRelease);
}

TSessionDbPlace::~TSessionDbPlace()
{
    Release();
}

bool TSessionDbPlace::Take(const QString &owner, QString *refusal, bool clientText)
{
    TPlaces &places = Places();
    std::unique_lock lock(places.turns.mutex());
    if (m_entry->held) {
        // A call running client text holds its place in the lane, when the lane has room.
        if (clientText && !m_entry->inLane) {
            if (!places.turns.mayEnterLane(m_entry->owner))
                return false;
            places.turns.moveLane(m_entry->owner, true);
            m_entry->inLane = true;
        } else if (!clientText && m_entry->inLane && !m_entry->busy) {
            m_entry->inLane = false;
            places.turns.moveLane(m_entry->owner, false);
        }
        m_entry->busy = true;
        // A session that logged in (or out) in its call holds its place for its new owner.
        if (m_entry->owner != owner) {
            // The reserve is for the calls before a login: a place of it that a login takes goes
            // to the common ones (over their bound for a while, when they are full: the session
            // is then asked to let go after its call).
            places.turns.count(m_entry->owner, -1, m_entry->inLane, m_entry->fromReserve);
            m_entry->fromReserve = m_entry->fromReserve && IsBeforeLoginOwner(owner);
            places.turns.count(owner, 1, m_entry->inLane, m_entry->fromReserve);
            m_entry->owner = owner;
            // What the old owner no longer holds (a logout: the reserve's place now) may be a
            // waiter's.
            places.turns.serve();
        }
        // It works again: another is asked in its stead.
        if (!m_entry->asked)
            return true;
        UnaskLocked(places, *m_entry);
        const std::vector<std::function<void()>> requests = AskLocked(places);
        lock.unlock();
        Ask(requests);
        return true;
    }
    if (places.stopping) {
        if (refusal)
            *refusal = ServerStoppingText();
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(std::max(0, places.limits.WaitMs));
    TOwnerTurns::TWaiter waiter;
    waiter.owner = owner;
    waiter.inLane = clientText && places.turns.laneBound() > 0;
    // A call before a login from an address where a user logged in lately goes ahead.
    if (const TRpcSession *session = TRpcSession::current(); session && IsBeforeLoginOwner(owner))
        waiter.ahead = LoggedInLatelyFrom(session->info().PeerAddress);
    waiter.onGranted = [&places, entry = m_entry, owner, &waiter] {
        HoldLocked(places, entry, owner, waiter.inLane, waiter.fromReserve);
    };
    const TOwnerTurns::TLineGuard inLine(places.turns, waiter, lock);
    if (!waiter.granted) {
        const std::vector<std::function<void()>> requests = AskLocked(places);
        if (!requests.empty()) {
            lock.unlock();
            Ask(requests);
            lock.lock();
        }
        places.turns.wait(lock, waiter, deadline, [&places] { return places.stopping; });
    }
    if (waiter.granted)
        return true;
    places.turns.leave(waiter);
    if (refusal && places.stopping) {
        *refusal = ServerStoppingText();
    } else if (refusal) {
        const int held = IsBeforeLoginOwner(owner) ? 0 : places.turns.heldBy(owner);
        *refusal = SessionDbPlaceRefusal(places.limits, held, waiter.inLane && !places.turns.mayEnterLane());
    }
    return false;
}

void StopSessionDbPlaceWaits(bool stopping)
{
    TPlaces &places = Places();
    const std::lock_guard lock(places.turns.mutex());
    places.stopping = stopping;
    if (stopping)
        places.turns.wakeAll();
}

void TSessionDbPlace::Release()
{
    TPlaces &places = Places();
    std::unique_lock lock(places.turns.mutex());
    if (!m_entry->held)
        return;
    UnaskLocked(places, *m_entry);
    m_entry->held = false;
    m_entry->busy = false;
    places.holders.remove(m_entry);
    places.turns.count(m_entry->owner, -1, m_entry->inLane, m_entry->fromReserve);
    m_entry->inLane = false;
    m_entry->fromReserve = false;
    m_entry->owner.clear();
    places.turns.serve();
    // The place let go may not be one the waiters may take (the login reserve's, or past a
    // share): the next idle holder is asked in its stead, else they would wait for the idle
    // timeout while sessions sit on places they do not use.
    const std::vector<std::function<void()>> requests = AskLocked(places);
    lock.unlock();
    Ask(requests);
}

bool TSessionDbPlace::Held() const
{
    TPlaces &places = Places();
    const std::lock_guard lock(places.turns.mutex());
    return m_entry->held;
}

bool TSessionDbPlace::CallEnded()
{
    TPlaces &places = Places();
    const std::lock_guard lock(places.turns.mutex());
    if (!m_entry->held)
        return false;
    m_entry->busy = false;
    // Idle from now: the last to be asked back.
    places.holders.remove(m_entry);
    places.holders.push_back(m_entry);
    const TOwnerTurns &turns = places.turns;
    return turns.waiting() > places.asked
        || (turns.bounded() && (turns.held() > turns.bound() || turns.commonFree() < 0));
}

int HeldSessionDbPlaces()
{
    return Places().turns.heldNow();
}

int HeldSessionDbPlaces(const QString &owner)
{
    return Places().turns.heldNowBy(owner);
}

int HeldClientTextPlaces()
{
    return Places().turns.heldNowInLane();
}

int WaitingForSessionDbPlaces()
{
    return Places().turns.waitingNow();
}

int SessionDbPlaceDescriptorsToCome()
{
    constexpr int kDescriptorsPerPlace = 2;
    TPlaces &places = Places();
    const std::lock_guard lock(places.turns.mutex());
    if (!places.turns.bounded())
        return 0;
    return std::max(0, places.turns.bound() - places.turns.held()) * kDescriptorsPerPlace;
}
