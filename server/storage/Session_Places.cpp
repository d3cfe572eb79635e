#include "server/storage/Session_Places.h"

#include "core/Exception.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <list>
#include <mutex>

struct TSessionDbPlace::Entry
{
    std::function<void()> askRelease;
    bool held = false;
    bool busy = false; // in a call: not asked back
    bool asked = false; // asked back and not yet let go
};

namespace {

using TEntry = std::shared_ptr<TSessionDbPlace::Entry>;

struct TPlaces
{
    std::mutex mutex;
    std::condition_variable freed;
    TSessionDbLimits limits;
    std::list<TEntry> holders; // the one idle longest first
    int waiting = 0;
    int asked = 0; // holders asked back that have not let go yet
};

TPlaces &Places()
{
    static TPlaces places;
    return places;
}

int LimitFor(const TSessionDbLimits &limits, bool loggedIn)
{
    if (limits.Places <= 0)
        return INT_MAX;
    return loggedIn ? std::max(1, limits.Places - std::max(0, limits.LoginReserve)) : limits.Places;
}

QString NoPlaceText(int places, int waitMs)
{
    const int seconds = (waitMs + 999) / 1000;
    return BiText(QStringLiteral("كل اتصالات الخادم بقاعدة البيانات المخصصة للجلسات (%1) مشغولة، وانتظر الطلب %2 ثانية "
                                 "دون أن يتحرر أحدها. حاول لاحقاً.")
                      .arg(places)
                      .arg(seconds),
                  QStringLiteral("All of the server's %1 database connections for sessions are in use; the call waited "
                                 "%2 seconds and none came free. Try again later.")
                      .arg(places)
                      .arg(seconds));
}

// Under the lock: the holder idle longest that has not been asked yet is asked back; its request
// is returned, to be made outside the lock.
std::function<void()> AskOneLocked(TPlaces &places)
{
    for (const TEntry &entry : places.holders) {
        if (entry->busy || entry->asked || !entry->askRelease)
            continue;
        entry->asked = true;
        ++places.asked;
        return entry->askRelease;
    }
    return {};
}

void UnaskLocked(TPlaces &places, TSessionDbPlace::Entry &entry)
{
    if (!entry.asked)
        return;
    entry.asked = false;
    --places.asked;
}

} // namespace

void SetSessionDbLimits(const TSessionDbLimits &limits)
{
    TPlaces &places = Places();
    const std::lock_guard lock(places.mutex);
    places.limits = limits;
    places.freed.notify_all();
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

bool TSessionDbPlace::Take(bool loggedIn, QString *refusal)
{
    TPlaces &places = Places();
    std::unique_lock lock(places.mutex);
    if (m_entry->held) {
        m_entry->busy = true;
        // It works again: the one waiting asks another.
        if (m_entry->asked) {
            UnaskLocked(places, *m_entry);
            places.freed.notify_all();
        }
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(std::max(0, places.limits.WaitMs));
    ++places.waiting;
    while (int(places.holders.size()) >= LimitFor(places.limits, loggedIn)) {
        if (places.asked < places.waiting) {
            if (const std::function<void()> ask = AskOneLocked(places)) {
                lock.unlock();
                ask();
                lock.lock();
                continue;
            }
        }
        if (places.freed.wait_until(lock, deadline) == std::cv_status::timeout
            && int(places.holders.size()) >= LimitFor(places.limits, loggedIn)) {
            --places.waiting;
            if (refusal)
                *refusal = NoPlaceText(places.limits.Places, places.limits.WaitMs);
            return false;
        }
    }
    --places.waiting;
    m_entry->held = true;
    m_entry->busy = true;
    places.holders.push_back(m_entry);
    return true;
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
    places.freed.notify_all();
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
    return places.waiting > places.asked || int(places.holders.size()) > LimitFor(places.limits, true);
}

int HeldSessionDbPlaces()
{
    TPlaces &places = Places();
    const std::lock_guard lock(places.mutex);
    return int(places.holders.size());
}

int SessionDbPlaceDescriptorsToCome()
{
    constexpr int kDescriptorsPerPlace = 2;
    TPlaces &places = Places();
    const std::lock_guard lock(places.mutex);
    if (places.limits.Places <= 0)
        return 0;
    return std::max(0, places.limits.Places - int(places.holders.size())) * kDescriptorsPerPlace;
}
