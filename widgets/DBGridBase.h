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

#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_ReadingOrder.h"

#include "data/DataSetModel.h"
#include "data/DataSource.h"

#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TxDBGridBase;

// ---------------------------------------------------------------------------------------------
// Options
// ---------------------------------------------------------------------------------------------

// The grid options, bit n of the stored number being option n.
enum TxDBGridOption {
    dgEditing,
    dgAlwaysShowEditor,
    dgTitles,
    dgIndicator,
    dgColumnResize,
    dgColLines,
    dgRowLines,
    dgTabs,
    dgRowSelect,
    dgAlwaysShowSelection,
    dgConfirmDelete,
    dgCancelOnExit,
    dgMultiSelect,
    dgTitleClick,
    dgTitleHotTrack,
};

// A set of options as its number.
using TxDBGridOptions = quint32;
constexpr TxDBGridOptions GridOption(TxDBGridOption option)
{
    return 1u << option;
}

// The number of a set of options, counting only the first optionCount options (a grid that has
// fewer options ignores the others).
int GridOptionsToInt(TxDBGridOptions options, int optionCount);
// The options of a number; bits at or above optionCount are dropped.
TxDBGridOptions GridOptionsFromInt(int value, int optionCount);

// The platform grid's start options (dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines,
// dgRowLines, dgTabs, dgConfirmDelete, dgCancelOnExit).
constexpr TxDBGridOptions DefaultGridOptions = 3325;
// The same with dgTitleClick and dgTitleHotTrack: the start options of the grids that have those.
constexpr TxDBGridOptions TitleClickGridOptions = 27901;

// ---------------------------------------------------------------------------------------------
// Column and title rules
// ---------------------------------------------------------------------------------------------

// Where a column's alignment (TxAlignment, widgets/Pellix11_Label.h) puts its texts on the
// screen: left and right are the reading sides, so a right-to-left grid shows a left-aligned
// column at its right edge. Cells and footer totals both stand by this rule.
Qt::Alignment ShownAlignment(TxAlignment alignment, bool rightToLeft);

// A column's field name, font and alignment in each language.
struct TxColumnPairs
{
    QString FieldName_a;
    QString FieldName_e;
    QFont Font_a;
    QFont Font_e;
    TxAlignment Align_a = taLeftJustify;
    TxAlignment Align_e = taLeftJustify;
};

// What a column shows for a reading order: right-to-left takes the Arabic set, every other
// order the English one. An empty field name of that language leaves the column's field as it
// is (no name here).
struct TxColumnSet
{
    std::optional<QString> fieldName;
    QFont font;
    TxAlignment alignment = taLeftJustify;
};
TxColumnSet ChooseColumnSet(const TxColumnPairs &pairs, TBiDiMode mode);

// The title levels of a caption cut at the delimiter: 0 for an empty caption, else 1 + the
// number of delimiters.
int TitleLevelCount(const QString &caption, QChar delimiter);
// The levels of a title row: the most levels of any caption, at least 1.
int TitleLevels(const QStringList &captions, QChar delimiter);
// The height of a title row of that many levels: (row height + 1) x levels - 1.
int TitleRowHeight(int rowHeight, int levels);

// A run of neighbouring columns that share one title part at one level: drawn once across
// them. first and last are positions in the list of shown columns.
struct TxTitleRun
{
    int first = 0;
    int last = 0;
    QString text;
};

// The runs of one level over the shown columns (each column's caption already cut into its
// parts). A column's own last part is never merged; an upper part is merged with the column
// beside it when the texts are equal without regard to letter case. A column without a part at
// that level gives no run.
QList<TxTitleRun> TitleRuns(const QList<QStringList> &parts, int level);

// The value a check-box cell writes when it is toggled: the opposite of the value read as a
// Boolean (integer fields: not 0), as 1 or 0 for integer fields.
QVariant ToggledCheckValue(TFieldType type, const QVariant &value);
// Fields a check-box column may show: Boolean, small integer and integer.
bool IsCheckBoxCapable(TFieldType type);

// What a data cell is when it is drawn, besides the view's state: highlighted, in the data set's
// current row, and highlighted away from the current row (a row picked with dgMultiSelect).
enum TGridDrawStateExFlag { geHighlight = 1, geActiveRow = 2, geMultiSelected = 4 };
using TGridDrawStateEx = int;
TGridDrawStateEx CellStateEx(bool highlighted, bool activeRow);

// The number fields: Smallint, Integer, Largeint, AutoInc, Float and Currency.
bool IsNumberType(TFieldType type);

