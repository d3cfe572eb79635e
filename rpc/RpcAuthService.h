#pragma once

// Runs the server's authentication hook on a thread of its own, one login at a time, and makes
// the session of each accepted login. Because logins never run at once, what the hook keeps
// between logins (a database connection, a list file) needs no lock of its own, and a Qt SQL
// connection it keeps stays on its one thread.

#include "rpc/RpcSessionRegistry.h"

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QThread;

// What the authentication hook is given when a session opens.
struct TRpcAuthRequest
{
    QString Protocol; // "tcp/ip" or "http"
    QString User; // the user text the client sent
    QString Password; // the password text
    QString PeerAddress; // the client's address
};

// Accepts the session by returning true. Refuses it by raising Exception, whose message the
// client receives, or by returning false (the client reads "The server refused the login").
using TRpcAuthenticator = std::function<bool(const TRpcAuthRequest &request)>;

struct TRpcAuthOutcome
{
    std::shared_ptr<TRpcSession> Session; // null when refused
    QString Refusal;
};

class TRpcAuthService
{
public:
    TRpcAuthService(TRpcSessionRegistry &sessions, TRpcAuthenticator authenticator);
    // Stops the thread; logins still waiting are refused.
    ~TRpcAuthService();
    TRpcAuthService(const TRpcAuthService &) = delete;
    TRpcAuthService &operator=(const TRpcAuthService &) = delete;

    // Queues the login. done runs on the service's thread with the outcome, exactly once (also
    // when the service stops first: a refusal). A login over a limit of the sessions (see
    // TRpcSessionRegistry::admission) is refused at once, done running on the calling thread.
    void authenticate(const TRpcAuthRequest &request, std::function<void(TRpcAuthOutcome)> done);
    // The same, waiting for the outcome (for a thread without an event loop).
    TRpcAuthOutcome authenticateAndWait(const TRpcAuthRequest &request);

    void stop();

private:
    TRpcAuthOutcome run(const TRpcAuthRequest &request);

    TRpcSessionRegistry &m_sessions;
    TRpcAuthenticator m_authenticator;
    std::mutex m_mutex;
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr;
};
