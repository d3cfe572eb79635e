#include "db/PostgresDialect.h"

#include "core/Exception.h"
#include "db/DbConnection.h"
#include "db/DbConnectionPool.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect_p.h"
#include "db/SqlText.h"

#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QSqlQuery>

namespace {

bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

bool IsLikeAt(const QString &sql, qsizetype i)
{
    if (i + 4 > sql.size() || QStringView(sql).mid(i, 4).compare(u"like", Qt::CaseInsensitive) != 0)
        return false;
    const bool startsWord = i == 0 || !IsNameChar(sql.at(i - 1));
    const bool endsWord = i + 4 == sql.size() || !IsNameChar(sql.at(i + 4));
    return startsWord && endsWord;
}

// A segment of code with every word LIKE turned into ILIKE (in the same letter case).
QString CodeWithIlike(const QString &sql, const TSqlSegment &segment)
{
    QString result;
    const qsizetype end = segment.start + segment.length;
    for (qsizetype i = segment.start; i < end; ++i) {
        if (i + 4 <= end && IsLikeAt(sql, i)) {
            result += sql.at(i).isUpper() ? u'I' : u'i';
            result += QStringView(sql).mid(i, 4);
            i += 3;
            continue;
        }
        result += sql.at(i);
    }
    return result;
}

// [Name] as the quoted name the server keeps for an unquoted Name: ASCII letters folded to lower
// case, as the server folds unquoted names.
QString QuotedNameOfBracket(QStringView bracket)
{
    QString name = SqlNameWithoutBrackets(bracket.toString());
    for (QChar &c : name) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return SqlQuoteName(name);
}

// A catalogue text without the casts the server adds ("0::numeric", "lower(x::text)").
QString WithoutCasts(const QString &text)
{
    static const QRegularExpression cast(QStringLiteral("::[A-Za-z_ ]+(\\[\\])?"));
    QString result = text;
    result.remove(cast);
    while (result.startsWith(u'(') && result.endsWith(u')'))
        result = result.mid(1, result.size() - 2);
    return result;
}

QString TypeText(const QSqlQuery &query)
{
    const QString type = query.value(1).toString();
    if (type == u"character varying")
        return QStringLiteral("varchar(%1)").arg(query.value(2).toInt());
    if (type == u"numeric")
        return QStringLiteral("numeric(%1,%2)").arg(query.value(3).toInt()).arg(query.value(4).toInt());
    if (type == u"timestamp without time zone")
        return QStringLiteral("timestamp");
    return type;
}

QString NotAFileText()
{
    return QStringLiteral("The server engine keeps no database in a file of its own.");
}

TDbParams MaintenanceParams(const TDbParams &params)
{
    TDbParams maintenance = params;
    maintenance.databaseName = params.maintenanceDatabase;
    return maintenance;
}

// ---------------------------------------------------------------------------------------------
// The functions the system's SQL calls
// ---------------------------------------------------------------------------------------------

// Minutes since midnight as "hh:mm"; with ShowAM 1 on a 12-hour clock, followed by "a"/"p"
// (RightLeft 0) or "ص"/"م" (RightLeft 1). 0 or less, or no value, gives an empty text.
const char kIntToTimeStr[] = R"sql(
CREATE OR REPLACE FUNCTION sp_IntToTimeStr(FValue integer, ShowAM integer, RightLeft integer)
RETURNS varchar LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  h integer;
  m integer;
  mark varchar := '';
BEGIN
  IF FValue IS NULL OR FValue <= 0 THEN
    RETURN '';
  END IF;
  h := FValue / 60;
  m := FValue % 60;
  IF ShowAM = 1 THEN
    IF h >= 12 THEN
      mark := CASE WHEN RightLeft = 1 THEN 'م' ELSE 'p' END;
    ELSE
      mark := CASE WHEN RightLeft = 1 THEN 'ص' ELSE 'a' END;
    END IF;
    IF h > 12 THEN
      h := h - 12;
    END IF;
  END IF;
  RETURN CASE WHEN h < 10 THEN '0' ELSE '' END || h::text || ':'
      || CASE WHEN m < 10 THEN '0' ELSE '' END || m::text || mark;
END
$$)sql";

