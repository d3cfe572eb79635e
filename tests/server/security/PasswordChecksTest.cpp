// The threads of password checks: how many checks run at once, and the turns of addresses.

#include "core/Exception.h"
#include "db/DbConnection.h"
#include "rpc/RpcClientAddress.h"
#include "server/security/PasswordChecks.h"

#include <QScopeGuard>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

void WaitForWaitingChecks(int count)
{
    while (PasswordChecksWaiting() != count)
        std::this_thread::yield();
}

// Checks each waiting on the release, run from threads of their own as sessions would.
class HeldChecks
{
public:
    HeldChecks() : m_released(m_release.get_future().share()) {}
    ~HeldChecks()
    {
        release();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    // A check from the address that records its label when it runs and then waits for the release.
    void add(const QString &address, const QString &label)
    {
        m_threads.emplace_back([this, address, label] {
            RunPasswordCheck(address, [this, label] {
                {
                    const std::lock_guard lock(m_mutex);
                    m_order.append(label);
                    m_running += 1;
                    m_runningChanged.notify_all();
                }
                m_released.wait();
                return true;
            });
        });
    }

    void waitUntilRunning(int count)
    {
        std::unique_lock lock(m_mutex);
        m_runningChanged.wait(lock, [&] { return m_running == count; });
    }

    void release()
    {
        if (!m_releasedOnce.exchange(true))
            m_release.set_value();
    }

    QStringList order()
    {
        const std::lock_guard lock(m_mutex);
        return m_order;
    }

    int running()
    {
        const std::lock_guard lock(m_mutex);
        return m_running;
    }

private:
    std::promise<void> m_release;
    std::shared_future<void> m_released;
    std::atomic<bool> m_releasedOnce{false};
    std::mutex m_mutex;
    std::condition_variable m_runningChanged;
    QStringList m_order;
    int m_running = 0;
    std::vector<std::thread> m_threads;
};

// Checks queued one after another from threads of their own, each recording its label when it
// runs. Made before the held checks it waits behind, so that it goes after their release.
class QueuedChecks
{
public:
    QueuedChecks() = default;
    ~QueuedChecks() { join(); }
    QueuedChecks(const QueuedChecks &) = delete;
    QueuedChecks &operator=(const QueuedChecks &) = delete;

    // Queues a check from the address and waits until it is in the line.
    void queue(const QString &address, const QString &label)
    {
        m_callers.emplace_back([this, address, label] {
            RunPasswordCheck(address, [this, label] {
                const std::lock_guard lock(m_mutex);
                m_order.append(label);
                return true;
            });
        });
        WaitForWaitingChecks(++m_queued);
    }

    // Once every check has run: their labels in the order they ran.
    QStringList order()
    {
        join();
        const std::lock_guard lock(m_mutex);
        return m_order;
    }

private:
    void join()
    {
        for (std::thread &caller : m_callers)
            if (caller.joinable())
                caller.join();
    }

