#pragma once

// The memory of the messages being read, on either transport (a TCP frame, an HTTP request's
// head and body), shared by owners by the rule of RpcShares.h within one total: a message is
// charged what it announces (the frame's length, the Content-Length) as soon as its length is
// known, before its bytes are gathered, and gives its charge back once it has been served or
// dropped. The owner of a message is the user of the session that sends it, and before a login
// the client's address (an IPv6 address by its /64): sessions and connections that have not
// logged in hold no more than one address's share, whichever address they come from. A message
// past its owner's share or past what all may hold is refused at once with the limit named,
// never waited for: a transport does not read the rest of it. Thread-safe.

#include "core/Server_Limits.h"
#include "rpc/RpcShares.h"

#include <QHash>
#include <QString>

#include <mutex>

namespace rpc {

// 1 GiB: the messages all sessions and connections may be reading at once.
inline constexpr qint64 DefaultMessagesMemoryTotal = ServerLimitDefault(TServerLimit::MaxMessageMemory);
// The percentage of the total one owner may hold at most, however few others hold some.
inline constexpr int DefaultMessageSharePercent = int(ServerLimitDefault(TServerLimit::MessageUserShare));
// The most a message's bytes may take to come, from its first one.
inline constexpr int DefaultMessageTimeoutMs = ServerLimitDefaultMs(TServerLimit::MessageTimeout);

class TRpcMessageBudget
{
public:
    // total: 0 or less, no total; sharePercent: 0 or 100 and more, the share rule alone.
    void setTotal(qint64 bytes, int sharePercent = DefaultMessageSharePercent);
    qint64 total() const;

    // Charges the owner that many bytes: an empty text when accepted, else the refusal (in the
    // server's language) naming the share or the total.
    QString take(const QString &owner, qint64 bytes);
    void give(const QString &owner, qint64 bytes);

    qint64 held() const;
    qint64 heldBy(const QString &owner) const;

private:
    mutable std::mutex m_mutex;
    qint64 m_total = DefaultMessagesMemoryTotal;
    int m_sharePercent = DefaultMessageSharePercent;
    qint64 m_held = 0;
    QHash<QString, qint64> m_byOwner;
};

// What one message holds of the budget; given back when the charge goes or is released. Move-only.
// Without a budget it counts nothing.
class TRpcMessageCharge
{
public:
    TRpcMessageCharge() = default;
    ~TRpcMessageCharge() { release(); }
    TRpcMessageCharge(TRpcMessageCharge &&other) noexcept;
    TRpcMessageCharge &operator=(TRpcMessageCharge &&other) noexcept;
    TRpcMessageCharge(const TRpcMessageCharge &) = delete;
    TRpcMessageCharge &operator=(const TRpcMessageCharge &) = delete;

    // Gives back what the charge holds, then charges the owner that many bytes: the refusal's text
    // when refused (the charge then holds nothing).
    QString take(TRpcMessageBudget *budget, const QString &owner, qint64 bytes);
    void release();
    qint64 held() const { return m_held; }

private:
    TRpcMessageBudget *m_budget = nullptr;
    QString m_owner;
    qint64 m_held = 0;
};

} // namespace rpc