// 1 Saturday to 7 Friday, in English or (RightLeft 1) Arabic; any other number gives "".
const char kDayName[] = R"sql(
CREATE OR REPLACE FUNCTION DayName(DayNo integer, RightLeft integer)
RETURNS varchar LANGUAGE sql IMMUTABLE AS $$
SELECT CASE WHEN RightLeft = 1 THEN
  CASE DayNo WHEN 1 THEN 'السبت' WHEN 2 THEN 'الاحد' WHEN 3 THEN 'الاثنين' WHEN 4 THEN 'الثلاثاء'
             WHEN 5 THEN 'الاربعاء' WHEN 6 THEN 'الخميس' WHEN 7 THEN 'الجمعة' ELSE '' END
ELSE
  CASE DayNo WHEN 1 THEN 'Saturday' WHEN 2 THEN 'Sunday' WHEN 3 THEN 'Monday' WHEN 4 THEN 'Tuesday'
             WHEN 5 THEN 'Wednesday' WHEN 6 THEN 'Thursday' WHEN 7 THEN 'Friday' ELSE '' END
END
$$)sql";

// The weekday number (1 Saturday to 7 Friday) of a date integer; with Hijri 1 the date is a
// Hijri one of the arithmetic calendar the programs use. No value for a date that does not exist.
const char kDateDayNo[] = R"sql(
CREATE OR REPLACE FUNCTION DateDayNo(pDate integer, Hijri integer)
RETURNS integer LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  y integer := pDate / 10000;
  m integer := pDate / 100 % 100;
  d integer := pDate % 100;
  month_start date;
  the_day date;
BEGIN
  IF pDate IS NULL OR y < 1 OR m < 1 OR m > 12 OR d < 1 OR d > 31 THEN
    RETURN NULL;
  END IF;
  IF Hijri = 1 THEN
    IF d > 30 THEN
      RETURN NULL;
    END IF;
    -- Day numbers of the 30-year Hijri cycle, counted from 1 January 2000 (day 730122).
    the_day := DATE '2000-01-01' + (((y - 1) * 10631 + 14) / 30 + (59 * (m - 1) + 1) / 2 + d + 227015 - 730122);
  ELSE
    month_start := make_date(y, m, 1);
    IF d > extract(day FROM month_start + interval '1 month' - interval '1 day') THEN
      RETURN NULL;
    END IF;
    the_day := month_start + (d - 1);
  END IF;
  RETURN (extract(dow FROM the_day)::integer + 1) % 7 + 1;
END
$$)sql";

// The weekday name of a date integer, as DayName gives it; "" for a date that does not exist.
const char kDateDayName[] = R"sql(
CREATE OR REPLACE FUNCTION DateDayName(pDate integer, Hijri integer, RightLeft integer)
RETURNS varchar LANGUAGE sql IMMUTABLE AS $$
SELECT DayName(DateDayNo(pDate, Hijri), RightLeft)
$$)sql";

