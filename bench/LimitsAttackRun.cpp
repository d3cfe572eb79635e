// Figures for the record, not a test: the installed VarnholdSvr in a process of its own, under
// the loads that users with no rights (and anyone who reaches the port) can put on it, while the
// administrator logs in and saves a receipt. scripts/limits-attack installs the server, writes its
// settings for each engine and runs this program against it:
//
//   bench_limits_attack --prefix DIR --tcp PORT --http PORT [--engine sqlite|postgres]
//                       [--case abcdefghijklmnop] [--rounds 6] [--sizes small|full] [--database NAME]
//                       [--users 2,4] [--sessions 32] [--login-addresses 4] [--login-sessions 30]
//                       [--http-addresses 10] [--http-connections 60] [--byte-every-ms 2000]
//                       [--list-sessions 8] [--list-rows 300000] [--row-chars 1000]
//                       [--part-users 4] [--exec-reads 25] [--read-ms 2000] [--answer-budget-mb N]
//                       [--exec-users 1] [--exec-sessions 1]
//   bench_limits_attack --help
//
// DIR is the installed server's folder (DIR/VarnholdSvr/VarnholdSvr, its settings naming the
// engine and the two ports). Each case starts the server (posix_spawn, in DIR), sets up what it
// needs, puts its load on, has the administrator log in and save a cash deposit through a provider
// `rounds` times beside it (refused count, median and longest login and save, goals: none refused,
// medians under 1 s, none over 3 s), sends SIGTERM while the load still runs and times the process's
// end (goal: within 10 s; one that has not ended after 30 s is killed), then stops its load and
// closes its sessions:
//  a  `users` users with no rights (2, and then 4) x `sessions` sessions, each calling DCount with
//     criteria that count to two thousand million (a recursive CTE the client-SQL reader accepts),
//     stopped at the client-statement limit, back to back; on PostgreSQL the longest client
//     statement seen running (pg_stat_activity's query_start, sampled each half second through psql
//     with the PG* variables of the environment) beside the limit;
//  b  one user's `sessions` sessions logged in, then `login-addresses` addresses (127.0.0.2, ...) x
//     `login-sessions` sessions calling Login_User with its right password back to back;
//  c  `http-addresses` addresses x `http-connections` HTTP connections, each sending a request head
//     one byte every `byte-every-ms`, opened again when the server closes them; the administrator
//     logs in and saves over HTTP;
//  d  `list-sessions` sessions of a user with no rights, each opening a list of `list-rows` rows of
//     `row-chars` characters (a table the administrator fills) through a provider, back to back;
//     the server's resident memory (VmRSS, sampled every 200 ms until each session has had its
//     list or its refusal, two minutes at most, and VmHWM) beside its budget for answers
//     (--answer-budget-mb, as the server is configured, by default the server's own default;
//     goal: the peak within the budget plus 200 MB above the memory before the load);
//  e  `part-users` users with no rights parking rpc.putPart parts (one a session, each as long as
//     the server accepts, halved at each refusal) up to what the server accepts; then the
//     administrator's rounds each park four parts of 1,048,576 characters too (accepted or refused);
//  f  the file engine only: one session of a user with no rights running Exec of `exec-reads` slow
//     reads (each about `read-ms`, measured first), back to back (`exec-users` users x
//     `exec-sessions` sessions each, for f and k, in place of the one);
//  g  seven wrong passwords for Admin from 127.0.0.2, then his right password from 127.0.0.1
//     (goal: accepted at once);
//  h  200 sessions sending Login_User('Admin', wrong), each from a fresh loopback address
//     (127.2.x.y) every 5 tries, so that no address is throttled;
//  i  10 users with no rights x 8 sessions, each from its own address (127.3.x.y), logging in again
//     and again with their right passwords;
//  j  24 users with no rights x 2 sessions of DCount as in (a): more owners than places and turns;
//  k  the file engine only: Exec whose first statement writes (an UPDATE that changes no row), then
//     12 slow reads, back to back;
//  l  (a) at 4 users x 32 sessions, the administrator's rounds starting while they log in.
//  m  8 addresses (127.0.0.2, ...) x 32 sessions, half over TCP and half over HTTP, that only log in
//     to the transport and call ErrorMessage every 10 s; the administrator over TCP and over HTTP;
//  n  4 HTTP connections from 127.0.0.2 announcing bodies of 256 MiB for a made-up X-Session-Id,
//     sending all but the last 8 bytes and then a byte every 4 s, opened again when closed; the
//     server's memory beside the messages' budget (goal: the peak within the budget plus 200 MB);
//  o  4 sessions of a user with no rights, each announcing a TCP frame of 200 MiB and sending all but
//     its last 8 bytes (goals: each cut by its 30 s deadline, the memory as in n);
//  p  SIGTERM under m, n and o together, with 4 long lists (d's table) asked over HTTP on
//     connections that never read the answer (goal: ended within 10 s).
// Every figure has the machine's load average beside it. --sizes small gives a quick run (fewer
// sessions, shorter lists); a size named after it wins. Exit code 1 when a goal is missed, 2 for
// bad options.

#include "bench/ServerRunClient.h"
#include "core/Common_Types.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Server_Limits.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcMessage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

const QString kAdmin = QStringLiteral("Admin");
const QString kAdminPassword = QStringLiteral("123");
const QString kPassword = QStringLiteral("pw-attack");
const QString kRowsTable = QStringLiteral("Attack_Rows");
constexpr int kPartChars = 1048576;
constexpr int kAdminParts = 4;
// The server's default bound of sessions a user may have logged in (MaxSessionsPerUser).
constexpr int kSessionsPerUser = 32;
constexpr int kWrongPasswords = 7;
constexpr double kClientLimitSeconds = 8;
constexpr int kKillAfterSeconds = 30;
constexpr int kFillRowsAtOnce = 5000;
constexpr int kLoadLoginsAtOnce = 8;
constexpr int kListWaitMs = 120000;
// (m): addresses x sessions that never log in; (n), (o): the large messages at once.
constexpr int kIdleAddresses = 8;
constexpr int kIdlePerAddress = 32;
constexpr int kBigMessages = 4;
// The server's default budget of the messages being read (MaxMessageMemory).
constexpr double kMessageBudgetMb = 1024;

struct Options
{
    QString prefix;
    int tcp = 0;
    int http = 0;
    QString engine = QStringLiteral("sqlite");
    QString cases = QStringLiteral("abcdefghijklmnop");
    QString database;
    int rounds = 6;
    QList<int> users{2, 4};
    int sessions = 32;
    int loginAddresses = 4;
    int loginSessions = 30;
    int httpAddresses = 10;
    int httpConnections = 60;
    int byteEveryMs = 2000;
    int listSessions = 8;
    int listRows = 300000;
    int rowChars = 1000;
    int partUsers = 4;
    int execReads = 25;
    int readMs = 2000;
    // (f) and (k): the users running the Exec, and each one's sessions.
    int execUsers = 1;
    int execSessions = 1;
    // The server runs on its default settings unless told otherwise.
    double answerBudgetMb = double(ServerLimitDefault(TServerLimit::MaxAnswerMemory)) / (1024 * 1024);

    bool postgres() const { return engine == QLatin1String("postgres"); }
    QString kind() const { return postgres() ? QStringLiteral("SQLServer") : QString::fromLatin1(DbKindAccess); }
};

void SmallSizes(Options &options)
{
    options.rounds = 3;
    options.users = {1, 2};
    options.sessions = 8;
    options.loginAddresses = 2;
    options.loginSessions = 8;
    options.httpAddresses = 2;
    options.httpConnections = 20;
    options.listSessions = 2;
    options.listRows = 20000;
    options.partUsers = 2;
    options.execReads = 5;
    options.readMs = 1000;
}

