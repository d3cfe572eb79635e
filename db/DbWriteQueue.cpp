#include "db/DbWriteQueue.h"

#include "core/Exception.h"
#include "core/Server_Texts.h"

#include <QHash>

#include <atomic>

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A writer waiting in line. The turn is handed to it by the one that ends the turn before it, so
// nobody can come between them.
struct Waiter
{
    std::thread::id thread = std::this_thread::get_id();
    std::condition_variable wake;
    bool granted = false;
};

} // namespace

struct TDbWriteQueue::Line
{
    std::mutex mutex;
    std::thread::id holder;
    // The holder's turns not yet ended; 0 when the key is free.
    int depth = 0;
    std::list<Waiter *> waiters;

    void enter(int timeoutMs);
    void leave();
};

namespace {

// The lines of the keys some turn still uses; a key's line goes when its last turn does.
struct Lines
{
    std::mutex mutex;
    QHash<QString, std::weak_ptr<TDbWriteQueue::Line>> byKey;
};

// The server is ending: no writer waits (read under a line's lock, set before every line is woken
// under its lock).
std::atomic<bool> g_stopping{false};

Lines &AllLines()
{
    static Lines lines;
    return lines;
}

std::shared_ptr<TDbWriteQueue::Line> LineOf(const QString &key)
{
    Lines &lines = AllLines();
    std::lock_guard lock(lines.mutex);
    if (std::shared_ptr<TDbWriteQueue::Line> line = lines.byKey.value(key).lock())
        return line;
    lines.byKey.removeIf([](const auto &entry) { return entry.value().expired(); });
    auto line = std::make_shared<TDbWriteQueue::Line>();
    lines.byKey.insert(key, line);
    return line;
}

} // namespace

void TDbWriteQueue::Line::enter(int timeoutMs)
{
    std::unique_lock lock(mutex);
    const std::thread::id me = std::this_thread::get_id();
    if (depth > 0 && holder == me) {
        ++depth;
        return;
    }
    if (depth == 0) {
        holder = me;
        depth = 1;
        return;
    }
    if (g_stopping)
        throw Exception(SvrText(TSvrText::TheServerIsStoppingTheStatement));
    Waiter waiter;
    const auto place = waiters.insert(waiters.end(), &waiter);
    if (!waiter.wake.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return waiter.granted || g_stopping; })) {
        waiters.erase(place);
        throw Exception(SvrText(TSvrText::DatabaseIsLocked));
    }
    if (!waiter.granted) {
        waiters.erase(place);
        throw Exception(SvrText(TSvrText::TheServerIsStoppingTheStatement));
    }
}

void TDbWriteQueue::Line::leave()
{
    std::lock_guard lock(mutex);
    if (--depth > 0)
        return;
    if (waiters.empty()) {
        holder = std::thread::id();
        return;
    }
    Waiter *next = waiters.front();
    waiters.pop_front();
    holder = next->thread;
    depth = 1;
    next->granted = true;
    // Under the lock: once it sees granted, the waiter may return and its condition is gone.
    next->wake.notify_one();
}

TDbWriteQueue::Turn &TDbWriteQueue::Turn::operator=(Turn &&other) noexcept
{
    if (this != &other) {
        release();
        m_line = std::move(other.m_line);
    }
    return *this;
}

void TDbWriteQueue::Turn::release()
{
    if (!m_line)
        return;
    m_line->leave();
    m_line.reset();
}

TDbWriteQueue::Turn TDbWriteQueue::take(const QString &key, int timeoutMs)
{
    std::shared_ptr<Line> line = LineOf(key);
    line->enter(timeoutMs);
    return Turn(std::move(line));
}

void TDbWriteQueue::stopWaits(bool stopping)
{
    g_stopping = stopping;
    if (!stopping)
        return;
    std::vector<std::shared_ptr<Line>> lines;
    {
        Lines &all = AllLines();
        std::lock_guard lock(all.mutex);
        for (const std::weak_ptr<Line> &line : std::as_const(all.byKey)) {
            if (std::shared_ptr<Line> held = line.lock())
                lines.push_back(std::move(held));
        }
    }
    for (const std::shared_ptr<Line> &line : lines) {
        std::lock_guard lock(line->mutex);
        for (Waiter *waiter : line->waiters)
            waiter->wake.notify_one();
    }
}

int TDbWriteQueue::waiting(const QString &key)
{
    const std::shared_ptr<Line> line = LineOf(key);
    std::lock_guard lock(line->mutex);
    return int(line->waiters.size());
}