QString QuotedName(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

QString TPostgresDialect::columnType(TDbType type, int length) const
{
    switch (type) {
    case TDbType::Integer:
        return QStringLiteral("integer");
    case TDbType::SmallInt:
    case TDbType::TinyInt: // the server has no one-byte integer
    case TDbType::Bit: // a number, so that "Deleted=0" and "Default 0" keep working
        return QStringLiteral("smallint");
    case TDbType::VarChar:
        return QStringLiteral("varchar(%1)").arg(length);
    case TDbType::Text:
        return QStringLiteral("text");
    case TDbType::Money:
        // Exact; the server's own money type has two decimals and depends on the locale.
        return QStringLiteral("numeric(19,4)");
    case TDbType::DateTime:
        return QStringLiteral("timestamp");
    case TDbType::Blob:
        return QStringLiteral("bytea");
    }
    return QStringLiteral("text");
}

QString TPostgresDialect::quotedIdentifier(const QString &name) const
{
    return QuotedNameOfBracket(name);
}

QString TPostgresDialect::autoIncrementColumnType() const
{
    return QStringLiteral("integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
}

QString TPostgresDialect::alterColumnTypeSql(const QString &table, const QString &column, const QString &type) const
{
    const QString name = quotedIdentifier(column);
    return QStringLiteral("ALTER TABLE ") + quotedIdentifier(table) + QStringLiteral(" ALTER COLUMN ") + name
        + QStringLiteral(" TYPE ") + type + QStringLiteral(" USING ") + name + QStringLiteral("::") + type;
}

QString TPostgresDialect::widenColumnSql(const QString &table, const TDbColumnInfo &current, int length) const
{
    if (!current.type.startsWith(u"varchar(") || current.type.mid(8).chopped(1).toInt() >= length)
        return QString();
    return QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ALTER COLUMN ") + current.name
        + QStringLiteral(" TYPE ") + columnType(TDbType::VarChar, length);
}

QStringList TPostgresDialect::databaseFunctionSql() const
{
    QStringList statements;
    for (const char *text : {kIntToTimeStr, kDayName, kDateDayNo, kDateDayName})
        statements.append(QString::fromUtf8(text).trimmed());
    return statements;
}

QString TPostgresDialect::prepareSql(const QString &sql) const
{
    if (!sql.contains(u'[') && !sql.contains(QStringLiteral("like"), Qt::CaseInsensitive))
        return sql;
    QString result;
    result.reserve(sql.size() + 16);
    for (const TSqlSegment &segment : ScanSql(sql)) {
        const QStringView text = QStringView(sql).mid(segment.start, segment.length);
        if (segment.kind == TSqlSegmentKind::Code)
            result += CodeWithIlike(sql, segment);
        else if (segment.kind == TSqlSegmentKind::BracketName && segment.closed)
            result += QuotedNameOfBracket(text);
        else
            result += text;
    }
    return result;
}

QString TPostgresDialect::beginTransactionSql() const
{
    return QStringLiteral("BEGIN");
}

TDbWriteQueue::Turn TPostgresDialect::takeWriteTurn(const TDbConnection &) const
{
    // The server queues writers itself, on the rows and tables they lock.
    return {};
}

QString TPostgresDialect::writeQueueKey(const TDbParams &) const
{
    return QString();
}

QString TPostgresDialect::lastInsertIdSql() const
{
    return QStringLiteral("SELECT lastval()");
}

QVariant TPostgresDialect::moneyParam(Money value) const
{
    // The decimal text: a double would lose digits of large amounts.
    return value.toString();
}

QString TPostgresDialect::roundedMoneySql(const QString &expression) const
{
    return QStringLiteral("ROUND(") + expression + QStringLiteral(", 4)");
}

QString TPostgresDialect::positiveMoneySql(const QString &expression) const
{
    return QStringLiteral("GREATEST(ROUND(") + expression + QStringLiteral(", 4), 0)");
}

QString TPostgresDialect::lockForNextKeySql(const QString &table) const
{
    // SHARE ROW EXCLUSIVE conflicts with itself and with the lock every write takes, but not with
    // plain reads: sessions that take a key wait for each other, readers do not.
    return QStringLiteral("LOCK TABLE ") + table + QStringLiteral(" IN SHARE ROW EXCLUSIVE MODE");
}

QString TPostgresDialect::pickRowsSql(const QString &table, const QString &condition, const QString &deleter) const
{
    // The counts as texts, whose binary form is their text. No rows give empty sets. A row the
    // deleting transaction deleted or holds locked carries its number as xmax until it ends (the
    // lock is its own: no other session locks the row meanwhile).
    QString sql = QStringLiteral("SELECT CAST(COUNT(*) AS text), COALESCE(array_agg(ctid), '{}'), "
                                 "COALESCE(array_agg(xmin), '{}')");
    if (!deleter.isEmpty())
        sql += QStringLiteral(", CAST(COUNT(*) FILTER (WHERE xmax = CAST('") + deleter
            + QStringLiteral("' AS xid)) AS text)");
    return sql + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE (") + condition + u')';
}

QString TPostgresDialect::transactionIdSql() const
{
    return QStringLiteral("SELECT CAST(CAST(pg_current_xact_id() AS xid) AS text)");
}

namespace {

QString PickedPairs()
{
    return QStringLiteral(
        "(SELECT unnest($1::tid ARRAY) AS vh_place, unnest($2::xid ARRAY) AS vh_version) AS vh_picked");
}

QString SamePlaceAndVersion(const QString &table)
{
    return table + QStringLiteral(".ctid = vh_picked.vh_place AND ") + table
        + QStringLiteral(".xmin = vh_picked.vh_version");
}

} // namespace

// The sets are joined to the table, place to place, as the rows of a select list that unfolds
// both arrays side by side (a function in FROM would first copy every pair aside): a join plans
// as one pass over the set whatever its size, where "ctid = ANY(...)" with the set as a constant
// is planned value by value. The types are spelt "tid ARRAY" rather than with brackets, which the
// dialect's step reads as a quoted name. A place holds one row version at a time, and every
// version read was committed before the pick: a row written since has another version (and a
// place of its own), so a place whose version is not the one read is left alone; so is a row a
// writer changed while the delete waited for it (the engine checks the row's new version against
// the join again).
QString TPostgresDialect::pickedRowsSource(const QString &table) const
{
    return table + QStringLiteral(" JOIN ") + PickedPairs() + QStringLiteral(" ON ") + SamePlaceAndVersion(table);
}

QString TPostgresDialect::deletePickedRowsSql(const QString &table) const
{
    return QStringLiteral("DELETE FROM ") + table + QStringLiteral(" USING ") + PickedPairs()
        + QStringLiteral(" WHERE ") + SamePlaceAndVersion(table);
}

QString TPostgresDialect::lockedPickedRowsSql(const QString &table, const QString &deleter) const
{
    // The rows the transaction deleted are gone for it: a row it sees with its number as xmax is
    // one it holds locked.
    return QStringLiteral("SELECT COUNT(*) FROM ") + pickedRowsSource(table) + QStringLiteral(" WHERE ") + table
        + QStringLiteral(".xmax = CAST('") + deleter + QStringLiteral("' AS xid)");
}

// The rows of the condition in use are looked for first, in the statement's one snapshot, as one
// join of the rows with the naming columns' values together; the delete runs only when none is,
// and leaves a row in use all the same (a condition that picks other rows on its second reading,
// a row a writer changed while the delete waited for it). Reading the rows deleted back
// (RETURNING) would cost the engine more than the delete itself.
QString TPostgresDialect::deleteThroughViewSql(const QString &view, const QString &table, const QString &condition,
                                               const QString &key, const QList<TNamingColumn> &naming) const
{
    const QString where = QStringLiteral(" WHERE (") + condition + u')';
    if (naming.isEmpty())
        return QStringLiteral("WITH vh_gone AS (DELETE FROM ") + view + QStringLiteral(" AS ") + table + where
            + QStringLiteral(") SELECT 0");
    QStringList values;
    QStringList notNamed;
    for (const TNamingColumn &column : naming) {
        values.append(QStringLiteral("SELECT ") + column.column + QStringLiteral(" FROM ") + column.table);
        notNamed.append(QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM ") + column.table
                        + QStringLiteral(" AS vh_naming WHERE vh_naming.") + column.column + QStringLiteral(" = ")
                        + table + u'.' + key + u')');
    }
    return QStringLiteral("WITH vh_in_use AS (SELECT 1 FROM ") + table + where + QStringLiteral(" AND ") + table + u'.'
        + key + QStringLiteral(" IN (") + values.join(QStringLiteral(" UNION ALL "))
        + QStringLiteral(") LIMIT 1), vh_gone AS (DELETE FROM ") + view + QStringLiteral(" AS ") + table + where
        + notNamed.join(QString()) + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM vh_in_use)) ")
        + QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM vh_in_use) THEN 1 ELSE 0 END");
}

