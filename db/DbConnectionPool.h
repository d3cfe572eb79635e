#pragma once

// The server engine's connections that their users let go of, kept for the next user of the same
// database and login. A new PostgreSQL connection costs a login and then, for its first
// statements, the engine's filling of its catalogue caches (several milliseconds a statement);
// one kept from an earlier session has both behind it. The file engine's connections are not kept
// (opening one is cheap).
//
// A kept connection belongs to no thread. The thread that takes it drops what its last user left
// of the session's state (TDbConnection::resetSession), which also shows that it still works; one
// that does not is closed and the next one, or a new connection, is taken instead. Kept
// connections close after the idle interval without use, when their database is dropped or held
// for maintenance, when the application ends, and when the server refuses a new connection of the
// process at one of its connection limits (TDbConnection then tries once more). A connection is only kept when it was
// given back, and one is only opened when none is kept, so the connections kept and in use together are never more than
// those in use at once during the idle interval before.

#include "db/DbConnection.h"

#include <memory>

// A kept connection of the same database and login, made the calling thread's and reset, or else
// a new one (which throws Exception as TDbConnection does when it cannot open).
std::unique_ptr<TDbConnection> OpenPooledConnection(const TDbParams &params,
                                                    TDbOpenMode mode = TDbOpenMode::OpenExisting);
// Hands the connection back, on the thread that owns it: kept when it is the server engine's,
// idle (no transaction, no client statement) and its database is not held; closed otherwise.
void ReturnPooledConnection(std::unique_ptr<TDbConnection> connection);

// Closes every kept connection of the database, whatever its login (the database's engine, host,
// port and name count). While a hold is on, none of it is kept; holds nest.
void CloseKeptConnections(const TDbParams &database);
void HoldKeptConnections(const TDbParams &database);
void UnholdKeptConnections(const TDbParams &database);
// Closes every kept connection (the application's end, or a server at its connection limit);
// how many were closed.
int CloseAllKeptConnections();
// True when the server engine refused a new connection for one of its connection limits (the
// server's, a role's or a database's).
bool RefusedForConnectionLimit(const QString &reason);
// True when a connection could not open because the process had no file descriptor left.
bool RefusedForOpenFiles(const QString &reason);
// When the reason a connection did not open is a limit of the server (the database server's
// connection limit, or the process's limit of open files), the message that names the limit, in
// the reading order's language, or in both a line each for a text sent before a session exists
// (never the engine's own words); empty for any other reason.
QString ConnectionLimitText(const QString &reason, bool bothLanguages = false);
// The number of kept connections of the database, whatever their login.
int KeptConnectionCount(const TDbParams &database);

// How long a kept connection waits for its next user before it closes (milliseconds; 60 s by
// default). Takes effect for connections given back from then on.
void SetKeptConnectionIdleMs(int milliseconds);
