#pragma once

// The bilingual data grid of the client's user-details screen: the library's grid base whose
// columns and titles show the set of the grid's reading order at every switch (right-to-left:
// the Arabic set), with thirteen options (no title-click options) and its own start look.

#include "widgets/DBGridBase.h"

// The number of options this grid has.
inline constexpr int Tx60OptionCount = 13;

class Tx60DBGrid : public TxDBGridBase
{
    Q_OBJECT

public:
    explicit Tx60DBGrid(QWidget *parent = nullptr);

    // A new column: Arabic alignment right, English left.
    void ColumnCreated(TxGridColumn &column) override;
    // A left click on a title raises OnTitleClick whenever it is set (this grid has no
    // title-click option).
    bool RaisesTitleClick() const override { return true; }
    QString About() const { return QStringLiteral("v7.XE.2013-10-21"); }
};
