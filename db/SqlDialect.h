#pragma once

// Everything that differs between the two engines lives in one dialect class per engine: column
// types, the text step that makes a statement written once run on the engine, transactions,
// session setup, the catalogue questions and making or dropping a database. Code outside
// db/ asks the dialect and never names an engine's driver.

#include "core/Money.h"
#include "db/DbEngine.h"
#include "db/DbWriteQueue.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlDatabase;
class TDbConnection;

// The column types a schema is written in.
enum class TDbType {
    Integer,
    SmallInt,
    TinyInt,
    Bit, // 0 or 1; true is 1 on both engines
    VarChar, // with a length
    Text, // long text
    Money, // four decimals
    DateTime,
    Blob, // bytes without a length limit
};

// One column as the engine's catalogue describes it. The type is in the dialect's own spelling
// (the text columnType gives), the default as the engine keeps it, without casts.
struct TDbColumnInfo
{
    QString name;
    QString type;
    bool notNull = false;
    QString defaultValue; // empty: no default
    int keyPosition = 0; // 1-based place in the primary key; 0 outside it

    bool operator==(const TDbColumnInfo &) const = default;
};

// The length a text column is declared with ("varchar(50)" on either engine); 0 for other
// columns and unbounded texts.
int DeclaredTextLength(const TDbColumnInfo &column);

// The refusal of a text longer than its column, the same on both engines.
QString TextTooLongText(const QString &column, int length);

// The declared lengths of the table's bounded text columns, by lower-case column name, as the
// connection's catalogue keeps them.
QHash<QString, int> DeclaredTextLengths(TDbConnection &connection, const QString &table);

// Refuses (Exception with TextTooLongText) a text with more characters than the length, counted
// as the engines count them; a length of 0 takes any text.
void RequireTextFits(const QString &column, int length, const QString &text);

// Refuses (Exception) a text no column keeps as it was sent: one holding a NUL character, or one
// that is not valid UTF-16 (half of a surrogate pair without its other half), which the engines
// would cut short, refuse in their own words or keep as another text.
void RequireStorableText(const QString &column, const QString &text);

// The same for the (column, text) pairs a statement is about to write into the table, so that the
// server's own statements refuse a text in the same words on both engines before anything is
// written: the server engine would refuse it in its own, the file engine would keep it whole.
void RequireTextsFit(TDbConnection &connection, const QString &table, const QList<QPair<QString, QString>> &texts);

// One index other than the primary key's. Keys are in lower case without blanks: a column name
// or an expression such as "lower(user_name)".
struct TDbIndexInfo
{
    QString name;
    bool unique = false;
    QStringList keys;

    bool operator==(const TDbIndexInfo &) const = default;
};

// A column of a table whose rows name rows of another table by that table's key.
struct TNamingColumn
{
    QString table;
    QString column;
};

class TSqlDialect
{
public:
    virtual ~TSqlDialect() = default;

    virtual DbEngine engine() const = 0;

    // ---- Schema ----
    // The column type as the engine's DDL writes it; length is used by VarChar only.
    virtual QString columnType(TDbType type, int length) const = 0;

    // The statement that widens a text column, as the catalogue describes it now, to the length;
    // empty when it is that long already or the engine keeps no length.
    virtual QString widenColumnSql(const QString &table, const TDbColumnInfo &current, int length) const = 0;
    // The statements that make the functions the system's SQL calls besides the engine's own
    // (time of day as text, day names), in order; each replaces an older version of itself.
    virtual QStringList databaseFunctionSql() const = 0;

    // A name for DDL, quoted as the engine keeps an unquoted name (so that statements that write
    // it unquoted still find it). The name must already be a plain identifier.
    virtual QString quotedIdentifier(const QString &name) const = 0;
    // The column type of a column the engine numbers itself, key of its table.
    virtual QString autoIncrementColumnType() const = 0;
    // The statement that changes an existing column's type; throws Exception on an engine that
    // cannot change a column's type in place.
    virtual QString alterColumnTypeSql(const QString &table, const QString &column, const QString &type) const = 0;

