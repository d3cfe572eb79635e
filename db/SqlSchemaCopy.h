#pragma once

// An empty in-memory copy of a schema's tables in the file engine, made once and shared by every
// client-statement classifier (db/SqlAccess.h) of every session: the copy's tables and their
// parsed definitions are held once, and each classifier opens a light connection of its own to
// them (its own tables, learnt from a database's catalogue, stay on that connection). The copy's
// tables are never changed after it is made; rows a classifier writes to them to learn what a
// statement inserts are undone before the next classifier may write (writeLock).
//
// SharedSqlSchemaCopy keeps one copy per database for the process, and makes it again when a
// statement of the process has changed a schema since (the connections' schema generation).

#include "db/Schema.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>

struct sqlite3;

class TSqlSchemaCopy
{
public:
    // Makes the copy; throws Exception when the engine cannot.
    explicit TSqlSchemaCopy(const TDbSchema &schema);
    ~TSqlSchemaCopy();
    TSqlSchemaCopy(const TSqlSchemaCopy &) = delete;
    TSqlSchemaCopy &operator=(const TSqlSchemaCopy &) = delete;

    // A new connection to the copy, for the calling thread; the caller closes it (sqlite3_close)
    // before the copy goes. Throws Exception when it cannot be opened.
    sqlite3 *connect() const;
    // Held while a connection writes rows to the copy's tables, until they are undone.
    std::mutex &writeLock() const { return m_writeLock; }

private:
    QByteArray m_uri;
    sqlite3 *m_keeper = nullptr;  // holds the copy while it lives
    mutable std::mutex m_writeLock;
};

// The copy of the schema for the database (its name, letter case ignored), made now when there is
// none, when a schema has changed since it was made, or when it was made of another schema object.
// Every caller gets the same copy until then; the schema must live as long as the process.
std::shared_ptr<const TSqlSchemaCopy> SharedSqlSchemaCopy(const QString &database, const TDbSchema &schema);
