// The installed application server, run as a program of its own: installed into a temporary
// folder with cmake --install, given its first settings by scripts/run, started without a
// desktop, reached over both transports like a client, and ended with a signal.

#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "core/Server_Limits.h"
#include "db/DbConnection.h"
#include "rpc/RpcConnection.h"
#include "support/DbLifeTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/ProgramTestSupport.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <future>
#include <optional>
#include <tuple>
#include <utility>

namespace {

const QString kDatabase = QStringLiteral("Varnhold");

using vhtest::CommandRun;
using vhtest::RunCommand;

// The installed server in a temporary prefix, with the first settings on free ports.
class InstalledServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_prefix.isValid());
        const CommandRun install = RunCommand(
            QStringLiteral(VH_CMAKE_COMMAND),
            {QStringLiteral("--install"), QStringLiteral(VH_BUILD_DIR), QStringLiteral("--prefix"), m_prefix.path()});
        ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
        ASSERT_TRUE(QFile::exists(folder() + QStringLiteral("VarnholdSvr")));
        for (const char *sub : {"Temp", "DBs", "BackUp", "Reports"})
            EXPECT_TRUE(QDir(folder() + QLatin1String(sub)).exists()) << sub;

        std::tie(m_tcpPort, m_httpPort) = vhtest::FreePorts();
        ASSERT_NE(m_tcpPort, 0);
        ASSERT_NE(m_httpPort, 0);
        const CommandRun seed = RunCommand(QStringLiteral("bash"),
                                           {QStringLiteral(VH_SOURCE_DIR "/scripts/run"), QStringLiteral("--prefix"),
                                            m_prefix.path(), QStringLiteral("--no-build"), QStringLiteral("--no-start"),
                                            QStringLiteral("--tcp"), QString::number(m_tcpPort),
                                            QStringLiteral("--http"), QString::number(m_httpPort)});
        ASSERT_EQ(seed.exitCode, 0) << seed.output.toStdString();
        ASSERT_TRUE(QFile::exists(folder() + QStringLiteral("VarnholdSvr.ini")));
    }

    void TearDown() override
    {
        for (QProcess *process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
            delete process;
        }
    }

    QString folder() const { return m_prefix.path() + QStringLiteral("/VarnholdSvr/"); }

    QString dailyLog() const
    {
        QFile file(folder() + QStringLiteral("VarnholdSvr") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
                   + QStringLiteral(".log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Starts the installed program on the offscreen platform.
    QProcess *start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return start(folder() + QStringLiteral("VarnholdSvr"), {}, environment);
    }

    QProcess *start(const QString &program, const QStringList &arguments, QProcessEnvironment environment)
    {
        auto *process = new QProcess;
        m_processes.append(process);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(m_prefix.path());
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(program, arguments);
        return process;
    }

    // Waits until the daily log holds the text (at most 30 seconds); never sleeps blindly.
    bool waitForLog(const QString &text, QProcess *process)
    {
        QDeadlineTimer deadline(30000);
        while (!dailyLog().contains(text) && !deadline.hasExpired()) {
            if (process->state() == QProcess::NotRunning)
                break;
            process->waitForReadyRead(50);
        }
        return dailyLog().contains(text);
    }

    static bool endsCleanly(QProcess *process, int signal)
    {
        ::kill(pid_t(process->processId()), signal);
        return process->waitForFinished(30000) && process->exitStatus() == QProcess::NormalExit
            && process->exitCode() == 0;
    }

    QString startedLine() const
    {
        return QStringLiteral("Server started: TCP port %1, HTTP port %2").arg(m_tcpPort).arg(m_httpPort);
    }

    TRpcConnectionParams clientParams(bool http, const QString &mode, const QString &database = kDatabase,
                                      const char *kind = DbKindAccess) const
    {
        TAuthUserFields user;
        user.Marker = DefaultClientMarker();
        user.SiteName = QStringLiteral("Head office");
        user.DbName = database;
        user.Mode = mode;
        user.DbKind = QString::fromLatin1(kind);
        if (mode == QLatin1String("New")) {
            user.MasterPassword = QStringLiteral("735");
            user.HasMasterPassword = true;
        }
        TAuthPasswordFields password;
        password.Key = DefaultClientKey();
        TRpcConnectionParams params;
        params.protocol = http ? QStringLiteral("http") : QStringLiteral("tcp/ip");
        params.host = QStringLiteral("127.0.0.1");
        params.port = http ? m_httpPort : m_tcpPort;
        params.user = AuthUserFields(user);
        params.password = AuthPasswordFields(password);
        params.connectTimeoutMs = 10000;
        params.callTimeoutMs = 60000;
        return params;
    }

    // A client session on the default database ("New" makes it, with the master password; "Exist"
    // opens it), chosen as the client does, logged in as the first administrator; then the
    // further calls.
    void logIn(bool http, const char *mode, const std::function<void(TRpcConnection &)> &then = {},
               const QString &database = kDatabase, const char *kind = DbKindAccess)
    {
        TRpcConnection connection(clientParams(http, QString::fromLatin1(mode), database, kind));
        try {
            connection.open();
            connection.invoke(QStringLiteral("TUserSecurity.SetDbName"), EncodeFreeText(database));
            connection.invoke(QStringLiteral("TMethodAdmin.setDbName"), EncodeFreeText(database));
            EXPECT_TRUE(connection.invoke<bool>(QStringLiteral("TUserSecurity.Login_User"),
                                                EncodeFreeText(QStringLiteral("Admin")),
                                                EncodeFreeText(QStringLiteral("123"))));
            if (then)
                then(connection);
        } catch (const Exception &error) {
            ADD_FAILURE() << error.message().toStdString();
        }
        connection.close();
    }

    // Runs the installed program with the arguments to its end, without a desktop.
    CommandRun runProgram(const QStringList &arguments, QProcessEnvironment environment = {})
    {
        if (environment.isEmpty())
            environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_runtime.path()); // not the program folder: paths are the program's own
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(folder() + QStringLiteral("VarnholdSvr"), arguments);
        CommandRun run;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.output = QString::fromLocal8Bit(process.readAll());
        return run;
    }

    // Starts the server, runs the calls logged in to the database, and stops it with SIGTERM.
    void serve(const char *mode, const std::function<void(TRpcConnection &)> &calls,
               const QString &database = kDatabase, const char *kind = DbKindAccess)
    {
        const qsizetype started = dailyLog().count(startedLine());
        QProcess *server = start();
        QDeadlineTimer deadline(30000);
        while (dailyLog().count(startedLine()) <= started && server->state() != QProcess::NotRunning
               && !deadline.hasExpired())
            server->waitForReadyRead(50);
        ASSERT_GT(dailyLog().count(startedLine()), started) << server->readAll().toStdString();
        logIn(false, mode, calls, database, kind);
        EXPECT_TRUE(endsCleanly(server, SIGTERM)) << server->readAll().toStdString();
    }

    QTemporaryDir m_prefix;
    QTemporaryDir m_runtime;
    int m_tcpPort = 0;
    int m_httpPort = 0;
    QList<QProcess *> m_processes;
};

