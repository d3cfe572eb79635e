/*
 * Reads and writes the values of rows. A data field's value sits in a column at the record's slot;
 * calculated and lookup values sit in the record's Calc list, filled on first read and kept while
 * CalcValid holds. Reads by field go to the active record, which an ActiveOverride can replace for
 * a while. Writes go to the pending record m_edit, then recompute its Calc list and tell observers
 * what changed.
 */
#include "data/DataSet.h"

#include "core/Error_Kinds.h"
#include "core/Exception.h"
#include "core/Scoped_Value.h"
#include "core/Server_Texts.h"
#include "data/DataColumn_p.h"
#include "data/DataSet_p.h"
#include "data/FieldValue.h"

#include <algorithm>

// ---- Values -------------------------------------------------------------------------------------

TRecord *TDataSet::RowRecord(int row) const
{
    // The row being edited is read from the pending record, so it shows values not yet stored. For
    // other rows the index must lie within m_view.
    if (row == m_cur && m_state == dsEdit)
        return m_edit.get();
    return m_view[row].Record;
}

TRecord *TDataSet::RecordById(quint64 id) const
{
    return m_byId.value(id, nullptr);
}

// Ids and slots are given up while the record is still alive. m_view keeps raw pointers to the
// removed records, so the caller must rebuild it before it is read again.
void TDataSet::RemoveRecords(const std::function<bool(const TRecord &)> &drop)
{
    const auto end = std::remove_if(m_rows.begin(), m_rows.end(), [&](const std::shared_ptr<TRecord> &record) {
        if (!drop(*record))
            return false;
        m_byId.remove(record->Id);
        FreeSlot(record->Slot);
        return true;
    });
    m_rows.erase(end, m_rows.end());
}

QVariant TDataSet::FieldValue(const TField &field) const
{
    TRecord *record = ActiveRecord();
    return record && field.m_slot >= 0 ? RecordValue(record, &field) : QVariant();
}

// The field's m_slot means two things: a column index for a data field, and an index into Calc for
// the other kinds.
QVariant TDataSet::RecordValue(TRecord *record, const TField *field) const
{
    if (field->FieldKind() == fkData)
        return m_columns[size_t(field->m_slot)].Value(record->Slot);
    EnsureCalc(record);
    return record->Calc.value(field->m_slot);
}

bool TDataSet::FieldIsNull(const TField &field) const
{
    TRecord *record = ActiveRecord();
    if (!record || field.m_slot < 0)
        return true;
    if (field.m_kind == fkData)
        return m_columns[size_t(field.m_slot)].IsNull(record->Slot);
    return !RecordValue(record, &field).isValid();
}

QVariant TDataSet::RowValue(const TRecord *record, int column) const
{
    return m_columns[size_t(column)].Value(record->Slot);
}

QVariantList TDataSet::RowValues(const TRecord *record) const
{
    QVariantList values;
    values.reserve(qsizetype(m_columns.size()));
    for (const TDataColumn &column : m_columns)
        values.append(column.Value(record->Slot));
    return values;
}

void TDataSet::SetRowValue(TRecord *record, int column, const QVariant &value)
{
    m_columns[size_t(column)].SetValue(record->Slot, value);
}

// Columns beyond the end of the list become null: with three columns, a list holding just 7 writes
// 7, null, null. Surplus values are ignored.
void TDataSet::SetRowValues(TRecord *record, const QVariantList &values)
{
    static const QVariant null;
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_columns[i].SetValue(record->Slot, qsizetype(i) < values.size() ? values[qsizetype(i)] : null);
}

// Gives the value from before the changes. For a pending edit it looks at the stored row behind
// it: an unmodified one still has the old value in its column, a changed one keeps it in Original.
// An inserted row has no old value and answers null.
QVariant TDataSet::OldFieldValue(const TField &field) const
{
    if (field.FieldKind() != fkData || field.m_slot < 0)
        return FieldValue(field);
    const TRecord *record = ActiveRecord();
    if (record && record->Status != usInserted && record == m_edit.get())
        record = CurrentRecord(); // the stored row behind the pending edit
    if (!record || record->Status == usInserted)
        return QVariant();
    return record->Status == usUnmodified ? RowValue(record, field.m_slot) : record->Original.value(field.m_slot);
}

void TDataSet::EnsureCalc(TRecord *record) const
{
    if (m_calcCount > 0 && !record->CalcValid)
        ComputeCalc(record);
}

