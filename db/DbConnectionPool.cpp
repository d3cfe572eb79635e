#include "db/DbConnectionPool.h"

#include "core/Exception.h"
#include "core/Server_Limits.h"
#include "core/Thread_Handover.h"
#include "core/Server_Texts.h"
#include "db/DbLog_p.h"
#include "db/SqlDialect.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QHash>
#include <QTimer>

#include <dirent.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Enough for every session of a busy firm's server to find a warm connection after a wave of
// idle closes; the kept ones close after the idle interval anyway.
constexpr qsizetype MaxKeptPerLogin = ServerLimitDefault(TServerLimit::KeptConnectionsPerLogin);

struct TKept
{
    std::unique_ptr<TDbConnection> connection;
    QDeadlineTimer expires;
};

using TClosing = std::vector<std::unique_ptr<TDbConnection>>;

struct TPool
{
    std::mutex mutex;
    std::map<QString, std::vector<TKept>> kept; // by login; the last one given back last
    QHash<QString, int> holds; // by database
    bool sweepPending = false;
    bool endRoutineAdded = false;
};

std::atomic<int> idleMs{ServerLimitDefaultMs(TServerLimit::SessionDbIdleSeconds)};

// Never destroyed: what it keeps is closed when the application ends (a post routine), before
// Qt's registry of SQL connections goes.
TPool &Pool()
{
    static TPool *pool = new TPool;
    return *pool;
}

// Everything a connection logged in with: a kept connection serves only a user that would log in
// the same way (the password as its digest).
QString LoginKeyOf(const TDbParams &params)
{
    const QByteArray password = QCryptographicHash::hash(params.password.toUtf8(), QCryptographicHash::Sha256).toHex();
    return DatabaseKey(params) + u'\n' + params.userName + u'\n' + (params.asClientRole ? u'c' : u's') + u'\n'
        + QString::fromLatin1(password) + u'\n' + params.maintenanceDatabase + u'\n'
        + QString::number(params.connectTimeoutSec);
}

bool SameDatabase(const QString &loginKey, const QString &databaseKey)
{
    return loginKey.startsWith(databaseKey) && loginKey.size() > databaseKey.size()
        && loginKey.at(databaseKey.size()) == u'\n';
}

// Moves the kept connections pick(login key, kept) chooses into closing.
template <class Pick>
void TakeLocked(TPool &pool, TClosing &closing, Pick pick)
{
    for (auto login = pool.kept.begin(); login != pool.kept.end();) {
        std::erase_if(login->second, [&](TKept &kept) {
            if (!pick(login->first, kept))
                return false;
            closing.push_back(std::move(kept.connection));
            return true;
        });
        login = login->second.empty() ? pool.kept.erase(login) : std::next(login);
    }
}

void TakeExpiredLocked(TPool &pool, TClosing &closing)
{
    TakeLocked(pool, closing, [](const QString &, const TKept &kept) { return kept.expires.hasExpired(); });
}

// Closes the connections on the calling thread, outside the pool's lock.
void Close(TClosing &closing)
{
    for (std::unique_ptr<TDbConnection> &connection : closing) {
        try {
            connection->takeThread();
        } catch (const std::exception &error) {
            qCWarning(lcDb) << error.what();
        }
        connection.reset();
    }
    closing.clear();
}

void Sweep();

// The kept connections close at their time even when no session comes by: a timer on the
// application's thread, while it runs an event loop, sweeps them out.
void ScheduleSweepLocked(TPool &pool)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || pool.sweepPending || pool.kept.empty())
        return;
    qint64 next = std::numeric_limits<qint64>::max();
    for (const auto &login : pool.kept) {
        for (const TKept &kept : login.second)
            next = std::min(next, kept.expires.remainingTime());
    }
    pool.sweepPending = true;
    const int wait = int(std::clamp<qint64>(next, 0, std::numeric_limits<int>::max() - 100)) + 50;
    QueueCall(application, [application, wait] { QTimer::singleShot(wait, application, Sweep); });
}

void Sweep()
{
    TPool &pool = Pool();
    TClosing closing;
    bool emptied = false;
    {
        const std::lock_guard locker(pool.mutex);
        pool.sweepPending = false;
        TakeExpiredLocked(pool, closing);
        emptied = pool.kept.empty();
        ScheduleSweepLocked(pool);
    }
    const bool closed = !closing.empty();
    Close(closing);
    // The connections were made on the sessions' threads, whose memory arenas keep what is freed
    // here: given back to the system once the last kept connection has gone.
    if (closed && emptied)
        malloc_trim(0);
}

// The last connection given back of the login that is still kept, or nullptr.
std::unique_ptr<TDbConnection> TakeKept(const TDbParams &params)
{
    TPool &pool = Pool();
    TClosing closing;
    std::unique_ptr<TDbConnection> taken;
    {
        const std::lock_guard locker(pool.mutex);
        TakeExpiredLocked(pool, closing);
        const auto login = pool.kept.find(LoginKeyOf(params));
        if (login != pool.kept.end()) {
            taken = std::move(login->second.back().connection);
            login->second.pop_back();
            if (login->second.empty())
                pool.kept.erase(login);
        }
    }
    Close(closing);
    return taken;
}

} // namespace

