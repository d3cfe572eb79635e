// The delta writer of a named provider: a client's delta written back to the statement's first
// table, row by row in one transaction, through the tables' hooks (see SqlProvider.h).

#include "db/SqlProvider.h"
#include "db/SqlProvider_p.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Money.h"
#include "core/Money_Limits.h"
#include "core/Server_Texts.h"
#include "data/FieldValue.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"
#include "db/SqlText.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------------------------

QString RecordNotFoundText()
{
    return SvrText(TSvrText::RecordNotFoundOrChangedBy);
}

QString SeveralRecordsText()
{
    return SvrText(TSvrText::TheRecordMatchesSeveralRecordsIn);
}

QString NoTableText(const QString &provider)
{
    return SvrText(TSvrText::ProviderCannotSaveChangesItsStatement, provider);
}

QString NoRowColumnsText(const QString &provider, const QString &table)
{
    return SvrText(TSvrText::ProviderCannotFindTheRecordIt, provider, table);
}

QString UnknownDeltaFieldText(const QString &provider, const QString &field)
{
    return SvrText(TSvrText::TheChangesDoNotFitProvider, provider, field);
}

QString TwiceNamedDeltaFieldText(const QString &field)
{
    return SvrText(TSvrText::TheChangesNameTheFieldTwice, field);
}

// A value from the client as a statement parameter of the field's column.
QVariant ParamValue(const TSqlDialect &dialect, const TFieldDef &def, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    // An integer for an integer field is already what its column takes (most values sent are).
    if (value.typeId() == QMetaType::Int && FieldTypeMetaType(def.DataType) == QMetaType::Int)
        return value;
    const QVariant converted = ConvertFieldValue(value, FieldTypeMetaType(def.DataType), def.Name,
                                                 FieldValueTypeName(value.userType()));
    if (def.DataType == ftCurrency)
        return dialect.moneyParam(converted.value<Money>());
    return converted;
}

// ---------------------------------------------------------------------------------------------
// Writing the rows of a delta
// ---------------------------------------------------------------------------------------------

// How the delta's fields meet the layout's, and which columns find a row.
struct DeltaMap
{
    QList<int> ToLayout; // per delta field
    QList<int> ToDelta; // per layout field; -1 when the delta lacks it
    QList<int> FindColumns; // layout fields compared in WHERE
    bool ByKey = false; // FindColumns are the table's key: a row finds at most one
};

// The delta as the apply reads it (SqlProvider.h): each field renamed to the provider's field it
// names, each row's values checked and in field order.
TDelta ReadDeltaBy(const TSqlProvider::Layout &layout, const TDelta &delta, const QString &provider)
{
    QHash<QString, int> byKey;
    for (int c = layout.Fields.Count() - 1; c >= 0; --c)
        byKey.insert(DeltaColumnKey(layout.Fields[c].Name), c);
    TDelta read;
    read.Fields = delta.Fields;
    QList<int> namedBy(layout.Fields.Count(), -1);
    for (int i = 0; i < delta.Fields.Count(); ++i) {
        const QString &name = delta.Fields[i].Name;
        const int column = byKey.value(DeltaColumnKey(name), -1);
        if (column < 0)
            throw Exception(UnknownDeltaFieldText(provider, name));
        if (namedBy[column] >= 0)
            throw Exception(TwiceNamedDeltaFieldText(name));
        namedBy[column] = i;
        read.Fields[i].Name = layout.Fields[column].Name;
    }
    const int count = read.Fields.Count();
    read.Rows.reserve(delta.Rows.size());
    for (const TDeltaRow &sent : delta.Rows) {
        TDeltaRow row = sent;
        if (row.UpdateKind == ukInsert)
            row.OldValues.clear();
        else
            row.OldValues.resize(count);
        if (row.UpdateKind == ukDelete)
            row.NewValues.clear();
        QList<bool> named(count, false);
        for (const TDeltaValue &value : std::as_const(row.NewValues)) {
            if (value.Field < 0 || value.Field >= count)
                throw Exception(UnknownDeltaFieldText(provider, QString::number(value.Field)));
            if (named[value.Field])
                throw Exception(TwiceNamedDeltaFieldText(read.Fields[value.Field].Name));
            named[value.Field] = true;
            if (value.Value.typeId() == QMetaType::QString)
                RequireStorableText(read.Fields[value.Field].Name, value.Value.toString());
        }
        std::sort(row.NewValues.begin(), row.NewValues.end(),
                  [](const TDeltaValue &a, const TDeltaValue &b) { return a.Field < b.Field; });
        read.Rows.append(std::move(row));
    }
    return read;
}

