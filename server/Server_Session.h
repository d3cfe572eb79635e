#pragma once

// What the two server classes of one client session share: the database the client chose, its
// engine, the reading order of the session's texts, and the user who logged in. Each session has
// its own; nothing of one session is seen by another.

#include "core/Common_Types.h"
#include "db/DbEngine.h"

#include <QString>

#include <functional>
#include <memory>

struct TServerSessionState
{
    QString DbName;                   // as the client named it (decoded)
    DbEngine Engine = DbEngine::Sqlite;
    bool RightToLeft = false;         // the reading order of texts this session's methods produce
    bool LoggedIn = false;            // Login_User succeeded on this session
    TzSecUserInfo User;               // the user who logged in (User_id, User_name, secUser flags)
};

// The state of the session whose call runs on this thread. Raises Exception outside a call.
// From the state's making to the session's end, the session's thread reads and sets the state's
// RightToLeft as its reading order (IsRightToLeft, SetRightToLeft, BiText): the process-wide
// reading order belongs to the server program alone.
TServerSessionState &SessionState();

// Makes the current session's state, so that its reading order is in force on the session's
// thread from then on; nothing outside a session. The server classes call it when a session
// makes them, before their first method runs.
void UseSessionReadingOrder();

// Marks the current session logged in as the user (opens the wire's login gate), or out.
void SetSessionUser(const TzSecUserInfo &user);
void ClearSessionUser();

// ---------------------------------------------------------------------------------------------
// The session's database connection
// ---------------------------------------------------------------------------------------------

class Tx11AdoConnection;

// The one database connection of a session, shared by the session's server classes. It opens
// when a call needs it and closes again after it has been idle for the idle interval (the
// session then holds no database connection), when a maintenance job of the database asks for it
// (the connection registry), and when the session ends. The next call that needs it opens it
// again on the same database.
//
// It lives on the thread that made it (the session's) and is used only there.
class TSessionConnection
{
public:
    TSessionConnection();
    ~TSessionConnection();
    TSessionConnection(const TSessionConnection &) = delete;
    TSessionConnection &operator=(const TSessionConnection &) = delete;

    // Opens the database (empty: the server's default) in place of the one open before. False
    // when it does not open: the connection is then closed and no database is chosen, and
    // LimitText() says whether a limit of the server was the reason.
    bool Open(const QString &name);
    // The connection, opened again on the chosen database when it was closed meanwhile. Closed
    // when no database is chosen or it cannot be opened now (LimitText() as for Open).
    Tx11AdoConnection &Connection();
    // The connection as it is, without opening it.
    Tx11AdoConnection &Current();
    // The name of the database chosen with the last Open that succeeded; empty before.
    const QString &DatabaseName() const;
    // The limit message of the last open that failed for a limit (ConnectionLimitText); empty
    // otherwise.
    const QString &LimitText() const;
    // Closes the connection now; the chosen database stays for the next Connection().
    void Release();
    // Called just before the connection closes, so that the users of the connection drop what
    // they keep of it. One per user (a key to remove it with RemoveClosingHandler).
    void AddClosingHandler(const void *key, std::function<void()> handler);
    void RemoveClosingHandler(const void *key);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The session's connection, made on first use; outside a session a new connection of the
// caller's own.
std::shared_ptr<TSessionConnection> SessionConnection();

// How long a session's connection stays open without use before it closes (milliseconds; the
// server reads it from its settings file, 60 seconds by default). Takes effect from the next use
// of each connection.
void SetSessionConnectionIdleMs(int milliseconds);
int SessionConnectionIdleMs();
