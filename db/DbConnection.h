#pragma once

// One open database connection, owned by the thread that opened it. Qt SQL connections belong to
// the thread that made them, so a session opens, uses and closes its connection on its own
// thread; each connection gets a name of its own, and closing it removes it from Qt's registry.

#include "db/DbEngine.h"
#include "db/SqlDialect.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

class QThread;

class TDbConnection
{
public:
    // Opens the database on the calling thread; throws Exception with the reason when it cannot.
    // OpenExisting never makes a database: a missing file is an error, not a new empty file.
    explicit TDbConnection(const TDbParams &params, TDbOpenMode mode = TDbOpenMode::OpenExisting);
    // Closes the connection (an open transaction is rolled back by the engine).
    ~TDbConnection();

    TDbConnection(const TDbConnection &) = delete;
    TDbConnection &operator=(const TDbConnection &) = delete;

    DbEngine engine() const { return m_params.engine; }
    const TSqlDialect &dialect() const { return m_dialect; }
    const TDbParams &params() const { return m_params; }
    const QString &connectionName() const { return m_name; }

    // The Qt connection, for models and queries of the layers above. Every copy and every query
    // made from it must be gone before this object closes.
    QSqlDatabase database() const;

    // Runs one statement after the dialect's text step, with the values bound in order to its
    // "?" placeholders. Throws Exception with the engine's text when it fails, and also when the
    // text holds more than one statement (the file engine would silently run only the first).
    // A failure inside a transaction dooms it: its commit() throws and undoes everything.
    // Values can be bound to statements the server engine prepares (SELECT, INSERT, UPDATE,
    // DELETE); other statements (DDL, SET) run without values.
    QSqlQuery exec(const QString &sql, const QVariantList &values = {});
    // The first value of the first row; an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    // The last key the session generated.
    qint64 lastInsertId();

    bool inTransaction() const { return m_inTransaction; }

private:
    friend class TDbTransaction;
    friend class TClientSqlScope;

    void requireOwnerThread() const;
    QSqlQuery run(const QString &sql, const QVariantList &values);
    // The Qt connection statements run on now: the client one inside a client scope on the
    // server engine, else the connection's own.
    const QSqlDatabase &active() const;
    void openClientConnection();

    TDbParams m_params;
    const TSqlDialect &m_dialect;
    QString m_name;
    QSqlDatabase m_db;
    QThread *m_thread = nullptr;
    bool m_inTransaction = false;
    bool m_transactionFailed = false;

    // Client statements (TClientSqlScope): how many scopes are open, the tables they may not
    // reach, and on the server engine the connection logged in as the client role.
    int m_clientDepth = 0;
    QStringList m_serverOnlyTables;
    QString m_clientName;
    QSqlDatabase m_clientDb;
};

// While it lives, the connection's statements are a client's SQL text, run because running it is
// the method's job, and they cannot reach what the server keeps to itself:
// - file engine: the engine's authorizer refuses to them any use of the server-only tables,
//   ATTACH and DETACH, loading an extension, and making triggers (a trigger would later run its
//   statements inside one of the server's own);
// - server engine: they run on a second connection of the session, logged in as the client role
//   (ClientRoleName), which has no privilege on the server-only tables. Being a login of its own,
//   no statement can leave it (RESET ROLE, SET ROLE and set_config('role', ...) only reach roles
//   the client role belongs to, which are none). The role is made, and given the data tables, on
//   first use (RestrictClientRole); the server's login needs CREATEROLE for that.
// A transaction begun inside the scope belongs to it; the server's own statements run outside any
// scope on the connection's own login. Scopes nest.
class TClientSqlScope
{
public:
    TClientSqlScope(TDbConnection &connection, const QStringList &serverOnlyTables);
    ~TClientSqlScope();
    TClientSqlScope(const TClientSqlScope &) = delete;
    TClientSqlScope &operator=(const TClientSqlScope &) = delete;

private:
    TDbConnection &m_connection;
};

// The server engine's client role of a server login: "<login>_client".
QString ClientRoleName(const TDbParams &params);

// On the server engine: makes the client role when it is missing (a login with a password derived
// from the server login's), lets the server's login act for it, grants it the rows of every table
// of the database and of the tables made later by the server's login, and takes every privilege on
// the server-only tables from it again. Run on a connection of the server's own login; nothing on
// the file engine. Throws Exception when the engine refuses (a login without CREATEROLE).
void RestrictClientRole(TDbConnection &connection, const QStringList &serverOnlyTables);