bool ReadOptions(QStringList arguments, Options &options)
{
    // The sizes first, so that a size named with them wins.
    const qsizetype sizes = arguments.indexOf(QStringLiteral("--sizes"));
    if (sizes > 0 && sizes + 1 < arguments.size()) {
        if (arguments.at(sizes + 1) == QLatin1String("small"))
            SmallSizes(options);
        else if (arguments.at(sizes + 1) != QLatin1String("full"))
            return false;
        arguments.remove(sizes, 2);
    }
    const auto number = [](int &target) { return [&target](const QString &value) { target = value.toInt(); }; };
    const TOptionReaders readers{
        {QStringLiteral("--prefix"), [&](const QString &value) { options.prefix = value; }},
        {QStringLiteral("--tcp"), number(options.tcp)},
        {QStringLiteral("--http"), number(options.http)},
        {QStringLiteral("--engine"), [&](const QString &value) { options.engine = value; }},
        {QStringLiteral("--case"), [&](const QString &value) { options.cases = value; }},
        {QStringLiteral("--database"), [&](const QString &value) { options.database = value; }},
        {QStringLiteral("--rounds"), number(options.rounds)},
        {QStringLiteral("--users"),
         [&](const QString &value) {
             options.users.clear();
             for (const QString &count : value.split(u','))
                 options.users.append(count.toInt());
         }},
        {QStringLiteral("--sessions"), number(options.sessions)},
        {QStringLiteral("--login-addresses"), number(options.loginAddresses)},
        {QStringLiteral("--login-sessions"), number(options.loginSessions)},
        {QStringLiteral("--http-addresses"), number(options.httpAddresses)},
        {QStringLiteral("--http-connections"), number(options.httpConnections)},
        {QStringLiteral("--byte-every-ms"), number(options.byteEveryMs)},
        {QStringLiteral("--list-sessions"), number(options.listSessions)},
        {QStringLiteral("--list-rows"), number(options.listRows)},
        {QStringLiteral("--row-chars"), number(options.rowChars)},
        {QStringLiteral("--part-users"), number(options.partUsers)},
        {QStringLiteral("--exec-reads"), number(options.execReads)},
        {QStringLiteral("--read-ms"), number(options.readMs)},
        {QStringLiteral("--exec-users"), number(options.execUsers)},
        {QStringLiteral("--exec-sessions"), number(options.execSessions)},
        {QStringLiteral("--answer-budget-mb"),
         [&](const QString &value) { options.answerBudgetMb = value.toDouble(); }},
    };
    if (!ReadNamedOptions(arguments, readers))
        return false;
    const bool usersFit = std::all_of(options.users.cbegin(), options.users.cend(),
                                      [](int count) { return count > 0 && count < 100; });
    return !options.prefix.isEmpty() && options.tcp > 0 && options.http > 0
        && (options.engine == QLatin1String("sqlite") || options.postgres()) && usersFit && options.rounds > 0
        && options.loginAddresses + 2 < 50 && options.httpAddresses + 2 < 50 && options.byteEveryMs > 0
        && options.rowChars > 0 && options.listRows > 0 && options.readMs > 0 && options.execUsers > 0
        && options.execUsers < 100 && options.execSessions > 0;
}

const char kUsage[] =
    "usage: bench_limits_attack --prefix DIR --tcp PORT --http PORT [--engine sqlite|postgres]\n"
    "       [--case abcdefghijklmnop] [--rounds N] [--sizes small|full] [--database NAME] [--users 2,4]\n"
    "       [--sessions N] [--login-addresses N] [--login-sessions N] [--http-addresses N]\n"
    "       [--http-connections N] [--byte-every-ms MS] [--list-sessions N] [--list-rows N]\n"
    "       [--row-chars N] [--part-users N] [--exec-reads N] [--read-ms MS] [--answer-budget-mb MB]\n"
    "       [--exec-users N] [--exec-sessions N]\n"
    "Runs the installed server in DIR under each case's load (a: slow DCount by users with no\n"
    "rights; b: one account's refused logins from several addresses; c: slow HTTP request heads;\n"
    "d: long lists; e: parked rpc.putPart parts; f: SQLite, Exec of slow reads; g: wrong passwords\n"
    "for Admin from another address; h: wrong passwords from rotating addresses; i: right-password\n"
    "logins; j: more owners than places; k: SQLite, Exec that writes first; l: (a) from the first round;\n"
    "m: idle sessions that never log in; n: 256 MiB HTTP bodies for a made-up session; o: unfinished\n"
    "200 MiB TCP frames; p: SIGTERM under m, n and o with unread answers)\n"
    "while the administrator logs in and saves a receipt; prints\n"
    "the figures with the load average beside each. Exit code 1 when a goal is missed.\n";

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The machine's load average over the last minute, five and fifteen minutes.
QString LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("load ?");
    const QList<QByteArray> fields = file.readAll().split(' ');
    return QStringLiteral("load %1").arg(QString::fromLatin1(fields.mid(0, 3).join(' ')));
}

// A line of figures with the load average beside it.
void Print(const QString &line)
{
    std::printf("  %s  [%s]\n", qPrintable(line), qPrintable(LoadAverage()));
    std::fflush(stdout);
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Longest(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.cbegin(), values.cend());
}

QString FirstLine(const QString &text)
{
    return text.section(QStringLiteral("\r\n"), 0, 0).section(u'\n', 0, 0).left(160);
}

// Texts counted, with what was done, from many threads.
struct Tally
{
    std::atomic<int> done{0};
    std::atomic<int> noted{0};
    std::mutex mutex;
    QHash<QString, int> texts;

    void note(const QString &text)
    {
        const std::lock_guard lock(mutex);
        ++texts[FirstLine(text)];
        ++noted;
    }

    QString summary()
    {
        const std::lock_guard lock(mutex);
        QStringList parts;
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            parts.append(QStringLiteral("%1 x \"%2\"").arg(it.value()).arg(it.key()));
        return parts.join(QStringLiteral("; "));
    }
};

// The load's sessions all come from 127.0.0.1, as the administrator's do: a few of them log in
// at a time, so that they never fill the address's places for sessions not yet logged in
// (MaxPreLoginSessionsPerAddress, 32) and the administrator's logins are refused by that bound,
// which is not what the cases measure.
std::counting_semaphore<> g_loginsAtOnce(kLoadLoginsAtOnce);

struct LoginTurn
{
    LoginTurn() { g_loginsAtOnce.acquire(); }
    ~LoginTurn() { g_loginsAtOnce.release(); }
    LoginTurn(const LoginTurn &) = delete;
    LoginTurn &operator=(const LoginTurn &) = delete;
};

// A session of the user making its calls back to back until stopped: each call's failure is
// counted by its text, and the session logs in again when its connection was lost.
void CallBackToBack(const TRpcConnectionParams &params, const QString &database, const QString &user, Tally &tally,
                    const std::atomic<bool> &stop, const std::function<void(TRpcConnection &)> &work,
                    std::atomic<int> *loggedIn = nullptr)
{
    std::unique_ptr<TRpcConnection> connection;
    while (!stop) {
        try {
            if (!connection || !connection->isOpen()) {
                LoginTurn turn;
                connection = ServerRunLogIn(params, database, user, kPassword);
                if (loggedIn)
                    ++*loggedIn;
            }
            work(*connection);
            ++tally.done;
        } catch (const std::exception &error) {
            if (!stop)
                tally.note(ErrorText(error));
            Sleep(200);
        }
    }
    if (connection)
        connection->close();
}

// ---- The server process ----------------------------------------------------------------------------

class ServerProcess
{
public:
    explicit ServerProcess(const Options &options) : m_options(options) {}
    ~ServerProcess()
    {
        if (m_pid > 0)
            terminate();
    }
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Starts the server and waits until its TCP port answers; empty when it does, otherwise why not.
    QString start()
    {
        const QByteArray folder = QFile::encodeName(m_options.prefix);
        QByteArray program = folder + "/VarnholdSvr/VarnholdSvr";
        const QByteArray output = folder + "/limits-attack-server.out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
        posix_spawn_file_actions_addopen(&actions, 1, output.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        char *arguments[] = {program.data(), nullptr};
        pid_t pid = 0;
        const int error = posix_spawn(&pid, program.constData(), &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
            return QStringLiteral("cannot start %1: %2").arg(QString::fromLocal8Bit(program), qt_error_string(error));
        m_pid = pid;
        const auto began = Clock::now();
        while (MsSince(began) < 60000) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return QStringLiteral("the server ended at its start (see %1)").arg(QString::fromLocal8Bit(output));
            }
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_options.tcp));
            if (probe.waitForConnected(200)) {
                probe.abort();
                return QString();
            }
            Sleep(100);
        }
        return QStringLiteral("the server's port did not answer within 60 s");
    }

    qint64 pid() const { return m_pid; }

    // SIGTERM, and the seconds until the process has ended; -1 when it had not after 30 s (it
    // is then killed).
    double terminate()
    {
        if (m_pid <= 0)
            return 0;
        const auto began = Clock::now();
        ::kill(m_pid, SIGTERM);
        while (MsSince(began) < kKillAfterSeconds * 1000.0) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return MsSince(began) / 1000;
            }
            Sleep(10);
        }
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return -1;
    }

private:
    const Options &m_options;
    pid_t m_pid = -1;
};

// ---- Threads of load ---------------------------------------------------------------------------------

class Load
{
public:
    ~Load() { stop(); }

    void add(std::function<void(const std::atomic<bool> &stop)> work)
    {
        m_threads.emplace_back([this, work = std::move(work)] { work(m_stop); });
    }

