/*
 * Takes the current row through edit, insert, post, cancel, delete and refresh. A pending change
 * lives in m_edit, a record with a slot of its own: Edit fills it from the current row, while
 * BeginInsert also puts it straight into m_view. Post moves it into the stored rows and places the
 * row by filter and sort order; Cancel drops it. Each operation first brings m_view, m_cur and
 * m_state in line, calls TrackActive and notes the row change, and then notifies observers, who
 * may read the data set at once. CheckBrowseMode settles a pending change before a move, an insert
 * or a refresh.
 */
#include "data/DataSet.h"

#include "core/Error_Kinds.h"
#include "core/Exception.h"
#include "core/Scoped_Value.h"
#include "core/Server_Texts.h"
#include "data/DataColumn_p.h"
#include "data/DataSet_p.h"
#include "data/FieldValue.h"
#include "data/PacketColumns_p.h"

#include <algorithm>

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
    // The copied record still names the stored row's slot. Without a new one, writing a field
    // would change the stored row itself and Cancel could not bring the old values back.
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
    // With five rows and m_cur 2, Insert takes place 2 and pushes the old row to 3, while Append
    // takes place 5. An empty view gives 0 both ways.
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
        // RemovePendingInsert leaves the cursor at the place of the removed row; this returns it
        // to where the insert began. An Append from row 1 of five comes back to 1, not to 4.
        m_cur = std::min(oldRow, int(m_view.size()) - 1);
        TrackActive();
        Notify([this](TDataSetObserver *o) { o->StateChanged(*this); });
        Notify([this](TDataSetObserver *o) { o->DataSetChanged(*this); });
        throw;
    }
    // What OnNewRecord set does not count as a change by the user, so CheckBrowseMode cancels an
    // otherwise untouched insert instead of posting it.
    m_modified = false;
    Notify([this](TDataSetObserver *o) { o->DataSetChanged(*this); });
    Fire(AfterInsert);
    Fire(AfterScroll);
}

// Takes the unposted row out of the view and returns to browsing. The row that followed it becomes
// current, or the last one when it stood at the end. The Id is noted before DropEdit lets go of
// the record.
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

// Looks at the edit's slot, not the stored row's. Post calls it after BeforePost, so values filled
// in by that handler count.
void TDataSet::CheckRequiredFields() const
{
    for (const TField *field : m_fields) {
        if (field->FieldKind() == fkData && field->Required() && field->DataType() != ftAutoInc
            && m_columns[size_t(field->m_slot)].IsNull(m_edit->Slot))
            throw Exception(SvrText(TSvrText::FieldMustHaveAValue, field->DisplayName()));
    }
}

// A raise from UpdateRecord, BeforePost or the required check comes before anything is stored, so
// the edit stays pending and the user can correct it.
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
    // m_rows also holds rows the filter hides. With A, new, C on screen and a hidden B between A
    // and C, the new row is stored after B, directly before C.
    auto at = next ? std::find_if(m_rows.begin(), m_rows.end(), [next](const auto &r) { return r.get() == next; })
                   : m_rows.end();
    m_rows.insert(at, record);
    m_byId.insert(record->Id, record.get());
    DropIndexes();
    PlaceAfterPost(record.get());
}

// Compares the edit with the stored row and touches status and slots only when a value differs, so
// posting an unchanged edit leaves nothing to apply.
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
        // Original is saved at the first change only, so later edits keep the fetched values. An
        // inserted row keeps its status, having no fetched values.
        if (record->Status == usUnmodified) {
            record->Original = before;
            record->Status = usModified;
            record->ChangeSeq = m_nextSeq++;
        }
        // The row takes the edit's slot; the edit, dropped next, takes the row's old one.
        std::swap(record->Slot, m_edit->Slot);
        Reslot(oldRow);
        // Fetched 5 and posted as 7, the row is usModified with Original 5; posted again as 5, it
        // equals Original and counts as unmodified.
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
    // Comes after PlaceAfterPost because it compares the row's final place with oldRow.
    KeepIndexesAfterEdit(record, before, oldRow);
}

// Settles where a posted row is shown and notes that as one row change: removed when the filter
// rejects it, moved when the sort order wants it elsewhere, otherwise new values in place.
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
    // The row is taken out first because the binary search needs the remaining rows in order. With
    // keys 10, 20, 30, 40 and 20 posted as 35, the search runs over 10, 30, 40 and gives 2: a move
    // from 1 to 2.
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
        // The stored row was never written to, so dropping the edit is enough to bring its values
        // back.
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

// During an insert this is just a Cancel, without the delete events. A pending edit of the row is
// thrown away, not posted.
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
    // A row that was inserted here goes altogether; its Id and slot are given back before the
    // erase, which can destroy the record. Other rows stay in m_rows as usDeleted with their
    // fetched values in Original, and a row already modified keeps the Original it has.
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
    // The next row moves into the deleted one's place. Deleting the last of four rows gives min(3,
    // 2) = 2, and deleting the only row gives -1.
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
    // A text still held by an editor may be the only change. It has to reach its field before
    // m_modified is tested, or Cancel would lose it.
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

// Finds the row with the old key among the new rows. The number of key columns is compared first,
// since a refresh may bring other columns; without a match the old row number is used.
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
    // Old row 7 with five rows left gives 4, old row -1 gives 0, and no rows at all give -1.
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
    // Key and row number are read now, because loading replaces the rows they come from.
    const QVariantList key = CurrentKey();
    const int oldRow = m_cur;
    if (!(rows.FieldDefs() == m_fieldDefs)) {
        // Other columns: the fields are made anew, so the observers see a close and an open.
        m_state = dsInactive;
        ClearRows();
        // Sent before UnbindFields deletes the default fields, so that observers can still drop
        // their pointers to them.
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
