#include "server/storage/Session_Places.h"

#include "core/Exception.h"
#include "core/Owner_Turns.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"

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
};

namespace {

using TEntry = std::shared_ptr<TSessionDbPlace::Entry>;

struct TPlaces
{
    TPlaces() { turns.setBound(limits.Places, limits.LoginReserve); }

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

void HoldLocked(TPlaces &places, const TEntry &entry, const QString &owner)
{
    entry->owner = owner;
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

QString NoPlaceText(const TSessionDbLimits &limits)
{
    const int seconds = (limits.WaitMs + 999) / 1000;
    return SvrText(TSvrText::AllOfTheServersDatabaseConnections, limits.Places, seconds);
}

// The user's own sessions hold its share.
QString ShareTakenText(const TSessionDbLimits &limits, int held)
{
    const int seconds = (limits.WaitMs + 999) / 1000;
    return SvrText(TSvrText::ThisUsersSessionsHoldOfThe, held, limits.Places, seconds);
}

} // namespace

void SetSessionDbLimits(const TSessionDbLimits &limits)
{
    TPlaces &places = Places();
    const std::lock_guard lock(places.turns.mutex());
    places.limits = limits;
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

bool TSessionDbPlace::Take(const QString &owner, QString *refusal)
{
    TPlaces &places = Places();
    std::unique_lock lock(places.turns.mutex());
    if (m_entry->held) {
        m_entry->busy = true;
        // A session that logged in (or out) in its call holds its place for its new owner.
        if (m_entry->owner != owner) {
            places.turns.count(m_entry->owner, -1);
            places.turns.count(owner, 1);
            m_entry->owner = owner;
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
    waiter.onGranted = [&places, entry = m_entry, owner] { HoldLocked(places, entry, owner); };
    places.turns.join(waiter);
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
        const int held = places.turns.heldBy(owner);
        *refusal = !owner.isEmpty() && held > 0 ? ShareTakenText(places.limits, held) : NoPlaceText(places.limits);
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
    places.turns.count(m_entry->owner, -1);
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
