#pragma once

// A schema written once and rendered to the DDL of either engine: tables with their columns,
// primary keys, indexes and defaults, and the rows a new database starts with. Names are written
// unquoted, so the server engine keeps them in lower case and every look-up ignores case.

#include "db/SqlDialect.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TDbConnection;

struct TDbColumn
{
    QString name;
    TDbType type = TDbType::Integer;
    int length = 0; // VarChar only
    bool notNull = false;
    QString defaultValue; // an SQL literal such as "0"; empty for none
    // Added to older databases by the schema upgrade; new databases have it from the start.
    bool addedByUpgrade = false;
};

// One key of an index: a column, or the column's lower-case form (for names that must be
// unique regardless of letter case).
struct TDbIndexKey
{
    QString column;
    bool lowerCase = false;
};

struct TDbIndex
{
    QString name; // unique across the whole database
    QList<TDbIndexKey> keys;
    bool unique = false;
};

struct TDbTable
{
    QString name;
    QList<TDbColumn> columns;
    QStringList primaryKey; // empty: no primary key
    QList<TDbIndex> indexes;
    // Made by the schema upgrade when an older database lacks it.
    bool addedByUpgrade = false;
    // The rows a new database starts with, one value per column of seedColumns, in this order.
    QStringList seedColumns;
    QList<QVariantList> seedRows;

    // The column of that name, ignoring case; nullptr when there is none.
    const TDbColumn *column(const QString &columnName) const;
};

struct TDbSchema
{
    QList<TDbTable> tables;

    // The table of that name, ignoring case; nullptr when there is none.
    const TDbTable *table(const QString &tableName) const;
};

// "Name TYPE [NOT NULL] [DEFAULT x]". Key columns are NOT NULL on both engines.
QString ColumnDefinitionSql(const TSqlDialect &dialect, const TDbTable &table, const TDbColumn &column);
QString CreateTableSql(const TSqlDialect &dialect, const TDbTable &table);
QStringList CreateIndexSql(const TDbTable &table);
// One INSERT per seed row, the values as literals (texts quoted, nulls as NULL).
QStringList SeedRowsSql(const TDbTable &table);
// The statement that adds one column to an existing table.
QString AddColumnSql(const TSqlDialect &dialect, const TDbTable &table, const TDbColumn &column);

// Every statement that makes the schema: the tables in order, then their indexes, then the rows.
QStringList CreateSchemaSql(const TSqlDialect &dialect, const TDbSchema &schema);

// Runs the statements in one transaction on the connection; throws Exception (and leaves the
// database as it was) when one fails.
void RunStatementsInTransaction(TDbConnection &connection, const QStringList &statements);