// A data cell's text fitted into its room (the column's width, less the memo button): when the text's
// width + margin (4 for a right-aligned column, 2 otherwise) is more than the room, a number field's
// text of digits only shows one "#" per digit, any other text is cut from its end (keeping at least
// one character) until it fits with "..." after it. A fitted text stands at the column's left.
struct TxFittedText
{
    QString text;
    bool cut = false;
};
TxFittedText FitCellText(const QString &text, bool numberField, const QFontMetrics &metrics, int room,
                         bool rightAligned);

// How a grid shows a data cell's text that is too long: ended with an ellipsis, cut at the cell's
// edge, or fitted by FitCellText.
enum class TxCellFitting { Elide, Clip, Fit };

// The memo button of a cell: at its trailing edge, one cell height less 2 pixels wide, 1 pixel
// inside the top and bottom; none (an empty rectangle) when the cell is narrower than its
// height + 5.
QRect MemoButtonRect(const QRect &cell, bool rightToLeft);

// ---------------------------------------------------------------------------------------------
// Columns
// ---------------------------------------------------------------------------------------------

// A column's title: a caption and font per language and the ones shown.
struct TxColumnTitle
{
    QString Caption_a;
    QString Caption_e;
    QFont Font_a;
    QFont Font_e;
    QString Caption;
    QFont Font;
    // The text colour of the fonts (Qt fonts carry none).
    QColor FontColor;
    TxAlignment Alignment = taCenter;
    // An invalid colour: the grid's default for the column's place.
    QColor Color;
};

// How a footer totals a column (see Pellix11_dbGrid.h).
enum TxTotalKind { tkSum, tkCount };

// The sort arrow a column's title shows; the grid itself does not sort.
enum TColumnSortOrderMod { csoNone, csoAsc, csoDesc };

class TxGridColumn
{
public:
    explicit TxGridColumn(TxDBGridBase *grid);
    TxDBGridBase *Grid() const { return m_grid; }
    int Index() const;

    // The language pairs: each setter stores the value and shows the column's language set again.
    const QString &FieldName_a() const { return m_pairs.FieldName_a; }
    void SetFieldName_a(const QString &name);
    const QString &FieldName_e() const { return m_pairs.FieldName_e; }
    void SetFieldName_e(const QString &name);
    const QFont &Font_a() const { return m_pairs.Font_a; }
    void SetFont_a(const QFont &font);
    const QFont &Font_e() const { return m_pairs.Font_e; }
    void SetFont_e(const QFont &font);
    TxAlignment Align_a() const { return m_pairs.Align_a; }
    void SetAlign_a(TxAlignment alignment);
    TxAlignment Align_e() const { return m_pairs.Align_e; }
    void SetAlign_e(TxAlignment alignment);
    // Whether an alignment was set; until then cells take the field's (numbers at the trailing
    // edge).
    bool AlignmentAssigned() const { return m_alignAssigned; }

    // What is shown now.
    const QString &FieldName() const { return m_fieldName; }
    const QFont &Font() const { return m_font; }
    TxAlignment Alignment() const { return m_alignment; }
    // The bound field; nullptr without one (or while the data set is closed).
    TField *Field() const;

    // The title and the second title; both exist with the column.
    const TxColumnTitle &Title() const { return m_title; }
    void SetTitleCaption_a(const QString &caption);
    void SetTitleCaption_e(const QString &caption);
    void SetTitleFont_a(const QFont &font);
    void SetTitleFont_e(const QFont &font);
    void SetTitleColor(const QColor &color);
    void SetTitleAlignment(TxAlignment alignment);
    const TxColumnTitle &Title2() const { return m_title2; }
    // Copies the title into the second title and shows its caption of the grid's language.
    void SetTitle2(const TxColumnTitle &title);

    // An invalid colour: the grid's default for the column's place.
    QColor Color() const;
    void SetColor(const QColor &color);
    // A column given no width shows at least its title and, from the rows loaded, the widest of
    // the values the window shows first.
    int Width() const;
    // Not below MinWidth.
    void SetWidth(int width);
    int MinWidth() const { return m_minWidth; }
    void SetMinWidth(int width) { m_minWidth = width; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // Shown as a check box; kept only for a field that can be one (any value while the data set
    // is closed: checked again when a field is bound).
    bool BoolAsCheckbox() const;
    void SetBoolAsCheckbox(bool on) { m_boolAsCheckbox = on; }
    bool ImmediateToggle() const { return m_immediateToggle; }
    void SetImmediateToggle(bool on) { m_immediateToggle = on; }
    TColumnSortOrderMod SortOrder() const { return m_sortOrder; }
    void SetSortOrder(TColumnSortOrderMod order);
    // A memo field's current cell shows a button (grids that have memo buttons) and no editor.
    bool ShowMemoBtn() const { return m_showMemoBtn; }
    void SetShowMemoBtn(bool on) { m_showMemoBtn = on; }
    bool HasMemoButton() const;

    // The column's width is shared out by the grid (SetupColumnsWidths).
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);

