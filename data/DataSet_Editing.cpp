#include "data/DataSet.h"

#include "core/Common_Types_Services.h"
#include "core/Error_Kinds.h"
#include "core/Exception.h"
#include "core/Scoped_Value.h"
#include "core/Server_Texts.h"
#include "data/DataColumn_p.h"
#include "data/DataSetFilter_p.h"
#include "data/DataSetIndex_p.h"
#include "data/Fields.h"
#include "data/FieldValue.h"
#include "data/PacketColumns_p.h"
#include "data/Record_p.h"

#include <algorithm>

namespace {

QStringList SplitNames(const QString &names)
{
    QStringList out;
    for (const QString &name : names.split(QLatin1Char(';'))) {
        if (!name.trimmed().isEmpty())
            out.append(name.trimmed());
    }
    return out;
}

bool IsEditing(TDataSetState state)
{
    return state == dsEdit || state == dsInsert;
}

} // namespace

// Makes a row the one the fields read for the life of the object, then puts back the one before.
class TDataSet::ActiveOverride
{
public:
    ActiveOverride(const TDataSet &dataSet, TRecord *record) : m_dataSet(dataSet), m_saved(dataSet.m_override)
    {
        dataSet.m_override = record;
        dataSet.TrackActive();
    }
    ~ActiveOverride()
    {
        m_dataSet.m_override = m_saved;
        m_dataSet.TrackActive();
    }
    ActiveOverride(const ActiveOverride &) = delete;
    ActiveOverride &operator=(const ActiveOverride &) = delete;

private:
    const TDataSet &m_dataSet;
    TRecord *m_saved;
};

void TDataSet::TrackActive() const
{
    const TRecord *record = ActiveRecord();
    m_activeSlot = record ? record->Slot : -1;
    TrackQuiet();
}

void TDataSet::TrackQuiet() const
{
    m_quietState = m_state == dsBrowse && !m_override && m_calcCount == 0
        && (m_observers.isEmpty() || m_disableCount > 0);
}

template <typename Fn>
void TDataSet::Notify(Fn fn, bool always)
{
    if (m_observers.isEmpty() || (m_disableCount > 0 && !always))
        return;
    const QList<TDataSetObserver *> observers = m_observers;
    for (TDataSetObserver *observer : observers) {
        if (m_observers.contains(observer))
            fn(observer);
    }
}

TDataSet::TDataSet() = default;

TDataSet::~TDataSet()
{
    const QList<TDataSetObserver *> observers = m_observers;
    for (TDataSetObserver *observer : observers) {
        if (m_observers.contains(observer))
            observer->DataSetDestroyed(*this);
    }
    m_state = dsInactive;
    const QList<TField *> fields = m_fields;
    m_fields.clear();
    for (TField *field : fields) {
        field->m_dataSet = nullptr;
        delete field;
    }
}

// ---- Fields -----------------------------------------------------------------------------------

TField *TDataSet::FindField(const QString &name) const
{
    for (TField *field : m_fields) {
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field;
    }
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &name) const
{
    TField *field = FindField(name);
    if (!field)
        throw EProgramError(QStringLiteral("Field '%1' not found").arg(name));
    return field;
}

void TDataSet::AddField(TField *field)
{
    if (Active())
        throw EProgramError(QStringLiteral("Cannot perform this operation on an open dataset"));
    if (!field->FieldName().isEmpty() && FindField(field->FieldName()))
        throw EProgramError(QStringLiteral("Duplicate field name '%1'").arg(field->FieldName()));
    m_fields.append(field);
    field->m_dataSet = this;
    ForgetKeyFields();
}

void TDataSet::RemoveField(TField *field)
{
    DropIndexes();
    ForgetKeyFields();
    m_fields.removeOne(field);
    m_indexFields.removeAll(field);
    field->m_dataSet = nullptr;
}

void TDataSet::NotifyLayoutChanged()
{
    if (Active())
        Notify([this](TDataSetObserver *o) { o->LayoutChanged(*this); });
}

const QList<TField *> &TDataSet::KeyFieldList(const QString &names) const
{
    if (!m_keyFieldNames || *m_keyFieldNames != names) {
        m_keyFields = FieldList(names); // raises for an unknown name, keeping nothing
        m_keyFieldNames = names;
    }
    return m_keyFields;
}

QList<TField *> TDataSet::FieldList(const QString &names) const
{
    QList<TField *> fields;
    for (const QString &name : SplitNames(names))
        fields.append(FieldByName(name));
    return fields;
}

