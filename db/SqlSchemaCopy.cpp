/*
 * Builds a schema's tables in a named in-memory SQLite database and lends out connections to it
 * through the shared cache. One keeper connection stays open as long as the object, because SQLite
 * drops such a database with its last connection. connect() reuses an idle connection before it
 * opens one, and giveBack() clears the handlers, then parks or closes it. A process-wide map hands
 * out the current copy, while a replaced one lives on until its last holder lets go.
 */
#include "db/SqlSchemaCopy.h"

#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "db/DbSchemaGeneration.h"
#include "db/SqlDialect.h"

#include <QHash>

#include <sqlite3.h>

#include <atomic>

namespace {

// Fails with the engine's text.
void Run(sqlite3 *db, const QString &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The engine allocated the message, so its text is copied before the free and the throw.
        const QString text = QString::fromUtf8(message);
        sqlite3_free(message);
        throw Exception(text);
    }
}

sqlite3 *OpenCopy(const QByteArray &uri, int flags)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(uri.constData(), &db, flags | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the error text and has to be
        // closed; it is null when memory ran out.
        const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        throw Exception(SvrText(TSvrText::SchemaCopyDidNotOpen, text));
    }
    return db;
}

QByteArray NextCopyUri()
{
    // The number keeps copies apart: two with one name would share one database.
    static std::atomic<quint64> copies{0};
    return "file:vh_schema_copy_" + QByteArray::number(copies.fetch_add(1) + 1) + "?mode=memory&cache=shared";
}

// True when the connection holds nothing of its last user: no statement, no open transaction and
// no table of its own.
bool IsAsConnected(sqlite3 *db)
{
    if (sqlite3_next_stmt(db, nullptr) || !sqlite3_get_autocommit(db))
        return false;
    sqlite3_stmt *count = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM temp.sqlite_master", -1, &count, nullptr) != SQLITE_OK)
        return false;
    const bool empty = sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int(count, 0) == 0;
    sqlite3_finalize(count);
    return empty;
}

} // namespace

TSqlSchemaCopy::TSqlSchemaCopy(const TDbSchema &schema) : m_uri(NextCopyUri())
{
    m_keeper = OpenCopy(m_uri, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    try {
        const TSqlDialect &dialect = DialectFor(DbEngine::Sqlite);
        Run(m_keeper, QStringLiteral("BEGIN"));
        for (const TDbTable &table : schema.tables)
            Run(m_keeper, CreateTableSql(dialect, table));
        Run(m_keeper, QStringLiteral("COMMIT"));
    } catch (...) {
        // The destructor does not run after a throwing constructor, so the keeper is closed here,
        // which discards the tables made so far.
        sqlite3_close(m_keeper);
        throw;
    }
}

TSqlSchemaCopy::~TSqlSchemaCopy()
{
    for (sqlite3 *db : m_idle)
        sqlite3_close(db);
    sqlite3_close(m_keeper);
}

sqlite3 *TSqlSchemaCopy::connect() const
{
    {
        const std::lock_guard<std::mutex> guard(m_idleLock);
        if (!m_idle.empty()) {
            sqlite3 *db = m_idle.back();
            m_idle.pop_back();
            return db;
        }
    }
    sqlite3 *db = OpenCopy(m_uri, SQLITE_OPEN_READWRITE);
    // A connection that prepares one statement at a time has no use for the engine's per-connection
    // allocation pool (about 120 KB each).
    sqlite3_db_config(db, SQLITE_DBCONFIG_LOOKASIDE, nullptr, 0, 0);
    try {
        // The connection's own tables (learnt ones, the probe's) stay in memory, never in a file.
        Run(db, QStringLiteral("PRAGMA temp_store = MEMORY"));
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return db;
}

void TSqlSchemaCopy::giveBack(sqlite3 *db) const
{
    if (!db)
        return;
    // Cleared before the check, because the last user's authorizer or progress handler would
    // otherwise also act on the query in IsAsConnected().
    sqlite3_set_authorizer(db, nullptr, nullptr);
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    if (IsAsConnected(db)) {
        const std::lock_guard<std::mutex> guard(m_idleLock);
        if (m_idle.size() < IdleConnections) {
            m_idle.push_back(db);
            return;
        }
    }
    sqlite3_close_v2(db); // closes once its last statement is finalized
}

std::shared_ptr<const TSqlSchemaCopy> SharedSqlSchemaCopy(const TDbParams &database, const TDbSchema &schema)
{
    struct Kept
    {
        quint64 generation = 0;
        const TDbSchema *schema = nullptr;
        std::shared_ptr<const TSqlSchemaCopy> copy;
    };
    static std::mutex lock;
    static QHash<QString, Kept> copies;
    const QString key = DatabaseKey(database);
    // Read before the copy is built, so a schema change during the build leaves an older number
    // here and the next call builds again.
    const quint64 generation = DbSchemaGeneration();
    const std::lock_guard<std::mutex> guard(lock);
    Kept &kept = copies[key];
    if (!kept.copy || kept.generation != generation || kept.schema != &schema) {
        // Built under the lock, so callers that arrive together get one copy; a throw leaves the
        // entry as it was, and the next call tries again.
        kept.copy = std::make_shared<const TSqlSchemaCopy>(schema);
        kept.generation = generation;
        kept.schema = &schema;
    }
    return kept.copy;
}
