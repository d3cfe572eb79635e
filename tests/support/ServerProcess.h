#pragma once

// The application server as a process of its own that a test can kill (archive_crash_server of
// tests/server/archive, whose path the test program is given): the server of a program folder on
// loopback and a free TCP port, ended with SIGKILL (as kill -9) by the test or by itself at a crash
// point (server/files/File_Store.h) that VH_TEST_CRASH_AT names ("point" or "point:n" for its n-th
// passage).

#include "db/DbEngine.h"

#include <QProcess>
#include <QString>

#include <memory>

class TRpcConnection;

namespace vhtest {

class TServerProcess
{
public:
    explicit TServerProcess(const QString &program) : m_program(program) {}
    ~TServerProcess() { kill(); }
    TServerProcess(const TServerProcess &) = delete;
    TServerProcess &operator=(const TServerProcess &) = delete;

    // Starts the server of the program folder (killing one still running), with the crash point
    // when given and the environment's other values; waits until it listens. Empty when it does,
    // else what it wrote.
    QString start(const QString &programFolder, const QString &crashAt = QString(),
                  const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    // Ends the server with SIGKILL and waits for it; nothing when none runs.
    void kill();
    // Waits for the server to end (30 seconds at most): true when it ended by a signal.
    bool waitForCrash();

    QProcess *process() const { return m_process.get(); }
    int port() const { return m_port; }

    // A client of the database on the engine over the server's TCP port, with the database chosen
    // and logged in as the administrator "Admin" with the default password: its first call opens
    // the database. A refused login fails the test; a broken connection raises Exception.
    std::unique_ptr<TRpcConnection> connectAdmin(DbEngine engine, const QString &database) const;

private:
    QString m_program;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
};

} // namespace vhtest
