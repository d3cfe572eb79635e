// The answers of one user take turns in the user's share of the answers' memory by their start:
// a later answer that would pass the share waits for the earlier ones, the earliest never waits
// for a later one (the latest still being built gives way), an answer past the share alone is
// refused at once, a wait ends at its limit with the refusal, and other users' answers never wait
// for the user's. Ordering is shown by the budget's own states (who waits, who holds), never by
// the clock.

#include "rpc/RpcError.h"
#include "rpc/RpcShares.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using vhtest::WaitUntil;

namespace {

// Alone, a user may hold half of it: 500.
constexpr qint64 kTotal = 1000;
constexpr qint64 kShare = 500;
// Long enough never to end in these tests unless a test means it to.
constexpr int kLongWaitMs = 60000;

const QString kUser = QStringLiteral("user");
const QString kOther = QStringLiteral("other");

bool IsShareRefusal(const QString &message)
{
    return message.contains(QStringLiteral("would pass the user's share"));
}

// The refusal a charge raises, or an empty text.
template <typename Call>
QString RefusalOf(Call &&call)
{
    try {
        call();
    } catch (const ERpcError &e) {
        return e.message();
    }
    return {};
}

bool IsStopRefusal(const QString &message)
{
    return message.contains(QStringLiteral("The server is stopping"));
}

class RpcAnswerTurns : public ::testing::Test
{
protected:
    RpcAnswerTurns()
    {
        m_budget.setTotal(kTotal);
        m_budget.setWaitLimit([] { return kLongWaitMs; });
    }

    std::unique_ptr<rpc::TRpcAnswerCharge> start(const QString &owner = kUser)
    {
        return std::make_unique<rpc::TRpcAnswerCharge>(&m_budget, owner);
    }

    rpc::TRpcAnswerBudget m_budget;
};

// Answers of one user that each fit but not all together: the first is held (as while it is sent)
// until all the others wait; then each is built, in the order they started, and none is refused.
TEST_F(RpcAnswerTurns, AnswersThatEachFitAreBuiltInTurn)
{
    const struct
    {
        const char *what;
        int answers;
        qint64 size;
    } cases[] = {
        {"two answers", 2, 400},
        {"eight answers", 8, 300},
        {"eight answers each the whole share", 8, kShare},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto first = start();
        first->finish(c.size);
        std::mutex mutex;
        std::vector<int> built;
        std::vector<QString> refusals;
        std::vector<std::thread> threads;
        for (int i = 1; i < c.answers; ++i) {
            auto charge = start();
            threads.emplace_back([&, i, charge = std::move(charge)]() mutable {
                const QString refusal = RefusalOf([&] { charge->finish(c.size); });
                {
                    const std::lock_guard lock(mutex);
                    (refusal.isEmpty() ? built.push_back(i) : refusals.push_back(refusal));
                }
                charge.reset(); // sent
            });
            // The next starts once this one waits: their starts are their order.
            ASSERT_TRUE(WaitUntil([&] { return m_budget.waitingOf(kUser) == i; }));
        }
        EXPECT_EQ(m_budget.heldBy(kUser), c.size) << "the waiting answers hold nothing yet";
        first.reset();
        for (std::thread &thread : threads)
            thread.join();
        std::vector<int> inOrder;
        for (int i = 1; i < c.answers; ++i)
            inOrder.push_back(i);
        EXPECT_EQ(built, inOrder);
        EXPECT_TRUE(refusals.empty()) << refusals.front().toStdString();
        EXPECT_EQ(m_budget.held(), 0);
    }
}

// Past the share alone no turn helps: refused at once, whatever the user's other answers hold.
TEST_F(RpcAnswerTurns, AnAnswerPastTheShareAloneIsRefusedAtOnce)
{
    const struct
    {
        const char *what;
        qint64 othersHold;
        qint64 size;
    } cases[] = {
        {"the user's only answer", 0, kShare + 1},
        {"beside an earlier answer of the user", 100, kShare + 1},
        {"grown past the share beside an earlier one", 300, kShare + 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto earlier = start();
        earlier->take(c.othersHold);
        auto answer = start();
        answer->take(std::min(c.size, kShare - c.othersHold));
        const QString refusal = RefusalOf([&] { answer->takeUpTo(c.size); });
        EXPECT_TRUE(IsShareRefusal(refusal)) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QStringLiteral("%1 bytes").arg(kShare))) << refusal.toStdString();
        EXPECT_EQ(m_budget.waitingOf(kUser), 0);
        EXPECT_EQ(m_budget.heldBy(kUser), c.othersHold + std::min(c.size, kShare - c.othersHold));
    }
    EXPECT_EQ(m_budget.held(), 0);
}

