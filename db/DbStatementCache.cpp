/*
 * Pairs a list in order of use with a hash of iterators into it, so finding a text or dropping the
 * oldest entry needs no walk through the list. Each change must touch both, or the hash would
 * point at an erased entry. Queries are moved in and out, which leaves a running statement with
 * its caller alone.
 */
#include "db/DbStatementCache.h"

#include <QSqlDriver>
#include <QSqlResult>

std::optional<QSqlQuery> TDbStatementCache::take(const QString &sql)
{
    const auto found = m_index.find(sql);
    if (found == m_index.end())
        return std::nullopt;
    // Moved out first: the erase below destroys the entry that holds it.
    std::optional<QSqlQuery> query(std::move((*found)->query));
    m_entries.erase(*found);
    m_index.erase(found);
    return query;
}

void TDbStatementCache::keep(const QString &sql, QSqlQuery &&query)
{
    // A nested run may have kept the same text meanwhile; the newer statement replaces it.
    if (const auto found = m_index.find(sql); found != m_index.end()) {
        m_entries.erase(*found);
        m_index.erase(found);
    }
    // Room is made before inserting: at capacity 128 with 128 kept, one goes and the new one makes
    // 128 again.
    while (!m_entries.empty() && int(m_entries.size()) >= m_capacity) {
        m_index.remove(m_entries.back().sql);
        m_entries.pop_back();
    }
    m_entries.push_front(Entry{sql, std::move(query)});
    m_index.insert(sql, m_entries.begin());
}

void TDbStatementCache::clear()
{
    m_index.clear();
    m_entries.clear();
}

namespace {

// The outcome of a finished statement: active, no rows, the rows it changed. (The key it
// generated is the connection's lastInsertId(): the server engine's driver would ask for it with
// a statement of its own.)
class TFinishedResult final : public QSqlResult
{
public:
    TFinishedResult(const QSqlQuery &statement)
        : QSqlResult(statement.driver()),
          m_rowsAffected(statement.numRowsAffected())
    {
        setQuery(statement.lastQuery());
        setSelect(false);
        setActive(true);
    }

protected:
    QVariant data(int) override { return QVariant(); }
    bool isNull(int) override { return true; }
    bool reset(const QString &) override { return false; }
    bool fetch(int) override { return false; }
    bool fetchFirst() override { return false; }
    bool fetchLast() override { return false; }
    int size() override { return -1; }
    int numRowsAffected() override { return m_rowsAffected; }

private:
    int m_rowsAffected;
};

} // namespace

QSqlQuery FinishedStatementOutcome(const QSqlQuery &statement)
{
    // The returned query owns the result object and deletes it.
    return QSqlQuery(new TFinishedResult(statement));
}
