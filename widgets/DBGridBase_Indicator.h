#pragma once

#include <QHeaderView>

class TxDBGridBase;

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
