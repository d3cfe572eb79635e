/*
 * Extends the data grid with banded colours, record numbers, saved column widths, file drops and a
 * separate footer widget that shows column totals. The grid's ColumnsChanged makes the footer list
 * its totalled columns again, while the footer's own data link tells it about edits, row changes
 * and cursor moves. The footer avoids adding up the whole data set after a change: when the rows'
 * version has moved on by one step it understands, it corrects the sums by a single row, and
 * otherwise it counts again from the start. Grid and footer hold plain pointers to each other, and
 * each destructor clears the other's.
 */
#include "widgets/Pellix11_dbGrid.h"

#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "data/DisplayFormat.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_IniForm.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

// ---------------------------------------------------------------------------------------------
// Totals
// ---------------------------------------------------------------------------------------------

bool IsSummableType(TFieldType type)
{
    return IsNumberType(type);
}

// Null values are skipped before the count, so tkCount counts the rows that have a value. Adding
// 5, null and 7 raises a count by 2 or an integer sum by 12; removing the 5 again takes off 1 or
// 5.
void TxFooterSum::Change(const QVariant &value, int sign)
{
    if (!value.isValid() || value.isNull())
        return;
    m_count += sign;
    if (m_kind == tkCount)
        return;
    switch (m_type) {
    case ftFloat:
        m_real += sign * value.toDouble();
        break;
    // Money is added and subtracted in its own type, so a currency total does not pass through a
    // double.
    case ftCurrency:
        if (sign > 0)
            m_money += value.value<Money>();
        else
            m_money -= value.value<Money>();
        break;
    default:
        m_integer += sign * value.toLongLong();
        break;
    }
}

QVariant TxFooterSum::Value() const
{
    if (m_kind == tkCount)
        return m_count;
    switch (m_type) {
    case ftFloat:
        return m_real;
    case ftCurrency:
        return QVariant::fromValue(m_money);
    default:
        return m_integer;
    }
}

QString TxFooterSum::Text(const QString &displayFormat) const
{
    const QVariant value = Value();
    // The display format belongs to the field's values and is used for sums; a count is written as
    // a plain integer.
    if (m_kind == tkSum && !displayFormat.isEmpty())
        return FormatNumberText(displayFormat, value);
    // 15 significant digits hide the binary tail of a double: 0.1 + 0.2 reads 0.3, not
    // 0.30000000000000004.
    if (m_kind == tkSum && m_type == ftFloat)
        return QString::number(m_real, 'g', 15);
    if (m_kind == tkSum && m_type == ftCurrency)
        return m_money.toString();
    return QString::number(value.toLongLong());
}

QList<int> AutoSizeWidths(const QList<int> &displayWidths, int freeWidth, int minimum)
{
    qint64 total = 0;
    for (int width : displayWidths)
        total += width;
    QList<int> widths;
    // Each column gets its share of the free width, rounded down but not below the minimum: 10 and
    // 30 in 200 pixels give 50 and 150. The minimum can push the sum past the free width: 10 and
    // 90 in 100 pixels with a minimum of 20 give 20 and 90. A negative free width gives the
    // minimum throughout, and the product is taken in 64 bits so that it does not overflow an int.
    for (int width : displayWidths)
        widths.append(std::max(minimum, total > 0 ? int(qint64(width) * freeWidth / total) : minimum));
    return widths;
}

QStringList DroppedFileNames(const QList<QUrl> &urls)
{
    QStringList names;
    // URLs that are not local files are passed over, so the result can be shorter than urls; an
    // empty one makes TakesDrop refuse the drop.
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            names.append(url.toLocalFile().left(255));
    }
    return names;
}

Qt::Alignment FooterAlignment(TBiDiMode mode, TxAlignment align_a, TxAlignment align_e)
{
    const bool arabic = mode == bdRightToLeft;
    return ShownAlignment(arabic ? align_a : align_e, arabic);
}

// ---------------------------------------------------------------------------------------------
// Tx11dbGrid
// ---------------------------------------------------------------------------------------------

