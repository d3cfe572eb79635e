#include "db/DbConnection.h"

#include "core/Common_Types_Services.h"
#include "core/Error_Kinds.h"
#include "core/Exception.h"
#include "core/Owner_Turns.h"
#include "core/Server_Limits.h"
#include "core/Server_Texts.h"
#include "db/ClientSql.h"
#include "db/DbConnectionPool.h"
#include "db/DbConnection_p.h"
#include "db/DbLog_p.h"
#include "db/DbSchemaGeneration.h"
#include "db/DbTransaction.h"
#include "db/SqlFailure.h"
#include "db/SqlText.h"

#include <QPointer>
#include <QScopedValueRollback>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlResult>
#include <QSqlError>
#include <QThread>
#include <QVersionNumber>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcDb, "varnhold.db")

namespace {

using db_connection::ClientStatementClockNs;
using db_connection::statementsStopped;

void RequireOneStatement(const QString &sql)
{
    if (SplitSqlStatements(sql).size() > 1)
        throw EProgramError(QStringLiteral("Only one statement may run at a time: ") + sql);
}

// The server's own transaction control (TDbTransaction, TDbSavepoint): it runs inside a client
// scope too, and a call that used up its scope's time must still end its transaction.
bool ControlsTransaction(const QString &sql)
{
    static const QStringList kWords{QStringLiteral("BEGIN"),     QStringLiteral("COMMIT"),  QStringLiteral("ROLLBACK"),
                                    QStringLiteral("SAVEPOINT"), QStringLiteral("RELEASE"), QStringLiteral("END")};
    const QString first = sql.trimmed().section(u' ', 0, 0);
    return kWords.contains(first, Qt::CaseInsensitive);
}

// A statement that changes a schema: the first word of its text is one of these.
bool ChangesSchema(const QString &sql)
{
    // Most statements say at once that they are none of them.
    for (const QChar c : sql) {
        if (c.isSpace())
            continue;
        const char16_t first = c.toUpper().unicode();
        if (first != u'C' && first != u'A' && first != u'D' && first != u'-' && first != u'/')
            return false;
        break;
    }
    for (const TSqlSegment &segment : ScanSql(sql)) {
        if (segment.kind == TSqlSegmentKind::LineComment || segment.kind == TSqlSegmentKind::BlockComment)
            continue;
        if (segment.kind != TSqlSegmentKind::Code)
            return false;
        const QStringView code = QStringView(sql).mid(segment.start, segment.length).trimmed();
        if (code.isEmpty())
            continue;
        qsizetype end = 0;
        while (end < code.size() && code.at(end).isLetter())
            ++end;
        const QStringView word = code.left(end);
        for (const char *changing : {"CREATE", "ALTER", "DROP", "DO"}) {
            if (word.compare(QLatin1String(changing), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
    return false;
}

QString NextConnectionName()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("vhdb-") + QString::number(++counter);
}

QString SqlErrorText(const QSqlError &error)
{
    const QString engineText = error.databaseText().trimmed();
    return engineText.isEmpty() ? error.text().trimmed() : engineText;
}

// Closes the Qt connection and takes it out of Qt's registry. The handle must be the last one.
void RemoveConnection(QSqlDatabase &db, const QString &name)
{
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

// ---- Client statements on the file engine ----------------------------------------------------

bool NamesServerOnlyTable(const QStringList &tables, const char *name)
{
    return name && tables.contains(QString::fromUtf8(name), Qt::CaseInsensitive);
}

// The authorizer of client statements; data is the connection's list of server-only tables.
int ClientStatementAuthorizer(void *data, int action, const char *first, const char *second, const char *, const char *)
{
    const auto &authorizer = *static_cast<const TSqliteClientAuthorizer *>(data);
    if (!authorizer.inScope)
        return SQLITE_OK; // the server's own statements
    const QStringList &tables = authorizer.serverOnlyTables;
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_TEMP_TRIGGER:
        return SQLITE_DENY;
    case SQLITE_FUNCTION:
        return second && qstricmp(second, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_PRAGMA:
        // A schema made writable would let a statement write a trigger into it all the same.
        if (first && qstricmp(first, "writable_schema") == 0)
            return SQLITE_DENY;
        break;
    default:
        break;
    }
    return NamesServerOnlyTable(tables, first) || NamesServerOnlyTable(tables, second) ? SQLITE_DENY : SQLITE_OK;
}

sqlite3 *SqliteHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    return handle.isValid() ? *static_cast<sqlite3 *const *>(handle.constData()) : nullptr;
}

std::atomic<int> clientStatementLimitMs{ServerLimitDefaultMs(TServerLimit::ClientStatementSeconds)};

// The server engine's error code of a statement stopped by its statement timeout.
constexpr char kStatementTimeout[] = "57014";

// ---- Stopping the process's statements --------------------------------------------------------

} // namespace

struct TDbInterruptTarget
{
    TDbInterruptTarget() = default;
    TDbInterruptTarget(const TDbInterruptTarget &) = delete;
    TDbInterruptTarget &operator=(const TDbInterruptTarget &) = delete;
    ~TDbInterruptTarget()
    {
        if (cancel)
            PQfreeCancel(cancel);
    }

    QString connectionName;
    sqlite3 *handle = nullptr;
    // Freed with the target, which a cancel request on its way keeps alive after the connection
    // has closed.
    PGcancel *cancel = nullptr;
    // Statements of the connection in the engine now (TDbConnection::TInEngine), and a statement
    // whose rows stream from the server engine (between two reads of them too).
    std::atomic<int> inEngine{0};
    std::atomic<bool> streaming{false};
};

namespace {

struct TInterruptRegistry
{
    std::mutex mutex;
    std::unordered_map<const TDbConnection *, std::shared_ptr<TDbInterruptTarget>> targets;
};

std::function<void(const QString &)> &StatementCancelHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

// Sends the server engine's cancel requests at once, each from a thread of its own (at most
// kCancelSenders together), and returns once all have been answered.
void SendCancelRequests(const std::vector<std::shared_ptr<TDbInterruptTarget>> &targets)
{
    constexpr std::size_t kCancelSenders = 16;
    std::atomic<std::size_t> next{0};
    const auto send = [&] {
        for (std::size_t i = next++; i < targets.size(); i = next++) {
            if (StatementCancelHook())
                StatementCancelHook()(targets[i]->connectionName);
            char error[256];
            PQcancel(targets[i]->cancel, error, int(sizeof error));
        }
    };
    std::vector<std::thread> senders;
    for (std::size_t i = 1; i < std::min(targets.size(), kCancelSenders); ++i) {
        try {
            senders.emplace_back(send);
        } catch (const std::system_error &) {
            break; // the system gives no more threads: those there send the rest
        }
    }
    send();
    for (std::thread &sender : senders)
        sender.join();
}

TInterruptRegistry &InterruptRegistry()
{
    static TInterruptRegistry registry;
    return registry;
}

PGconn *PostgresHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    return handle.isValid() ? *static_cast<PGconn *const *>(handle.constData()) : nullptr;
}

// True when the server engine ran the statement (with or without rows).
bool Answered(const PGresult *result)
{
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
}

std::function<void(TDbConnection &, const QString &)> &ClientStatementRunHook()
{
    static std::function<void(TDbConnection &, const QString &)> hook;
    return hook;
}

} // namespace

void InterruptDatabaseStatements()
{
    TInterruptRegistry &registry = InterruptRegistry();
    std::vector<std::shared_ptr<TDbInterruptTarget>> cancels;
    {
        // Under the lock: a connection closes only after it left the registry, and the file
        // engine's handle goes with it. A statement counts itself in the engine before it checks
        // whether the process's statements are stopped: one that began after this look is refused
        // by that check or is in the engine by the next round.
        const std::lock_guard lock(registry.mutex);
        for (const auto &[connection, target] : registry.targets) {
            // The file engine's interrupt reaches a statement between the reads of its rows too,
            // and costs nothing where none runs.
            if (target->handle)
                sqlite3_interrupt(target->handle);
            if (target->cancel && (target->inEngine.load() > 0 || target->streaming.load()))
                cancels.push_back(target);
        }
    }
    // Each request waits for the database server to take it; the connections closing meanwhile
    // do not wait for them.
    SendCancelRequests(cancels);
}

void ResumeDatabaseStatements()
{
    statementsStopped.store(false);
}

QString ServerStoppingText()
{
    return SvrText(TSvrText::TheServerIsStoppingTheStatement);
}

void SetClientStatementRunHook(std::function<void(TDbConnection &connection, const QString &sql)> hook)
{
    ClientStatementRunHook() = std::move(hook);
}

void SetStatementCancelHook(std::function<void(const QString &connectionName)> hook)
{
    StatementCancelHook() = std::move(hook);
}

class TDbConnection::TInEngine
{
public:
    explicit TInEngine(const TDbConnection &connection) : m_target(connection.m_interruptTarget.get())
    {
        if (m_target)
            ++m_target->inEngine;
    }
    ~TInEngine()
    {
        if (m_target)
            --m_target->inEngine;
    }
    TInEngine(const TInEngine &) = delete;
    TInEngine &operator=(const TInEngine &) = delete;

private:
    TDbInterruptTarget *m_target;
};

void TDbConnection::markStream(bool open)
{
    if (m_interruptTarget)
        m_interruptTarget->streaming.store(open);
}

void TDbConnection::registerForInterrupt()
{
    auto target = std::make_shared<TDbInterruptTarget>();
    target->connectionName = m_name;
    if (m_params.engine == DbEngine::Sqlite) {
        target->handle = SqliteHandle(m_db);
    } else if (PGconn *handle = PostgresHandle(m_db)) {
        target->cancel = PQgetCancel(handle);
    }
    m_interruptTarget = target;
    TInterruptRegistry &registry = InterruptRegistry();
    const std::lock_guard lock(registry.mutex);
    registry.targets[this] = std::move(target);
}

void TDbConnection::unregisterForInterrupt()
{
    TInterruptRegistry &registry = InterruptRegistry();
    {
        const std::lock_guard lock(registry.mutex);
        registry.targets.erase(this);
    }
    // The cancel request goes with the last holder: a request being sent keeps it.
    m_interruptTarget.reset();
}

void TDbConnection::requireClientScope() const
{
    if (m_params.asClientRole && m_clientDepth == 0 && !m_settingUp)
        throw Exception(SvrText(TSvrText::AClientsStatementRunsOnlyInside));
}

void SetClientStatementLimitMs(int milliseconds)
{
    clientStatementLimitMs.store(milliseconds);
    db_connection::ClientStatementLimitChanged(milliseconds);
}

int ClientStatementLimitMs()
{
    return clientStatementLimitMs.load();
}

int NoRowsStatementLimitMs()
{
    return ServerLimitDefaultMs(TServerLimit::NoRowsStatementMs);
}

namespace {

qint64 SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<qint64 (*)()> clientStatementClock{&SteadyNs};

} // namespace

qint64 db_connection::ClientStatementClockNs()
{
    return clientStatementClock.load()();
}

void SetClientStatementClock(qint64 (*clock)())
{
    clientStatementClock.store(clock ? clock : &SteadyNs);
}

void TDbConnection::spendScopeTime()
{
    if (m_clientDepth > 0 && m_scopeLeftNs >= 0)
        m_scopeLeftNs = std::max<qint64>(0, m_scopeLeftNs - (ClientStatementClockNs() - m_engineSinceNs));
}

QString ClientWriteHeldText()
{
    return SvrText(TSvrText::ClientTextHeldTheWriteLock,
                   QString::number(TDbWriteQueue::clientHoldMs() / 1000.0, 'g', 3));
}

TDbWriteQueue::Turn TDbConnection::statementWriteTurn(const QString &sql) const
{
    if (m_inTransaction || m_writeQueueKey.isEmpty() || !m_dialect.queuesWriters() || ControlsTransaction(sql)
        || !StatementMayWrite(sql))
        return {};
    return m_dialect.takeWriteTurn(*this);
}

QString ClientStatementTimeText(int milliseconds)
{
    const QString seconds = QString::number(milliseconds / 1000.0, 'g', 3);
    return SvrText(TSvrText::TheStatementRanLongerThanS, seconds);
}

namespace {

// How many weak pointers watch the object. Qt's query objects offer no hook of their own, but the
// result behind every query watches its driver with a QPointer for as long as it lives, so that
// the driver's watchers count the queries alive.
int WatchersOf(const QObject *object)
{
    QtSharedPointer::ExternalRefCountData *counts = QtSharedPointer::ExternalRefCountData::getAndRef(object);
    const int watchers = counts->weakref.loadAcquire() - 1; // less this look's own
    // The object itself holds one for as long as it lives: this never drops the last.
    counts->weakref.deref();
    return watchers;
}

// Whether WatchersOf counts on the Qt the process runs on. What it reads is Qt's own bookkeeping,
// which Qt does not promise: it is trusted on the Qt the program was built with (its major and
// minor version) once a pointer of its own is counted right, and checked once, as the first
// connection opens. Else the daily log says so, and connections are handed between threads
// without the count of their query objects.
bool CanCountWatchers()
{
    static const bool can = [] {
        const QVersionNumber running = QVersionNumber::fromString(QLatin1String(qVersion()));
        bool known = running.majorVersion() == QT_VERSION_MAJOR && running.minorVersion() == QT_VERSION_MINOR;
        if (known) {
            QObject probe;
            const int before = WatchersOf(&probe);
            auto watch = std::make_unique<QPointer<QObject>>(&probe);
            const int during = WatchersOf(&probe);
            watch.reset();
            known = during == before + 1 && WatchersOf(&probe) == before;
        }
        if (!known) {
            WriteLogLine(QStringLiteral("The query objects of a database connection cannot be counted on Qt %1 (the "
                                        "program was built with Qt %2): connections are handed between threads "
                                        "without that count.")
                             .arg(QLatin1String(qVersion()), QStringLiteral(QT_VERSION_STR)));
        }
        return known;
    }();
    return can;
}

} // namespace

int TDbConnection::ClientStatementProgress(void *connection)
{
    // Stopping the process also stops a statement begun just after its interrupt went out.
    // So does a server writer that waited past the hold limit for the client text's write turn.
    const auto *self = static_cast<TDbConnection *>(connection);
    return self->m_clientDeadline.hasExpired() || statementsStopped.load() || self->writeTurnOverdue() ? 1 : 0;
}

TDbConnection::TDbConnection(const TDbParams &params, TDbOpenMode mode)
    : m_params(params),
      m_dialect(DialectFor(params.engine)),
      m_name(NextConnectionName()),
      m_thread(QThread::currentThread()),
      m_schemaGeneration(DbSchemaGeneration())
{
    const QString nameError = DatabaseNameError(params.databaseName);
    if (!nameError.isEmpty())
        throw Exception(nameError);
    m_db = m_dialect.addConnection(m_name, m_params, mode);
    // The idle connections kept for the next session make room at a limit of the server.
    const auto atLimit = [this] {
        const QString reason = SqlErrorText(m_db.lastError());
        return RefusedForConnectionLimit(reason) || RefusedForOpenFiles(reason);
    };
    const bool opened = m_db.open() || (atLimit() && CloseAllKeptConnections() > 0 && m_db.open());
    if (!opened) {
        const QString reason = SqlErrorText(m_db.lastError());
        RemoveConnection(m_db, m_name);
        RaiseOpenFailure(params.databaseName, reason);
    }
    m_driverWatchersAtOpen = CanCountWatchers() ? WatchersOf(m_db.driver()) : 0;
    try {
        startSession();
        m_writeQueueKey = m_dialect.writeQueueKey(m_params);
        if (m_params.engine == DbEngine::Sqlite)
            sqlite3_set_authorizer(SqliteHandle(m_db), ClientStatementAuthorizer, &m_authorizer);
    } catch (...) {
        m_statements.clear();
        m_clientStatements.clear();
        RemoveConnection(m_db, m_name);
        throw;
    }
    registerForInterrupt();
}

TDbConnection::~TDbConnection()
{
    if (QThread::currentThread() != m_thread)
        qCWarning(lcDb) << "connection" << m_name << "closed on a thread that does not own it";
    unregisterForInterrupt();
    giveClientTurn();
    // The kept statements are the connection's last queries.
    m_statements.clear();
    m_clientStatements.clear();
    RemoveConnection(m_db, m_name);
}

void TDbConnection::setStatementTimeout(int milliseconds)
{
    milliseconds = std::max(0, milliseconds);
    if (m_statementTimeoutMs == milliseconds)
        return;
    QSqlQuery query(m_db);
    const bool set = query.exec(QStringLiteral("SET statement_timeout = ") + QString::number(milliseconds));
    // A failed transaction refuses the setting, and a transaction that rolls back takes it back:
    // it is known only when set outside a transaction.
    m_statementTimeoutMs = set && !m_inTransaction ? milliseconds : -1;
}

int TDbConnection::liveQueries() const
{
    if (!CanCountWatchers())
        return -1;
    return WatchersOf(m_db.driver()) - m_driverWatchersAtOpen - m_statements.size() - m_clientStatements.size();
}

void TDbConnection::releaseThread()
{
    requireOwnerThread();
    const int alive = liveQueries();
    if (alive > 0)
        throw EProgramError(QStringLiteral("The database connection ") + m_name + QStringLiteral(" still has ")
                            + QString::number(alive)
                            + QStringLiteral(" query objects alive and cannot be handed to another thread."));
    QSqlDriver *driver = m_db.driver();
    driver->moveToThread(nullptr);
    if (driver->thread() != nullptr)
        throw EProgramError(QStringLiteral("The database connection ") + m_name
                            + QStringLiteral(" could not be let go of by its thread."));
    m_thread = nullptr;
}

void TDbConnection::takeThread()
{
    // Only a connection its last owner let go of may be taken: one still owned is in use there.
    if (m_thread)
        throw EProgramError(QStringLiteral("The database connection ") + m_name
                            + QStringLiteral(" was taken while a thread still owns it."));
    // A driver that belongs to no thread may be pulled to the calling one.
    QThread *here = QThread::currentThread();
    QSqlDriver *driver = m_db.driver();
    driver->moveToThread(here);
    if (driver->thread() != here)
        throw EProgramError(QStringLiteral("The database connection ") + m_name
                            + QStringLiteral(" could not be moved to the thread that takes it."));
    m_thread = here;
}

void TDbConnection::resetSession()
{
    requireOwnerThread();
    // The kept statements are prepared on the server: they go before DISCARD drops them.
    m_statements.clear();
    m_clientStatements.clear();
    if (m_params.engine == DbEngine::Sqlite)
        return;
    m_statementTimeoutMs = -1;
    const QScopedValueRollback settingUp(m_settingUp, true);
    exec(QStringLiteral("DISCARD ALL"));
    startSession();
}

void TDbConnection::startSession()
{
    const QScopedValueRollback settingUp(m_settingUp, true);
    m_dialect.initSession(*this);
    // A connection of the client role runs clients' statements only: their time limit is in force
    // from its start, so that a session's first client statement does not wait for setting it.
    if (m_params.asClientRole)
        setStatementTimeout(ClientStatementLimitMs());
}

QSqlDatabase TDbConnection::database() const
{
    requireOwnerThread();
    return m_db;
}

TClientSqlScope::TClientSqlScope(TDbConnection &connection, const QStringList &serverOnlyTables)
    : m_connection(connection)
{
    connection.requireOwnerThread();
    if (connection.m_clientDepth++ > 0)
        return;
    connection.m_clientDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    const int limit = ClientStatementLimitMs();
    connection.m_scopeLeftNs = limit > 0 ? qint64(limit) * 1000000 : -1;
    if (connection.engine() != DbEngine::Sqlite) {
        connection.setStatementTimeout(ClientStatementLimitMs());
        return;
    }
    // Statements kept from scopes that refused other tables are prepared again under this one's.
    if (connection.m_authorizer.serverOnlyTables != serverOnlyTables)
        connection.m_clientStatements.clear();
    connection.m_authorizer.serverOnlyTables = serverOnlyTables;
    connection.m_authorizer.inScope = true;
    sqlite3 *handle = SqliteHandle(connection.m_db);
    sqlite3_progress_handler(handle, 1000, &TDbConnection::ClientStatementProgress, &connection);
    connection.m_clientWrites = {};
    sqlite3_update_hook(handle, &TDbConnection::NoteClientWrite, &connection.m_clientWrites);
}

TClientSqlScope::~TClientSqlScope()
{
    if (--m_connection.m_clientDepth > 0)
        return;
    m_connection.m_scopeLeftNs = -1;
    m_connection.giveClientTurn();
    if (m_connection.engine() != DbEngine::Sqlite) {
        // A connection of the client role runs clients' statements only: it keeps the limit, and
        // the next scope sets it only when it changed meanwhile (a client's text cannot change
        // it: the server reads no SET statement and no function of the server engine's own).
        if (!m_connection.m_params.asClientRole)
            m_connection.setStatementTimeout(0);
        return;
    }
    m_connection.m_authorizer.inScope = false;
    sqlite3 *handle = SqliteHandle(m_connection.m_db);
    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    sqlite3_update_hook(handle, nullptr, nullptr);
    m_connection.m_clientWrites = {};
}

void TDbConnection::NoteClientWrite(void *rows, int operation, const char *database, const char *table, qint64 rowid)
{
    if (operation == SQLITE_DELETE || qstrcmp(database, "main") != 0)
        return;
    auto &written = *static_cast<TWrittenRows *>(rows);
    if (!written.lastRows || written.lastTable != table) {
        written.lastTable = table;
        written.lastRows = &written.rows[QString::fromUtf8(table)];
    }
    written.lastRows->append(rowid);
}

void TDbConnection::requireClientWritesFit()
{
    const QHash<QString, QList<qint64>> rows = std::exchange(m_clientWrites, {}).rows;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        // The first column of a written row whose text is too long, of the rows in slices.
        QStringList tests;
        QHash<QString, int> lengths;
        for (const TDbColumnInfo &column : m_catalogue.columns(it.key())) {
            if (const int length = DeclaredTextLength(column); length > 0) {
                tests.append(QStringLiteral("WHEN length(%1) > %2 THEN %3")
                                 .arg(m_dialect.quotedIdentifier(column.name))
                                 .arg(length)
                                 .arg(SqlQuoteText(column.name)));
                lengths.insert(column.name, length);
            }
        }
        if (tests.isEmpty())
            continue;
        const QString sql = QStringLiteral("SELECT c FROM (SELECT CASE %1 END AS c FROM %2 WHERE rowid IN "
                                           "(SELECT value FROM json_each(?))) WHERE c IS NOT NULL LIMIT 1")
                                .arg(tests.join(u' '), m_dialect.quotedIdentifier(it.key()));
        constexpr qsizetype kSlice = 50000;
        for (qsizetype from = 0; from < it->size(); from += kSlice) {
            QStringList ids;
            for (const qint64 id : it->mid(from, kSlice))
                ids.append(QString::number(id));
            QSqlQuery found = runOnce(sql, {QVariant(u'[' + ids.join(u',') + u']')}, true);
            if (found.next()) {
                const QString column = found.value(0).toString();
                m_transactionFailed = m_inTransaction;
                throw Exception(TextTooLongText(column, lengths.value(column)));
            }
        }
    }
}

QSqlQuery TDbConnection::exec(const QString &sql, const QVariantList &values)
{
    requireOwnerThread();
    requireClientScope();
    // A client's statement carries its own literals and runs under its scope's checks: it is
    // prepared for its one run and never kept.
    if (values.isEmpty() || m_clientDepth > 0)
        return run(m_dialect.prepareSql(sql), values, false, checkedVerdict(sql));
    noteSchemaGeneration();
    bool keepable = false;
    QSqlQuery query = runPrepared(sql, values, keepable);
    if (query.isSelect() || !keepable)
        return query;
    QSqlQuery outcome = FinishedStatementOutcome(query);
    m_statements.keep(sql, std::move(query));
    return outcome;
}

QSqlQuery TDbConnection::execStreamed(const QString &sql)
{
    requireOwnerThread();
    requireClientScope();
    QSqlQuery query = run(m_dialect.prepareSql(sql), {}, true, checkedVerdict(sql));
    markStream(m_params.engine == DbEngine::Postgres);
    return query;
}

QSqlRecord TDbConnection::streamedRecord(const QSqlQuery &query, TDbConnection &names) const
{
    QSqlRecord record = query.record();
    if (engine() != DbEngine::Postgres || !query.result())
        return record;
    if (&names == this)
        throw EProgramError(QStringLiteral("The tables of a streamed result are read through another connection."));
    // The driver's result is the row read last (the first after exec), which carries the
    // description of the columns.
    const QVariant handle = query.result()->handle();
    // The driver registers the pointer under the structure's own name.
    if (qstrcmp(handle.typeName(), "pg_result*") != 0 && qstrcmp(handle.typeName(), "PGresult*") != 0)
        return record;
    const PGresult *result = *static_cast<const PGresult *const *>(handle.constData());
    if (!result || PQnfields(result) != record.count())
        return record;
    QStringList numbers;
    for (int i = 0; i < record.count(); ++i) {
        if (const Oid table = PQftable(result, i); table != InvalidOid)
            numbers.append(QString::number(table));
    }
    if (numbers.isEmpty())
        return record;
    numbers.removeDuplicates();
    // The name alone, as the driver gives it on a query read whole.
    QHash<qint64, QString> tables;
    names.forEachRow(
        QStringLiteral("SELECT oid::bigint, relname FROM pg_class WHERE oid IN (") + numbers.join(u',') + u')', {},
        [&](const QSqlQuery &row) { tables.insert(row.value(0).toLongLong(), row.value(1).toString()); });
    for (int i = 0; i < record.count(); ++i) {
        QSqlField field = record.field(i);
        field.setTableName(tables.value(qint64(PQftable(result, i))));
        record.replace(i, field);
    }
    return record;
}

QVariant TDbConnection::scalar(const QString &sql, const QVariantList &values)
{
    QVariant value;
    bool first = true;
    forEachRow(sql, values, [&](const QSqlQuery &row) {
        if (first)
            value = row.value(0);
        first = false;
    });
    return value;
}

QList<QVariantList> TDbConnection::rowsOf(const QString &sql, const QList<QByteArray> &values, qsizetype *changed)
{
    QList<QVariantList> rows;
    if (values.isEmpty()) {
        QSqlQuery query = exec(sql);
        while (nextRow(query)) {
            QVariantList row;
            for (int column = 0; column < query.record().count(); ++column)
                row.append(query.value(column));
            rows.append(std::move(row));
        }
        if (changed)
            *changed = query.numRowsAffected();
        return rows;
    }
    requireOwnerThread();
    PGconn *handle = m_params.engine == DbEngine::Postgres ? PostgresHandle(m_db) : nullptr;
    if (!handle || m_clientDepth > 0)
        throw EProgramError(QStringLiteral("Values go to the engine as parameters only in the server's own statements "
                                           "on the server engine: ")
                            + sql);
    const QString text = m_dialect.prepareSql(sql);
    RequireOneStatement(text);
    std::vector<const char *> data;
    std::vector<int> lengths;
    const std::vector<int> binary(size_t(values.size()), 1);
    for (const QByteArray &value : values) {
        data.push_back(value.isNull() ? nullptr : value.constData());
        lengths.push_back(int(value.size()));
    }
    markStream(false);
    PGresult *result = nullptr;
    {
        const TInEngine inEngine(*this);
        result = PQexecParams(handle, text.toUtf8().constData(), int(values.size()), nullptr, data.data(),
                              lengths.data(), binary.data(), 0);
    }
    const std::unique_ptr<PGresult, decltype(&PQclear)> owned(result, &PQclear);
    if (!Answered(result))
        resultFailed(handle, result, text);
    const int columns = PQnfields(result);
    for (int tuple = 0; tuple < PQntuples(result); ++tuple) {
        QVariantList row;
        for (int column = 0; column < columns; ++column) {
            row.append(PQgetisnull(result, tuple, column)
                           ? QVariant()
                           : QVariant(QString::fromUtf8(PQgetvalue(result, tuple, column),
                                                        PQgetlength(result, tuple, column))));
        }
        rows.append(std::move(row));
    }
    if (changed) {
        bool counted = false;
        const qsizetype count = QByteArray(PQcmdTuples(result)).toLongLong(&counted);
        *changed = counted ? count : -1;
    }
    return rows;
}

void TDbConnection::passLock(const QString &lockSql)
{
    requireOwnerThread();
    if (m_inTransaction || m_clientDepth > 0)
        throw EProgramError(QStringLiteral("A lock is passed outside a transaction and a client's scope only."));
    PGconn *handle = m_params.engine == DbEngine::Postgres ? PostgresHandle(m_db) : nullptr;
    if (!handle) {
        TDbTransaction transaction(*this);
        if (!lockSql.isEmpty())
            exec(lockSql);
        transaction.commit();
        return;
    }
    // Beginning a transaction on the server engine takes no lock of itself.
    if (lockSql.isEmpty())
        return;
    noteSchemaGeneration();
    markStream(false);
    const QString text = QStringLiteral("BEGIN; ") + m_dialect.prepareSql(lockSql) + QStringLiteral("; COMMIT");
    PGresult *result = nullptr;
    {
        const TInEngine inEngine(*this);
        result = PQexec(handle, text.toUtf8().constData());
    }
    const std::unique_ptr<PGresult, decltype(&PQclear)> owned(result, &PQclear);
    if (result && PQresultStatus(result) == PGRES_COMMAND_OK)
        return;
    const QString engineText =
        QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(handle)).trimmed();
    const QString code = result ? QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
    // The statements after the one that failed did not run: the transaction it began ends here.
    if (PQtransactionStatus(handle) != PQTRANS_IDLE)
        PQclear(PQexec(handle, "ROLLBACK"));
    if (statementsStopped.load())
        throw Exception(ServerStoppingText());
    RaiseEngineFailure(EngineFailureText(m_params.engine, code, engineText), engineText, text);
}

