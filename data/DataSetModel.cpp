/*
 * Shows a data set's rows and fields as a Qt table and keeps a view's current row on the data
 * set's cursor. The model holds its own list of row bookmarks; notices from a data source link or
 * a data set observer lead to a full reload, a row comparison, a redraw of the current row or a
 * cursor signal. Row changes are passed on as narrowly as possible: the one change the data set
 * reports, then a block found by comparing lists, then a reset. Reads find their row by bookmark,
 * since both lists can be out of step.
 */
#include "data/DataSetModel.h"

#include "core/Scoped_Value.h"
#include "data/DataSource.h"

namespace {

bool IsNumberType(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftAutoInc:
        return true;
    default:
        return false;
    }
}

bool IsEditState(TDataSetState state)
{
    return state == dsEdit || state == dsInsert;
}

} // namespace

// ---- Listeners: what the source's links or the data set's observers are told ------------------

class TDataSetModel::SourceLink : public TDataLink
{
public:
    explicit SourceLink(TDataSetModel &model) : m_model(model) {}

protected:
    void ActiveChanged() override { m_model.Reload(); }
    // True lets RowsChanged announce all cells as changed when it cannot follow one single change;
    // a mere change of state passes false.
    void DataSetChanged() override { m_model.RowsChanged(true); }
    void RecordChanged(TField *) override { m_model.CurrentRecordChanged(); }
    void EditingChanged() override { m_model.RowsChanged(false); }
    void LayoutChanged() override { m_model.Reload(); }
    void DataSetScrolled(int) override { m_model.CursorMoved(); }

private:
    TDataSetModel &m_model;
};

// The same reactions for a model attached straight to a data set. It also hears of the data set's
// destruction, after which m_dataSet must not be used.
class TDataSetModel::SetObserver : public TDataSetObserver
{
public:
    explicit SetObserver(TDataSetModel &model) : m_model(model) {}

    void ActiveChanged(TDataSet &) override { m_model.Reload(); }
    void DataSetChanged(TDataSet &) override { m_model.RowsChanged(true); }
    void RecordChanged(TDataSet &, TField *) override { m_model.CurrentRecordChanged(); }
    void StateChanged(TDataSet &) override { m_model.RowsChanged(false); }
    void Scrolled(TDataSet &, int) override { m_model.CursorMoved(); }
    void LayoutChanged(TDataSet &) override { m_model.Reload(); }
    void DataSetDestroyed(TDataSet &) override { m_model.DataSetGone(); }

private:
    TDataSetModel &m_model;
};

// ---- TDataSetModel ----------------------------------------------------------------------------

TDataSetModel::TDataSetModel(TDataSource *source, QObject *parent)
    : QAbstractTableModel(parent),
      m_source(source),
      m_link(std::make_unique<SourceLink>(*this))
{
    // Nothing is loaded here directly: columns and rows come from Reload, which the link's
    // ActiveChanged and LayoutChanged call.
    m_link->SetDataSource(source);
}

TDataSetModel::TDataSetModel(TDataSet *dataSet, QObject *parent)
    : QAbstractTableModel(parent),
      m_dataSet(dataSet),
      m_observer(std::make_unique<SetObserver>(*this))
{
    if (m_dataSet)
        m_dataSet->AddObserver(m_observer.get());
    Reload();
}

TDataSetModel::~TDataSetModel()
{
    // DataSetGone has set m_dataSet to null if the data set died first, so only a living one is
    // asked to drop the observer.
    if (m_dataSet)
        m_dataSet->RemoveObserver(m_observer.get());
    if (m_link)
        m_link->SetDataSource(nullptr);
}

TDataSet *TDataSetModel::DataSet() const
{
    // A closed data set counts as none, so the model is empty while it is closed.
    if (m_link)
        return m_link->Active() ? m_link->DataSet() : nullptr;
    return m_dataSet && m_dataSet->Active() ? m_dataSet : nullptr;
}

TField *TDataSetModel::Field(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column] : nullptr;
}

int TDataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TDataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

// ---- Reading ------------------------------------------------------------------------------------

bool TDataSetModel::IsCell(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && !index.parent().isValid() && index.row() < m_rows.size()
        && index.column() < m_columns.size();
}

