#pragma once

// What a data set tells the objects that follow it (data sources and links, item models).
// Register with TDataSet::AddObserver and unregister with RemoveObserver before the observer
// goes away; an observer may unregister itself (or another) while being notified.
//
// While the data set's controls are disabled (DisableControls) nothing is sent except
// ActiveChanged and DataSetDestroyed; EnableControls then sends StateChanged (when the state
// differs from the one at DisableControls) and one DataSetChanged (when the data set is open).
//
// The order, operation by operation (B/A are the data set's Before/After events):
//   Open            BeforeOpen, [fields created, rows loaded, state dsBrowse] ActiveChanged,
//                   AfterOpen, AfterScroll (when not empty)
//   Close           BeforeClose, [state dsInactive, rows dropped] ActiveChanged, [fields Open
//                   created are destroyed] AfterClose
//   First ... Locate, RecNo, GotoBookmark
//                   (a pending edit is posted first) BeforeScroll, [moved] Scrolled (only when
//                   the current row changed), AfterScroll
//   Insert, Append  (a pending edit is posted first) BeforeInsert, BeforeScroll, [new row,
//                   state dsInsert] StateChanged, OnNewRecord (no RecordChanged for what it
//                   sets), DataSetChanged, AfterInsert, AfterScroll
//   Edit            BeforeEdit, [state dsEdit] StateChanged, AfterEdit
//   field set       RecordChanged(field), RecordChanged(f) for each calculated or lookup field
//                   f whose value changed, the field's OnChange
//   Post            UpdateRecord, BeforePost, [required fields checked, row stored, state
//                   dsBrowse] StateChanged, DataSetChanged, AfterPost
//   Cancel          BeforeCancel, [edit dropped, state dsBrowse] StateChanged, DataSetChanged,
//                   AfterCancel
//   Delete          BeforeDelete, BeforeScroll, [row removed] StateChanged (when it was being
//                   edited), DataSetChanged, AfterDelete, AfterScroll
//   Refresh, Filter, Filtered, IndexFieldNames, ApplyUpdates (when it succeeds)
//                   (a pending edit is posted first) DataSetChanged
//   Refresh that brings other columns
//                   ActiveChanged (closed, its fields about to go), ActiveChanged (open again)
//   CancelUpdates, RevertRecord
//                   (a pending edit is cancelled first, with its events) DataSetChanged
//   field Index or Visible changed while open
//                   LayoutChanged
//   destructor      DataSetDestroyed
// A Before event that raises (EAbort or anything else) stops the operation there: what follows
// it in the list does not happen and the exception reaches the caller.

class TDataSet;
class TField;

class TDataSetObserver
{
public:
    virtual ~TDataSetObserver() = default;

    // The data set opened or closed. On close, the fields Open created are destroyed right
    // after this call: drop every pointer to them here.
    virtual void ActiveChanged(TDataSet &dataSet) {}
    // Rows were added, removed, reordered or reloaded, or the filter or sort order changed:
    // read everything again.
    virtual void DataSetChanged(TDataSet &dataSet) {}
    // A field of the current record changed (field is never null).
    virtual void RecordChanged(TDataSet &dataSet, TField *field) {}
    // The state changed (dsBrowse, dsEdit, dsInsert).
    virtual void StateChanged(TDataSet &dataSet) {}
    // The current row moved by distance rows (negative: towards the first).
    virtual void Scrolled(TDataSet &dataSet, int distance) {}
    // The record is about to be posted: write any text still held by an editor into its field.
    virtual void UpdateRecord(TDataSet &dataSet) {}
    // The fields were reordered or shown or hidden.
    virtual void LayoutChanged(TDataSet &dataSet) {}
    // The data set is being destroyed: drop every pointer to it and its fields.
    virtual void DataSetDestroyed(TDataSet &dataSet) {}
};
