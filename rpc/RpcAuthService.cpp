#include "rpc/RpcAuthService.h"

#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "core/Thread_Handover.h"

#include <QObject>
#include <QThread>

#include <condition_variable>
#include <optional>

namespace {

// Calls done exactly once: with the outcome, or with a refusal when it is destroyed unused
// (its task was dropped because the service stopped).
class OutcomeDelivery
{
public:
    explicit OutcomeDelivery(std::function<void(TRpcAuthOutcome)> done) : m_done(std::move(done)) {}
    ~OutcomeDelivery()
    {
        if (m_done)
            m_done(TRpcAuthOutcome{nullptr, SvrTextBoth(TSvrText::TheServerIsStopping)});
    }
    void deliver(TRpcAuthOutcome outcome)
    {
        auto done = std::move(m_done);
        m_done = nullptr;
        done(std::move(outcome));
    }

private:
    std::function<void(TRpcAuthOutcome)> m_done;
};

} // namespace

TRpcAuthService::TRpcAuthService(TRpcSessionRegistry &sessions, TRpcAuthenticator authenticator)
    : m_sessions(sessions),
      m_authenticator(std::move(authenticator))
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("rpc-auth"));
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    m_thread->start();
}

TRpcAuthService::~TRpcAuthService()
{
    stop();
    delete m_thread;
}

void TRpcAuthService::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_context)
            return;
        QueueCall(m_context, [this, context = m_context] {
            MarkEndOfWork(context, this);
            context->deleteLater(); // the logins still queued are dropped with it
            QThread::currentThread()->quit();
        });
        m_context = nullptr;
    }
    m_thread->wait();
    VH_TAKE_OVER(this);
}

void TRpcAuthService::authenticate(const TRpcAuthRequest &request, std::function<void(TRpcAuthOutcome)> done)
{
    auto delivery = std::make_shared<OutcomeDelivery>(std::move(done));
    // Refused at once when over a limit, so a flood of logins does not queue up before the
    // ones that fit; run() checks again, since the logins queued before may fill the limit.
    const QString refusal = m_sessions.admission(request.PeerAddress).Refusal;
    if (!refusal.isEmpty())
        return delivery->deliver(TRpcAuthOutcome{nullptr, refusal});
    std::lock_guard lock(m_mutex);
    if (!m_context)
        return; // delivery refuses as it goes
    QueueCall(m_context, [this, request, delivery] { delivery->deliver(run(request)); });
}

TRpcAuthOutcome TRpcAuthService::authenticateAndWait(const TRpcAuthRequest &request)
{
    struct Waiter
    {
        std::mutex Mutex;
        std::condition_variable Ready;
        std::optional<TRpcAuthOutcome> Outcome;
    };
    auto waiter = std::make_shared<Waiter>();
    authenticate(request, [waiter](TRpcAuthOutcome outcome) {
        std::lock_guard lock(waiter->Mutex);
        waiter->Outcome = std::move(outcome);
        waiter->Ready.notify_all();
    });
    std::unique_lock lock(waiter->Mutex);
    waiter->Ready.wait(lock, [&] { return waiter->Outcome.has_value(); });
    return std::move(*waiter->Outcome);
}

TRpcAuthOutcome TRpcAuthService::run(const TRpcAuthRequest &request)
{
    // Sessions are made only here, one login at a time: nothing fills the limit between this
    // check and create().
    const TRpcAdmission admission = m_sessions.admission(request.PeerAddress, true);
    if (!admission.Refusal.isEmpty())
        return TRpcAuthOutcome{nullptr, admission.Refusal};
    bool accepted = false;
    QString refusal = QStringLiteral("The server refused the login");
    try {
        accepted = !m_authenticator || m_authenticator(request);
    } catch (const std::exception &e) {
        refusal = ErrorText(e);
    } catch (...) {}
    if (!accepted)
        return TRpcAuthOutcome{nullptr, refusal};
    return TRpcAuthOutcome{m_sessions.create({request.Protocol, request.User, request.Password, request.PeerAddress},
                                             admission.OnLoginReserve),
                           QString()};
}