    // The expression that picks one row of a table that may have no key, for "SELECT <it>, ..."
    // and then "... WHERE <it> = ?" with the value read, within one transaction.
    virtual QString rowLocatorSql() const = 0;
    // The rows of a table a condition picks on one connection (with the condition as its caller's
    // text), then checked and deleted by another inside its transaction. The pick's one row, read
    // in the engine's binary form (TDbConnection::binaryRow), gives how many rows it picked as a
    // decimal text, then their places and their versions, each set as one value, and, with the
    // deleting transaction's number (transactionIdSql; empty: none yet), how many of the rows
    // picked that transaction deleted already or holds locked (lockedPickedRowsSql tells them
    // apart), as a decimal text: the pick's session still sees them until the delete commits. The
    // check and the delete take the two sets as they came as
    // the engine's parameters (TDbConnection::rowsOf), $1 the places and $2 the versions, so that
    // their text is the same however many rows. Empty on an engine whose client text runs on the
    // connection that deletes (the file engine): the delete's transaction picks the rows itself.
    virtual QString pickRowsSql(const QString &table, const QString &condition, const QString &deleter) const = 0;
    // The one value, as a text, that is the number of the open transaction for pickRowsSql.
    virtual QString transactionIdSql() const = 0;
    // The rows picked that are still at their places with the versions read, as what follows FROM
    // in "SELECT <columns of the table> FROM ...", and the statement that deletes them (how many
    // it deleted: TDbConnection::rowsOf's changed), which ends in its WHERE's conditions, so that
    // a caller may add its own with AND; a row written since the pick, also while the delete
    // waited for it, is in neither.
    virtual QString pickedRowsSource(const QString &table) const = 0;
    virtual QString deletePickedRowsSql(const QString &table) const = 0;
    // How many of the rows picked that are still at their places with the versions read the
    // deleting transaction (its number as for pickRowsSql) holds locked without having deleted
    // them: a delete that waited for a row a writer changed meanwhile keeps the lock of the row's
    // new version, which the pick counts with the rows deleted.
    virtual QString lockedPickedRowsSql(const QString &table, const QString &deleter) const = 0;
    // A delete, as one statement on the connection of the client's text, of the rows of the table
    // that the condition picks, through the view (a view of the table's rows alone that the client
    // role may delete from where it may not delete from the table: RestrictClientRole), under the
    // table's own name, so that a condition that names the table reads as it would on the table.
    // It deletes no row that a row of a naming table names by the table's key column, and none at
    // all when a row the condition picks is named: its one row holds 1 then, else 0. What it
    // deleted stands until the caller's transaction ends. Empty on an engine whose client text runs
    // on the connection that deletes (the file engine).
    virtual QString deleteThroughViewSql(const QString &view, const QString &table, const QString &condition,
                                         const QString &key, const QList<TNamingColumn> &naming) const = 0;
    // The setting, for the rest of the transaction, under which the engine stops a statement that
    // runs longer than this; empty where the engine has none for the server's own statements
    // (the file engine's writer holds the whole file: no other session's write keeps it waiting).
    virtual QString transactionStatementLimitSql(int milliseconds) const = 0;

    // ---- Statements ----
    // What a statement written once for both engines becomes before it runs on this engine.
    virtual QString prepareSql(const QString &sql) const = 0;
    // The statement that begins a write transaction.
    virtual QString beginTransactionSql() const = 0;
    // True when statements that carry no values (a transaction's BEGIN and COMMIT, a client's
    // read) are prepared once and kept for their next run: the file engine parses each statement
    // it runs and prepares at no cost, where the server engine would take a round trip more for
    // each new text.
    virtual bool keepsStatementsWithoutValues() const = 0;
    // The turn a write transaction of the connection waits for before it begins, among this
    // process's writers to the same database; a turn that holds nothing where the engine needs
    // no queue. Throws Exception when the turn does not come in time.
    virtual TDbWriteQueue::Turn takeWriteTurn(const TDbConnection &connection) const = 0;
    // The name of the queue takeWriteTurn lines the database's writers up in, worked out once
    // when a connection opens (TDbConnection::writeQueueKey); empty where the engine needs none.
    virtual QString writeQueueKey(const TDbParams &params) const = 0;
    // True when takeWriteTurn lines writers up; false where its turns hold nothing.
    virtual bool queuesWriters() const = 0;
    // The statement whose single value is the last key the session generated.
    virtual QString lastInsertIdSql() const = 0;
    // A Money value as a statement parameter, so that it reaches the column without loss.
    virtual QVariant moneyParam(Money value) const = 0;
    // The amount the expression gives, rounded to four decimals (the file engine computes
    // amounts in doubles).
    virtual QString roundedMoneySql(const QString &expression) const = 0;
    // The same when it is above zero, else 0; the expression appears once in the text (so do the
    // values it binds).
    virtual QString positiveMoneySql(const QString &expression) const = 0;