// The earliest answer never waits for a later one still being built: the latest of those gives
// way, its memory counted free at once, and it is refused at its next charge and when it would be
// sent; answers between keep theirs while the earliest fits.
TEST_F(RpcAnswerTurns, TheEarliestGoesOnAndTheLatestGivesWay)
{
    auto earliest = start();
    auto middle = start();
    auto latest = start();
    earliest->take(100);
    middle->take(100);
    latest->take(250);
    earliest->take(100); // 550 would pass the share: the latest gives way, the middle stays
    EXPECT_EQ(m_budget.heldBy(kUser), 300);
    EXPECT_TRUE(IsShareRefusal(RefusalOf([&] { latest->take(1); })));
    EXPECT_TRUE(IsShareRefusal(RefusalOf([&] { latest->finish(250); })));
    earliest->take(250); // 550 again: the middle gives way too
    EXPECT_EQ(m_budget.heldBy(kUser), 450);
    EXPECT_TRUE(IsShareRefusal(RefusalOf([&] { middle->finish(100); })));
    EXPECT_EQ(RefusalOf([&] { earliest->finish(kShare); }), QString());
    EXPECT_EQ(m_budget.heldBy(kUser), kShare);
    latest.reset();
    middle.reset();
    EXPECT_EQ(m_budget.heldBy(kUser), kShare) << "what gave way is not given back twice";
}

// A later answer waiting for its turn holds memory too: when the earliest needs it, the waiting
// answer gives way and is refused rather than the earliest waiting for it.
TEST_F(RpcAnswerTurns, AWaitingLaterAnswerGivesWayToTheEarliest)
{
    auto earliest = start();
    auto later = start();
    earliest->take(200);
    later->take(200);
    QString refusal;
    std::thread waiting([&] { refusal = RefusalOf([&] { later->take(200); }); });
    ASSERT_TRUE(WaitUntil([&] { return m_budget.waitingOf(kUser) == 1; }));
    earliest->take(200);
    waiting.join();
    EXPECT_TRUE(IsShareRefusal(refusal)) << refusal.toStdString();
    EXPECT_EQ(m_budget.heldBy(kUser), 400);
}

// An answer already built is being sent and cannot give way: an earliest answer that would pass
// the share beside it waits until it has been sent.
TEST_F(RpcAnswerTurns, TheEarliestWaitsOnlyForAnswersBeingSent)
{
    auto earliest = start();
    auto later = start();
    earliest->take(100);
    later->finish(300);
    QString refusal = QStringLiteral("not yet");
    std::thread growing([&] { refusal = RefusalOf([&] { earliest->take(200); }); });
    ASSERT_TRUE(WaitUntil([&] { return m_budget.waitingOf(kUser) == 1; }));
    EXPECT_EQ(m_budget.heldBy(kUser), 400);
    later.reset(); // sent
    growing.join();
    EXPECT_EQ(refusal, QString());
    EXPECT_EQ(m_budget.heldBy(kUser), 300);
}