QList<QByteArray> TDbConnection::binaryRow(const QString &sql)
{
    requireOwnerThread();
    requireClientScope();
    PGconn *handle = m_params.engine == DbEngine::Postgres ? PostgresHandle(m_db) : nullptr;
    if (!handle || m_clientDepth == 0)
        throw EProgramError(QStringLiteral("A row is read in the engine's binary form only by a client's statement on "
                                           "the server engine: ")
                            + sql);
    const QString text = m_dialect.prepareSql(sql);
    noteSchemaGeneration();
    const QByteArray utf8 = text.toUtf8();
    std::unique_ptr<PGresult, decltype(&PQclear)> result(nullptr, &PQclear);
    // The text goes as it is, without parameters; only the answer's form differs from Qt's run of
    // it (resultFormat 1: every value as the engine's send function gives it).
    runChecked(
        text,
        [&] {
            result.reset(PQexecParams(handle, utf8.constData(), 0, nullptr, nullptr, nullptr, nullptr, 1));
            return Answered(result.get());
        },
        [&] { return result ? QString::fromLatin1(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE)) : QString(); },
        [&] { resultFailed(handle, result.get(), text); });
    QList<QByteArray> row;
    if (PQntuples(result.get()) == 0)
        return row;
    for (int column = 0; column < PQnfields(result.get()); ++column) {
        row.append(PQgetisnull(result.get(), 0, column)
                       ? QByteArray()
                       : QByteArray(PQgetvalue(result.get(), 0, column), PQgetlength(result.get(), 0, column)));
    }
    return row;
}