QString TPostgresDialect::transactionStatementLimitSql(int milliseconds) const
{
    return QStringLiteral("SET LOCAL statement_timeout = ") + QString::number(milliseconds);
}

QString TPostgresDialect::lockKeyPairSql() const
{
    // A lock of the transaction on a pair of numbers, held until it commits or rolls back.
    return QStringLiteral("SELECT pg_advisory_xact_lock(?, ?)");
}

QSqlDatabase TPostgresDialect::addConnection(const QString &connectionName, const TDbParams &params, TDbOpenMode) const
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(params.host);
    db.setPort(params.port);
    db.setUserName(params.asClientRole ? ClientRoleName(params) : params.userName);
    db.setPassword(params.asClientRole ? ClientRolePassword(params) : params.password);
    db.setDatabaseName(serverDatabaseName(params.databaseName));
    db.setConnectOptions(QStringLiteral("connect_timeout=") + QString::number(params.connectTimeoutSec));
    // numeric values come as their exact decimal text instead of a double.
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return db;
}

void TPostgresDialect::initSession(TDbConnection &connection) const
{
    // SqlQuoteText and the literals of statements written for both engines double quotes and
    // take backslashes literally, which holds only with standard-conforming strings.
    connection.exec(QStringLiteral("SET standard_conforming_strings = on"));
}

