#pragma once

// The statements a connection has prepared, kept for the next run of the same text: a bounded
// cache, the least recently used statement dropped first (the texts of a server are few, but a
// text that carries literals is new every time). A statement is taken out while it runs and its
// rows are read, and kept again when it holds none, so the same text run again meanwhile (a
// read inside a read) gets a statement of its own and nothing is shared. The connection empties
// the cache when the schema changes, since a prepared statement may describe columns that are
// gone.

#include <QHash>
#include <QSqlQuery>
#include <QString>

#include <list>
#include <optional>

class TDbStatementCache
{
public:
    explicit TDbStatementCache(int capacity = 128) : m_capacity(capacity) {}

    // The kept statement of the text, taken out of the cache; nothing when none is kept.
    std::optional<QSqlQuery> take(const QString &sql);
    // Keeps a prepared statement that holds no rows, as the most recently used; drops the least
    // recently used one when full.
    void keep(const QString &sql, QSqlQuery &&query);
    void clear();

    int size() const { return int(m_entries.size()); }
    int capacity() const { return m_capacity; }

private:
    struct Entry
    {
        QString sql;
        QSqlQuery query;
    };
    using Entries = std::list<Entry>;

    int m_capacity;
    Entries m_entries; // most recently used first
    QHash<QString, Entries::iterator> m_index;
};

// What a statement that returns no rows leaves its caller once it has run (the rows it changed),
// as a query of its own, so that the statement itself can be kept for its
// next run without being shared.
QSqlQuery FinishedStatementOutcome(const QSqlQuery &statement);
