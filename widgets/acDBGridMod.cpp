/*
 * Drives a data grid from its scroll bar, header and drawing hooks. While the thumb is dragged,
 * the scroll position is mapped to a record number and the data set is moved by the difference; a
 * double click on a header border measures the visible cells instead. Text and style requests are
 * passed to optional callbacks, run with the data set on the row in question.
 */
#include "widgets/acDBGridMod.h"

#include "core/Exception.h"
#include "widgets/Pellix11_Widgets.h"

#include <QScrollBar>

int ThumbRecord(int position, int maximum, int recordCount)
{
    // Also keeps the division below from meeting a zero maximum; with no records the result is
    // still 1.
    if (recordCount <= 1 || maximum <= 0)
        return std::max(1, std::min(position + 1, recordCount));
    // Widened to 64 bits because position times record count can exceed an int.
    const qint64 spread = qint64(std::clamp(position, 0, maximum)) * (recordCount - 1);
    // Adding half the maximum rounds to the nearest record: position 45 of 90 with 100 records
    // gives (4455 + 45) / 90 = 50, so record 51.
    return 1 + int((spread + maximum / 2) / maximum);
}

TsDBGridMod::TsDBGridMod(QWidget *parent) : TxDBGridBase(parent)
{
    m_rowColors[0] = m_rowColors[1] = palette().color(QPalette::Base);
    SetOptions(TitleClickGridOptions);
    // After the view has scrolled (its own connection comes first), so the record moved to is
    // already shown and moving there scrolls nothing back.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int position) {
        // Scrolling by wheel, keys or code leaves the current record alone.
        if (verticalScrollBar()->isSliderDown())
            ThumbTracked(position);
    });
    connect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this, &TsDBGridMod::AutoSizeColumn);
}

void TsDBGridMod::ThumbTracked(int position)
{
    TDataSet *dataSet = DataSet();
    if (!dataSet || dataSet->IsEmpty())
        return;
    const int wanted = ThumbRecord(position, verticalScrollBar()->maximum(), dataSet->RecordCount());
    RunGuarded([&] { dataSet->MoveBy(wanted - dataSet->RecNo()); });
}

void TsDBGridMod::AutoSizeColumn(int index)
{
    TxGridColumn *column = Column(index);
    if (!column)
        return;
    const QFontMetrics metrics(column->Font());
    const int first = std::max(rowAt(0), 0);
    // rowAt gives -1 when the rows end above the viewport's bottom, so the last row is taken; an
    // empty grid then skips the loop.
    int last = rowAt(viewport()->height() - 1);
    if (last < 0)
        last = Model()->rowCount() - 1;
    int widest = 0;
    for (int row = first; row <= last; ++row)
        widest = std::max(widest, metrics.horizontalAdvance(Model()->index(row, index).data().toString()));
    column->SetWidth(widest + 4);
}

void TsDBGridMod::GetCellText(int row, TField *field, QString &text)
{
    if (OnGetCellText && field)
        DataSet()->WithRow(Model()->DataSetRow(row), [&] { OnGetCellText(*this, field, text); });
}

void TsDBGridMod::GetCellParams(int row, TField *field, QFont &font, QColor &fontColor, QColor &background,
                                QStyle::State state, TGridDrawStateEx stateEx)
{
    if (!OnGetCellParams || !field)
        return;
    DataSet()->WithRow(Model()->DataSetRow(row),
                       [&] { OnGetCellParams(*this, field, font, fontColor, background, state, stateEx); });
}

void TsDBGridMod::SetLevelDelimiterChar(QChar delimiter)
{
    m_levelDelimiter = delimiter;
    horizontalHeader()->updateGeometry();
    horizontalHeader()->viewport()->update();
}

void TsDBGridMod::SetRowColor(int index, const QColor &color)
{
    // The index must be 0 or 1; it is not checked.
    if (m_rowColors[index] == color)
        return;
    m_rowColors[index] = color;
    viewport()->update();
}

TBiDiMode TsDBGridMod::FieldLanguage() const
{
    return IsRightToLeft() ? bdRightToLeft : bdLeftToRight;
}

QColor TsDBGridMod::CellColor(const TxGridColumn &column, int row) const
{
    // Equal colours, as set at construction, leave the column's own colour in force.
    if (m_rowColors[0] == m_rowColors[1])
        return column.Color();
    // Counted from the title row, as the rows are on the screen: an even row number takes the
    // odd colour.
    return m_rowColors[(row + 1) % 2 == 0 ? 1 : 0];
}
