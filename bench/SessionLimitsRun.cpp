// Figures for the record, not a test: a running VarnholdSvr at its descriptor and connection
// limits. scripts/session-limits starts the server under `prlimit --nofile=1024:8192` and runs
// this client against it:
//
//   bench_session_limits --pid PID --port TCP_PORT --database NAME --kind Access|SQLServer
//                        [--sessions 1000] [--writers 50] [--cycles 10] [--workers 50] [--new yes]
//                        [--each-reads yes] [--idle SECONDS]
//
// Each cycle logs the sessions in over TCP as the system's client does (marker and key, then
// TUserSecurity.SetDbName and Login_User as "Admin"), has `writers` of them change the database
// at the same moment (TMethodAdmin.Exec: a row replaced in one transaction), and closes them all.
// With --each-reads yes every session also reads once through the client-statement check
// (TMethodAdmin.Get_Next_ID), as a screen's first call does; the server's figures are printed while
// every session is logged in ("all in") as well.
// A login the server refuses at a limit is tried again after a pause; the refusals and their
// messages are counted. Before the first cycle one session (with --new yes the one that makes the
// database, as the client's "New" does) logs in, writes and closes, so that
// the drivers the first session loads are in memory; the server's open descriptors and resident
// memory are printed then ("start") and after each cycle. The server keeps the connections of the
// server engine a closed session let go of for the idle interval of session connections (--idle,
// the server's SessionDbIdleSeconds): the start and the end are measured once it has passed. The run fails (exit code
// 1) when after the last cycle the descriptors are not back to the start or the memory is more than 5 MB above it.

#include "bench/ServerRunClient.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "rpc/RpcConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Options
{
    qint64 pid = 0;
    int port = 0;
    QString database;
    QString kind = QString::fromLatin1(DbKindAccess);
    int sessions = 1000;
    int writers = 50;
    int cycles = 10;
    int workers = 50;
    bool create = false; // the first session makes the database (the client's "New")
    bool eachReads = false; // every session reads once through the client-statement check
    int idleSeconds = 1; // the server's idle interval of session connections
};

bool ReadOptions(const QStringList &arguments, Options &options)
{
    const auto yes = [](const QString &value) { return value == QLatin1String("yes"); };
    const TOptionReaders readers{
        {QStringLiteral("--pid"), [&](const QString &value) { options.pid = value.toLongLong(); }},
        {QStringLiteral("--port"), [&](const QString &value) { options.port = value.toInt(); }},
        {QStringLiteral("--database"), [&](const QString &value) { options.database = value; }},
        {QStringLiteral("--kind"), [&](const QString &value) { options.kind = value; }},
        {QStringLiteral("--sessions"), [&](const QString &value) { options.sessions = value.toInt(); }},
        {QStringLiteral("--writers"), [&](const QString &value) { options.writers = value.toInt(); }},
        {QStringLiteral("--cycles"), [&](const QString &value) { options.cycles = value.toInt(); }},
        {QStringLiteral("--workers"), [&](const QString &value) { options.workers = value.toInt(); }},
        {QStringLiteral("--new"), [&](const QString &value) { options.create = yes(value); }},
        {QStringLiteral("--each-reads"), [&](const QString &value) { options.eachReads = yes(value); }},
        {QStringLiteral("--idle"), [&](const QString &value) { options.idleSeconds = value.toInt(); }},
    };
    return ReadNamedOptions(arguments, readers) && options.pid > 0 && options.port > 0 && !options.database.isEmpty()
        && options.workers > 0 && options.writers <= options.workers;
}

// ---- The server process's figures ---------------------------------------------------------------

int Descriptors(qint64 pid)
{
    return ProcessDescriptors(pid);
}

// Resident memory in kB: the status line named by key (VmRSS, RssAnon, RssFile).
qint64 ResidentKb(qint64 pid, const QByteArray &key = QByteArrayLiteral("VmRSS:"))
{
    return ProcessStatusKb(pid, key);
}

int Threads(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The server ends a closed session's thread a moment after the client has gone: waits until it
// runs no more threads than it did at the start (at most 60 s).
void Settle(qint64 pid, int threads)
{
    for (int i = 0; i < 600 && Threads(pid) > threads; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// The server frees an ended session a moment after its thread has stopped and gives the memory
// back once the last has gone: waits until the resident memory holds still for half a second
// (at most 10 s).
void SettleMemory(qint64 pid)
{
    qint64 last = ResidentKb(pid);
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const qint64 now = ResidentKb(pid);
        if (now == last)
            return;
        last = now;
    }
}

// Waits until the connections the server keeps for the next session have closed: the idle
// interval and a moment for the server's sweep.
void SettleKeptConnections(const Options &options)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(options.idleSeconds * 1000 + 500));
}

