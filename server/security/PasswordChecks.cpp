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
#include <thread>
#include <vector>

namespace {

int DefaultThreads()
{
    return std::max(1, QThread::idealThreadCount() / 2);
}

// The checks wait here, by address; the threads take them in turn. Threads start as checks come,
// up to the bound, and stay (a thread is no descriptor); a lower bound leaves the rest idle.
struct TPasswordCheckPool
{
    std::mutex Mutex;
    std::condition_variable Wake;
    std::map<QString, std::deque<std::packaged_task<bool()>>> Waiting; // by address, first come first
    std::deque<QString> Turns; // the addresses that have checks waiting, the next to be served first
    TUsedLately Used; // the checks' running time, by address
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

    // False when the server is stopping: the check was not queued.
    bool Queue(const QString &address, std::packaged_task<bool()> check)
    {
        {
            const std::lock_guard lock(Mutex);
            if (Halted)
                return false;
            if (int(Threads.size()) < Limit)
                AddThread();
            std::deque<std::packaged_task<bool()>> &checks = Waiting[address];
            if (checks.empty())
                Turns.push_back(address);
            checks.push_back(std::move(check));
            ++WaitingCount;
        }
        Wake.notify_one();
        return true;
    }

    // The checks not begun, taken from their queues (the server stops: their callers stop waiting).
    std::map<QString, std::deque<std::packaged_task<bool()>>> TakeWaiting()
    {
        std::map<QString, std::deque<std::packaged_task<bool()>>> taken;
        const std::lock_guard lock(Mutex);
        taken.swap(Waiting);
        Turns.clear();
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
            Wake.wait(lock, [this] { return Stopping || (!Turns.empty() && Running < Limit); });
            if (Stopping)
                return;
            auto [address, check] = Next();
            ++Running;
            lock.unlock();
            const auto began = std::chrono::steady_clock::now();
            check();
            const auto held = std::chrono::steady_clock::now() - began;
            lock.lock();
            Used.note(address, std::chrono::duration_cast<std::chrono::nanoseconds>(held));
            --Running;
        }
    }

    // The first check of the address whose turn it is, with the address; the address goes to the
    // back of the turns while it has more. An address where a user logged in lately goes ahead of
    // unknown ones, and of those the address whose checks ran least lately (an administrator who
    // logs in now and then before colleagues who log in again and again), then the first in the
    // turns; unknown addresses take their turns in order. Under the mutex.
    std::pair<QString, std::packaged_task<bool()>> Next()
    {
        auto turn = Turns.end();
        double turnUsed = 0;
        for (auto known = Turns.begin(); known != Turns.end(); ++known) {
            if (!LoggedInLatelyFrom(*known))
                continue;
            const double used = Used.of(*known);
            if (turn == Turns.end() || used < turnUsed) {
                turn = known;
                turnUsed = used;
            }
        }
        if (turn == Turns.end())
            turn = Turns.begin();
        const QString address = *turn;
        Turns.erase(turn);
        const auto checks = Waiting.find(address);
        std::packaged_task<bool()> check = std::move(checks->second.front());
        checks->second.pop_front();
        if (checks->second.empty())
            Waiting.erase(checks);
        else
            Turns.push_back(address);
        --WaitingCount;
        return {address, std::move(check)};
    }
};

TPasswordCheckPool &Pool()
{
    static TPasswordCheckPool pool;
    return pool;
}

} // namespace

bool RunPasswordCheck(const QString &address, const std::function<bool()> &check)
{
    std::packaged_task<bool()> task(check);
    std::future<bool> result = task.get_future();
    if (!Pool().Queue(ClientAddressKey(address), std::move(task)))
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
