/*
 * Polls for lock contention between writers, or causes it, so that a test can put two writers in a
 * known order. The engine in the parameters picks the path: SQLite is watched through the
 * process's own write queue, found by the database's key, the server engine through its lock
 * views. Each wait gives false when its time runs out.
 */
#include "support/WriterWaits.h"

#include "core/Exception.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"
#include "support/TestSupport.h"

namespace vhtest {

namespace {

// Waits until the count a query of the server engine gives, from a connection of its own, reaches
// the number.
bool WaitUntilCountReaches(const TDbParams &params, const QString &countSql, int count, int timeoutMs)
{
    // One connection serves all the polls, so the looking session stays the same throughout.
    TDbConnection looking(params);
    return WaitUntil([&] { return looking.scalar(countSql).toInt() >= count; }, timeoutMs);
}

} // namespace

bool WaitUntilAWriterWaits(const TDbParams &params, int timeoutMs)
{
    return WaitUntilWritersWait(params, 1, timeoutMs);
}

bool WaitUntilWritersWait(const TDbParams &params, int count, int timeoutMs)
{
    if (params.engine == DbEngine::Sqlite) {
        const QString key = DialectFor(params.engine).writeQueueKey(params);
        return WaitUntil([&] { return TDbWriteQueue::waiting(key) >= count; }, timeoutMs);
    }
    return WaitUntilCountReaches(
        params,
        QStringLiteral("SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                       "WHERE NOT l.granted AND a.datname = current_database()"),
        count, timeoutMs);
}

bool WaitUntilAWriterHolds(const TDbParams &params, int timeoutMs)
{
    if (params.engine == DbEngine::Sqlite) {
        // The turn cannot be had at once while another writer holds it.
        const QString key = DialectFor(params.engine).writeQueueKey(params);
        return WaitUntil(
            [&] {
                // A wait of 0 makes take() throw when the turn is held. If it succeeds, the
                // returned turn is a temporary that ends with the statement, so the probe does not
                // keep other writers out.
                try {
                    TDbWriteQueue::take(key, 0);
                    return false;
                } catch (const Exception &) {
                    return true;
                }
            },
            timeoutMs);
    }
    // The looking session is left out by its pid, so it cannot be taken for the writer.
    return WaitUntilCountReaches(
        params,
        QStringLiteral("SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                       "WHERE l.locktype = 'transactionid' AND l.mode = 'ExclusiveLock' "
                       "AND l.granted AND a.datname = current_database() "
                       "AND l.pid <> pg_backend_pid()"),
        1, timeoutMs);
}

WriteHold::WriteHold(const TDbParams &params, const QString &table)
{
    const TSqlDialect &dialect = DialectFor(params.engine);
    if (params.engine == DbEngine::Sqlite) {
        // On this path the connection and the transaction stay null, and the destructor's resets
        // do nothing.
        m_turn = TDbWriteQueue::take(dialect.writeQueueKey(params), 30000);
        return;
    }
    m_connection = std::make_unique<TDbConnection>(params);
    m_transaction = std::make_unique<TDbTransaction>(*m_connection);
    m_connection->exec(dialect.lockForNextKeySql(table));
}

WriteHold::~WriteHold()
{
    // The transaction is undone: it wrote nothing.
    m_transaction.reset();
    // The transaction works on this connection, so the connection has to go second.
    m_connection.reset();
}

} // namespace vhtest