// Checks the totals and reads the saved column widths when the data set opens; writes the widths
// when it closes.
class Tx11dbGrid::Link : public TDataLink
{
public:
    explicit Link(Tx11dbGrid &grid) : m_grid(grid) {}

protected:
    void ActiveChanged() override
    {
        // The totals are checked whether or not the layout is saved, so this comes before the
        // return below.
        if (Active())
            m_grid.CheckTotals();
        if (!m_grid.SaveLayout())
            return;
        if (Active())
            m_grid.RestoreColumnWidths();
        else
            m_grid.SaveColumnWidths();
    }

private:
    Tx11dbGrid &m_grid;
};

Tx11dbGrid::Tx11dbGrid(QWidget *parent) : TxDBGridBase(parent), m_link(std::make_unique<Link>(*this))
{
    // The link takes over the grid's data source whenever ColumnsChanged is emitted, and has none
    // until the first time.
    connect(this, &TxDBGridBase::ColumnsChanged, this, [this] { m_link->SetDataSource(DataSource()); });
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The corner cell over the indicator shows the record-number column's title.
    m_corner = findChild<QAbstractButton *>();
    // The button is one that the table view creates for itself, so it is looked up among the
    // children and may be absent.
    if (m_corner)
        m_corner->installEventFilter(this);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, TxColorToQColor(0xE0E8EC));
    setPalette(colours);
    // The font must be set before the next line, which derives the row height from it.
    setFont(QFont(QStringLiteral("Tahoma"), 10));
    verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
    SetTitleFont(QFont(QStringLiteral("Microsoft Sans Serif")));
    SetTitleFontColor(TxColorToQColor(clPurple));
    SetOptions(Tx11DefaultOptions);
}

Tx11dbGrid::~Tx11dbGrid()
{
    // Writing the widths can throw, and an exception leaving a destructor would end the program,
    // so it is logged here.
    if (m_saveLayout) {
        try {
            SaveColumnWidths();
        } catch (const Exception &error) {
            WriteLog(LayoutSection() + QStringLiteral(": ") + error.message());
        }
    }
    // The footer can outlive the grid, so it has to drop its pointer and empty its labels now.
    if (m_footer)
        m_footer->SetGrid(nullptr);
}

void Tx11dbGrid::ColumnCreated(TxGridColumn &column)
{
    QFont font(QStringLiteral("Microsoft Sans Serif"), 8);
    QFont english = font;
    english.setBold(true);
    column.m_title.Font_a = font;
    column.m_title.Font_e = english;
    column.m_title.Font = font;
    column.m_title.FontColor = TxColorToQColor(clPurple);
    column.m_title.Alignment = taCenter;
    column.SetAlign_a(taLeftJustify);
    column.SetAlign_e(taLeftJustify);
}

// SetGrid sets the footer's side of the pair and leaves m_footer alone, so the two are joined and
// parted here. The old footer is released first, and setting the same one again does nothing.
void Tx11dbGrid::Set_Footer(Tx11dbGridFooter *footer)
{
    if (m_footer == footer)
        return;
    if (m_footer)
        m_footer->SetGrid(nullptr);
    m_footer = footer;
    if (m_footer)
        m_footer->SetGrid(this);
}

void Tx11dbGrid::Set_TitleHeight(int height)
{
    m_titleHeight = height;
    horizontalHeader()->updateGeometry();
    updateGeometries();
}

void Tx11dbGrid::Set_RowBiColor(bool on)
{
    m_rowBiColor = on;
    viewport()->update();
}

void Tx11dbGrid::Set_ViewRecordNo(bool on)
{
    // Turning the numbers on also turns on the indicator column that shows them; turning them off
    // leaves that column in the options.
    m_viewRecordNo = on;
    SetOptions(on ? Options() | GridOption(dgIndicator) : Options());
    verticalHeader()->updateGeometry();
    updateGeometries();
}

void Tx11dbGrid::Set_ViewRecNoWidth(int width)
{
    // Widths outside 20 to 200 are pulled to the nearer limit, so 10 is kept as 20.
    m_viewRecNoWidth = std::clamp(width, 20, 200);
    verticalHeader()->updateGeometry();
    updateGeometries();
}

