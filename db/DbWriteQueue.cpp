#include "db/DbWriteQueue.h"

#include "core/Exception.h"
#include "core/Server_Limits.h"
#include "core/Server_Texts.h"
#include "db/SqlText.h"

#include <QHash>

#include <algorithm>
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
    TDbWriteQueue::Writer writer = TDbWriteQueue::Writer::Server;
    std::condition_variable wake;
    bool granted = false;
};

std::atomic<int> g_clientHoldMs{ServerLimitDefaultMs(TServerLimit::ClientWriteHoldMs)};

qint64 SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

struct TDbWriteQueue::Line
{
    std::mutex mutex;
    std::thread::id holder;
    // The holder's turns not yet ended; 0 when the key is free.
    int depth = 0;
    TDbWriteQueue::Writer holderWriter = TDbWriteQueue::Writer::Server;
    // When a client text holder must have ended its turn (SteadyNs), set when a server writer
    // comes to wait for it; -1: none waits. Written under the mutex, read by the holder without it.
    std::atomic<qint64> yieldAtNs{-1};
    // The server writers first, then the client text writers, each in the order they came.
    std::list<Waiter *> waiters;

    void enter(int timeoutMs, TDbWriteQueue::Writer writer);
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

void TDbWriteQueue::Line::enter(int timeoutMs, TDbWriteQueue::Writer writer)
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
        holderWriter = writer;
        yieldAtNs = -1;
        return;
    }
    if (g_stopping)
        throw Exception(SvrText(TSvrText::TheServerIsStoppingTheStatement));
    Waiter waiter;
    waiter.writer = writer;
    auto before = waiters.end();
    if (writer == Writer::Server) {
        before = std::find_if(waiters.begin(), waiters.end(),
                              [](const Waiter *other) { return other->writer == Writer::ClientText; });
        if (holderWriter == Writer::ClientText && yieldAtNs.load() < 0)
            yieldAtNs = SteadyNs() + qint64(g_clientHoldMs.load()) * 1000000;
    }
    const auto place = waiters.insert(before, &waiter);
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
    holderWriter = next->writer;
    yieldAtNs = -1;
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

bool TDbWriteQueue::Turn::overdue() const
{
    if (!m_line)
        return false;
    const qint64 yieldAt = m_line->yieldAtNs.load(std::memory_order_relaxed);
    return yieldAt >= 0 && SteadyNs() >= yieldAt;
}

TDbWriteQueue::Turn TDbWriteQueue::take(const QString &key, int timeoutMs, Writer writer)
{
    std::shared_ptr<Line> line = LineOf(key);
    line->enter(timeoutMs, writer);
    return Turn(std::move(line));
}

void TDbWriteQueue::setClientHoldMs(int milliseconds)
{
    g_clientHoldMs = std::max(0, milliseconds);
}

int TDbWriteQueue::clientHoldMs()
{
    return g_clientHoldMs;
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

bool StatementMayWrite(const QString &sql)
{
    static const QStringList kReads{QStringLiteral("SELECT"), QStringLiteral("VALUES"), QStringLiteral("EXPLAIN"),
                                    QStringLiteral("PRAGMA")};
    static const QStringList kWrites{QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE"),
                                     QStringLiteral("REPLACE")};
    QStringList words;
    for (const TSqlSegment &segment : ScanSql(sql)) {
        if (segment.kind != TSqlSegmentKind::Code)
            continue;
        const QStringView code = QStringView(sql).mid(segment.start, segment.length);
        qsizetype at = 0;
        while (at < code.size()) {
            if (!code.at(at).isLetter()) {
                ++at;
                continue;
            }
            const qsizetype from = at;
            while (at < code.size() && (code.at(at).isLetterOrNumber() || code.at(at) == u'_'))
                ++at;
            words.append(code.mid(from, at - from).toString());
        }
        // The first word decides, but for WITH.
        if (!words.isEmpty() && words.first().compare(u"WITH", Qt::CaseInsensitive) != 0)
            break;
    }
    if (words.isEmpty())
        return false;
    if (words.first().compare(u"WITH", Qt::CaseInsensitive) != 0)
        return !kReads.contains(words.first(), Qt::CaseInsensitive);
    return std::any_of(words.cbegin(), words.cend(),
                       [](const QString &word) { return kWrites.contains(word, Qt::CaseInsensitive); });
}
