/*
 * Thins out log lines by address: write() hands a window's first line to the writer and only
 * counts the later ones. A sweep turns each count whose window is over into one summary line and
 * forgets the entry. The public methods touch the shared map under m_mutex, gather their lines in
 * a local list and call the writer after unlocking, so a slow writer holds up no other thread's
 * counting.
 */
#include "rpc/RpcLogThrottle.h"

#include "rpc/RpcClientAddress.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>

namespace {

const QString kOtherAddresses = QStringLiteral("other addresses");

qint64 SteadyMs()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

} // namespace

TRpcLogThrottle::TRpcLogThrottle(Writer writer, Clock clock)
    : m_writer(std::move(writer)),
      m_clock(clock ? std::move(clock) : Clock(&SteadyMs))
{}

QString TRpcLogThrottle::CountLine(const QString &key, const TCount &count)
{
    // Both texts go in with one arg() call, after the number, so a "%1" inside a client's line
    // stays as it is.
    return QStringLiteral("... and %1 more from %2 in the minute after it; the last: %3")
        .arg(count.counted)
        .arg(key, count.last);
}

void TRpcLogThrottle::sweepLocked(qint64 now, QStringList &lines)
{
    m_lastSweep = now;
    for (auto it = m_counts.begin(); it != m_counts.end();) {
        // A window exactly 60000 ms old is over; an entry with nothing counted goes without a
        // line.
        if (now - it->second.windowStart < kWindowMs) {
            ++it;
            continue;
        }
        if (it->second.counted > 0)
            lines.append(CountLine(it->first, it->second));
        it = m_counts.erase(it);
    }
}

void TRpcLogThrottle::sweep()
{
    QStringList lines;
    {
        const std::lock_guard lock(m_mutex);
        sweepLocked(m_clock(), lines);
    }
    for (const QString &text : std::as_const(lines))
        m_writer(text);
}

void TRpcLogThrottle::write(const QString &address, const QString &line)
{
    QStringList lines;
    {
        const std::lock_guard lock(m_mutex);
        const qint64 now = m_clock();
        // The minutes that are over are written, in a sweep at most once a second.
        if (now - m_lastSweep >= 1000 || m_counts.size() >= kMaxAddresses)
            sweepLocked(now, lines);
        QString key = ClientAddressKey(address);
        // Once the map is full, new addresses share one extra entry, so it holds at most 4097.
        if (!m_counts.contains(key) && m_counts.size() >= kMaxAddresses)
            key = kOtherAddresses;
        const auto found = m_counts.find(key);
        if (found == m_counts.end()) {
            m_counts.emplace(key, TCount{now, 0, QString()});
            lines.append(line);
        } else {
            // A window that is over but not yet swept still counts here, for less than a second
            // more.
            ++found->second.counted;
            found->second.last = line;
        }
    }
    for (const QString &text : std::as_const(lines))
        m_writer(text);
}

void TRpcLogThrottle::flush()
{
    QStringList lines;
    {
        const std::lock_guard lock(m_mutex);
        for (const auto &[key, count] : m_counts) {
            if (count.counted > 0)
                lines.append(CountLine(key, count));
        }
        m_counts.clear();
    }
    for (const QString &text : std::as_const(lines))
        m_writer(text);
}