void TDbConnection::resultFailed(PGconn *handle, const PGresult *result, const QString &sql)
{
    m_transactionFailed = m_inTransaction;
    const QString engineText =
        QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(handle)).trimmed();
    const QString code = result ? QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
    RaiseEngineFailure(EngineFailureText(m_params.engine, code, engineText), engineText, sql);
}

void TDbConnection::forEachRow(const QString &sql, const QVariantList &values,
                               const std::function<void(const QSqlQuery &)> &reader)
{
    requireOwnerThread();
    requireClientScope();
    if (m_clientDepth > 0) {
        forEachClientRow(sql, values, reader);
        return;
    }
    if (values.isEmpty()) {
        QSqlQuery query = run(m_dialect.prepareSql(sql), values);
        while (nextRow(query))
            reader(query);
        return;
    }
    noteSchemaGeneration();
    const quint64 generation = m_schemaGeneration;
    bool keepable = false;
    QSqlQuery query = runPrepared(sql, values, keepable);
    // The statement is kept again only when its rows were all read without an error and the
    // schema stayed as it was.
    while (nextRow(query))
        reader(query);
    query.finish();
    if (keepable && generation == DbSchemaGeneration())
        m_statements.keep(sql, std::move(query));
}

void TDbConnection::forEachClientRow(const QString &sql, const QVariantList &values,
                                     const std::function<void(const QSqlQuery &)> &reader)
{
    const QString text = m_dialect.prepareSql(sql);
    noteSchemaGeneration();
    const quint64 generation = m_schemaGeneration;
    QSqlQuery query = runOnce(text, values, true, &m_clientStatements, checkedVerdict(sql));
    // Kept again only when its rows were all read without an error and no schema changed.
    while (nextRow(query))
        reader(query);
    query.finish();
    if (generation == DbSchemaGeneration() && !ChangesSchema(text))
        m_clientStatements.keep(text, std::move(query));
}

