#include "server/security/Server_Session.h"

#include "core/Error_Kinds.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Server_Limits.h"
#include "core/Server_Texts.h"
#include "rpc/RpcSession.h"

#include <QHash>

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> maxPerUser{int(ServerLimitDefault(TServerLimit::MaxSessionsPerUser))};

// The sessions logged in, by user (database and user number).
struct TUserSessions
{
    std::mutex mutex;
    QHash<QString, int> counts;
};

TUserSessions &UserSessions()
{
    static TUserSessions sessions;
    return sessions;
}

// The reserve of descriptors for logins lets a user in who has no session yet, not one more
// session of a user who has.
QString ReserveTakenText(int sessions)
{
    return sessions == 1 ? SvrText(TSvrText::TheServerIsShortOfOpenOneSession)
                         : SvrText(TSvrText::TheServerIsShortOfOpen, sessions);
}

// A logged-in session's count among its user's sessions, given back when it goes.
class TUserSessionPlace
{
public:
    TUserSessionPlace() = default;
    ~TUserSessionPlace() { release(); }
    TUserSessionPlace(const TUserSessionPlace &) = delete;
    TUserSessionPlace &operator=(const TUserSessionPlace &) = delete;

    // Counts the session for the user; otherwise the refusal (refusal()).
    QString take(const QString &key, bool onLoginReserve)
    {
        release();
        TUserSessions &sessions = UserSessions();
        const std::lock_guard lock(sessions.mutex);
        const int count = sessions.counts.value(key);
        const QString refused = refusal(count, onLoginReserve);
        if (refused.isEmpty()) {
            sessions.counts[key] = count + 1;
            m_key = key;
        }
        return refused;
    }

    // What take() would answer now, without counting: the session's own place, which take()
    // gives back first, does not count.
    QString wouldRefuse(const QString &key, bool onLoginReserve) const
    {
        TUserSessions &sessions = UserSessions();
        const std::lock_guard lock(sessions.mutex);
        return refusal(sessions.counts.value(key) - (m_key == key ? 1 : 0), onLoginReserve);
    }

    void release()
    {
        if (m_key.isEmpty())
            return;
        TUserSessions &sessions = UserSessions();
        const std::lock_guard lock(sessions.mutex);
        if (--sessions.counts[m_key] <= 0)
            sessions.counts.remove(m_key);
        m_key.clear();
    }

private:
    // The refusal of one more session of a user who has count: the user's sessions are at the
    // bound, or the session is on the login reserve and the user already has one logged in.
    static QString refusal(int count, bool onLoginReserve)
    {
        const int limit = maxPerUser.load();
        if (limit > 0 && count >= limit)
            return UserSessionLimitText();
        if (onLoginReserve && count > 0)
            return ReserveTakenText(count);
        return QString();
    }

    QString m_key;
};

// A user of a database, as both the per-user session bound and the per-user part share count
// it: the database's name without letter case (names compare so everywhere), and the number.
QString UserKey(const QString &dbName, int userId)
{
    return dbName.trimmed().toLower() + u'\n' + QString::number(userId);
}

// What a session keeps: its state, and the reading order of the session's thread bound to the
// state's. The session makes and frees its data on its own thread, the binding's thread.
struct TSessionData
{
    TSessionData() { State.RightToLeft = ServerTextsArabic().value_or(false); }

    TServerSessionState State;
    TThreadReadingOrder ReadingOrder{State.RightToLeft};
    TUserSessionPlace UserPlace;
};

TRpcSession &currentSession()
{
    TRpcSession *session = TRpcSession::current();
    if (!session)
        throw EProgramError(QStringLiteral("No client session is running on this thread"));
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

void UseSessionReadingOrder()
{
    if (TRpcSession *session = TRpcSession::current())
        session->data<TSessionData>();
}

bool SetSessionUser(const TzSecUserInfo &user, const QList<TzSecUsersFormPreviliges> &screens, QString *refusal)
{
    TRpcSession &session = currentSession();
    TSessionData &data = session.data<TSessionData>();
    const QString refused = data.UserPlace.take(UserKey(data.State.DbName, user.User_id), session.isOnLoginReserve());
    if (!refused.isEmpty()) {
        if (refusal)
            *refusal = refused;
        return false;
    }
    TServerSessionState &state = data.State;
    state.User = user;
    state.Screens = screens;
    state.LoggedIn = true;
    session.setLoggedIn(true, UserKey(state.DbName, user.User_id));
    return true;
}

QString SessionUserRefusal(int userId)
{
    TRpcSession &session = currentSession();
    TSessionData &data = session.data<TSessionData>();
    return data.UserPlace.wouldRefuse(UserKey(data.State.DbName, userId), session.isOnLoginReserve());
}

QString SessionPeerAddress()
{
    TRpcSession *session = TRpcSession::current();
    return session ? session->info().PeerAddress : QString();
}

void ClearSessionUser()
{
    TRpcSession &session = currentSession();
    TSessionData &data = session.data<TSessionData>();
    data.UserPlace.release();
    TServerSessionState &state = data.State;
    state.User = TzSecUserInfo();
    state.Screens.clear();
    state.LoggedIn = false;
    session.setLoggedIn(false);
}

void SetMaxSessionsPerUser(int limit)
{
    maxPerUser.store(limit);
}

int MaxSessionsPerUser()
{
    return maxPerUser.load();
}

QString UserSessionLimitText()
{
    const int limit = maxPerUser.load();
    return limit == 1 ? SvrText(TSvrText::ThisUserAlreadyHasOneSession)
                      : SvrText(TSvrText::ThisUserAlreadyHasSessionsLogged, limit);
}
