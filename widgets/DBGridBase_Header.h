#pragma once

#include <QHeaderView>

class TxDBGridBase;

// Paints the whole title row at once, so that a part shared by neighbouring columns is drawn
// once across them; the last level of each column uses its title's font, colour and alignment.
class TxGridHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit TxGridHeader(TxDBGridBase *grid);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect SectionRect(int logical) const;
    void DrawSortArrow(QPainter &painter, const QRect &area, const QString &text, bool ascending) const;
    TxDBGridBase *m_grid;
};
