// Figures for the record, not a test: a running VarnholdSvr on the file engine, under an open-file
// limit of 1,024, full of sessions, and an administrator's login and voucher save beside them.
// scripts/session-limits --login-reserve starts the server under `prlimit --nofile=1024:1024` and
// runs this client against it:
//
//   bench_login_reserve --pid PID --port TCP_PORT --database NAME [--kind Access|SQLServer]
//                       [--addresses 4] [--pre-login 32] [--logged-in 272] [--new yes]
//
// First the administrator makes the database (with --new yes, as the client's "New" does) and a
// user "nobody" with no rights. Then `pre-login` sessions from each of `addresses` loopback
// addresses (127.0.0.2, 127.0.0.3, ...) open as the system's client opens them (the transport's
// login, both SetDbName calls) and never log in; they call GetVersion every few seconds so that
// they stay (a session not logged in ends after 30 s without a call). Then `logged-in` sessions of
// "nobody" from 127.0.0.1 log in and read once, and more of them until the server refuses one
// (the line past which only logins get in), and sessions not logged in from one more address
// until the server refuses one (the last it took holds that address's place on the reserve, so
// the process is past the line). A session the server refuses is counted with its message, and
// the next is tried. With all of them open, the administrator connects from
// 127.0.0.1, logs in and saves a cash deposit through a provider; the time of the login and of
// the save are printed beside the server's open descriptors and its limit. Exit code 1 when the
// administrator did not get in and save within 2 s.

#include "bench/ServerRunClient.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "rpc/RpcConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QString kNobody = QStringLiteral("nobody");
const QString kNobodyPassword = QStringLiteral("pw-nobody");
constexpr int kKeepAliveMs = 10000;
constexpr int kMostBeyond = 1000;

struct Options
{
    qint64 pid = 0;
    int port = 0;
    QString database;
    QString kind = QString::fromLatin1(DbKindAccess);
    int addresses = 4;
    int preLogin = 32;
    int loggedIn = 272;
    bool create = false;
};

bool ReadOptions(const QStringList &arguments, Options &options)
{
    const TOptionReaders readers{
        {QStringLiteral("--pid"), [&](const QString &value) { options.pid = value.toLongLong(); }},
        {QStringLiteral("--port"), [&](const QString &value) { options.port = value.toInt(); }},
        {QStringLiteral("--database"), [&](const QString &value) { options.database = value; }},
        {QStringLiteral("--kind"), [&](const QString &value) { options.kind = value; }},
        {QStringLiteral("--addresses"), [&](const QString &value) { options.addresses = value.toInt(); }},
        {QStringLiteral("--pre-login"), [&](const QString &value) { options.preLogin = value.toInt(); }},
        {QStringLiteral("--logged-in"), [&](const QString &value) { options.loggedIn = value.toInt(); }},
        {QStringLiteral("--new"), [&](const QString &value) { options.create = value == QLatin1String("yes"); }},
    };
    return ReadNamedOptions(arguments, readers) && options.pid > 0 && options.port > 0 && !options.database.isEmpty()
        && options.addresses >= 0 && options.addresses < 250;
}

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---- The server process's figures ---------------------------------------------------------------

int Descriptors(qint64 pid)
{
    return ProcessDescriptors(pid);
}

// The process's descriptors by kind: sockets, wake-up descriptors, database files, their logs and
// shared memory, and the rest.
QString DescriptorKinds(qint64 pid)
{
    const QDir folder(QStringLiteral("/proc/%1/fd").arg(pid));
    QMap<QString, int> kinds;
    for (const QString &entry : folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t length = ::readlink(qPrintable(folder.filePath(entry)), target, sizeof target - 1);
        const QString name = QString::fromLocal8Bit(target, length > 0 ? length : 0);
        QString kind = QStringLiteral("other");
        if (name.startsWith(QLatin1String("socket:")))
            kind = QStringLiteral("sockets");
        else if (name.contains(QLatin1String("eventfd")))
            kind = QStringLiteral("wake-up");
        else if (name.endsWith(QLatin1String(".db")))
            kind = QStringLiteral("database files");
        else if (name.endsWith(QLatin1String(".db-wal")))
            kind = QStringLiteral("their logs");
        else if (name.endsWith(QLatin1String(".db-shm")))
            kind = QStringLiteral("their shared memory");
        ++kinds[kind];
    }
    QStringList parts;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        parts.append(QStringLiteral("%1 %2").arg(it.value()).arg(it.key()));
    return parts.join(QStringLiteral(", "));
}

