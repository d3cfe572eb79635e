/*
 * Decides which rows are shown and in what order. CompileView turns the filter text and index
 * names into a parsed expression and a field list; RebuildView passes the stored rows through
 * Accepts and sorts the rest. RowsChanged wraps a rebuild with what must go with it: stale
 * calculated values, the cursor and the observers.
 */
#include "data/DataSet.h"

#include "data/DataSetFilter_p.h"
#include "data/DataColumn_p.h"
#include "data/DataSet_p.h"
#include "data/FieldValue.h"

#include <algorithm>

// ---- View: filter and sort order ----------------------------------------------------------------

void TDataSet::CompileView()
{
    // Both parts are worked out in locals first, so a bad field name or filter throws before the
    // members in use are touched.
    QList<TField *> index = FieldList(m_indexFieldNames);
    std::unique_ptr<TFilterExpression> filter;
    if (m_filtered && !m_filter.trimmed().isEmpty())
        filter = TFilterExpression::Parse(m_filter, *this);
    m_indexFields = index;
    m_filterExpr = std::move(filter);
}

// Deleted rows stay hidden even with filtering off. When it is on, OnFilterRecord is asked just
// about rows the filter expression let through.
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

// The first field that differs decides. Rows equal in all index fields compare as not less, so the
// stable sort keeps them in stored order.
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

// The slot is copied next to the pointer so that sorting need not visit the record. Reslot must
// refresh the copy if the record moves to another slot.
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
    // Dropped before the rebuild, because filtering and sorting may read calculated fields and
    // would otherwise use old values.
    for (const auto &record : m_rows)
        record->CalcValid = false;
    RebuildView();
    const int kept = keepId ? ViewIndexOf(RecordById(keepId)) : -1;
    // If the kept row is gone, the cursor stays at its old position, limited to the last row: old
    // row 5 in a view of 3 rows becomes 2. An empty view gives -1.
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
    // With no row to keep, -1 makes RowsChanged settle on the first row of the new view.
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
    // The current record is followed by its id, so the cursor stays on the same row at its new
    // place.
    RowsChanged(current ? current->Id : 0, TRowsChange::Sorted);
}
