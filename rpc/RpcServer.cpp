/*
 * Builds the running server out of the dispatcher and settings, and takes it apart again. start()
 * makes the session registry, the login service and the parts that bundle references to them, and
 * only then opens the TCP listener on the network thread and the HTTP service. stop() goes the
 * other way: waits are woken, listening ends, sessions end, and the objects are freed last. The
 * dispatcher, authenticator, settings and stop signal live as long as the server, while the rest
 * is made anew by each start().
 */
#include "rpc/RpcServer.h"

#include "core/Thread_Handover.h"
#include "rpc/RpcHttpService.h"
#include "rpc/RpcServerParts_p.h"
#include "rpc/RpcSessionRegistry.h"
#include "rpc/RpcTcpListener.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <exception>

// Members are destroyed from last to first, so what is declared earlier may be used by what is
// declared later.
struct TRpcServer::Impl
{
    TRpcServerSettings Settings;
    // Before the dispatcher, whose budgets register with it: it outlives them.
    TStopSignal Stop;
    TRpcDispatcher Dispatcher;
    TRpcAuthenticator Authenticator;
    // Outlives the connections that tell it and the listeners that watch it.
    rpc::TDescriptorsFreed Freed;

    // While running.
    std::unique_ptr<TRpcSessionRegistry> Sessions;
    std::unique_ptr<TRpcAuthService> Auth;
    // Doubles as the running flag: isRunning() asks whether it is set.
    std::unique_ptr<TRpcServerParts> Parts;
    std::unique_ptr<QThread> NetworkThread;
    TRpcTcpListener *Listener = nullptr; // lives on NetworkThread
    QTimer *Sweeper = nullptr; // lives on NetworkThread
    std::unique_ptr<TRpcHttpService> Http;
    quint16 TcpPort = 0;
    quint16 HttpPort = 0;

    void startNetworkThread();
    void startTcp();
    void stopNetworkThread();
};

TRpcServer::TRpcServer(const TRpcServerSettings &settings) : d(std::make_unique<Impl>())
{
    d->Settings = settings;
}

TRpcServer::~TRpcServer()
{
    stop();
}

TStopSignal &TRpcServer::stopSignal()
{
    return d->Stop;
}

TRpcDispatcher &TRpcServer::dispatcher()
{
    return d->Dispatcher;
}

void TRpcServer::setAuthenticator(TRpcAuthenticator authenticator)
{
    d->Authenticator = std::move(authenticator);
}

const TRpcServerSettings &TRpcServer::settings() const
{
    return d->Settings;
}

void TRpcServer::setSettings(const TRpcServerSettings &settings)
{
    // Parts holds its own copy of the settings, taken in start(), so running services do not see
    // this change.
    d->Settings = settings;
}

bool TRpcServer::isRunning() const
{
    return d->Parts != nullptr;
}

quint16 TRpcServer::tcpPort() const
{
    return d->TcpPort;
}

quint16 TRpcServer::httpPort() const
{
    return d->HttpPort;
}

int TRpcServer::sessionCount() const
{
    // The registry exists only between start() and stop(); outside that time the count is 0.
    return d->Sessions ? d->Sessions->count() : 0;
}

int TRpcServer::sessionsInCall() const
{
    return d->Sessions ? d->Sessions->inCall() : 0;
}

int TRpcServer::httpConnectionCount() const
{
    return d->Http ? d->Http->connectionCount() : 0;
}

// Needs Parts and Sessions to be set: the listener is built on the one, the sweep on the other.
void TRpcServer::Impl::startNetworkThread()
{
    NetworkThread = std::make_unique<QThread>();
    NetworkThread->setObjectName(QStringLiteral("rpc-network"));
    Listener = new TRpcTcpListener(*Parts);
    Listener->moveToThread(NetworkThread.get());
    Sweeper = new QTimer;
    // Often enough that a short test timeout is kept to a fraction of itself.
    const int shortest = Settings.preLoginTimeoutMs > 0
        ? std::min(Settings.httpSessionTimeoutMs, Settings.preLoginTimeoutMs)
        : Settings.httpSessionTimeoutMs;
    // A quarter of the shorter timeout, kept within 10 to 1000 ms: timeouts of 60000 and 2000 give
    // 500 ms, a timeout of 20 gives 10 rather than 5, and one of an hour gives 1000.
    Sweeper->setInterval(std::clamp(shortest / 4, 10, 1000));
    Sweeper->moveToThread(NetworkThread.get());
    TRpcSessionRegistry *sessions = Sessions.get();
    const qint64 timeout = Settings.httpSessionTimeoutMs;
    // With the timer as context object the sweep runs on the network thread. The timeout is
    // captured by value, so it stays the same until the next start().
    QObject::connect(Sweeper, &QTimer::timeout, Sweeper, [sessions, timeout, dispatcher = &Dispatcher] {
        sessions->sweep(timeout);
        dispatcher->sweepReports();
    });
    NetworkThread->start();
    // A QTimer can only be started from the thread it lives on.
    CallAndWait(Sweeper, [sweeper = Sweeper] { sweeper->start(); });
}

