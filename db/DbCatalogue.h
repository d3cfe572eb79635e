#pragma once

// The catalogue facts a connection's statements ask for again and again (the tables, a table's
// columns, indexes, self-numbered columns and declared text lengths), read once per table and
// kept until the schema changes: a statement that changes a schema, on any connection of the
// process, empties every connection's catalogue before its next statement (TDbConnection). While
// a transaction that changed the schema is open, nothing is kept: what it made may yet be undone.
// A change made by another process is not seen until the connection is opened again.

#include "db/SqlDialect.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <optional>

class TDbConnection;

class TDbCatalogue
{
public:
    explicit TDbCatalogue(TDbConnection &connection) : m_connection(connection) {}

    QStringList tableNames();
    // Names compare ignoring case, as in the dialect.
    QList<TDbColumnInfo> columns(const QString &table);
    QList<TDbIndexInfo> indexes(const QString &table);
    QSet<QString> autoIncrementColumns(const QString &table);
    // The declared lengths of the table's bounded text columns, by lower-case column name.
    QHash<QString, int> textLengths(const QString &table);
    // The table's columns as the engine's driver types them (the record of a statement that reads
    // all of them); the name must be a plain SQL identifier.
    QSqlRecord record(const QString &table);

    void clear();

private:
    template <class T, class Read>
    T kept(QHash<QString, T> &facts, const QString &table, Read read);

    TDbConnection &m_connection;
    std::optional<QStringList> m_tables;
    QHash<QString, QList<TDbColumnInfo>> m_columns;
    QHash<QString, QList<TDbIndexInfo>> m_indexes;
    QHash<QString, QSet<QString>> m_autoIncrement;
    QHash<QString, QHash<QString, int>> m_textLengths;
    QHash<QString, QSqlRecord> m_records;
};