bool TDbConnection::nextRow(QSqlQuery &query)
{
    beginRowRead();
    const bool more = query.next();
    endRowRead();
    if (more)
        return true;
    markStream(false);
    if (!query.lastError().isValid())
        return false;
    rowReadFailed(query.lastError().nativeErrorCode(), SqlErrorText(query.lastError()));
}

void TDbConnection::beginRowRead()
{
    if (m_interruptTarget)
        ++m_interruptTarget->inEngine;
    // The time the caller spent on the last row is given back to the statement, within what is
    // left of its scope's.
    if (m_clientLimitMs > 0 && m_clientLeftNs >= 0) {
        const qint64 left = m_scopeLeftNs >= 0 ? std::min(m_clientLeftNs, m_scopeLeftNs) : m_clientLeftNs;
        m_clientDeadline.setRemainingTime(std::chrono::nanoseconds(left));
    }
    m_engineSinceNs = ClientStatementClockNs();
}

void TDbConnection::endRowRead()
{
    if (m_interruptTarget)
        --m_interruptTarget->inEngine;
    if (m_clientLimitMs > 0)
        m_clientLeftNs = std::max<qint64>(0, m_clientDeadline.remainingTimeNSecs());
    spendScopeTime();
}

void TDbConnection::rowReadFailed(const QString &nativeCode, const QString &engineText)
{
    markStream(false);
    if (statementsStopped.load()) {
        m_transactionFailed = m_inTransaction;
        throw Exception(ServerStoppingText());
    }
    if (m_clientDepth > 0 && writeTurnOverdue()) {
        m_transactionFailed = m_inTransaction;
        throw Exception(ClientWriteHeldText());
    }
    // The server engine's own timeout counts the time its rows waited to be read as well: its
    // stop is the limit's too, whatever the time the caller's work was given back.
    if (m_clientLimitMs > 0 && (m_clientDeadline.hasExpired() || nativeCode == QLatin1String(kStatementTimeout))) {
        m_transactionFailed = m_inTransaction;
        throw Exception(ClientStatementTimeText(m_clientLimitMs));
    }
    m_transactionFailed = m_inTransaction;
    RaiseEngineFailure(EngineFailureText(m_params.engine, nativeCode, engineText), engineText, QString());
}

