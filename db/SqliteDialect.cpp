#include "db/SqliteDialect.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/DbLog_p.h"
#include "db/SqlDialect_p.h"
#include "db/SqlText.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QUrl>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// vh_round_money(x): ROUND(x, 4) of the engine without its detour through text. Up to 2^52
// ten-thousandths the scaled value and its nearest integer are exact doubles, and the division
// rounds once to the double nearest the four-decimal amount; larger values, rare for an amount,
// go through the text as the engine's ROUND does.
void RoundMoney(sqlite3_context *context, int, sqlite3_value **arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const double value = sqlite3_value_double(arguments[0]);
    const double scaled = value * 10000.0;
    constexpr double exactLimit = 4503599627370496.0; // 2^52
    if (std::fabs(scaled) < exactLimit) {
        sqlite3_result_double(context, std::round(scaled) / 10000.0 + 0.0); // + 0.0: no negative zero
        return;
    }
    if (std::fabs(value) >= exactLimit || std::isnan(value)) {
        sqlite3_result_double(context, value); // no fraction to round
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    sqlite3_result_double(context, std::strtod(text, nullptr));
}

// The file as an SQLite URI: opened read-write, and made only when asked ("rwc"). Without the
// URI form, opening a missing file would make a new empty database and report success.
QString DatabaseUri(const QString &file, TDbOpenMode mode)
{
    const QString uri = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded);
    return uri + (mode == TDbOpenMode::CreateFile ? QStringLiteral("?mode=rwc") : QStringLiteral("?mode=rw"));
}

// The column list of a CREATE INDEX statement, cut at the commas outside parentheses.
QStringList IndexKeysFromSql(const QString &sql)
{
    QStringList keys;
    const qsizetype open = sql.indexOf(u'(');
    int depth = 0;
    QString current;
    for (qsizetype i = open + 1; open >= 0 && i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == u')' && depth == 0)
            break;
        if (c == u',' && depth == 0) {
            keys.append(NormalizedIndexKey(current));
            current.clear();
            continue;
        }
        depth += c == u'(' ? 1 : (c == u')' ? -1 : 0);
        current += c;
    }
    if (!current.trimmed().isEmpty())
        keys.append(NormalizedIndexKey(current));
    return keys;
}

} // namespace

QString TSqliteDialect::columnType(TDbType type, int length) const
{
    // One integer type for all integer kinds: Qt's SQLite driver reports a column as an integer
    // field only for the declared types INT and INTEGER, and INTEGER as a lone key column would
    // turn into the row id, which invents a key for a row inserted without one.
    switch (type) {
    case TDbType::Integer:
    case TDbType::SmallInt:
    case TDbType::TinyInt:
    case TDbType::Bit:
        return QStringLiteral("INT");
    case TDbType::VarChar:
        return QStringLiteral("VARCHAR(%1)").arg(length);
    case TDbType::Money:
        // A double rather than scaled integers (ten-thousandths): the client's own SQL does
        // arithmetic on amount columns (sums, differences, comparisons with literals in its own
        // statements), and on scaled integers every one of those would see amounts ten thousand
        // times too large. Amounts are exact to 15 significant digits here (MoneyFromDbValue
        // rounds them to four decimals on reading), and exact to four decimals in the server
        // engine's numeric(19,4).
        return QStringLiteral("REAL");
    case TDbType::Text:
    case TDbType::DateTime:
        return QStringLiteral("TEXT");
    case TDbType::Blob:
        return QStringLiteral("BLOB");
    }
    return QStringLiteral("TEXT");
}

QString TSqliteDialect::quotedIdentifier(const QString &name) const
{
    return SqlQuoteName(name);
}

QString TSqliteDialect::autoIncrementColumnType() const
{
    // Only a lone INTEGER PRIMARY KEY is numbered by the engine.
    return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
}

QString TSqliteDialect::alterColumnTypeSql(const QString &table, const QString &column, const QString &) const
{
    throw Exception(SvrText(TSvrText::FileEngineCannotChangeColumnType, column, table));
}

QString TSqliteDialect::widenColumnSql(const QString &, const TDbColumnInfo &, int) const
{
    // The engine keeps the declared length as text and stores any text whole.
    return QString();
}

QStringList TSqliteDialect::databaseFunctionSql() const
{
    // The engine keeps no functions in the database.
    return {};
}

QString TSqliteDialect::beginTransactionSql() const
{
    // Take the write lock at once: a deferred transaction that reads and then writes fails with
    // "database is locked" when another session wrote in between, and no busy timeout helps.
    return QStringLiteral("BEGIN IMMEDIATE");
}

