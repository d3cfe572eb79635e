#pragma once

// The server's data grid and its totals footer.
//
// Tx11dbGrid is the library's grid base with bilingual columns that follow every reading-order
// switch, alternating column and title colours, titles broken into lines at ";" and "|", a
// settable title height, darker odd records (RowBiColor), a record-number column (titled "No.",
// in Arabic "م"), column widths kept in the program's settings file (SaveLayout), files dropped
// on it reported by OnDropFile and a linked totals footer.
//
// Tx11dbGridFooter stands under the grid and shows, under each column whose TotalValue is set, the
// total of its field over the rows the data set shows: a sum of the values as their cells show
// them (each rounded to its field's display format's decimals, FormatShownNumber, so that the
// total adds up to the rows as they read; integers exactly, money exactly in its four decimals
// when no format rounds it, floating-point numbers as doubles) or a count of the values that are
// not null. The totals follow the data set without reading every row again and without keeping every
// row's values: an edit or insert re-reads only the posted row (the edited row's values as they
// were are kept while it is edited), a delete takes away the current row's values (kept as the
// cursor moves), a new sort order changes nothing. Any other change (a filter, fresh rows, changes
// cancelled, applied or reverted as a whole, several changes while the controls were disabled)
// reads the rows shown again. While a record is being edited the totals keep what they show.

#include "widgets/DBGridBase.h"
#include "widgets/Pellix11_Gradient.h"

#include "core/Money.h"

#include <QUrl>
#include <QWidget>

class Tx11dbGridFooter;

// ---------------------------------------------------------------------------------------------
// Totals
// ---------------------------------------------------------------------------------------------

// Field types a column may total: the number fields (IsNumberType).
bool IsSummableType(TFieldType type);

// The running total of one column. Values are added and taken away as rows come and go; null
// values count as nothing.
class TxFooterSum
{
public:
    TxFooterSum() = default;
    TxFooterSum(TFieldType type, TxTotalKind kind) : m_type(type), m_kind(kind) {}

    void Add(const QVariant &value) { Change(value, 1); }
    void Remove(const QVariant &value) { Change(value, -1); }
    // The total: a qint64, a double or a Money by the field type, or the count.
    QVariant Value() const;
    // The total in the field's display format when there is one (not for a count), else as plain
    // text: integers and counts as digits, money without trailing zeros, doubles with at most 15
    // significant digits.
    QString Text(const QString &displayFormat) const;

private:
    void Change(const QVariant &value, int sign);

    TFieldType m_type = ftInteger;
    TxTotalKind m_kind = tkSum;
    qint64 m_integer = 0;
    double m_real = 0;
    Money m_money;
    qint64 m_count = 0;
};

// The widths of the auto-size columns from their fields' display widths (in characters) and the
// free width the other columns leave: each gets its display width x free / the sum of the display
// widths (rounded toward zero), and never less than minimum, so a grid narrower than its fixed
// columns keeps its auto-size columns readable (scrolled) instead of giving them no width.
QList<int> AutoSizeWidths(const QList<int> &displayWidths, int freeWidth, int minimum);

// The names of files dropped on a grid, in drop order, each cut to 255 characters; addresses that
// are not local files are left out.
QStringList DroppedFileNames(const QList<QUrl> &urls);

// Where a footer total stands in its cell, on the screen: the column's Arabic alignment in a
// right-to-left grid with left and right exchanged, else its English alignment.
Qt::Alignment FooterAlignment(TBiDiMode mode, TxAlignment align_a, TxAlignment align_e);

// ---------------------------------------------------------------------------------------------
// Tx11dbGrid
// ---------------------------------------------------------------------------------------------

inline constexpr int Tx11OptionCount = 15;
// The start options: the platform grid's with dgTitleClick and dgTitleHotTrack.
inline constexpr TxDBGridOptions Tx11DefaultOptions = 27901;

class Tx11dbGrid : public TxDBGridBase
{
    Q_OBJECT

public:
    explicit Tx11dbGrid(QWidget *parent = nullptr);
    ~Tx11dbGrid() override;

    // A new column: white at even places and light grey at odd ones, its title light yellow or
    // light blue, in "Microsoft Sans Serif" 8 purple (the English title font bold), centred.
    void ColumnCreated(TxGridColumn &column) override;

    Tx11dbGridFooter *Footer() const { return m_footer; }
    // Links the footer, which then totals this grid's columns.
    void Set_Footer(Tx11dbGridFooter *footer);

    void Set_TitleHeight(int height);
    bool RowBiColor() const { return m_rowBiColor; }
    void Set_RowBiColor(bool on);
    bool ViewRecordNo() const { return m_viewRecordNo; }
    // On also turns the indicator on; the numbers stand beside its marks, on the data's side.
    void Set_ViewRecordNo(bool on);
    int ViewRecNoWidth() const { return m_viewRecNoWidth; }
    // Kept within 20..200.
    void Set_ViewRecNoWidth(int width);

    // Column widths read from the program's settings file when the data set opens and written when
    // it closes and when the grid goes: section "<window name>.<grid name>", keys "Column_<index>".
    bool SaveLayout() const { return m_saveLayout; }
    void Set_SaveLayout(bool on) { m_saveLayout = on; }
    void RestoreColumnWidths();
    // A hidden column is written as -1, which reads back as its width unchanged.
    void SaveColumnWidths();

    // Files dropped on the grid: their number and their names joined by "|". Without a handler the
    // grid takes no drop.
    std::function<void(Tx11dbGrid &, int count, const QString &fileNames)> OnDropFile;