qint64 TDbConnection::lastInsertId()
{
    return scalar(m_dialect.lastInsertIdSql()).toLongLong();
}

void TDbConnection::requireOwnerThread() const
{
    // A Qt SQL connection used from another thread corrupts the driver's state without a word.
    if (QThread::currentThread() != m_thread)
        throw EProgramError(QStringLiteral("The database connection ") + m_name
                            + QStringLiteral(" was used from a thread that does not own it."));
}

void TDbConnection::noteSchemaGeneration()
{
    const quint64 now = DbSchemaGeneration();
    if (now == m_schemaGeneration)
        return;
    m_statements.clear();
    m_clientStatements.clear();
    m_catalogue.clear();
    m_schemaGeneration = now;
    // The file engine keeps each connection's own copy of the schema and finds it stale only when
    // a statement runs: one prepared before that would describe the columns of before, and Qt's
    // driver would then write the row of after into the room it made for those. A read of the
    // schema's own table brings the copy up to date first.
    if (m_params.engine == DbEngine::Sqlite)
        newQuery(true).exec(QStringLiteral("SELECT 1 FROM sqlite_master LIMIT 1"));
}

void TDbConnection::schemaChanged()
{
    RaiseDbSchemaGeneration();
    noteSchemaGeneration();
    if (m_inTransaction)
        m_schemaChangedInTransaction = true;
}

