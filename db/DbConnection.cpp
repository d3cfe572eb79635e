#include "db/DbConnection.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "db/DbLog_p.h"
#include "db/SqlText.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>

Q_LOGGING_CATEGORY(lcDb, "varnhold.db")

namespace {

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
int ClientStatementAuthorizer(void *data, int action, const char *first, const char *second, const char *,
                              const char *)
{
    const QStringList &tables = *static_cast<const QStringList *>(data);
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

std::atomic<int> clientStatementLimitMs{8000};

// Sets the server engine's statement timeout of the session (0: none). A connection in a failed
// transaction refuses it; the transaction's end puts the setting back as it was.
void SetStatementTimeout(QSqlDatabase &db, int milliseconds)
{
    QSqlQuery query(db);
    query.exec(QStringLiteral("SET statement_timeout = ") + QString::number(std::max(0, milliseconds)));
}

} // namespace

void SetClientStatementLimitMs(int milliseconds)
{
    clientStatementLimitMs.store(milliseconds);
}

int ClientStatementLimitMs()
{
    return clientStatementLimitMs.load();
}

QString ClientStatementTimeText(int milliseconds)
{
    const QString seconds = QString::number(milliseconds / 1000.0, 'g', 3);
    return LangText(QStringLiteral("استغرقت العبارة أكثر من %1 ثانية فأوقفت، ولم يتغير شيء."),
                    QStringLiteral("The statement ran longer than %1 s and was stopped; nothing was changed."))
        .arg(seconds);
}

int TDbConnection::ClientStatementProgress(void *connection)
{
    return static_cast<TDbConnection *>(connection)->m_clientDeadline.hasExpired() ? 1 : 0;
}

TDbConnection::TDbConnection(const TDbParams &params, TDbOpenMode mode)
    : m_params(params),
      m_dialect(DialectFor(params.engine)),
      m_name(NextConnectionName()),
      m_thread(QThread::currentThread())
{
    const QString nameError = DatabaseNameError(params.databaseName);
    if (!nameError.isEmpty())
        throw Exception(nameError);
    m_db = m_dialect.addConnection(m_name, m_params, mode);
    if (!m_db.open()) {
        const QString reason = SqlErrorText(m_db.lastError());
        RemoveConnection(m_db, m_name);
        throw Exception(LangText(QStringLiteral("تعذر فتح قاعدة البيانات "),
                                 QStringLiteral("Cannot open the database "))
                        + params.databaseName + QStringLiteral(": ") + reason);
    }
    try {
        m_dialect.initSession(*this);
    } catch (...) {
        RemoveConnection(m_db, m_name);
        throw;
    }
}

TDbConnection::~TDbConnection()
{
    if (QThread::currentThread() != m_thread)
        qCWarning(lcDb) << "connection" << m_name << "closed on a thread that does not own it";
    RemoveConnection(m_db, m_name);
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
    if (connection.engine() != DbEngine::Sqlite) {
        SetStatementTimeout(connection.m_db, ClientStatementLimitMs());
        return;
    }
    connection.m_serverOnlyTables = serverOnlyTables;
    sqlite3 *handle = SqliteHandle(connection.m_db);
    sqlite3_set_authorizer(handle, ClientStatementAuthorizer, &connection.m_serverOnlyTables);
    sqlite3_progress_handler(handle, 1000, &TDbConnection::ClientStatementProgress, &connection);
}

TClientSqlScope::~TClientSqlScope()
{
    if (--m_connection.m_clientDepth > 0)
        return;
    if (m_connection.engine() != DbEngine::Sqlite) {
        SetStatementTimeout(m_connection.m_db, 0);
        return;
    }
    sqlite3 *handle = SqliteHandle(m_connection.m_db);
    sqlite3_set_authorizer(handle, nullptr, nullptr);
    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
}

QSqlQuery TDbConnection::exec(const QString &sql, const QVariantList &values)
{
    requireOwnerThread();
    return run(m_dialect.prepareSql(sql), values);
}

QVariant TDbConnection::scalar(const QString &sql, const QVariantList &values)
{
    QSqlQuery query = exec(sql, values);
    return query.next() ? query.value(0) : QVariant();
}

qint64 TDbConnection::lastInsertId()
{
    return scalar(m_dialect.lastInsertIdSql()).toLongLong();
}

void TDbConnection::requireOwnerThread() const
{
    // A Qt SQL connection used from another thread corrupts the driver's state without a word.
    if (QThread::currentThread() != m_thread)
        throw Exception(QStringLiteral("The database connection ") + m_name
                        + QStringLiteral(" was used from a thread that does not own it."));
}

QSqlQuery TDbConnection::run(const QString &sql, const QVariantList &values)
{
    if (SplitSqlStatements(sql).size() > 1)
        throw Exception(QStringLiteral("Only one statement may run at a time: ") + sql);
    const int limit = m_clientDepth > 0 ? ClientStatementLimitMs() : 0;
    m_clientDeadline = limit > 0 ? QDeadlineTimer(limit) : QDeadlineTimer(QDeadlineTimer::Forever);
    QSqlQuery query(m_db);
    bool ok = false;
    if (values.isEmpty()) {
        ok = query.exec(sql);
    } else if ((ok = query.prepare(sql))) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok) {
        m_transactionFailed = m_inTransaction;
        if (limit > 0 && m_clientDeadline.hasExpired())
            throw Exception(ClientStatementTimeText(limit));
        throw Exception(SqlErrorText(query.lastError()));
    }
    return query;
}
