#pragma once

// A data set: rows of fields held in memory, a cursor over them, and the edit cycle (Edit or
// Insert, set fields, Post or Cancel) with its events. TClientDataSet fills it from a provider
// and keeps the change log; this class holds everything the two have in common. Single-threaded:
// a data set and its fields belong to the thread that uses them.
//
// Rows and the cursor:
//  - The rows shown are those not deleted, that pass the filter (when Filtered), sorted by
//    IndexFieldNames (when set; otherwise in the order they were fetched or inserted).
//  - RecNo is 1-based; 0 when the data set is empty or closed. While inserting, the new row is
//    among the rows shown at the cursor (RowCount() counts it) but not in RecordCount().
//  - Bof is true after Open and First, and after a move that tried to go before the first row;
//    Eof after Last and after a move that tried to go past the last row. Both are true when the
//    data set is empty. `First(); while (!Eof()) { ...; Next(); }` visits every row once.
//  - A bookmark names a row, not a position: it stays valid while other rows are inserted,
//    deleted or re-sorted, until its own row is deleted, the rows are fetched again (Refresh)
//    or the data set closes.
//
// Errors raise Exception (core/Exception.h) with the texts given below; Before events may raise
// EAbort to cancel an operation: the state and data are left as they were and the EAbort (or
// any other exception raised there) reaches the caller. The observers' notifications and their
// order are described in DataSetObserver.h.

#include "data/DataPacket.h"
#include "data/DataSetObserver.h"
#include "data/Field.h"
#include "data/FieldDefs.h"
#include "data/PacketSink.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVarLengthArray>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct TRecord;
class TDataColumn;
class TPacketColumns;
class TDataSetIndex;
class TFilterExpression;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };

enum TLocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
using TLocateOptions = int;

class TBookmark
{
public:
    TBookmark() = default;
    bool IsNull() const { return m_id == 0; }
    bool operator==(const TBookmark &) const = default;
    friend size_t qHash(const TBookmark &bookmark, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, bookmark.m_owner, bookmark.m_id);
    }

private:
    friend class TDataSet;
    TBookmark(const TDataSet *owner, quint64 id) : m_owner(owner), m_id(id) {}
    const TDataSet *m_owner = nullptr;
    quint64 m_id = 0;
};

