#pragma once

// The process's write queues, one per database file. A writer takes its turn before its write
// transaction begins and ends it when the transaction ends, so that the writers of this process
// wait in the order they came. Without it each of them polls the engine's file lock, sleeping in
// growing steps between tries: late writers overtake early ones, and under many writers a few of
// them wait for seconds. Writers of other processes are not in the queue and still meet the
// engine's busy timeout.
//
// Two kinds of writers wait in one line: the server's own writes, whose cost the server bounds (a
// login's log line, a save, a voucher), and the write transactions of a client's SQL text, whose
// cost the text decides (an Exec, a DeleteRecord). The server's go ahead of the client text's that
// wait, and a client text turn that holds the key while a server writer waits must end within the
// hold limit (setClientHoldMs) counted from that writer's coming: its holder sees overdue() and
// stops its statements, undoing all it wrote, so that no client text holds the write lock that
// the server's work waits for.

#include <QString>

#include <memory>

class TDbWriteQueue
{
public:
    struct Line;

    enum class Writer {
        Server, // the server's own write, bounded by the server
        ClientText, // a write transaction of a client's SQL text
    };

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
        // True for a client text turn that a server writer has waited for longer than the hold
        // limit: its holder stops what it runs and ends the turn. Read on the holder's thread
        // (the file engine's progress handler among them); cheap.
        bool overdue() const;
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
    // A server writer waits ahead of the client text writers in line, behind the server writers
    // that came before it.
    static Turn take(const QString &key, int timeoutMs, Writer writer = Writer::Server);

    // How many writers wait for the key's turn, without the one that holds it.
    static int waiting(const QString &key);

    // How long a client text turn may still hold a key once a server writer waits for it, in
    // milliseconds, for every key of the process (0: it ends at once). Any thread.
    static void setClientHoldMs(int milliseconds);
    static int clientHoldMs();

    // The server ends (true) or serves again (false): while it ends, the writers waiting for a
    // turn and those that come to wait are refused at once with the server's stopping text (a
    // writer whose key is free still takes its turn). Any thread.
    static void stopWaits(bool stopping);
};

// Whether a statement run on its own (outside a transaction) may write, so that it takes a turn
// among the writers: every statement but a read (its first word SELECT, VALUES, EXPLAIN or PRAGMA,
// or WITH with no INSERT, UPDATE, DELETE or REPLACE in its code). Comments and literals are
// passed over.
bool StatementMayWrite(const QString &sql);