// What a transaction that changed the schema read of the catalogue was not kept; what others
// read meanwhile, before it ended, is dropped now.
void TDbConnection::transactionEnded()
{
    if (!m_schemaChangedInTransaction)
        return;
    m_schemaChangedInTransaction = false;
    RaiseDbSchemaGeneration();
    noteSchemaGeneration();
}

void TDbConnection::fail(const QSqlQuery &query)
{
    m_transactionFailed = m_inTransaction;
    const QString engineText = SqlErrorText(query.lastError());
    RaiseEngineFailure(EngineFailureText(m_params.engine, query.lastError().nativeErrorCode(), engineText), engineText,
                       query.lastQuery());
}

void TDbConnection::runTransactionControl(const QString &sql)
{
    if (m_clientDepth > 0 || !m_dialect.keepsStatementsWithoutValues()) {
        run(sql, {});
        return;
    }
    noteSchemaGeneration();
    bool keepable = false;
    QSqlQuery query = runPrepared(sql, {}, keepable);
    if (!keepable)
        return;
    query.finish();
    m_statements.keep(sql, std::move(query));
}

QSqlQuery TDbConnection::run(const QString &sql, const QVariantList &values, bool forwardOnly,
                             std::optional<bool> findsNoRows)
{
    noteSchemaGeneration();
    return runOnce(sql, values, forwardOnly, nullptr, findsNoRows);
}

