/*
 * Counts the bytes that answers in progress hold, per owner and in total, and lets a charge pass,
 * wait or fail by that count. A TRpcAnswerCharge opens an entry at construction, sends its growth
 * through take() and finish(), and closes the entry in its destructor. One mutex guards the
 * counts, and one condition variable wakes waiting charges, which then judge their case again. An
 * owner's Held is the sum of its answers' Held and m_held the sum over owners, so the three change
 * together.
 */
#include "rpc/RpcShares.h"

#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "rpc/RpcError.h"

#include <algorithm>

namespace rpc {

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

namespace {

ERpcError PastShareError(const TShareCheck &check, qint64 total)
{
    return ERpcError(TRpcErrorCode::ServerException,
                     SvrText(TSvrText::TheAnswerWasNotSentThe, check.Share, total, check.Holders));
}

ERpcError PastTotalError(const TShareCheck &check, qint64 total)
{
    return ERpcError(TRpcErrorCode::ServerException, SvrText(TSvrText::TheAnswerWasNotSentThe2, check.AllMay, total));
}

} // namespace

void TRpcAnswerBudget::setStopSignal(TStopSignal *signal)
{
    // Registered outside the budget's lock: the wake takes it.
    TStopSignal::TWaker waker;
    if (signal)
        waker = signal->onRaise([this] {
            // Taking the mutex first closes a gap: a take() that saw the signal not raised holds
            // it until it waits, so this notification cannot slip in between.
            const std::lock_guard lock(m_mutex);
            m_changed.notify_all();
        });
    const std::lock_guard lock(m_mutex);
    m_stop = signal;
    // The previous waker ends up in the local, which is declared before the lock and so destroyed
    // after the mutex is released.
    std::swap(m_stopWaker, waker);
}

void TRpcAnswerBudget::setWaitLimit(std::function<int()> milliseconds)
{
    const std::lock_guard lock(m_mutex);
    m_waitLimit = std::move(milliseconds);
}

QDeadlineTimer TRpcAnswerBudget::waitDeadline() const
{
    std::function<int()> limit;
    {
        const std::lock_guard lock(m_mutex);
        limit = m_waitLimit;
    }
    // With a deadline already past, take() still accepts a charge that fits, but its first wait
    // times out and refuses.
    if (!limit)
        return QDeadlineTimer(0);
    const int milliseconds = limit();
    return milliseconds > 0 ? QDeadlineTimer(milliseconds) : QDeadlineTimer(QDeadlineTimer::Forever);
}

quint64 TRpcAnswerBudget::open(const QString &owner)
{
    const std::lock_guard lock(m_mutex);
    // Numbers grow across all owners, so a smaller key in an owner's map means an earlier start.
    const quint64 answer = m_nextAnswer++;
    m_owners[owner].Answers.emplace(answer, TAnswer{});
    return answer;
}

int TRpcAnswerBudget::otherHolders(const QString &name) const
{
    return int(std::count_if(m_owners.cbegin(), m_owners.cend(),
                             [&](const auto &owner) { return owner.second.Held > 0 && owner.first != name; }));
}

// Runs under the mutex. Zeroing the answer's count lets close() call this again after the answer
// gave way without subtracting twice.
void TRpcAnswerBudget::giveBack(TOwner &owner, TAnswer &answer)
{
    owner.Held -= answer.Held;
    m_held -= answer.Held;
    answer.Held = 0;
}

void TRpcAnswerBudget::take(const QString &ownerName, quint64 answerId, qint64 bytes, const QDeadlineTimer &deadline)
{
    if (bytes <= 0)
        return;
    std::unique_lock lock(m_mutex);
    TOwner &owner = m_owners[ownerName];
    TAnswer &answer = owner.Answers[answerId];
    // A waiting answer that stops waiting may let later ones of its owner go on.
    struct TWaitEnd
    {
        TAnswer &Answer;
        std::condition_variable &Changed;
        // Runs on return and on throw, still under the mutex because waitEnd is declared after
        // lock. Waiting stays set across wake-ups until then, so later answers stay behind.
        ~TWaitEnd()
        {
            if (Answer.Waiting) {
                Answer.Waiting = false;
                Changed.notify_all();
            }
        }
    } waitEnd{answer, m_changed};
    for (;;) {
        if (answer.GaveWay)
            throw PastShareError(answer.Check, m_total);
        const TShareCheck check = CheckShare(m_total, m_held, otherHolders(ownerName), owner.Held, bytes);
        if (check.Verdict == TShareCheck::PastTotal)
            throw PastTotalError(check, m_total);
        // Past the share alone: no turn helps.
        if (check.Verdict == TShareCheck::PastShare && answer.Held + bytes > check.Share)
            throw PastShareError(check, m_total);
        bool earlierHolds = false;
        bool earlierWaits = false;
        std::map<quint64, TAnswer>::reverse_iterator latestBuilding = owner.Answers.rend();
        for (auto it = owner.Answers.begin(); it != owner.Answers.end(); ++it) {
            if (it->first < answerId) {
                earlierHolds = earlierHolds || it->second.Held > 0;
                earlierWaits = earlierWaits || it->second.Waiting;
            }
        }
        for (auto it = owner.Answers.rbegin(); it != owner.Answers.rend() && it->first > answerId; ++it) {
            if (it->second.Held > 0 && !it->second.Built) {
                latestBuilding = it;
                break;
            }
        }
        // Even a charge that fits waits behind an earlier waiting answer; otherwise small later
        // charges could keep using up the room it waits for.
        if (check.Verdict == TShareCheck::Accepted && !earlierWaits) {
            owner.Held += bytes;
            m_held += bytes;
            answer.Held += bytes;
            return;
        }
        // Say the share is 100, answer 1 holds 60 and answer 2, still being built, holds 30.
        // Answer 1 asks for 20 and would reach 110, so answer 2 gives back its 30; the next pass
        // finds 60 + 20 = 80 and accepts.
        if (check.Verdict == TShareCheck::PastShare && !earlierHolds && latestBuilding != owner.Answers.rend()) {
            // The earliest answer holding memory: the latest one still being built gives way.
            latestBuilding->second.GaveWay = true;
            latestBuilding->second.Check = check;
            giveBack(owner, latestBuilding->second);
            // The answer that gave way may itself be waiting in take(); it must wake to raise its
            // refusal.
            m_changed.notify_all();
            continue;
        }
        // Its turn has not come: earlier answers hold the room, or wait for it first.
        if (m_stop && m_stop->raised())
            throw ERpcError(TRpcErrorCode::ServerException, SvrText(TSvrText::TheServerIsStoppingTheAnswer));
        answer.Waiting = true;
        if (deadline.isForever()) {
            m_changed.wait(lock);
        } else if (m_changed.wait_until(lock, deadline.deadline<std::chrono::steady_clock>())
                   == std::cv_status::timeout) {
            throw PastShareError(CheckShare(m_total, m_held, otherHolders(ownerName), owner.Held, bytes), m_total);
        }
    }
}

void TRpcAnswerBudget::finish(const QString &ownerName, quint64 answerId)
{
    const std::lock_guard lock(m_mutex);
    TAnswer &answer = m_owners[ownerName].Answers[answerId];
    // Needed although take() checks too: a final charge of nothing new returns early and would
    // miss that the answer gave way.
    if (answer.GaveWay)
        throw PastShareError(answer.Check, m_total);
    answer.Built = true;
}

void TRpcAnswerBudget::close(const QString &ownerName, quint64 answerId)
{
    const std::lock_guard lock(m_mutex);
    const auto owner = m_owners.find(ownerName);
    if (owner == m_owners.end())
        return;
    const auto answer = owner->second.Answers.find(answerId);
    if (answer != owner->second.Answers.end()) {
        giveBack(owner->second, answer->second);
        owner->second.Answers.erase(answer);
    }
    // An owner's entry goes only with its last answer, so the references a waiting take() holds
    // into it stay valid.
    if (owner->second.Answers.empty())
        m_owners.erase(owner);
    m_changed.notify_all();
}

qint64 TRpcAnswerBudget::held() const
{
    const std::lock_guard lock(m_mutex);
    return m_held;
}

qint64 TRpcAnswerBudget::heldBy(const QString &owner) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_owners.find(owner);
    return found == m_owners.cend() ? 0 : found->second.Held;
}