TDbWriteQueue::Turn TSqliteDialect::takeWriteTurn(const TDbConnection &connection) const
{
    // Writers of this process line up here instead of polling the file's lock at BEGIN
    // IMMEDIATE. The wait is the busy timeout, so a writer gives up after as long as the engine
    // would have let it poll, with the engine's own message. A transaction begun inside a client
    // statements' scope is the client text's, which gives way to the server's writers.
    return TDbWriteQueue::take(connection.writeQueueKey(), connection.params().busyTimeoutMs,
                               connection.inClientScope() ? TDbWriteQueue::Writer::ClientText
                                                          : TDbWriteQueue::Writer::Server);
}

QString TSqliteDialect::writeQueueKey(const TDbParams &params) const
{
    // The file's canonical path, so that every way of naming one file shares one queue.
    const QFileInfo file(databaseFile(params));
    const QString path = file.canonicalFilePath();
    return path.isEmpty() ? file.absoluteFilePath() : path;
}

QString TSqliteDialect::lastInsertIdSql() const
{
    return QStringLiteral("SELECT last_insert_rowid()");
}

QVariant TSqliteDialect::moneyParam(Money value) const
{
    return value.toDouble();
}

QString TSqliteDialect::roundedMoneySql(const QString &expression) const
{
    return QStringLiteral("vh_round_money(") + expression + u')';
}

QString TSqliteDialect::positiveMoneySql(const QString &expression) const
{
    // The scalar MAX of two values.
    return QStringLiteral("MAX(vh_round_money(") + expression + QStringLiteral("), 0)");
}

QString TSqliteDialect::lockForNextKeySql(const QString &) const
{
    // BEGIN IMMEDIATE took the lock of the whole file: other sessions' write transactions wait
    // for this one to end before they read anything.
    return QString();
}

QString TSqliteDialect::lockKeyPairSql() const
{
    // BEGIN IMMEDIATE holds the lock of the whole file until the transaction ends.
    return QString();
}

QSqlDatabase TSqliteDialect::addConnection(const QString &connectionName, const TDbParams &params,
                                           TDbOpenMode mode) const
{
    const QString file = databaseFile(params);
    if (mode == TDbOpenMode::OpenExisting && !QFileInfo::exists(file))
        throw Exception(SvrText(TSvrText::TheDatabaseDoesNotExist, params.databaseName));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(DatabaseUri(file, mode));
    // The busy timeout lets a writer wait for another session's transaction to end: one of
    // another process, or any for a statement run outside a transaction (this process's write
    // transactions wait in line first, see takeWriteTurn).
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=")
                         + QString::number(params.busyTimeoutMs));
    return db;
}

void TSqliteDialect::initSession(TDbConnection &connection) const
{
    const QVariant handle = connection.database().driver()->handle();
    sqlite3 *db = handle.isValid() ? *static_cast<sqlite3 *const *>(handle.constData()) : nullptr;
    if (!db
        || sqlite3_create_function(db, "vh_round_money", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, RoundMoney,
                                   nullptr, nullptr)
            != SQLITE_OK)
        throw Exception(SvrText(TSvrText::CannotAddTheFunctionVhRound));
    // WAL lets sessions read while one of them writes; the setting stays with the file.
    const QString mode = connection.scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString();
    if (mode.compare(u"wal", Qt::CaseInsensitive) != 0)
        qCWarning(lcDb) << "WAL is not available for" << connection.params().databaseName << "; journal mode" << mode;
}

QStringList TSqliteDialect::tableNames(TDbConnection &connection) const
{
    QSqlQuery query = connection.exec(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                       "ESCAPE '\\' ORDER BY name"));
    QStringList names;
    while (query.next())
        names.append(query.value(0).toString());
    return names;
}

QList<TDbColumnInfo> TSqliteDialect::columns(TDbConnection &connection, const QString &table) const
{
    QSqlQuery query = connection.exec(
        QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) "
                       "ORDER BY cid"),
        {table});
    QList<TDbColumnInfo> columns;
    while (query.next()) {
        TDbColumnInfo info;
        info.name = query.value(0).toString();
        info.type = query.value(1).toString().toUpper().remove(u' ');
        info.notNull = query.value(2).toInt() != 0;
        info.defaultValue = query.value(3).toString();
        info.keyPosition = query.value(4).toInt();
        columns.append(info);
    }
    return columns;
}