std::optional<bool> TDbConnection::checkedVerdict(const QString &sql) const
{
    if (m_clientDepth == 0 || sql != m_checked.sql)
        return std::nullopt;
    return m_checked.findsNoRows;
}

// Rows are read once, in order. The file engine's driver keeps a copy of every row read unless
// the query is forward-only. The server engine's keeps the whole result either way, and reads a
// forward-only one from the server row by row, so that another statement run before all of its
// rows are read would lose them: its queries stay as they are (execStreamed asks for one where
// its caller runs nothing else on the connection meanwhile).
QSqlQuery TDbConnection::newQuery(bool forwardOnly) const
{
    QSqlQuery query(m_db);
    query.setForwardOnly(forwardOnly || m_params.engine == DbEngine::Sqlite);
    return query;
}

QSqlQuery TDbConnection::runOnce(const QString &sql, const QVariantList &values, bool forwardOnly,
                                 TDbStatementCache *kept, std::optional<bool> findsNoRows)
{
    std::optional<QSqlQuery> prepared;
    QSqlQuery query;
    const auto engine = [&] {
        prepared = kept ? kept->take(sql) : std::nullopt;
        const bool wasPrepared = prepared.has_value();
        query = wasPrepared ? *std::move(prepared) : newQuery(forwardOnly);
        if (wasPrepared) {
            for (qsizetype i = 0; i < values.size(); ++i)
                query.bindValue(int(i), values[i]);
            return query.exec();
        }
        if (values.isEmpty() && !kept)
            return query.exec(sql);
        if (!query.prepare(sql))
            return false;
        for (const QVariant &value : values)
            query.addBindValue(value);
        return query.exec();
    };
    runChecked(
        sql, engine, [&] { return query.lastError().nativeErrorCode(); }, [&] { fail(query); }, findsNoRows);
    return query;
}