// The soft open-file limit of the process, from /proc/PID/limits.
QString DescriptorLimit(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    for (const QByteArray &line : limits.readAll().split('\n')) {
        if (line.startsWith("Max open files"))
            return QString::fromLatin1(line.mid(26).simplified().split(' ').first());
    }
    return QStringLiteral("?");
}

// ---- The client side ------------------------------------------------------------------------------

TRpcConnectionParams ClientParams(const Options &options, bool create)
{
    return ServerRunClientParams(options.port, options.database, options.kind, create);
}

std::unique_ptr<TRpcConnection> Connect(const Options &options, const QString &user, const QString &password,
                                        bool create = false)
{
    return ServerRunLogIn(ClientParams(options, create), options.database, user, password);
}

// A session that never logs in, from a chosen loopback address.
class PreLoginSession
{
public:
    // Empty when the session is open and has chosen its database; otherwise the refusal.
    QString open(const Options &options, const QString &from)
    {
        return m_session.open(ClientParams(options, false), options.database, from);
    }

    // A call now and then keeps the session from its idle end.
    QString keepAlive() { return m_session.call(QStringLiteral("TMethodAdmin.GetVersion"), {}); }

private:
    TServerRunBareSession m_session;
};

// Refusals and failures by their text (its first line: the English one).
struct Tally
{
    int opened = 0;
    int refused = 0;
    QHash<QString, int> messages;

    void note(const QString &message)
    {
        ++refused;
        ++messages[message.section(QStringLiteral("\r\n"), 0, 0).left(200)];
    }

    void print(const QString &what, int tried) const
    {
        std::printf("%-44s %4d opened, %4d refused of %d\n", qPrintable(what), opened, refused, tried);
        for (auto it = messages.cbegin(); it != messages.cend(); ++it)
            std::printf("%49d x %s\n", it.value(), qPrintable(it.key()));
        std::fflush(stdout);
    }
};

class PreLoginPool
{
public:
    void keepAliveIfDue()
    {
        if (MsSince(m_lastKeepAlive) < kKeepAliveMs)
            return;
        for (auto it = m_sessions.begin(); it != m_sessions.end();) {
            if ((*it)->keepAlive().isEmpty())
                ++it;
            else
                it = m_sessions.erase(it);
        }
        m_lastKeepAlive = Clock::now();
    }