int TRpcAnswerBudget::waitingOf(const QString &owner) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_owners.find(owner);
    if (found == m_owners.cend())
        return 0;
    return int(std::count_if(found->second.Answers.cbegin(), found->second.Answers.cend(),
                             [](const auto &answer) { return answer.second.Waiting; }));
}

TRpcAnswerCharge::TRpcAnswerCharge(TRpcAnswerBudget *budget, QString owner)
    : m_budget(budget),
      m_owner(std::move(owner))
{
    if (m_budget) {
        m_deadline = m_budget->waitDeadline();
        m_answer = m_budget->open(m_owner);
    }
}

TRpcAnswerCharge::~TRpcAnswerCharge()
{
    if (m_budget)
        m_budget->close(m_owner, m_answer);
}

void TRpcAnswerCharge::take(qint64 bytes)
{
    if (bytes <= 0)
        return;
    if (m_budget)
        m_budget->take(m_owner, m_answer, bytes, m_deadline);
    m_held += bytes;
}

void TRpcAnswerCharge::takeUpTo(qint64 bytes)
{
    // With 300 held, 500 charges 200 more; 250 gives -50, which take() ignores, so the charge does
    // not shrink.
    take(bytes - m_held);
}

void TRpcAnswerCharge::finish(qint64 bytes)
{
    // The mutex is free between the two calls, so the answer can still give way there; the
    // budget's finish() then raises the refusal.
    takeUpTo(bytes);
    if (m_budget)
        m_budget->finish(m_owner, m_answer);
}

} // namespace rpc
