#pragma once

// The server engine: PostgreSQL. Names are created unquoted, so the server folds them to lower
// case; a [bracketed] name becomes a quoted lower-case name and LIKE becomes ILIKE, so that
// statements written once find the same rows as on the file engine.

#include "db/SqlDialect.h"

class TPostgresDialect : public TSqlDialect
{
public:
    DbEngine engine() const override { return DbEngine::Postgres; }

    QString columnType(TDbType type, int length) const override;
    QString widenColumnSql(const QString &table, const TDbColumnInfo &current, int length) const override;
    QStringList databaseFunctionSql() const override;
    QString quotedIdentifier(const QString &name) const override;
    QString autoIncrementColumnType() const override;
    QString alterColumnTypeSql(const QString &table, const QString &column, const QString &type) const override;
    QString rowLocatorSql() const override { return QStringLiteral("ctid"); }
    QString pickRowsSql(const QString &table, const QString &condition, const QString &deleter) const override;
    QString transactionIdSql() const override;
    QString pickedRowsSource(const QString &table) const override;
    QString deletePickedRowsSql(const QString &table) const override;
    QString lockedPickedRowsSql(const QString &table, const QString &deleter) const override;
    QString deleteThroughViewSql(const QString &view, const QString &table, const QString &condition,
                                 const QString &key, const QList<TNamingColumn> &naming) const override;
    QString transactionStatementLimitSql(int milliseconds) const override;

    // Outside literals, quoted names, comments and dollar bodies: [Name] becomes "name" (a "]]"
    // inside stands for "]") and the word LIKE becomes ILIKE. An unclosed bracket stays.
    QString prepareSql(const QString &sql) const override;
    QString beginTransactionSql() const override;
    TDbWriteQueue::Turn takeWriteTurn(const TDbConnection &connection) const override;
    QString writeQueueKey(const TDbParams &params) const override;
    bool queuesWriters() const override { return false; }
    bool keepsStatementsWithoutValues() const override { return false; }
    QString lastInsertIdSql() const override;
    QVariant moneyParam(Money value) const override;
    QString roundedMoneySql(const QString &expression) const override;
    QString positiveMoneySql(const QString &expression) const override;
    QString lockForNextKeySql(const QString &table) const override;
    QString lockKeyPairSql() const override;

    QSqlDatabase addConnection(const QString &connectionName, const TDbParams &params, TDbOpenMode mode) const override;
    void initSession(TDbConnection &connection) const override;

    QStringList tableNames(TDbConnection &connection) const override;
    QList<TDbColumnInfo> columns(TDbConnection &connection, const QString &table) const override;
    QSet<QString> autoIncrementColumns(TDbConnection &connection, const QString &table,
                                       const QList<TDbColumnInfo> &columns) const override;
    QList<TDbIndexInfo> indexes(TDbConnection &connection, const QString &table) const override;

    void reclaimSpace(TDbConnection &connection) const override;
    void shrinkStorage(TDbConnection &connection) const override;
    bool takeDatabaseAlone(TDbConnection &connection) const override;
    void writeCompactCopy(const TDbParams &database, const TDbParams &copy) const override;

    QString databaseFilePath(const TDbParams &params) const override;
    QString quotedDatabaseName(const TDbParams &params) const override;
    bool databaseExists(const TDbParams &params) const override;
    void createDatabase(const TDbParams &params) const override;
    void dropDatabase(const TDbParams &params) const override;

    // The name the server keeps: database names compare ignoring case, so they are kept in
    // lower case.
    static QString serverDatabaseName(const QString &name);
};

class TDbConnection;

// The client role of a server login: "<login>_client", a login of its own whose password is
// derived from the server login's, so that every server process on the cluster knows it and
// nobody without the server's password does. Connections with TDbParams::asClientRole log in as
// it.
QString ClientRoleName(const TDbParams &params);
QString ClientRolePassword(const TDbParams &params);

// What the client role may not write of a table it reads: the kinds of write it keeps (none by
// default), and the columns it may never give a new row or change where it keeps inserts or
// changes.
struct TClientReadOnly
{
    QString table;
    QStringList columns;
    bool inserts = false;
    bool changes = false;
    bool deletes = false;
};

// A view over the rows of a table alone, owned by the server's login, through which the client
// role deletes rows of the table where it may not delete from the table itself
// (TSqlDialect::deleteThroughViewSql): the server runs that one statement, and no client text
// names the view.
struct TClientDeleteView
{
    QString view;
    QString table;
};

// Makes the client role when it is missing, lets the server's login act
// for it (so that the server may end its sessions), grants it the rows of every table and sequence
// of the database and of those the server's login makes later, and takes every privilege on the
// server-only tables from it again, and every write of the read-only tables but the kinds each
// keeps (inserts and changes then only of the columns not named). Tables that do not exist are
// passed over. The delete views are made again over their tables' columns as they are now (the
// role may read them and delete through them, nothing else), and the role writes through no
// other view of the schema. Run on a connection of the server's own login; the login needs
// CREATEROLE. Throws Exception when the engine refuses.
void RestrictClientRole(TDbConnection &connection, const QStringList &serverOnlyTables,
                        const QList<TClientReadOnly> &readOnly = {}, const QList<TClientDeleteView> &deleteViews = {});

// Drops the delete views, which would keep their tables' columns from changing type or going;
// RestrictClientRole makes them again. Nothing on the file engine. Throws Exception when the
// engine refuses.
void DropClientDeleteViews(TDbConnection &connection, const QList<TClientDeleteView> &deleteViews);

// Gives the client role the password derived from the connection's server login (a role made
// under another server password would refuse the login). Throws Exception when the engine refuses.
void SetClientRolePassword(TDbConnection &connection);