void PrintFigures(const char *when, qint64 pid)
{
    std::printf("%-10s descriptors %5d  rss %7.1f MB (anonymous %.1f, files %.1f)  threads %4d\n", when,
                Descriptors(pid), ResidentKb(pid) / 1024.0, ResidentKb(pid, "RssAnon:") / 1024.0,
                ResidentKb(pid, "RssFile:") / 1024.0, Threads(pid));
    std::fflush(stdout);
}

// ---- The client side ------------------------------------------------------------------------------

TRpcConnectionParams ClientParams(const Options &options, bool create)
{
    return ServerRunClientParams(options.port, options.database, options.kind, create);
}

struct Tally
{
    std::mutex mutex;
    int loggedIn = 0;
    int refusals = 0;
    int failures = 0;
    QHash<QString, int> messages; // refusal and failure texts, counted
    std::vector<double> firstReadMs; // each session's first read (--each-reads), and its second
    std::vector<double> secondReadMs;

    void note(const QString &message, bool refusal)
    {
        const std::lock_guard lock(mutex);
        ++(refusal ? refusals : failures);
        ++messages[message.left(160)];
    }
};

// A refusal at a limit names it; the client tries again after a pause.
bool IsLimitRefusal(const QString &message)
{
    return message.contains(QLatin1String("limit"));
}