void TDataSet::BindFields()
{
    ForgetKeyFields();
    m_calcCount = 0;
    for (TField *field : std::as_const(m_fields)) {
        if (field->FieldKind() != fkData) {
            field->m_slot = m_calcCount++;
            continue;
        }
        const int def = m_fieldDefs.IndexOf(field->FieldName());
        if (def < 0)
            throw EProgramError(QStringLiteral("Field '%1' not found").arg(field->FieldName()));
        const TFieldType type = m_fieldDefs[def].DataType;
        if (FieldTypeMetaType(type) != FieldTypeMetaType(field->DataType())) {
            throw EProgramError(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                                    .arg(field->FieldName(), FieldTypeName(field->DataType()), FieldTypeName(type)));
        }
        field->m_slot = def;
    }
    for (int i = 0; i < m_fieldDefs.Count(); ++i) {
        const TFieldDef &def = m_fieldDefs[i];
        const TField *existing = FindField(def.Name);
        if (existing && existing->FieldKind() == fkData)
            continue;
        if (existing)
            throw EProgramError(QStringLiteral("Duplicate field name '%1'").arg(def.Name));
        TField *field = CreateField(def.DataType);
        if (!field)
            throw EProgramError(QStringLiteral("Field '%1' is of an unknown type").arg(def.Name));
        field->m_fieldName = def.Name;
        field->m_size = def.Size;
        field->m_required = def.Required;
        field->m_readOnly = def.ReadOnly;
        field->m_defaultField = true;
        field->m_slot = i;
        field->m_dataSet = this;
        m_fields.append(field);
    }
    TrackQuiet();
}

void TDataSet::UnbindFields()
{
    const QList<TField *> fields = m_fields;
    for (TField *field : fields) {
        field->m_slot = -1;
        field->m_storage = nullptr;
        field->m_activeSlot = nullptr;
        if (field->m_defaultField) {
            RemoveField(field);
            delete field;
        }
    }
    m_calcCount = 0;
    TrackQuiet();
    m_indexFields.clear();
    m_filterExpr.reset();
    DropIndexes();
}

// ---- Values -------------------------------------------------------------------------------------

TRecord *TDataSet::RowRecord(int row) const
{
    if (row == m_cur && m_state == dsEdit)
        return m_edit.get();
    return m_view[row].Record;
}

TRecord *TDataSet::RecordById(quint64 id) const
{
    return m_byId.value(id, nullptr);
}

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