DeltaMap MapDelta(const TSqlProvider::Layout &layout, const TFieldDefs &fields, const QString &provider)
{
    DeltaMap map;
    map.ToDelta = QList<int>(layout.Fields.Count(), -1);
    for (int i = 0; i < fields.Count(); ++i) {
        // A client sends the packet's fields in the packet's order as a rule: each is looked for
        // at its own place first (the names are unique ignoring case, so the place found is the same).
        const bool inPlace = i < layout.Fields.Count() && layout.Fields[i].Name == fields[i].Name;
        const int column = inPlace ? i : layout.Fields.IndexOf(fields[i].Name);
        if (column < 0)
            throw Exception(UnknownDeltaFieldText(provider, fields[i].Name));
        map.ToLayout.append(column);
        map.ToDelta[column] = i;
    }
    QList<int> key;
    QList<int> all;
    bool keyComplete = true;
    for (int c = 0; c < layout.Fields.Count(); ++c) {
        if (layout.TableColumns[c].isEmpty())
            continue;
        const bool sent = map.ToDelta[c] >= 0;
        if (layout.Fields[c].ProviderFlags & pfInKey) {
            key.append(c);
            keyComplete = keyComplete && sent;
        }
        if (sent && (layout.Fields[c].ProviderFlags & pfInWhere))
            all.append(c);
    }
    map.ByKey = !key.isEmpty() && keyComplete;
    map.FindColumns = map.ByKey ? key : all;
    return map;
}

class RowWriter
{
public:
    RowWriter(TDbConnection &connection, const QString &provider, const TSqlProvider::Layout &layout,
              const TFieldDefs &fields, const DeltaMap &map, QList<TApplyHook> hooks)
        : m_connection(connection),
          m_provider(provider),
          m_layout(layout),
          m_fields(fields),
          m_map(map),
          m_hooks(std::move(hooks))
    {}

    // Runs the hooks and the row's statement; the values that go back to the client.
    TAppliedRow Write(const TDeltaRow &sent);

private:
    bool IsWritten(int layoutField) const
    {
        return !m_layout.TableColumns[layoutField].isEmpty()
            && (m_layout.Fields[layoutField].ProviderFlags & pfInUpdate);
    }
    QVariant Param(int layoutField, const QVariant &value) const
    {
        return ParamValue(m_connection.dialect(), m_layout.Fields[layoutField], value);
    }
    QString Column(int layoutField) const { return SqlQuoteName(m_layout.TableColumns[layoutField]); }

    void RequireTextsFit(const TDeltaRow &row);
    void RequireAmountsFit(const TDeltaRow &row) const;
    QList<TDeltaValue> Insert(const TDeltaRow &row);
    void Modify(const TDeltaRow &sent, const TDeltaRow &row);
    void Delete(const TDeltaRow &row);
    QString Condition(const TDeltaRow &row, QVariantList &values) const;
    QString Term(int field, const QVariant &old, QVariantList &values) const;
    // Whether the engine's value of the field compares equal to the one fetched, as sent back.
    bool Comparable(int layoutField) const;
    static void RequireOneRow(const QSqlQuery &query);

