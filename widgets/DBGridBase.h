#pragma once

// The data grid every grid of the library builds on: a QTableView over the item model of a data
// source (data/DataSetModel.h) whose current row stays in step with the data set's cursor, with
// bilingual columns, one cell delegate for editing (text, lookup list, check box, date and time),
// a title row of one or more levels and an indicator column. The library's grids (the skinned
// grid, the bilingual grid and the grid with a totals footer) are thin classes over it that set
// their defaults and the language rule of their columns.
//
// The grid reads every cell through the model and makes no widget per row; an editor exists only
// for the cell being edited.
//
// Keys and mouse:
//  - Enter (no Shift, Ctrl or Alt, not in row-select mode) moves to the next column; on the last
//    column it moves to the first column of the next record. An editor open in the cell writes
//    its value first.
//  - Space on an editable column of a lookup field opens the cell's list.
//  - Ctrl+Delete asks the library's question (in the reading order's language) and deletes the
//    current record when the answer is Yes (with dgConfirmDelete; without it deletes at once).
//  - One wheel step moves one record, whatever the wheel's delta.
//  - A check-box column (BoolAsCheckbox on a Boolean or integer field) has no editor: releasing
//    the left button on its cell toggles the value while the data set is being edited; while it
//    browses, the click starts editing (through the source's AutoEdit) and toggles only with
//    ImmediateToggle.

#include "widgets/DBGridBase_Bookmarks.h"
#include "widgets/DBGridBase_Column.h"
#include "widgets/DBGridBase_Rules.h"
#include "widgets/Pellix11_ReadingOrder.h"

#include "data/DataSetModel.h"
#include "data/DataSource.h"

#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QTableView>

#include <functional>
#include <memory>
#include <vector>

class TxDBGridBase : public QTableView, public TxBiDiAware
{
    Q_OBJECT

public:
    explicit TxDBGridBase(QWidget *parent = nullptr);
    ~TxDBGridBase() override;

    TDataSource *DataSource() const { return m_source; }
    void SetDataSource(TDataSource *source);
    TDataSet *DataSet() const { return m_model->DataSet(); }
    TDataSetModel *Model() const { return m_model; }

    // Columns made in code; without any, the grid shows every visible field of the data set.
    TxGridColumn *AddColumn();
    // A column of the field in both languages, with its Arabic and English titles.
    TxGridColumn *AddColumn(const QString &field, const QString &titleArabic, const QString &titleEnglish);
    int ColumnCount() const { return int(m_columns.size()); }
    TxGridColumn *Column(int index) const;
    // The column's model column (its index in Columns).
    int ColumnOf(const TxGridColumn *column) const;

