/*
 * Gives the program's SQL layer its SQLite answers: statement text, column types, how a connection
 * is opened and the work on the database file itself. The inline overrides are fixed answers: rows
 * are located by rowid, statements pass through unchanged, and the row-picking and view-delete
 * builders give empty text. The class adds no fields, so it keeps no state of its own between
 * calls; what a method works on comes in as an open connection or as connection parameters.
 */
#pragma once

// The file engine: one SQLite file per database, <dataPath><name>.db, shared by several
// sessions through WAL, a busy timeout and write transactions that take the lock at once.

#include "db/SqlDialect.h"

class TSqliteDialect : public TSqlDialect
{
public:
    DbEngine engine() const override { return DbEngine::Sqlite; }

    QString columnType(TDbType type, int length) const override;
    // SQLite does not enforce a declared text length, so a longer value is stored whole even in a
    // column declared shorter.
    QString widenColumnSql(const QString &table, const TDbColumnInfo &current, int length) const override;
    QStringList databaseFunctionSql() const override;
    QString quotedIdentifier(const QString &name) const override;
    QString autoIncrementColumnType() const override;
    // SQLite's ALTER TABLE has no form that changes the type of an existing column.
    QString alterColumnTypeSql(const QString &table, const QString &column, const QString &type) const override;
    // Good only for a short while: VACUUM may renumber rowids in a table without an INTEGER
    // PRIMARY KEY, so a locator must not be kept across one.
    QString rowLocatorSql() const override { return QStringLiteral("rowid"); }
    // Empty whatever the arguments, as are the other picked-row builders below, so there is no
    // statement here to run.
    QString pickRowsSql(const QString &, const QString &, const QString &) const override { return QString(); }
    QString transactionIdSql() const override { return QString(); }
    QString pickedRowsSource(const QString &) const override { return QString(); }
    QString deletePickedRowsSql(const QString &) const override { return QString(); }
    QString lockedPickedRowsSql(const QString &, const QString &) const override { return QString(); }
    QString deleteThroughViewSql(const QString &, const QString &, const QString &, const QString &,
                                 const QList<TNamingColumn> &) const override
    {
        return QString();
    }
    QString transactionStatementLimitSql(int) const override { return QString(); }

    // Statements run as written: the engine reads [brackets] itself, and its LIKE already
    // ignores case (for ASCII letters only).
    QString prepareSql(const QString &sql) const override { return sql; }
    QString beginTransactionSql() const override;
    TDbWriteQueue::Turn takeWriteTurn(const TDbConnection &connection) const override;
    // Needs only the parameters, so the key can be had before a connection is open.
    QString writeQueueKey(const TDbParams &params) const override;
    // SQLite lets one connection write to a database file at a time, even in WAL mode, where
    // readers carry on beside the writer.
    bool queuesWriters() const override { return true; }
    bool keepsStatementsWithoutValues() const override { return true; }
    QString lastInsertIdSql() const override;
    // SQLite has no exact decimal storage: a fractional number is kept as a binary double.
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

    // The database's file. Names compare ignoring case: an existing file whose name differs only
    // in letter case is the database; otherwise <dataPath><name>.db.
    static QString databaseFile(const TDbParams &params);
};
