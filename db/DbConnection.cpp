#include "db/DbConnection.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "db/DbLog_p.h"
#include "db/DbTransaction.h"
#include "db/SqlText.h"

#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>

#include <sqlite3.h>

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
    default:
        return NamesServerOnlyTable(tables, first) || NamesServerOnlyTable(tables, second) ? SQLITE_DENY
                                                                                          : SQLITE_OK;
    }
}

sqlite3 *SqliteHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    return handle.isValid() ? *static_cast<sqlite3 *const *>(handle.constData()) : nullptr;
}

// ---- The client role on the server engine ---------------------------------------------------

QString QuotedName(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Derived from the server login's password, so that every server process on the cluster knows it
// and nobody without the server's password does; hex digits only.
QString ClientRolePassword(const TDbParams &params)
{
    return QString::fromLatin1(QMessageAuthenticationCode::hash(("client statements of " + params.userName).toUtf8(),
                                                                params.password.toUtf8(), QCryptographicHash::Sha256)
                                   .toHex());
}

// The databases whose client role this process has prepared: "host:port/database".
QMutex &PreparedMutex()
{
    static QMutex mutex;
    return mutex;
}

QSet<QString> &PreparedDatabases()
{
    static QSet<QString> databases;
    return databases;
}

QString DatabaseKey(const TDbParams &params)
{
    return params.host + u':' + QString::number(params.port) + u'/' + params.databaseName.toLower() + u'/'
        + params.userName;
}

} // namespace

QString ClientRoleName(const TDbParams &params)
{
    return params.userName.toLower() + QStringLiteral("_client");
}

void RestrictClientRole(TDbConnection &connection, const QStringList &serverOnlyTables)
{
    if (connection.engine() != DbEngine::Postgres)
        return;
    const TDbParams &params = connection.params();
    const QString role = QuotedName(ClientRoleName(params));
    TDbTransaction transaction(connection);
    // Servers preparing the same database take turns; roles are the cluster's, so one that another
    // database's server made in between counts as made.
    connection.exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('varnhold client role'))"));
    if (!connection.scalar(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {ClientRoleName(params)})
             .isValid()) {
        connection.exec(QStringLiteral("CREATE ROLE ") + role + QStringLiteral(" LOGIN PASSWORD '")
                        + ClientRolePassword(params) + u'\'');
        connection.exec(QStringLiteral("GRANT ") + role + QStringLiteral(" TO ") + QuotedName(params.userName));
    }
    const QString data = QStringLiteral(" SELECT, INSERT, UPDATE, DELETE ON ");
    const QString sequences = QStringLiteral(" USAGE, SELECT, UPDATE ON ");
    const QStringList grants = {
        QStringLiteral("GRANT") + data + QStringLiteral("ALL TABLES IN SCHEMA public TO ") + role,
        QStringLiteral("GRANT") + sequences + QStringLiteral("ALL SEQUENCES IN SCHEMA public TO ") + role,
        QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT") + data + QStringLiteral("TABLES TO ") + role,
        QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT") + sequences
            + QStringLiteral("SEQUENCES TO ") + role,
    };
    for (const QString &sql : grants)
        connection.exec(sql);
    for (const QString &table : serverOnlyTables) {
        if (connection.dialect().tableExists(connection, table))
            connection.exec(QStringLiteral("REVOKE ALL ON ") + table + QStringLiteral(" FROM ") + role);
    }
    transaction.commit();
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
    if (m_clientDb.isValid())
        RemoveConnection(m_clientDb, m_clientName);
    RemoveConnection(m_db, m_name);
}

QSqlDatabase TDbConnection::database() const
{
    requireOwnerThread();
    return active();
}

const QSqlDatabase &TDbConnection::active() const
{
    return m_clientDepth > 0 && m_clientDb.isValid() ? m_clientDb : m_db;
}

// Opens the server engine's client connection, preparing the client role first when this process
// has not yet done so for the database, or when the role's login is refused (a role made by an
// older server, or under another password).
void TDbConnection::openClientConnection()
{
    const QString key = DatabaseKey(m_params);
    {
        QMutexLocker lock(&PreparedMutex());
        if (!PreparedDatabases().contains(key)) {
            RestrictClientRole(*this, m_serverOnlyTables);
            PreparedDatabases().insert(key);
        }
    }
    TDbParams client = m_params;
    client.userName = ClientRoleName(m_params);
    client.password = ClientRolePassword(m_params);
    m_clientName = m_name + QStringLiteral("-client");
    m_clientDb = m_dialect.addConnection(m_clientName, client, TDbOpenMode::OpenExisting);
    if (!m_clientDb.open()) {
        exec(QStringLiteral("ALTER ROLE ") + QuotedName(client.userName) + QStringLiteral(" LOGIN PASSWORD '")
             + client.password + u'\'');
        if (!m_clientDb.open()) {
            const QString reason = SqlErrorText(m_clientDb.lastError());
            RemoveConnection(m_clientDb, m_clientName);
            throw Exception(QStringLiteral("Cannot open the client connection of ") + m_params.databaseName
                            + QStringLiteral(": ") + reason);
        }
    }
    ++m_clientDepth;  // the session step runs on the client connection
    try {
        m_dialect.initSession(*this);
    } catch (...) {
        --m_clientDepth;
        RemoveConnection(m_clientDb, m_clientName);
        throw;
    }
    --m_clientDepth;
}

TClientSqlScope::TClientSqlScope(TDbConnection &connection, const QStringList &serverOnlyTables)
    : m_connection(connection)
{
    connection.requireOwnerThread();
    if (connection.m_clientDepth++ > 0)
        return;
    connection.m_serverOnlyTables = serverOnlyTables;
    try {
        if (connection.engine() == DbEngine::Sqlite) {
            sqlite3_set_authorizer(SqliteHandle(connection.m_db), ClientStatementAuthorizer,
                                   &connection.m_serverOnlyTables);
        } else if (!connection.m_clientDb.isValid()) {
            --connection.m_clientDepth;
            connection.openClientConnection();
            ++connection.m_clientDepth;
        }
    } catch (...) {
        connection.m_clientDepth = 0;
        throw;
    }
}

TClientSqlScope::~TClientSqlScope()
{
    if (--m_connection.m_clientDepth > 0)
        return;
    if (m_connection.engine() == DbEngine::Sqlite)
        sqlite3_set_authorizer(SqliteHandle(m_connection.m_db), nullptr, nullptr);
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
    QSqlQuery query(active());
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
        throw Exception(SqlErrorText(query.lastError()));
    }
    return query;
}
