#pragma once

// The clock the server times what a client sends and reads by: a TCP connection's deadlines for
// its login and for a message being read, and an HTTP connection's waits (the request's deadline,
// the read timeout between its bytes, the keep-alive, the TLS handshake, the answer's write
// timeout). It is the steady clock unless a test holds it: then every one of those deadlines is
// measured against the time the test sets, and a check that runs sees that time. The checks
// themselves still run on the server's own ticks and reads (RpcTcpPeer, RpcHttpReader_p.h).
//
// A read is one atomic load and a test of it beside the steady clock's read: no call through an
// object per byte.

#include <atomic>
#include <chrono>

struct TRpcClock
{
    using duration = std::chrono::steady_clock::duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<TRpcClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept
    {
        if (const auto held = s_held.load(std::memory_order_acquire))
            return held();
        return time_point(std::chrono::steady_clock::now().time_since_epoch());
    }

    // For tests: the clock reads `clock` instead of the steady clock until it is given null. The
    // function is called from the server's threads.
    static void hold(time_point (*clock)()) noexcept { s_held.store(clock, std::memory_order_release); }

private:
    static inline std::atomic<time_point (*)()> s_held{nullptr};
};
