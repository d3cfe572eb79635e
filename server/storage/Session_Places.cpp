#include "server/storage/Session_Places.h"

#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"

#include <QHash>

#include <algorithm>
#include <chrono>
#include <condition_variable>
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

// A call waiting for a place. It lives on the waiting thread's stack; whoever hands it a place
// takes it out of the line.
struct TWaiter
{
    QString owner;
    TEntry entry;
    bool granted = false;
    std::condition_variable handed;
};

struct TOwnerCount
{
    int held = 0;
    int waiting = 0;
};

struct TPlaces
{
    std::mutex mutex;
    TSessionDbLimits limits;
    std::list<TEntry> holders; // the one idle longest first
    std::list<TWaiter *> line; // in the order they came
    QHash<QString, TOwnerCount> owners; // those holding or waiting
    int held = 0;
    int heldByUsers = 0; // held for a logged-in user (owner not empty)
    int asked = 0; // holders asked back that have not let go yet
    bool stopping = false; // the server ends: no call waits for a place
};

TPlaces &Places()
{
    static TPlaces places;
    return places;
}

bool Bounded(const TSessionDbLimits &limits)
{
    return limits.Places > 0;
}

// The places every owner may hold (the users at most these); the rest is the login reserve.
int CommonPlaces(const TSessionDbLimits &limits)
{
    return std::max(1, limits.Places - std::max(0, limits.LoginReserve));
}

int ReservePlaces(const TSessionDbLimits &limits)
{
    return limits.Places - CommonPlaces(limits);
}

// The common places an owner holds: the calls before a login hold the reserve first.
int CommonHeldBy(const TPlaces &places, const QString &owner, int held)
{
    return owner.isEmpty() ? std::max(0, held - ReservePlaces(places.limits)) : held;
}

int CommonFree(const TPlaces &places)
{
    const int preLogin = places.held - places.heldByUsers;
    return CommonPlaces(places.limits) - places.heldByUsers - CommonHeldBy(places, QString(), preLogin);
}

// Whether the owner may take one more place now (see the header: the reserve, then the share
// with room kept for one owner more).
bool MayTakeLocked(const TPlaces &places, const QString &owner)
{
    if (!Bounded(places.limits))
        return true;
    const TSessionDbLimits &limits = places.limits;
    const int held = places.owners.value(owner).held;
    if (owner.isEmpty() && held < ReservePlaces(limits) && places.held < limits.Places)
        return true;
    const int free = CommonFree(places);
    if (free < 1)
        return false;
    if (CommonHeldBy(places, owner, held) == 0)
        return true;
    const int owners = int(places.owners.size()) + (places.owners.contains(owner) ? 0 : 1);
    const int room = std::max(1, CommonPlaces(limits) / (owners + 1));
    return free - 1 >= room;
}

void CountLocked(TPlaces &places, const QString &owner, int delta)
{
    TOwnerCount &count = places.owners[owner];
    count.held += delta;
    places.held += delta;
    if (!owner.isEmpty())
        places.heldByUsers += delta;
    if (count.held <= 0 && count.waiting <= 0)
        places.owners.remove(owner);
}

void HoldLocked(TPlaces &places, const TEntry &entry, const QString &owner)
{
    entry->owner = owner;
    entry->held = true;
    entry->busy = true;
    places.holders.push_back(entry);
    CountLocked(places, owner, 1);
}

void UnaskLocked(TPlaces &places, TSessionDbPlace::Entry &entry)
{
    if (!entry.asked)
        return;
    entry.asked = false;
    --places.asked;
}

// Hands free places to the waiters in turn: of those that may take one, the earliest waiter of
// the owner holding fewest.
void ServeLocked(TPlaces &places)
{
    for (;;) {
        TWaiter *chosen = nullptr;
        int fewest = 0;
        for (TWaiter *waiter : places.line) {
            const int held = places.owners.value(waiter->owner).held;
            if (chosen && held >= fewest)
                continue; // an owner met earlier in the line holds no more
            if (!MayTakeLocked(places, waiter->owner))
                continue;
            chosen = waiter;
            fewest = held;
        }
        if (!chosen)
            return;
        places.line.remove(chosen);
        --places.owners[chosen->owner].waiting;
        HoldLocked(places, chosen->entry, chosen->owner);
        chosen->granted = true;
        chosen->handed.notify_one();
    }
}