class TDataSet
{
public:
    using TDataSetNotifyEvent = std::function<void(TDataSet &)>;

    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet &) = delete;
    TDataSet &operator=(const TDataSet &) = delete;

    // ---- Fields ---------------------------------------------------------------------------------
    // Fields made in code before Open (new TStringField(dataSet), calculated and lookup fields)
    // stay for the data set's life; a data field among them binds to the definition of its name.
    // Open creates a field for every definition no such field names, after them, and Close
    // destroys those again.

    TFieldDefs &FieldDefs() { return m_fieldDefs; }
    const TFieldDefs &FieldDefs() const { return m_fieldDefs; }
    const QList<TField *> &Fields() const { return m_fields; }
    int FieldCount() const { return int(m_fields.size()); }
    // Without regard to letter case; nullptr when there is none.
    TField *FindField(const QString &name) const;
    // Raises Exception "Field 'name' not found" when there is none.
    TField *FieldByName(const QString &name) const;

    // ---- Opening ----------------------------------------------------------------------------------

    // Opening a data set whose data fields do not match its definitions raises "Field 'X' not
    // found" or "Type mismatch for field 'X', expecting: Integer actual: String" and leaves it
    // closed.
    void Open();
    // Drops a pending edit without events, and the rows.
    void Close();
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return m_state; }

    // A read-only data set refuses Edit, Insert, Append and Delete with "Cannot modify a
    // read-only dataset".
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool CanModify() const { return Active() && !m_readOnly; }
    // A field was set since Edit or Insert (what OnNewRecord sets does not count).
    bool Modified() const { return m_modified; }

    // ---- Moving -----------------------------------------------------------------------------------
    // Each posts a pending edit first (CheckBrowseMode). Raise "Cannot perform this operation on
    // a closed dataset" when closed.

    void First();
    void Last();
    void Next()
    {
        if (!StepQuietly(1))
            MoveBy(1);
    }
    void Prior()
    {
        if (!StepQuietly(-1))
            MoveBy(-1);
    }
    // Moves by up to distance rows, stopping at either end; returns how many rows it moved.
    int MoveBy(int distance);
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    int RecNo() const;
    // A number outside 1..RecordCount() is ignored.
    void SetRecNo(int recNo);
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }

    // A null bookmark when the data set is empty or closed.
    TBookmark GetBookmark() const;
    // Raises "Record not found" when the row is gone (BookmarkValid is false).
    void GotoBookmark(const TBookmark &bookmark);
    bool BookmarkValid(const TBookmark &bookmark) const;

    // keyFields "A;B"; keyValues one value, or a QVariantList with one value per field. A value
    // is converted to its field's type first (raising as the field setters do); null matches
    // null. loCaseInsensitive compares texts without regard to case; loPartialKey lets a text
    // value match the start of the field's text. Moves to the first match among the rows shown
    // and returns true; returns false and stays put when there is none.
    bool Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options = 0);
    // The value of resultFields ("A" gives a value, "A;B" a QVariantList) of the first row shown
    // whose keyFields hold keyValues exactly; null when there is none. The cursor does not move
    // and no event runs.
    QVariant Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields);

    // ---- Filter and sort order ----------------------------------------------------------------
    // A filter applies while Filtered is true. Its expression, with keywords in any case:
    //   expression := term { OR term };  term := factor { AND factor }
    //   factor     := NOT factor | ( expression ) | field op value | field IS [NOT] NULL
    //                 | field [NOT] LIKE 'pattern'
    //   op         := = | <> | != | < | > | <= | >=
    //   field      := a name (letters, digits, _) or [any name]
    //   value      := 'text' ('' for a quote) | number | TRUE | FALSE | NULL
    // The value is converted to the field's type; texts compare without regard to letter case;
    // in a LIKE pattern * or % stands for any run of characters and ? or _ for one. A comparison
    // or LIKE with a null field fails (so NOT of it passes); IS NULL finds nulls. OnFilterRecord, when set, must also
    // accept the row; it reads the fields of the row being tested and must not move or edit. A wrong expression raises
    // "Invalid filter expression: ..." and the filter stays as it was. Turning the filter on or changing it moves to
    // the first row.

    const QString &Filter() const { return m_filter; }
    void SetFilter(const QString &filter);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool filtered);
    std::function<void(TDataSet &, bool &accept)> OnFilterRecord;

    // "A;B": rows sorted by A, then B, ascending; texts without regard to letter case, nulls
    // first. Empty: the natural order. The current row stays current.
    const QString &IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndexFieldNames(const QString &names);

    // ---- Editing ----------------------------------------------------------------------------------

    // Does nothing while editing; on an empty data set it inserts instead.
    void Edit();
    // A new row before the current one / after the last one.
    void Insert();
    void Append();
    // Does nothing unless editing. Raises "Field 'X' must have a value" (X the display label; in
    // Arabic while the application reads right-to-left) for an empty required field (auto-increment fields excepted)
    // and stays in the edit state.
    void Post();
    void Cancel();
    // Deletes the current row (while inserting: cancels the insert). Raises "Cannot perform
    // this operation on an empty dataset".
    void Delete();
    // Fetches the rows again where the data set has a source for them, keeping the current row
    // (by its key) when it is still there; otherwise sorts, filters and recalculates again.
    void Refresh();
    // Posts a pending edit that changed something, cancels one that did not.
    void CheckBrowseMode();

    // ---- Observers ----------------------------------------------------------------------------------

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }
    void AddObserver(TDataSetObserver *observer);
    void RemoveObserver(TDataSetObserver *observer);

    // ---- Rows for grids -------------------------------------------------------------------------------

    // The rows shown, with a row being inserted.
    int RowCount() const { return int(m_view.size()); }
    // The 0-based index of the current row among them; -1 when there is none.
    int CurrentRow() const { return m_cur; }
    // The bookmark of row `row` (the row being inserted too); a null one out of range. Lets a
    // grid tell rows apart across inserts, deletes and re-sorting.
    TBookmark RowBookmark(int row) const;
    // Runs read with every field reading row `row` (the pending edit for the current row while
    // editing). The cursor, state and events are untouched; read must not move or edit.
    void WithRow(int row, const std::function<void()> &read) const;

    // What the last change of the rows shown was, for an observer that keeps its own copy of them
    // (a grid's rows, a footer's totals). RowsVersion counts the changes (while the data set is
    // open or closed, with controls disabled or not); an observer in step with version v that
    // finds v + 1 may follow LastRowsChange alone, and reads every row again otherwise.
    struct TRowsChange
    {
        enum TKind {
            Reset, // anything: read every row
            Sorted, // the same rows, with the same values, in another order
            Values, // the values of row Row changed (an edit posted or cancelled)
            Inserted, // row Row is new (an insert begun)
            Removed, // the row that was at Row went (deleted, an insert cancelled, a posted row
                     // the filter no longer shows)
            Moved, // the row at Row went to To, its values changed (a posted row sorted)
        };
        TKind Kind = Reset;
        int Row = -1;
        int To = -1;
        // The row concerned (a removed row's too).
        TBookmark Bookmark;
    };
    quint64 RowsVersion() const { return m_rowsVersion; }
    const TRowsChange &LastRowsChange() const { return m_rowsChange; }

    // ---- Events ---------------------------------------------------------------------------------------

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    // Sets the new row's default values.
    TDataSetNotifyEvent OnNewRecord;
    // Sets the calculated fields of the record being worked out, in state dsCalcFields. Runs
    // when a record's calculated values are first read, again when it becomes current, and
    // after each change of a data field while editing.
    TDataSetNotifyEvent OnCalcFields;