void TDataSet::SetRowValues(TRecord *record, const QVariantList &values)
{
    static const QVariant null;
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_columns[i].SetValue(record->Slot, qsizetype(i) < values.size() ? values[qsizetype(i)] : null);
}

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
    record->CalcValid = true;
    ActiveOverride row(*this, record); // tracks the row again after the state is put back
    ScopedValue<TDataSetState> state(const_cast<TDataSetState &>(m_state), dsCalcFields);
    try {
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

// ---- Opening ------------------------------------------------------------------------------------

void TDataSet::RaiseClosed()
{
    throw EProgramError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::Open()
{
    if (Active())
        return;
    Fire(BeforeOpen);
    TPacketColumns rows;
    OpenData(rows);
    BindAndLoad(std::move(rows));
    m_cur = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    TrackActive();
    Notify([this](TDataSetObserver *o) { o->ActiveChanged(*this); }, true);
    Fire(AfterOpen);
    if (!IsEmpty())
        Fire(AfterScroll);
}

void TDataSet::BindAndLoad(TPacketColumns &&rows)
{
    try {
        m_fieldDefs = rows.FieldDefs();
        BindFields();
        LoadColumns(std::move(rows));
        m_state = dsBrowse;
        CompileView();
        RebuildView();
    } catch (...) {
        m_state = dsInactive;
        ClearRows();
        UnbindFields();
        throw;
    }
}

void TDataSet::Close()
{
    if (!Active())
        return;
    Fire(BeforeClose);
    m_state = dsInactive;
    m_modified = false;
    ClearRows();
    Notify([this](TDataSetObserver *o) { o->ActiveChanged(*this); }, true);
    UnbindFields();
    Fire(AfterClose);
}

void TDataSet::ClearRows()
{
    DropIndexes();
    m_edit.reset();
    m_view.clear();
    m_byId.clear();
    m_rows.clear();
    m_columns.clear();
    BindStorage();
    m_slotCount = 0;
    m_freeSlots.clear();
    m_cur = -1;
    m_bof = m_eof = true;
    TrackActive();
    NoteRowsChange(TRowsChange::Reset);
}

void TDataSet::NoteRowsChange(TRowsChange::TKind kind, int row, int to, quint64 id)
{
    ++m_rowsVersion;
    m_rowsChange = {kind, row, to, id ? BookmarkOf(id) : TBookmark()};
}

void TDataSet::BindStorage()
{
    for (TField *field : std::as_const(m_fields)) {
        const bool bound = field->m_kind == fkData && field->m_slot >= 0 && size_t(field->m_slot) < m_columns.size();
        field->m_storage = bound ? &m_columns[size_t(field->m_slot)].Storage() : nullptr;
        field->m_activeSlot = bound ? &m_activeSlot : nullptr;
    }
}

std::shared_ptr<TRecord> TDataSet::NewRecord(const QVariantList &values)
{
    auto record = std::make_shared<TRecord>();
    record->Id = m_nextId++;
    record->Slot = NewSlot();
    SetRowValues(record.get(), values);
    return record;
}

// A slot of null values: one a record gave up, or a new one at the end of every column.
int TDataSet::NewSlot()
{
    if (!m_freeSlots.empty()) {
        const int slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        return slot;
    }
    for (TDataColumn &column : m_columns)
        column.Append();
    return m_slotCount++;
}

void TDataSet::FreeSlot(int slot)
{
    for (TDataColumn &column : m_columns)
        column.SetValue(slot, QVariant());
    m_freeSlots.push_back(slot);
}

void TDataSet::DropEdit()
{
    if (m_edit && RecordById(m_edit->Id) != m_edit.get())
        FreeSlot(m_edit->Slot);
    m_edit.reset();
}

void TDataSet::LoadColumns(TPacketColumns &&rows)
{
    rows.Check();
    ClearRows();
    const int count = rows.RowCount();
    // The fetched rows are slots 0 to count - 1 of the columns the packet was read into.
    m_columns = std::move(rows.Columns());
    m_slotCount = count;
    BindStorage();
    m_rows.reserve(size_t(count));
    m_byId.reserve(count);
    // The fetched rows' records share one block, in their order: a walk over the rows then reads
    // them in sequence instead of from scattered allocations.
    const auto block = std::make_shared<TRecord[]>(size_t(count));
    for (int i = 0; i < count; ++i) {
        std::shared_ptr<TRecord> record(block, &block[i]);
        record->Id = m_nextId++;
        record->Slot = i;
        m_byId.insert(record->Id, record.get());
        m_rows.push_back(std::move(record));
    }
    for (TPacketChange &change : rows.ChangeLog()) {
        TRecord &record = *m_rows[change.Row];
        record.Status = change.Status;
        record.Original = change.Status == usInserted ? QVariantList() : std::move(change.Original);
        record.ChangeSeq = m_nextSeq++;
    }
}

TDataPacket TDataSet::PacketWithChanges() const
{
    TDataPacket packet;
    packet.Fields = m_fieldDefs;
    std::vector<std::pair<quint64, TPacketChange>> changes;
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const TRecord &record = *m_rows[i];
        packet.Rows.append(RowValues(&record));
        if (record.Status != usUnmodified)
            changes.push_back({record.ChangeSeq, {i, record.Status, record.Original}});
    }
    std::sort(changes.begin(), changes.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &change : changes)
        packet.Changes.append(change.second);
    return packet;
}

// ---- View: filter and sort order ----------------------------------------------------------------

void TDataSet::CompileView()
{
    QList<TField *> index = FieldList(m_indexFieldNames);
    std::unique_ptr<TFilterExpression> filter;
    if (m_filtered && !m_filter.trimmed().isEmpty())
        filter = TFilterExpression::Parse(m_filter, *this);
    m_indexFields = index;
    m_filterExpr = std::move(filter);
}

bool TDataSet::Accepts(TRecord *record) const
{
    if (record->Status == usDeleted)
        return false;
    if (!m_filtered)
        return true;
    if (m_filterExpr && !m_filterExpr->Matches([&](const TField *field) { return RecordValue(record, field); }))
        return false;
    if (!OnFilterRecord)
        return true;
    ActiveOverride row(*this, record);
    bool accept = true;
    OnFilterRecord(const_cast<TDataSet &>(*this), accept);
    return accept;
}

bool TDataSet::Less(TRecord *a, TRecord *b) const
{
    for (const TField *field : m_indexFields) {
        const int c = field->FieldKind() == fkData
            ? m_columns[size_t(field->m_slot)].Compare(a->Slot, b->Slot, true)
            : CompareFieldValues(RecordValue(a, field), RecordValue(b, field), true);
        if (c != 0)
            return c < 0;
    }
    return false;
}

TDataSet::TShownRow TDataSet::Shown(TRecord *record)
{
    return {record, record->Slot};
}

void TDataSet::Reslot(int row)
{
    TShownRow &shown = m_view[size_t(row)];
    shown.Slot = shown.Record->Slot;
}

void TDataSet::RebuildView()
{
    DropIndexes();
    m_view.clear();
    m_view.reserve(m_rows.size());
    for (const auto &record : m_rows) {
        if (Accepts(record.get()))
            m_view.push_back(Shown(record.get()));
    }
    if (m_indexFields.size() == 1 && m_indexFields[0]->FieldKind() == fkData) {
        m_columns[size_t(m_indexFields[0]->m_slot)].StableSort(
            m_view.begin(), m_view.end(), [](const TShownRow &row) { return row.Slot; }, true);
    } else if (!m_indexFields.isEmpty()) {
        std::stable_sort(m_view.begin(), m_view.end(),
                         [this](const TShownRow &a, const TShownRow &b) { return Less(a.Record, b.Record); });
    }
    TrackActive();
}

int TDataSet::ViewIndexOf(const TRecord *record) const
{
    const auto it = std::find_if(m_view.begin(), m_view.end(),
                                 [record](const TShownRow &row) { return row.Record == record; });
    return it == m_view.end() ? -1 : int(it - m_view.begin());
}

void TDataSet::RowsChanged(quint64 keepId, TRowsChange::TKind kind)
{
    const int oldRow = m_cur;
    for (const auto &record : m_rows)
        record->CalcValid = false;
    RebuildView();
    const int kept = keepId ? ViewIndexOf(RecordById(keepId)) : -1;
    m_cur = kept >= 0 ? kept : std::min(std::max(oldRow, 0), int(m_view.size()) - 1);
    m_bof = m_view.empty() || m_cur == 0;
    m_eof = m_view.empty();
    TrackActive();
    NoteRowsChange(kind);
    Notify([this](TDataSetObserver *o) { o->DataSetChanged(*this); });
}

void TDataSet::SetFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    if (!Active() || !m_filtered) {
        m_filter = filter;
        return;
    }
    CheckBrowseMode();
    const QString old = m_filter;
    m_filter = filter;
    try {
        CompileView();
    } catch (...) {
        m_filter = old;
        throw;
    }
    m_cur = -1;
    RowsChanged(0);
}