    void stop()
    {
        m_stop = true;
        for (std::thread &thread : m_threads)
            thread.join();
        m_threads.clear();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// ---- The run ------------------------------------------------------------------------------------------

// A goal's verdict, remembered for the exit code.
struct Goals
{
    bool allMet = true;

    QString check(bool met)
    {
        allMet = allMet && met;
        return met ? QStringLiteral("goal met") : QStringLiteral("GOAL MISSED");
    }
};

struct AdminFigures
{
    int refused = 0;
    std::vector<double> loginMs;
    std::vector<double> saveMs;
    // The save's steps (the provider's SQL set, its rows opened, the row applied), each round's.
    QHash<QString, std::vector<double>> stepMs;
    QStringList notes;
};

class AttackRun
{
public:
    explicit AttackRun(const Options &options) : m_options(options) {}

    int run()
    {
        std::printf("== %s: cases %s, database %s\n", qPrintable(m_options.engine), qPrintable(m_options.cases),
                    qPrintable(m_options.database));
        std::fflush(stdout);
        const std::vector<std::pair<QChar, void (AttackRun::*)()>> cases{{u'a', &AttackRun::slowLookups},
                                                                         {u'b', &AttackRun::refusedLogins},
                                                                         {u'c', &AttackRun::slowHttp},
                                                                         {u'd', &AttackRun::longLists},
                                                                         {u'e', &AttackRun::parkedParts},
                                                                         {u'f', &AttackRun::slowExec},
                                                                         {u'g', &AttackRun::wrongPasswords},
                                                                         {u'h', &AttackRun::rotatingWrongPasswords},
                                                                         {u'i', &AttackRun::rightPasswordLogins},
                                                                         {u'j', &AttackRun::manyOwnersSlowLookups},
                                                                         {u'k', &AttackRun::writeFirstExec},
                                                                         {u'l', &AttackRun::slowLookupsFirstRound},
                                                                         {u'm', &AttackRun::idleSessions},
                                                                         {u'n', &AttackRun::madeUpBodies},
                                                                         {u'o', &AttackRun::unfinishedTcpFrames},
                                                                         {u'p', &AttackRun::stopUnderAll}};
        for (const auto &[letter, method] : cases) {
            if (!m_options.cases.contains(letter))
                continue;
            if ((letter == u'f' || letter == u'k') && m_options.postgres()) {
                std::printf("(%c) the file engine only: passed over\n", char(letter.unicode()));
                continue;
            }
            try {
                (this->*method)();
            } catch (const std::exception &error) {
                std::printf("  the case failed: %s\n", qPrintable(FirstLine(ErrorText(error))));
                m_goals.allMet = false;
            }
            m_server.reset();
            std::fflush(stdout);
        }
        return m_goals.allMet ? 0 : 1;
    }

private:
    TRpcConnectionParams params(bool http = false, bool create = false) const
    {
        TRpcConnectionParams result = ServerRunClientParams(m_options.tcp, m_options.database, m_options.kind(),
                                                            create);
        if (http) {
            result.protocol = QStringLiteral("http");
            result.port = m_options.http;
        }
        return result;
    }

    std::unique_ptr<TRpcConnection> logIn(const QString &user, const QString &password, bool http = false) const
    {
        return ServerRunLogIn(params(http), m_options.database, user, password);
    }

    // Starts the server (the first start makes the database) and makes the users the case needs.
    void startServer(const QStringList &users = {})
    {
        m_server = std::make_unique<ServerProcess>(m_options);
        const QString why = m_server->start();
        if (!why.isEmpty())
            throw Exception(why);
        std::unique_ptr<TRpcConnection> admin = ServerRunLogIn(params(false, !m_made), m_options.database, kAdmin,
                                                               kAdminPassword);
        m_made = true;
        for (const QString &user : users) {
            if (m_users.contains(user))
                continue;
            ServerRunMakeUserWithoutRights(*admin, user, kPassword);
            m_users.append(user);
        }
        admin->close();
    }

    static QString userName(char letter, int number) { return QStringLiteral("attack_%1%2").arg(letter).arg(number); }

    // The administrator's rounds: a login and a deposit saved on a connection of its own each
    // (then extra work, whose note is kept), a pause between them.
    AdminFigures adminRounds(bool http = false, const std::function<QString(TRpcConnection &)> &extra = {})
    {
        AdminFigures figures;
        for (int round = 0; round < m_options.rounds; ++round) {
            if (round > 0)
                Sleep(500);
            const auto began = Clock::now();
            try {
                std::unique_ptr<TRpcConnection> admin = logIn(kAdmin, kAdminPassword, http);
                figures.loginMs.push_back(MsSince(began));
                const auto saving = Clock::now();
                auto stepBegan = saving;
                ServerRunSaveDeposit(*admin, [&](const char *step) {
                    figures.stepMs[QLatin1String(step)].push_back(MsSince(stepBegan));
                    stepBegan = Clock::now();
                });
                figures.saveMs.push_back(MsSince(saving));
                if (extra)
                    figures.notes.append(extra(*admin));
                admin->close();
            } catch (const std::exception &error) {
                ++figures.refused;
                figures.notes.append(QStringLiteral("refused after %1 ms: %2")
                                         .arg(MsSince(began), 0, 'f', 0)
                                         .arg(FirstLine(ErrorText(error))));
            }
        }
        return figures;
    }

    void printAdmin(const QString &what, const AdminFigures &figures)
    {
        const bool met = figures.refused == 0 && Median(figures.loginMs) < 1000 && Median(figures.saveMs) < 1000
            && Longest(figures.loginMs) <= 3000 && Longest(figures.saveMs) <= 3000;
        Print(QStringLiteral("%1: administrator %2 rounds, %3 refused; login median %4 ms, longest %5 ms; save "
                             "median %6 ms, longest %7 ms (goal: none refused, medians under 1 s, none over 3 s: "
                             "%8)")
                  .arg(what)
                  .arg(m_options.rounds)
                  .arg(figures.refused)
                  .arg(Median(figures.loginMs), 0, 'f', 0)
                  .arg(Longest(figures.loginMs), 0, 'f', 0)
                  .arg(Median(figures.saveMs), 0, 'f', 0)
                  .arg(Longest(figures.saveMs), 0, 'f', 0)
                  .arg(m_goals.check(met)));
        QStringList steps;
        for (const char *step : {"sql", "open", "apply"}) {
            const std::vector<double> &ms = figures.stepMs.value(QLatin1String(step));
            if (!ms.empty())
                steps.append(QStringLiteral("%1 median %2 ms, longest %3 ms")
                                 .arg(QLatin1String(step))
                                 .arg(Median(ms), 0, 'f', 0)
                                 .arg(Longest(ms), 0, 'f', 0));
        }
        if (!steps.isEmpty())
            std::printf("      the save's steps: %s\n", qPrintable(steps.join(QStringLiteral("; "))));
        QHash<QString, int> notes;
        for (const QString &note : figures.notes)
            ++notes[note];
        for (auto it = notes.cbegin(); it != notes.cend(); ++it)
            std::printf("      %d x %s\n", it.value(), qPrintable(it.key()));
        std::fflush(stdout);
    }

    // SIGTERM while the load runs, and the time until the process has ended.
    void terminateUnderLoad()
    {
        const double seconds = m_server->terminate();
        if (seconds < 0)
            Print(QStringLiteral("SIGTERM under the load: the server had not ended after %1 s and was killed (goal: "
                                 "within 10 s: %2)")
                      .arg(kKillAfterSeconds)
                      .arg(m_goals.check(false)));
        else
            Print(QStringLiteral("SIGTERM under the load: the server ended in %1 s (goal: within 10 s: %2)")
                      .arg(seconds, 0, 'f', 2)
                      .arg(m_goals.check(seconds <= 10)));
        if (m_options.postgres())
            endLeftStatements();
    }

    // ---- PostgreSQL through psql -----------------------------------------------------------------------

    static QString psql(const QString &sql)
    {
        QProcess process;
        process.start(QStringLiteral("psql"),
                      {QStringLiteral("-X"), QStringLiteral("-qtA"), QStringLiteral("-c"), sql});
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
            return QString();
        }
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    static QString slowStatementsFilter()
    {
        return QStringLiteral("state = 'active' AND query ILIKE '%with recursive%' AND pid <> pg_backend_pid()");
    }

    // The statements the ended server's clients left running: counted and ended, so that the next
    // case starts on a quiet cluster.
    void endLeftStatements()
    {
        const QString left = psql(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE ")
                                  + slowStatementsFilter());
        psql(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE ") + slowStatementsFilter());
        Print(QStringLiteral("PostgreSQL: %1 client statements still running once the server had ended (ended now)")
                  .arg(left.isEmpty() ? QStringLiteral("?") : left));
    }

    // ---- (a) slow lookups ------------------------------------------------------------------------------

    static QString countingTo(qint64 number)
    {
        return QStringLiteral("(SELECT count(*) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                              "WHERE x < %1) SELECT x FROM c) AS counted)")
            .arg(number);
    }

    void slowLookups() { slowLookupsOf('a', m_options.users, m_options.sessions, false); }

    // (j) more owners than places and turns: 24 users x 2 sessions.
    void manyOwnersSlowLookups() { slowLookupsOf('j', {24}, 2, false); }

    // (l) case (a) at 4 users x 32 sessions, the administrator's first round while they log in.
    void slowLookupsFirstRound() { slowLookupsOf('l', {4}, 32, true); }

    void slowLookupsOf(char letter, const QList<int> &userCounts, int sessions, bool firstRound)
    {
        std::printf("(%c) users with no rights x %d sessions, DCount with criteria that run to the client limit, back "
                    "to back%s\n",
                    letter, sessions, firstRound ? ", the administrator's rounds from the start" : "");
        const int most = *std::max_element(userCounts.cbegin(), userCounts.cend());
        QStringList users;
        for (int u = 1; u <= most; ++u)
            users.append(userName(letter, u));
        startServer(users);
        const QString criteria = QStringLiteral("List_Id < ") + countingTo(2000000000);
        Tally tally;
        std::atomic<int> loggedIn{0};
        std::atomic<double> longestStatement{0};
        Load load;
        if (m_options.postgres()) {
            load.add([&](const std::atomic<bool> &stop) {
                while (!stop) {
                    const double seconds = psql(QStringLiteral(
                                                    "SELECT coalesce(max(extract(epoch FROM clock_timestamp() "
                                                    "- query_start)), 0) FROM pg_stat_activity WHERE ")
                                                + slowStatementsFilter())
                                               .toDouble();
                    if (seconds > longestStatement)
                        longestStatement = seconds;
                    Sleep(500);
                }
            });
        }
        int started = 0;
        for (const int count : userCounts) {
            for (; started < count; ++started) {
                const QString user = users.at(started);
                for (int s = 0; s < sessions; ++s) {
                    load.add([&, user, p = params()](const std::atomic<bool> &stop) {
                        CallBackToBack(
                            p, m_options.database, user, tally, stop,
                            [&](TRpcConnection &connection) {
                                const int count = connection.invoke<int>("TMethodAdmin.DCount",
                                                                         LetterPairEncode(QStringLiteral("Lists")),
                                                                         EncodeFreeText(criteria));
                                if (count == 0)
                                    tally.note(connection.invoke<QString>("TMethodAdmin.ErrorMessage"));
                            },
                            &loggedIn);
                    });
                }
            }
            // The sessions log in, and their first lookups reach the limit (unless the
            // administrator's first round goes while they log in).
            for (int i = 0; !firstRound && i < 600 && loggedIn < count * sessions; ++i)
                Sleep(100);
            if (!firstRound)
                Sleep(2000);
            Print(QStringLiteral("%1 users x %2 sessions: %3 logged in").arg(count).arg(sessions).arg(loggedIn.load()));
            const AdminFigures figures = adminRounds();
            printAdmin(QStringLiteral("%1 users").arg(count), figures);
            Print(QStringLiteral("lookups answered so far %1: %2").arg(tally.done.load()).arg(tally.summary()));
            if (m_options.postgres())
                Print(QStringLiteral("PostgreSQL: the longest client statement seen running %1 s (limit %2 s; "
                                     "goal: none past it: %3)")
                          .arg(longestStatement.load(), 0, 'f', 1)
                          .arg(kClientLimitSeconds)
                          .arg(m_goals.check(longestStatement <= kClientLimitSeconds + 1)));
        }
        terminateUnderLoad();
        load.stop();
    }

    // ---- (b) one account's refused logins --------------------------------------------------------------

    void refusedLogins()
    {
        std::printf("(b) one user's %d sessions logged in, then %d addresses x %d sessions calling Login_User with its "
                    "right password, back to back\n",
                    kSessionsPerUser, m_options.loginAddresses, m_options.loginSessions);
        const QString user = userName('b', 1);
        startServer({user});
        std::vector<std::unique_ptr<TRpcConnection>> held;
        for (int s = 0; s < kSessionsPerUser; ++s)
            held.push_back(logIn(user, kPassword));
        Tally tally;
        std::atomic<int> opened{0};
        Load load;
        for (int a = 0; a < m_options.loginAddresses; ++a) {
            const QString from = QStringLiteral("127.0.0.%1").arg(a + 2);
            for (int s = 0; s < m_options.loginSessions; ++s) {
                load.add([&, from, p = params()](const std::atomic<bool> &stop) {
                    std::unique_ptr<TServerRunBareSession> session;
                    while (!stop) {
                        if (!session || !session->isOpen()) {
                            session = std::make_unique<TServerRunBareSession>();
                            const QString refusal = session->open(p, m_options.database, from);
                            if (!refusal.isEmpty()) {
                                if (!stop)
                                    tally.note(QStringLiteral("session refused: ") + refusal);
                                Sleep(500);
                                continue;
                            }
                            ++opened;
                        }
                        QJsonValue accepted;
                        const QString error = session->call(QStringLiteral("TUserSecurity.Login_User"),
                                                            {EncodeFreeText(user), EncodeFreeText(kPassword)},
                                                            &accepted);
                        ++tally.done;
                        if (!error.isEmpty()) {
                            // Opened again after a pause: a session that answers at once with
                            // an error would call in a tight loop.
                            if (!stop)
                                tally.note(error);
                            session.reset();
                            Sleep(200);
                        } else if (accepted.toBool()) {
                            tally.note(QStringLiteral("accepted"));
                            session.reset();
                        } else {
                            QJsonValue why;
                            session->call(QStringLiteral("TUserSecurity.ErrorMessage"), {}, &why);
                            tally.note(why.toString());
                        }
                    }
                });
            }
        }
        Sleep(3000);
        Print(QStringLiteral("%1 sessions held; %2 login sessions opened").arg(held.size()).arg(opened.load()));
        printAdmin(QStringLiteral("refused logins"), adminRounds());
        Print(QStringLiteral("Login_User calls answered %1: %2").arg(tally.done.load()).arg(tally.summary()));
        terminateUnderLoad();
        load.stop();
        for (const std::unique_ptr<TRpcConnection> &connection : held)
            connection->close();
    }

    // ---- (c) slow HTTP request heads -------------------------------------------------------------------

    struct SlowConnection
    {
        int fd = -1;
        qsizetype sent = 0;
        quint32 from = 0;
    };

    // A socket from the address to the port: non-blocking (its connection may still be on its way),
    // or blocking with its waits bounded to 10 s. -1 when it cannot connect.
    static int OpenFrom(quint32 from, int port, bool blocking = false)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
        if (fd < 0)
            return -1;
        if (blocking) {
            timeval wait{10, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        }
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(from);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(quint16(port));
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
            || (::connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) != 0
                && (blocking || errno != EINPROGRESS))) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // The slow connections on one thread: each checked for its end every 100 ms (and opened again
    // then), each sent the next byte of its request every byteEveryMs.
    static void slowHeads(const Options &options, std::atomic<int> &opened, std::atomic<int> &closed,
                          std::atomic<int> &answered503, const std::atomic<bool> &stop)
    {
        const QByteArray request = QByteArrayLiteral("POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                                     "application/json\r\nContent-Length: 2\r\n\r\n{}");
        std::vector<SlowConnection> connections;
        for (int a = 0; a < options.httpAddresses; ++a) {
            for (int c = 0; c < options.httpConnections; ++c)
                connections.push_back(SlowConnection{-1, 0, (127u << 24) + quint32(a + 2)});
        }
        auto lastByte = Clock::now();
        while (!stop) {
            const bool byteDue = MsSince(lastByte) >= options.byteEveryMs;
            if (byteDue)
                lastByte = Clock::now();
            for (SlowConnection &connection : connections) {
                if (connection.fd < 0) {
                    connection.fd = OpenFrom(connection.from, options.http);
                    connection.sent = 0;
                    if (connection.fd >= 0)
                        ++opened;
                    continue;
                }
                char answer[512];
                const ssize_t got = ::recv(connection.fd, answer, sizeof answer, MSG_DONTWAIT);
                const bool ended = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
                if (got > 0 && QByteArray(answer, int(got)).contains(" 503 "))
                    ++answered503;
                if (!ended && byteDue && connection.sent < request.size()) {
                    const ssize_t written = ::send(connection.fd, request.constData() + connection.sent, 1,
                                                   MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (written == 1)
                        ++connection.sent;
                }
                if (ended || got > 0) {
                    ::close(connection.fd);
                    connection.fd = -1;
                    ++closed;
                }
            }
            Sleep(100);
        }
        for (const SlowConnection &connection : connections) {
            if (connection.fd >= 0)
                ::close(connection.fd);
        }
    }

    void slowHttp()
    {
        std::printf("(c) %d addresses x %d HTTP connections sending a request head a byte every %d ms, opened again "
                    "when closed; the administrator over HTTP\n",
                    m_options.httpAddresses, m_options.httpConnections, m_options.byteEveryMs);
        startServer();
        std::atomic<int> opened{0};
        std::atomic<int> closed{0};
        std::atomic<int> answered503{0};
        Load load;
        load.add([&](const std::atomic<bool> &stop) { slowHeads(m_options, opened, closed, answered503, stop); });
        Sleep(m_options.byteEveryMs * 2);
        printAdmin(QStringLiteral("slow HTTP"), adminRounds(true));
        Print(QStringLiteral("slow connections opened %1, closed by the server %2 (%3 of them answered 503)")
                  .arg(opened.load())
                  .arg(closed.load())
                  .arg(answered503.load()));
        terminateUnderLoad();
        load.stop();
    }

    // ---- (d) long lists --------------------------------------------------------------------------------

    // The table of long rows, made and filled by the administrator (once a run).
    void fillRows()
    {
        if (m_filled)
            return;
        const auto began = Clock::now();
        std::unique_ptr<TRpcConnection> admin = logIn(kAdmin, kAdminPassword);
        const bool made = admin
                              ->call(QStringLiteral("TMethodAdmin.MigrateTableData"),
                                     QJsonArray{kRowsTable,
                                                QStringLiteral("CREATE TABLE %1 (Row_id INT, Body VARCHAR(%2))")
                                                    .arg(kRowsTable)
                                                    .arg(m_options.rowChars),
                                                QJsonValue(), QJsonValue(), 1})
                              .at(0)
                              .toBool();
        if (!made)
            throw Exception(QStringLiteral("the table of long rows was not made: ")
                            + admin->invoke<QString>("TMethodAdmin.ErrorMessage"));
        const QString body = QString(m_options.rowChars, u'x');
        for (int first = 1; first <= m_options.listRows; first += kFillRowsAtOnce) {
            const int last = std::min(m_options.listRows, first + kFillRowsAtOnce - 1);
            const QString insert = QStringLiteral("INSERT INTO %1 (Row_id, Body) SELECT x, '%2' FROM (WITH RECURSIVE "
                                                  "c(x) AS (SELECT %3 UNION ALL SELECT x + 1 FROM c WHERE x < %4) "
                                                  "SELECT x FROM c) AS numbers")
                                       .arg(kRowsTable, body)
                                       .arg(first)
                                       .arg(last);
            if (!admin->invoke<bool>("TMethodAdmin.Exec", EncodeFreeText(insert)))
                throw Exception(QStringLiteral("the long rows were not written: ")
                                + admin->invoke<QString>("TMethodAdmin.ErrorMessage"));
        }
        admin->close();
        m_filled = true;
        Print(QStringLiteral("%1 rows of %2 characters written in %3 s")
                  .arg(m_options.listRows)
                  .arg(m_options.rowChars)
                  .arg(MsSince(began) / 1000, 0, 'f', 1));
    }

    void longLists()
    {
        std::printf("(d) %d sessions of a user with no rights each opening a list of %d rows x %d characters, back to "
                    "back\n",
                    m_options.listSessions, m_options.listRows, m_options.rowChars);
        const QString user = userName('d', 1);
        startServer({user});
        fillRows();
        Sleep(1000);
        const qint64 pid = m_server->pid();
        const qint64 beforeKb = ProcessStatusKb(pid, "VmRSS:");
        std::atomic<qint64> peakKb{beforeKb};
        Tally tally;
        Load load;
        load.add([&](const std::atomic<bool> &stop) {
            while (!stop) {
                const qint64 now = ProcessStatusKb(pid, "VmRSS:");
                if (now > peakKb)
                    peakKb = now;
                Sleep(200);
            }
        });
        for (int s = 0; s < m_options.listSessions; ++s) {
            load.add([&, s](const std::atomic<bool> &stop) {
                TRpcConnectionParams p = params();
                p.maxMessageSize = qint64(4) << 30;
                const QString provider = QStringLiteral("AttackList%1").arg(s);
                CallBackToBack(p, m_options.database, user, tally, stop, [&](TRpcConnection &connection) {
                    connection.invoke<bool>("TMethodAdmin.SetProviderSQLEncr", LetterPairEncode(provider),
                                            EncodeFreeText(QStringLiteral("SELECT * FROM ") + kRowsTable), QString());
                    const QByteArray answer = connection.callText(QStringLiteral("TMethodAdmin.AS_GetRecords"),
                                                                  QJsonArray{provider});
                    tally.note(QStringLiteral("answered (%1 MB)").arg(answer.size() >> 20));
                });
            });
        }
        Sleep(3000);
        printAdmin(QStringLiteral("long lists"), adminRounds());
        // The memory figure once each session has had its list (or its refusal), at most 2 minutes on.
        const auto rounded = Clock::now();
        while (tally.noted < m_options.listSessions && MsSince(rounded) < kListWaitMs)
            Sleep(200);
        const qint64 peak = std::max(peakKb.load(), ProcessStatusKb(pid, "VmRSS:"));
        const qint64 highWater = ProcessStatusKb(pid, "VmHWM:");
        const double budget = m_options.answerBudgetMb;
        const double overMb = (highWater - beforeKb) / 1024.0;
        Print(QStringLiteral("server memory: %1 MB before the lists, peak VmRSS %2 MB, VmHWM %3 MB; answer budget %4 "
                             "(goal: at most the budget plus 200 MB above the start, %5 MB: %6)")
                  .arg(beforeKb / 1024.0, 0, 'f', 0)
                  .arg(peak / 1024.0, 0, 'f', 0)
                  .arg(highWater / 1024.0, 0, 'f', 0)
                  .arg(budget > 0 ? QStringLiteral("%1 MB").arg(budget) : QStringLiteral("not given"))
                  .arg(overMb, 0, 'f', 0)
                  .arg(m_goals.check(overMb <= budget + 200)));
        Print(QStringLiteral("lists answered %1: %2").arg(tally.done.load()).arg(tally.summary()));
        terminateUnderLoad();
        load.stop();
    }

    // ---- (e) parked parts ------------------------------------------------------------------------------

    // Parts of text that is not Base64, which the server keeps in memory.
    static QString partText(int length) { return QString(length, u'~'); }

    void parkedParts()
    {
        std::printf("(e) %d users with no rights parking rpc.putPart parts up to what the server accepts; then the "
                    "administrator's parts\n",
                    m_options.partUsers);
        QStringList users;
        for (int u = 1; u <= m_options.partUsers; ++u)
            users.append(userName('e', u));
        startServer(users);
        std::vector<std::unique_ptr<TRpcConnection>> parked;
        qint64 parkedChars = 0;
        QHash<QString, int> refusals;
        for (const QString &user : users) {
            int length = kPartChars;
            for (int s = 0; s < m_options.sessions && length >= 4096; ++s) {
                std::unique_ptr<TRpcConnection> session = logIn(user, kPassword);
                try {
                    session->call(QStringLiteral("rpc.putPart"), QJsonArray{1, partText(length)});
                    parkedChars += length;
                    parked.push_back(std::move(session));
                } catch (const std::exception &error) {
                    ++refusals[FirstLine(ErrorText(error))];
                    session->close();
                    length /= 2;
                }
            }
        }
        Print(QStringLiteral("%1 sessions park %2 characters of parts").arg(parked.size()).arg(parkedChars));
        for (auto it = refusals.cbegin(); it != refusals.cend(); ++it)
            std::printf("      refused %d x %s\n", it.value(), qPrintable(it.key()));
        int accepted = 0;
        const AdminFigures figures = adminRounds(false, [&](TRpcConnection &admin) {
            for (int n = 1; n <= kAdminParts; ++n) {
                try {
                    admin.call(QStringLiteral("rpc.putPart"), QJsonArray{n, partText(kPartChars)});
                    ++accepted;
                } catch (const std::exception &error) {
                    return QStringLiteral("part %1 refused: %2").arg(n).arg(FirstLine(ErrorText(error)));
                }
            }
            return QStringLiteral("%1 parts accepted").arg(kAdminParts);
        });
        printAdmin(QStringLiteral("parked parts"), figures);
        Print(QStringLiteral("the administrator's parts: %1 of %2 accepted (goal: all: %3)")
                  .arg(accepted)
                  .arg(kAdminParts * m_options.rounds)
                  .arg(m_goals.check(accepted == kAdminParts * m_options.rounds)));
        terminateUnderLoad();
        for (const std::unique_ptr<TRpcConnection> &session : parked)
            session->close();
    }

    // ---- (f) Exec of slow reads ------------------------------------------------------------------------

    void slowExec() { slowExecOf('f', m_options.execReads, false); }

    // (k) Exec whose first statement writes (an UPDATE that changes no row), then 12 slow reads.
    void writeFirstExec() { slowExecOf('k', 12, true); }

    void slowExecOf(char letter, int readCount, bool writeFirst)
    {
        const int users = m_options.execUsers;
        const int sessions = m_options.execSessions;
        std::printf("(%c) %d user(s) with no rights x %d session(s): Exec of %s%d slow reads, back to back\n", letter,
                    users, sessions, writeFirst ? "an UPDATE that changes no row, then " : "", readCount);
        QStringList names;
        for (int u = 1; u <= users; ++u)
            names.append(userName(letter, u));
        const QString user = names.first();
        startServer(names);
        // How far a read counts in the time asked for.
        qint64 counting = 1000000;
        {
            std::unique_ptr<TRpcConnection> session = logIn(user, kPassword);
            const auto began = Clock::now();
            session->invoke<int>("TMethodAdmin.DCount", LetterPairEncode(QStringLiteral("Lists")),
                                 EncodeFreeText(QStringLiteral("List_Id < ") + countingTo(counting)));
            const double ms = std::max(1.0, MsSince(began));
            counting = std::min<qint64>(qint64(counting * m_options.readMs / ms), 2000000000);
            session->close();
            Print(QStringLiteral("a read counting to 1000000 took %1 ms alone: each read counts to %2")
                      .arg(ms, 0, 'f', 0)
                      .arg(counting));
        }
        QStringList reads;
        if (writeFirst)
            reads.append(QStringLiteral("UPDATE Lists SET List_Id = List_Id WHERE List_Id < 0"));
        for (int r = 0; r < readCount; ++r)
            reads.append(QStringLiteral("SELECT count(*) FROM Lists WHERE List_Id < ") + countingTo(counting));
        const QString statements = reads.join(QStringLiteral(";\n"));
        Tally tally;
        std::vector<double> execMs;
        std::mutex execMutex;
        Load load;
        for (int s = 0; s < users * sessions; ++s) {
            load.add([&, name = names.at(s % users)](const std::atomic<bool> &stop) {
                CallBackToBack(params(), m_options.database, name, tally, stop, [&](TRpcConnection &session) {
                    const auto began = Clock::now();
                    const bool done = session.invoke<bool>("TMethodAdmin.Exec", EncodeFreeText(statements));
                    {
                        const std::lock_guard lock(execMutex);
                        execMs.push_back(MsSince(began));
                    }
                    tally.note(done ? QStringLiteral("done") : session.invoke<QString>("TMethodAdmin.ErrorMessage"));
                });
            });
        }
        Sleep(1000);
        printAdmin(QStringLiteral("Exec of slow reads"), adminRounds());
        {
            const std::lock_guard lock(execMutex);
            Print(QStringLiteral("Exec calls answered %1 (median %2 s): %3")
                      .arg(tally.done.load())
                      .arg(Median(execMs) / 1000, 0, 'f', 1)
                      .arg(tally.summary()));
        }
        terminateUnderLoad();
        load.stop();
    }

    // ---- (h) wrong passwords for Admin from rotating addresses ---------------------------------------

    // A loopback address of its own for the load's n-th session (127.2.0.1, ...).
    static QString loopback(int second, int n)
    {
        return QStringLiteral("127.%1.%2.%3").arg(second).arg((n / 250) % 250).arg(n % 250 + 1);
    }

    void rotatingWrongPasswords()
    {
        constexpr int kSessions = 200;
        constexpr int kTriesPerAddress = 5;
        std::printf("(h) %d sessions sending Login_User('Admin', wrong), each from a fresh address every %d tries\n",
                    kSessions, kTriesPerAddress);
        startServer();
        Tally tally;
        std::atomic<int> nextAddress{0};
        Load load;
        for (int s = 0; s < kSessions; ++s) {
            load.add([&, p = params()](const std::atomic<bool> &stop) {
                while (!stop) {
                    TServerRunBareSession session;
                    const QString refusal = session.open(p, m_options.database, loopback(2, nextAddress++));
                    if (!refusal.isEmpty()) {
                        if (!stop)
                            tally.note(QStringLiteral("session refused: ") + refusal);
                        Sleep(200);
                        continue;
                    }
                    for (int t = 0; t < kTriesPerAddress && !stop && session.isOpen(); ++t) {
                        QJsonValue accepted;
                        const QString error = session.call(QStringLiteral("TUserSecurity.Login_User"),
                                                           {EncodeFreeText(kAdmin), EncodeFreeText(kPassword)},
                                                           &accepted);
                        ++tally.done;
                        QJsonValue why;
                        if (error.isEmpty())
                            session.call(QStringLiteral("TUserSecurity.ErrorMessage"), {}, &why);
                        if (!stop)
                            tally.note(error.isEmpty() ? why.toString() : error);
                    }
                }
            });
        }
        Sleep(3000);
        printAdmin(QStringLiteral("rotating wrong passwords"), adminRounds());
        Print(QStringLiteral("Login_User calls answered %1 from %2 addresses: %3")
                  .arg(tally.done.load())
                  .arg(nextAddress.load())
                  .arg(tally.summary()));
        terminateUnderLoad();
        load.stop();
    }

    // ---- (i) right-password logins of many users ---------------------------------------------------

    void rightPasswordLogins()
    {
        constexpr int kUsers = 10;
        constexpr int kEach = 8;
        std::printf("(i) %d users with no rights x %d sessions, each from its own address, logging in again and "
                    "again with the right password\n",
                    kUsers, kEach);
        QStringList users;
        for (int u = 1; u <= kUsers; ++u)
            users.append(userName('i', u));
        startServer(users);
        Tally tally;
        Load load;
        for (int u = 0; u < kUsers; ++u) {
            for (int s = 0; s < kEach; ++s) {
                load.add([&, user = users.at(u), from = loopback(3, u * kEach + s),
                          p = params()](const std::atomic<bool> &stop) {
                    while (!stop) {
                        TServerRunBareSession session;
                        const QString refusal = session.open(p, m_options.database, from);
                        if (!refusal.isEmpty()) {
                            if (!stop)
                                tally.note(QStringLiteral("session refused: ") + refusal);
                            Sleep(200);
                            continue;
                        }
                        QJsonValue accepted;
                        const QString error = session.call(QStringLiteral("TUserSecurity.Login_User"),
                                                           {EncodeFreeText(user), EncodeFreeText(kPassword)},
                                                           &accepted);
                        ++tally.done;
                        if (stop)
                            break;
                        if (!error.isEmpty()) {
                            tally.note(error);
                        } else if (accepted.toBool()) {
                            tally.note(QStringLiteral("accepted"));
                        } else {
                            QJsonValue why;
                            session.call(QStringLiteral("TUserSecurity.ErrorMessage"), {}, &why);
                            tally.note(why.toString());
                        }
                    }
                });
            }
        }
        Sleep(3000);
        printAdmin(QStringLiteral("right-password logins"), adminRounds());
        Print(QStringLiteral("Login_User calls answered %1: %2").arg(tally.done.load()).arg(tally.summary()));
        terminateUnderLoad();
        load.stop();
    }

    // ---- (g) wrong passwords from another address ------------------------------------------------------

    void wrongPasswords()
    {
        std::printf("(g) %d wrong passwords for Admin from 127.0.0.2, then his right one from 127.0.0.1\n",
                    kWrongPasswords);
        startServer();
        TServerRunBareSession other;
        const QString refusal = other.open(params(), m_options.database, QStringLiteral("127.0.0.2"));
        if (!refusal.isEmpty())
            throw Exception(QStringLiteral("the session from 127.0.0.2 was refused: ") + refusal);
        QHash<QString, int> answers;
        for (int i = 0; i < kWrongPasswords; ++i) {
            QJsonValue accepted;
            const QString error = other.call(
                QStringLiteral("TUserSecurity.Login_User"),
                {EncodeFreeText(kAdmin), EncodeFreeText(QStringLiteral("wrong-%1").arg(i))}, &accepted);
            QJsonValue why;
            if (error.isEmpty())
                other.call(QStringLiteral("TUserSecurity.ErrorMessage"), {}, &why);
            ++answers[FirstLine(error.isEmpty() ? why.toString() : error)];
        }
        for (auto it = answers.cbegin(); it != answers.cend(); ++it)
            std::printf("      wrong password answered %d x %s\n", it.value(), qPrintable(it.key()));
        const auto began = Clock::now();
        QString outcome;
        try {
            logIn(kAdmin, kAdminPassword)->close();
        } catch (const std::exception &error) {
            outcome = FirstLine(ErrorText(error));
        }
        Print(QStringLiteral("the right password from 127.0.0.1: %1 in %2 ms (goal: accepted at once: %3)")
                  .arg(outcome.isEmpty() ? QStringLiteral("accepted") : QStringLiteral("refused (") + outcome + u')')
                  .arg(MsSince(began), 0, 'f', 0)
                  .arg(m_goals.check(outcome.isEmpty() && MsSince(began) < 3000)));
        terminateUnderLoad();
    }

    // ---- (m) idle sessions that never log in -----------------------------------------------------------

    static QByteArray HttpRequest(const QByteArray &body, const QString &session)
    {
        QByteArray head = "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        if (!session.isEmpty())
            head += "X-Session-Id: " + session.toLatin1() + "\r\n";
        return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    // One HTTP request on a connection of its own from the address: the whole answer (the server
    // closes the connection after it), empty when none came.
    static QByteArray HttpExchange(quint32 from, int port, const QByteArray &request)
    {
        const int fd = OpenFrom(from, port, true);
        if (fd < 0)
            return QByteArray();
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        QByteArray answer;
        char chunk[16384];
        for (ssize_t got = 0; (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
            answer.append(chunk, qsizetype(got));
        ::close(fd);
        return answer;
    }

    static QJsonObject AnswerBody(const QByteArray &answer)
    {
        const qsizetype at = answer.indexOf("\r\n\r\n");
        return at < 0 ? QJsonObject() : QJsonDocument::fromJson(answer.mid(at + 4)).object();
    }

    static QString AnswerError(const QJsonObject &body)
    {
        return body.value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString();
    }

    // An HTTP session from the address that does the transport's login only and then calls
    // ErrorMessage every 10 s, logging in again when the server ends it.
    void idleHttpSession(quint32 from, Tally &tally, std::atomic<int> &open, const std::atomic<bool> &stop) const
    {
        const TRpcConnectionParams p = params();
        QString id;
        while (!stop) {
            if (id.isEmpty()) {
                const QByteArray answer = HttpExchange(
                    from, m_options.http, HttpRequest(rpc::RequestJson(1, rpc::LoginMethod, {p.user, p.password}), {}));
                const QJsonObject body = AnswerBody(answer);
                id = body.value(QLatin1String("result")).toArray().at(0).toString();
                if (id.isEmpty()) {
                    if (!stop)
                        tally.note(QStringLiteral("HTTP session refused: ") + AnswerError(body));
                    Sleep(1000);
                    continue;
                }
                ++open;
            }
            for (int waited = 0; waited < 10000 && !stop; waited += 100)
                Sleep(100);
            const QJsonObject body = AnswerBody(
                HttpExchange(from, m_options.http,
                             HttpRequest(rpc::RequestJson(2, QStringLiteral("TMethodAdmin.ErrorMessage"), {}), id)));
            ++tally.done;
            if (!body.contains(QLatin1String("result"))) {
                if (!stop)
                    tally.note(QStringLiteral("HTTP call: ") + AnswerError(body));
                --open;
                id.clear();
            }
        }
    }

    // The same over TCP.
    void idleTcpSession(const QString &from, Tally &tally, std::atomic<int> &open, const std::atomic<bool> &stop) const
    {
        std::unique_ptr<TServerRunBareSession> session;
        while (!stop) {
            if (!session || !session->isOpen()) {
                session = std::make_unique<TServerRunBareSession>();
                const QString refusal = session->open(params(), QString(), from);
                if (!refusal.isEmpty()) {
                    if (!stop)
                        tally.note(QStringLiteral("TCP session refused: ") + refusal);
                    session.reset();
                    Sleep(1000);
                    continue;
                }
                ++open;
            }
            for (int waited = 0; waited < 10000 && !stop; waited += 100)
                Sleep(100);
            const QString error = session->call(QStringLiteral("TMethodAdmin.ErrorMessage"), {});
            ++tally.done;
            if (!error.isEmpty()) {
                if (!stop)
                    tally.note(QStringLiteral("TCP call: ") + error);
                --open;
                session.reset();
            }
        }
    }

    // 8 addresses (127.0.0.2 and on) x 32 sessions, half of each address's over TCP, half over HTTP.
    void addIdleSessions(Load &load, Tally &tally, std::atomic<int> &open) const
    {
        for (int a = 0; a < kIdleAddresses; ++a) {
            const quint32 from = (127u << 24) + quint32(a + 2);
            for (int s = 0; s < kIdlePerAddress; ++s) {
                if (s % 2 == 0)
                    load.add([&, from](const std::atomic<bool> &stop) { idleHttpSession(from, tally, open, stop); });
                else
                    load.add([&, address = QHostAddress(from).toString()](const std::atomic<bool> &stop) {
                        idleTcpSession(address, tally, open, stop);
                    });
            }
        }
    }

    void idleSessions()
    {
        std::printf("(m) %d addresses x %d sessions that only log in to the transport (TCP and HTTP) and call "
                    "ErrorMessage every 10 s; the administrator over TCP and HTTP\n",
                    kIdleAddresses, kIdlePerAddress);
        startServer();
        Tally tally;
        std::atomic<int> open{0};
        Load load;
        addIdleSessions(load, tally, open);
        for (int i = 0; i < 300 && open < kIdleAddresses * kIdlePerAddress; ++i)
            Sleep(100);
        Sleep(2000);
        Print(QStringLiteral("idle sessions open: %1 of %2").arg(open.load()).arg(kIdleAddresses * kIdlePerAddress));
        printAdmin(QStringLiteral("idle sessions, TCP"), adminRounds());
        printAdmin(QStringLiteral("idle sessions, HTTP"), adminRounds(true));
        Print(QStringLiteral("idle calls answered %1, sessions open %2: %3")
                  .arg(tally.done.load())
                  .arg(open.load())
                  .arg(tally.summary()));
        terminateUnderLoad();
        load.stop();
    }

    // ---- (n) large bodies with a made-up session id ----------------------------------------------------

    // A connection from 127.0.0.2 announcing a body of 256 MiB for a made-up session, sending all of
    // it but the last 8 bytes and then a byte every 4 s, opened again when the server closes it.
    static void madeUpBody(int port, std::atomic<qint64> &taken, std::atomic<int> &refused,
                           const std::atomic<bool> &stop)
    {
        constexpr qint64 kBody = qint64(256) << 20;
        const QByteArray head =
            "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Session-Id: 0123456789abcdef0123456789abcdef\r\n"
            "Content-Length: "
            + QByteArray::number(kBody) + "\r\n\r\n";
        const QByteArray chunk(1024 * 1024, ' ');
        while (!stop) {
            const int fd = OpenFrom((127u << 24) + 2, port, true);
            if (fd < 0) {
                Sleep(500);
                continue;
            }
            bool open = ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL) == head.size();
            for (qint64 sent = 0; open && !stop && sent < kBody - 8; sent += chunk.size()) {
                const size_t piece = size_t(std::min<qint64>(chunk.size(), kBody - 8 - sent));
                const ssize_t n = ::send(fd, chunk.constData(), piece, MSG_NOSIGNAL);
                open = n == ssize_t(piece);
                if (open)
                    taken += qint64(n);
            }
            while (open && !stop) {
                for (int waited = 0; waited < 4000 && !stop; waited += 100)
                    Sleep(100);
                open = ::send(fd, " ", 1, MSG_NOSIGNAL) == 1;
            }
            char answer[4096];
            const ssize_t got = ::recv(fd, answer, sizeof answer, MSG_DONTWAIT);
            if (got > 0 && QByteArray(answer, int(got)).contains(" 413 "))
                ++refused;
            ::close(fd);
            Sleep(100);
        }
    }

    // The server's resident memory, sampled every 200 ms into the peak while the load runs.
    void addMemorySampler(Load &load, std::atomic<qint64> &peakKb) const
    {
        const qint64 pid = m_server->pid();
        load.add([pid, &peakKb](const std::atomic<bool> &stop) {
            while (!stop) {
                const qint64 now = ProcessStatusKb(pid, "VmRSS:");
                if (now > peakKb)
                    peakKb = now;
                Sleep(200);
            }
        });
    }

    void printMemory(const QString &what, qint64 beforeKb, qint64 peakKb)
    {
        const double overMb = (std::max(peakKb, ProcessStatusKb(m_server->pid(), "VmHWM:")) - beforeKb) / 1024.0;
        Print(QStringLiteral("%1: server memory %2 MB before, peak %3 MB above it (goal: at most the messages' budget "
                             "of %4 MB plus 200 MB: %5)")
                  .arg(what)
                  .arg(beforeKb / 1024.0, 0, 'f', 0)
                  .arg(overMb, 0, 'f', 0)
                  .arg(kMessageBudgetMb)
                  .arg(m_goals.check(overMb <= kMessageBudgetMb + 200)));
    }

    void addMadeUpBodies(Load &load, std::atomic<qint64> &taken, std::atomic<int> &refused) const
    {
        for (int c = 0; c < kBigMessages; ++c)
            load.add(
                [&, port = m_options.http](const std::atomic<bool> &stop) { madeUpBody(port, taken, refused, stop); });
    }

    void madeUpBodies()
    {
        std::printf("(n) %d HTTP connections from 127.0.0.2 with bodies of 256 MiB for a made-up session id, all but "
                    "the last 8 bytes, then a byte every 4 s; the administrator over HTTP\n",
                    kBigMessages);
        startServer();
        const qint64 beforeKb = ProcessStatusKb(m_server->pid(), "VmRSS:");
        std::atomic<qint64> peakKb{beforeKb};
        std::atomic<qint64> taken{0};
        std::atomic<int> refused{0};
        Load load;
        addMemorySampler(load, peakKb);
        addMadeUpBodies(load, taken, refused);
        Sleep(3000);
        printAdmin(QStringLiteral("made-up session bodies"), adminRounds(true));
        Print(QStringLiteral("bodies: %1 MB taken by the server, %2 answered 413")
                  .arg(taken.load() >> 20)
                  .arg(refused.load()));
        printMemory(QStringLiteral("made-up session bodies"), beforeKb, peakKb);
        terminateUnderLoad();
        load.stop();
    }

    // ---- (o) unfinished TCP frames -----------------------------------------------------------------------

    // A session of the user (logged in) that announces a frame of 200 MiB and sends all of it but the
    // last 8 bytes, then nothing; logged in again once the server has cut it. The seconds from the
    // frame's start to the cut go to the figures.
    void unfinishedFrames(const QString &user, Tally &tally, std::vector<double> &cutSeconds, std::mutex &mutex,
                          const std::atomic<bool> &stop) const
    {
        while (!stop) {
            TServerRunBareSession session;
            QString error = session.open(params(), m_options.database, QStringLiteral("127.0.0.1"));
            QJsonValue accepted;
            if (error.isEmpty())
                error = session.call(QStringLiteral("TUserSecurity.Login_User"),
                                     {EncodeFreeText(user), EncodeFreeText(kPassword)}, &accepted);
            if (!error.isEmpty() || !accepted.toBool()) {
                if (!stop)
                    tally.note(QStringLiteral("login: ") + (error.isEmpty() ? QStringLiteral("refused") : error));
                Sleep(1000);
                continue;
            }
            const auto began = Clock::now();
            const qint64 sent = session.sendUnfinished(qint64(200) << 20, 8);
            if (sent < (qint64(200) << 20) - 8) {
                // Refused on its length (past the user's share of the messages' budget).
                tally.note(QStringLiteral("frame refused while sent"));
                Sleep(1000);
                continue;
            }
            tally.note(QStringLiteral("frame sent whole but 8 bytes"));
            while (!stop && !session.waitClosed(500)) {}
            if (!stop) {
                const std::lock_guard lock(mutex);
                cutSeconds.push_back(MsSince(began) / 1000);
            }
        }
    }

    void addUnfinishedFrames(Load &load, const QString &user, Tally &tally, std::vector<double> &cutSeconds,
                             std::mutex &mutex) const
    {
        for (int s = 0; s < kBigMessages; ++s)
            load.add(
                [&, user](const std::atomic<bool> &stop) { unfinishedFrames(user, tally, cutSeconds, mutex, stop); });
    }

    void unfinishedTcpFrames()
    {
        std::printf("(o) %d sessions of a user with no rights, each announcing a TCP frame of 200 MiB and sending all "
                    "but its last 8 bytes\n",
                    kBigMessages);
        const QString user = userName('o', 1);
        startServer({user});
        const qint64 beforeKb = ProcessStatusKb(m_server->pid(), "VmRSS:");
        std::atomic<qint64> peakKb{beforeKb};
        Tally tally;
        std::vector<double> cutSeconds;
        std::mutex mutex;
        Load load;
        addMemorySampler(load, peakKb);
        addUnfinishedFrames(load, user, tally, cutSeconds, mutex);
        Sleep(3000);
        printAdmin(QStringLiteral("unfinished frames"), adminRounds());
        // The first frames sent whole reach their deadline (30 s from their start) before the figures.
        for (int i = 0; i < 600; ++i) {
            {
                const std::lock_guard lock(mutex);
                if (!cutSeconds.empty())
                    break;
            }
            Sleep(100);
        }
        {
            const std::lock_guard lock(mutex);
            Print(QStringLiteral("frames sent whole but 8 bytes and cut %1, the longest %2 s after its start (goal: "
                                 "each cut by its deadline of 30 s, with 5 s to spare: %3): %4")
                      .arg(cutSeconds.size())
                      .arg(Longest(cutSeconds), 0, 'f', 1)
                      .arg(m_goals.check(!cutSeconds.empty() && Longest(cutSeconds) <= 35))
                      .arg(tally.summary()));
        }
        printMemory(QStringLiteral("unfinished frames"), beforeKb, peakKb);
        terminateUnderLoad();
        load.stop();
    }

    // ---- (p) SIGTERM under all of them, with answers nobody reads ---------------------------------------

    // An HTTP session of the user asking for the long list on connections that never read the answer.
    void unreadAnswers(const QString &user, std::atomic<int> &asked, const std::atomic<bool> &stop) const
    {
        const TRpcConnectionParams p = params();
        const quint32 from = (127u << 24) + 1;
        const auto call = [&](const QString &id, int number, const QString &method, const QJsonArray &arguments) {
            return AnswerBody(
                HttpExchange(from, m_options.http, HttpRequest(rpc::RequestJson(number, method, arguments), id)));
        };
        const QString id = call(QString(), 1, rpc::LoginMethod, {p.user, p.password})
                               .value(QLatin1String("result"))
                               .toArray()
                               .at(0)
                               .toString();
        call(id, 2, QStringLiteral("TUserSecurity.SetDbName"), {EncodeFreeText(m_options.database)});
        call(id, 3, QStringLiteral("TMethodAdmin.setDbName"), {EncodeFreeText(m_options.database)});
        call(id, 4, QStringLiteral("TUserSecurity.Login_User"), {EncodeFreeText(user), EncodeFreeText(kPassword)});
        call(id, 5, QStringLiteral("TMethodAdmin.SetProviderSQLEncr"),
             {LetterPairEncode(QStringLiteral("Unread")), EncodeFreeText(QStringLiteral("SELECT * FROM ") + kRowsTable),
              QString()});
        std::vector<int> unread;
        while (!stop && unread.size() < 4) {
            const int fd = OpenFrom(from, m_options.http, true);
            if (fd < 0)
                break;
            int small = 4096;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            const QByteArray request = HttpRequest(
                rpc::RequestJson(6, QStringLiteral("TMethodAdmin.AS_GetRecords"), {QStringLiteral("Unread")}), id);
            ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
            unread.push_back(fd);
            ++asked;
        }
        while (!stop)
            Sleep(100);
        for (const int fd : unread)
            ::close(fd);
    }

    void stopUnderAll()
    {
        std::printf("(p) SIGTERM under (m), (n) and (o) together, with 4 long lists asked over HTTP and never read\n");
        const QString user = userName('o', 1);
        startServer({user});
        fillRows();
        Tally idleTally;
        Tally frameTally;
        std::atomic<int> open{0};
        std::atomic<qint64> taken{0};
        std::atomic<int> refused{0};
        std::atomic<int> asked{0};
        std::vector<double> cutSeconds;
        std::mutex mutex;
        Load load;
        addIdleSessions(load, idleTally, open);
        addMadeUpBodies(load, taken, refused);
        addUnfinishedFrames(load, user, frameTally, cutSeconds, mutex);
        load.add([&](const std::atomic<bool> &stop) { unreadAnswers(user, asked, stop); });
        Sleep(10000);
        Print(QStringLiteral("idle sessions open %1, made-up bodies answered 413 %2, lists asked and not read %3")
                  .arg(open.load())
                  .arg(refused.load())
                  .arg(asked.load()));
        terminateUnderLoad();
        load.stop();
    }

    const Options &m_options;
    std::unique_ptr<ServerProcess> m_server;
    Goals m_goals;
    bool m_made = false;
    bool m_filled = false;
    QStringList m_users;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Options options;
    if (!ReadOptions(arguments, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (options.database.isEmpty())
        options.database = QStringLiteral("Attack")
            + QDateTime::currentDateTime().toString(QStringLiteral("MMddHHmmss"));
    ::signal(SIGPIPE, SIG_IGN);
    RaiseOwnOpenFileLimit();
    return AttackRun(options).run();
}
