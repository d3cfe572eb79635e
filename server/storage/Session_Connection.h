#pragma once

// The session's database connection: one per client session, shared by the session's server
// classes, opened on the database the session chose.

#include <QString>

#include <functional>
#include <memory>

class Tx11AdoConnection;

// The one database connection of a session, shared by the session's server classes. It opens
// when a call needs it, within a place among the server's session connections (Session_Places),
// and closes again: after each call of a session not logged in (choosing the database, the
// version, the login: they borrow it for the call), after a logged-in session's call when another
// session waits for a place or asks for it, after it has been idle for the idle interval, when a
// maintenance job of the database asks for it (the connection registry), and when the session
// ends. The session then holds no database connection; the next call that needs it opens it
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
    friend std::shared_ptr<TSessionConnection> SessionConnection();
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
