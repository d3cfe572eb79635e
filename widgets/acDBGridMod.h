#pragma once

// The skinned list grid of the client's screens: the library's grid base with multi-level titles
// (a caption cut at LevelDelimiterChar, "|" at first, gives one level per part; neighbouring
// columns whose upper parts are equal share one merged title cell), alternating row colours,
// check-box columns and a second title per column.
//
// Its columns follow the language at the moment a pair is assigned and the grid does not switch
// by itself: a column's field name, font and alignment follow the application's reading order,
// its title the grid's.

#include "widgets/DBGridBase.h"

class TsDBGridMod : public TxDBGridBase
{
    Q_OBJECT

public:
    explicit TsDBGridMod(QWidget *parent = nullptr);

    QChar LevelDelimiterChar() const { return m_levelDelimiter; }
    void SetLevelDelimiterChar(QChar delimiter);
    // One colour of each pair of rows, used while the two differ.
    QColor RowColorEven() const { return m_rowColors[0]; }
    QColor RowColorOdd() const { return m_rowColors[1]; }
    void SetRowColor(int index, const QColor &color);

    TBiDiMode FieldLanguage() const override;
    bool FollowsReadingOrder() const override { return false; }
    QChar LevelDelimiter() const override { return m_levelDelimiter; }
    QColor CellColor(const TxGridColumn &column, int row) const override;

private:
    QChar m_levelDelimiter = QLatin1Char('|');
    QColor m_rowColors[2];
};