    // The statement that keeps other sessions from reading the table's highest key until the
    // open write transaction ends, so that two of them cannot take the same next key; empty when
    // beginning the write transaction does that already.
    virtual QString lockForNextKeySql(const QString &table) const = 0;
    // The statement, with two integer values bound, that makes other sessions' write
    // transactions asking for the same pair of numbers wait until the open write transaction
    // ends; empty when beginning the write transaction does that already.
    virtual QString lockKeyPairSql() const = 0;

    // ---- Sessions ----
    // Sets up a connection object before it opens (driver, where, how).
    virtual QSqlDatabase addConnection(const QString &connectionName, const TDbParams &params,
                                       TDbOpenMode mode) const = 0;
    // Runs the session settings of a connection that has just opened; throws Exception.
    virtual void initSession(TDbConnection &connection) const = 0;

    // ---- Catalogue (names compare ignoring case) ----
    virtual QStringList tableNames(TDbConnection &connection) const = 0;
    // The table's columns in order; empty for a table that does not exist.
    virtual QList<TDbColumnInfo> columns(TDbConnection &connection, const QString &table) const = 0;
    // The table's indexes, by name, without the primary key's.
    virtual QList<TDbIndexInfo> indexes(TDbConnection &connection, const QString &table) const = 0;
    // The lower-cased names of the table's columns whose values the engine numbers itself.
    virtual QSet<QString> autoIncrementColumns(TDbConnection &connection, const QString &table,
                                               const QList<TDbColumnInfo> &columns) const = 0;
    bool tableExists(TDbConnection &connection, const QString &table) const;
    bool columnExists(TDbConnection &connection, const QString &table, const QString &column) const;

    // ---- Maintenance (none of it can run inside a transaction) ----
    // Makes the space of deleted rows reusable, in place, while the tables stay in use.
    virtual void reclaimSpace(TDbConnection &connection) const = 0;
    // Rewrites the database at its smallest and gives the freed space back to the system; each
    // table is locked while it is rewritten.
    virtual void shrinkStorage(TDbConnection &connection) const = 0;
    // Compacting into a copy, for an engine that keeps a database in a file of its own (the
    // server engine throws Exception from both steps). takeDatabaseAlone folds the write-ahead
    // log into the file and leaves it in a mode that only one connection may use; false when
    // another connection has the database open. writeCompactCopy writes the database, compacted,
    // into the copy's file (made empty beforehand) and checks the copy; throws Exception when it
    // cannot or the copy is damaged.
    virtual bool takeDatabaseAlone(TDbConnection &connection) const = 0;
    virtual void writeCompactCopy(const TDbParams &database, const TDbParams &copy) const = 0;

    // ---- Databases ----
    // The file that holds the database; empty on an engine that keeps no database in a file.
    virtual QString databaseFilePath(const TDbParams &params) const = 0;
    // The database as an engine's statement names it: a quoted name on the server, the file's
    // path as a literal on the file engine.
    virtual QString quotedDatabaseName(const TDbParams &params) const = 0;
    virtual bool databaseExists(const TDbParams &params) const = 0;
    // Makes an empty database; throws Exception when it exists or cannot be made.
    virtual void createDatabase(const TDbParams &params) const = 0;
    // Removes the database, closing other sessions' use of it; nothing happens when it does not
    // exist. Throws Exception when it cannot be removed.
    virtual void dropDatabase(const TDbParams &params) const = 0;
};

// The dialect of an engine; both live for the whole program and may be used from any thread.
const TSqlDialect &DialectFor(DbEngine engine);

// One text per database: the file's absolute path on the file engine, the server and the name
// (both in small letters) on the server engine. Whatever the process keeps per database (its
// connections, its first-open and upgrade turns, the client role's preparation, the schema copy
// of the client-statement check) is keyed by it; the folder of its stored files follows an
// identity kept in the database instead, the same whatever reaches it.
QString DatabaseKey(const TDbParams &database);

// A Money value from what a query returned: the decimal text of the server engine, a double of
// the file engine, or an integer; or from a value a data packet holds (a Money). Null and empty values give 0; a value
// that is not an amount (or lies outside Money's range) throws Exception.
Money MoneyFromDbValue(const QVariant &value);
