#pragma once

// What the benchmarks that run programs beside them share: a free loopback port for a server
// started apart, a program run to its end, and the machine's load printed beside each figure.

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>

// A loopback port no one listens on now; 0 when none could be had.
inline int FreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Runs the program to its end (at most five minutes), its errors passed on; true when it ended
// with 0.
inline bool RunToEnd(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The machine's one-minute load average; -1 when it cannot be read.
inline double LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().split(' ').value(0).toDouble();
}