void TDataSet::ComputeCalc(TRecord *record) const
{
    record->Calc = QVariantList(m_calcCount);
    // Marked valid before the work is done, so that reading a calculated field inside OnCalcFields
    // returns what is there so far instead of starting ComputeCalc again. A throw takes the mark
    // back, and the next read tries once more.
    record->CalcValid = true;
    ActiveOverride row(*this, record); // tracks the row again after the state is put back
    ScopedValue<TDataSetState> state(const_cast<TDataSetState &>(m_state), dsCalcFields);
    try {
        // Lookup fields are filled first, so OnCalcFields can use their values.
        for (TField *field : m_fields) {
            if (field->FieldKind() == fkLookup)
                record->Calc[field->m_slot] = LookupFieldValue(*field);
        }
        if (OnCalcFields)
            OnCalcFields(const_cast<TDataSet &>(*this));
    } catch (...) {
        record->CalcValid = false;
        throw;
    }
}

QVariant TDataSet::LookupFieldValue(const TField &field) const
{
    TDataSet *lookup = field.LookupDataSet();
    if (!lookup || !lookup->Active())
        return QVariant();
    QVariantList keys;
    const QList<TField *> keyFields = FieldList(field.KeyFields());
    if (keyFields.isEmpty())
        return QVariant();
    // The keys are read from the active row, which ComputeCalc has set to the record it works on.
    // One null key makes the result null without a search.
    for (TField *key : keyFields) {
        const QVariant value = key->AsVariant();
        if (!value.isValid())
            return QVariant();
        keys.append(value);
    }
    return lookup->Lookup(field.LookupKeyFields(), keys.size() == 1 ? keys.first() : QVariant(keys),
                          field.LookupResultField());
}

void TDataSet::SetFieldValue(TField &field, const QVariant &value)
{
    CheckActive();
    // While calculated fields are computed, a write goes straight into the Calc list of the
    // overriding record. It needs no edit mode and raises no change events.
    if (m_state == dsCalcFields) {
        if (field.FieldKind() != fkCalculated)
            throw EProgramError(QStringLiteral("Field '%1' cannot be modified").arg(field.FieldName()));
        m_override->Calc[field.m_slot] = value;
        return;
    }
    if (!IsEditing(m_state))
        throw EProgramError(QStringLiteral("Dataset not in edit or insert mode"));
    if (field.ReadOnly() || field.FieldKind() == fkCalculated)
        throw EProgramError(QStringLiteral("Field '%1' cannot be modified").arg(field.FieldName()));
    if (field.FieldKind() == fkLookup) {
        SetLookupValue(field, value);
        return;
    }
    // OnValidate runs with the new value already in place, so the handler can read it from the
    // field. It rejects the value by throwing, and the old one is then put back.
    const QVariant old = RowValue(m_edit.get(), field.m_slot);
    SetRowValue(m_edit.get(), field.m_slot, value);
    if (field.OnValidate) {
        try {
            field.OnValidate(field);
        } catch (...) {
            SetRowValue(m_edit.get(), field.m_slot, old);
            throw;
        }
    }
    m_modified = true;
    RecalcEdit(field);
    if (field.OnChange)
        field.OnChange(field);
}

// A lookup value is not stored itself. The search runs in reverse, from result to key: if the
// chosen text belongs to key 12, the key field is set to 12. A null value leaves keyValues empty,
// which sets the key fields to null.
void TDataSet::SetLookupValue(TField &field, const QVariant &value)
{
    const QList<TField *> keys = FieldList(field.KeyFields());
    QVariantList keyValues;
    if (value.isValid()) {
        TDataSet *lookup = field.LookupDataSet();
        const QVariant found = lookup && lookup->Active()
            ? lookup->Lookup(field.LookupResultField(), value, field.LookupKeyFields())
            : QVariant();
        if (!found.isValid())
            throw Exception(SvrText(TSvrText::ValueNotValidForField, value.toString(), field.FieldName()));
        keyValues = keys.size() == 1 ? QVariantList{found} : found.toList();
    }
    for (int i = 0; i < keys.size(); ++i)
        keys[i]->SetAsVariant(keyValues.value(i));
}

void TDataSet::RecalcEdit(TField &changed)
{
    // Copied before ComputeCalc replaces the list, so the loop below can report just the derived
    // fields that differ: a total going from 20 to 30 is announced, an unchanged lookup name is
    // not.
    const QVariantList before = m_edit->Calc;
    if (m_calcCount > 0)
        ComputeCalc(m_edit.get());
    if (m_quietFieldChanges)
        return;
    Notify([&](TDataSetObserver *o) { o->RecordChanged(*this, &changed); });
    for (TField *field : std::as_const(m_fields)) {
        if (field->FieldKind() != fkData
            && !SameFieldValue(before.value(field->m_slot), m_edit->Calc.value(field->m_slot)))
            Notify([&](TDataSetObserver *o) { o->RecordChanged(*this, field); });
    }
}
