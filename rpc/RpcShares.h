#pragma once

// How the users of the server share what all sessions take from one total: the memory of the
// answers being built and sent (TRpcAnswerBudget, here) and the unused rpc.putPart parts
// (RpcPartBudget.h). An owner is a text naming whose sessions hold their charges together
// (TRpcSession::owner). The rule is the server's one share rule (CheckShare, core/Owner_Turns.h):
// whatever the holders do, room stays for one more owner, so that a newcomer (the administrator,
// while others hold all they may) always finds some of the total free.

#include "core/Owner_Turns.h"
#include "core/Server_Limits.h"
#include "core/Server_Stop.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QString>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace rpc {

// 1 GiB: the answers all sessions may be building and sending at once.
inline constexpr qint64 DefaultAnswersMemoryTotal = ServerLimitDefault(TServerLimit::MaxAnswerMemory);

// The memory of the answers being built and sent, in bytes, shared by owners (see the top). An
// answer opens its place in the budget when it starts, charges it as its text grows, says when it
// has been built, and gives its charge back when it has been sent or dropped (TRpcAnswerCharge
// does all of that). A charge past the owner's share or the total raises ERpcError (a server
// error) with a text in the session's language naming the limit. Thread-safe.
//
// The answers of one owner charge one share together and take turns in it by their start: an
// answer that would pass the share while earlier answers of its owner hold some of it waits, up to
// the wait limit counted from its start, for them to be sent or to give way, and is refused past
// that limit; while an earlier answer waits, a later one of the same owner waits behind it. The
// earliest answer holding memory never waits for a later one: where it would pass the share, the
// latest answer still being built gives way (it is refused at its next charge, and its memory is
// counted free at once), and so on until the earliest fits. Answers already built and being sent
// never give way; an earliest answer that would pass the share only beside those waits for them to
// be sent. An answer that alone passes the share, or a charge past what all owners may hold, is
// refused at once as ever. Every wait points at an earlier answer of the same owner, so none goes
// round in a circle, and one owner's answers never wait for another owner's.
class TRpcAnswerBudget
{
public:
    void setTotal(qint64 bytes);
    qint64 total() const;
    // How long an answer may wait for its turn, counted from its start, in milliseconds: asked at
    // each start (0 or less: as long as it takes). Without one, an answer that would pass its
    // share is refused at once.
    void setWaitLimit(std::function<int()> milliseconds);
    // The server's stop signal: once raised, an answer waiting for its turn, or about to, is
    // refused with the server's stopping text. None: waits end only by their time.
    void setStopSignal(TStopSignal *signal);

    // An answer of the owner starts: its place in the owner's turns.
    quint64 open(const QString &owner);
    // The answer grows by that many bytes; waits for its turn until the deadline (see the top).
    void take(const QString &owner, quint64 answer, qint64 bytes, const QDeadlineTimer &deadline);
    // The answer has been built: it takes no more and never gives way. Raises the refusal when it
    // gave way before.
    void finish(const QString &owner, quint64 answer);
    // The answer has been sent or dropped: what it holds is given back.
    void close(const QString &owner, quint64 answer);
    // When an answer that starts now stops waiting.
    QDeadlineTimer waitDeadline() const;

    qint64 held() const;
    qint64 heldBy(const QString &owner) const;
    // The owner's answers waiting for their turn.
    int waitingOf(const QString &owner) const;

private:
    struct TAnswer
    {
        qint64 Held = 0;
        bool Built = false;
        bool Waiting = false;
        // Refused: the answer gave way to an earlier one, and the rule's figures then.
        bool GaveWay = false;
        TShareCheck Check;
    };
    struct TOwner
    {
        qint64 Held = 0;
        std::map<quint64, TAnswer> Answers; // by their start
    };
    // The owners holding some, besides the one named.
    int otherHolders(const QString &owner) const;
    void giveBack(TOwner &owner, TAnswer &answer);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_total = DefaultAnswersMemoryTotal;
    qint64 m_held = 0;
    quint64 m_nextAnswer = 1;
    std::function<int()> m_waitLimit;
    std::map<QString, TOwner> m_owners; // whose elements stay where they are while answers wait
    TStopSignal *m_stop = nullptr; // under m_mutex
    TStopSignal::TWaker m_stopWaker;
};

// What one answer holds of the budget: its place in its owner's turns from its construction (the
// answer's start), taken as the answer grows, given back all at once when the charge goes (the
// answer sent or dropped). Without a budget it counts nothing. Used by one thread at a time.
class TRpcAnswerCharge
{
public:
    TRpcAnswerCharge(TRpcAnswerBudget *budget, QString owner);
    ~TRpcAnswerCharge();
    TRpcAnswerCharge(const TRpcAnswerCharge &) = delete;
    TRpcAnswerCharge &operator=(const TRpcAnswerCharge &) = delete;

    // Takes that many bytes more; may wait for the answer's turn, and raises the refusal.
    void take(qint64 bytes);
    // Takes what the charge lacks of that many bytes.
    void takeUpTo(qint64 bytes);
    // The answer is built at that many bytes: takes what it lacks and marks it built, after which
    // it never gives way. Raises the refusal when the answer gave way before.
    void finish(qint64 bytes);
    qint64 held() const { return m_held; }

private:
    TRpcAnswerBudget *m_budget;
    QString m_owner;
    quint64 m_answer = 0;
    QDeadlineTimer m_deadline;
    qint64 m_held = 0;
};

} // namespace rpc
