#pragma once

// What the two server classes of one client session share: the database the client chose, its
// engine, the reading order of the session's texts, and the user who logged in. Each session has
// its own; nothing of one session is seen by another.

#include "core/Common_Types.h"
#include "db/DbEngine.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

struct TServerSessionState
{
    QString DbName; // as the client named it (decoded)
    DbEngine Engine = DbEngine::Sqlite;
    bool RightToLeft = false; // the reading order of texts this session's methods produce
    bool LoggedIn = false; // Login_User succeeded on this session
    TzSecUserInfo User; // the user who logged in (User_id, User_name, secUser flags)
    QList<TzSecUsersFormPreviliges> Screens; // the user's screen rights, as read at the login
};

// The state of the session whose call runs on this thread. Raises Exception outside a call.
// From the state's making to the session's end, the session's thread reads and sets the state's
// RightToLeft as its reading order (IsRightToLeft, SetRightToLeft, BiText): the process-wide
// reading order belongs to the server program alone.
TServerSessionState &SessionState();

// The user a method records as the one who acted (an owner, a holder, an author, who recorded
// a row): on a session that has logged in, its user, whatever user number the client sent (it
// could name anyone); the given number when the server itself calls, outside such a session.
int SessionUserOr(int given);

// Makes the current session's state, so that its reading order is in force on the session's
// thread from then on; nothing outside a session. The server classes call it when a session
// makes them, before their first method runs.
void UseSessionReadingOrder();

// Marks the current session logged in as the user with those screen rights (opens the wire's
// login gate), or out. False, with nothing changed and the reason in refusal (in the reading
// order's language), when the user (by database and user number) already has the most sessions
// logged in that the server allows (UserSessionLimitText()), or when the session came in on the
// wire's reserve of descriptors for logins (TRpcSession::isOnLoginReserve) and the user already
// has a session logged in: the reserve is for a user's first session.
bool SetSessionUser(const TzSecUserInfo &user, const QList<TzSecUsersFormPreviliges> &screens = {},
                    QString *refusal = nullptr);
void ClearSessionUser();
// The refusal SetSessionUser would give now to the current session's login of the user (by
// user number, on the session's database), or empty; nothing is counted. A login checks it before
// the password, so that one that cannot succeed costs no password hash.
QString SessionUserRefusal(int userId);

// The client address of the current session; empty outside a session.
QString SessionPeerAddress();

// The most sessions one user may have logged in at once ([Port] MaxSessionsPerUser of the
// server's settings file, 32 by default); 0 or less: no bound.
void SetMaxSessionsPerUser(int limit);
int MaxSessionsPerUser();
// The refusal of a login past that bound, in the reading order's language.
QString UserSessionLimitText();
