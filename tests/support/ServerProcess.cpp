/*
 * Starts the server program as a child process, learns its port and opens client connections to
 * it. start() ends an earlier child, then reads standard output until a line gives the port.
 * connectAdmin() uses that port, so it needs a start() that returned an empty string.
 */
#include "support/ServerProcess.h"

#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "rpc/RpcConnection.h"
#include "server/base/Common_Types_Server.h"
#include "support/LiveServerFixture.h"

#include <QDeadlineTimer>
#include <QDir>

#include <gtest/gtest.h>

namespace vhtest {

QString TServerProcess::start(const QString &programFolder, const QString &crashAt,
                              const QProcessEnvironment &environment)
{
    kill();
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment values = environment;
    values.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The passed environment, by default the test's own, may already carry a crash point, so it is
    // removed when none is asked for.
    if (!crashAt.isEmpty())
        values.insert(QStringLiteral("VH_TEST_CRASH_AT"), crashAt);
    else
        values.remove(QStringLiteral("VH_TEST_CRASH_AT"));
    m_process->setProcessEnvironment(values);
    m_process->start(m_program, {QDir(programFolder).absolutePath()});
    QDeadlineTimer deadline(30000);
    QByteArray out;
    // The line may arrive in pieces: output is gathered until a newline, the child's end or 30
    // seconds.
    while (!out.contains('\n') && !deadline.hasExpired() && m_process->state() != QProcess::NotRunning) {
        m_process->waitForReadyRead(50);
        out += m_process->readAllStandardOutput();
    }
    if (!out.startsWith("PORT "))
        return QString::fromLocal8Bit(out + m_process->readAllStandardError());
    // "PORT 20500\n" gives 20500: mid(5) drops "PORT ", trimmed() the newline.
    m_port = out.mid(5).trimmed().toInt();
    return QString();
}

void TServerProcess::kill()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished();
    }
    m_process.reset();
}

bool TServerProcess::waitForCrash()
{
    return m_process && m_process->waitForFinished(30000) && m_process->exitStatus() == QProcess::CrashExit;
}

std::unique_ptr<TRpcConnection> TServerProcess::connectAdmin(DbEngine engine, const QString &database) const
{
    auto wire = std::make_unique<TRpcConnection>(ClientParamsFor(engine, database, quint16(m_port)));
    wire->open();
    wire->invoke("TUserSecurity.SetDbName", EncodeFreeText(database));
    wire->invoke("TMethodAdmin.setDbName", EncodeFreeText(database));
    // EXPECT_TRUE marks the test failed but goes on, so the connection is returned even after a
    // refused login.
    EXPECT_TRUE(wire->invoke<bool>("TUserSecurity.Login_User", EncodeFreeText(QStringLiteral("Admin")),
                                   EncodeFreeText(DefaultAdminPassword())));
    return wire;
}

} // namespace vhtest