void TDataSet::SetFiltered(bool filtered)
{
    if (filtered == m_filtered)
        return;
    if (!Active()) {
        m_filtered = filtered;
        return;
    }
    CheckBrowseMode();
    m_filtered = filtered;
    try {
        CompileView();
    } catch (...) {
        m_filtered = !filtered;
        throw;
    }
    m_cur = -1;
    RowsChanged(0);
}

void TDataSet::SetIndexFieldNames(const QString &names)
{
    if (!Active()) {
        m_indexFieldNames = names;
        return;
    }
    CheckBrowseMode();
    const QList<TField *> fields = FieldList(names); // raises for an unknown name
    m_indexFieldNames = names;
    m_indexFields = fields;
    const TRecord *current = CurrentRecord();
    RowsChanged(current ? current->Id : 0, TRowsChange::Sorted);
}

// ---- Moving ---------------------------------------------------------------------------------------

void TDataSet::ScrollTo(int row, bool bof, bool eof)
{
    Fire(BeforeScroll);
    const int old = m_cur;
    m_cur = row;
    m_bof = bof;
    m_eof = eof;
    TrackActive();
    if (old != m_cur) {
        TRecord *record = m_calcCount > 0 ? CurrentRecord() : nullptr;
        if (record)
            record->CalcValid = false;
        Notify([&](TDataSetObserver *o) { o->Scrolled(*this, m_cur - old); });
    }
    Fire(AfterScroll);
}

void TDataSet::First()
{
    CheckActive();
    CheckBrowseMode();
    ScrollTo(m_view.empty() ? -1 : 0, true, m_view.empty());
}

void TDataSet::Last()
{
    CheckActive();
    CheckBrowseMode();
    ScrollTo(int(m_view.size()) - 1, m_view.empty(), true);
}

int TDataSet::MoveBy(int distance)
{
    if (StepQuietly(distance))
        return distance;
    CheckActive();
    if (IsEditing(m_state))
        CheckBrowseMode();
    const int count = int(m_view.size());
    if (count == 0) {
        ScrollTo(-1, true, true);
        return 0;
    }
    if (distance == 0)
        return 0;
    int target = m_cur;
    bool bof = false;
    bool eof = false;
    if (distance > 0) {
        const qint64 wanted = qint64(m_cur) + distance;
        target = int(std::min<qint64>(wanted, count - 1));
        eof = wanted > count - 1;
    } else {
        const qint64 wanted = qint64(m_cur) + distance;
        target = int(std::max<qint64>(wanted, 0));
        bof = wanted < 0;
    }
    const int moved = target - m_cur;
    ScrollTo(target, bof, eof);
    return moved;
}

int TDataSet::RecNo() const
{
    return Active() && m_cur >= 0 ? m_cur + 1 : 0;
}

void TDataSet::SetRecNo(int recNo)
{
    CheckActive();
    CheckBrowseMode();
    if (recNo < 1 || recNo > int(m_view.size()))
        return;
    ScrollTo(recNo - 1, false, false);
}

int TDataSet::RecordCount() const
{
    return int(m_view.size()) - (m_state == dsInsert ? 1 : 0);
}

TBookmark TDataSet::GetBookmark() const
{
    const TRecord *record = m_state == dsInsert ? m_edit.get() : CurrentRecord();
    return Active() && record ? TBookmark(this, record->Id) : TBookmark();
}

bool TDataSet::BookmarkValid(const TBookmark &bookmark) const
{
    if (bookmark.m_owner != this || !Active())
        return false;
    const TRecord *record = RecordById(bookmark.m_id);
    return record && ViewIndexOf(record) >= 0;
}

void TDataSet::GotoBookmark(const TBookmark &bookmark)
{
    CheckActive();
    CheckBrowseMode();
    const int row = bookmark.m_owner == this ? ViewIndexOf(RecordById(bookmark.m_id)) : -1;
    if (row < 0)
        throw EProgramError(QStringLiteral("Record not found"));
    ScrollTo(row, false, false);
}

