#pragma once

// One open database connection, owned by the thread that opened it. Qt SQL connections belong to
// the thread that made them, so a session opens, uses and closes its connection on its own
// thread; each connection gets a name of its own, and closing it removes it from Qt's registry.

#include "db/ClientSql.h"
#include "db/DbCatalogue.h"
#include "db/DbEngine.h"
#include "db/DbStatementCache.h"
#include "db/SqlDialect.h"

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QThread;
struct TDbInterruptTarget;
struct pg_conn;
struct pg_result;

// What the file engine's authorizer of a connection refuses while a client's scope is open
// (TClientSqlScope). The authorizer is set once, when the connection opens, and looks at this:
// setting one makes the engine prepare every kept statement of the connection again before it
// next runs.
struct TSqliteClientAuthorizer
{
    bool inScope = false;
    QStringList serverOnlyTables;
};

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
    // The queue this process's write transactions to the database wait in (the dialect's
    // writeQueueKey, worked out when the connection opened).
    const QString &writeQueueKey() const { return m_writeQueueKey; }

    // The Qt connection, for models and queries of the layers above. Every copy and every query
    // made from it must be gone before this object closes.
    QSqlDatabase database() const;

    // Runs one statement after the dialect's text step, with the values bound in order to its
    // "?" placeholders. Throws EDbStatementFailed when it fails, with the catalogue's sentence for
    // the engine's class of error (db/SqlFailure.h; the engine's words go to the daily log), and
    // Exception when the text holds more than one statement (the file engine would silently run
    // only the first).
    // A failure inside a transaction dooms it: its commit() throws and undoes everything.
    // Values can be bound to statements the server engine prepares (SELECT, INSERT, UPDATE,
    // DELETE); other statements (DDL, SET) run without values.
    // A statement with values is prepared once and kept for its next run (TDbStatementCache),
    // except a client's statement; one that returns rows through exec() is the caller's and is
    // prepared again next time, so reads that run often go through scalar() or forEachRow().
    QSqlQuery exec(const QString &sql, const QVariantList &values = {});
    // A statement without values whose rows are read once, in order, and nothing else runs on this
    // connection until they are all read: the server engine hands them over as they come instead
    // of keeping the whole result first.
    QSqlQuery execStreamed(const QString &sql);
    // The columns of a query of execStreamed, each with its table named as a query read whole
    // names it (the server engine's driver names none on a streamed query, for it would have to
    // ask the engine while the rows stream): the server engine reports the tables' numbers with
    // the result, and their names are read through `names`, a connection other than this one.
    QSqlRecord streamedRecord(const QSqlQuery &query, TDbConnection &names) const;
    // The first value of the first row; an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    // Runs a statement that returns rows and hands each row to the reader, in order; the
    // statement is kept for its next run once its rows are read. The reader may run statements
    // of its own, the same text included.
    void forEachRow(const QString &sql, const QVariantList &values,
                    const std::function<void(const QSqlQuery &row)> &reader);
    // A statement of the server's own whose values go to the engine as its parameters ($1, $2, ...
    // in the text, each cast to its type there), never into the statement's text: a value of any
    // size is neither quoted nor read again as SQL. Each value is in the engine's binary form of
    // its type (an array as the engine's array_send gives it), which the engine checks as it reads.
    // Without values it runs as exec() does (a client's text within its scope among them). The rows
    // it returned, each value as the engine's text (null: an invalid QVariant), and, in *changed,
    // how many rows it wrote (-1 when the engine does not say). Values need the server engine and a
    // statement outside a client statements' scope (else EProgramError); failures raise as exec's.
    QList<QVariantList> rowsOf(const QString &sql, const QList<QByteArray> &values = {}, qsizetype *changed = nullptr);
    // Takes the lock the statement takes (the dialect's lockForNextKeySql; empty: what beginning a
    // write transaction takes) in a write transaction of its own, and lets go of it at once: it
    // waits for the transactions holding what the lock needs to end, and holds nothing after.
    // On the server engine the transaction goes to the engine as one message (BEGIN, the lock,
    // COMMIT), one round trip rather than three. Outside a transaction and a client's scope
    // (else EProgramError); failures raise as exec's.
    void passLock(const QString &lockSql);
    // A client's read inside its scope, run as exec runs it (its turn among the client statements,
    // its time limit, the same failures), of one row whose values come in the engine's binary
    // form, as the server engine's send function of each type gives them (null: a null
    // QByteArray), without a conversion to text and back, for the server's own statements to take
    // as parameters (rowsOf). No row: an empty list. Server engine and a client statements' scope
    // only (else EProgramError).
    QList<QByteArray> binaryRow(const QString &sql);
    // The last key the session generated.
    qint64 lastInsertId();
    // Moves the query of a statement run here to its next row: false after its last row. Throws
    // Exception when the engine could not read on (a client statement that reached its time
    // limit among them, with ClientStatementTimeText), so that rows cut short are never taken for
    // all of them. The time limit of a client statement counts the engine's time only: not the
    // caller's work on a row between two calls.
    bool nextRow(QSqlQuery &query);

    bool inTransaction() const { return m_inTransaction; }
    // True while a client statements' scope is open (TClientSqlScope): what runs is a client's
    // text, and so is a write transaction begun meanwhile.
    bool inClientScope() const { return m_clientDepth > 0; }

    // Handing the connection to another thread (the idle connections of DbConnectionPool.h): the
    // owner lets go of it on its own thread, and only one let go of may be taken (else: Exception).
    // A query object made on the connection that is still alive would be used, or at least
    // destroyed, on the owner's thread while another uses the connection: letting go of a
    // connection with one alive (liveQueries) throws Exception, and the connection stays the
    // owner's.
    void releaseThread();
    void takeThread();
    // True when nothing of the connection's work is running on it (no transaction, no client
    // statement's scope), so that another user may have it.
    bool isIdle() const { return !m_inTransaction && m_clientDepth == 0; }
    // Drops what the last user left of the session's state on the server engine (settings,
    // temporary tables, prepared statements, the session's locks and listens), so that the
    // connection is as a new one; throws Exception when the connection no longer works.
    void resetSession();

    // The server's check of a client's statement, read already: a client statement of exactly
    // its text (as given to exec, execStreamed or forEachRow) runs by the verdict read with it,
    // and is not read again for it; a statement of any other text is. The last one noted counts.
    void noteCheckedStatement(const TCheckedClientStatement &statement) { m_checked = statement; }

    // The catalogue facts of this connection's database, kept until the schema changes.
    TDbCatalogue &catalogue() { return m_catalogue; }
    // How many prepared statements are kept now.
    int keptStatements() const { return m_statements.size(); }
    // How many query objects made on the connection are alive now, wherever they were made
    // (exec's results, queries on database(), and their copies sharing one count once), besides
    // the kept statements; -1 on a Qt where they cannot be counted (said once in the daily log).
    int liveQueries() const;

