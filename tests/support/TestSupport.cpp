#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>

#include <random>

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << "bytes \"" << bytes.toHex(' ').toStdString() << '"';
}

namespace vhtest {

ReadingOrderScope::ReadingOrderScope(bool rightToLeft) : m_previous(IsRightToLeft())
{
    SetRightToLeft(rightToLeft);
}

ReadingOrderScope::~ReadingOrderScope()
{
    SetRightToLeft(m_previous);
}

TraceLogScope::TraceLogScope() : m_saved(AppPaths()), m_debugLog(DebugLogEnabled()), m_errorLog(ErrorLogEnabled())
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
    // Below the range the system hands out to outgoing connections (32768 and up on Linux), so
    // that no connection another test opens meanwhile takes a port between this choice and the
    // server's bind; at random, so that tests running side by side rarely pick the same ones.
    thread_local std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(20000, 32000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        QTcpServer first;
        QTcpServer second;
        const int a = pick(random);
        const int b = pick(random);
        if (a != b && first.listen(QHostAddress::Any, a) && second.listen(QHostAddress::Any, b))
            return {a, b};
    }
    return {0, 0};
}

int FreePort()
{
    return FreePorts().first;
}

} // namespace vhtest