std::span<const QVariant> TDataSet::LocateValues(const QList<TField *> &fields, const QVariant &values,
                                                 TKeyValues &converted) const
{
    const int type = values.userType();
    if (fields.size() == 1 && (!values.isValid() || type == FieldTypeMetaType(fields[0]->DataType())))
        return std::span<const QVariant>(&values, 1); // one value, null or of its field's type
    const bool many = type == QMetaType::QVariantList;
    const QVariantList list = many ? values.toList() : QVariantList();
    const std::span<const QVariant> given = many ? std::span<const QVariant>(list.constData(), size_t(list.size()))
                                                 : std::span<const QVariant>(&values, 1);
    if (qsizetype(given.size()) != fields.size())
        throw EProgramError(QStringLiteral("%1 values given for %2 fields").arg(given.size()).arg(fields.size()));
    converted.clear();
    for (int i = 0; i < fields.size(); ++i) {
        const TField *field = fields[i];
        const QVariant &value = given[size_t(i)];
        const int metaType = FieldTypeMetaType(field->DataType());
        if (!value.isValid() || value.userType() == metaType)
            converted.append(value); // null, or of the field's type already: nothing to convert
        else
            converted.append(
                ConvertFieldValue(value, metaType, field->FieldName(), FieldValueTypeName(value.userType())));
    }
    return converted;
}

// Locates on a field set: the first one scans, the second builds an index over the rows shown,
// and later ones look up in it until the rows shown or their values change (DropIndexes,
// KeepIndexesAfterEdit). A partial key, a calculated or lookup field and the rows during an
// insert are always scanned.
TDataSetIndex *TDataSet::IndexFor(const QList<TField *> &fields, TLocateOptions options) const
{
    if ((options & loPartialKey) || m_state == dsInsert || !TDataSetIndex::CanIndex(fields))
        return nullptr;
    const bool caseInsensitive = options & loCaseInsensitive;
    const auto it = std::find_if(m_indexes.begin(), m_indexes.end(), [&](const auto &index) {
        return index->Fields() == fields && index->CaseInsensitive() == caseInsensitive;
    });
    if (it == m_indexes.end()) {
        m_indexes.push_back(std::make_unique<TDataSetIndex>(fields, caseInsensitive));
        return nullptr;
    }
    TDataSetIndex &index = **it;
    if (!index.Tried()) {
        index.Build(int(m_view.size()), [&](int row, int field) {
            return m_columns[size_t(fields[field]->m_slot)].Value(m_view[size_t(row)].Slot);
        });
    }
    return index.Built() ? &index : nullptr;
}

void TDataSet::DropIndexes()
{
    m_indexes.clear();
}

// After a posted edit: an index whose fields kept their key stays when the row kept its place.
void TDataSet::KeepIndexesAfterEdit(const TRecord *record, const QVariantList &before, int oldRow)
{
    if (m_indexes.empty())
        return;
    if (m_cur != oldRow || CurrentRecord() != record) {
        DropIndexes();
        return;
    }
    std::erase_if(m_indexes, [&](const auto &index) {
        const QList<TField *> &fields = index->Fields();
        return !index->SameKey([&](int field) { return before[fields[field]->m_slot]; },
                               [&](int field) { return RowValue(record, fields[field]->m_slot); });
    });
}

int TDataSet::FindRow(const QList<TField *> &fields, std::span<const QVariant> values, TLocateOptions options) const
{
    if (TDataSetIndex *index = IndexFor(fields, options)) {
        int row = -1;
        if (index->Find(values, row))
            return row;
    }
    if (const TDataColumn *column = ScanColumn(fields, values, options)) {
        const TRecord *edit = m_edit.get();
        return column->FindEqual(
            int(m_view.size()),
            [&](int row) { return m_view[size_t(row)].Record == edit ? -1 : m_view[size_t(row)].Slot; }, values[0],
            options & loCaseInsensitive);
    }
    for (int row = 0; row < int(m_view.size()); ++row) {
        TRecord *record = m_view[size_t(row)].Record;
        if (record == m_edit.get())
            continue; // the row being inserted is not posted yet
        bool match = true;
        for (int i = 0; i < fields.size() && match; ++i)
            match = Matches(record, fields[i], values[i], options);
        if (match)
            return row;
    }
    return -1;
}

// The column a locate on one data field scans in one pass (see TDataColumn::FindEqual): the key is
// of the column's type and is not a partial text; nullptr otherwise.
const TDataColumn *TDataSet::ScanColumn(const QList<TField *> &fields, std::span<const QVariant> values,
                                        TLocateOptions options) const
{
    if (fields.size() != 1 || fields[0]->FieldKind() != fkData || !values[0].isValid()
        || ((options & loPartialKey) && values[0].userType() == QMetaType::QString))
        return nullptr;
    const TDataColumn &column = m_columns[size_t(fields[0]->m_slot)];
    return values[0].metaType() == column.Type() ? &column : nullptr;
}

