#include "rpc/RpcShares.h"

#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "rpc/RpcError.h"

#include <algorithm>

namespace rpc {

TShareCheck CheckShare(qint64 total, qint64 allHold, int holders, qint64 ownerHolds, qint64 amount, qint64 ceiling)
{
    TShareCheck check;
    check.Holders = holders + (ownerHolds > 0 ? 0 : 1);
    if (total <= 0 || amount <= 0)
        return check;
    const qint64 room = total / (check.Holders + 1);
    check.Share = ceiling > 0 ? std::min(room, ceiling) : room;
    check.AllMay = total - room;
    if (ownerHolds + amount > check.Share)
        check.Verdict = TShareCheck::PastShare;
    else if (allHold + amount > check.AllMay)
        check.Verdict = TShareCheck::PastTotal;
    return check;
}

QString BeforeLoginOwner()
{
    // No user's key: those name a database and a user's number on two lines.
    return QStringLiteral("(the calls before a login)");
}

void TRpcAnswerBudget::setTotal(qint64 bytes)
{
    const std::lock_guard lock(m_mutex);
    m_total = bytes;
}

qint64 TRpcAnswerBudget::total() const
{
    const std::lock_guard lock(m_mutex);
    return m_total;
}

void TRpcAnswerBudget::take(const QString &owner, qint64 bytes)
{
    const std::lock_guard lock(m_mutex);
    const qint64 ownerHolds = m_byOwner.value(owner);
    const TShareCheck check = CheckShare(m_total, m_held, int(m_byOwner.size()), ownerHolds, bytes);
    if (check.Verdict == TShareCheck::PastShare)
        throw ERpcError(TRpcErrorCode::ServerException,
                        SvrText(TSvrText::TheAnswerWasNotSentThe, check.Share, m_total, check.Holders));
    if (check.Verdict == TShareCheck::PastTotal)
        throw ERpcError(TRpcErrorCode::ServerException,
                        SvrText(TSvrText::TheAnswerWasNotSentThe2, check.AllMay, m_total));
    m_byOwner[owner] = ownerHolds + bytes;
    m_held += bytes;
}

void TRpcAnswerBudget::give(const QString &owner, qint64 bytes)
{
    const std::lock_guard lock(m_mutex);
    m_held -= bytes;
    const auto held = m_byOwner.find(owner);
    if (held == m_byOwner.end())
        return;
    *held -= bytes;
    if (*held <= 0)
        m_byOwner.erase(held);
}

qint64 TRpcAnswerBudget::held() const
{
    const std::lock_guard lock(m_mutex);
    return m_held;
}

qint64 TRpcAnswerBudget::heldBy(const QString &owner) const
{
    const std::lock_guard lock(m_mutex);
    return m_byOwner.value(owner);
}

TRpcAnswerCharge::~TRpcAnswerCharge()
{
    if (m_budget && m_held > 0)
        m_budget->give(m_owner, m_held);
}

void TRpcAnswerCharge::take(qint64 bytes)
{
    if (bytes <= 0)
        return;
    if (m_budget)
        m_budget->take(m_owner, bytes);
    m_held += bytes;
}

void TRpcAnswerCharge::takeUpTo(qint64 bytes)
{
    take(bytes - m_held);
}

} // namespace rpc
