/*
 * Draws the strip beside the rows: an optional record number and a mark for the row's state. The
 * grid supplies the widths, number text, picked rows and cursor row, and the data set's state
 * selects the cursor row's mark. Both parts share one cell, so the number is drawn first and the
 * marks are centred in what remains.
 */
#include "widgets/DBGridBase_Indicator.h"

#include "widgets/DBGridBase.h"

#include <QPainter>

TxGridIndicator::TxGridIndicator(TxDBGridBase *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
{
    setSectionResizeMode(QHeaderView::Fixed);
    setHighlightSections(false);
}

QSize TxGridIndicator::sectionSizeFromContents(int) const
{
    // Marks and numbers add to the width independently, so either can be shown without the other.
    const int marks = m_grid->HasOption(dgIndicator) ? m_grid->IndicatorWidth() : 0;
    return QSize(marks + m_grid->RecordNumberWidth(), m_grid->DefaultRowHeight());
}

void TxGridIndicator::paintSection(QPainter *painter, const QRect &section, int logicalIndex) const
{
    painter->fillRect(section, m_grid->FixedColor());
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(section.bottomLeft(), section.bottomRight());
    painter->drawLine(section.topRight(), section.bottomRight());
    painter->setPen(palette().color(QPalette::WindowText));
    QRect rect = section;
    if (const QRect numbers = m_grid->RecordNumberRect(section); !numbers.isEmpty()) {
        // The number 2 pixels below the cell's top, then the marks in what is left.
        painter->setFont(m_grid->TitleFont());
        painter->drawText(numbers.adjusted(0, 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                          m_grid->IndicatorText(logicalIndex));
        if (!m_grid->HasOption(dgIndicator))
            return;
        painter->setPen(palette().color(QPalette::Mid));
        // If the numbers fill the right 30 pixels of a cell 50 wide, the dividing line is at x 19
        // and the marks keep 0 to 18; right to left mirrors this.
        const int edge = isRightToLeft() ? numbers.right() + 1 : numbers.left() - 1;
        painter->drawLine(edge, section.top(), edge, section.bottom());
        painter->setPen(palette().color(QPalette::WindowText));
        rect = isRightToLeft() ? section.adjusted(numbers.width() + 1, 0, 0, 0)
                               : section.adjusted(0, 0, -numbers.width() - 1, 0);
    }
    const TDataSet *dataSet = m_grid->DataSet();
    // A picked row gets a dot unless it is the cursor row, whose own mark takes precedence.
    if (dataSet && m_grid->RowPicked(logicalIndex) && m_grid->Model()->CursorRow() != logicalIndex) {
        painter->setBrush(palette().color(QPalette::WindowText));
        painter->drawEllipse(QRect(rect.center() - QPoint(2, 2), QSize(5, 5)));
        return;
    }
    if (!dataSet || m_grid->Model()->CursorRow() != logicalIndex)
        return;
    if (dataSet->State() == dsEdit || dataSet->State() == dsInsert) {
        painter->drawText(rect, Qt::AlignCenter,
                          dataSet->State() == dsEdit ? QStringLiteral("I") : QStringLiteral("*"));
        return;
    }
    // A solid triangle pointing to the data.
    const QPoint c = rect.center();
    // In an 18 by 24 space s is 6, giving a triangle 6 wide and 12 high around the centre.
    const int s = std::min(rect.width(), rect.height()) / 3;
    const int toward = isRightToLeft() ? -1 : 1;
    const QPolygon arrow{
        {c.x() - toward * s / 2, c.y() - s}, {c.x() + toward * s / 2, c.y()}, {c.x() - toward * s / 2, c.y() + s}};
    painter->setBrush(palette().color(QPalette::WindowText));
    painter->drawPolygon(arrow);
}
