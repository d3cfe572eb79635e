#include "server/security/PasswordChecks.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <deque>
#include <future>
#include <map>
#include <mutex>

namespace {

int DefaultThreads()
{
    return std::max(1, QThread::idealThreadCount() / 2);
}

// The checks wait here, by address; the pool's threads take them in turn. Each check queued
// gives the threads one task, which runs whichever check is next in turn when it starts.
struct TPasswordCheckPool
{
    std::mutex Mutex;
    std::map<QString, std::deque<std::packaged_task<bool()>>> Waiting; // by address, first come first
    std::deque<QString> Turns; // the addresses that have checks waiting, the next to be served first
    int WaitingCount = 0;
    QThreadPool Threads;

    TPasswordCheckPool() { Threads.setMaxThreadCount(DefaultThreads()); }

    void Queue(const QString &address, std::packaged_task<bool()> check)
    {
        {
            const std::lock_guard lock(Mutex);
            std::deque<std::packaged_task<bool()>> &checks = Waiting[address];
            if (checks.empty())
                Turns.push_back(address);
            checks.push_back(std::move(check));
            ++WaitingCount;
        }
        Threads.start([this] { Next()(); });
    }

    // The first check of the address whose turn it is; the address goes to the back of the turns
    // while it has more.
    std::packaged_task<bool()> Next()
    {
        const std::lock_guard lock(Mutex);
        const QString address = Turns.front();
        Turns.pop_front();
        const auto checks = Waiting.find(address);
        std::packaged_task<bool()> check = std::move(checks->second.front());
        checks->second.pop_front();
        if (checks->second.empty())
            Waiting.erase(checks);
        else
            Turns.push_back(address);
        --WaitingCount;
        return check;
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
    Pool().Queue(address, std::move(task));
    return result.get();
}

void SetPasswordCheckThreads(int threads)
{
    Pool().Threads.setMaxThreadCount(threads > 0 ? threads : DefaultThreads());
}

int PasswordCheckThreads()
{
    return Pool().Threads.maxThreadCount();
}

int PasswordChecksWaiting()
{
    TPasswordCheckPool &pool = Pool();
    const std::lock_guard lock(pool.Mutex);
    return pool.WaitingCount;
}