// Whether a row holds a located value (see Locate): data fields compare in their column.
bool TDataSet::Matches(TRecord *record, const TField *field, const QVariant &key, TLocateOptions options) const
{
    const bool caseInsensitive = options & loCaseInsensitive;
    const bool partial = (options & loPartialKey) && key.userType() == QMetaType::QString;
    if (field->FieldKind() == fkData && !partial) {
        const TDataColumn &column = m_columns[size_t(field->m_slot)];
        return column.Compare(record->Slot, key, caseInsensitive) == 0 && column.IsNull(record->Slot) != key.isValid();
    }
    const QVariant value = RecordValue(record, field);
    if (partial && value.isValid())
        return value.toString().startsWith(key.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return CompareFieldValues(value, key, caseInsensitive) == 0 && value.isValid() == key.isValid();
}

bool TDataSet::Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options)
{
    CheckActive();
    CheckBrowseMode();
    const QList<TField *> fields = KeyFieldList(keyFields); // a copy: OnCalcFields may locate too
    TKeyValues converted;
    const int row = FindRow(fields, LocateValues(fields, keyValues, converted), options);
    if (row < 0)
        return false;
    ScrollTo(row, false, false);
    return true;
}

QVariant TDataSet::Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields)
{
    CheckActive();
    const QList<TField *> fields = KeyFieldList(keyFields);
    const QList<TField *> results = FieldList(resultFields);
    TKeyValues converted;
    const int row = FindRow(fields, LocateValues(fields, keyValues, converted), 0);
    if (row < 0)
        return QVariant();
    QVariantList values;
    for (const TField *field : results)
        values.append(RecordValue(m_view[size_t(row)].Record, field));
    return values.size() == 1 ? values.first() : QVariant(values);
}

// ---- Editing --------------------------------------------------------------------------------------

void TDataSet::CheckCanModify() const
{
    if (m_readOnly)
        throw EProgramError(QStringLiteral("Cannot modify a read-only dataset"));
}

void TDataSet::Edit()
{
    CheckActive();
    if (IsEditing(m_state))
        return;
    if (IsEmpty()) {
        Insert();
        return;
    }
    CheckCanModify();
    DoBeforeEdit();
    m_edit = std::make_shared<TRecord>(*CurrentRecord());
    m_edit->Slot = NewSlot();
    SetRowValues(m_edit.get(), RowValues(CurrentRecord()));
    m_state = dsEdit;
    m_modified = false;
    TrackActive();
    Notify([this](TDataSetObserver *o) { o->StateChanged(*this); });
    Fire(AfterEdit);
}

void TDataSet::DoBeforeDelete()
{
    Fire(BeforeDelete);
}

void TDataSet::DoBeforeEdit()
{
    Fire(BeforeEdit);
}

void TDataSet::DoBeforeInsert()
{
    Fire(BeforeInsert);
}

void TDataSet::Insert()
{
    BeginInsert(false);
}

void TDataSet::Append()
{
    BeginInsert(true);
}

void TDataSet::BeginInsert(bool append)
{
    CheckActive();
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    Fire(BeforeScroll);
    const int oldRow = m_cur;
    const int row = append || m_cur < 0 ? int(m_view.size()) : m_cur;
    DropIndexes();
    m_edit = NewRecord(QVariantList());
    m_edit->Status = usInserted;
    m_view.insert(m_view.begin() + row, Shown(m_edit.get()));
    m_cur = row;
    m_bof = m_eof = false;
    m_state = dsInsert;
    TrackActive();
    NoteRowsChange(TRowsChange::Inserted, row, -1, m_edit->Id);
    Notify([this](TDataSetObserver *o) { o->StateChanged(*this); });
    try {
        ScopedValue<bool> quiet(m_quietFieldChanges, true);
        if (OnNewRecord)
            OnNewRecord(*this);
    } catch (...) {
        RemovePendingInsert();
        m_cur = std::min(oldRow, int(m_view.size()) - 1);
        TrackActive();
        Notify([this](TDataSetObserver *o) { o->StateChanged(*this); });
        Notify([this](TDataSetObserver *o) { o->DataSetChanged(*this); });
        throw;
    }
    m_modified = false;
    Notify([this](TDataSetObserver *o) { o->DataSetChanged(*this); });
    Fire(AfterInsert);
    Fire(AfterScroll);
}

void TDataSet::RemovePendingInsert()
{
    DropIndexes();
    const int row = ViewIndexOf(m_edit.get());
    if (row >= 0) {
        m_view.erase(m_view.begin() + row);
        NoteRowsChange(TRowsChange::Removed, row, -1, m_edit->Id);
    }
    DropEdit();
    m_state = dsBrowse;
    m_modified = false;
    m_cur = std::min(row, int(m_view.size()) - 1);
    m_bof = m_eof = m_view.empty();
    TrackActive();
}