private:
    friend class TDbTransaction;
    friend class TDbSavepoint;
    friend class TClientSqlScope;
    friend class TDbCatalogue;
    friend class TDbRawRows;

    void requireOwnerThread() const;
    // The session's settings of a new or reset connection.
    void startSession();
    // A connection of the client role runs clients' text only, each statement inside its scope:
    // outside one it refuses (Exception), but for the connection's own settings.
    void requireClientScope() const;
    // What stopping the process's database work reaches of this connection (the file engine's
    // handle or the server engine's cancel request), made on its thread when it opened.
    void registerForInterrupt();
    void unregisterForInterrupt();
    // Marks the span a statement of the connection is in the engine (sent and not yet answered,
    // or a row being read), which stopping the process's statements interrupts, as it does a
    // statement of the server engine whose rows stream (markStream, from execStreamed until its
    // rows end or the connection runs another); idle connections are left alone.
    class TInEngine;
    void markStream(bool open);
    // Sets the server engine's statement timeout of the session (0: none) unless it is known to be
    // in force already.
    void setStatementTimeout(int milliseconds);
    // The turn of the client statements of this connection's open scope among the process's
    // running ones (see ClientStatementTurns), taken within limitMs (0 or less: no limit) or
    // refused (Exception); the nanoseconds it waited. Given back when the outermost scope ends.
    qint64 takeClientTurn(int limitMs);
    void giveClientTurn();
    // findsNoRows: what the check of the client statement given found (checkedVerdict), before
    // the dialect's step; nothing: the text is read for it.
    QSqlQuery run(const QString &sql, const QVariantList &values, bool forwardOnly = false,
                  std::optional<bool> findsNoRows = std::nullopt);
    // The verdict noted with the checked statement (noteCheckedStatement) when the client
    // statement's text is exactly its text; nothing otherwise.
    std::optional<bool> checkedVerdict(const QString &sql) const;
    // A client's read whose rows the caller reads to the end at once (forEachRow): the statement
    // prepared in a scope before for the same text runs again, and is kept again once its rows
    // are read. On the server engine too, where preparing costs a round trip of its own: the
    // reads that come this way (the largest key of a table) come again and again, and the engine
    // then plans them once rather than at every run.
    void forEachClientRow(const QString &sql, const QVariantList &values,
                          const std::function<void(const QSqlQuery &)> &reader);
    // BEGIN or COMMIT of a TDbTransaction: kept prepared for the next transaction where the
    // dialect keeps statements without values (outside a client's scope), else run.
    void runTransactionControl(const QString &sql);
    // The turn among the writers (TDbWriteQueue) of a statement that may write run outside a
    // transaction, on an engine whose writers wait in line: held for the statement's run, so that
    // the engine's lock is taken in the line's order (none for a read, or inside a transaction).
    TDbWriteQueue::Turn statementWriteTurn(const QString &sql) const;
    // A client text's write turn that the server's writers waited for past the hold limit (see
    // TDbWriteQueue): its statements stop, refused with ClientWriteHeldText.
    bool writeTurnOverdue() const { return m_writeTurn && m_writeTurn->overdue(); }
    // The file engine's progress handler while a client statement runs: stops it at its time limit.
    static int ClientStatementProgress(void *connection);
    QSqlQuery newQuery(bool forwardOnly) const;
    // forwardOnly: the query reads forward only on both engines (a statement whose rows are not
    // read, only its columns).
    // kept: where a client statement prepared before for the text is taken from (and where its
    // statement is prepared to be kept, rather than run once).
    QSqlQuery runOnce(const QString &sql, const QVariantList &values, bool forwardOnly = false,
                      TDbStatementCache *kept = nullptr, std::optional<bool> findsNoRows = std::nullopt);
    // What every statement of runOnce and binaryRow goes through around the engine's run of it
    // (engine: true when the engine ran it): a client statement's checks, turn and time limit,
    // and the stop of the process's statements; a statement that failed raises the limit's or
    // the stop's text, else what failed raises (errorCode: the engine's code of the failure;
    // findsNoRows: the server check's verdict of exactly this text, as runOnce takes it).
    void runChecked(const QString &sql, const std::function<bool()> &engine, const std::function<QString()> &errorCode,
                    const std::function<void()> &failed, std::optional<bool> findsNoRows = std::nullopt);
    // Raises EDbStatementFailed for a server engine's result that failed (null: the connection's
    // own error), as fail does for a query.
    [[noreturn]] void resultFailed(pg_conn *handle, const pg_result *result, const QString &sql);
    // A statement of the text (as the caller wrote it, before the dialect's step) with the
    // values bound, run: a kept one or one prepared now; keepable is false for one that must not
    // be kept.
    QSqlQuery runPrepared(const QString &sql, const QVariantList &values, bool &keepable);
    void fail(const QSqlQuery &query);
    // Around the engine's read of a query's next row (nextRow, TDbRawRows): the time the caller
    // spent on the last row is given back to a client statement's limit, and what is left after
    // the read is kept. A read that failed raises: the stop of the process's statements, the
    // client statement's time limit, else EDbStatementFailed.
    void beginRowRead();
    void endRowRead();
    [[noreturn]] void rowReadFailed(const QString &nativeCode, const QString &engineText);
    // Empties the caches when a statement of this process changed the schema since they were
    // filled.
    void noteSchemaGeneration();
    void schemaChanged();
    void transactionEnded();
    bool catalogueKeepable() const { return !m_schemaChangedInTransaction; }

    TDbParams m_params;
    const TSqlDialect &m_dialect;
    QString m_name;
    QSqlDatabase m_db;
    QThread *m_thread = nullptr;
    // What watches the driver while no query is alive (see liveQueries).
    int m_driverWatchersAtOpen = 0;
    QString m_writeQueueKey;
    bool m_inTransaction = false;
    bool m_transactionFailed = false;
    // The write turn held now for this connection's transaction or statement; nullptr: none.
    const TDbWriteQueue::Turn *m_writeTurn = nullptr;

    // Client statements (TClientSqlScope): how many scopes are open, and the tables they may
    // not reach.
    int m_clientDepth = 0;
    // The client statement the server's check read last (noteCheckedStatement).
    TCheckedClientStatement m_checked;
    // File engine: what its authorizer refuses while a scope is open.
    TSqliteClientAuthorizer m_authorizer;
    // File engine: the rows (by rowid) each statement of a client scope wrote, by table, so that
    // a text longer than its column is refused there as the server engine refuses it.
    struct TWrittenRows
    {
        QByteArray lastTable;
        QList<qint64> *lastRows = nullptr;
        QHash<QString, QList<qint64>> rows;
    } m_clientWrites;
    static void NoteClientWrite(void *rows, int operation, const char *database, const char *table, qint64 rowid);
    // Refuses (undoing the open transaction) the rows of the statement just run whose texts are
    // longer than their columns; forgets the rows.
    void requireClientWritesFit();
    // When the client statement running now reaches its time limit; its limit (0: none); the
    // time it had left when its last row was read (nextRow), -1 when none.
    QDeadlineTimer m_clientDeadline;
    int m_clientLimitMs = 0;
    qint64 m_clientLeftNs = -1;
    // The engine time the statements of the open scope may still take together (a call's one
    // limit), in nanoseconds; -1 outside a scope or without a limit. When the statement or row
    // read running now entered the engine, by ClientStatementClock.
    qint64 m_scopeLeftNs = -1;
    qint64 m_engineSinceNs = 0;
    // The engine time since m_engineSinceNs is taken from the scope's.
    void spendScopeTime();
    // The open scope holds a turn among the running client statements.
    bool m_holdsClientTurn = false;
    // The catalogue is being read (TDbCatalogue): the server's own bounded reads, which take no
    // turn among the client statements even inside a client's scope (the file engine's provider
    // learns its columns' facts on the connection its client text runs on).
    int m_catalogueReads = 0;
    // Shared with the process's registry of what stopping reaches (registerForInterrupt).
    std::shared_ptr<TDbInterruptTarget> m_interruptTarget;
    // The server engine's statement timeout known to be in force; -1 when not known.
    int m_statementTimeoutMs = -1;
    // The connection's own settings are being made (startSession, resetSession).
    bool m_settingUp = false;

    // The caches and the schema generation they were filled in.
    TDbStatementCache m_statements;
    // Clients' statements prepared inside a scope (under the file engine's authorizer, for the
    // server-only tables of m_authorizer), kept apart from the server's own: a text the
    // server prepared without the authorizer never runs as a client's.
    TDbStatementCache m_clientStatements{32};
    TDbCatalogue m_catalogue{*this};
    quint64 m_schemaGeneration = 0;
    bool m_schemaChangedInTransaction = false;
};