QList<TDbIndexInfo> TSqliteDialect::indexes(TDbConnection &connection, const QString &table) const
{
    // Only indexes made by CREATE INDEX ("c"); the key's own index is the primary key.
    QSqlQuery query = connection.exec(
        QStringLiteral("SELECT il.name, il.\"unique\", m.sql FROM pragma_index_list(?) il "
                       "JOIN sqlite_master m ON m.type = 'index' AND m.name = il.name "
                       "WHERE il.origin = 'c'"),
        {table});
    QList<TDbIndexInfo> indexes;
    while (query.next()) {
        TDbIndexInfo info;
        info.name = query.value(0).toString();
        info.unique = query.value(1).toInt() != 0;
        info.keys = IndexKeysFromSql(query.value(2).toString());
        indexes.append(info);
    }
    SortIndexesByName(indexes);
    return indexes;
}

void TSqliteDialect::reclaimSpace(TDbConnection &connection) const
{
    connection.exec(QStringLiteral("VACUUM"));
}

void TSqliteDialect::shrinkStorage(TDbConnection &connection) const
{
    connection.exec(QStringLiteral("VACUUM"));
}

bool TSqliteDialect::takeDatabaseAlone(TDbConnection &connection) const
{
    // Leaving WAL mode is allowed only when no other connection has the file open.
    QString mode;
    try {
        mode = connection.scalar(QStringLiteral("PRAGMA journal_mode=DELETE")).toString();
    } catch (const Exception &) {
        return false;
    }
    return mode.compare(u"delete", Qt::CaseInsensitive) == 0;
}

void TSqliteDialect::writeCompactCopy(const TDbParams &database, const TDbParams &copy) const
{
    {
        TDbConnection connection(database);
        connection.exec(QStringLiteral("VACUUM INTO ?"), {databaseFile(copy)});
    }
    TDbConnection check(copy);
    const QString verdict = check.scalar(QStringLiteral("PRAGMA quick_check")).toString();
    if (verdict.compare(u"ok", Qt::CaseInsensitive) != 0)
        throw Exception(SvrText(TSvrText::CompactCopyDamaged, verdict));
}

QString TSqliteDialect::databaseFilePath(const TDbParams &params) const
{
    return databaseFile(params);
}

QString TSqliteDialect::quotedDatabaseName(const TDbParams &params) const
{
    return SqlQuoteText(QFileInfo(databaseFile(params)).absoluteFilePath());
}

bool TSqliteDialect::databaseExists(const TDbParams &params) const
{
    RequireValidDatabaseName(params.databaseName);
    return QFileInfo::exists(databaseFile(params));
}

void TSqliteDialect::createDatabase(const TDbParams &params) const
{
    if (databaseExists(params))
        ThrowDatabaseExists(params.databaseName);
    if (!params.dataPath.isEmpty() && !QDir().mkpath(params.dataPath))
        throw Exception(SvrText(TSvrText::CannotCreateTheFolder, params.dataPath));
    TDbConnection connection(params, TDbOpenMode::CreateFile);
}

void TSqliteDialect::dropDatabase(const TDbParams &params) const
{
    RequireValidDatabaseName(params.databaseName);
    const QString file = databaseFile(params);
    if (!QFileInfo::exists(file))
        return;
    if (!QFile::remove(file))
        throw Exception(SvrText(TSvrText::CannotDeleteTheDatabase, params.databaseName));
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

QString TSqliteDialect::databaseFile(const TDbParams &params)
{
    const QDir folder(params.dataPath);
    const QString wanted = params.databaseName + QStringLiteral(".db");
    if (folder.exists(wanted))
        return folder.filePath(wanted);
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden);
    for (const QString &file : files) {
        if (file.compare(wanted, Qt::CaseInsensitive) == 0)
            return folder.filePath(file);
    }
    return folder.filePath(wanted);
}

QSet<QString> TSqliteDialect::autoIncrementColumns(TDbConnection &, const QString &,
                                                   const QList<TDbColumnInfo> &columns) const
{
    // Only a lone INTEGER PRIMARY KEY is the row id, which the engine numbers.
    QSet<QString> names;
    const auto keyCount = std::count_if(columns.begin(), columns.end(),
                                        [](const TDbColumnInfo &c) { return c.keyPosition > 0; });
    for (const TDbColumnInfo &column : columns) {
        if (keyCount == 1 && column.keyPosition == 1 && column.type.compare(u"INTEGER", Qt::CaseInsensitive) == 0)
            names.insert(column.name.toLower());
    }
    return names;
}
