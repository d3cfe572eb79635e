/*
 * Serves and changes tables held in memory in place of a real provider. GetRecords sends a table
 * out as a packet. ApplyUpdates works through a delta on a copy of the table, asking Refused and
 * FindRow about each row, and keeps the copy if no row failed. Tests register tables, refusals and
 * numberings beforehand, and read the call counters and LastDelta afterwards.
 */
#include "support/FakeProvider.h"

#include "core/Pellix11.h"
#include "data/FieldValue.h"

void FakeProvider::SetTable(const QString &providerName, const TFieldDefs &fields, const QList<QVariantList> &rows)
{
    // A table already stored under the name is replaced; refusals and numberings for it stay in
    // force.
    m_tables.insert(providerName.toLower(), Table{fields, rows});
}

QList<QVariantList> FakeProvider::Rows(const QString &providerName) const
{
    // An unknown name gives an empty list here, whereas GetRecords and ApplyUpdates throw through
    // TableFor.
    return m_tables.value(providerName.toLower()).Rows;
}

void FakeProvider::RefuseRow(const QString &providerName, const QString &fieldName, const QVariant &value,
                             const QString &message)
{
    m_refusals.append({providerName, fieldName, value, message});
}

void FakeProvider::NumberNewRows(const QString &providerName, const QString &fieldName, std::function<QVariant()> next)
{
    // One numbering is kept per provider, so a second call replaces the first.
    m_numberings.insert(providerName.toLower(), {fieldName, std::move(next)});
}

FakeProvider::Table &FakeProvider::TableFor(const QString &providerName)
{
    const auto it = m_tables.find(providerName.toLower());
    if (it == m_tables.end())
        throw Exception(QStringLiteral("Provider '%1' not found").arg(providerName));
    return *it;
}

TDataPacket FakeProvider::GetRecords(const QString &providerName)
{
    // Counted before the lookup, so a call for an unknown provider counts too.
    ++GetRecordsCalls;
    const Table &table = TableFor(providerName);
    TDataPacket packet;
    packet.Fields = table.Fields;
    packet.Rows = table.Rows;
    return TDataPacket::FromJson(packet.ToJson());
}

QString FakeProvider::Refused(const QString &providerName, const Table &table, const TDeltaRow &row) const
{
    for (const Refusal &refusal : m_refusals) {
        const int column = table.Fields.IndexOf(refusal.Field);
        if (column < 0 || refusal.Provider.compare(providerName, Qt::CaseInsensitive) != 0)
            continue;
        // The new or the original value is enough. With Name "Ali" refused, renaming Ali fails,
        // and so does renaming another owner to Ali. The first matching refusal supplies the
        // message.
        const QVariant *newValue = row.NewValue(column);
        if ((newValue && SameFieldValue(*newValue, refusal.Value))
            || SameFieldValue(row.OldValues.value(column), refusal.Value))
            return refusal.Message;
    }
    return QString();
}

int FakeProvider::FindRow(const Table &table, const QVariantList &oldValues)
{
    QList<int> columns;
    for (int i = 0; i < table.Fields.Count(); ++i) {
        if (table.Fields[i].ProviderFlags & pfInKey)
            columns.append(i);
    }
    // Without key fields the whole original row has to match.
    if (columns.isEmpty()) {
        for (int i = 0; i < table.Fields.Count(); ++i)
            columns.append(i);
    }
    int found = -1;
    for (int r = 0; r < table.Rows.size(); ++r) {
        bool match = true;
        for (int c : columns)
            match = match && SameFieldValue(table.Rows[r][c], oldValues.value(c));
        // Two matches give -1 just as none does, so ApplyUpdates reports an ambiguous row as not
        // found and does not change an arbitrary one.
        if (match && found >= 0)
            return -1; // more than one row
        if (match)
            found = r;
    }
    return found;
}

TAppliedRow FakeProvider::Insert(Table &table, const TDeltaRow &row)
{
    // Columns the delta does not mention stay invalid, which stands for null.
    QVariantList values(table.Fields.Count());
    for (const TDeltaValue &value : row.NewValues)
        values[value.Field] = value.Value;
    TAppliedRow applied{row.RowId, {}};
    for (int c = 0; c < table.Fields.Count(); ++c) {
        if (!table.Fields[c].IsAutoIncrement() || values[c].isValid())
            continue;
        // One above the highest value present, starting at 1: keys 1, 2 and 4 give 5, and an empty
        // table gives 1. The table is the working copy, so rows inserted earlier in the same delta
        // count as well.
        int next = 1;
        for (const QVariantList &existing : table.Rows)
            next = std::max(next, existing[c].toInt() + 1);
        values[c] = next;
        applied.Values.append({c, next});
    }
    table.Rows.append(values);
    return applied;
}

TApplyResult FakeProvider::ApplyUpdates(const QString &providerName, const TDelta &sent, int maxErrors)
{
    ++ApplyCalls;
    const TDelta delta = TDelta::FromJson(sent.ToJson());
    // Stored before the checks, so a test can look at a delta that was then rejected.
    LastDelta = delta;
    Table &stored = TableFor(providerName);
    if (!(delta.Fields == stored.Fields))
        throw Exception(QStringLiteral("The delta's fields differ from provider '%1'").arg(providerName));
    Table table = stored; // the transaction
    TApplyResult result;
    for (const TDeltaRow &row : delta.Rows) {
        QString error = Refused(providerName, table, row);
        const int found = row.UpdateKind == ukInsert ? -1 : FindRow(table, row.OldValues);
        // A refusal's message takes precedence over this one. Inserts are exempt because they have
        // no stored row to find.
        if (error.isEmpty() && row.UpdateKind != ukInsert && found < 0)
            error = QStringLiteral("Record not found or changed by another user");
        if (!error.isEmpty()) {
            result.Errors.append({row.RowId, row.UpdateKind, error});
            // With maxErrors 0 the first error ends the loop, with 2 the third does, and a
            // negative value lets each row be tried.
            if (maxErrors >= 0 && result.Errors.size() > maxErrors)
                break;
            continue;
        }
        if (row.UpdateKind == ukInsert) {
            TAppliedRow applied = Insert(table, row);
            if (const auto numbering = m_numberings.constFind(providerName.toLower());
                numbering != m_numberings.cend()) {
                const int field = table.Fields.IndexOf(numbering->Field);
                const QVariant number = numbering->Next();
                // Insert has just appended the row, so back() is the new one. The number
                // overwrites what the client sent.
                table.Rows.back()[field] = number;
                applied.Values.append({field, number});
            }
            result.Applied.append(applied);
        } else if (row.UpdateKind == ukModify) {
            for (const TDeltaValue &value : row.NewValues)
                table.Rows[found][value.Field] = value.Value;
        } else {
            table.Rows.removeAt(found);
        }
    }
    result.ErrorCount = int(result.Errors.size());
    // One failed row undoes the whole delta, so the answer must not list rows as applied that were
    // never stored.
    if (result.ErrorCount > 0)
        result.Applied.clear(); // rolled back
    else
        stored = table;
    return TApplyResult::FromJson(result.ToJson(delta.Fields), delta.Fields);
}