    TDbConnection &m_connection;
    const QString &m_provider;
    const TSqlProvider::Layout &m_layout;
    const TFieldDefs &m_fields;
    const DeltaMap &m_map;
    QList<TApplyHook> m_hooks;
    // The declared lengths of the table's text columns, by lower-case name; read at the first row.
    std::optional<QHash<QString, int>> m_textLengths;
};

// The new values a hook set or changed.
QList<TDeltaValue> ChangedValues(const TDeltaRow &sent, const TDeltaRow &row)
{
    QList<TDeltaValue> changed;
    for (const TDeltaValue &value : row.NewValues) {
        const QVariant *before = sent.NewValue(value.Field);
        if (!before) {
            changed.append(value);
            continue;
        }
        // Two integers (most values sent) compare as they are.
        const bool integers = before->typeId() == QMetaType::Int && value.Value.typeId() == QMetaType::Int;
        if (integers ? before->toInt() != value.Value.toInt() : !SameFieldValue(*before, value.Value))
            changed.append(value);
    }
    return changed;
}

TAppliedRow RowWriter::Write(const TDeltaRow &sent)
{
    TDeltaRow row = sent;
    RequireAmountsFit(row);
    for (const TApplyHook &hook : std::as_const(m_hooks)) {
        TApplyRow context(m_connection, m_provider, m_layout.Table, m_fields, row);
        hook(context);
    }
    TAppliedRow applied{row.RowId, ChangedValues(sent, row)};
    RequireTextsFit(row);
    switch (row.UpdateKind) {
    case ukInsert:
        applied.Values.append(Insert(row));
        break;
    case ukModify:
        Modify(sent, row);
        break;
    case ukDelete:
        Delete(row);
        break;
    }
    return applied;
}

// A text longer than its column is refused here, in the same words on both engines: the server
// engine would refuse it in its own, and the file engine would keep it whole.
void RowWriter::RequireTextsFit(const TDeltaRow &row)
{
    if (row.UpdateKind == ukDelete)
        return;
    if (!m_textLengths)
        m_textLengths = DeclaredTextLengths(m_connection, m_layout.Table);
    for (const TDeltaValue &value : row.NewValues) {
        const int field = m_map.ToLayout.value(value.Field, -1);
        if (field < 0 || !IsWritten(field) || value.Value.isNull() || value.Value.typeId() != QMetaType::QString)
            continue;
        const QString &column = m_layout.TableColumns[field];
        RequireTextFits(column, m_textLengths->value(column.toLower()), value.Value.toString());
    }
}

// An amount the database would not keep exactly is refused here, before any hook posts it, in
// the same words on both engines.
void RowWriter::RequireAmountsFit(const TDeltaRow &row) const
{
    if (row.UpdateKind == ukDelete)
        return;
    for (const TDeltaValue &value : row.NewValues) {
        const int field = m_map.ToLayout.value(value.Field, -1);
        if (field < 0 || !IsWritten(field) || m_layout.Fields[field].DataType != ftCurrency || value.Value.isNull()
            || !value.Value.isValid())
            continue;
        const TFieldDef &def = m_layout.Fields[field];
        const QVariant amount = ConvertFieldValue(value.Value, FieldTypeMetaType(def.DataType), def.Name,
                                                  FieldValueTypeName(value.Value.userType()));
        RequireStoredExactly(amount.value<Money>(), m_layout.TableColumns[field]);
    }
}

