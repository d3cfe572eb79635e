#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << "bytes \"" << bytes.toHex(' ').toStdString() << '"';
}

namespace vhtest {

ReadingOrderScope::ReadingOrderScope(bool rightToLeft)
    : m_previous(IsRightToLeft())
{
    SetRightToLeft(rightToLeft);
}

ReadingOrderScope::~ReadingOrderScope()
{
    SetRightToLeft(m_previous);
}

TraceLogScope::TraceLogScope()
    : m_saved(AppPaths()), m_debugLog(DebugLogEnabled()), m_errorLog(ErrorLogEnabled())
{
    SetAppPaths(AppPathsFor(m_dir.filePath(QStringLiteral("Varnhold"))));
}

TraceLogScope::~TraceLogScope()
{
    SetAppPaths(m_saved);
    SetDebugLogEnabled(m_debugLog);
    SetErrorLogEnabled(m_errorLog);
}

QString TraceLogScope::text() const
{
    QFile file(AppPaths().LogFileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool WaitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return true;
}

std::pair<int, int> FreePorts()
{
    QTcpServer first;
    QTcpServer second;
    if (!first.listen(QHostAddress::Any, 0) || !second.listen(QHostAddress::Any, 0))
        return {0, 0};
    return {first.serverPort(), second.serverPort()};
}

int FreePort()
{
    return FreePorts().first;
}

} // namespace vhtest