std::unique_ptr<TRpcConnection> LogIn(const Options &options, Tally &tally, bool create = false)
{
    for (int attempt = 0; attempt < 600; ++attempt) {
        auto connection = std::make_unique<TRpcConnection>(ClientParams(options, create));
        try {
            connection->open();
            connection->invoke(QStringLiteral("TUserSecurity.SetDbName"), EncodeFreeText(options.database));
            if (connection->invoke<bool>(QStringLiteral("TUserSecurity.Login_User"),
                                         EncodeFreeText(QStringLiteral("Admin")),
                                         EncodeFreeText(QStringLiteral("123")))) {
                const std::lock_guard lock(tally.mutex);
                ++tally.loggedIn;
                return connection;
            }
            tally.note(QStringLiteral("Login_User answered False"), false);
            return nullptr;
        } catch (const std::exception &error) {
            const QString message = ErrorText(error);
            const bool refusal = IsLimitRefusal(message);
            tally.note(message.isEmpty() ? QStringLiteral("<empty message>") : message, refusal);
            if (!refusal)
                return nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return nullptr;
}

void Write(TRpcConnection &connection, int key, int cycle, Tally &tally)
{
    const QString statements = QStringLiteral("DELETE FROM List_Names WHERE List_Id = %1;"
                                              "INSERT INTO List_Names (List_Id, Name_a, Name_e) "
                                              "VALUES (%1, 'Load', 'cycle %2')")
                                   .arg(key)
                                   .arg(cycle);
    try {
        if (!connection.invoke<bool>(QStringLiteral("TMethodAdmin.Exec"), EncodeFreeText(statements)))
            tally.note(QStringLiteral("Exec: ")
                           + connection.invoke<QString>(QStringLiteral("TMethodAdmin.ErrorMessage")),
                       false);
    } catch (const std::exception &error) {
        tally.note(QStringLiteral("Exec: ") + ErrorText(error), IsLimitRefusal(ErrorText(error)));
    }
}

// Two reads through the client-statement check (a screen's first calls), each timed.
void Read(TRpcConnection &connection, Tally &tally)
{
    double ms[2] = {0, 0};
    try {
        for (double &took : ms) {
            const auto began = std::chrono::steady_clock::now();
            connection.invoke<int>(QStringLiteral("TMethodAdmin.Get_Next_ID"),
                                   LetterPairEncode(QStringLiteral("Settings")),
                                   LetterPairEncode(QStringLiteral("Setting_id")), QString());
            took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        }
    } catch (const std::exception &error) {
        tally.note(QStringLiteral("Get_Next_ID: ") + ErrorText(error), false);
        return;
    }
    const std::lock_guard lock(tally.mutex);
    tally.firstReadMs.push_back(ms[0]);
    tally.secondReadMs.push_back(ms[1]);
}

double MedianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One cycle: every worker logs in its share of the sessions on its own thread (a client
// connection stays on the thread that made it; with --each-reads yes each session then reads
// once), the server's figures are printed with every session in, the first `writers` workers then
// write at the same moment on one session each, and all close.
void Cycle(const Options &options, int cycle, Tally &tally)
{
    std::barrier allIn(options.workers);
    std::vector<std::thread> workers;
    for (int w = 0; w < options.workers; ++w) {
        workers.emplace_back([&, w] {
            std::vector<std::unique_ptr<TRpcConnection>> mine;
            for (int s = w; s < options.sessions; s += options.workers) {
                if (std::unique_ptr<TRpcConnection> connection = LogIn(options, tally)) {
                    if (options.eachReads)
                        Read(*connection, tally);
                    mine.push_back(std::move(connection));
                }
            }
            allIn.arrive_and_wait();
            if (w == 0)
                PrintFigures("all in", options.pid);
            allIn.arrive_and_wait();
            if (w < options.writers && !mine.empty())
                Write(*mine.front(), 100000 + w, cycle, tally);
            allIn.arrive_and_wait();
            for (const std::unique_ptr<TRpcConnection> &connection : mine)
                connection->close();
        });
    }
    for (std::thread &worker : workers)
        worker.join();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!ReadOptions(app.arguments(), options)) {
        std::fprintf(
            stderr,
            "usage: bench_session_limits --pid PID --port TCP_PORT --database NAME "
            "[--kind Access|SQLServer] [--sessions N] [--writers N] [--cycles N] [--workers N] [--new yes] [--each-reads yes]\n");
        return 2;
    }
    RaiseOwnOpenFileLimit();

    PrintFigures("idle", options.pid);
    const int idleThreads = Threads(options.pid);
    {
        Tally warmUp;
        if (std::unique_ptr<TRpcConnection> connection = LogIn(options, warmUp, options.create)) {
            Write(*connection, 99999, 0, warmUp);
            connection->close();
        }
        if (warmUp.loggedIn != 1) {
            std::fprintf(stderr, "the first session could not log in: %s\n",
                         qPrintable(warmUp.messages.keys().join(QStringLiteral(" | "))));
            return 1;
        }
    }
    Settle(options.pid, idleThreads);
    SettleKeptConnections(options);
    SettleMemory(options.pid);
    const int startDescriptors = Descriptors(options.pid);
    const qint64 startKb = ResidentKb(options.pid);
    PrintFigures("start", options.pid);

    bool allLoggedIn = true;
    for (int cycle = 1; cycle <= options.cycles; ++cycle) {
        Tally tally;
        const auto began = std::chrono::steady_clock::now();
        Cycle(options, cycle, tally);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        Settle(options.pid, idleThreads);
        SettleMemory(options.pid);
        char when[32];
        std::snprintf(when, sizeof when, "cycle %d", cycle);
        PrintFigures(when, options.pid);
        std::printf("           %d logged in, %d refused at a limit and tried again, %d failed, %.1f s\n",
                    tally.loggedIn, tally.refusals, tally.failures, seconds);
        if (options.eachReads)
            std::printf("           a session's first read %.2f ms, its second %.2f ms (medians)\n",
                        MedianOf(tally.firstReadMs), MedianOf(tally.secondReadMs));
        for (auto it = tally.messages.cbegin(); it != tally.messages.cend(); ++it)
            std::printf("           %5d x %s\n", it.value(), qPrintable(it.key()));
        std::fflush(stdout);
        allLoggedIn = allLoggedIn && tally.loggedIn == options.sessions && tally.failures == 0;
    }

    SettleKeptConnections(options);
    const int endDescriptors = Descriptors(options.pid);
    const qint64 endKb = ResidentKb(options.pid);
    const bool descriptorsBack = endDescriptors <= startDescriptors;
    const bool memoryBack = endKb - startKb <= 5 * 1024;
    std::printf("descriptors %d -> %d (%s); rss %.1f -> %.1f MB (%+.1f MB, %s); every session logged in: %s\n",
                startDescriptors, endDescriptors, descriptorsBack ? "back" : "NOT back", startKb / 1024.0,
                endKb / 1024.0, (endKb - startKb) / 1024.0, memoryBack ? "within 5 MB" : "MORE than 5 MB",
                allLoggedIn ? "yes" : "NO");
    return descriptorsBack && memoryBack && allLoggedIn ? 0 : 1;
}
