/*
 * Searches a database's text columns for stored file names and decides whether a client may put
 * such a name into a file column. Both forms of RequireStoredNames reduce their input, a delta or
 * an SQL statement, to pairs of column and value and pass each pair to StoredNameWriteError. That
 * check looks at the database's folder, at temporary files beside the file and at the rows; the
 * first refusal is logged and thrown. No lock is taken along this path, so a result of true tells
 * the caller to check again after LockStoredNames, inside its write transaction.
 */
#include "server/files/Stored_Names.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "db/SqlText.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Schema.h"
#include "server/files/File_Store.h"
#include "server/security/Insert_Literals.h"
#include "server/security/Method_Rights.h"
#include "server/security/Server_Session.h"
#include "server/security/Table_Rights.h"
#include "server/security/User_Accounts.h"

#include <QFileInfo>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

bool NamedByAnyRow(TDbConnection &db, const QString &name)
{
    for (const QString &table : db.dialect().tableNames(db)) {
        const QSqlRecord record = db.database().record(table);
        QStringList tests;
        for (int i = 0; i < record.count(); ++i) {
            if (record.field(i).metaType().id() == QMetaType::QString)
                tests.append(db.dialect().quotedIdentifier(record.fieldName(i)) + QStringLiteral(" = ?"));
        }
        // Without a text column the WHERE clause would be empty and the statement invalid.
        if (tests.isEmpty())
            continue;
        // One bound value per placeholder: a table with three text columns gives "a = ? OR b = ?
        // OR c = ?" and the name three times.
        const QVariantList values(tests.size(), name);
        try {
            QSqlQuery row = db.exec(QStringLiteral("SELECT 1 FROM ") + db.dialect().quotedIdentifier(table)
                                        + QStringLiteral(" WHERE ") + tests.join(QStringLiteral(" OR ")),
                                    values);
            if (row.next())
                return true;
        } catch (const std::exception &error) {
            // A column read as text that the engine cannot compare with text: the table is passed.
            WriteLogLine(QStringLiteral("Stored names:") + table + u':' + ErrorText(error));
        }
    }
    return false;
}

// Compares in memory, so one pass per table serves any number of names. Unlike NamedByAnyRow, it
// trims the values read, and a failing query ends the whole call with its exception, so the caller
// never takes a partial set for the full one.
QSet<QString> NamesHeldByRows(TDbConnection &db, const QSet<QString> &names)
{
    QSet<QString> held;
    for (const QString &table : db.dialect().tableNames(db)) {
        const QSqlRecord record = db.database().record(table);
        QStringList columns;
        for (int i = 0; i < record.count(); ++i) {
            if (record.field(i).metaType().id() == QMetaType::QString)
                columns.append(db.dialect().quotedIdentifier(record.fieldName(i)));
        }
        if (columns.isEmpty())
            continue;
        QSqlQuery rows = db.exec(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "))
                                 + QStringLiteral(" FROM ") + db.dialect().quotedIdentifier(table));
        while (rows.next()) {
            for (int i = 0; i < columns.size(); ++i) {
                const QString value = rows.value(i).toString().trimmed();
                if (names.contains(value))
                    held.insert(value);
            }
        }
    }
    return held;
}

namespace {

bool IsUserTable(const QString &table)
{
    return !IsSchemaTable(SqlNameWithoutBrackets(table));
}

// Logs before it throws, so the refusal is on record whatever the caller does with the exception.
[[noreturn]] void Refuse(const QString &table, const QString &refusal)
{
    const TServerSessionState &session = SessionState();
    LogRefusal(session, QStringLiteral("a file name in ") + table, refusal);
    throw Exception(refusal);
}

} // namespace

QStringList NamedFileColumns(const QString &table)
{
    const TWritableTable *entry = WritableTableOf(table);
    return entry ? entry->fileColumns : QStringList();
}

// In a user table the answer is true whatever the column's type or content; StoredNameWriteError
// then sorts ordinary text out by its form.
bool IsFileColumn(const QString &table, const QString &column)
{
    return IsUserTable(table) || NamedFileColumns(table).contains(SqlNameWithoutBrackets(column), Qt::CaseInsensitive);
}