// A wait ends at the answer's limit, counted from its start, with the refusal; without a limit
// set the answer does not wait at all.
TEST_F(RpcAnswerTurns, AWaitEndsAtItsLimitWithTheRefusal)
{
    const struct
    {
        const char *what;
        std::function<int()> limit;
    } cases[] = {
        {"a short limit", [] { return 1; }},
        {"no limit set: no wait", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        m_budget.setWaitLimit(c.limit);
        auto earlier = start();
        earlier->finish(400);
        auto later = start();
        const QString refusal = RefusalOf([&] { later->take(200); });
        EXPECT_TRUE(IsShareRefusal(refusal)) << refusal.toStdString();
        EXPECT_EQ(m_budget.waitingOf(kUser), 0);
        EXPECT_EQ(m_budget.heldBy(kUser), 400);
    }
}

// While one user's answers wait for their turns, another user's answer is taken or refused at
// once by the share rule, as if the first user's answers did not wait.
TEST_F(RpcAnswerTurns, AnotherUsersAnswerDoesNotWait)
{
    auto earlier = start();
    earlier->finish(400);
    auto later = start();
    QString refusal = QStringLiteral("not yet");
    std::thread waiting([&] { refusal = RefusalOf([&] { later->take(200); }); });
    ASSERT_TRUE(WaitUntil([&] { return m_budget.waitingOf(kUser) == 1; }));

    // Two users hold some: the room of a third (333) stays free, and the other user's second
    // answer would leave less of it than its own first gives back.
    auto other = start(kOther);
    EXPECT_EQ(RefusalOf([&] { other->take(200); }), QString());
    auto otherMore = start(kOther);
    const QString pastTotal = RefusalOf([&] { otherMore->take(300); });
    EXPECT_TRUE(pastTotal.contains(QStringLiteral("for all users would pass"))) << pastTotal.toStdString();
    EXPECT_EQ(m_budget.waitingOf(kOther), 0);
    other.reset();

    earlier.reset();
    waiting.join();
    EXPECT_EQ(refusal, QString());
}

// Eight answers of one user growing at once in small steps, each within the share alone (the
// answers of one user over the wire): the user never holds more than the share, no answer waits
// for ever, the earliest is always built, and every other one is built or refused with the share
// named. (Before turns, all of them could be refused.)
TEST_F(RpcAnswerTurns, AnswersGrowingAtOnceEndAndTheEarliestIsBuilt)
{
    constexpr int kAnswers = 8;
    constexpr qint64 kSize = 300;
    constexpr qint64 kStep = 10;
    std::atomic<qint64> mostHeld = 0;
    std::vector<QString> refusals(kAnswers, QStringLiteral("not ended"));
    std::vector<std::unique_ptr<rpc::TRpcAnswerCharge>> charges;
    for (int i = 0; i < kAnswers; ++i)
        charges.push_back(start());
    std::vector<std::thread> threads;
    for (int i = 0; i < kAnswers; ++i) {
        threads.emplace_back([&, i] {
            refusals[i] = RefusalOf([&] {
                for (qint64 size = kStep; size <= kSize; size += kStep) {
                    charges[i]->takeUpTo(size);
                    const qint64 held = m_budget.heldBy(kUser);
                    for (qint64 most = mostHeld.load(); held > most && !mostHeld.compare_exchange_weak(most, held);) {}
                }
                charges[i]->finish(kSize);
            });
            charges[i].reset();
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_LE(mostHeld.load(), kShare);
    EXPECT_EQ(refusals[0], QString()) << "the earliest";
    for (int i = 1; i < kAnswers; ++i)
        EXPECT_TRUE(refusals[i].isEmpty() || IsShareRefusal(refusals[i])) << i << refusals[i].toStdString();
    EXPECT_EQ(m_budget.held(), 0);
}

// The server's stop signal ends an answer's wait for its turn at once, with the stopping text,
// instead of the wait's limit; an answer that would wait once it is raised does not wait.
TEST_F(RpcAnswerTurns, TheServersStopEndsAWaitForATurn)
{
    TStopSignal stop;
    m_budget.setStopSignal(&stop);
    auto first = start();
    first->take(kShare);
    QString refusal;
    std::thread later([&] {
        auto second = start();
        refusal = RefusalOf([&] { second->take(1); });
    });
    ASSERT_TRUE(WaitUntil([&] { return m_budget.waitingOf(kUser) == 1; }));
    stop.raise();
    later.join();
    EXPECT_TRUE(IsStopRefusal(refusal)) << refusal.toStdString();
    auto third = start();
    EXPECT_TRUE(IsStopRefusal(RefusalOf([&] { third->take(1); }))) << "an answer that comes to wait after the raise";
    m_budget.setStopSignal(nullptr);
}

} // namespace