QList<TDeltaValue> RowWriter::Insert(const TDeltaRow &row)
{
    QList<int> setFields;
    QVariantList values;
    QSet<int> sent;
    for (const TDeltaValue &value : row.NewValues) {
        const int field = m_map.ToLayout.value(value.Field, -1);
        if (field < 0 || !IsWritten(field) || !value.Value.isValid() || sent.contains(field))
            continue;
        setFields.append(field);
        values.append(Param(field, value.Value));
        sent.insert(field);
    }
    // The columns the client did not send come back with what the engine gave them: a default
    // that is a whole number as it is written, the others as the engine reports them (a null, as
    // a column without a default is left, never comes back).
    QList<int> returned;
    QList<TDeltaValue> assigned;
    for (int field = 0; field < m_layout.Fields.Count(); ++field) {
        if (sent.contains(field) || m_map.ToDelta[field] < 0)
            continue;
        if (m_layout.EngineFills[field])
            returned.append(field);
        else if (const QVariant &known = m_layout.KnownDefaults[field]; known.isValid())
            assigned.append({m_map.ToDelta[field], EnginePacketValue(m_layout.Fields[field], known)});
    }
    const QList<int> shape = setFields + QList<int>{-1} + returned;
    auto text = m_layout.InsertTexts.constFind(shape);
    if (text == m_layout.InsertTexts.cend()) {
        QStringList columns;
        for (int field : std::as_const(setFields))
            columns.append(Column(field));
        QString sql = QStringLiteral("INSERT INTO ") + SqlQuoteName(m_layout.Table);
        sql += columns.isEmpty()
            ? QStringLiteral(" DEFAULT VALUES")
            : QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                + QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + u')';
        QStringList returning;
        for (int field : returned)
            returning.append(Column(field));
        if (!returning.isEmpty())
            sql += QStringLiteral(" RETURNING ") + returning.join(QStringLiteral(", "));
        text = m_layout.InsertTexts.insert(shape, sql);
    }
    const QString &sql = *text;

    if (returned.isEmpty()) {
        m_connection.exec(sql, values);
        return assigned;
    }
    // Read through forEachRow, which finishes the statement (the file engine would otherwise
    // keep it open and the transaction from ending) and keeps it for the next insert.
    bool first = true;
    m_connection.forEachRow(sql, values, [&](const QSqlQuery &query) {
        for (int i = 0; first && i < returned.size(); ++i) {
            const QVariant raw = query.value(i);
            if (!raw.isNull())
                assigned.append({m_map.ToDelta[returned[i]], EnginePacketValue(m_layout.Fields[returned[i]], raw)});
        }
        first = false;
    });
    return assigned;
}

// The columns the client changed are found holding the values it fetched (or already the ones
// written, as a hook of the row may have written them), so that a change made by another session
// since is never written over: its row is not found. A column whose value a hook dropped or
// replaced is the server's to write, and is not compared.
void RowWriter::Modify(const TDeltaRow &sent, const TDeltaRow &row)
{
    QStringList assignments;
    QVariantList values;
    for (const TDeltaValue &value : row.NewValues) {
        const int field = m_map.ToLayout.value(value.Field, -1);
        if (field < 0 || !IsWritten(field) || SameFieldValue(row.OldValues.value(value.Field), value.Value))
            continue;
        assignments.append(Column(field) + QStringLiteral(" = ?"));
        values.append(Param(field, value.Value));
    }
    if (assignments.isEmpty())
        return;
    QString where = Condition(row, values);
    QStringList guards;
    for (const TDeltaValue &value : sent.NewValues) {
        const int field = m_map.ToLayout.value(value.Field, -1);
        if (field < 0 || !IsWritten(field) || !Comparable(field) || m_map.FindColumns.contains(field)
            || SameFieldValue(sent.OldValues.value(value.Field), value.Value))
            continue;
        // A value a hook dropped or replaced is the server's to write (a password's hash).
        const QVariant *written = row.NewValue(value.Field);
        if (!written || !SameFieldValue(*written, value.Value))
            continue;
        guards.append(u'(' + Term(field, sent.OldValues.value(value.Field), values) + QStringLiteral(" OR ")
                      + Term(field, value.Value, values) + u')');
    }
    if (!guards.isEmpty())
        where += QStringLiteral(" AND ") + guards.join(QStringLiteral(" AND "));
    const QSqlQuery query = m_connection.exec(QStringLiteral("UPDATE ") + SqlQuoteName(m_layout.Table)
                                                  + QStringLiteral(" SET ") + assignments.join(QStringLiteral(", "))
                                                  + QStringLiteral(" WHERE ") + where,
                                              values);
    RequireOneRow(query);
}