int TDataSetModel::DataSetRow(int row) const
{
    const TDataSet *dataSet = DataSet();
    if (!dataSet || row < 0 || row >= m_rows.size())
        return -1;
    // Usually both lists agree and the position is the same. If the model has A, B, C and the data
    // set A, X, B, C, row 1 (B) meets X here and the map below gives 2.
    if (dataSet->RowBookmark(row) == m_rows[row])
        return row;
    // The map is built on the first miss and kept until Remap marks it stale, so a view reading
    // many shifted cells pays for one pass over the rows.
    if (m_dataSetRowStale) {
        m_dataSetRow.clear();
        m_dataSetRow.reserve(dataSet->RowCount());
        for (int at = 0; at < dataSet->RowCount(); ++at)
            m_dataSetRow.insert(dataSet->RowBookmark(at), at);
        m_dataSetRowStale = false;
    }
    const int at = m_dataSetRow.value(m_rows[row], -1);
    // While the data set's controls are disabled it changes without telling: check the row is
    // still where it was.
    return at >= 0 && dataSet->RowBookmark(at) == m_rows[row] ? at : -1;
}

QVariant TDataSetModel::data(const QModelIndex &index, int role) const
{
    if (!IsCell(index))
        return QVariant();
    const TField *field = m_columns[index.column()];
    // A column is null when a requested field name was not found: its cells are empty and cannot
    // be edited.
    if (!field)
        return QVariant();
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment horizontal = IsNumberType(field->DataType()) ? Qt::AlignTrailing : Qt::AlignLeading;
        return int(horizontal | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const int row = DataSetRow(index.row());
    if (row < 0)
        return QVariant();
    QString text;
    // DisplayText and Text take no row, so they are read inside WithRow for the row found above.
    DataSet()->WithRow(row, [&] { text = role == Qt::DisplayRole ? field->DisplayText() : field->Text(); });
    return text;
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns[section] ? m_columns[section]->DisplayLabel() : m_fieldNames.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- Editing ------------------------------------------------------------------------------------

bool TDataSetModel::CanEdit() const
{
    const TDataSet *dataSet = DataSet();
    if (!dataSet)
        return false;
    // An edit already under way can go on. Otherwise the source's AutoEdit decides, and a model
    // without a source lets edits start.
    return IsEditState(dataSet->State()) || !m_source || m_source->AutoEdit();
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex &index) const
{
    if (!IsCell(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    const TField *field = m_columns[index.column()];
    if (field && CanEdit() && field->CanModify())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TDataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !IsCell(index))
        return false;
    // These refusals come before the cursor moves, so a rejected edit leaves the data set where it
    // was.
    if (!m_columns[index.column()] || DataSetRow(index.row()) < 0 || !CanEdit())
        return false;
    // Data set and field are fetched before the move, because moving the cursor can post and
    // change the rows, after which the index may no longer fit.
    TDataSet *dataSet = DataSet();
    TField *field = m_columns[index.column()];
    MoveCursorTo(index.row());
    if (!IsEditState(dataSet->State())) {
        if (m_source)
            m_source->Edit();
        else
            dataSet->Edit();
    }
    // The call to Edit need not have led to an edit state; writing to the field is given up then.
    if (!IsEditState(dataSet->State()))
        return false;
    // Text goes through SetText, the counterpart of the Text that data() gives for EditRole.
    if (value.typeId() == QMetaType::QString)
        field->SetText(value.toString());
    else
        field->SetAsVariant(value);
    // Nothing is posted here: the value stays in the record being edited.
    return true;
}

// ---- The cursor ---------------------------------------------------------------------------------

int TDataSetModel::CursorRow() const
{
    const TDataSet *dataSet = DataSet();
    if (!dataSet || dataSet->CurrentRow() < 0)
        return -1;
    const int current = dataSet->CurrentRow();
    const TBookmark bookmark = dataSet->RowBookmark(current);
    // The same position is tried first; the search after it is linear and gives -1 for a current
    // row the model does not have yet.
    if (current < m_rows.size() && m_rows[current] == bookmark)
        return current;
    return int(m_rows.indexOf(bookmark));
}

void TDataSetModel::MoveCursorTo(int row)
{
    TDataSet *dataSet = DataSet();
    if (!dataSet || row < 0 || row >= m_rows.size())
        return;
    // A copy, not a reference: GotoBookmark can lead back into RowsChanged, which replaces m_rows.
    // Comparing first means that editing several cells of one row makes no cursor moves in
    // between.
    const TBookmark target = m_rows[row];
    if (dataSet->RowBookmark(dataSet->CurrentRow()) != target)
        dataSet->GotoBookmark(target);
}

void TDataSetModel::CursorMoved()
{
    Q_EMIT CursorRowChanged(CursorRow());
}

// ---- Following the data set ---------------------------------------------------------------------

QList<TBookmark> TDataSetModel::CurrentRows() const
{
    QList<TBookmark> rows;
    if (const TDataSet *dataSet = DataSet()) {
        rows.reserve(dataSet->RowCount());
        for (int row = 0; row < dataSet->RowCount(); ++row)
            rows.append(dataSet->RowBookmark(row));
    }
    return rows;
}

void TDataSetModel::Remap()
{
    // Call this whenever data set positions may have shifted, and before the begin and end
    // signals, as a view may read cells through DataSetRow while they run.
    m_dataSetRow.clear();
    m_dataSetRowStale = true;
}

void TDataSetModel::Reload()
{
    {
        // While this is set, TDataSetCursorSync ignores changes of the view's current row. Qt
        // moves or clears the current index as rows change, and that must not be taken for the
        // user moving the cursor.
        ScopedValue<bool> changing(m_changingRows, true);
        beginResetModel();
        m_columns.clear();
        if (const TDataSet *dataSet = DataSet()) {
            if (!m_fieldNames.isEmpty()) {
                // A name without a field still takes its place as a null column, so section
                // numbers match m_fieldNames and the header can show the name.
                for (const QString &name : std::as_const(m_fieldNames))
                    m_columns.append(dataSet->FindField(name));
            } else {
                for (TField *field : dataSet->Fields()) {
                    if (field->Visible())
                        m_columns.append(field);
                }
            }
        }
        m_rows = CurrentRows();
        // Taken together with the rows: RowsChanged measures later changes against this version.
        m_rowsVersion = DataSet() ? DataSet()->RowsVersion() : 0;
        Remap();
        endResetModel();
    }
    CursorMoved();
}

void TDataSetModel::SetFieldNames(const QStringList &names)
{
    if (names == m_fieldNames)
        return;
    // An empty list brings back the default, all visible fields.
    m_fieldNames = names;
    Reload();
}

void TDataSetModel::DataSetGone()
{
    {
        ScopedValue<bool> changing(m_changingRows, true);
        beginResetModel();
        // Cleared inside the reset, so that views reading at its end and the destructor later find
        // no data set.
        m_dataSet = nullptr;
        m_columns.clear();
        m_rows.clear();
        Remap();
        endResetModel();
    }
    Q_EMIT CursorRowChanged(-1);
}

void TDataSetModel::RowsChanged(bool valuesChanged)
{
    const TDataSet *dataSet = DataSet();
    if (dataSet && dataSet->RowsVersion() == m_rowsVersion) {
        CursorMoved(); // the rows are as they were: only the state changed
        return;
    }
    if (dataSet && FollowRowsChange(*dataSet)) {
        m_rowsVersion = dataSet->RowsVersion();
        CursorMoved();
        return;
    }
    m_rowsVersion = dataSet ? dataSet->RowsVersion() : 0;
    // The versions are more than one step apart or the reported change did not fit, so the full
    // lists are compared. If they are equal the map can stay, because DataSetRow finds each row at
    // its own position.
    const QList<TBookmark> rows = CurrentRows();
    if (rows != m_rows) {
        ScopedValue<bool> changing(m_changingRows, true);
        Remap();
        // The list sizes let at most one of the three apply, and one that returns false has left
        // the model untouched. What none can express, such as two separate insertions, becomes a
        // reset.
        if (!ApplyInsert(rows) && !ApplyRemove(rows) && !ApplyMove(rows)) {
            beginResetModel();
            m_rows = rows;
            endResetModel();
            // A reset makes views read everything again, so dataChanged would be redundant.
            valuesChanged = false;
        }
    }
    if (valuesChanged && !m_rows.isEmpty() && !m_columns.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, int(m_columns.size()) - 1));
    CursorMoved();
}

// One change of the data set's rows since the model was in step, followed by its row alone; false
// when there were more or the change does not fit the rows the model has.
bool TDataSetModel::FollowRowsChange(const TDataSet &dataSet)
{
    const TDataSet::TRowsChange &change = dataSet.LastRowsChange();
    // LastRowsChange tells of the latest step only: going from version 7 to 8 it is the whole
    // story, from 7 to 9 the first step would be lost. A null bookmark names no row to follow.
    if (dataSet.RowsVersion() != m_rowsVersion + 1 || change.Bookmark.IsNull())
        return false;
    const int count = int(m_rows.size());
    const int row = change.Row;
    const int lastColumn = int(m_columns.size()) - 1;
    ScopedValue<bool> changing(m_changingRows, true);
    switch (change.Kind) {
    case TDataSet::TRowsChange::Values:
        // Size, position and bookmark must all agree with the model's list; otherwise RowsChanged
        // compares the full lists.
        if (dataSet.RowCount() != count || row < 0 || row >= count || m_rows[row] != change.Bookmark)
            return false;
        if (lastColumn >= 0)
            Q_EMIT dataChanged(index(row, 0), index(row, lastColumn));
        return true;
    case TDataSet::TRowsChange::Inserted:
        // The data set already has the new row, hence count + 1. Row may equal count, which
        // appends.
        if (dataSet.RowCount() != count + 1 || row < 0 || row > count || dataSet.RowBookmark(row) != change.Bookmark)
            return false;
        Remap();
        beginInsertRows(QModelIndex(), row, row);
        m_rows.insert(row, change.Bookmark);
        endInsertRows();
        return true;
    case TDataSet::TRowsChange::Removed:
        if (dataSet.RowCount() != count - 1 || row < 0 || row >= count || m_rows[row] != change.Bookmark)
            return false;
        Remap();
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.removeAt(row);
        endRemoveRows();
        return true;
    case TDataSet::TRowsChange::Moved: {
        const int to = change.To;
        if (dataSet.RowCount() != count || row < 0 || row >= count || to < 0 || to >= count
            || m_rows[row] != change.Bookmark || dataSet.RowBookmark(to) != change.Bookmark)
            return false;
        Remap();
        if (to != row) {
            // Qt counts the destination before the row is taken out. Moving row 0 of A, B, C, D to
            // 2 needs destination 3, while m_rows.move(0, 2) takes the final position and gives B,
            // C, A, D.
            if (!beginMoveRows(QModelIndex(), row, row, QModelIndex(), to > row ? to + 1 : to))
                return false;
            m_rows.move(row, to);
            endMoveRows();
        }
        // Sent even if the row kept its place, so its values are read again either way.
        if (lastColumn >= 0)
            Q_EMIT dataChanged(index(to, 0), index(to, lastColumn));
        return true;
    }
    default:
        return false;
    }
}

bool TDataSetModel::ApplyInsert(const QList<TBookmark> &rows)
{
    const int added = int(rows.size() - m_rows.size());
    if (added <= 0)
        return false;
    // Recognises one block of new rows. From A, B, C to A, X, Y, B, C, added is 2 and first stops
    // at 1; B and C are then found 2 places further on, and rows 1 to 2 are announced. If first
    // reaches the old end, the block was appended.
    int first = 0;
    while (first < m_rows.size() && m_rows[first] == rows[first])
        ++first;
    for (int row = first; row < m_rows.size(); ++row) {
        if (m_rows[row] != rows[row + added])
            return false;
    }
    beginInsertRows(QModelIndex(), first, first + added - 1);
    m_rows = rows;
    endInsertRows();
    return true;
}

bool TDataSetModel::ApplyRemove(const QList<TBookmark> &rows)
{
    const int removed = int(m_rows.size() - rows.size());
    if (removed <= 0)
        return false;
    // The mirror of ApplyInsert. From A, B, C, D to A, D, removed is 2 and first is 1; D at 1
    // matches the old row 3, so rows 1 to 2 are announced as gone.
    int first = 0;
    while (first < rows.size() && m_rows[first] == rows[first])
        ++first;
    for (int row = first; row < rows.size(); ++row) {
        if (rows[row] != m_rows[row + removed])
            return false;
    }
    beginRemoveRows(QModelIndex(), first, first + removed - 1);
    m_rows = rows;
    endRemoveRows();
    return true;
}

bool TDataSetModel::ApplyMove(const QList<TBookmark> &rows)
{
    if (rows.size() != m_rows.size() || rows.isEmpty())
        return false;
    // Equal rows are trimmed from both ends; in the stretch left, one end row must have jumped to
    // the other end and the rest shifted by one.
    int first = 0;
    while (first < rows.size() && m_rows[first] == rows[first])
        ++first;
    int last = int(rows.size()) - 1;
    while (last > first && m_rows[last] == rows[last])
        --last;
    // Either nothing differs or a single position holds another bookmark, which is a replacement
    // and not a move.
    if (last <= first)
        return false;
    const auto sameRun = [&](int from, int to, int shift) {
        for (int row = from; row <= to; ++row) {
            if (rows[row] != m_rows[row + shift])
                return false;
        }
        return true;
    };
    bool moved = false;
    // From A, B, C, D to A, C, D, B the stretch is 1 to 3: B went from its first to its last
    // place, and C and D each come from one row below. The destination is 4, one past the end.
    if (rows[last] == m_rows[first] && sameRun(first, last - 1, 1))
        moved = beginMoveRows(QModelIndex(), first, first, QModelIndex(), last + 1); // down
    else if (rows[first] == m_rows[last] && sameRun(first + 1, last, -1))
        moved = beginMoveRows(QModelIndex(), last, last, QModelIndex(), first); // up
    if (!moved)
        return false;
    m_rows = rows;
    endMoveRows();
    return true;
}

void TDataSetModel::CurrentRecordChanged()
{
    // The whole row is announced, whichever field the notice named.
    const int row = CursorRow();
    if (row >= 0 && !m_columns.isEmpty())
        Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

// ---- TDataSetCursorSync -------------------------------------------------------------------------

TDataSetCursorSync::TDataSetCursorSync(TDataSetModel *model, QItemSelectionModel *selection, QObject *parent)
    : QObject(parent ? parent : selection),
      m_model(model),
      m_selection(selection)
{
    // Only a change of row is reported, so moving between cells of one row leaves the cursor
    // alone.
    connect(selection, &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) { ViewRowChanged(current); });
    connect(model, &TDataSetModel::CursorRowChanged, this, [this](int) { ShowCursor(); });
    ShowCursor();
}

void TDataSetCursorSync::ViewRowChanged(const QModelIndex &current)
{
    // Changes that ShowCursor makes itself, or that come from the model altering its rows, are not
    // the user's and must not move the cursor.
    if (m_busy || !m_model || m_model->m_changingRows || !current.isValid())
        return;
    {
        // Moving the cursor makes the model emit CursorRowChanged; this keeps ShowCursor from
        // moving the view before the move is complete.
        ScopedValue<bool> busy(m_busy, true);
        try {
            m_model->MoveCursorTo(current.row());
        } catch (...) {
            // The move failed, so the view goes back to the row the cursor is on before the caller
            // gets the exception. AlignView is called directly because ShowCursor would return at
            // once while m_busy is set.
            AlignView();
            throw;
        }
    }
    // Posting on the way may have moved or removed rows: show where the cursor ended up.
    ShowCursor();
}

void TDataSetCursorSync::ShowCursor()
{
    if (m_busy)
        return;
    // Setting the current index emits currentRowChanged, which would otherwise come back as a move
    // by the user.
    ScopedValue<bool> busy(m_busy, true);
    AlignView();
}

void TDataSetCursorSync::AlignView()
{
    // After the view has been given another model, an index of this one would mean nothing to the
    // selection.
    if (!m_model || !m_selection || m_selection->model() != m_model)
        return;
    const int row = m_model->CursorRow();
    const QModelIndex current = m_selection->currentIndex();
    if (row < 0 || m_model->columnCount() == 0) {
        if (current.isValid())
            m_selection->clearCurrentIndex();
        return;
    }
    // Already on the row: the user's column and selection are left as they are.
    if (current.isValid() && current.row() == row)
        return;
    // The column is kept when the row changes, so the view does not jump sideways.
    const int column = current.isValid() ? current.column() : 0;
    m_selection->setCurrentIndex(m_model->index(row, column),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
