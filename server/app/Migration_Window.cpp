#include "server/app/Migration_Window.h"

#include "widgets/Pellix11_Form_Msg.h"

#include <QEventLoop>
#include <QThread>

#include <memory>

TMigrationResult RunMigrationShowing(const std::function<TMigrationResult()> &migration)
{
    TMigrationResult result;
    // The database connections are opened, used and closed on the worker thread: a connection
    // belongs to the thread that made it.
    std::unique_ptr<QThread> worker(QThread::create([&result, &migration] { result = migration(); }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    if (!worker->isFinished())
        loop.exec();
    worker->wait();
    if (result.ok)
        ShowMsg(result.message);
    else
        ShowError(result.message);
    return result;
}
