#include "server/security/Server_Session.h"

#include "core/Exception.h"
#include "core/Pellix11.h"
#include "rpc/RpcSession.h"


namespace {

// What a session keeps: its state, and the reading order of the session's thread bound to the
// state's. The session makes and frees its data on its own thread, the binding's thread.
struct TSessionData
{
    TServerSessionState State;
    TThreadReadingOrder ReadingOrder{State.RightToLeft};
};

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
    return currentSession().data<TSessionData>().State;
}

int SessionUserOr(int given)
{
    return TRpcSession::current() && SessionState().LoggedIn ? SessionState().User.User_id : given;
}

QString SessionUserKey()
{
    if (!TRpcSession::current() || !SessionState().LoggedIn)
        return QString();
    return SessionState().DbName + u'\n' + QString::number(SessionState().User.User_id);
}

void UseSessionReadingOrder()
{
    if (TRpcSession *session = TRpcSession::current())
        session->data<TSessionData>();
}

void SetSessionUser(const TzSecUserInfo &user, const QList<TzSecUsersFormPreviliges> &screens)
{
    TRpcSession &session = currentSession();
    TServerSessionState &state = session.data<TSessionData>().State;
    state.User = user;
    state.Screens = screens;
    state.LoggedIn = true;
    session.setLoggedIn(true);
}

void ClearSessionUser()
{
    TRpcSession &session = currentSession();
    TServerSessionState &state = session.data<TSessionData>().State;
    state.User = TzSecUserInfo();
    state.Screens.clear();
    state.LoggedIn = false;
    session.setLoggedIn(false);
}
