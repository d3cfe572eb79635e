/*
 * Keeps counts per address and in total under one mutex, to decide whether a new connection is
 * refused, shared or on the reserve. enter() counts it, confirm() ends its wait on the reserve,
 * and leave() takes back what enter() counted, so the caller must hand in the same key and entry.
 */
#include "rpc/RpcHttpGate_p.h"

#include "core/Server_Texts.h"

TRpcHttpEntry TRpcHttpGate::enter(const QString &key)
{
    const std::lock_guard lock(m_mutex);
    TCount &count = m_counts[key];
    TRpcHttpEntry entry = TRpcHttpEntry::Refused;
    // With Total 100 and SessionReserve 20, connections are Shared while m_shared is below 80;
    // after that they come in as Reserve until m_total reaches 100.
    if (m_limits.PerAddress > 0 && count.Open >= m_limits.PerAddress)
        entry = TRpcHttpEntry::Refused;
    else if (m_limits.Total <= 0 || m_shared < m_limits.Total - m_limits.SessionReserve)
        entry = TRpcHttpEntry::Shared;
    else if (m_total < m_limits.Total && count.ReservePending < kReservePendingPerAddress)
        entry = TRpcHttpEntry::Reserve;
    if (entry == TRpcHttpEntry::Refused) {
        // The lookup above inserted an entry; removing it keeps refused addresses from piling up
        // in the map.
        if (count.Open == 0)
            m_counts.remove(key);
        return entry;
    }
    ++count.Open;
    ++m_total;
    if (entry == TRpcHttpEntry::Shared)
        ++m_shared;
    else
        ++count.ReservePending;
    return entry;
}

void TRpcHttpGate::confirm(const QString &key)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_counts.find(key);
    if (found != m_counts.end())
        --found->ReservePending;
}

void TRpcHttpGate::leave(const QString &key, TRpcHttpEntry entry, bool confirmed)
{
    if (entry == TRpcHttpEntry::Refused)
        return;
    // Done in a function of its own so that the mutex is released before m_closed runs.
    count(key, entry, confirmed);
    if (m_closed)
        m_closed();
}

void TRpcHttpGate::count(const QString &key, TRpcHttpEntry entry, bool confirmed)
{
    const std::lock_guard lock(m_mutex);
    --m_total;
    if (entry == TRpcHttpEntry::Shared)
        --m_shared;
    const auto found = m_counts.find(key);
    if (found == m_counts.end())
        return;
    if (entry == TRpcHttpEntry::Reserve && !confirmed)
        --found->ReservePending;
    if (--found->Open <= 0)
        m_counts.erase(found);
}

int TRpcHttpGate::openFrom(const QString &key) const
{
    const std::lock_guard lock(m_mutex);
    return m_counts.value(key).Open;
}

int TRpcHttpGate::open() const
{
    const std::lock_guard lock(m_mutex);
    return m_total;
}

QString TRpcHttpGate::refusalText(const QString &key) const
{
    if (m_limits.PerAddress > 0 && openFrom(key) >= m_limits.PerAddress)
        return SvrTextBoth(TSvrText::HttpAddressLimit, m_limits.PerAddress, key);
    return SvrTextBoth(TSvrText::HttpLimit, m_limits.Total);
}

QString TRpcHttpGate::reserveText() const
{
    return SvrTextBoth(TSvrText::HttpSessionReserve, m_limits.Total, m_limits.SessionReserve);
}