    TxDBGridOptions Options() const { return m_options; }
    void SetOptions(TxDBGridOptions options);
    bool HasOption(TxDBGridOption option) const { return m_options & GridOption(option); }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);

    // The index in Columns of the current column, -1 without one; writing it moves there.
    int SelectedIndex() const;
    void SetSelectedIndex(int index);
    TField *SelectedField() const;

    int DefaultRowHeight() const;
    QFont TitleFont() const { return m_titleFont; }
    void SetTitleFont(const QFont &font);
    QColor TitleFontColor() const { return m_titleFontColor; }
    void SetTitleFontColor(const QColor &color);
    QColor FixedColor() const { return m_fixedColor; }
    void SetFixedColor(const QColor &color);

    // Called for each data cell that is not highlighted in an enabled grid; may change the text
    // and background colours (column: the index in Columns).
    std::function<void(TxDBGridBase &, int column, QColor &fontColor, QColor &cellColor)> OnCellColor;
    // A left click on a column's title (column: the index in Columns), when the grid raises it.
    std::function<void(TxDBGridBase &, int column)> OnTitleClick;
    // A click on a memo button.
    std::function<void(TxDBGridBase &)> OnEditButtonClick;

    // A double click on the grid opens a window over its row (a list's editor): the cell the
    // first click would have put into editing stays as it is.
    void DoubleClickTaken();
    using QTableView::edit;

    // The records picked with dgMultiSelect: Ctrl+click picks or drops a record, Shift+click
    // picks the records from the current one to the clicked one, a plain click drops them all.
    TxBookmarkList &SelectedRows() { return m_selectedRows; }
    const TxBookmarkList &SelectedRows() const { return m_selectedRows; }
    // Whether a model row is among them.
    bool RowPicked(int row) const;
    // Whether a cell shows its memo button now (the current cell of a memo column), and whether
    // the button is held down.
    bool MemoButtonShown(const QModelIndex &index) const;
    bool MemoButtonHeld(const QModelIndex &index) const;

    // The reading order: columns and titles of the grids that follow it show its language set.
    void BiDiModeChanged(TBiDiMode mode) override;
    TBiDiMode BiDiMode() const { return BiDiModeOf(this); }
    // Puts every column's language set in place again.
    void ApplyLanguage();

    // What a grid kind decides.
    // The reading order the columns' field names, fonts and alignments follow.
    virtual TBiDiMode FieldLanguage() const { return BiDiMode(); }
    // The reading order titles follow.
    virtual TBiDiMode TitleLanguage() const { return BiDiMode(); }
    // Whether a reading-order switch shows the new language set.
    virtual bool FollowsReadingOrder() const { return true; }
    // The character between title levels; a null character: titles have one level.
    virtual QChar LevelDelimiter() const { return QChar(); }
    // The title text as drawn (a grid may break it into lines).
    virtual QString TitleText(const TxGridColumn &column) const { return column.Title().Caption; }
    // The height of the title row.
    virtual int TitleHeight() const;
    virtual QColor DefaultColumnColor(int index) const;
    virtual QColor DefaultTitleColor(int index) const;
    // The background of a data cell that is not highlighted (row: the model row).
    virtual QColor CellColor(const TxGridColumn &column, int row) const;
    // The text shown in the indicator of a row; empty: the current row's mark.
    virtual QString IndicatorText(int row) const { return QString(); }
    // The marks' column (with dgIndicator) and the record-number column beside it (0: none).
    virtual int IndicatorWidth() const { return 11; }
    virtual int RecordNumberWidth() const { return 0; }
    // Where the record numbers stand in the indicator, in its coordinates; empty without them.
    QRect RecordNumberRect(const QRect &section) const;
    // How a data cell shows a text longer than the cell.
    virtual TxCellFitting CellFitting() const { return TxCellFitting::Elide; }
    // Whether a left click on a title raises OnTitleClick.
    virtual bool RaisesTitleClick() const { return HasOption(dgTitleClick); }
    // Whether memo fields' cells show a memo button.
    virtual bool MemoButtons() const { return false; }
    // May change the text of a data cell (row: the model row) and its font, colours.
    virtual void GetCellText(int row, TField *field, QString &text) {}
    virtual void GetCellParams(int row, TField *field, QFont &font, QColor &fontColor, QColor &background,
                               QStyle::State state, TGridDrawStateEx stateEx)
    {}
    // Whether a column may be totalled (a grid without a footer refuses); may raise.
    virtual bool AcceptTotal(TxGridColumn &column);
    // A column's field name of one language was written.
    virtual void FieldNameWritten(TxGridColumn &column, bool arabic) {}
    // A new column takes the grid kind's start values.
    virtual void ColumnCreated(TxGridColumn &column) {}
    // Shares the free width out among the auto-size columns (grids that have them).
    virtual void SetupColumnsWidths() {}

    // Toggles the check box of the current cell by the click rules (see above).
    void CheckBoxClicked(int modelColumn);
    // The Enter key: to the next column or the next record.
    void EnterKey();
    // The current column's lookup list opens.
    void OpenLookupList();
    // Asks and deletes the current record (Ctrl+Delete).
    void DeleteRecord();

    // Gives the header's sections the columns' widths, each widened where its title needs it to
    // show whole (ShownColumnWidth); a column's own width stays.
    void SetColumnWidths();
    int ShownColumnWidth(const TxGridColumn &column) const;

Q_SIGNALS:
    // The columns' fields or totals, or the data source, changed.
    void ColumnsChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    // An editor whose text the field refused stays open (unless the edit is cancelled), as
    // the current cell, with the focus.
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    // A click on the current cell opens its editor once no double click can follow any more;
    // an editor opened before then (a key typed) takes the click's place.
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

private:
    friend class TxGridColumn;
    void ColumnsLayoutChanged();
    // Shows the model, with a cursor sync for the new selection model.
    void UseModel(TDataSetModel *model);
    void BindColumns();
    void MoveToColumn(int index);
    void PickRows(int row, Qt::KeyboardModifiers modifiers);
    bool OnMemoButton(const QModelIndex &index, const QPoint &point) const;

    TDataSource *m_source = nullptr;
    TDataSetModel *m_model = nullptr;
    std::vector<std::unique_ptr<TxGridColumn>> m_columns;
    TxDBGridOptions m_options = DefaultGridOptions;
    bool m_readOnly = false;
    QFont m_titleFont;
    QColor m_titleFontColor;
    QColor m_fixedColor;
    bool m_binding = false;
    TxBookmarkList m_selectedRows{this};
    // The cell whose memo button is held down.
    QPersistentModelIndex m_memoPress;
    bool m_memoInside = false;
    // The cell a click on the current cell puts into editing when its timer ends, and whether a
    // double click came since the last press (its release then edits nothing).
    QPersistentModelIndex m_clickEdit;
    QBasicTimer m_clickEditTimer;
    bool m_doubleClicked = false;
};
