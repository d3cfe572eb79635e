/*
 * Opens and closes a data set and keeps the column storage its rows live in. Opening fetches a
 * packet, binds the fields, moves the packet's columns in and builds the view before observers
 * hear of it; closing undoes this. A record finds its current data values by a slot number that
 * indexes the columns. Fields read through readers bound to those columns, so BindStorage has to
 * run whenever m_columns is replaced.
 */
#include "data/DataSet.h"

#include "core/Error_Kinds.h"
#include "data/DataColumn_p.h"
#include "data/DataSet_p.h"
#include "data/PacketColumns_p.h"

#include <algorithm>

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

// BindFields runs before LoadColumns, whose BindStorage call goes by the fields' slots. A throw at
// any step clears the rows, unbinds the fields and leaves the set inactive.
void TDataSet::BindAndLoad(TPacketColumns &&rows)
{
    try {
        m_fieldDefs = rows.FieldDefs();
        BindFields();
        LoadColumns(std::move(rows));
        // Set before the view is built, so an OnFilterRecord handler run by RebuildView finds the
        // set in browse state.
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
    // Observers are told while the fields are still bound, so a link such as TFieldDataLink drops
    // its field pointer before UnbindFields runs.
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
    for (TDataColumn &column : m_columns)
        column.UnbindReaders();
    for (TField *field : std::as_const(m_fields)) {
        const bool bound = field->m_kind == fkData && field->m_slot >= 0 && size_t(field->m_slot) < m_columns.size();
        if (bound)
            m_columns[size_t(field->m_slot)].BindReader(field->m_storage);
        else
            field->m_storage = TFieldStorage::Unbound;
        // Bound fields share the address of m_activeSlot, so moving to another row takes one write
        // instead of a visit to the fields.
        field->m_activeSlot = bound ? &m_activeSlot : &TFieldStorage::NoSlot;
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

// The values are nulled before the slot is listed, because NewSlot hands it out as it stands.
// Freeing a slot twice would give two records the same cells.
void TDataSet::FreeSlot(int slot)
{
    for (TDataColumn &column : m_columns)
        column.SetValue(slot, QVariant());
    m_freeSlots.push_back(slot);
}

// If the pending record is itself the one stored under its id, its slot is still in use and is
// kept. Otherwise the slot belongs to the edit alone and is given back.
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
        // This pointer aims at element i but shares ownership of the whole block, whose memory
        // stays until the last such pointer is gone.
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
    // Changes go out by sequence number, not by row: row 0 with sequence 7 comes after row 2 with
    // sequence 4.
    std::sort(changes.begin(), changes.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &change : changes)
        packet.Changes.append(change.second);
    return packet;
}
