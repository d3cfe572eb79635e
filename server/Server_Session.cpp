/*
 * Finds the state of the session whose call runs on the current thread, marks its user logged in
 * or out, and raises when no session runs there.
 */
#include "server/Server_Session.h"

#include "core/Pellix11.h"
#include "rpc/RpcSession.h"

namespace {

TRpcSession &currentSession()
{
    TRpcSession *session = TRpcSession::current();
    if (!session)
        throw Exception(QStringLiteral("No client session is running on this thread"));
    return *session;
}

} // namespace

TServerSessionState &SessionState()
{
    return currentSession().data<TServerSessionState>();
}

void SetSessionUser(const TzSecUserInfo &user)
{
    TRpcSession &session = currentSession();
    TServerSessionState &state = session.data<TServerSessionState>();
    state.User = user;
    state.LoggedIn = true;
    // The login flag is kept twice, in the state and in the RPC session, so both must change
    // together.
    session.setLoggedIn(true);
}

void ClearSessionUser()
{
    TRpcSession &session = currentSession();
    TServerSessionState &state = session.data<TServerSessionState>();
    state.User = TzSecUserInfo();
    state.LoggedIn = false;
    session.setLoggedIn(false);
}