void TDbConnection::runChecked(const QString &sql, const std::function<bool()> &engine,
                               const std::function<QString()> &errorCode, const std::function<void()> &failed,
                               std::optional<bool> findsNoRows)
{
    RequireOneStatement(sql);
    // Rows of an earlier statement still streaming are dropped by this one.
    markStream(false);
    if (m_clientDepth > 0 && statementsStopped.load()) {
        m_transactionFailed = m_inTransaction;
        throw Exception(ServerStoppingText());
    }
    if (m_clientDepth > 0 && writeTurnOverdue() && !ControlsTransaction(sql)) {
        m_transactionFailed = m_inTransaction;
        throw Exception(ClientWriteHeldText());
    }
    // A client statement runs against its time limit (the file engine's progress handler stops
    // it; the server engine's statement_timeout does the same there), and the wait for its turn
    // among the running ones counts against it. One that finds no rows whatever the tables hold
    // costs the engine little: it takes no turn, and runs to the short limit of such statements.
    // (A client's statement as the server's reading wrote it begins with its first word: only one
    // that begins with SELECT finds no rows; any other takes its turn. The server's check read the
    // text already: its verdict comes with the statement of exactly that text, which is not read
    // again.)
    const bool noRows = m_clientDepth > 0 && sql.startsWith(u"select", Qt::CaseInsensitive)
        && (findsNoRows ? *findsNoRows : ClientStatementFindsNoRows(sql));
    const int limit = m_clientDepth > 0 ? (noRows ? NoRowsStatementLimitMs() : ClientStatementLimitMs()) : 0;
    const bool takesTurn = m_clientDepth > 0 && !noRows && m_catalogueReads == 0 && !m_holdsClientTurn;
    const qint64 waitedNs = takesTurn ? takeClientTurn(limit) : 0;
    // What the statement may take: its limit less its wait for a turn, within what its scope's
    // statements left of theirs.
    const bool scopeTime = m_clientDepth > 0 && m_scopeLeftNs >= 0 && !ControlsTransaction(sql);
    qint64 allowedNs = qint64(limit) * 1000000 - waitedNs;
    if (limit > 0 && scopeTime)
        allowedNs = std::min(allowedNs, m_scopeLeftNs);
    if (limit > 0 && allowedNs <= 0) {
        m_transactionFailed = m_inTransaction;
        throw Exception(ClientStatementTimeText(limit));
    }
    m_clientDeadline = limit > 0 ? QDeadlineTimer(std::chrono::nanoseconds(allowedNs))
                                 : QDeadlineTimer(QDeadlineTimer::Forever);
    if (limit > 0 && m_clientDepth > 0 && m_params.engine != DbEngine::Sqlite) {
        // In whole milliseconds as before: a scope's first statement sets no new timeout.
        qint64 allowedMs = limit - waitedNs / 1000000;
        if (scopeTime)
            allowedMs = std::min(allowedMs, (m_scopeLeftNs + 999999) / 1000000);
        setStatementTimeout(int(std::max<qint64>(1, allowedMs)));
    }
    m_clientLimitMs = std::max(0, limit);
    m_clientLeftNs = -1;
    const TDbWriteQueue::Turn writeTurn = statementWriteTurn(sql);
    const QScopedValueRollback heldTurn(m_writeTurn, writeTurn.holds() ? &writeTurn : m_writeTurn);
    bool ok = false;
    {
        const TInEngine inEngine(*this);
        // Counted in the engine first: a stop that did not see it is seen here.
        if (m_clientDepth > 0 && statementsStopped.load()) {
            m_transactionFailed = m_inTransaction;
            throw Exception(ServerStoppingText());
        }
        if (scopeTime)
            m_engineSinceNs = ClientStatementClockNs();
        ok = engine();
        if (scopeTime)
            spendScopeTime();
    }
    if (!ok) {
        if (statementsStopped.load()) {
            m_transactionFailed = m_inTransaction;
            throw Exception(ServerStoppingText());
        }
        if (m_clientDepth > 0 && writeTurnOverdue()) {
            m_transactionFailed = m_inTransaction;
            throw Exception(ClientWriteHeldText());
        }
        // The server engine's statement_timeout is the limit's own stop, even when it fires a
        // moment before the deadline this side counts.
        if (limit > 0 && (m_clientDeadline.hasExpired() || errorCode() == QLatin1String(kStatementTimeout))) {
            m_transactionFailed = m_inTransaction;
            throw Exception(ClientStatementTimeText(limit));
        }
        failed();
    }
    if (ChangesSchema(sql))
        schemaChanged();
    if (!m_clientWrites.rows.isEmpty())
        requireClientWritesFit();
    if (m_clientDepth > 0 && ClientStatementRunHook())
        ClientStatementRunHook()(*this, sql);
}

QSqlQuery TDbConnection::runPrepared(const QString &sql, const QVariantList &values, bool &keepable)
{
    // Kept by the text as written: the dialect's step runs once, before the text is first
    // prepared, and so does the check that it is one statement.
    std::optional<QSqlQuery> kept = m_statements.take(sql);
    bool changesSchema = false;
    if (!kept) {
        const QString text = m_dialect.prepareSql(sql);
        RequireOneStatement(text);
        changesSchema = ChangesSchema(text);
        kept.emplace(newQuery(false));
        if (!kept->prepare(text))
            fail(*kept);
    }
    QSqlQuery query = std::move(*kept);
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(int(i), values[i]);
    markStream(false);
    const TDbWriteQueue::Turn writeTurn = statementWriteTurn(sql);
    bool ok = false;
    {
        const TInEngine inEngine(*this);
        ok = query.exec();
    }
    if (!ok)
        fail(query); // a failed statement is not kept
    keepable = !changesSchema;
    if (changesSchema)
        schemaChanged();
    return query;
}