// How long one client statement may run (TClientSqlScope), in milliseconds, for every connection
// of the process; 0 or less: without a limit. The statements of one scope (one call's client
// text: an Exec of many statements) share that one limit: together they run at most that long in
// the engine, and a statement past what is left is refused before it runs. A statement cut at the
// limit fails with ClientStatementTimeText and changes nothing (its transaction is undone), so
// that no session holds the database's write lock or its rows for longer.
void SetClientStatementLimitMs(int milliseconds);
int ClientStatementLimitMs();
QString ClientStatementTimeText(int milliseconds);
// How long a client statement that finds no rows whatever the tables hold (ClientStatementFindsNoRows,
// db/ClientSql.h: a layout's query) may run, in milliseconds. Such a statement is run and checked as
// any client statement inside its scope, but takes no turn among the running client statements
// (ClientStatementTurns): the engine answers it without reading a row, so that it never waits
// behind other clients' statements.
int NoRowsStatementLimitMs();
// The refusal of a client's statements stopped because their write turn was overdue.
QString ClientWriteHeldText();
// For tests: the clock the engine time a scope's statements took together, and the time an owner's
// statements held their turns, are counted by, in nanoseconds (null: the steady clock).
void SetClientStatementClock(qint64 (*clock)());

// Running client statements share the machine's processors: at most ClientStatementTurns() of
// them run at once in the process, shared out by owner by the rule of core/Owner_Turns.h (an
// owner that already runs some takes another only while room stays for one owner more; a turn
// given back goes to the owner running fewest, of equals the one that came first, and one owner's
// statements go first come first served; the last turn free is kept for an owner whose statements
// held turns for less than an eighth of a statement's limit (ClientStatementLimitMs) lately, so
// that a light owner's statement runs at once however many owners' statements run to the limit). A scope takes its turn
// before its first statement runs and holds it until it ends (its rows read), and a thread holds one turn whatever the
// scopes it has open. A statement waits for its turn within its time limit (ClientStatementLimitMs): the wait counts
// against it, and past the limit it is refused with ClientStatementTurnText, never run outside its scope or its turn. 0
// or less: no bound.
void SetClientStatementTurns(int turns);
int ClientStatementTurns();
// The processors less two, at least 2: the clients' statements together never ask the engine
// for more than the machine has, and the two processors they leave free keep the server's own
// work (logins' password checks, saves) going while they all run.
int DefaultClientStatementTurns();
// Whose the client statements of the calling thread are (the session's user; empty: the calls
// before any login, together); called on the statement's thread. None: one owner for all.
void SetClientStatementOwner(std::function<QString()> owner);
// Client statements holding a turn now, in all and for one owner, and waiting for one.
int RunningClientStatements();
int RunningClientStatements(const QString &owner);
int WaitingForClientStatementTurns();
// The refusal of a statement whose turn did not come within its time limit.
QString ClientStatementTurnText(int turns, int milliseconds);

