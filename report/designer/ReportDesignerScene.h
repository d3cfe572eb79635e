#pragma once

// The page of the report designer: a layout's bands stacked down the page, each under a caption
// strip and over a grid, with their items drawn where and as they print (a right-to-left layout
// mirrored). Scene units are pixels at 96 dots per inch.
//
// The scene shows a layout and never changes it: an item pressed, dragged or resized with the
// mouse is reported by signals, and the window applies the change and shows the layout again.

#include "report/ReportLayout.h"

#include <QGraphicsScene>
#include <QList>
#include <QRectF>

// The name of a kind of band in the user's language.
QString BandKindText(TReportBandKind kind);

class TReportDesignerScene : public QGraphicsScene
{
    Q_OBJECT

public:
    static constexpr double kPixelsPerMm = 96 / 25.4;
    // The height of the strip above each band that names it, in millimetres.
    static constexpr double kCaptionMm = 5;
    // The grid drawn over the bands, in millimetres; moves and sizes snap to whole millimetres.
    static constexpr double kGridMm = 5;

    explicit TReportDesignerScene(QObject *parent = nullptr);

    // Shows the layout, with item `item` of band `band` selected (-1: none). Pictures with a
    // relative path are looked for in `folder`.
    void ShowLayout(const TReportLayout &layout, const QString &folder, int band, int item);

    // Where an item and a band's printing area are drawn, in scene units.
    QRectF ItemRect(int band, int item) const;
    QRectF BandRect(int band) const;
    // The band whose caption or area holds the scene point; -1 when none does.
    int BandAt(const QPointF &point) const;
    // The page drawn: the paper's width, as tall as the bands need.
    QRectF PageRect() const;
    // Marks the band whose caption shows it is the one items are added to.
    void SetCurrentBand(int band);

    // An item's place in the layout (millimetres, within its band, in the layout's own terms)
    // for a rectangle in the scene, snapped to whole millimetres; negative places become 0.
    // The result holds Left and Top as its corner, Width and Height as its size.
    QRectF PlaceFromScene(int band, const QRectF &rect) const;

Q_SIGNALS:
    void ItemPressed(int band, int item);
    void BandPressed(int band);
    // The item was dragged or resized: its new place, as PlaceFromScene gives it.
    void ItemPlaced(int band, int item, const QRectF &place);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
    friend class TDesignerItemGraphic;
    QRectF SceneRectOf(int band, const TReportItem &item) const;

    TReportLayout m_layout;
    QString m_folder;
    double m_left = 0; // the printable area's left edge, scene units
    double m_printable = 0; // the printable area's width, scene units
    QList<double> m_bandTops; // each band's printing area top, scene units
    QRectF m_page;
    QList<class TDesignerBandGraphic *> m_bandGraphics;
};
