/*
 * Keeps a running sum of charged bytes and a breakdown of it by owner, both changed together under
 * one mutex. A charge object asks the budget for its bytes, remembers budget, owner and amount on
 * acceptance, and hands that same amount back when it is released, assigned over or destroyed. The
 * budget must therefore outlive the charges that point to it.
 */
#include "rpc/RpcMessageBudget.h"

#include "core/Server_Texts.h"

#include <utility>

namespace rpc {

void TRpcMessageBudget::setTotal(qint64 bytes, int sharePercent)
{
    const std::lock_guard lock(m_mutex);
    m_total = bytes;
    m_sharePercent = sharePercent;
}

qint64 TRpcMessageBudget::total() const
{
    const std::lock_guard lock(m_mutex);
    return m_total;
}

QString TRpcMessageBudget::take(const QString &owner, qint64 bytes)
{
    if (bytes <= 0)
        return {};
    const std::lock_guard lock(m_mutex);
    const qint64 ownerHolds = m_byOwner.value(owner);
    // Dividing before multiplying keeps the product small for very large totals and drops the
    // remainder: a total of 1050 at 30 percent gives 10 * 30 = 300, not 315.
    const qint64 ceiling = m_sharePercent > 0 && m_sharePercent < 100 ? m_total / 100 * m_sharePercent : 0;
    // Entries are erased once they reach zero, so the table's size is the number of owners holding
    // bytes; the asking owner is not one of the others.
    const int others = int(m_byOwner.size()) - (ownerHolds > 0 ? 1 : 0);
    const TShareCheck check = CheckShare(m_total, m_held, others, ownerHolds, bytes, ceiling);
    if (check.Verdict == TShareCheck::PastShare)
        return SvrText(TSvrText::TheMessageWasNotReadShare, check.Share, m_total, check.Holders);
    if (check.Verdict == TShareCheck::PastTotal)
        return SvrText(TSvrText::TheMessageWasNotReadAll, check.AllMay, m_total);
    m_byOwner[owner] = ownerHolds + bytes;
    m_held += bytes;
    return {};
}

void TRpcMessageBudget::give(const QString &owner, qint64 bytes)
{
    if (bytes <= 0)
        return;
    const std::lock_guard lock(m_mutex);
    const auto found = m_byOwner.find(owner);
    if (found == m_byOwner.end())
        return;
    m_held -= bytes;
    *found -= bytes;
    if (*found <= 0)
        m_byOwner.erase(found);
}

qint64 TRpcMessageBudget::held() const
{
    const std::lock_guard lock(m_mutex);
    return m_held;
}

qint64 TRpcMessageBudget::heldBy(const QString &owner) const
{
    const std::lock_guard lock(m_mutex);
    return m_byOwner.value(owner);
}

// The source loses its budget pointer, so its destructor gives nothing back and the bytes stay
// charged once.
TRpcMessageCharge::TRpcMessageCharge(TRpcMessageCharge &&other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)),
      m_owner(std::move(other.m_owner)),
      m_held(std::exchange(other.m_held, 0))
{}

TRpcMessageCharge &TRpcMessageCharge::operator=(TRpcMessageCharge &&other) noexcept
{
    if (this != &other) {
        release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_owner = std::move(other.m_owner);
        m_held = std::exchange(other.m_held, 0);
    }
    return *this;
}

QString TRpcMessageCharge::take(TRpcMessageBudget *budget, const QString &owner, qint64 bytes)
{
    // Releasing first keeps the old bytes from counting against the new request.
    release();
    if (!budget)
        return {};
    QString refusal = budget->take(owner, bytes);
    if (refusal.isEmpty()) {
        m_budget = budget;
        m_owner = owner;
        m_held = bytes;
    }
    return refusal;
}

void TRpcMessageCharge::release()
{
    if (m_budget)
        m_budget->give(m_owner, m_held);
    m_budget = nullptr;
    m_held = 0;
}

} // namespace rpc
