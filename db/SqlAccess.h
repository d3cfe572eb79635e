#pragma once

// What a client's SQL statement would do, learnt without running it: its text (the form written
// once for both engines, which the file engine runs as it is) is prepared against an empty
// in-memory copy of the database's tables (db/SqlSchemaCopy.h, shared by the classifiers made
// from it) under the file engine's authorizer, which reports each table and column the statement
// reads, inserts into, updates or deletes from. The same answer comes on both engines, since the
// copy is the same.
//
// Refused (Exception), never classified: a text that does not prepare (an unknown table, column
// or function, a syntax error), more than one statement, and what no client statement may do:
// transaction control and savepoints, ATTACH and DETACH, PRAGMA, making, changing or dropping
// tables, indexes, views and triggers, and the engine's own tables.
//
// A classifier belongs to one thread; the tables it learns from a catalogue are its own.

#include "db/Schema.h"
#include "db/SqlSchemaCopy.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

enum class TSqlAccessKind {
    Read,
    Insert,
    Update,
    Delete,
};

// One thing the statement does to a table. Column: the column read or updated (Read, Update);
// empty for a whole-row insert or delete.
struct TSqlAccess
{
    TSqlAccessKind kind = TSqlAccessKind::Read;
    QString table;
    QString column;

    bool operator==(const TSqlAccess &) const = default;
};

class TSqlAccessClassifier
{
public:
    // The columns of a table the schema does not describe (a table made later, such as a user
    // table), from the database's catalogue; empty when there is no such table.
    using TTableColumns = std::function<QStringList(const QString &table)>;

    // On a copy of the schema's tables of its own.
    explicit TSqlAccessClassifier(const TDbSchema &schema, TTableColumns otherTables = {});
    // On a shared copy.
    explicit TSqlAccessClassifier(std::shared_ptr<const TSqlSchemaCopy> copy, TTableColumns otherTables = {});
    ~TSqlAccessClassifier();
    TSqlAccessClassifier(const TSqlAccessClassifier &) = delete;
    TSqlAccessClassifier &operator=(const TSqlAccessClassifier &) = delete;

    // What one statement does, in the order the engine reports it, each access once. Raises
    // Exception with the reason (in the language of the reading order) when the statement is
    // refused (see the top of this file).
    QList<TSqlAccess> classify(const QString &statement);

    // For an insert that reads no table (classify it first): which of the columns of the table
    // its new rows give a value other than 0 or nothing (a default of 0 counts as nothing),
    // learnt by running it on the empty copy and undoing it. Raises Exception when it does not
    // run there.
    QStringList insertedValues(const QString &statement, const QString &table, const QStringList &columns);

    // The copy of the tables the classifier prepares statements against.
    const std::shared_ptr<const TSqlSchemaCopy> &schemaCopy() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