QString Tx11dbGrid::TitleText(const TxGridColumn &column) const
{
    QString text = column.Title().Caption;
    // Both characters break the line: the caption "Name|First" is shown on two lines.
    text.replace(QLatin1Char(';'), QLatin1Char('\n'));
    text.replace(QLatin1Char('|'), QLatin1Char('\n'));
    return text;
}

QColor Tx11dbGrid::DefaultColumnColor(int index) const
{
    return TxColorToQColor(index % 2 == 1 ? 0xE0E8EC : 0xFFFFFF);
}

QColor Tx11dbGrid::DefaultTitleColor(int index) const
{
    return TxColorToQColor(index % 2 == 1 ? 0xB4DCE6 : 0xC8F0FA);
}

QColor Tx11dbGrid::CellColor(const TxGridColumn &column, int row) const
{
    const QColor color = column.Color();
    // Record numbers count from 1: odd records are rows 0, 2, 4, ...
    if (!m_rowBiColor || row % 2 == 1)
        return color;
    // The band is the column's own colour with 16 taken off each channel and a floor of 0: 255
    // becomes 239 and 10 becomes 0.
    return QColor(std::max(color.red() - 16, 0), std::max(color.green() - 16, 0), std::max(color.blue() - 16, 0));
}

QString Tx11dbGrid::IndicatorText(int row) const
{
    if (!m_viewRecordNo)
        return QString();
    const TDataSet *dataSet = DataSet();
    // A record being inserted is numbered after the last one.
    if (dataSet && dataSet->State() == dsInsert && row == Model()->CursorRow())
        return QString::number(dataSet->RecordCount() + 1);
    return QString::number(row + 1);
}

namespace {

const QString &TotalTypesError()
{
    static const QString text = QStringLiteral(
        "Only the following field types can have total: Smallint, Integer, Word, Float, Currency, BCD, AutoInc and LargeInt.");
    return text;
}

bool SumsUnsummable(const TxGridColumn &column, const TField *field)
{
    // A missing field is not reported as unsummable, and tkCount passes for a field of any type.
    return field && column.TotalKind() == tkSum && !IsSummableType(field->DataType());
}

} // namespace

// Decides whether a column may have a total. With a data set, the column needs a field of a
// summable type, unless it counts, and the grid needs a footer; without one the answer is yes,
// even when no footer is set yet.
bool Tx11dbGrid::AcceptTotal(TxGridColumn &column)
{
    if (!DataSet())
        return true; // the field is checked when the data set opens
    const TField *field = column.Field();
    if (!field)
        return false;
    if (SumsUnsummable(column, field))
        ShowErrorAbort(TotalTypesError(), this);
    return m_footer != nullptr;
}

void Tx11dbGrid::CheckTotals()
{
    const TDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active())
        return;
    bool dropped = false;
    for (int i = 0; i < ColumnCount(); ++i) {
        TxGridColumn *column = Column(i);
        if (column->m_totalValue && SumsUnsummable(*column, dataSet->FindField(column->FieldName()))) {
            // The flag is cleared directly so that several refused columns cause one
            // ColumnsChanged after the loop. The footer is then rebuilt without them before the
            // message is shown.
            column->m_totalValue = false;
            dropped = true;
        }
    }
    if (!dropped)
        return;
    Q_EMIT ColumnsChanged();
    // Not an abort: the data set is opening, and it opens; only the totals are refused.
    ShowError(TotalTypesError(), this);
}