QString StoredNameWriteError(Tx11AdoConnection &connection, const QString &table, const QString &column,
                             const QString &value)
{
    if (!IsFileColumn(table, column) || value.trimmed().isEmpty())
        return QString();
    const bool stored = IsStoredFileName(value);
    // "Meeting notes" passes here for a user table, but in a column that NamedFileColumns lists it
    // falls through to the refusal at the end.
    if (!stored && IsUserTable(table))
        return QString(); // not a file's name: a user table's text
    if (stored) {
        QString error;
        const QString folder = ConfiguredStorageRoot(connection, &error);
        const QString path = folder.isEmpty() ? QString() : FileInFolder(folder, value);
        // The order matters for cost: NamedByAnyRow queries table after table, so it runs only
        // once the file is known to exist with no temporary file beside it. An unusable folder
        // leaves the path empty and ends in the same refusal; its own reason is dropped.
        if (!path.isEmpty() && QFileInfo(path).isFile() && !HasPendingFile(path)
            && !NamedByAnyRow(connection.connection(), value))
            return QString();
    }
    return SvrText(TSvrText::TheColumnOfTheTableHolds, column, table, value);
}

void LockStoredNames(TDbConnection &db)
{
    // A pair of numbers of its own among the transactions' lock keys (the books' keys are kinds 1
    // and up).
    const QString lock = db.dialect().lockKeyPairSql();
    // The pair is the same for every name, so claims of different names also wait for each other.
    if (!lock.isEmpty())
        db.exec(lock, {-1, 0});
}

bool RequireStoredNames(Tx11AdoConnection &connection, const QString &table, const TDelta &delta)
{
    QList<bool> fileColumn; // by field, learnt once for the delta
    for (int field = 0; field < delta.Fields.Count(); ++field)
        fileColumn.append(IsFileColumn(table, delta.Fields[field].Name));
    // Leaves before any row is looked at, so a delta without file columns costs no folder or table
    // reads.
    if (!fileColumn.contains(true))
        return false;
    bool names = false;
    for (const TDeltaRow &row : delta.Rows) {
        if (row.UpdateKind == ukDelete)
            continue;
        for (const TDeltaValue &value : row.NewValues) {
            if (value.Field < 0 || value.Field >= fileColumn.size() || !fileColumn.at(value.Field))
                continue;
            // An unchanged value must not be checked: a row that keeps its own stored name would
            // be found by NamedByAnyRow and refused. With old value "A", a new "A" is skipped and
            // a new "B" is checked; a field without an old value counts as written.
            const bool written = row.UpdateKind == ukInsert
                ? !value.Value.isNull()
                : value.Field >= row.OldValues.size() || row.OldValues.at(value.Field) != value.Value;
            if (!written)
                continue;
            const QString column = delta.Fields[value.Field].Name;
            const QString refusal = StoredNameWriteError(connection, table, column, value.Value.toString());
            if (!refusal.isEmpty())
                Refuse(table, refusal);
            // Stays false when the file columns are only cleared or given ordinary text, as
            // neither claims a file.
            names = names || IsStoredFileName(value.Value.toString());
        }
    }
    return names;
}

bool RequireStoredNames(Tx11AdoConnection &connection, const QString &statement, const QString &table, bool insert,
                        const QStringList &updated)
{
    bool names = false;
    QStringList columns;
    if (!insert) {
        for (const QString &column : updated) {
            if (IsFileColumn(table, column))
                columns.append(column);
        }
    } else if (!IsUserTable(table)) {
        columns = NamedFileColumns(table);
    } else {
        // Any column of a user table may hold a name, so the column list comes from the database
        // itself.
        TDbConnection &db = connection.connection();
        for (const TDbColumnInfo &column : db.dialect().columns(db, SqlNameWithoutBrackets(table)))
            columns.append(column.name);
    }
    for (const QString &column : std::as_const(columns)) {
        const std::optional<QStringList> values = LiteralTextsGiven(statement, column);
        // Without literal values to check, a column of a schema table is refused outright, while a
        // user table's column goes on with an empty list.
        if (!values && !IsUserTable(table))
            Refuse(table, SvrText(TSvrText::ClientSQLGivesTheColumnOf, column, table));
        for (const QString &value : values.value_or(QStringList())) {
            const QString refusal = StoredNameWriteError(connection, table, column, value);
            if (!refusal.isEmpty())
                Refuse(table, refusal);
            names = names || IsStoredFileName(value);
        }
    }
    return names;
}