    // Totalled in the grid's footer, and how. Setting it on asks the grid (AcceptTotal), which
    // may refuse or raise.
    bool TotalValue() const { return m_totalValue; }
    void SetTotalValue(bool on);
    TxTotalKind TotalKind() const { return m_totalKind; }
    void SetTotalKind(TxTotalKind kind);

    // Puts the language set of the grid's reading order into the column and its title.
    void ApplyColumnLanguage();
    void ApplyTitleLanguage();

private:
    friend class TxDBGridBase;
    friend class Tx11dbGrid;
    void Changed();

    TxDBGridBase *m_grid;
    TxColumnPairs m_pairs;
    QString m_fieldName;
    QFont m_font;
    TxAlignment m_alignment = taLeftJustify;
    bool m_alignAssigned = false;
    TxColumnTitle m_title;
    TxColumnTitle m_title2;
    QColor m_color;
    int m_width = 64;
    bool m_widthGiven = false; // set by the screen or the user, else it follows the values
    int m_minWidth = 0;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_boolAsCheckbox = false;
    bool m_immediateToggle = false;
    TColumnSortOrderMod m_sortOrder = csoNone;
    bool m_showMemoBtn = true;
    bool m_totalValue = false;
    bool m_autoSize = false;
    TxTotalKind m_totalKind = tkSum;
};

// ---------------------------------------------------------------------------------------------
// The picked rows
// ---------------------------------------------------------------------------------------------

// The records picked with dgMultiSelect, held by bookmark so that they stay picked while rows come
// and go or change places. A record deleted meanwhile no longer counts.
class TxBookmarkList
{
public:
    explicit TxBookmarkList(TxDBGridBase *grid) : m_grid(grid) {}
    int Count() const;
    bool Find(const TBookmark &bookmark) const { return m_rows.contains(bookmark); }
    void Select(const TBookmark &bookmark, bool on);
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool on);
    void Clear();
    // Deletes every picked record that is still there; the list is empty afterwards.
    void Delete();

private:
    void Repaint();
    TxDBGridBase *m_grid;
    QSet<TBookmark> m_rows;
};

// ---------------------------------------------------------------------------------------------
// The cell delegate
// ---------------------------------------------------------------------------------------------

// Edits a cell by its field: a list of the lookup data set's values for a lookup field, a date and
// time editor for a date field, no editor for a check-box column, a line edit otherwise. Paints
// the column's colour, font and alignment and check boxes.
class TxGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TxGridDelegate(TxDBGridBase *grid);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The editor whose text the field refused last; it stays open with that text.
    QWidget *RefusedEditor() const { return m_refusedEditor; }
    void ForgetRefusal() { m_refusedEditor = nullptr; }
    // While the grid takes the refused editor back to its cell, what the move writes again is
    // the same refusal, not shown a second time.
    void HoldRefusal(bool hold) { m_holding = hold; }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    bool eventFilter(QObject *editor, QEvent *event) override;

private:
    TxDBGridBase *m_grid;
    // The field refused the last value written.
    mutable bool m_refused = false;
    mutable QPointer<QWidget> m_refusedEditor;
    bool m_holding = false;
};

// ---------------------------------------------------------------------------------------------
// The title row
// ---------------------------------------------------------------------------------------------

// Paints the whole title row at once, so that a part shared by neighbouring columns is drawn
// once across them; the last level of each column uses its title's font, colour and alignment.
class TxGridHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit TxGridHeader(TxDBGridBase *grid);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect SectionRect(int logical) const;
    void DrawSortArrow(QPainter &painter, const QRect &area, const QString &text, bool ascending) const;
    TxDBGridBase *m_grid;
};

// The indicator column: the current row's mark (an arrow, "I" while editing, "*" while
// inserting) and, when the grid shows record numbers, the record number beside it, on the data's
// side.
class TxGridIndicator : public QHeaderView
{
    Q_OBJECT

public:
    explicit TxGridIndicator(TxDBGridBase *grid);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    TxDBGridBase *m_grid;
};

// ---------------------------------------------------------------------------------------------
// The grid
// ---------------------------------------------------------------------------------------------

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
    std::function<void(TxDBGridBase &, int column, QColor &fontColor, QColor &cellColor)> _OnCellColor;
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
    // A click on the current cell opens its editor once no double click can follow any more.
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
