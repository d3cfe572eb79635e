#pragma once

// The one signal a server raises when it stops, which every wait of its work looks at: a wait
// registers what wakes it (onRaise), and once woken, or before it sleeps, sees raised() and ends
// with the server's stopping text instead of waiting out its time. The server owns the signal:
// it raises it first when it stops, so that the waits for places, statement turns, answers, the
// write queue and HTTP writes all end at once, and lowers it once stopped (a server started again).
// Thread-safe.

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class TStopSignal
{
public:
    // What onRaise returns: the wake stays registered while it lives.
    class TWaker
    {
    public:
        TWaker() = default;
        ~TWaker() { reset(); }
        TWaker(TWaker &&other) noexcept;
        TWaker &operator=(TWaker &&other) noexcept;
        TWaker(const TWaker &) = delete;
        TWaker &operator=(const TWaker &) = delete;
        void reset();

    private:
        friend class TStopSignal;
        TWaker(TStopSignal *signal, quint64 id) : m_signal(signal), m_id(id) {}
        TStopSignal *m_signal = nullptr;
        quint64 m_id = 0;
    };

    TStopSignal();
    ~TStopSignal();
    TStopSignal(const TStopSignal &) = delete;
    TStopSignal &operator=(const TStopSignal &) = delete;

    // Raises the signal and runs every registered wake once, on this thread (a second raise before
    // reset does nothing). A wake must not register or drop a waker of this signal.
    void raise();
    // Lowers the signal.
    void reset();
    // Takes no lock: a wait may look at it under its own lock.
    bool raised() const { return m_raised.load(); }
    // A descriptor poll() finds readable while the signal is raised.
    int descriptor() const { return m_fd; }

    // Runs wake whenever the signal is raised while the waker lives (at once when it is raised
    // already). The wake runs under the signal's lock: it may take the lock of what it wakes,
    // so the holder of that lock never registers or drops a waker.
    [[nodiscard]] TWaker onRaise(std::function<void()> wake);

private:
    mutable std::mutex m_mutex;
    std::atomic<bool> m_raised{false}; // read without the lock: a wait looks at it under its own
    quint64 m_nextId = 1;
    std::map<quint64, std::function<void()>> m_wakes;
    int m_fd = -1;
};
