#pragma once

// The skinned list grid of the client's screens: the library's grid base with multi-level titles
// (a caption cut at LevelDelimiterChar, "|" at first, gives one level per part; neighbouring
// columns whose upper parts are equal share one merged title cell), alternating row colours,
// check-box columns, memo buttons, sort arrows and a second title per column. A cell too narrow
// for its text shows "#" for each digit of a number written with digits only, else the text cut
// with "..." (FitCellText). Its start options take title clicks. Dragging the vertical scroll
// bar's thumb moves the data set to the record at the thumb (the first record at the top, the
// last at the bottom); a double click on a column's border sizes the column to its widest text in
// the rows shown.
//
// Its columns follow the language at the moment a pair is assigned and the grid does not switch
// by itself: a column's field name, font and alignment follow the application's reading order,
// its title the grid's.

#include "widgets/DBGridBase.h"

// The record a thumb position (0 .. maximum) asks for, spread evenly over 1 .. the record count:
// the top gives the first record, the bottom the last. While the view shows every record from the
// position on, the record asked for is among the rows shown.
int ThumbRecord(int position, int maximum, int recordCount);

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
    bool MemoButtons() const override { return true; }
    TxCellFitting CellFitting() const override { return TxCellFitting::Fit; }

    // May change the font, text colour and background of each data cell; the field reads the
    // cell's row.
    std::function<void(TsDBGridMod &, TField *field, QFont &font, QColor &fontColor, QColor &background,
                       QStyle::State state, TGridDrawStateEx stateEx)>
        OnGetCellParams;
    // May change the text of each data cell; the field reads the cell's row.
    std::function<void(TsDBGridMod &, TField *field, QString &text)> OnGetCellText;
    void GetCellText(int row, TField *field, QString &text) override;
    void GetCellParams(int row, TField *field, QFont &font, QColor &fontColor, QColor &background, QStyle::State state,
                       TGridDrawStateEx stateEx) override;

    // Sizes the column to the widest display text of the rows shown + 4.
    void AutoSizeColumn(int index);

private:
    void ThumbTracked(int position);
    QChar m_levelDelimiter = QLatin1Char('|');
    QColor m_rowColors[2];
};
