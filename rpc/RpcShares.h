#pragma once

// How the users of the server share what all sessions take from one total: the memory of the
// answers being built and sent (TRpcAnswerBudget, here) and the unused rpc.putPart parts
// (RpcPartBudget.h). An owner is a text naming whose sessions hold their charges together: a user
// of a database, or all the calls before a login together.
//
// The rule: while n owners hold some of a total (the owner that asks counted among them), one
// owner may hold at most total / (n + 1), and all owners together at most total - total / (n + 1).
// Whatever the holders do, room stays for one more owner: a newcomer (the administrator, while
// others hold all they may) always finds some of the total free.

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

namespace rpc {

// What the rule says of a charge.
struct TShareCheck
{
    enum TVerdict { Accepted, PastShare, PastTotal };
    TVerdict Verdict = Accepted;
    // The owner's share, and what all owners may hold together, at the charge.
    qint64 Share = 0;
    qint64 AllMay = 0;
    // The owners holding some of the total, the asking owner counted.
    int Holders = 0;
};

// The rule for a charge of `amount` by an owner that holds `ownerHolds` of a total of which all
// owners hold `allHold`, `holders` owners holding some (the asking owner counted only when it
// holds some). ceiling: the most the owner may hold whatever the others hold (0 or less: none).
// A total of 0 or less is no total: every charge is accepted.
TShareCheck CheckShare(qint64 total, qint64 allHold, int holders, qint64 ownerHolds, qint64 amount, qint64 ceiling = 0);

// The owner of the calls made before a login, all sessions together.
QString BeforeLoginOwner();

// 1 GiB: the answers all sessions may be building and sending at once.
inline constexpr qint64 DefaultAnswersMemoryTotal = qint64(1024) * 1024 * 1024;

// The memory of the answers being built and sent, in bytes, shared by owners (see the top). An
// answer charges it as its text grows and gives its charge back when it has been sent or
// dropped. A charge past the owner's share or the total raises ERpcError (a server error) with a
// text in the session's language naming the limit. Thread-safe.
class TRpcAnswerBudget
{
public:
    void setTotal(qint64 bytes);
    qint64 total() const;

    void take(const QString &owner, qint64 bytes);
    void give(const QString &owner, qint64 bytes);

    qint64 held() const;
    qint64 heldBy(const QString &owner) const;

private:
    mutable std::mutex m_mutex;
    qint64 m_total = DefaultAnswersMemoryTotal;
    qint64 m_held = 0;
    QHash<QString, qint64> m_byOwner;
};

// What one answer holds of the budget: taken as the answer grows, given back all at once when the
// charge goes (the answer sent or dropped). Without a budget it counts nothing. Used by one thread
// at a time.
class TRpcAnswerCharge
{
public:
    TRpcAnswerCharge(TRpcAnswerBudget *budget, QString owner) : m_budget(budget), m_owner(std::move(owner)) {}
    ~TRpcAnswerCharge();
    TRpcAnswerCharge(const TRpcAnswerCharge &) = delete;
    TRpcAnswerCharge &operator=(const TRpcAnswerCharge &) = delete;

    // Takes that many bytes more.
    void take(qint64 bytes);
    // Takes what the charge lacks of that many bytes.
    void takeUpTo(qint64 bytes);
    qint64 held() const { return m_held; }

private:
    TRpcAnswerBudget *m_budget;
    QString m_owner;
    qint64 m_held = 0;
};

} // namespace rpc
