#pragma once

// An empty in-memory copy of a schema's tables in the file engine, made once and shared by every
// client-statement classifier (db/SqlAccess.h) of every session: the copy's tables and their
// parsed definitions are held once, and each classifier opens a light connection of its own to
// them (its own tables, learnt from a database's catalogue, stay on that connection). The copy's
// tables are never changed after it is made; rows a classifier writes to them to learn what a
// statement inserts are undone before the next classifier may write (writeLock). A connection a
// classifier no longer needs is given back and handed to the next one, so that a new session's
// first statement does not wait for a connection to be opened.
//
// SharedSqlSchemaCopy keeps one copy per database for the process, and makes it again when a
// statement of the process has changed a schema since (the connections' schema generation).

#include "db/DbEngine.h"
#include "db/Schema.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

struct sqlite3;

class TSqlSchemaCopy
{
public:
    // Makes the copy; throws Exception when the engine cannot.
    explicit TSqlSchemaCopy(const TDbSchema &schema);
    ~TSqlSchemaCopy();
    TSqlSchemaCopy(const TSqlSchemaCopy &) = delete;
    TSqlSchemaCopy &operator=(const TSqlSchemaCopy &) = delete;

    // A connection to the copy, for the calling thread: one given back earlier, or a new one. The
    // caller gives it back (giveBack) or closes it (sqlite3_close) before the copy goes. Throws
    // Exception when it cannot be opened.
    sqlite3 *connect() const;
    // Takes back a connection of connect(): kept for the next caller when it is as connect() gave
    // it (no statement, transaction, table or handler of its own) and fewer than IdleConnections
    // are kept, closed otherwise.
    void giveBack(sqlite3 *db) const;
    static constexpr int IdleConnections = 8;
    // Held while a connection writes rows to the copy's tables, until they are undone.
    std::mutex &writeLock() const { return m_writeLock; }

private:
    QByteArray m_uri;
    sqlite3 *m_keeper = nullptr; // holds the copy while it lives
    mutable std::mutex m_writeLock;
    mutable std::mutex m_idleLock;
    mutable std::vector<sqlite3 *> m_idle; // connections given back, newest last
};

// The copy of the schema for the database (one per DatabaseKey), made now when there is none, when
// a schema has changed since it was made, or when it was made of another schema object. Every
// caller gets the same copy until then; the schema must live as long as the process.
std::shared_ptr<const TSqlSchemaCopy> SharedSqlSchemaCopy(const TDbParams &database, const TDbSchema &schema);