// Shares the width left by the other visible columns among the AutoSize columns that have a field.
// In a viewport of 500 with 100 taken, field sizes 10 and 30 give widths of 100 and 300. A field
// without a size counts as 10, and hidden columns take no room.
void Tx11dbGrid::SetupColumnsWidths()
{
    if (!DataSet())
        return;
    QList<TxGridColumn *> sized;
    QList<int> displayWidths;
    int fixed = 0;
    for (int i = 0; i < ColumnCount(); ++i) {
        TxGridColumn *column = Column(i);
        if (!column->Visible())
            continue;
        const TField *field = column->Field();
        if (column->AutoSize() && field) {
            sized.append(column);
            displayWidths.append(field->Size() > 0 ? field->Size() : 10);
        } else {
            fixed += column->Width();
        }
    }
    if (sized.isEmpty())
        return;
    const QList<int> widths = AutoSizeWidths(displayWidths, viewport()->width() - fixed, 20);
    // The widths are stored for the whole set first and handed on by the one SetColumnWidths call
    // below.
    for (int i = 0; i < sized.size(); ++i)
        sized[i]->m_width = widths[i];
    SetColumnWidths();
}

void Tx11dbGrid::BiDiModeChanged(TBiDiMode mode)
{
    TxDBGridBase::BiDiModeChanged(mode);
    SetupColumnsWidths();
}

void Tx11dbGrid::resizeEvent(QResizeEvent *event)
{
    TxDBGridBase::resizeEvent(event);
    SetupColumnsWidths();
}

QString Tx11dbGrid::LayoutSection() const
{
    return FormLayoutSection(window()->objectName(), objectName());
}

void Tx11dbGrid::RestoreColumnWidths()
{
    const QString section = LayoutSection();
    for (int i = ColumnCount() - 1; i >= 0; --i) {
        TxGridColumn *column = Column(i);
        // The entries go by column position, not by field name. Without a saved entry the column's
        // present width is the default, and the -1 that SaveColumnWidths writes for a hidden
        // column leaves the width as it is.
        const int width = ReadLayoutInt(section, QStringLiteral("Column_%1").arg(i), column->Width());
        if (width >= 0)
            column->SetWidth(width);
    }
}

void Tx11dbGrid::SaveColumnWidths()
{
    const QString section = LayoutSection();
    for (int i = 0; i < ColumnCount(); ++i) {
        const TxGridColumn *column = Column(i);
        WriteIni(section, QStringLiteral("Column_%1").arg(i), column->Visible() ? column->Width() : -1);
    }
}

bool Tx11dbGrid::TakesDrop(const QMimeData *data) const
{
    // The handler is part of the test, so dropEvent can call OnDropFile without checking it again.
    return OnDropFile && data && !DroppedFileNames(data->urls()).isEmpty();
}

void Tx11dbGrid::dragEnterEvent(QDragEnterEvent *event)
{
    // An enter event is also a move event in Qt, so the same test serves both. It has to be
    // accepted here, or Qt sends no moves and no drop.
    dragMoveEvent(event);
}

