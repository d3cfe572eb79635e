#include "rpc/RpcShares.h"

#include "core/Exception.h"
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
        throw ERpcError(
            TRpcErrorCode::ServerException,
            BiText(QStringLiteral("لم ترسل الإجابة: الإجابات التي تبنى للمستخدم تتجاوز حصته %1 بايت (من %2 بايت "
                                  "للإجابات التي تبنى معا، يتقاسمها %3 من المستخدمين ومكان لمستخدم آخر)؛ ضيّق البحث أو "
                                  "أعد المحاولة لاحقا")
                       .arg(check.Share)
                       .arg(m_total)
                       .arg(check.Holders),
                   QStringLiteral("The answer was not sent: the answers being built for the user would pass the "
                                  "user's share of %1 bytes (of the %2 bytes for answers being built at once, shared "
                                  "by %3 user(s) and room for one more); narrow the search or try again later")
                       .arg(check.Share)
                       .arg(m_total)
                       .arg(check.Holders)));
    if (check.Verdict == TShareCheck::PastTotal)
        throw ERpcError(
            TRpcErrorCode::ServerException,
            BiText(QStringLiteral("لم ترسل الإجابة: الإجابات التي تبنى لكل المستخدمين تتجاوز %1 من %2 بايت للإجابات "
                                  "التي تبنى معا (الباقي محفوظ لمستخدم آخر)؛ أعد المحاولة لاحقا")
                       .arg(check.AllMay)
                       .arg(m_total),
                   QStringLiteral("The answer was not sent: the answers being built for all users would pass %1 of "
                                  "the %2 bytes for answers being built at once (the rest is kept for one more user); "
                                  "try again later")
                       .arg(check.AllMay)
                       .arg(m_total)));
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
