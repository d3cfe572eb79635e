/*
 * Answers questions about tables from memory where it can, and otherwise asks the connection's
 * dialect or runs a query. Lookups by table share one template, which first lets the connection
 * notice a schema change, then looks, reads and perhaps keeps the result. Some facts are derived
 * from the columns, so one read can nest inside another.
 */
#include "db/DbCatalogue.h"

#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/SqlText.h"

#include <QScopedValueRollback>

template <class T, class Read>
T TDbCatalogue::kept(QHash<QString, T> &facts, const QString &table, Read read)
{
    // Must come before the lookup: on a changed schema this calls clear(), and a fact found
    // earlier would be stale.
    m_connection.noteSchemaGeneration();
    const QString key = table.toLower();
    if (const auto found = facts.constFind(key); found != facts.cend())
        return *found;
    // While this is above zero, runChecked takes no client turn. Nested reads count 0, 1, 2 and
    // unwind, even when a read throws.
    const QScopedValueRollback reading(m_connection.m_catalogueReads, m_connection.m_catalogueReads + 1);
    T value = read();
    if (m_connection.catalogueKeepable())
        facts.insert(key, value);
    return value;
}

QStringList TDbCatalogue::tableNames()
{
    m_connection.noteSchemaGeneration();
    // An empty list is a kept answer too; only an unset optional means unread.
    if (m_tables)
        return *m_tables;
    const QScopedValueRollback reading(m_connection.m_catalogueReads, m_connection.m_catalogueReads + 1);
    QStringList tables = m_connection.dialect().tableNames(m_connection);
    if (m_connection.catalogueKeepable())
        m_tables = tables;
    return tables;
}

QList<TDbColumnInfo> TDbCatalogue::columns(const QString &table)
{
    return kept(m_columns, table, [&] { return m_connection.dialect().columns(m_connection, table); });
}

QList<TDbIndexInfo> TDbCatalogue::indexes(const QString &table)
{
    return kept(m_indexes, table, [&] { return m_connection.dialect().indexes(m_connection, table); });
}

QSet<QString> TDbCatalogue::autoIncrementColumns(const QString &table)
{
    return kept(m_autoIncrement, table,
                [&] { return m_connection.dialect().autoIncrementColumns(m_connection, table, columns(table)); });
}

QHash<QString, int> TDbCatalogue::textLengths(const QString &table)
{
    return kept(m_textLengths, table, [&] {
        QHash<QString, int> lengths;
        for (const TDbColumnInfo &column : columns(table)) {
            if (const int length = DeclaredTextLength(column); length > 0)
                lengths.insert(column.name.toLower(), length);
        }
        return lengths;
    });
}

QSqlRecord TDbCatalogue::record(const QString &table)
{
    if (!IsSqlIdentifier(table))
        throw Exception(SvrText(TSvrText::NotATableName, table));
    // The key drops brackets and case, so [Vouchers] and vouchers share one entry.
    return kept(m_records, SqlNameWithoutBrackets(table), [&] {
        const QString sql = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1 = 0");
        // Forward only: the server engine's driver would otherwise look up the table of each
        // column with a statement of its own.
        return m_connection.runOnce(m_connection.dialect().prepareSql(sql), {}, true).record();
    });
}

// Everything goes together, because text lengths and self-numbered columns were derived from the
// columns.
void TDbCatalogue::clear()
{
    m_tables.reset();
    m_columns.clear();
    m_indexes.clear();
    m_autoIncrement.clear();
    m_textLengths.clear();
    m_records.clear();
}