QStringList TPostgresDialect::tableNames(TDbConnection &connection) const
{
    QSqlQuery query = connection.exec(
        QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                       "AND table_type = 'BASE TABLE' ORDER BY table_name"));
    QStringList names;
    while (query.next())
        names.append(query.value(0).toString());
    return names;
}

QList<TDbColumnInfo> TPostgresDialect::columns(TDbConnection &connection, const QString &table) const
{
    QSqlQuery query = connection.exec(
        QStringLiteral("SELECT c.column_name, c.data_type, c.character_maximum_length, c.numeric_precision, "
                       "c.numeric_scale, c.is_nullable, c.column_default, "
                       "(SELECT k.ordinal_position FROM information_schema.table_constraints t "
                       " JOIN information_schema.key_column_usage k ON k.constraint_schema = t.constraint_schema "
                       " AND k.constraint_name = t.constraint_name "
                       " WHERE t.constraint_type = 'PRIMARY KEY' AND t.table_schema = c.table_schema "
                       " AND t.table_name = c.table_name AND k.column_name = c.column_name) "
                       "FROM information_schema.columns c "
                       "WHERE c.table_schema = current_schema() AND lower(c.table_name) = lower(CAST(? AS text)) "
                       "ORDER BY c.ordinal_position"),
        {table});
    QList<TDbColumnInfo> columns;
    while (query.next()) {
        TDbColumnInfo info;
        info.name = query.value(0).toString();
        info.type = TypeText(query);
        info.notNull = query.value(5).toString() == u"NO";
        info.defaultValue = WithoutCasts(query.value(6).toString());
        info.keyPosition = query.value(7).toInt();
        columns.append(info);
    }
    return columns;
}

QList<TDbIndexInfo> TPostgresDialect::indexes(TDbConnection &connection, const QString &table) const
{
    QSqlQuery query = connection.exec(
        QStringLiteral("SELECT i.relname, x.indisunique, pg_get_indexdef(x.indexrelid, k.n, true) "
                       "FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
                       "JOIN pg_class t ON t.oid = x.indrelid JOIN pg_namespace s ON s.oid = t.relnamespace "
                       "CROSS JOIN LATERAL generate_series(1, x.indnkeyatts) AS k(n) "
                       "WHERE s.nspname = current_schema() AND lower(t.relname) = lower(CAST(? AS text)) "
                       "AND NOT x.indisprimary ORDER BY i.relname, k.n"),
        {table});
    QList<TDbIndexInfo> indexes;
    while (query.next()) {
        const QString name = query.value(0).toString();
        if (indexes.isEmpty() || indexes.last().name != name)
            indexes.append(TDbIndexInfo{name, query.value(1).toBool(), {}});
        indexes.last().keys.append(NormalizedIndexKey(WithoutCasts(query.value(2).toString())));
    }
    SortIndexesByName(indexes);
    return indexes;
}

void TPostgresDialect::reclaimSpace(TDbConnection &connection) const
{
    // The database's own tables: the server's shared catalogues belong to its superuser.
    QStringList tables = tableNames(connection);
    for (QString &table : tables)
        table = SqlQuoteName(table);
    if (!tables.isEmpty())
        connection.exec(QStringLiteral("VACUUM ") + tables.join(QStringLiteral(", ")));
}

void TPostgresDialect::shrinkStorage(TDbConnection &connection) const
{
    connection.exec(QStringLiteral("VACUUM FULL"));
}

bool TPostgresDialect::takeDatabaseAlone(TDbConnection &) const
{
    throw Exception(NotAFileText());
}

void TPostgresDialect::writeCompactCopy(const TDbParams &, const TDbParams &) const
{
    throw Exception(NotAFileText());
}

QString TPostgresDialect::databaseFilePath(const TDbParams &) const
{
    return QString();
}

QString TPostgresDialect::quotedDatabaseName(const TDbParams &params) const
{
    return SqlQuoteName(serverDatabaseName(params.databaseName));
}