std::unique_ptr<TDbConnection> OpenPooledConnection(const TDbParams &params, TDbOpenMode mode)
{
    if (params.engine == DbEngine::Postgres) {
        while (std::unique_ptr<TDbConnection> kept = TakeKept(params)) {
            try {
                kept->takeThread();
                kept->resetSession();
                return kept;
            } catch (const std::exception &error) {
                // The server ended the session meanwhile (a restart, a dropped database): the
                // next kept one, or a new one.
                qCInfo(lcDb) << "kept connection" << kept->connectionName() << "no longer works:" << error.what();
            }
        }
    }
    return std::make_unique<TDbConnection>(params, mode);
}

void ReturnPooledConnection(std::unique_ptr<TDbConnection> connection)
{
    if (!connection)
        return;
    const int idle = idleMs.load();
    if (connection->engine() != DbEngine::Postgres || !connection->isIdle() || idle <= 0)
        return; // closed here
    const QString login = LoginKeyOf(connection->params());
    const QString database = DatabaseKey(connection->params());
    try {
        connection->releaseThread();
    } catch (const std::exception &error) {
        qCWarning(lcDb) << error.what();
        return;
    }
    TPool &pool = Pool();
    TClosing closing;
    {
        const std::lock_guard locker(pool.mutex);
        TakeExpiredLocked(pool, closing);
        std::vector<TKept> &kept = pool.kept[login];
        if (pool.holds.value(database) > 0 || qsizetype(kept.size()) >= MaxKeptPerLogin) {
            closing.push_back(std::move(connection));
        } else {
            kept.push_back({std::move(connection), QDeadlineTimer(idle)});
            if (!pool.endRoutineAdded) {
                pool.endRoutineAdded = true;
                qAddPostRoutine([] { CloseAllKeptConnections(); });
            }
        }
        if (kept.empty())
            pool.kept.erase(login);
        ScheduleSweepLocked(pool);
    }
    Close(closing);
}

void CloseKeptConnections(const TDbParams &database)
{
    const QString key = DatabaseKey(database);
    TPool &pool = Pool();
    TClosing closing;
    {
        const std::lock_guard locker(pool.mutex);
        TakeLocked(pool, closing, [&](const QString &login, const TKept &) { return SameDatabase(login, key); });
    }
    Close(closing);
}

void HoldKeptConnections(const TDbParams &database)
{
    {
        TPool &pool = Pool();
        const std::lock_guard locker(pool.mutex);
        ++pool.holds[DatabaseKey(database)];
    }
    CloseKeptConnections(database);
}

void UnholdKeptConnections(const TDbParams &database)
{
    TPool &pool = Pool();
    const std::lock_guard locker(pool.mutex);
    const QString key = DatabaseKey(database);
    if (--pool.holds[key] <= 0)
        pool.holds.remove(key);
}

int CloseAllKeptConnections()
{
    TPool &pool = Pool();
    TClosing closing;
    {
        const std::lock_guard locker(pool.mutex);
        TakeLocked(pool, closing, [](const QString &, const TKept &) { return true; });
    }
    const int closed = int(closing.size());
    Close(closing);
    return closed;
}

bool RefusedForConnectionLimit(const QString &reason)
{
    const QString text = reason.toLower();
    return text.contains(QStringLiteral("too many clients")) || text.contains(QStringLiteral("too many connections"))
        || text.contains(QStringLiteral("connection slots are reserved"));
}

bool RefusedForOpenFiles(const QString &reason)
{
    return reason.contains(QStringLiteral("too many open files"), Qt::CaseInsensitive);
}

namespace {

// Fewer than a handful of descriptors left: the file engine needs three for a database (the
// file, its log and its shared memory) and fails with a plain "cannot open" when one is missing.
bool DescriptorsNearlyExhausted(rlim_t *limit)
{
    rlimit current{};
    if (getrlimit(RLIMIT_NOFILE, &current) != 0 || current.rlim_cur == RLIM_INFINITY)
        return false;
    *limit = current.rlim_cur;
    DIR *folder = opendir("/proc/self/fd");
    if (!folder)
        return true; // not even the folder listing could be opened
    rlim_t open = 0;
    while (readdir(folder))
        ++open;
    closedir(folder);
    return open + 8 >= current.rlim_cur;
}

} // namespace

QString ConnectionLimitText(const QString &reason, bool bothLanguages)
{
    rlim_t limit = 0;
    if (RefusedForOpenFiles(reason) || DescriptorsNearlyExhausted(&limit)) {
        if (limit == 0)
            DescriptorsNearlyExhausted(&limit);
        return bothLanguages ? SvrTextBoth(TSvrText::TheServerHasReachedItsLimit, limit)
                             : SvrText(TSvrText::TheServerHasReachedItsLimit, limit);
    }
    if (!RefusedForConnectionLimit(reason))
        return QString();
    // The engine's own words go to the log with the reason, never to the client.
    return bothLanguages ? SvrTextBoth(TSvrText::TheDatabaseServerHasReachedIts)
                         : SvrText(TSvrText::TheDatabaseServerHasReachedIts);
}

int KeptConnectionCount(const TDbParams &database)
{
    const QString key = DatabaseKey(database);
    TPool &pool = Pool();
    const std::lock_guard locker(pool.mutex);
    int count = 0;
    for (const auto &login : pool.kept) {
        if (SameDatabase(login.first, key))
            count += int(login.second.size());
    }
    return count;
}

void SetKeptConnectionIdleMs(int milliseconds)
{
    idleMs.store(milliseconds);
}