void TDataSet::CheckRequiredFields() const
{
    for (const TField *field : m_fields) {
        if (field->FieldKind() == fkData && field->Required() && field->DataType() != ftAutoInc
            && m_columns[size_t(field->m_slot)].IsNull(m_edit->Slot))
            throw Exception(SvrText(TSvrText::FieldMustHaveAValue, field->DisplayName()));
    }
}

void TDataSet::Post()
{
    CheckActive();
    if (!IsEditing(m_state))
        return;
    Notify([this](TDataSetObserver *o) { o->UpdateRecord(*this); });
    Fire(BeforePost);
    CheckRequiredFields();
    if (m_state == dsInsert)
        PostInsert();
    else
        PostEdit();
    DropEdit();
    m_state = dsBrowse;
    m_modified = false;
    m_bof = m_eof = m_view.empty();
    TrackActive();
    Notify([this](TDataSetObserver *o) { o->StateChanged(*this); });
    Notify([this](TDataSetObserver *o) { o->DataSetChanged(*this); });
    Fire(AfterPost);
}

void TDataSet::PostInsert()
{
    std::shared_ptr<TRecord> record = m_edit;
    record->ChangeSeq = m_nextSeq++;
    record->CalcValid = false;
    // The new row goes before the row that follows it on screen, or last.
    const TRecord *next = m_cur + 1 < int(m_view.size()) ? m_view[size_t(m_cur) + 1].Record : nullptr;
    auto at = next ? std::find_if(m_rows.begin(), m_rows.end(), [next](const auto &r) { return r.get() == next; })
                   : m_rows.end();
    m_rows.insert(at, record);
    m_byId.insert(record->Id, record.get());
    DropIndexes();
    PlaceAfterPost(record.get());
}

void TDataSet::PostEdit()
{
    TRecord *record = CurrentRecord();
    const QVariantList before = RowValues(record);
    const QVariantList after = RowValues(m_edit.get());
    const int oldRow = m_cur;
    bool changed = false;
    for (int i = 0; i < before.size() && !changed; ++i)
        changed = !SameFieldValue(before[i], after[i]);
    if (changed) {
        if (record->Status == usUnmodified) {
            record->Original = before;
            record->Status = usModified;
            record->ChangeSeq = m_nextSeq++;
        }
        // The row takes the edit's slot; the edit, dropped next, takes the row's old one.
        std::swap(record->Slot, m_edit->Slot);
        Reslot(oldRow);
        if (record->Status == usModified
            && std::equal(after.begin(), after.end(), record->Original.begin(), record->Original.end(),
                          SameFieldValue)) {
            // Changed back to what was fetched: nothing left to apply.
            record->Status = usUnmodified;
            record->Original.clear();
            record->ChangeSeq = 0;
        }
    }
    record->CalcValid = false;
    PlaceAfterPost(record);
    KeepIndexesAfterEdit(record, before, oldRow);
}

void TDataSet::PlaceAfterPost(TRecord *record)
{
    // The posted row is the current one; looked for only when it is not.
    const int row = CurrentRecord() == record ? m_cur : ViewIndexOf(record);
    if (row < 0) {
        NoteRowsChange(TRowsChange::Reset);
        return;
    }
    if (m_filtered && !Accepts(record)) {
        m_view.erase(m_view.begin() + row);
        m_cur = std::min(row, int(m_view.size()) - 1);
        NoteRowsChange(TRowsChange::Removed, row, -1, record->Id);
        return;
    }
    if (m_indexFields.isEmpty()) {
        NoteRowsChange(TRowsChange::Values, row, -1, record->Id);
        return;
    }
    m_view.erase(m_view.begin() + row);
    const auto at = std::upper_bound(m_view.begin(), m_view.end(), record,
                                     [this](TRecord *a, const TShownRow &b) { return Less(a, b.Record); });
    m_cur = int(at - m_view.begin());
    m_view.insert(at, Shown(record));
    NoteRowsChange(m_cur == row ? TRowsChange::Values : TRowsChange::Moved, row, m_cur, record->Id);
}

void TDataSet::Cancel()
{
    CheckActive();
    if (!IsEditing(m_state))
        return;
    Fire(BeforeCancel);
    if (m_state == dsInsert) {
        RemovePendingInsert();
    } else {
        DropEdit();
        m_state = dsBrowse;
        m_modified = false;
        const TRecord *current = CurrentRecord();
        NoteRowsChange(TRowsChange::Values, m_cur, -1, current ? current->Id : 0);
    }
    TrackActive();
    Notify([this](TDataSetObserver *o) { o->StateChanged(*this); });
    Notify([this](TDataSetObserver *o) { o->DataSetChanged(*this); });
    Fire(AfterCancel);
}

