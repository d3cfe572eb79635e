#pragma once

// The process's write queues, one per database file. A writer takes its turn before its write
// transaction begins and ends it when the transaction ends, so that the writers of this process
// wait in the order they came. Without it each of them polls the engine's file lock, sleeping in
// growing steps between tries: late writers overtake early ones, and under many writers a few of
// them wait for seconds. Writers of other processes are not in the queue and still meet the
// engine's busy timeout.

#include <QString>

#include <memory>

class TDbWriteQueue
{
public:
    struct Line;

    // One writer's turn. The destructor ends it; a default-made turn holds nothing.
    class Turn
    {
    public:
        Turn() = default;
        ~Turn() { release(); }
        Turn(Turn &&other) noexcept = default;
        Turn &operator=(Turn &&other) noexcept;
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;

        bool holds() const { return m_line != nullptr; }
        // Ends the turn now; nothing happens when none is held.
        void release();

    private:
        friend class TDbWriteQueue;
        explicit Turn(std::shared_ptr<Line> line) : m_line(std::move(line)) {}

        std::shared_ptr<Line> m_line;
    };

    // Waits until every writer that came earlier for the key has ended its turn, at most
    // timeoutMs, and gives the caller the turn. When the time is up it throws Exception with the
    // engine's own "database is locked", having left the queue: the writers behind it move up.
    // A thread that holds the key's turn gets it again at once, so that a second write
    // transaction begun inside a first one does not wait for itself; the key is free again when
    // the thread's last turn on it ends.
    static Turn take(const QString &key, int timeoutMs);

    // How many writers wait for the key's turn, without the one that holds it.
    static int waiting(const QString &key);

    // The server ends (true) or serves again (false): while it ends, the writers waiting for a
    // turn and those that come to wait are refused at once with the server's stopping text (a
    // writer whose key is free still takes its turn). Any thread.
    static void stopWaits(bool stopping);
};