    QString TitleText(const TxGridColumn &column) const override;
    int TitleHeight() const override { return m_titleHeight; }
    QColor DefaultColumnColor(int index) const override;
    QColor DefaultTitleColor(int index) const override;
    QColor CellColor(const TxGridColumn &column, int row) const override;
    QString IndicatorText(int row) const override;
    int RecordNumberWidth() const override { return m_viewRecordNo ? m_viewRecNoWidth : 0; }
    // A text too long for its cell is cut at the cell's edge.
    TxCellFitting CellFitting() const override { return TxCellFitting::Clip; }
    // Without a bound field (the data set open) nothing changes; a field that cannot be totalled
    // shows the error and ends the operation; otherwise the grid needs a footer. A total set
    // before the grid has its data set is checked when the data set opens (CheckTotals).
    bool AcceptTotal(TxGridColumn &column) override;
    // Every summed column whose field cannot be totalled loses its total, with the error of
    // AcceptTotal shown once; the footer then shows nothing under it.
    void CheckTotals();
    // Shares the viewport's width left by the other shown columns out among the shown auto-size
    // columns with a field (AutoSizeWidths); while the data set is closed nothing changes. Runs at
    // every reading-order switch and resize.
    void SetupColumnsWidths() override;
    void BiDiModeChanged(TBiDiMode mode) override;
    // Writing a field name also fills that language's empty title caption (not shown yet).
    void FieldNameWritten(TxGridColumn &column, bool arabic) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class Tx11dbGridFooter;
    class Link;
    QString LayoutSection() const;
    bool TakesDrop(const QMimeData *data) const;
    std::unique_ptr<Link> m_link;
    QWidget *m_corner = nullptr;
    bool m_saveLayout = false;
    Tx11dbGridFooter *m_footer = nullptr;
    int m_titleHeight = 24;
    bool m_rowBiColor = false;
    bool m_viewRecordNo = false;
    int m_viewRecNoWidth = 48;
};

// ---------------------------------------------------------------------------------------------
// Tx11dbGridFooter
// ---------------------------------------------------------------------------------------------

class Tx11dbGridFooter : public QWidget
{
    Q_OBJECT

public:
    explicit Tx11dbGridFooter(QWidget *parent = nullptr);
    ~Tx11dbGridFooter() override;

    Tx11dbGrid *Grid() const { return m_grid; }

    // Thin separators before each total.
    bool Separtor() const { return m_separator; }
    void Set_Separtor(bool on);

    // The background: with GradFill a gradient (GradientFill with ColorTo as the first colour
    // and ColorFrom as the second, in Direction), else the button-face colour. Each repaints.
    bool GradFill() const { return m_gradFill; }
    void Set_GradFill(bool on);
    QColor ColorFrom() const { return m_colorFrom; }
    void Set_ColorFrom(const QColor &color);
    QColor ColorTo() const { return m_colorTo; }
    void Set_ColorTo(const QColor &color);
    TxGradDir Direction() const { return m_direction; }
    void Set_Direction(TxGradDir direction);

    // The text under a grid column (empty for a column without a total).
    QString Caption(int column) const { return m_captions.value(column); }
    // The rectangle of a column's total in the footer, under its column as the grid shows it now;
    // empty for a hidden column. Its alignment on the screen.
    QRect LabelRect(int column) const;
    Qt::Alignment LabelAlignment(int column) const;

    // Starts the totals again from the grid's columns and every row.
    void BuildFooterLabels();
    void CalcFooterTotals();
    // How many row reads the totals have made since the grid was linked: what the updates cost.
    qint64 RowsRead() const { return m_rowsRead; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class Tx11dbGrid;
    class Link;
    void SetGrid(Tx11dbGrid *grid);
    void DataSetChanged();
    void EditingChanged();
    // The data set's change since the totals were in step placed without reading the other rows
    // (see TDataSet::LastRowsChange); false when it needs the rows shown read again.
    bool FollowRowsChange(const TDataSet &dataSet);
    // The end of an edit or insert: its row's one change since it began.
    bool FollowEditEnd(const TDataSet &dataSet);
    // The totals are in step with the data set's rows: remember where, and show them.
    void Followed(const TDataSet &dataSet);
    void CursorMoved();
    void ReadRow(int row, QList<QVariant> &values);
    // Adds (sign 1) or takes away (-1) a row's values.
    void Count(const QList<QVariant> &values, int sign);
    void ShowTotals();
    bool Browsing() const;

    Tx11dbGrid *m_grid = nullptr;
    std::unique_ptr<Link> m_link;
    bool m_separator = false;
    bool m_gradFill = false;
    QColor m_colorFrom;
    QColor m_colorTo;
    TxGradDir m_direction = TxTopToBottom;
    QList<QString> m_captions;
    // The grid columns with a total, and for each its field and its sum.
    QList<int> m_totals;
    QList<TField *> m_fields;
    QList<TxFooterSum> m_sums;
    // The display format each field had when the rows were added (their values rounded by it).
    QList<QString> m_sumFormats;
    // The data set's RowsVersion the totals are in step with; 0: not in step.
    quint64 m_rowsVersion = 0;
    // The current row at the last move or change and its values (one per column with a total):
    // what a delete takes away.
    TBookmark m_current;
    QList<QVariant> m_currentValues;
    // The row being edited or inserted, the values the totals count for it (none for an insert),
    // and the RowsVersion when the editing began; m_editInStep when the totals were in step then.
    TBookmark m_edited;
    QList<QVariant> m_editedValues;
    bool m_editCounted = false;
    bool m_editInStep = false;
    quint64 m_editVersion = 0;
    bool m_posting = false;
    qint64 m_rowsRead = 0;
};