protected:
    // Reads the fields and rows to open with (a saved data set's change log too) into the sink
    // (FeedPacket hands it a packet). The data set takes them only once the whole packet is read.
    virtual void OpenData(IPacketSink &sink) = 0;
    // Reads fresh rows for Refresh into the sink and returns true, or returns false to keep the
    // rows there are. A read that raises leaves the rows as they were.
    virtual bool RefreshData(IPacketSink &) { return false; }
    // The steps before a delete, an edit and an insert: each fires its Before event. A data set
    // that guards its rows checks first and raises EAbort to refuse.
    virtual void DoBeforeDelete();
    virtual void DoBeforeEdit();
    virtual void DoBeforeInsert();

    // Raises "Cannot perform this operation on a closed dataset" when closed.
    void CheckActive() const
    {
        if (m_state == dsInactive)
            RaiseClosed();
    }
    [[noreturn]] static void RaiseClosed();

    // ---- The row store, for the change log of TClientDataSet ------------------------------------
    // Every row in its natural order, deleted rows included.
    std::vector<std::shared_ptr<TRecord>> &Records() { return m_rows; }
    const std::vector<std::shared_ptr<TRecord>> &Records() const { return m_rows; }
    TRecord *RecordById(quint64 id) const;
    TBookmark BookmarkOf(quint64 id) const { return TBookmark(this, id); }
    // Drops the rows `drop` picks from the store; call RowsChanged next.
    void RemoveRecords(const std::function<bool(const TRecord &)> &drop);
    // The current row (the stored one, not the pending edit); nullptr when there is none.
    TRecord *CurrentRecord() const
    {
        return m_cur >= 0 && size_t(m_cur) < m_view.size() ? m_view[size_t(m_cur)].Record : nullptr;
    }
    // The row the fields read now (see WithRow), the pending edit while editing, found from the
    // cursor, state and view (the field reads use its slot kept in m_activeSlot instead).
    TRecord *ActiveRecord() const
    {
        if (m_override)
            return m_override;
        if (m_state == dsEdit || m_state == dsInsert)
            return m_edit.get();
        return CurrentRecord();
    }
    // The data field values of a row in field-definition order (`column` a definition's index),
    // and writing them.
    QVariant RowValue(const TRecord *record, int column) const;
    QVariantList RowValues(const TRecord *record) const;
    void SetRowValue(TRecord *record, int column, const QVariant &value);
    void SetRowValues(TRecord *record, const QVariantList &values);
    // The rows changed under the cursor: show them again, make the row `keepId` current when it
    // is still shown (else the row at the same position), and tell the observers (a change of
    // `kind`, see LastRowsChange).
    void RowsChanged(quint64 keepId, TRowsChange::TKind kind = TRowsChange::Reset);
    // A packet of every row (deleted ones too) and the change log.
    TDataPacket PacketWithChanges() const;
    quint64 NextChangeSeq() { return m_nextSeq++; }

