#pragma once

#include <QWidget>

class QGraphicsView;

// A ruler beside the designer's view, in millimetres from the paper's left or top edge, that
// follows the view's scrolling.
class TDesignerRuler : public QWidget
{
    Q_OBJECT

public:
    TDesignerRuler(Qt::Orientation orientation, QGraphicsView *view, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation m_orientation;
    QGraphicsView *m_view;
};