void RowWriter::Delete(const TDeltaRow &row)
{
    QVariantList values;
    const QString where = Condition(row, values);
    const QSqlQuery query = m_connection.exec(
        QStringLiteral("DELETE FROM ") + SqlQuoteName(m_layout.Table) + QStringLiteral(" WHERE ") + where, values);
    RequireOneRow(query);
}

bool RowWriter::Comparable(int layoutField) const
{
    switch (m_layout.Fields[layoutField].DataType) {
    case ftString:
    case ftMemo:
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftBoolean:
    case ftCurrency:
        return true;
    default:
        return false; // a fraction, a time or bytes may come back from the engine in another form
    }
}

// The column holds the value: a null compares with IS NULL, an amount to four decimals
// (the file engine keeps amounts as doubles).
QString RowWriter::Term(int field, const QVariant &old, QVariantList &values) const
{
    QString column = Column(field);
    if (m_layout.Fields[field].DataType == ftCurrency)
        column = QStringLiteral("ROUND(") + column + QStringLiteral(", 4)");
    if (!old.isValid() || old.isNull())
        return column + QStringLiteral(" IS NULL");
    values.append(Param(field, old));
    return column + QStringLiteral(" = ?");
}

// The row as it was fetched: its key, else all of its values.
QString RowWriter::Condition(const TDeltaRow &row, QVariantList &values) const
{
    if (m_map.FindColumns.isEmpty())
        throw Exception(NoRowColumnsText(m_provider, m_layout.Table));
    QStringList terms;
    for (int field : m_map.FindColumns)
        terms.append(Term(field, row.OldValues.value(m_map.ToDelta[field]), values));
    return terms.join(QStringLiteral(" AND "));
}