// Stopping the process's database work (the server ending): every statement running now on any
// connection of the process is interrupted (the file engine's sqlite3_interrupt, the server
// engine's cancel request), and from then on a client statement is refused at once (those
// waiting for their turn too); all fail with ServerStoppingText. Any thread. InterruptDatabaseStatements interrupts
// again what runs now (a statement that began while the first interrupt went out); ResumeDatabaseStatements lets client
// statements run again (a server started again in the same process).
// Only connections with a statement in the engine are interrupted. Each of the server engine's
// cancel requests is a connection of its own to the database server: they are sent all at once,
// and without holding what a connection closing meanwhile waits for, so that the sessions end
// while they go out.
void StopDatabaseStatements();
void InterruptDatabaseStatements();
void ResumeDatabaseStatements();
QString ServerStoppingText();
// For tests: called on the thread that sends it, before each cancel request of the server engine
// that stopping the process's statements sends, with the connection's name.
void SetStatementCancelHook(std::function<void(const QString &connectionName)> hook);

// For tests: called on the connection's thread right after each client statement ran (inside its
// scope, its rows not yet read), with the connection and the statement's text (nullptr: none).
void SetClientStatementRunHook(std::function<void(TDbConnection &connection, const QString &sql)> hook);

// While it lives, the connection's statements are a client's SQL text, run because running it is
// the method's job, and they cannot reach what the server keeps to itself:
// - file engine: the engine's authorizer refuses to them any use of the server-only tables,
//   ATTACH and DETACH, loading an extension, and making triggers (a trigger would later run its
//   statements inside one of the server's own);
// - server engine: no check here. A connection that runs clients' SQL is logged in as the
//   client role (TDbParams::asClientRole), which has no privilege on the server-only tables;
//   being the login itself, no statement can leave it (RESET ROLE, SET ROLE, SET SESSION
//   AUTHORIZATION and set_config('role', ...) only reach roles it belongs to, which are none).
// On both engines each statement stops at the client statements' time limit
// (ClientStatementLimitMs): the progress handler on the file engine, the session's statement
// timeout on the server engine. Scopes nest.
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