void TDataSet::Delete()
{
    CheckActive();
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (IsEmpty())
        throw EProgramError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    CheckCanModify();
    DoBeforeDelete();
    Fire(BeforeScroll);
    const bool wasEditing = m_state == dsEdit;
    DropIndexes();
    DropEdit();
    m_state = dsBrowse;
    m_modified = false;
    TRecord *record = CurrentRecord();
    m_view.erase(m_view.begin() + m_cur);
    NoteRowsChange(TRowsChange::Removed, m_cur, -1, record->Id);
    if (record->Status == usInserted) {
        m_byId.remove(record->Id);
        FreeSlot(record->Slot);
        m_rows.erase(std::find_if(m_rows.begin(), m_rows.end(), [record](const auto &r) { return r.get() == record; }));
    } else {
        if (record->Status == usUnmodified) {
            record->Original = RowValues(record);
            record->ChangeSeq = m_nextSeq++;
        }
        record->Status = usDeleted;
    }
    m_cur = std::min(m_cur, int(m_view.size()) - 1);
    m_bof = m_eof = m_view.empty();
    TrackActive();
    if (TRecord *current = CurrentRecord())
        current->CalcValid = false;
    if (wasEditing)
        Notify([this](TDataSetObserver *o) { o->StateChanged(*this); });
    Notify([this](TDataSetObserver *o) { o->DataSetChanged(*this); });
    Fire(AfterDelete);
    Fire(AfterScroll);
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (!IsEditing(m_state))
        return;
    Notify([this](TDataSetObserver *o) { o->UpdateRecord(*this); });
    if (m_modified)
        Post();
    else
        Cancel();
}

QVariantList TDataSet::CurrentKey() const
{
    QVariantList key;
    const TRecord *record = CurrentRecord();
    if (!record)
        return key;
    for (int i = 0; i < m_fieldDefs.Count(); ++i) {
        if (m_fieldDefs[i].ProviderFlags & pfInKey)
            key.append(RowValue(record, i));
    }
    return key;
}

void TDataSet::KeepCurrentAfterRefresh(const QVariantList &keyValues, int oldRow)
{
    int row = -1;
    if (!keyValues.isEmpty()) {
        QList<int> keyColumns;
        for (int i = 0; i < m_fieldDefs.Count(); ++i) {
            if (m_fieldDefs[i].ProviderFlags & pfInKey)
                keyColumns.append(i);
        }
        for (int r = 0; r < int(m_view.size()) && row < 0 && keyColumns.size() == keyValues.size(); ++r) {
            bool match = true;
            for (int k = 0; k < keyColumns.size() && match; ++k)
                match = SameFieldValue(RowValue(m_view[size_t(r)].Record, keyColumns[k]), keyValues[k]);
            row = match ? r : -1;
        }
    }
    m_cur = row >= 0 ? row : std::min(std::max(oldRow, 0), int(m_view.size()) - 1);
    m_bof = m_view.empty() || m_cur == 0;
    m_eof = m_view.empty();
    TrackActive();
}

void TDataSet::Refresh()
{
    CheckActive();
    CheckBrowseMode();
    TPacketColumns rows;
    if (!RefreshData(rows)) {
        const TRecord *current = CurrentRecord();
        RowsChanged(current ? current->Id : 0);
        return;
    }
    const QVariantList key = CurrentKey();
    const int oldRow = m_cur;
    if (!(rows.FieldDefs() == m_fieldDefs)) {
        // Other columns: the fields are made anew, so the observers see a close and an open.
        m_state = dsInactive;
        ClearRows();
        Notify([this](TDataSetObserver *o) { o->ActiveChanged(*this); }, true);
        UnbindFields();
        BindAndLoad(std::move(rows));
        KeepCurrentAfterRefresh(key, oldRow);
        Notify([this](TDataSetObserver *o) { o->ActiveChanged(*this); }, true);
        return;
    }
    LoadColumns(std::move(rows));
    RebuildView();
    KeepCurrentAfterRefresh(key, oldRow);
    Notify([this](TDataSetObserver *o) { o->DataSetChanged(*this); });
}

// ---- Observers ----------------------------------------------------------------------------------

void TDataSet::DisableControls()
{
    if (m_disableCount++ == 0)
        m_disabledState = m_state;
    TrackQuiet();
}

void TDataSet::EnableControls()
{
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    TrackQuiet();
    if (m_state != m_disabledState && Active())
        Notify([this](TDataSetObserver *o) { o->StateChanged(*this); });
    if (Active())
        Notify([this](TDataSetObserver *o) { o->DataSetChanged(*this); });
}

void TDataSet::AddObserver(TDataSetObserver *observer)
{
    if (observer && !m_observers.contains(observer))
        m_observers.append(observer);
    TrackQuiet();
}

void TDataSet::RemoveObserver(TDataSetObserver *observer)
{
    m_observers.removeAll(observer);
    TrackQuiet();
}

TBookmark TDataSet::RowBookmark(int row) const
{
    return Active() && row >= 0 && row < int(m_view.size()) ? TBookmark(this, m_view[size_t(row)].Record->Id)
                                                            : TBookmark();
}

void TDataSet::WithRow(int row, const std::function<void()> &read) const
{
    if (row < 0 || row >= int(m_view.size()))
        throw EProgramError(QStringLiteral("Row %1 out of range").arg(row));
    ActiveOverride restore(*this, RowRecord(row));
    read();
}