void Tx11dbGrid::dragMoveEvent(QDragMoveEvent *event)
{
    if (TakesDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void Tx11dbGrid::dropEvent(QDropEvent *event)
{
    if (!TakesDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    const QStringList names = DroppedFileNames(event->mimeData()->urls());
    event->acceptProposedAction();
    // The handler gets the number of files and their names in one string, so two files arrive as 2
    // and "first|second".
    OnDropFile(*this, int(names.size()), names.join(QLatin1Char('|')));
}

bool Tx11dbGrid::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true below replaces the button's own painting, so other events, other widgets and
    // a grid without record numbers must go to the base class.
    if (event->type() != QEvent::Paint || !m_viewRecordNo || watched != m_corner)
        return TxDBGridBase::eventFilter(watched, event);
    // The record-number column's title, centred at the top of the corner cell.
    QWidget *corner = m_corner;
    QPainter painter(corner);
    painter.fillRect(corner->rect(), FixedColor());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(corner->rect().topRight(), corner->rect().bottomRight());
    painter.drawLine(corner->rect().bottomLeft(), corner->rect().bottomRight());
    painter.setFont(TitleFont());
    painter.setPen(TitleFontColor());
    const QRect numbers = RecordNumberRect(corner->rect());
    const QRect title(numbers.left(), 2, numbers.width(), DefaultRowHeight());
    painter.drawText(title, Qt::AlignHCenter | Qt::AlignTop,
                     BiDiMode() == bdRightToLeft ? QStringLiteral("م") : QStringLiteral("No."));
    return true;
}

void Tx11dbGrid::FieldNameWritten(TxGridColumn &column, bool arabic)
{
    QString &caption = arabic ? column.m_title.Caption_a : column.m_title.Caption_e;
    // The field name fills in for a caption that is still empty. A caption once set stays, even
    // one that came from an earlier field name.
    if (caption.isEmpty())
        caption = arabic ? column.FieldName_a() : column.FieldName_e();
}

// ---------------------------------------------------------------------------------------------
// Tx11dbGridFooter
// ---------------------------------------------------------------------------------------------

// Follows the grid's data source.
class Tx11dbGridFooter::Link : public TDataLink
{
public:
    explicit Link(Tx11dbGridFooter &footer) : m_footer(footer) {}

protected:
    // Opening, closing and a layout change can replace the fields whose pointers the footer keeps
    // in m_fields, so these two look them up again. The other notifications work with the fields
    // already found.
    void ActiveChanged() override { m_footer.BuildFooterLabels(); }
    void DataSetChanged() override { m_footer.DataSetChanged(); }
    void EditingChanged() override { m_footer.EditingChanged(); }
    void LayoutChanged() override { m_footer.BuildFooterLabels(); }
    void DataSetScrolled(int) override { m_footer.CursorMoved(); }

private:
    Tx11dbGridFooter &m_footer;
};

Tx11dbGridFooter::Tx11dbGridFooter(QWidget *parent)
    : QWidget(parent),
      m_link(std::make_unique<Link>(*this)),
      m_colorFrom(TxColorToQColor(15794175)),
      m_colorTo(TxColorToQColor(13291732))
{
    // Qt does not clear the background with this attribute, so paintEvent has to fill the whole
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Tx11dbGridFooter::Set_GradFill(bool on)
{
    m_gradFill = on;
    update();
}

void Tx11dbGridFooter::Set_ColorFrom(const QColor &color)
{
    m_colorFrom = color;
    update();
}

void Tx11dbGridFooter::Set_ColorTo(const QColor &color)
{
    m_colorTo = color;
    update();
}

void Tx11dbGridFooter::Set_Direction(TxGradDir direction)
{
    m_direction = direction;
    update();
}

Tx11dbGridFooter::~Tx11dbGridFooter()
{
    // The pointer is cleared directly, because Set_Footer(nullptr) would call SetGrid on this
    // footer while it is being destroyed.
    if (m_grid)
        m_grid->m_footer = nullptr;
}

QSize Tx11dbGridFooter::sizeHint() const
{
    // The text gets 6 pixels of room and the footer at least 21 in all: a font height of 18 gives
    // 24, one of 14 gives 21.
    return QSize(QWidget::sizeHint().width(), std::max(21, fontMetrics().height() + 6));
}

void Tx11dbGridFooter::Set_Separtor(bool on)
{
    m_separator = on;
    update();
}

void Tx11dbGridFooter::SetGrid(Tx11dbGrid *grid)
{
    if (m_grid)
        disconnect(m_grid, nullptr, this, nullptr);
    m_grid = grid;
    if (grid) {
        // A repaint is enough when sections move, resize or scroll, because LabelRect reads their
        // positions while painting; only changed columns need new labels.
        const auto repaint = [this] { update(); };
        connect(grid, &TxDBGridBase::ColumnsChanged, this, &Tx11dbGridFooter::BuildFooterLabels);
        connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, repaint);
        connect(grid->horizontalHeader(), &QHeaderView::sectionMoved, this, repaint);
        connect(grid->horizontalHeader(), &QHeaderView::geometriesChanged, this, repaint);
        connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    }
    BuildFooterLabels();
}

// Totals are brought up to date in browse state alone, so during an edit or insert the footer
// keeps the figures it had.
bool Tx11dbGridFooter::Browsing() const
{
    const TDataSet *dataSet = m_link->DataSet();
    return m_link->Active() && dataSet && dataSet->State() == dsBrowse;
}

// Lists the totalled columns anew. m_totals, m_fields and m_sums run in parallel with one entry
// for each total, while m_captions has one for each grid column. With four columns and totals on
// columns 1 and 3, m_totals is {1, 3} and m_captions holds four texts.
void Tx11dbGridFooter::BuildFooterLabels()
{
    m_link->SetDataSource(m_grid ? m_grid->DataSource() : nullptr);
    m_totals.clear();
    m_fields.clear();
    m_sums.clear();
    m_captions.clear();
    const TDataSet *dataSet = m_link->Active() ? m_link->DataSet() : nullptr;
    for (int i = 0; m_grid && i < m_grid->ColumnCount(); ++i) {
        const TxGridColumn *column = m_grid->Column(i);
        m_captions.append(QString());
        if (!column->TotalValue())
            continue;
        // While the data set is closed or lacks the field, a null pointer keeps the place, so that
        // the parallel lists stay in step.
        TField *field = dataSet ? dataSet->FindField(column->FieldName()) : nullptr;
        m_totals.append(i);
        m_fields.append(field);
        m_sums.append(TxFooterSum(field ? field->DataType() : ftInteger, column->TotalKind()));
    }
    CalcFooterTotals();
}

void Tx11dbGridFooter::ReadRow(int row, QList<QVariant> &values)
{
    values.resize(m_fields.size());
    // Each value as its cell shows it (rounded to its display format's decimals), so that a total
    // is the sum of the figures the rows read and never differs from them by a rounding.
    m_link->DataSet()->WithRow(row, [&] {
        for (int i = 0; i < m_fields.size(); ++i)
            values[i] = m_fields[i] ? FormatShownNumber(m_fields[i]->DisplayFormat(), m_fields[i]->AsVariant())
                                    : QVariant();
    });
    ++m_rowsRead;
}

void Tx11dbGridFooter::Count(const QList<QVariant> &values, int sign)
{
    // An empty list of values changes nothing, which is what remains when no row was read for the
    // cursor.
    for (int i = 0; i < m_sums.size() && i < values.size(); ++i) {
        if (sign > 0)
            m_sums[i].Add(values[i]);
        else
            m_sums[i].Remove(values[i]);
    }
}

void Tx11dbGridFooter::CalcFooterTotals()
{
    // Version 0 means that the sums do not match the rows. It stays so when the data set is not
    // being browsed, which makes the next DataSetChanged count everything again.
    m_rowsVersion = 0;
    if (!Browsing()) {
        update();
        return;
    }
    TDataSet *dataSet = m_link->DataSet();
    m_sumFormats.clear();
    // The formats used for this count are kept, because ReadRow rounds by them; ShowTotals
    // compares them with the present ones to notice a change.
    for (TField *field : m_fields)
        m_sumFormats.append(field ? field->DisplayFormat() : QString());
    for (int i = 0; i < m_sums.size(); ++i)
        m_sums[i] = TxFooterSum(m_fields[i] ? m_fields[i]->DataType() : ftInteger,
                                m_grid->Column(m_totals[i])->TotalKind());
    QList<QVariant> values;
    for (int row = 0; !m_totals.isEmpty() && row < dataSet->RowCount(); ++row) {
        ReadRow(row, values);
        Count(values, 1);
    }
    // A null bookmark keeps CursorMoved from taking its shortcut with values read before this
    // count.
    m_current = TBookmark(); // read again
    Followed(*dataSet);
}

void Tx11dbGridFooter::EditingChanged()
{
    const TDataSet *dataSet = m_link->DataSet();
    if (!dataSet)
        return;
    // The end of an edit is only noted here. The change to the rows is reported by DataSetChanged,
    // which then goes through FollowEditEnd.
    if (!m_link->Editing()) {
        m_posting = true;
        return;
    }
    // The totals count an edited row with the values it had, kept as the cursor reached it; an
    // inserted row is not counted yet (its insert is the one change since the totals were in step).
    const bool inserting = dataSet->State() == dsInsert;
    const TDataSet::TRowsChange &change = dataSet->LastRowsChange();
    m_edited = dataSet->RowBookmark(dataSet->CurrentRow());
    m_editVersion = dataSet->RowsVersion();
    m_editCounted = !inserting;
    // CursorMoved reads values in browse state only, so these are the ones from before the edit,
    // the same that the sums contain.
    m_editedValues = m_currentValues;
    // With the sums at version 7, an edit must begin at version 7 on the row whose values are
    // kept; an insert must have made version 8 itself, for this same row. Otherwise something else
    // has changed and the end of the edit cannot be followed.
    m_editInStep = m_rowsVersion != 0 && !m_edited.IsNull()
        && (inserting ? m_rowsVersion + 1 == m_editVersion && change.Kind == TDataSet::TRowsChange::Inserted
                    && change.Bookmark == m_edited
                      : m_rowsVersion == m_editVersion && m_current == m_edited);
}

// Tries to correct the sums by the one row that changed and counts all rows again when that fails.
// While an edit is open nothing is done; its end brings the sums up to date.
void Tx11dbGridFooter::DataSetChanged()
{
    if (!Browsing() || m_totals.isEmpty())
        return;
    const TDataSet *dataSet = m_link->DataSet();
    const bool followed = m_posting ? FollowEditEnd(*dataSet) : FollowRowsChange(*dataSet);
    if (!followed) {
        CalcFooterTotals();
        return;
    }
    Followed(*dataSet);
}

bool Tx11dbGridFooter::FollowEditEnd(const TDataSet &dataSet)
{
    const TDataSet::TRowsChange &change = dataSet.LastRowsChange();
    // The end of the edit must be the one change since it began, and on the same row. If the
    // version has not moved, or has moved by more than one, the rows are counted again.
    if (!m_editInStep || dataSet.RowsVersion() != m_editVersion + 1 || change.Bookmark != m_edited)
        return false;
    // For a row edited from 5 to 8 a sum of 100 goes to 95 here and to 103 once the new value is
    // added. If false is returned after this, the sums are left incomplete, and the caller has to
    // run CalcFooterTotals, which starts them afresh.
    if (m_editCounted)
        Count(m_editedValues, -1);
    switch (change.Kind) {
    case TDataSet::TRowsChange::Values:
    case TDataSet::TRowsChange::Moved: {
        // A row that the new values have moved is read at the place it went to.
        const int row = change.Kind == TDataSet::TRowsChange::Moved ? change.To : change.Row;
        QList<QVariant> values;
        ReadRow(row, values);
        Count(values, 1);
        if (dataSet.CurrentRow() == row) {
            m_current = change.Bookmark; // the posted row stays current: no need to read it again
            m_currentValues = values;
        }
        return true;
    }
    case TDataSet::TRowsChange::Removed:
        return true; // the posted row is not shown (any more)
    default:
        return false;
    }
}

bool Tx11dbGridFooter::FollowRowsChange(const TDataSet &dataSet)
{
    const quint64 version = dataSet.RowsVersion();
    const TDataSet::TRowsChange &change = dataSet.LastRowsChange();
    if (m_rowsVersion == 0)
        return false;
    if (version == m_rowsVersion)
        return true;
    // LastRowsChange describes a single change, so a gap of two or more versions cannot be made up
    // from it.
    if (version != m_rowsVersion + 1)
        return false;
    // A new order of the same rows leaves every sum as it was.
    if (change.Kind == TDataSet::TRowsChange::Sorted)
        return true;
    if (change.Kind == TDataSet::TRowsChange::Removed && !m_current.IsNull() && change.Bookmark == m_current) {
        // The deleted row can no longer be read, so the values kept by CursorMoved are taken off.
        Count(m_currentValues, -1); // the current row deleted
        m_current = TBookmark();
        return true;
    }
    return false;
}

// Marks the sums as matching the present rows and ends any edit being followed. Both ways of
// bringing them up to date finish here, the single-row correction and the full count.
void Tx11dbGridFooter::Followed(const TDataSet &dataSet)
{
    m_rowsVersion = dataSet.RowsVersion();
    m_edited = TBookmark();
    m_editedValues.clear();
    m_editInStep = false;
    m_posting = false;
    CursorMoved();
    ShowTotals();
}

// Keeps the totalled values of the row under the cursor, because once that row is edited or
// deleted its old values are needed to take it out of the sums. This costs one row read for each
// move to another row.
void Tx11dbGridFooter::CursorMoved()
{
    const TDataSet *dataSet = m_link->DataSet();
    const int row = dataSet ? dataSet->CurrentRow() : -1;
    const TBookmark current = row >= 0 ? dataSet->RowBookmark(row) : TBookmark();
    if (current == m_current && !current.IsNull())
        return; // its values are the ones kept
    m_current = current;
    m_currentValues.clear();
    if (!current.IsNull() && !m_totals.isEmpty() && Browsing())
        ReadRow(row, m_currentValues);
}

void Tx11dbGridFooter::ShowTotals()
{
    // A display format changed since the rows were added: they are added again as they show now.
    for (int i = 0; i < m_fields.size() && Browsing(); ++i) {
        // This cannot repeat without end, since CalcFooterTotals stores the present formats before
        // it comes back here.
        if (m_fields[i] && i < m_sumFormats.size() && m_fields[i]->DisplayFormat() != m_sumFormats[i]) {
            CalcFooterTotals();
            return;
        }
    }
    // Position i counts the totals, and m_totals[i] gives the grid column whose caption is set.
    for (int i = 0; i < m_totals.size(); ++i)
        m_captions[m_totals[i]] = m_sums[i].Text(m_fields[i] ? m_fields[i]->DisplayFormat() : QString());
    update();
}

// The header and the footer can start at different places, so the section's position goes through
// screen coordinates. A section at 120 in a header that starts at 300 on the screen lies at 420,
// which is 140 in a footer starting at 280; a section 100 wide then gives a label from 141, 96
// wide. A hidden or unknown column gives an empty rectangle, which paintEvent skips.
QRect Tx11dbGridFooter::LabelRect(int column) const
{
    if (!m_grid || column < 0 || column >= m_grid->Model()->columnCount() || m_grid->isColumnHidden(column))
        return QRect();
    const QHeaderView *header = m_grid->horizontalHeader();
    const QPoint origin = header->viewport()->mapToGlobal(QPoint(header->sectionViewportPosition(column), 0));
    const int left = origin.x() - mapToGlobal(QPoint(0, 0)).x();
    return QRect(left + 1, 0, header->sectionSize(column) - 4, height());
}

Qt::Alignment Tx11dbGridFooter::LabelAlignment(int column) const
{
    const TxGridColumn *gridColumn = m_grid ? m_grid->Column(column) : nullptr;
    if (!gridColumn)
        return Qt::AlignLeft;
    return FooterAlignment(m_grid->BiDiMode(), gridColumn->Align_a(), gridColumn->Align_e());
}

void Tx11dbGridFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_gradFill)
        GradientFill(painter, width(), height(), m_direction, m_colorTo, m_colorFrom);
    else
        painter.fillRect(rect(), TxColorToQColor(clBtnFace));
    for (int column : std::as_const(m_totals)) {
        const QRect area = LabelRect(column);
        if (area.isEmpty())
            continue;
        if (m_separator) {
            painter.setPen(palette().color(QPalette::Dark));
            // The label starts one pixel inside its section, so the line falls two pixels before
            // the section's edge.
            painter.drawLine(area.left() - 3, 2, area.left() - 3, height() - 3);
        }
        painter.setPen(palette().color(QPalette::WindowText));
        // AlignAbsolute stops Qt from swapping left and right in a right-to-left layout;
        // LabelAlignment has already chosen the side by the reading order.
        painter.drawText(area.adjusted(2, 0, -2, 0), int(LabelAlignment(column) | Qt::AlignVCenter | Qt::AlignAbsolute),
                         m_captions.value(column));
    }
}
