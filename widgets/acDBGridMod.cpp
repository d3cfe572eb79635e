#include "widgets/acDBGridMod.h"

#include "core/Exception.h"

TsDBGridMod::TsDBGridMod(QWidget *parent) : TxDBGridBase(parent)
{
    m_rowColors[0] = m_rowColors[1] = palette().color(QPalette::Base);
}

void TsDBGridMod::SetLevelDelimiterChar(QChar delimiter)
{
    m_levelDelimiter = delimiter;
    horizontalHeader()->updateGeometry();
    horizontalHeader()->viewport()->update();
}

void TsDBGridMod::SetRowColor(int index, const QColor &color)
{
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
    if (m_rowColors[0] == m_rowColors[1])
        return column.Color();
    // Counted from the title row, as the rows are on the screen: an even row number takes the
    // odd colour.
    return m_rowColors[(row + 1) % 2 == 0 ? 1 : 0];
}