void TRpcServer::Impl::startTcp()
{
    std::exception_ptr failure;
    quint16 port = 0;
    // The listener opens its port on its own thread. An exception must not escape into that
    // thread's event loop, so it is carried back and raised again in the caller. The locals are
    // captured by reference, which relies on the call being over before this function goes on.
    CallAndWait(Listener, [this, &failure, &port] {
        try {
            port = Listener->listen();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
    TcpPort = port;
}

// Ends listening and sweeping only. The thread's event loop goes on, because stop() still needs it
// to delete both objects there.
void TRpcServer::Impl::stopNetworkThread()
{
    if (!NetworkThread)
        return;
    CallAndWait(Listener, [this] {
        Listener->close();
        Sweeper->stop();
    });
}

void TRpcServer::start()
{
    if (isRunning())
        return;
    const TRpcServerSettings &settings = d->Settings;
    // The limits, and whether there is a login gate, are read here once, so a gate has to be set
    // up before the start.
    d->Sessions = std::make_unique<TRpcSessionRegistry>(
        TRpcSessionLimits{.MaxSessions = settings.maxSessions,
                          .MaxPerAddress = settings.maxSessionsPerAddress,
                          .LoginGate = d->Dispatcher.hasLoginGate(),
                          .MaxPreLoginSessions = settings.maxPreLoginSessions,
                          .MaxPreLoginPerAddress = settings.maxPreLoginSessionsPerAddress,
                          .PreLoginTimeoutMs = settings.preLoginTimeoutMs,
                          .DescriptorReserve = settings.descriptorReserve,
                          .DescriptorsPromised = settings.descriptorsPromised});
    d->Dispatcher.partBudget().setTotals(rpc::TRpcPartTotals{.InMemory = settings.partsInMemoryTotal,
                                                             .OnDisk = settings.partsOnDiskTotal,
                                                             .FreeDiskFloor = settings.spoolFreeDiskFloor,
                                                             .DescriptorReserve = settings.descriptorReserve,
                                                             .OwnerSharePercent = settings.partsUserSharePercent});
    d->Dispatcher.setAnswerLimit(settings.maxMessageSize);
    d->Dispatcher.messageBudget().setTotal(settings.messagesMemoryTotal, settings.messageSharePercent);
    d->Dispatcher.answerBudget().setStopSignal(&d->Stop);
    d->Auth = std::make_unique<TRpcAuthService>(*d->Sessions, d->Authenticator);
    d->Parts = std::make_unique<TRpcServerParts>(
        TRpcServerParts{d->Settings, d->Dispatcher, *d->Sessions, *d->Auth, d->Stop, d->Freed});
    d->startNetworkThread();
    try {
        d->startTcp();
        d->Http = std::make_unique<TRpcHttpService>(*d->Parts);
        d->HttpPort = d->Http->listen();
    } catch (...) {
        // Parts is already set, so isRunning() is true and stop() does its full work on whatever
        // has been started. The first exception then goes on to the caller.
        stop();
        throw;
    }
}

void TRpcServer::stop()
{
    if (!isRunning())
        return;
    // Every wait ends first; then the connections, so no new calls come; then the sessions end
    // (their calls in progress finish) and the threads stop.
    d->Stop.raise();
    d->stopNetworkThread();
    // The logins still queued are refused (an HTTP thread waiting for one goes on at once); the one
    // running finishes.
    d->Auth->stop();
    // Not there when start() failed before the HTTP service was made.
    if (d->Http)
        d->Http->stop();
    d->Sessions->endAll();
    d->Dispatcher.flushReports();
    if (d->NetworkThread) {
        // Both objects live on the network thread and are deleted there, before quit() ends the
        // event loop that runs this call.
        CallAndWait(d->Listener, [listener = d->Listener, sweeper = d->Sweeper] {
            delete sweeper;
            delete listener;
        });
        d->NetworkThread->quit();
        d->NetworkThread->wait();
        d->NetworkThread.reset();
    }
    d->Listener = nullptr;
    d->Sweeper = nullptr;
    // Users go before what they use: the HTTP service was built on Parts, and the login service on
    // the registry, which therefore goes last.
    d->Http.reset();
    d->Auth.reset();
    d->Parts.reset();
    d->Sessions.reset();
    d->TcpPort = 0;
    d->HttpPort = 0;
    // Lowered only after everything has stopped; left raised, it would still be up at the next
    // start().
    d->Stop.reset();
}
