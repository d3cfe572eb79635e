#pragma once

// The Qt item model over a data set, for grids: one row per row the data set shows (the row
// being inserted included), one column per visible field.
//
//  - Header: the field's DisplayLabel. DisplayRole: DisplayText; EditRole: Text;
//    TextAlignmentRole: numbers at the trailing edge, other values at the leading edge.
//  - setData (EditRole) makes the row current, puts the data set into edit when it is not
//    (through the data source's AutoEdit when the model is over a source) and assigns a text
//    with SetText, any other value (a date, a Boolean) with SetAsVariant. Errors raise (the
//    view's owner catches them); the value is not kept.
//  - SetFieldNames picks the columns by field name instead (a grid's own columns): a name the
//    data set lacks gives a column with no field, whose cells are empty and not editable.
//  - The model follows one change of the data set's rows by that row alone (TDataSet::
//    LastRowsChange): an edit posted or cancelled gives a dataChanged of its row, an insert or a
//    delete the matching begin/end signals for one row, a posted row taking its place in the sort
//    order a move and a dataChanged of it. Anything else (several changes while the controls
//    were disabled, a filter, a refresh, a new sort order) is found by comparing its rows (by
//    bookmark) before and after: one block of rows inserted or removed, or one row moved, gives
//    the matching signals, any other change a reset; every row then also gets dataChanged. A
//    change of a field of the current record gives a dataChanged of its row only. Open, close
//    and a change of the visible fields reset the model.
//  - CursorRowChanged tells where the data set's current row is after it moved or the rows
//    changed; TDataSetCursorSync uses it to keep a view's current index in step.

#include "data/DataSet.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QItemSelectionModel>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class TDataSource;

class TDataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Over a data source: the model shows what the source's links see (nothing while it is
    // disabled or has no open data set).
    explicit TDataSetModel(TDataSource *source, QObject *parent = nullptr);
    // Over a data set directly.
    explicit TDataSetModel(TDataSet *dataSet, QObject *parent = nullptr);
    ~TDataSetModel() override;

    // The data set shown, nullptr while there is none (or it is closed).
    TDataSet *DataSet() const;
    TDataSource *DataSource() const { return m_source; }
    // The field of a column; nullptr out of range (and for a named column the data set lacks).
    TField *Field(int column) const;
    // The columns are these fields, in this order, from now on (bound again at every open);
    // an empty list goes back to every visible field. Resets the model.
    void SetFieldNames(const QStringList &names);
    const QStringList &FieldNames() const { return m_fieldNames; }

    // The row of the data set's current row; -1 when there is none.
    int CursorRow() const;
    // The data set's row for a model row; -1 when the row is not (or no longer) there.
    int DataSetRow(int row) const;
    // The bookmark of a model row; a null one out of range.
    TBookmark RowBookmark(int row) const { return m_rows.value(row); }
    // Makes the row current in the data set (posting a pending edit first, as any move does).
    // Raises what the move raises.
    void MoveCursorTo(int row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

Q_SIGNALS:
    void CursorRowChanged(int row);

private:
    class SourceLink;
    class SetObserver;
    friend class SourceLink;
    friend class SetObserver;
    friend class TDataSetCursorSync;

    // What the data set reported.
    void Reload();
    void RowsChanged(bool valuesChanged);
    void CurrentRecordChanged();
    void CursorMoved();
    void DataSetGone();

    QList<TBookmark> CurrentRows() const;
    bool ApplyInsert(const QList<TBookmark> &rows);
    bool ApplyRemove(const QList<TBookmark> &rows);
    bool ApplyMove(const QList<TBookmark> &rows);
    bool FollowRowsChange(const TDataSet &dataSet);
    void Remap();
    bool IsCell(const QModelIndex &index) const;
    bool CanEdit() const;

    TDataSource *m_source = nullptr;
    TDataSet *m_dataSet = nullptr;
    std::unique_ptr<SourceLink> m_link;
    std::unique_ptr<SetObserver> m_observer;

    QList<TField *> m_columns;
    QStringList m_fieldNames;
    QList<TBookmark> m_rows;
    // Where each row is in the data set now, for a row not at its own place there (while a change
    // is being announced m_rows is still the old list); made when first asked for after a change.
    mutable QHash<TBookmark, int> m_dataSetRow;
    mutable bool m_dataSetRowStale = true;
    // The data set's RowsVersion that m_rows is in step with.
    quint64 m_rowsVersion = 0;
    // Set while the rows are being changed: a selection model moves its current index on its
    // own then (off a removed row), which must not move the data set.
    bool m_changingRows = false;
};

// Keeps a view's current row and a data set's current row in step, both ways: moving the view
// moves the data set (MoveCursorTo), moving the data set (or changing its rows) moves the view's
// current index and selects its row. When the data set refuses the move (a pending edit that
// cannot be posted), the view goes back to the data set's row and the error is raised again.
class TDataSetCursorSync : public QObject
{
    Q_OBJECT

public:
    // Neither is owned; the sync is a child of the selection model unless a parent is given.
    TDataSetCursorSync(TDataSetModel *model, QItemSelectionModel *selection, QObject *parent = nullptr);

private:
    void ViewRowChanged(const QModelIndex &current);
    void ShowCursor();
    void AlignView();

    QPointer<TDataSetModel> m_model;
    QPointer<QItemSelectionModel> m_selection;
    bool m_busy = false;
};
