/*
 * Paints a millimetre scale along one edge of a graphics view. The ruler keeps no position of its
 * own: each paint asks the view where the scene's millimetres lie at that moment, so a repaint is
 * all it takes to follow the page. Scrolling causes one by itself; a new page size may not, so
 * whoever shows another layout has to call update.
 */
#include "report/designer/DesignerRuler.h"

#include "report/designer/ReportDesignerScene.h"

#include <QGraphicsView>
#include <QPainter>
#include <QScrollBar>

namespace {

constexpr double kPx = TReportDesignerScene::kPixelsPerMm;

} // namespace

TDesignerRuler::TDesignerRuler(Qt::Orientation orientation, QGraphicsView *view, QWidget *parent)
    : QWidget(parent),
      m_orientation(orientation),
      m_view(view)
{
    setObjectName(orientation == Qt::Horizontal ? QStringLiteral("HorizontalRuler") : QStringLiteral("VerticalRuler"));
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize TDesignerRuler::sizeHint() const
{
    return m_orientation == Qt::Horizontal ? QSize(100, 22) : QSize(26, 100);
}

void TDesignerRuler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xf2, 0xf2, 0xf2));
    // Without a designer scene in the view only the background is painted.
    const auto *scene = qobject_cast<const TReportDesignerScene *>(m_view->scene());
    if (!scene)
        return;
    const bool horizontal = m_orientation == Qt::Horizontal;
    const double length = horizontal ? scene->PageRect().width() : scene->PageRect().height();
    const int thickness = horizontal ? height() : width();
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(Qt::darkGray);
    for (int mm = 0; mm * kPx <= length; ++mm) {
        const QPointF scenePoint = horizontal ? QPointF(mm * kPx, 0) : QPointF(0, mm * kPx);
        // The viewport is not an ancestor of the ruler, so the point goes through global
        // coordinates to reach the ruler's own.
        const QPoint at = mapFromGlobal(m_view->viewport()->mapToGlobal(m_view->mapFromScene(scenePoint)));
        // On a ruler 22 pixels thick a tick is 11 pixels at a whole centimetre, 7 at a half and 3
        // elsewhere.
        const int tick = mm % 10 == 0 ? thickness / 2 : (mm % 5 == 0 ? thickness / 3 : thickness / 6);
        if (horizontal)
            painter.drawLine(at.x(), thickness - tick, at.x(), thickness);
        else
            painter.drawLine(thickness - tick, at.y(), thickness, at.y());
        // Labels count centimetres, so 40 mm is marked 4; zero has no label.
        if (mm % 10 == 0 && mm > 0) {
            const QString label = QString::number(mm / 10);
            if (horizontal)
                painter.drawText(QRect(at.x() - 15, 0, 30, thickness / 2), Qt::AlignCenter, label);
            else
                painter.drawText(QRect(0, at.y() - 6, thickness / 2 + 4, 12), Qt::AlignCenter, label);
        }
    }
}