TEST_F(InstalledServer, ServesBothTransportsAndEndsCleanlyOnSigterm)
{
    QProcess *server = start();
    ASSERT_TRUE(waitForLog(startedLine(), server)) << server->readAll().toStdString();

    // The first client makes the default database ("New", with the master password); the
    // second opens it ("Exist"). Both choose it for their session as the client does and log in
    // as the first administrator.
    struct Case
    {
        const char *name;
        bool http;
        const char *mode;
    };
    const Case cases[] = {{"TCP, new database", false, "New"}, {"HTTP, existing database", true, "Exist"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        logIn(c.http, c.mode, [](TRpcConnection &connection) {
            EXPECT_EQ(connection.invoke<QString>(QStringLiteral("TMethodAdmin.GetVersion")), QStringLiteral("1.0.13"));
        });
    }
    EXPECT_TRUE(QFile::exists(folder() + QStringLiteral("DBs/Varnhold.db")));

    EXPECT_TRUE(endsCleanly(server, SIGTERM)) << server->readAll().toStdString();
    const QString log = dailyLog();
    EXPECT_EQ(log.count(startedLine()), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Backup of Varnhold"))) << "the start-up connection and its backup ran";
    EXPECT_TRUE(log.trimmed().endsWith(QStringLiteral("Server stopped"))) << log.toStdString();
}

// SIGTERM while a client statement runs that would run for minutes (its limit set to the most the
// file engine's wait for the write lock allows) ends the server cleanly: the statement is
// interrupted, not waited for. The Exec writes first, so that the write lock it then holds shows
// its long read running.
TEST_F(InstalledServer, SigtermEndsTheServerDuringALongClientStatement)
{
    WriteIniFile(folder() + QStringLiteral("VarnholdSvr.ini"), QStringLiteral("Port"),
                 QStringLiteral("ClientStatementSeconds"),
                 ServerLimitDefaultMs(TServerLimit::FileWriteLockWait) / 1000 - 1);
    QProcess *server = start();
    ASSERT_TRUE(waitForLog(startedLine(), server)) << server->readAll().toStdString();
    logIn(false, "New");
    // Opened before the Exec begins, and again while the server's own writes (its first opening
    // of the database, a login) hold the lock: it waits for no lock, so that it can see the Exec's.
    TDbParams database;
    database.databaseName = kDatabase;
    database.dataPath = folder() + QStringLiteral("DBs/");
    database.busyTimeoutMs = 0;
    std::optional<TDbConnection> opened;
    ASSERT_TRUE(vhtest::WaitUntil(
        [&] {
            try {
                opened.emplace(database);
                return true;
            } catch (const Exception &) {
                return false;
            }
        },
        30000));
    TDbConnection &probe = *opened;
    // The lock is looked for only once the login is over and the Exec goes out: the login's own
    // writes take the lock for a moment too, and a SIGTERM sent then would end the login instead.
    std::promise<void> execSent;
    std::future<void> running = std::async(std::launch::async, [this, &execSent] {
        logIn(false, "Exist", [&execSent](TRpcConnection &connection) {
            execSent.set_value();
            try {
                connection.invoke<bool>(
                    QStringLiteral("TMethodAdmin.Exec"),
                    EncodeFreeText(QStringLiteral(
                        "UPDATE Lists SET Name_e = Name_e WHERE 1 = 0; SELECT count(*) FROM (WITH RECURSIVE "
                        "c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 4000000000) SELECT x FROM c) AS n")));
            } catch (const Exception &) {} // the connection went with the server
        });
    });
    ASSERT_EQ(execSent.get_future().wait_for(std::chrono::minutes(2)), std::future_status::ready);
    // The Exec holds the database's write lock while its read runs.
    const auto locked = [&] {
        try {
            probe.exec(QStringLiteral("BEGIN IMMEDIATE"));
            probe.exec(QStringLiteral("ROLLBACK"));
            return false;
        } catch (const Exception &) {
            return true;
        }
    };
    EXPECT_TRUE(vhtest::WaitUntil(locked, 120000));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(endsCleanly(server, SIGTERM)) << server->readAll().toStdString();
    std::printf("SIGTERM during a long client statement: the server ended in %lld ms\n",
                static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

// On a machine without a desktop (no DISPLAY, no WAYLAND_DISPLAY, no platform chosen) the server
// used to abort at once for want of a display; scripts/run, with or without --no-client, now
// starts it without windows, and it answers a login.
TEST_F(InstalledServer, RunScriptWithoutDesktopStartsTheServerWhichAnswersALogin)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    struct Case
    {
        const char *name;
        QStringList options;
        const char *mode;
    };
    const Case cases[] = {{"scripts/run", {}, "New"},
                          {"scripts/run --no-client", {QStringLiteral("--no-client")}, "Exist"}};
    int starts = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess *run = start(QStringLiteral("bash"),
                              QStringList{QStringLiteral(VH_SOURCE_DIR "/scripts/run"), QStringLiteral("--prefix"),
                                          m_prefix.path(), QStringLiteral("--no-build")}
                                  + c.options,
                              environment);
        QDeadlineTimer deadline(30000);
        while (dailyLog().count(startedLine()) <= starts && run->state() != QProcess::NotRunning
               && !deadline.hasExpired())
            run->waitForReadyRead(50);
        ASSERT_EQ(dailyLog().count(startedLine()), starts + 1) << run->readAll().toStdString();
        ++starts;

        logIn(false, c.mode);
        EXPECT_TRUE(endsCleanly(run, SIGTERM)) << run->readAll().toStdString();
    }
}

// Every write a client saw acknowledged is in the database file itself once the server stopped
// cleanly: no "-wal" file is left beside it, and a copy of the file alone holds every row.
TEST_F(InstalledServer, ACleanStopLeavesEveryAcknowledgedRowInTheDatabaseFileAlone)
{
    constexpr int kRows = 200;
    serve("New", [](TRpcConnection &connection) {
        for (int item = 1; item <= kRows; ++item) {
            ASSERT_TRUE(connection.invoke<bool>(
                QStringLiteral("TMethodAdmin.Exec"),
                EncodeFreeText(QStringLiteral("INSERT INTO Lists (List_Id, Item_Id, Name_a, Name_e) "
                                              "VALUES (50, %1, 'a', 'e')")
                                   .arg(item))));
        }
    });
    const QString file = folder() + QStringLiteral("DBs/Varnhold.db");
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal"))) << "the stop wrote the file whole";
    QTemporaryDir alone;
    ASSERT_TRUE(QFile::copy(file, alone.filePath(QStringLiteral("Varnhold.db"))));
    TDbParams copy;
    copy.databaseName = kDatabase;
    copy.dataPath = alone.path() + u'/';
    TDbConnection db(copy);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Lists WHERE List_Id = 50")).toInt(), kRows);
}

// The server's administration steps from its command line, on a machine without a desktop, as
// docs/operation.md ("Without a desktop") gives them: the backup's count and folder, a backup now
// (rows and stored files), a restore after a photo was replaced and a row changed, and the
// migration of the database file to PostgreSQL with its files; the server started afterwards on
// each finds the rows and the photo of the backup.
TEST_F(InstalledServer, TheAdministrationStepsRunFromTheCommandLineWithoutADesktop)
{
    const QString photoRow = QStringLiteral("Estate_id = 1 AND Photo_id = 1");
    const auto checkIn = [&](TRpcConnection &connection, const QByteArray &bytes) {
        const QString name = connection.invoke<QString>(QStringLiteral("TMethodAdmin.DocCheckIn"), 0,
                                                        QStringLiteral("Photos"), QStringLiteral("Photo_path"),
                                                        photoRow, QString(), bytes, QJsonValue(), QString());
        EXPECT_FALSE(name.isEmpty())
            << connection.invoke<QString>(QStringLiteral("TMethodAdmin.ErrorMessage")).toStdString();
        return name;
    };
    const auto exec = [](TRpcConnection &connection, const QString &sql) {
        EXPECT_TRUE(connection.invoke<bool>(QStringLiteral("TMethodAdmin.Exec"), EncodeFreeText(sql)))
            << sql.toStdString();
    };
    QString first; // the stored name of the first photo
    const auto photo = [&](TRpcConnection &connection) {
        int index = -1;
        return connection.invoke<QByteArray>(
            QStringLiteral("TMethodAdmin.DocCopyOutForPreview"), 1, EncodeFreeText(QStringLiteral("Photos")),
            EncodeFreeText(QStringLiteral("Photo_path")), EncodeFreeText(photoRow), first, rpcOut(index));
    };
    const auto items = [](TDbConnection &db) {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Lists WHERE List_Id = 50 AND Name_e = 'e'")).toInt();
    };
    serve("New", [&](TRpcConnection &connection) {
        for (int item = 1; item <= 3; ++item)
            exec(connection,
                 QStringLiteral("INSERT INTO Lists (List_Id, Item_Id, Name_a, Name_e) VALUES (50, %1, 'a', 'e')")
                     .arg(item));
        exec(connection, QStringLiteral("INSERT INTO Photos (Estate_id, Photo_id) VALUES (1, 1)"));
        first = checkIn(connection, "first photo");
    });
    if (HasFatalFailure())
        return;

    // The backup's count and folder (Settings rows 5 and 4), then a backup now.
    for (const QStringList &step : {QStringList{QStringLiteral("--backup-count"), QStringLiteral("3")},
                                    QStringList{QStringLiteral("--backup-folder"), folder() + QStringLiteral("Saved/")},
                                    QStringList{QStringLiteral("--backup-now")}}) {
        const CommandRun run = runProgram(step);
        EXPECT_EQ(run.exitCode, 0) << step.join(u' ').toStdString() << ": " << run.output.toStdString();
    }
    TDbParams file;
    file.databaseName = kDatabase;
    file.dataPath = folder() + QStringLiteral("DBs/");
    {
        TDbConnection db(file);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT Setting_value FROM Settings WHERE Setting_id = 4")).toString(),
                  QStringLiteral("Saved/"))
            << "kept relative to the program folder";
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT Setting_value FROM Settings WHERE Setting_id = 5")).toString(),
                  QStringLiteral("3"));
    }
    const QString archive = folder() + QStringLiteral("Saved/Varnhold_")
        + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".zip");
    ASSERT_TRUE(QFileInfo::exists(archive)) << dailyLog().toStdString();
    EXPECT_EQ(QFileInfo(archive).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // A photo replaced and a row changed after the backup; the restore brings both back.
    serve("Exist", [&](TRpcConnection &connection) {
        checkIn(connection, "second photo");
        exec(connection, QStringLiteral("UPDATE Lists SET Name_e = 'changed' WHERE List_Id = 50 AND Item_Id = 2"));
    });
    const CommandRun restore = runProgram({QStringLiteral("--restore"), archive});
    EXPECT_EQ(restore.exitCode, 0) << restore.output.toStdString();
    {
        TDbConnection db(file);
        EXPECT_EQ(items(db), 3);
    }
    serve("Exist", [&](TRpcConnection &connection) {
        EXPECT_EQ(photo(connection), QByteArray("first photo"))
            << connection.invoke<QString>(QStringLiteral("TMethodAdmin.ErrorMessage")).toStdString() << "\n"
            << dailyLog().toStdString();
    });

    // The repair compacts the database file and keeps its rows; a command line not understood
    // ends with 2 and the help.
    const CommandRun repair = runProgram({QStringLiteral("--repair")});
    EXPECT_EQ(repair.exitCode, 0) << repair.output.toStdString();
    {
        TDbConnection db(file);
        EXPECT_EQ(items(db), 3);
    }
    const CommandRun unknown = runProgram({QStringLiteral("--backup-everything")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.output.contains(QStringLiteral("--restore ARCHIVE"))) << unknown.output.toStdString();

    // The database file moved to PostgreSQL, the server's default database from then on; its
    // photo follows it.
    TMMConnectionSettings target;
    QString error;
    const QString name = vhtest::UniqueDatabaseName();
    ASSERT_TRUE(vhtest::DatabaseSettings(DbEngine::Postgres, QString(), name, target, &error)) << error.toStdString();
    const vhtest::DatabaseCleanup cleanup(target);
    const TDbParams server = vhtest::ParamsOf(target);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNHOLD_PG_PASSWORD"), server.password);
    const CommandRun migrate = runProgram(
        {QStringLiteral("--migrate"), file.dataPath + QStringLiteral("Varnhold.db"), QStringLiteral("--to-postgres"),
         QStringLiteral("--database"), name, QStringLiteral("--server"),
         QStringLiteral("%1:%2").arg(server.host).arg(server.port), QStringLiteral("--user"), server.userName},
        environment);
    ASSERT_EQ(migrate.exitCode, 0) << migrate.output.toStdString();
    {
        TDbConnection db(server);
        EXPECT_EQ(items(db), 3);
    }
    serve(
        "Exist", [&](TRpcConnection &connection) { EXPECT_EQ(photo(connection), QByteArray("first photo")); }, name,
        DbKindSqlServer);
    const QString log = dailyLog();
    for (const char *line :
         {"Settings row 4 (BackupPath)", "Backup now: ", "Restore of Varnhold: ", "Repair: ", "Migration: "})
        EXPECT_TRUE(log.contains(QLatin1String(line))) << line;
}

TEST_F(InstalledServer, EndsCleanlyOnSigint)
{
    QProcess *server = start();
    ASSERT_TRUE(waitForLog(startedLine(), server));
    EXPECT_TRUE(endsCleanly(server, SIGINT));
    EXPECT_TRUE(dailyLog().contains(QStringLiteral("Server stopped")));
}

TEST_F(InstalledServer, SecondInstanceOnTheSamePortsTellsAndEnds)
{
    QProcess *first = start();
    ASSERT_TRUE(waitForLog(startedLine(), first));
    QProcess *second = start();
    ASSERT_TRUE(second->waitForFinished(30000));
    const QString output = QString::fromLocal8Bit(second->readAll());
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("Could not bind socket. Address and port are already in use")))
        << output.toStdString();
    const QString log = dailyLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Server not started: "))) << "the real reason is logged";
    EXPECT_EQ(log.count(QStringLiteral("Backup of Varnhold")), 1) << "no backup step after the failed start";
    EXPECT_TRUE(endsCleanly(first, SIGTERM));
}

} // namespace
