#pragma once

// Running the project's programs and scripts from a test: a command's exit code and output.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace vhtest {

struct CommandRun
{
    int exitCode = -1;
    QString output;
};

// Runs the command to its end (at most two minutes), its output and errors merged.
inline CommandRun RunCommand(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    CommandRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.output = QStringLiteral("timed out: ") + program;
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

} // namespace vhtest