void RowWriter::RequireOneRow(const QSqlQuery &query)
{
    const int rows = query.numRowsAffected();
    if (rows == 0)
        throw Exception(RecordNotFoundText());
    if (rows > 1)
        throw Exception(SeveralRecordsText());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TApplyRow, TApplyHooks
// ---------------------------------------------------------------------------------------------

TApplyRow::TApplyRow(TDbConnection &connection, const QString &providerName, const QString &table,
                     const TFieldDefs &fields, TDeltaRow &row)
    : m_connection(connection),
      m_providerName(providerName),
      m_table(table),
      m_fields(fields),
      m_row(row)
{}

int TApplyRow::FieldIndex(const QString &field) const
{
    const int index = m_fields.IndexOf(field);
    if (index < 0)
        throw Exception(SvrText(TSvrText::FieldNotFound, field));
    return index;
}

QVariant TApplyRow::OldValue(const QString &field) const
{
    const int index = FieldIndex(field);
    return m_row.UpdateKind == ukInsert ? QVariant() : m_row.OldValues.value(index);
}

QVariant TApplyRow::Value(const QString &field) const
{
    const QVariant *value = m_row.NewValue(FieldIndex(field));
    return value ? *value : OldValue(field);
}

bool TApplyRow::HasNewValue(const QString &field) const
{
    return m_row.NewValue(FieldIndex(field)) != nullptr;
}

void TApplyRow::SetNewValue(const QString &field, const QVariant &value)
{
    const int index = FieldIndex(field);
    const TFieldDef &def = m_fields[index];
    const QVariant converted = value.isValid() && !value.isNull()
        ? ConvertFieldValue(value, FieldTypeMetaType(def.DataType), def.Name, FieldValueTypeName(value.userType()))
        : QVariant();
    for (TDeltaValue &existing : m_row.NewValues) {
        if (existing.Field == index) {
            existing.Value = converted;
            return;
        }
    }
    m_row.NewValues.append({index, converted});
}

void TApplyHooks::Add(const QString &table, TApplyHook hook)
{
    m_hooks[table.toLower()].append(std::move(hook));
}

void TApplyHooks::AddBeforeRows(const QString &table, TApplyRowsHook hook)
{
    m_beforeRows[table.toLower()].append(std::move(hook));
}

TDelta TSqlProvider::ReadDelta(const TDelta &delta)
{
    return ReadDeltaBy(CurrentLayout(), delta, m_providerName);
}

TApplyResult TSqlProvider::ApplyUpdates(const TDelta &sent, int maxErrors)
{
    const Layout &layout = CurrentLayout();
    if (layout.Table.isEmpty())
        throw Exception(NoTableText(m_providerName));
    const TDelta delta = ReadDeltaBy(layout, sent, m_providerName);
    const DeltaMap map = MapDelta(layout, delta.Fields, m_providerName);
    TApplyResult result;
    if (delta.Rows.isEmpty())
        return result;
    const QList<TApplyHook> hooks = m_hooks ? m_hooks->HooksOf(layout.Table) : QList<TApplyHook>();
    const QList<TApplyRowsHook> beforeRows = m_hooks ? m_hooks->BeforeRowsOf(layout.Table) : QList<TApplyRowsHook>();
    RowWriter writer(m_connection, m_providerName, layout, delta.Fields, map, hooks);
    // One row that no hook touches, and that finds at most one row, is one statement: a
    // transaction of its own. Where writers need no turn, it runs without BEGIN and COMMIT.
    if (delta.Rows.size() == 1 && hooks.isEmpty() && beforeRows.isEmpty()
        && (map.ByKey || delta.Rows[0].UpdateKind == ukInsert) && !m_connection.inTransaction()
        && !m_connection.dialect().queuesWriters()) {
        try {
            if (const TAppliedRow applied = writer.Write(delta.Rows[0]); !applied.Values.isEmpty())
                result.Applied.append(applied);
        } catch (const std::exception &error) {
            result.Errors.append({delta.Rows[0].RowId, delta.Rows[0].UpdateKind, ErrorText(error)});
        }
        result.ErrorCount = int(result.Errors.size());
        return result;
    }
    // Going on after an error (only to report the later rows' errors) needs each row undone
    // on its own.
    const bool eachRowOnItsOwn = maxErrors != 0;
    TDbTransaction transaction(m_connection);
    if (!beforeRows.isEmpty()) {
        std::vector<TDeltaRow> copies(delta.Rows.cbegin(), delta.Rows.cend());
        std::vector<TApplyRow> rows;
        rows.reserve(copies.size());
        for (TDeltaRow &copy : copies)
            rows.emplace_back(m_connection, m_providerName, layout.Table, delta.Fields, copy);
        for (const TApplyRowsHook &hook : beforeRows)
            hook(rows);
    }
    for (const TDeltaRow &row : delta.Rows) {
        // A savepoint around the row, so that a refused row's statements are undone and the rows
        // after it still run (and report their own errors).
        std::optional<TDbSavepoint> savepoint;
        if (eachRowOnItsOwn)
            savepoint.emplace(m_connection);
        try {
            const TAppliedRow applied = writer.Write(row);
            if (savepoint)
                savepoint->release();
            if (!applied.Values.isEmpty())
                result.Applied.append(applied);
        } catch (const std::exception &error) {
            if (savepoint)
                savepoint->undo();
            result.Errors.append({row.RowId, row.UpdateKind, ErrorText(error)});
            if (maxErrors >= 0 && result.Errors.size() > maxErrors)
                break;
        }
    }
    result.ErrorCount = int(result.Errors.size());
    if (result.ErrorCount > 0) {
        transaction.rollback();
        result.Applied.clear();
        return result;
    }
    transaction.commit();
    return result;
}