bool TPostgresDialect::databaseExists(const TDbParams &params) const
{
    RequireValidDatabaseName(params.databaseName);
    TDbConnection maintenance(MaintenanceParams(params));
    return maintenance
        .scalar(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"),
                {serverDatabaseName(params.databaseName)})
        .isValid();
}

void TPostgresDialect::createDatabase(const TDbParams &params) const
{
    if (databaseExists(params))
        ThrowDatabaseExists(params.databaseName);
    TDbConnection maintenance(MaintenanceParams(params));
    // UTF8 whatever the cluster's default: Arabic texts must survive.
    maintenance.exec(QStringLiteral("CREATE DATABASE ") + quotedDatabaseName(params)
                     + QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0"));
}

void TPostgresDialect::dropDatabase(const TDbParams &params) const
{
    RequireValidDatabaseName(params.databaseName);
    CloseKeptConnections(params);
    TDbConnection maintenance(MaintenanceParams(params));
    maintenance.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + quotedDatabaseName(params)
                     + QStringLiteral(" WITH (FORCE)"));
}

QString TPostgresDialect::serverDatabaseName(const QString &name)
{
    return name.toLower();
}

QSet<QString> TPostgresDialect::autoIncrementColumns(TDbConnection &connection, const QString &table,
                                                     const QList<TDbColumnInfo> &columns) const
{
    // Serial columns (a sequence default) and identity columns.
    QSet<QString> names;
    for (const TDbColumnInfo &column : columns) {
        if (column.defaultValue.startsWith(u"nextval(", Qt::CaseInsensitive))
            names.insert(column.name.toLower());
    }
    QSqlQuery query = connection.exec(
        QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() "
                       "AND lower(table_name) = lower(CAST(? AS text)) AND is_identity = 'YES'"),
        {table});
    while (query.next())
        names.insert(query.value(0).toString().toLower());
    return names;
}

namespace {

// Takes the writes of the table from the role but the kinds it keeps. A column's privilege cannot
// be taken while the table's is held: the table's inserts and changes go, and come back for each
// column not named.
void RevokeWrites(TDbConnection &connection, const QString &role, const TClientReadOnly &entry)
{
    if (!connection.dialect().tableExists(connection, entry.table))
        return;
    const QString table = QuotedName(entry.table.toLower());
    connection.exec(QStringLiteral("REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON ") + table + QStringLiteral(" FROM ")
                    + role);
    if (entry.deletes)
        connection.exec(QStringLiteral("GRANT DELETE ON ") + table + QStringLiteral(" TO ") + role);
    if (!entry.inserts && !entry.changes)
        return;
    QStringList writable;
    for (const TDbColumnInfo &column : connection.dialect().columns(connection, entry.table)) {
        if (!entry.columns.contains(column.name, Qt::CaseInsensitive))
            writable.append(QuotedName(column.name.toLower()));
    }
    if (writable.isEmpty())
        return;
    const QString list = u'(' + writable.join(QStringLiteral(", ")) + u')';
    QStringList kinds;
    if (entry.inserts)
        kinds.append(QStringLiteral("INSERT ") + list);
    if (entry.changes)
        kinds.append(QStringLiteral("UPDATE ") + list);
    connection.exec(QStringLiteral("GRANT ") + kinds.join(QStringLiteral(", ")) + QStringLiteral(" ON ") + table
                    + QStringLiteral(" TO ") + role);
}

// The names of the views of the database's schema.
QStringList SchemaViews(TDbConnection &connection)
{
    QStringList views;
    connection.forEachRow(QStringLiteral("SELECT viewname FROM pg_views WHERE schemaname = current_schema()"), {},
                          [&](const QSqlQuery &row) { views.append(row.value(0).toString()); });
    return views;
}

// Each view again, over the columns its table has now (a view keeps the columns it was made
// with): the role reads it and deletes through it, and writes nothing else through it.
void MakeDeleteViews(TDbConnection &connection, const QString &role, const QList<TClientDeleteView> &deleteViews)
{
    DropClientDeleteViews(connection, deleteViews);
    for (const TClientDeleteView &entry : deleteViews) {
        if (!connection.dialect().tableExists(connection, entry.table))
            continue;
        const QString view = QuotedName(entry.view.toLower());
        connection.exec(QStringLiteral("CREATE VIEW ") + view + QStringLiteral(" AS SELECT * FROM ")
                        + QuotedName(entry.table.toLower()));
        connection.exec(QStringLiteral("REVOKE ALL ON ") + view + QStringLiteral(" FROM ") + role);
        connection.exec(QStringLiteral("GRANT SELECT, DELETE ON ") + view + QStringLiteral(" TO ") + role);
    }
}

} // namespace

