#include "server/security/PasswordChecks.h"

#include "core/Exception.h"
#include "core/Owner_Turns.h"
#include "db/DbConnection.h"
#include "rpc/RpcClientAddress.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <system_error>
#include <tuple>
#include <thread>
#include <vector>

namespace {

int DefaultThreads()
{
    return std::max(1, QThread::idealThreadCount() / 2);
}

using TCheck = std::packaged_task<bool()>;

// The checks of one address waiting, by account.
struct TAddressChecks
{
    std::map<QString, std::deque<TCheck>> Waiting; // by account, first come first
    TRoundTurns Accounts; // the accounts that have checks waiting, in turn
};

// The checks wait here, by address and account; the threads take them in turn. Threads start as
// checks come, up to the bound, and stay (a thread is no descriptor); a lower bound leaves the
// rest idle.
struct TPasswordCheckPool
{
    std::mutex Mutex;
    std::condition_variable Wake;
    std::map<QString, TAddressChecks> Waiting; // by address
    TRoundTurns Addresses; // the addresses that have checks waiting, in turn
    TUsedLately Used; // the checks' running time, by address
    TUsedLately UsedByAccount; // and by account at an address (AccountAt)
    int WaitingCount = 0;
    int Running = 0;
    int Limit = DefaultThreads();
    bool Stopping = false; // the pool ends (its threads leave)
    bool Halted = false; // the server stops: checks not begun are dropped, new ones refused
    std::vector<std::thread> Threads;

    ~TPasswordCheckPool()
    {
        {
            const std::lock_guard lock(Mutex);
            Stopping = true;
        }
        Wake.notify_all();
        for (std::thread &thread : Threads)
            thread.join();
    }

    static QString AccountAt(const QString &address, const QString &account) { return address + u'\n' + account; }

    // False when the server is stopping: the check was not queued.
    bool Queue(const QString &address, const QString &account, TCheck check)
    {
        {
            const std::lock_guard lock(Mutex);
            if (Halted)
                return false;
            if (int(Threads.size()) < Limit)
                AddThread();
            TAddressChecks &checks = Waiting[address];
            checks.Waiting[account].push_back(std::move(check));
            checks.Accounts.add(account);
            Addresses.add(address);
            ++WaitingCount;
        }
        Wake.notify_one();
        return true;
    }

    // The checks not begun, taken from their queues (the server stops: their callers stop waiting).
    std::map<QString, TAddressChecks> TakeWaiting()
    {
        std::map<QString, TAddressChecks> taken;
        const std::lock_guard lock(Mutex);
        taken.swap(Waiting);
        Addresses.clear();
        WaitingCount = 0;
        return taken;
    }

    // One more thread; without one at all (the system gives no more), the check cannot run.
    void AddThread()
    {
        try {
            Threads.emplace_back([this] { Serve(); });
        } catch (const std::system_error &) {
            if (Threads.empty())
                throw;
        }
    }

    void Serve()
    {
        std::unique_lock lock(Mutex);
        for (;;) {
            Wake.wait(lock, [this] { return Stopping || (!Addresses.empty() && Running < Limit); });
            if (Stopping)
                return;
            auto [address, account, check] = Next();
            ++Running;
            lock.unlock();
            const auto began = std::chrono::steady_clock::now();
            check();
            const auto held = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now()
                                                                                   - began);
            lock.lock();
            Used.note(address, held);
            UsedByAccount.note(AccountAt(address, account), held);
            --Running;
        }
    }

    // The first check of the account whose turn it is at the address whose turn it is, with both
    // (TRoundTurns): an address where a user logged in lately goes ahead of unknown ones, and of
    // those the address whose checks ran least lately; then, of its accounts, one that logged in
    // lately from it goes ahead likewise. Under the mutex.
    std::tuple<QString, QString, TCheck> Next()
    {
        const QString address = Addresses.next([](const QString &key) { return LoggedInLatelyFrom(key); },
                                               [this](const QString &key) { return Used.of(key); });
        const auto checks = Waiting.find(address);
        const QString account = checks->second.Accounts.next(
            [&address](const QString &key) { return LoggedInLatelyFrom(address, key); },
            [this, &address](const QString &key) { return UsedByAccount.of(AccountAt(address, key)); });
        const auto queue = checks->second.Waiting.find(account);
        TCheck check = std::move(queue->second.front());
        queue->second.pop_front();
        if (queue->second.empty())
            checks->second.Waiting.erase(queue);
        if (checks->second.Waiting.empty())
            Waiting.erase(checks);
        --WaitingCount;
        return {address, account, std::move(check)};
    }
};

TPasswordCheckPool &Pool()
{
    static TPasswordCheckPool pool;
    return pool;
}

} // namespace

bool RunPasswordCheck(const QString &address, const QString &account, const std::function<bool()> &check)
{
    std::packaged_task<bool()> task(check);
    std::future<bool> result = task.get_future();
    if (!Pool().Queue(ClientAddressKey(address), account, std::move(task)))
        throw Exception(ServerStoppingText());
    try {
        return result.get();
    } catch (const std::future_error &) {
        // Dropped unrun when the server began to stop (StopPasswordChecks).
        throw Exception(ServerStoppingText());
    }
}

void StopPasswordChecks(bool stopping)
{
    TPasswordCheckPool &pool = Pool();
    {
        const std::lock_guard lock(pool.Mutex);
        pool.Halted = stopping;
    }
    if (stopping) {
        // Destroyed here, outside the pool's lock: each caller's wait ends with the stopping text.
        const auto dropped = pool.TakeWaiting();
        Q_UNUSED(dropped);
    }
}

void SetPasswordCheckThreads(int threads)
{
    TPasswordCheckPool &pool = Pool();
    {
        const std::lock_guard lock(pool.Mutex);
        pool.Limit = threads > 0 ? threads : DefaultThreads();
    }
    pool.Wake.notify_all();
}

int PasswordCheckThreads()
{
    TPasswordCheckPool &pool = Pool();
    const std::lock_guard lock(pool.Mutex);
    return pool.Limit;
}

int PasswordChecksWaiting()
{
    TPasswordCheckPool &pool = Pool();
    const std::lock_guard lock(pool.Mutex);
    return pool.WaitingCount;
}