    std::mutex m_mutex;
    QStringList m_order;
    int m_queued = 0;
    std::vector<std::thread> m_callers;
};

// While its threads are busy, further checks wait: no more run at once than the bound.
TEST(PasswordChecksTest, RunsAtMostItsThreadsChecksAtOnce)
{
    SetPasswordCheckThreads(2);
    const auto restore = qScopeGuard([] { SetPasswordCheckThreads(0); });
    HeldChecks checks;
    for (int i = 0; i < 5; ++i)
        checks.add(U("10.0.0.%1").arg(i), QString::number(i));
    checks.waitUntilRunning(2);
    WaitForWaitingChecks(3);
    EXPECT_EQ(checks.running(), 2);
    checks.release();
}

// With the one thread held, many checks queued from one address and then one from another: once
// the thread is free, the other address's check is the second served, before the rest of the
// first address's, which keep their order. IPv6 addresses of one /64 network are one address
// (each "a" check from an address of its own in it), one of another network another.
TEST(PasswordChecksTest, ServesAddressesInTurn)
{
    struct Case
    {
        const char *first; // "%1": the check's number
        const char *other;
    };
    const Case cases[] = {
        {"10.0.0.1", "10.0.0.2"},
        {"2001:db8:1:2::%1", "2001:db8:1:3::1"},
        {"::ffff:10.0.0.1", "10.0.0.2"},
    };
    SetPasswordCheckThreads(1);
    const auto restore = qScopeGuard([] { SetPasswordCheckThreads(0); });
    for (const Case &c : cases) {
        QueuedChecks checks;
        HeldChecks hold;
        hold.add(U("10.0.0.9"), U("hold"));
        hold.waitUntilRunning(1);
        for (int i = 0; i < 6; ++i) {
            const QString first = U(c.first);
            checks.queue(first.contains(u'%') ? first.arg(i + 1) : first, U("a%1").arg(i));
        }
        checks.queue(U(c.other), U("b"));
        hold.release();
        const QStringList order = checks.order();
        EXPECT_EQ(order.join(u' '), U("a0 b a1 a2 a3 a4 a5")) << c.first;
    }
}

// Checks of many addresses waiting, one from each, then one from an address where a user logged
// in lately: once the one thread is free, the known address's check goes first, ahead of a whole
// round of the unknown ones (the administrator at his workstation while addresses rotate).
TEST(PasswordChecksTest, AnAddressWhereAUserLoggedInLatelyGoesAhead)
{
    SetPasswordCheckThreads(1);
    const auto restore = qScopeGuard([] {
        SetPasswordCheckThreads(0);
        ForgetLoginAddresses();
    });
    NoteLoginFrom(U("10.0.1.1"));
    QueuedChecks checks;
    HeldChecks hold;
    hold.add(U("10.0.0.9"), U("hold"));
    hold.waitUntilRunning(1);
    for (int i = 0; i < 5; ++i)
        checks.queue(U("10.0.2.%1").arg(i + 1), U("u%1").arg(i));
    checks.queue(U("10.0.1.1"), U("known"));
    hold.release();
    const QStringList order = checks.order();
    EXPECT_EQ(order.join(u' '), U("known u0 u1 u2 u3 u4"));
}

// Of addresses where users logged in lately, the one whose checks ran least lately goes first:
// colleagues logging in again and again from their workstations, each checked before, wait behind
// the administrator who logs in now and then, though their checks came first.
TEST(PasswordChecksTest, OfKnownAddressesTheOneThatUsedLeastLatelyGoesFirst)
{
    SetPasswordCheckThreads(1);
    const auto restore = qScopeGuard([] {
        SetPasswordCheckThreads(0);
        ForgetLoginAddresses();
    });
    const QStringList colleagues = {U("10.0.4.1"), U("10.0.4.2")};
    const QString administrator = U("10.0.4.9");
    for (const QString &address : colleagues + QStringList{administrator})
        NoteLoginFrom(address);
    for (const QString &address : colleagues)
        for (int i = 0; i < 3; ++i)
            RunPasswordCheck(address, [] { return true; });
    QueuedChecks checks;
    HeldChecks hold;
    hold.add(U("10.0.0.9"), U("hold"));
    hold.waitUntilRunning(1);
    checks.queue(colleagues[0], U("c0"));
    checks.queue(colleagues[1], U("c1"));
    checks.queue(administrator, U("admin"));
    hold.release();
    const QStringList order = checks.order();
    ASSERT_EQ(order.size(), 3);
    EXPECT_EQ(order.first(), U("admin"));
}

// The caller gets the check's result, or what it raised.
TEST(PasswordChecksTest, GivesTheCallerTheResultOrTheError)
{
    EXPECT_TRUE(RunPasswordCheck(U("10.0.0.1"), [] { return true; }));
    EXPECT_FALSE(RunPasswordCheck(U("10.0.0.1"), [] { return false; }));
    EXPECT_THROW(RunPasswordCheck(U("10.0.0.1"), []() -> bool { throw std::runtime_error("no hash"); }),
                 std::runtime_error);
}

// When the server stops, the checks waiting for a thread end at once with the stopping text (a
// login under a flood of tries does not hold the stop for their hashes), the one running
// finishes, a new check is refused without a turn; started again, checks run as before.
TEST(PasswordChecksTest, AStopEndsTheWaitingChecksAtOnce)
{
    SetPasswordCheckThreads(1);
    const auto restore = qScopeGuard([] {
        StopPasswordChecks(false);
        SetPasswordCheckThreads(0);
    });
    HeldChecks hold;
    hold.add(U("10.0.0.9"), U("hold"));
    hold.waitUntilRunning(1);
    std::vector<std::future<QString>> waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(std::async(std::launch::async, [i] {
            try {
                RunPasswordCheck(U("10.0.3.%1").arg(i + 1), [] { return true; });
                return U("ran");
            } catch (const Exception &e) {
                return e.message();
            }
        }));
        WaitForWaitingChecks(i + 1);
    }
    StopPasswordChecks(true);
    for (std::future<QString> &result : waiting)
        EXPECT_EQ(result.get(), ServerStoppingText());
    EXPECT_EQ(PasswordChecksWaiting(), 0);
    EXPECT_THROW(RunPasswordCheck(U("10.0.0.1"), [] { return true; }), Exception);
    EXPECT_EQ(hold.running(), 1); // the running check is not cut short
    hold.release();
    StopPasswordChecks(false);
    EXPECT_TRUE(RunPasswordCheck(U("10.0.0.1"), [] { return true; }));
}

} // namespace
