/*
 * Tells observers when the data set dies or its controls are enabled again, and gives grids a
 * bookmark or a temporary read for a row by its index. Changes to the observer list or the disable
 * count end in TrackQuiet, because a step through the rows may skip the full move only while
 * nobody follows it.
 */
#include "data/DataSet.h"

#include "core/Error_Kinds.h"
#include "data/DataColumn_p.h"
#include "data/DataSetFilter_p.h"
#include "data/DataSetIndex_p.h"
#include "data/DataSet_p.h"

void TDataSet::TrackActive() const
{
    const TRecord *record = ActiveRecord();
    m_activeSlot = record ? record->Slot : -1;
    TrackQuiet();
}

void TDataSet::TrackQuiet() const
{
    // Browsing the current row, no calculated fields and no observer to tell of a move.
    m_view.SetQuiet(m_state == dsBrowse && !m_override && m_calcCount == 0
                    && (m_observers.isEmpty() || m_disableCount > 0));
}

TDataSet::TDataSet() = default;

TDataSet::~TDataSet()
{
    // A copy is walked because an observer may remove itself or another one while being told; the
    // contains test then skips those already gone.
    const QList<TDataSetObserver *> observers = m_observers;
    for (TDataSetObserver *observer : observers) {
        if (m_observers.contains(observer))
            observer->DataSetDestroyed(*this);
    }
    m_state = dsInactive;
    const QList<TField *> fields = m_fields;
    // The list is emptied before BindStorage so that no field is bound to a column again just
    // before it is deleted.
    m_fields.clear();
    BindStorage(); // the columns, which outlive the fields, let go of them
    for (TField *field : fields) {
        field->m_dataSet = nullptr;
        delete field;
    }
}

// ---- Observers ----------------------------------------------------------------------------------

void TDataSet::DisableControls()
{
    // Calls nest: only the outermost one records the state that EnableControls later compares
    // with.
    if (m_disableCount++ == 0)
        m_disabledState = m_state;
    TrackQuiet();
}

void TDataSet::EnableControls()
{
    // A call without a matching DisableControls returns before the decrement, so the count never
    // drops below zero.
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