    void add(std::unique_ptr<PreLoginSession> session) { m_sessions.push_back(std::move(session)); }
    int size() const { return int(m_sessions.size()); }

private:
    std::vector<std::unique_ptr<PreLoginSession>> m_sessions;
    Clock::time_point m_lastKeepAlive = Clock::now();
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!ReadOptions(app.arguments(), options)) {
        std::fprintf(stderr,
                     "usage: bench_login_reserve --pid PID --port TCP_PORT --database NAME [--kind Access|SQLServer] "
                     "[--addresses N] [--pre-login N] [--logged-in N] [--new yes]\n");
        return 2;
    }
    RaiseOwnOpenFileLimit();
    try {
        std::unique_ptr<TRpcConnection> admin = Connect(options, QStringLiteral("Admin"), QStringLiteral("123"),
                                                        options.create);
        ServerRunMakeUserWithoutRights(*admin, kNobody, kNobodyPassword);
        admin->close();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "the administrator could not make the user: %s\n", qPrintable(ErrorText(error)));
        return 1;
    }
    std::printf("server: open-file limit %s, %d descriptors in use before the sessions\n",
                qPrintable(DescriptorLimit(options.pid)), Descriptors(options.pid));

    PreLoginPool preLogin;
    Tally preLoginTally;
    for (int a = 0; a < options.addresses; ++a) {
        const QString from = QStringLiteral("127.0.0.%1").arg(a + 2);
        for (int i = 0; i < options.preLogin; ++i) {
            auto session = std::make_unique<PreLoginSession>();
            const QString refusal = session->open(options, from);
            if (refusal.isEmpty()) {
                ++preLoginTally.opened;
                preLogin.add(std::move(session));
            } else {
                preLoginTally.note(refusal);
            }
        }
    }

    Tally loggedInTally;
    std::vector<std::unique_ptr<TRpcConnection>> nobody;
    for (int i = 0; i < options.loggedIn; ++i) {
        preLogin.keepAliveIfDue();
        try {
            nobody.push_back(Connect(options, kNobody, kNobodyPassword));
            nobody.back()->invoke<QString>("TMethodAdmin.DLookup", LetterPairEncode(QStringLiteral("Settings")),
                                           LetterPairEncode(QStringLiteral("Setting_value")),
                                           EncodeFreeText(QStringLiteral("Setting_id = 1")));
            ++loggedInTally.opened;
        } catch (const std::exception &error) {
            loggedInTally.note(ErrorText(error));
        }
    }
    // Past the planned sessions, more of the user's until the server refuses one: the process
    // is then at the line where ordinary sessions stop, and the administrator's login needs the
    // reserve.
    Tally beyondTally;
    for (int i = 0; i < kMostBeyond && beyondTally.refused == 0; ++i) {
        preLogin.keepAliveIfDue();
        try {
            nobody.push_back(Connect(options, kNobody, kNobodyPassword));
            ++beyondTally.opened;
        } catch (const std::exception &error) {
            beyondTally.note(ErrorText(error));
        }
    }
    // Its refused session closes; then sessions not logged in from one more address until the
    // server refuses one: the last one it took came in on that address's place on the reserve,
    // so the process is past the line and stays there.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Tally fillTally;
    const QString fillAddress = QStringLiteral("127.0.0.%1").arg(options.addresses + 2);
    for (int i = 0; i < kMostBeyond && fillTally.refused == 0; ++i) {
        auto session = std::make_unique<PreLoginSession>();
        const QString refusal = session->open(options, fillAddress);
        if (refusal.isEmpty()) {
            ++fillTally.opened;
            preLogin.add(std::move(session));
        } else {
            fillTally.note(refusal);
        }
    }
    preLogin.keepAliveIfDue();
    preLoginTally.print(QStringLiteral("sessions not logged in from %1 addresses:").arg(options.addresses),
                        options.addresses * options.preLogin);
    loggedInTally.print(QStringLiteral("logged-in sessions of \"nobody\":"), options.loggedIn);
    beyondTally.print(QStringLiteral("more of them, up to the first refusal:"),
                      beyondTally.opened + beyondTally.refused);
    fillTally.print(QStringLiteral("not logged in from %1, up to a refusal:").arg(fillAddress),
                    fillTally.opened + fillTally.refused);
    std::printf("open now: %d not logged in, %d logged in; server descriptors %d of %s (%s)\n", preLogin.size(),
                int(nobody.size()), Descriptors(options.pid), qPrintable(DescriptorLimit(options.pid)),
                qPrintable(DescriptorKinds(options.pid)));
    std::fflush(stdout);
    // The server ends the sessions refused last as their connections close, a moment after.
    std::this_thread::sleep_for(std::chrono::seconds(1));

    const auto began = Clock::now();
    double loginMs = 0;
    double saveMs = 0;
    QString failure;
    try {
        std::unique_ptr<TRpcConnection> administrator = Connect(options, QStringLiteral("Admin"),
                                                                QStringLiteral("123"));
        loginMs = MsSince(began);
        const auto saveBegan = Clock::now();
        ServerRunSaveDeposit(*administrator);
        saveMs = MsSince(saveBegan);
        std::printf("server descriptors with the administrator in: %d of %s\n", Descriptors(options.pid),
                    qPrintable(DescriptorLimit(options.pid)));
        administrator->close();
    } catch (const std::exception &error) {
        failure = ErrorText(error);
    }
    const double totalMs = MsSince(began);
    if (!failure.isEmpty()) {
        std::printf("the administrator was refused after %.0f ms: %s\n", totalMs, qPrintable(failure));
        return 1;
    }
    std::printf("the administrator: login %.0f ms, voucher save %.0f ms, together %.0f ms (goal: under 2000 ms)\n",
                loginMs, saveMs, totalMs);
    for (const std::unique_ptr<TRpcConnection> &connection : nobody)
        connection->close();
    return totalMs < 2000 ? 0 : 1;
}
