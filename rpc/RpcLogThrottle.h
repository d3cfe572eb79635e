#pragma once

// The daily log's lines about clients that have not logged in, counted by address so that no
// client can grow the log without bound: the first line from an address in a minute is written at
// once; the further lines from that address in the same minute are only counted, and when the
// minute is over one line says how many there were and gives the last of them ("... and <n> more
// from <address> in the minute after <hh:mm:ss>; the last: <text>"). That line is written at the
// next line about any address, or by flush(). A client that never logs in therefore adds at most
// two lines a minute, whatever it sends and however many connections it opens. Addresses are
// counted by ClientAddressKey (an IPv6 address by its /64); at most kMaxAddresses are tracked at
// once, and lines from further addresses are counted together under "other addresses". Thread
// safe.

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>

class TRpcLogThrottle
{
public:
    using Writer = std::function<void(const QString &line)>;
    // Milliseconds of a steady clock.
    using Clock = std::function<qint64()>;

    static constexpr qint64 kWindowMs = 60000;
    static constexpr std::size_t kMaxAddresses = 4096;

    // The writer gets each line to write, called outside the throttle's lock; the clock is a
    // steady one unless a test gives its own.
    explicit TRpcLogThrottle(Writer writer, Clock clock = {});

    // A line about a client of that address that has not logged in.
    void write(const QString &address, const QString &line);
    // Writes the counts of the addresses whose minute is over (the server calls it every
    // minute, so that a count is written even when no further line comes).
    void sweep();
    // Writes the counts of every address whose lines were counted and not yet written.
    void flush();

private:
    struct TCount
    {
        qint64 windowStart = 0;
        qint64 counted = 0; // lines after the first of the window
        QString last;
    };
    static QString CountLine(const QString &key, const TCount &count);
    void sweepLocked(qint64 now, QStringList &lines);

    Writer m_writer;
    Clock m_clock;
    std::mutex m_mutex;
    std::map<QString, TCount> m_counts;
    qint64 m_lastSweep = 0;
};