private:
    friend class TField;

    // A row shown, with its slot (TRecord::Slot) kept beside it: a step through the rows reads the
    // slot here, in the one array of the rows shown, instead of from each row. Whatever changes a
    // shown row's slot takes the new one here too (Reslot).
    struct TShownRow
    {
        TRecord *Record = nullptr;
        int Slot = -1;
    };
    static TShownRow Shown(TRecord *record);
    // The rows shown, and how many of them a step may reach quietly (QuietRows): all of them while
    // nothing follows a move (TrackQuiet), none otherwise, and never more than there are: what
    // takes rows away lowers the number with them. A step then tests one number for the quiet
    // state and the rows there are.
    class TShownRows
    {
    public:
        using iterator = std::vector<TShownRow>::iterator;
        using const_iterator = std::vector<TShownRow>::const_iterator;
        size_t size() const { return m_rows.size(); }
        bool empty() const { return m_rows.empty(); }
        TShownRow &operator[](size_t row) { return m_rows[row]; }
        const TShownRow &operator[](size_t row) const { return m_rows[row]; }
        iterator begin() { return m_rows.begin(); }
        iterator end() { return m_rows.end(); }
        const_iterator begin() const { return m_rows.begin(); }
        const_iterator end() const { return m_rows.end(); }
        void reserve(size_t rows) { m_rows.reserve(rows); }
        void push_back(const TShownRow &row) { m_rows.push_back(row); }
        iterator insert(const_iterator at, const TShownRow &row) { return m_rows.insert(at, row); }
        iterator erase(const_iterator at)
        {
            const iterator next = m_rows.erase(at);
            m_quietRows = std::min(m_quietRows, m_rows.size());
            return next;
        }
        void clear()
        {
            m_rows.clear();
            m_quietRows = 0;
        }
        size_t QuietRows() const { return m_quietRows; }
        void SetQuiet(bool quiet) const { m_quietRows = quiet ? m_rows.size() : 0; }

    private:
        std::vector<TShownRow> m_rows;
        mutable size_t m_quietRows = 0;
    };
    void Reslot(int row);

    // Fields
    void AddField(TField *field);
    void NotifyLayoutChanged();
    void RemoveField(TField *field);
    void BindFields();
    void UnbindFields();
    QList<TField *> FieldList(const QString &names) const;
    // FieldList of the names a locate or lookup names, kept for the next one with the same names
    // until a field is added, removed, renamed or bound again.
    const QList<TField *> &KeyFieldList(const QString &names) const;
    void ForgetKeyFields() const { m_keyFieldNames.reset(); }

    // Values
    TRecord *RowRecord(int row) const;
    QVariant FieldValue(const TField &field) const;
    QVariant RecordValue(TRecord *record, const TField *field) const;
    bool FieldIsNull(const TField &field) const;
    QVariant OldFieldValue(const TField &field) const;
    void SetFieldValue(TField &field, const QVariant &value);
    void SetLookupValue(TField &field, const QVariant &value);
    void EnsureCalc(TRecord *record) const;
    void ComputeCalc(TRecord *record) const;
    QVariant LookupFieldValue(const TField &field) const;
    void RecalcEdit(TField &changed);

    // Rows and view
    // Both take the columns over (they are left spent); they check them before the rows there
    // are go.
    void BindAndLoad(TPacketColumns &&rows);
    void LoadColumns(TPacketColumns &&rows);
    void ClearRows();
    // Points the data fields at their columns (TField::Stored), or at nothing when unbound.
    void BindStorage();
    std::shared_ptr<TRecord> NewRecord(const QVariantList &values);
    int NewSlot();
    void FreeSlot(int slot);
    // Drops the pending edit, and its slot unless it is a stored row's (a posted insert).
    void DropEdit();
    void CompileView();
    void RebuildView();
    bool Accepts(TRecord *record) const;
    bool Less(TRecord *a, TRecord *b) const;
    void PlaceAfterPost(TRecord *record);
    int ViewIndexOf(const TRecord *record) const;
    int FindRow(const QList<TField *> &fields, std::span<const QVariant> values, TLocateOptions options) const;
    const TDataColumn *ScanColumn(const QList<TField *> &fields, std::span<const QVariant> values,
                                  TLocateOptions options) const;
    bool Matches(TRecord *record, const TField *field, const QVariant &key, TLocateOptions options) const;
    // The located values converted to their fields' types: `values` itself when it is one value
    // that needs no conversion, else what `converted` holds (in place for the usual few fields).
    using TKeyValues = QVarLengthArray<QVariant, 4>;
    std::span<const QVariant> LocateValues(const QList<TField *> &fields, const QVariant &values,
                                           TKeyValues &converted) const;
    TDataSetIndex *IndexFor(const QList<TField *> &fields, TLocateOptions options) const;
    void DropIndexes();
    void KeepIndexesAfterEdit(const TRecord *record, const QVariantList &before, int oldRow);
    void KeepCurrentAfterRefresh(const QVariantList &keyValues, int oldRow);
    QVariantList CurrentKey() const;

    // Cursor and edit cycle
    // Keeps m_activeSlot the slot of ActiveRecord(): called after every change of the cursor, the
    // state, the pending edit, the rows shown, a row's slot or the row read in place of them. Keeps
    // the quiet rows too.
    void TrackActive() const;
    // Keeps the rows a step may reach quietly (TShownRows::QuietRows): called after a change of the
    // state, the row read in place of the current one, the calculated fields, the observers or
    // whether controls are disabled.
    void TrackQuiet() const;
    class ActiveOverride;
    void ScrollTo(int row, bool bof, bool eof);
    // A step that stays among the rows with nothing to tell moves the cursor alone; false when
    // the step needs MoveBy's whole work. Inline: a walk over many rows takes it at every row.
    // Nothing follows a move when there is no scroll event, no calculated field and no observer to
    // tell. The events are asked at every step (a caller may set them at any time); the rest is
    // kept in the rows a step may reach quietly (m_view.QuietRows()), none while a move is followed.
    // Each part is read whatever the others give (& rather than &&): one branch for them all.
    bool StepQuietly(int distance)
    {
        // The row wanted, unsigned: one before the first row, or any from no row (m_cur -1, read
        // as 2^32 - 1), lies past the last row there can be, so one comparison keeps the step
        // among the rows.
        const quint64 wanted = quint64(quint32(m_cur)) + quint64(qint64(distance));
        if (distance != 0 && (int(wanted < m_view.QuietRows()) & int(!BeforeScroll) & int(!AfterScroll)) != 0)
            [[likely]] {
            m_cur = int(wanted);
            m_bof = m_eof = false;
            m_activeSlot = m_view[wanted].Slot;
            return true;
        }
        return false;
    }
    void CheckCanModify() const;
    void BeginInsert(bool append);
    void CheckRequiredFields() const;
    void PostInsert();
    void PostEdit();
    void RemovePendingInsert();

    // Notifications
    void NoteRowsChange(TRowsChange::TKind kind, int row = -1, int to = -1, quint64 id = 0);
    void Fire(const TDataSetNotifyEvent &event)
    {
        if (event)
            event(*this);
    }
    template <typename Fn>
    void Notify(Fn fn, bool always = false);

    TDataSetState m_state = dsInactive;
    TFieldDefs m_fieldDefs;
    QList<TField *> m_fields;
    int m_calcCount = 0;
    bool m_readOnly = false;
    bool m_modified = false;

    std::vector<std::shared_ptr<TRecord>> m_rows;
    // The data field values of the rows and the pending edit, one column per field definition,
    // addressed by TRecord::Slot; m_freeSlots lists slots no record uses.
    std::vector<TDataColumn> m_columns;
    int m_slotCount = 0;
    std::vector<int> m_freeSlots;
    TShownRows m_view;
    QHash<quint64, TRecord *> m_byId;
    std::shared_ptr<TRecord> m_edit;
    mutable TRecord *m_override = nullptr;
    // The slot of ActiveRecord() (-1: none), which every field read addresses the columns with.
    mutable int m_activeSlot = -1;
    quint64 m_nextId = 1;
    quint64 m_nextSeq = 1;
    int m_cur = -1;
    bool m_bof = true;
    bool m_eof = true;

    QString m_filter;
    bool m_filtered = false;
    std::unique_ptr<TFilterExpression> m_filterExpr;
    QString m_indexFieldNames;
    QList<TField *> m_indexFields;
    // The names KeyFieldList last read and their fields.
    mutable std::optional<QString> m_keyFieldNames;
    mutable QList<TField *> m_keyFields;
    // The located field sets and their indexes over the rows shown (see IndexFor).
    mutable std::vector<std::unique_ptr<TDataSetIndex>> m_indexes;

    QList<TDataSetObserver *> m_observers;
    int m_disableCount = 0;
    quint64 m_rowsVersion = 0;
    TRowsChange m_rowsChange;
    TDataSetState m_disabledState = dsInactive;
    bool m_quietFieldChanges = false;
};
