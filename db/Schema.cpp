/*
 * Turns the in-memory description of tables into SQL text and runs lists of statements as one
 * unit. The builders only return strings, so a caller can join their lists before anything reaches
 * the database. Column types come from the dialect passed in; the rest of the text is the same for
 * both engines. Table, column and index names are put in unquoted, so they must be valid plain SQL
 * identifiers.
 */
#include "db/Schema.h"

#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlText.h"

namespace {

// A lowerCase key indexes an expression: column Name gives lower(Name), so in a unique index "Ann"
// and "ANN" collide.
QString KeySql(const TDbIndexKey &key)
{
    return key.lowerCase ? QStringLiteral("lower(") + key.column + u')' : key.column;
}

QString LiteralSql(const QVariant &value)
{
    // Must come before the switch: a null variant can still carry a type, and a null Int would
    // otherwise be written as 0.
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    default:
        // Types not listed above, such as a double, are written as quoted text too.
        return SqlQuoteText(value.toString());
    }
}

} // namespace

// The pointer refers into columns, so it holds only while the table lives and that list is
// unchanged; nullptr means no such column.
const TDbColumn *TDbTable::column(const QString &columnName) const
{
    for (const TDbColumn &c : columns) {
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

const TDbTable *TDbSchema::table(const QString &tableName) const
{
    for (const TDbTable &t : tables) {
        if (t.name.compare(tableName, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

QString ColumnDefinitionSql(const TSqlDialect &dialect, const TDbTable &table, const TDbColumn &column)
{
    QString sql = column.name + u' ' + dialect.columnType(column.type, column.length);
    // The server makes key columns NOT NULL by itself; the file engine would let a key be null.
    if (column.notNull || table.primaryKey.contains(column.name, Qt::CaseInsensitive))
        sql += QStringLiteral(" NOT NULL");
    // The default is SQL text added as it stands, so a text default must bring its own quotes. An
    // empty string means no DEFAULT clause.
    if (!column.defaultValue.isEmpty())
        sql += QStringLiteral(" DEFAULT ") + column.defaultValue;
    return sql;
}

QString CreateTableSql(const TSqlDialect &dialect, const TDbTable &table)
{
    QStringList parts;
    for (const TDbColumn &column : table.columns)
        parts.append(ColumnDefinitionSql(dialect, table, column));
    if (!table.primaryKey.isEmpty())
        parts.append(QStringLiteral("PRIMARY KEY (") + table.primaryKey.join(QStringLiteral(", ")) + u')');
    return QStringLiteral("CREATE TABLE ") + table.name + QStringLiteral(" (") + parts.join(QStringLiteral(", "))
        + u')';
}

QStringList CreateIndexSql(const TDbTable &table)
{
    QStringList statements;
    for (const TDbIndex &index : table.indexes) {
        QStringList keys;
        for (const TDbIndexKey &key : index.keys)
            keys.append(KeySql(key));
        statements.append(QStringLiteral("CREATE ") + (index.unique ? QStringLiteral("UNIQUE ") : QString())
                          + QStringLiteral("INDEX ") + index.name + QStringLiteral(" ON ") + table.name
                          + QStringLiteral(" (") + keys.join(QStringLiteral(", ")) + u')');
    }
    return statements;
}

// Each row must hold its values in the order of seedColumns, one for each column. A table without
// seed rows gives no statements.
QStringList SeedRowsSql(const TDbTable &table)
{
    QStringList statements;
    const QString head = QStringLiteral("INSERT INTO ") + table.name + QStringLiteral(" (")
        + table.seedColumns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (");
    for (const QVariantList &row : table.seedRows) {
        QStringList values;
        for (const QVariant &value : row)
            values.append(LiteralSql(value));
        statements.append(head + values.join(QStringLiteral(", ")) + u')');
    }
    return statements;
}

QString AddColumnSql(const TSqlDialect &dialect, const TDbTable &table, const TDbColumn &column)
{
    return QStringLiteral("ALTER TABLE ") + table.name + QStringLiteral(" ADD COLUMN ")
        + ColumnDefinitionSql(dialect, table, column);
}

QStringList CreateSchemaSql(const TSqlDialect &dialect, const TDbSchema &schema)
{
    QStringList statements;
    for (const TDbTable &table : schema.tables)
        statements.append(CreateTableSql(dialect, table));
    // Indexes follow the tables they name and precede the seed rows, so unique indexes already
    // check those rows.
    for (const TDbTable &table : schema.tables)
        statements += CreateIndexSql(table);
    for (const TDbTable &table : schema.tables)
        statements += SeedRowsSql(table);
    return statements;
}

void RunStatementsInTransaction(TDbConnection &connection, const QStringList &statements)
{
    TDbTransaction transaction(connection);
    for (const QString &statement : statements)
        connection.exec(statement);
    // Reached only when every statement ran; an exception in the loop skips the commit.
    transaction.commit();
}