// Hex digits only: it goes into the role's statement as a literal.
QString ClientRolePassword(const TDbParams &params)
{
    return QString::fromLatin1(QMessageAuthenticationCode::hash(("client statements of " + params.userName).toUtf8(),
                                                                params.password.toUtf8(), QCryptographicHash::Sha256)
                                   .toHex());
}

QString ClientRoleName(const TDbParams &params)
{
    return params.userName.toLower() + QStringLiteral("_client");
}

void RestrictClientRole(TDbConnection &connection, const QStringList &serverOnlyTables,
                        const QList<TClientReadOnly> &readOnly, const QList<TClientDeleteView> &deleteViews)
{
    if (connection.engine() != DbEngine::Postgres)
        return;
    const TDbParams &params = connection.params();
    const QString role = QuotedName(ClientRoleName(params));
    TDbTransaction transaction(connection);
    // Servers preparing the same database take turns; roles are the cluster's, so one that another
    // database's server made in between counts as made.
    connection.exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('varnhold client role'))"));
    const auto roleMade = [&] {
        return connection.scalar(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {ClientRoleName(params)})
            .isValid();
    };
    if (!roleMade()) {
        // The lock above is the database's own: a server preparing another database may make the
        // role at the same moment, and the role it made counts as made.
        try {
            TDbSavepoint made(connection);
            connection.exec(QStringLiteral("CREATE ROLE ") + role + QStringLiteral(" LOGIN PASSWORD '")
                            + ClientRolePassword(params) + u'\'');
            connection.exec(QStringLiteral("GRANT ") + role + QStringLiteral(" TO ") + QuotedName(params.userName));
            made.release();
        } catch (const Exception &) {
            if (!roleMade())
                throw;
        }
    }
    const QString data = QStringLiteral(" SELECT, INSERT, UPDATE, DELETE ON ");
    const QString sequences = QStringLiteral(" USAGE, SELECT, UPDATE ON ");
    const QStringList grants = {
        QStringLiteral("GRANT") + data + QStringLiteral("ALL TABLES IN SCHEMA public TO ") + role,
        QStringLiteral("GRANT") + sequences + QStringLiteral("ALL SEQUENCES IN SCHEMA public TO ") + role,
        QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT") + data + QStringLiteral("TABLES TO ") + role,
        QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT") + sequences + QStringLiteral("SEQUENCES TO ")
            + role,
    };
    for (const QString &sql : grants)
        connection.exec(sql);
    for (const QString &table : serverOnlyTables) {
        if (connection.dialect().tableExists(connection, table))
            connection.exec(QStringLiteral("REVOKE ALL ON ") + table + QStringLiteral(" FROM ") + role);
    }
    for (const TClientReadOnly &entry : readOnly)
        RevokeWrites(connection, role, entry);
    // The grants above reach views as well: a view writes its table with its owner's rights.
    for (const QString &view : SchemaViews(connection)) {
        connection.exec(QStringLiteral("REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON ") + QuotedName(view)
                        + QStringLiteral(" FROM ") + role);
    }
    MakeDeleteViews(connection, role, deleteViews);
    transaction.commit();
}

void DropClientDeleteViews(TDbConnection &connection, const QList<TClientDeleteView> &deleteViews)
{
    if (connection.engine() != DbEngine::Postgres)
        return;
    const QStringList views = SchemaViews(connection);
    for (const TClientDeleteView &entry : deleteViews) {
        if (views.contains(entry.view, Qt::CaseInsensitive))
            connection.exec(QStringLiteral("DROP VIEW ") + QuotedName(entry.view.toLower()));
    }
}

void SetClientRolePassword(TDbConnection &connection)
{
    connection.exec(QStringLiteral("ALTER ROLE ") + QuotedName(ClientRoleName(connection.params()))
                    + QStringLiteral(" LOGIN PASSWORD '") + ClientRolePassword(connection.params()) + u'\'');
}
