/*
 * Draws the grid's title row, with titles that can be split into levels and shared between
 * columns. Each paint gathers the visible columns in screen order, cuts their titles at the grid's
 * level delimiter, then works down the levels, drawing one box for each run that TitleRuns
 * reports. Fonts, colours and heights are asked of the grid or its columns during the paint, so
 * the header holds no copies of them. The bottom box of a sorted column goes through
 * DrawSortArrow, which relies on the font and pen already set on the painter.
 */
#include "widgets/DBGridBase_Header.h"

#include "widgets/DBGridBase.h"

#include <QPainter>

TxGridHeader::TxGridHeader(TxDBGridBase *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
{
    // A header made directly is not clickable by default, so without this it would send no section
    // clicks.
    setSectionsClickable(true);
    setHighlightSections(false);
}

QSize TxGridHeader::sizeHint() const
{
    return QSize(QHeaderView::sizeHint().width(), m_grid->TitleHeight());
}

QRect TxGridHeader::SectionRect(int logical) const
{
    return QRect(sectionViewportPosition(logical), 0, sectionSize(logical), viewport()->height());
}

void TxGridHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    // Filling everything first also covers the space beyond the last column and the gaps between
    // levels.
    painter.fillRect(viewport()->rect(), m_grid->FixedColor());
    const QColor lineColor = palette().color(QPalette::Mid);
    const QChar delimiter = m_grid->LevelDelimiter();
    const int levelHeight = m_grid->DefaultRowHeight() + 1;

    QList<int> shown;
    QStringList texts;
    QList<QStringList> parts;
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical) || sectionSize(logical) <= 0)
            continue;
        // The three lists grow together in screen order, so a run's first and last are positions
        // in them; shown turns a position back into a logical column.
        shown.append(logical);
        const TxGridColumn *column = m_grid->Column(logical);
        texts.append(column ? m_grid->TitleText(*column) : model()->headerData(logical, Qt::Horizontal).toString());
        parts.append(delimiter.isNull() || texts.last().isEmpty() ? QStringList{texts.last()}
                                                                  : texts.last().split(delimiter));
    }
    const int levels = delimiter.isNull() ? 1 : TitleLevels(texts, delimiter);

    for (int level = 0; level < levels; ++level) {
        for (const TxTitleRun &run : TitleRuns(parts, level)) {
            const int logical = shown[run.first];
            const TxGridColumn *column = m_grid->Column(logical);
            // A title with fewer parts ends sooner, and its last box reaches down to the bottom:
            // an undivided title beside a two-level one takes the full height.
            const bool last = level == parts[run.first].size() - 1;
            // Uniting the end sections spans the run in either reading order.
            QRect area = SectionRect(logical).united(SectionRect(shown[run.last]));
            area.setTop(level * levelHeight);
            // With a level height of 21, level 0 covers y 0 to 19 and level 1 starts at 21,
            // leaving one row of the fixed colour between them.
            area.setBottom(last ? viewport()->height() - 1 : (level + 1) * levelHeight - 2);
            QFont font = m_grid->TitleFont();
            QColor back = m_grid->FixedColor();
            Qt::Alignment alignment = Qt::AlignHCenter;
            if (last && column) {
                font = column->Title().Font;
                back = column->Title().Color.isValid() ? column->Title().Color : m_grid->DefaultTitleColor(logical);
                alignment = ShownAlignment(column->Title().Alignment, isRightToLeft()) | Qt::AlignAbsolute;
            }
            painter.fillRect(area, back);
            painter.setPen(lineColor);
            painter.drawLine(area.topRight(), area.bottomRight());
            painter.drawLine(area.bottomLeft(), area.bottomRight());
            painter.setFont(font);
            painter.setPen(last && column ? column->Title().FontColor : m_grid->TitleFontColor());
            const QRect textArea = area.adjusted(3, 0, -3, 0);
            // Eliding treats a text as one line, so a caption with line breaks is passed on whole.
            const QString text = run.text.contains(QLatin1Char('\n'))
                ? run.text
                : QFontMetrics(font).elidedText(run.text, Qt::ElideRight, textArea.width());
            if (last && column && column->SortOrder() != csoNone)
                DrawSortArrow(painter, textArea, text, column->SortOrder() == csoAsc);
            else
                painter.drawText(textArea, int(alignment | Qt::AlignVCenter), text);
        }
    }
}

void TxGridHeader::DrawSortArrow(QPainter &painter, const QRect &area, const QString &text, bool ascending) const
{
    // The text and a 10 by 5 arrow centred together, the arrow after the text in reading order.
    const int spacing = 4;
    // Rounded up: a width rounded down would cut the last letter off.
    const int advance = int(std::ceil(QFontMetricsF(painter.font()).horizontalAdvance(text)));
    // A long text gives up room to the arrow: in an area 100 wide it gets at most 86.
    const int textWidth = std::min(advance, area.width() - 10 - spacing);
    // For an area 100 wide and a text of 40, the group starts 23 in; left to right, the arrow then
    // starts at 67.
    const int left = area.left() + (area.width() - textWidth - spacing - 10) / 2;
    const bool rtl = isRightToLeft();
    const QRect textRect(rtl ? left + 10 + spacing : left, area.top(), textWidth, area.height());
    const int arrowLeft = rtl ? left : left + textWidth + spacing;
    const int middle = area.center().y();
    painter.drawText(textRect, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute),
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, textWidth));
    // Ascending points up, descending down.
    const int tip = ascending ? middle - 2 : middle + 2;
    const int base = ascending ? middle + 2 : middle - 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(painter.pen().color());
    painter.drawPolygon(QPolygon{{arrowLeft, base}, {arrowLeft + 10, base}, {arrowLeft + 5, tip}});
    painter.restore();
}
