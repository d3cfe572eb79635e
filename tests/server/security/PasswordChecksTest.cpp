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

// The account of the checks whose account plays no part.
const QString kAccount = QStringLiteral("db/clerk");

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
            RunPasswordCheck(address, kAccount, [this, label] {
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

    // Queues a check of the account from the address and waits until it is in the line.
    void queue(const QString &address, const QString &label, const QString &account = kAccount)
    {
        m_callers.emplace_back([this, address, account, label] {
            RunPasswordCheck(address, account, [this, label] {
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
            RunPasswordCheck(address, kAccount, [] { return true; });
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

// Of one address's checks, the accounts take turns too: behind the address of an office, one
// account's burst (a program logging in its sessions) holds another account's check back for one
// check at most, and an account that logged in lately from the address (the administrator at his
// workstation) goes ahead of the others' there, of such accounts the one whose checks ran least
// lately first; an account known at another address only is not ahead. Each case on an address of
// its own.
TEST(PasswordChecksTest, OfOneAddressAccountsTakeTurnsAndOneThatLoggedInFromItLatelyGoesAhead)
{
    struct Case
    {
        const char *name;
        const char *checkedBefore; // accounts whose checks ran before, one after another
        int burst; // checks of the account "a" queued first
        const char *others; // then one check of each of these accounts, in order
        const char *knownHere; // accounts that logged in lately from the address
        const char *knownElsewhere; // accounts that logged in lately from another address only
        const char *first; // the labels of the checks served first, in order
    };
    const Case cases[] = {
        {"a burst and another account's one", "", 32, "b", "", "", "a0 b a1 a2"},
        {"three accounts", "", 3, "b c", "", "", "a0 b c a1 a2"},
        {"an account that logged in from the address", "", 8, "c b", "b", "", "b a0 c a1"},
        {"of known accounts the one that used least", "a a a", 4, "b", "a b", "", "b a0 a1"},
        {"an account known at another address", "", 4, "b", "", "b", "a0 b a1 a2"},
    };
    SetPasswordCheckThreads(1);
    const auto restore = qScopeGuard([] {
        SetPasswordCheckThreads(0);
        ForgetLoginAddresses();
    });
    const auto accountOf = [](const QString &label) { return U("db/%1").arg(label.at(0)); };
    const auto labels = [](const char *text) { return U(text).split(u' ', Qt::SkipEmptyParts); };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ForgetLoginAddresses();
        const QString address = U("10.0.6.%1").arg(++number);
        for (const QString &before : labels(c.checkedBefore))
            RunPasswordCheck(address, accountOf(before), [] { return true; });
        for (const QString &known : labels(c.knownHere))
            NoteLoginFrom(address, accountOf(known));
        for (const QString &known : labels(c.knownElsewhere))
            NoteLoginFrom(U("10.0.7.1"), accountOf(known));
        QueuedChecks checks;
        HeldChecks hold;
        hold.add(U("10.0.0.9"), U("hold"));
        hold.waitUntilRunning(1);
        for (int i = 0; i < c.burst; ++i)
            checks.queue(address, U("a%1").arg(i), accountOf(U("a")));
        for (const QString &other : labels(c.others))
            checks.queue(address, other, accountOf(other));
        hold.release();
        const QStringList first = labels(c.first);
        EXPECT_EQ(checks.order().mid(0, first.size()).join(u' '), first.join(u' '));
    }
}

// The caller gets the check's result, or what it raised.
TEST(PasswordChecksTest, GivesTheCallerTheResultOrTheError)
{
    EXPECT_TRUE(RunPasswordCheck(U("10.0.0.1"), kAccount, [] { return true; }));
    EXPECT_FALSE(RunPasswordCheck(U("10.0.0.1"), kAccount, [] { return false; }));
    EXPECT_THROW(RunPasswordCheck(U("10.0.0.1"), kAccount, []() -> bool { throw std::runtime_error("no hash"); }),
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
                RunPasswordCheck(U("10.0.3.%1").arg(i + 1), kAccount, [] { return true; });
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
    EXPECT_THROW(RunPasswordCheck(U("10.0.0.1"), kAccount, [] { return true; }), Exception);
    EXPECT_EQ(hold.running(), 1); // the running check is not cut short
    hold.release();
    StopPasswordChecks(false);
    EXPECT_TRUE(RunPasswordCheck(U("10.0.0.1"), kAccount, [] { return true; }));
}

} // namespace