// While more calls wait than places have been asked back, the holders idle longest are asked to
// let go; the requests are returned, to be made outside the lock.
std::vector<std::function<void()>> AskLocked(TPlaces &places)
{
    std::vector<std::function<void()>> requests;
    for (const TEntry &entry : places.holders) {
        if (places.asked >= int(places.line.size()))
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
    const std::lock_guard lock(places.mutex);
    places.limits = limits;
    ServeLocked(places);
}

TSessionDbLimits SessionDbLimits()
{
    TPlaces &places = Places();
    const std::lock_guard lock(places.mutex);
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
    std::unique_lock lock(places.mutex);
    if (m_entry->held) {
        m_entry->busy = true;
        // A session that logged in (or out) in its call holds its place for its new owner.
        if (m_entry->owner != owner) {
            CountLocked(places, m_entry->owner, -1);
            CountLocked(places, owner, 1);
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
    TWaiter waiter;
    waiter.owner = owner;
    waiter.entry = m_entry;
    places.line.push_back(&waiter);
    ++places.owners[owner].waiting;
    ServeLocked(places);
    if (!waiter.granted) {
        const std::vector<std::function<void()>> requests = AskLocked(places);
        if (!requests.empty()) {
            lock.unlock();
            Ask(requests);
            lock.lock();
        }
        waiter.handed.wait_until(lock, deadline, [&] { return waiter.granted || places.stopping; });
    }
    if (waiter.granted)
        return true;
    places.line.remove(&waiter);
    --places.owners[owner].waiting;
    CountLocked(places, owner, 0);
    if (refusal && places.stopping) {
        *refusal = ServerStoppingText();
    } else if (refusal) {
        const int held = places.owners.value(owner).held;
        *refusal = !owner.isEmpty() && held > 0 ? ShareTakenText(places.limits, held) : NoPlaceText(places.limits);
    }
    // One owner fewer may leave room for the others.
    ServeLocked(places);
    return false;
}

void StopSessionDbPlaceWaits(bool stopping)
{
    TPlaces &places = Places();
    const std::lock_guard lock(places.mutex);
    places.stopping = stopping;
    if (!stopping)
        return;
    for (TWaiter *waiter : places.line)
        waiter->handed.notify_all();
}

void TSessionDbPlace::Release()
{
    TPlaces &places = Places();
    const std::lock_guard lock(places.mutex);
    if (!m_entry->held)
        return;
    UnaskLocked(places, *m_entry);
    m_entry->held = false;
    m_entry->busy = false;
    places.holders.remove(m_entry);
    CountLocked(places, m_entry->owner, -1);
    m_entry->owner.clear();
    ServeLocked(places);
}

bool TSessionDbPlace::Held() const
{
    TPlaces &places = Places();
    const std::lock_guard lock(places.mutex);
    return m_entry->held;
}

bool TSessionDbPlace::CallEnded()
{
    TPlaces &places = Places();
    const std::lock_guard lock(places.mutex);
    if (!m_entry->held)
        return false;
    m_entry->busy = false;
    // Idle from now: the last to be asked back.
    places.holders.remove(m_entry);
    places.holders.push_back(m_entry);
    return int(places.line.size()) > places.asked
        || (Bounded(places.limits) && (places.held > places.limits.Places || CommonFree(places) < 0));
}

int HeldSessionDbPlaces()
{
    TPlaces &places = Places();
    const std::lock_guard lock(places.mutex);
    return places.held;
}

int HeldSessionDbPlaces(const QString &owner)
{
    TPlaces &places = Places();
    const std::lock_guard lock(places.mutex);
    return places.owners.value(owner).held;
}

int WaitingForSessionDbPlaces()
{
    TPlaces &places = Places();
    const std::lock_guard lock(places.mutex);
    return int(places.line.size());
}

int SessionDbPlaceDescriptorsToCome()
{
    constexpr int kDescriptorsPerPlace = 2;
    TPlaces &places = Places();
    const std::lock_guard lock(places.mutex);
    if (!Bounded(places.limits))
        return 0;
    return std::max(0, places.limits.Places - places.held) * kDescriptorsPerPlace;
}
