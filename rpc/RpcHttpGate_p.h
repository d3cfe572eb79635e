#pragma once

// The HTTP connections open at once, counted as they are accepted, before they hold anything of
// the service. Thread-safe.
//
// - From one client address (ClientAddressKey: an IPv6 address by its /64) at most PerAddress.
// - In all at most Total; of these, connections that have not shown a logged-in session may
//   hold Total - SessionReserve. A connection accepted while those are all taken comes in on the
//   reserve: each of its requests must name a logged-in session (the service refuses it otherwise),
//   and until it has, at most kReservePendingPerAddress of one address wait there, so clients
//   that never finish their requests (or only log in) cannot take every connection from the
//   sessions already logged in.

#include "core/Server_Limits.h"

#include <QHash>
#include <QString>

#include <functional>
#include <mutex>

enum class TRpcHttpEntry {
    Refused, // past a limit: answer refusalText() and close
    Shared, // within the connections anyone may hold
    Reserve, // on the reserve kept for logged-in sessions
};

struct TRpcHttpGateLimits
{
    int PerAddress = 0; // 0 or less: no limit
    int Total = 0; // 0 or less: no limit and no reserve
    int SessionReserve = 0; // of Total
};

class TRpcHttpGate
{
public:
    // Connections of one address that may wait on the reserve before naming a logged-in session.
    static constexpr int kReservePendingPerAddress = int(
        ServerLimitDefault(TServerLimit::HttpReservePendingPerAddress));

    // closed runs, outside the gate's lock, after each leave(): the connection's descriptor is free.
    explicit TRpcHttpGate(const TRpcHttpGateLimits &limits, std::function<void()> closed = {})
        : m_limits(limits),
          m_closed(std::move(closed))
    {}

    // Counts a new connection from the address (a ClientAddressKey) as the answer says; nothing
    // is counted when it is refused.
    TRpcHttpEntry enter(const QString &key);
    // A connection on the reserve named a logged-in session: it no longer waits there.
    void confirm(const QString &key);
    // A connection that enter() counted has closed; confirmed: confirm() was called for it.
    void leave(const QString &key, TRpcHttpEntry entry, bool confirmed);

    int openFrom(const QString &key) const;
    // The connections counted now, from every address.
    int open() const;
    const TRpcHttpGateLimits &limits() const { return m_limits; }

    // What a refused client is told, in both languages (it has not chosen one yet): the address's
    // limit when the address is at it, otherwise the total's.
    QString refusalText(const QString &key) const;
    // What a connection on the reserve that names no logged-in session is told.
    QString reserveText() const;

private:
    // leave()'s count, under the lock.
    void count(const QString &key, TRpcHttpEntry entry, bool confirmed);

    struct TCount
    {
        int Open = 0;
        int ReservePending = 0;
    };

    const TRpcHttpGateLimits m_limits;
    const std::function<void()> m_closed;
    mutable std::mutex m_mutex;
    QHash<QString, TCount> m_counts;
    int m_total = 0;
    int m_shared = 0;
};
