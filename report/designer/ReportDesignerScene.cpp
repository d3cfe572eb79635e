/*
 * Builds the scene of the report design page and turns mouse work on it into signals. ShowLayout
 * copies the layout, works out where each band starts, then creates one graphic for each band and
 * item, all in scene coordinates. An item graphic tracks its own press, drag or resize and reports
 * through the scene's ItemPressed and ItemPlaced, while a press that hits no item becomes
 * BandPressed. Nothing here edits the layout: a drag changes only the graphic's rectangle, and
 * PlaceFromScene converts that back to millimetres for the signal. The geometry methods rely on
 * the state ShowLayout stores, so it has to run first.
 */
#include "report/designer/ReportDesignerScene.h"

#include "core/Common_Types_Services.h"
#include "report/QrCode.h"
#include "report/ReportPainter.h"

#include <QDir>
#include <QGraphicsItem>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double kPx = TReportDesignerScene::kPixelsPerMm;
// The size of an item's resize handle, and how far outside an item a press still picks it.
constexpr double kHandle = 7;
constexpr double kPick = 3;
// Pictures and QR codes that cannot be drawn yet (a placeholder in the path or the text, a file
// not found, an empty text) show as a box of this size when they have none of their own.
constexpr double kPlaceholderMm = 20;

const QColor kCaptionFill(0xdd, 0xe6, 0xf0);
const QColor kCaptionCurrent(0xb4, 0xcd, 0xea);
const QColor kGrid(0xe4, 0xe4, 0xe4);
const QColor kSelection(0x1d, 0x6f, 0xd8);

// The item as the page draws it: a picture's file read when its path is a plain path, a QR
// item's code from its text, and a QR item measured by its code.
TPlacedItem PlacedFor(const TReportItem &item, const QString &folder)
{
    TPlacedItem placed{item, QImage()};
    // A '[' anywhere in the path marks it as a placeholder, so no file is tried. Relative paths
    // resolve against the folder, while an absolute path is used as it stands.
    if (item.Kind == TReportItemKind::Picture && !item.Text.isEmpty() && !item.Text.contains(QLatin1Char('[')))
        placed.Image = QImage(QDir(folder).absoluteFilePath(item.Text));
    if (item.Kind == TReportItemKind::QrCode) {
        placed.Image = QrCodeImage(item.Text, item.PixelSize, item.Margin);
        // The code's own size replaces the stored Width and Height, but only in this copy; the
        // layout's item is untouched.
        const QSizeF size = placed.Image.isNull() ? QSizeF(kPlaceholderMm, kPlaceholderMm) : QrItemSize(placed.Image);
        placed.Item.Width = size.width();
        placed.Item.Height = size.height();
    }
    // Each side falls back on its own: a picture without an image stored as 0 by 35 mm shows as 20
    // by 35, so it stays visible and can be picked.
    if (item.Kind == TReportItemKind::Picture && placed.Image.isNull()) {
        placed.Item.Width = placed.Item.Width > 0 ? placed.Item.Width : kPlaceholderMm;
        placed.Item.Height = placed.Item.Height > 0 ? placed.Item.Height : kPlaceholderMm;
    }
    return placed;
}

QString PlaceholderText(const TReportItem &item)
{
    if (item.Kind == TReportItemKind::QrCode)
        return QStringLiteral("QR");
    return item.Text.isEmpty() ? item.Name : item.Text;
}

} // namespace

QString BandKindText(TReportBandKind kind)
{
    // There is no default case, so a compiler that checks enum switches can point out a band kind
    // added without a caption. A value outside the enum gives an empty string.
    switch (kind) {
    case TReportBandKind::ReportTitle:
        return LangText(QStringLiteral("عنوان التقرير"), QStringLiteral("Report title"));
    case TReportBandKind::PageHeader:
        return LangText(QStringLiteral("رأس الصفحة"), QStringLiteral("Page header"));
    case TReportBandKind::GroupHeader:
        return LangText(QStringLiteral("رأس المجموعة"), QStringLiteral("Group header"));
    case TReportBandKind::MasterData:
        return LangText(QStringLiteral("البيانات الرئيسية"), QStringLiteral("Master data"));
    case TReportBandKind::GroupFooter:
        return LangText(QStringLiteral("تذييل المجموعة"), QStringLiteral("Group footer"));
    case TReportBandKind::PageFooter:
        return LangText(QStringLiteral("تذييل الصفحة"), QStringLiteral("Page footer"));
    case TReportBandKind::ReportSummary:
        return LangText(QStringLiteral("ملخص التقرير"), QStringLiteral("Report summary"));
    }
    return {};
}

// ---- A band: its caption strip and its printing area under the grid ----------------------------

class TDesignerBandGraphic : public QGraphicsItem
{
public:
    TDesignerBandGraphic(const QRectF &caption, const QRectF &area, const QString &text, bool current)
        : m_caption(caption),
          m_area(area),
          m_text(text),
          m_current(current)
    {
        // Bands lie above the page sheet at -2 and below the items, which keep the default 0.
        setZValue(-1);
    }

    QRectF boundingRect() const override { return m_caption.united(m_area); }

    void SetCurrent(bool current)
    {
        m_current = current;
        update();
    }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        painter->fillRect(m_caption, m_current ? kCaptionCurrent : kCaptionFill);
        painter->setPen(kGrid);
        // The 0.01 slack keeps the last grid line when repeated adding of the step lands a hair
        // past the edge.
        for (double x = m_area.left(); x <= m_area.right() + 0.01; x += TReportDesignerScene::kGridMm * kPx)
            painter->drawLine(QPointF(x, m_area.top()), QPointF(x, m_area.bottom()));
        for (double y = m_area.top(); y <= m_area.bottom() + 0.01; y += TReportDesignerScene::kGridMm * kPx)
            painter->drawLine(QPointF(m_area.left(), y), QPointF(m_area.right(), y));
        painter->setPen(Qt::darkGray);
        painter->drawLine(m_area.bottomLeft(), m_area.bottomRight());
        QFont font = painter->font();
        font.setPixelSize(int(m_caption.height() * 0.6));
        painter->setFont(font);
        painter->setPen(Qt::black);
        const Qt::Alignment side = IsRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
        painter->drawText(m_caption.adjusted(4, 0, -4, 0), int((side | Qt::AlignVCenter).toInt()), m_text);
    }

private:
    QRectF m_caption, m_area;
    QString m_text;
    bool m_current;
};

// ---- An item: drawn by the page's own drawing, dragged by its body, resized by its corner ------

class TDesignerItemGraphic : public QGraphicsItem
{
public:
    // SceneRectOf reads the scene's band tops and margins, so those must be set before an item
    // graphic is made. m_rect copies m_home and therefore has to stay declared after it.
    TDesignerItemGraphic(TReportDesignerScene &scene, int band, int index, const TPlacedItem &placed,
                         const TPageGeometry &geometry, double bandShift)
        : m_scene(scene),
          m_band(band),
          m_index(index),
          m_placed(placed),
          m_geometry(geometry),
          m_bandShift(bandShift),
          m_home(scene.SceneRectOf(band, placed.Item)),
          m_rect(m_home)
    {
        // Selectable but not movable: the graphic's position stays at the origin, so its local
        // coordinates equal scene coordinates and a drag changes m_rect instead.
        setFlag(ItemIsSelectable);
    }

    // The margin of 7 covers both the handle, which reaches 3.5 past the corner, and the pick zone
    // of 3. Drawing or picking outside this rectangle would be unreliable.
    QRectF boundingRect() const override { return m_rect.adjusted(-kHandle, -kHandle, kHandle, kHandle); }

    QPainterPath shape() const override
    {
        QPainterPath path;
        // The widened shape keeps thin items easy to hit: a line of zero height still offers a
        // strip 6 units high.
        path.addRect(m_rect.adjusted(-kPick, -kPick, kPick, kPick));
        return path;
    }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        // Exact comparison works because m_rect starts as a copy of m_home and differs only once a
        // drag has changed it.
        if (m_rect == m_home)
            DrawAsPrinted(*painter);
        else
            DrawPlaceholder(*painter); // being dragged: the outline follows the mouse
        painter->setBrush(Qt::NoBrush);
        painter->setPen(
            QPen(isSelected() ? kSelection : QColor(Qt::gray), 1, isSelected() ? Qt::SolidLine : Qt::DotLine));
        painter->drawRect(m_rect);
        if (isSelected() && Resizable())
            painter->fillRect(HandleRect(), kSelection);
    }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        // The base handler is not called, so selection is done here, and a press leaves exactly
        // this item selected even if others were before.
        scene()->clearSelection();
        setSelected(true);
        m_press = event->scenePos();
        m_start = m_rect;
        // Whether this is a resize is settled once, at the press. The grab zone is the 7-unit
        // handle widened by 3 on each side, 13 across, centred on the bottom right corner.
        m_resizing = Resizable() && HandleRect().adjusted(-kPick, -kPick, kPick, kPick).contains(m_press);
        Q_EMIT m_scene.ItemPressed(m_band, m_index);
    }

    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override
    {
        // The offset is measured from the press and applied to m_start, not added move by move, so
        // no error builds up, and a size held at zero grows again when the mouse comes back.
        const QPointF delta = event->scenePos() - m_press;
        // Has to come before m_rect changes, because boundingRect is derived from it and the scene
        // must drop the old area from its index.
        prepareGeometryChange();
        if (m_resizing)
            m_rect = QRectF(m_start.topLeft(),
                            QSizeF(qMax(0.0, m_start.width() + delta.x()), qMax(0.0, m_start.height() + delta.y())));
        else
            m_rect = m_start.translated(delta);
    }

    void mouseReleaseEvent(QGraphicsSceneMouseEvent *) override
    {
        // A plain click leaves the rectangle as it was and reports no placement. The signal comes
        // last and nothing of this object is used after it, which matters because ShowLayout
        // deletes the item graphics.
        if (m_rect != m_start)
            Q_EMIT m_scene.ItemPlaced(m_band, m_index, m_scene.PlaceFromScene(m_band, m_rect));
    }

private:
    // A QR item's size follows from its code, and PlacedFor would overwrite a dragged size at the
    // next ShowLayout.
    bool Resizable() const { return m_placed.Item.Kind != TReportItemKind::QrCode; }
    QRectF HandleRect() const
    {
        return QRectF(m_rect.bottomRight() - QPointF(kHandle / 2, kHandle / 2), QSizeF(kHandle, kHandle));
    }

    // The page's drawing, on a painter moved so that the band's printing area sits where the
    // scene shows it and scaled from the device's dots per inch to the scene's.
    void DrawAsPrinted(QPainter &painter) const
    {
        const TReportItemKind kind = m_placed.Item.Kind;
        if ((kind == TReportItemKind::Picture || kind == TReportItemKind::QrCode) && m_placed.Image.isNull()) {
            DrawPlaceholder(painter);
            return;
        }
        painter.save();
        // The shift is in scene units, so it must be applied before the scaling. On a 192 dpi
        // device the scale is 0.5, and the other order would halve the shift.
        painter.translate(0, m_bandShift);
        const QPaintDevice *device = painter.device();
        painter.scale(96.0 / device->logicalDpiX(), 96.0 / device->logicalDpiY());
        // A page holding just this item goes through the same drawing routine as a prepared page,
        // so the designer needs no item drawing of its own.
        TPreparedPage page;
        page.Items.append(m_placed);
        DrawPreparedPage(painter, page, m_geometry);
        painter.restore();
    }

    void DrawPlaceholder(QPainter &painter) const
    {
        painter.save();
        painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
        painter.setBrush(QColor(0xf4, 0xf4, 0xf4));
        painter.drawRect(m_rect);
        if (m_placed.Item.Kind == TReportItemKind::Picture || m_placed.Item.Kind == TReportItemKind::QrCode) {
            painter.drawLine(m_rect.topLeft(), m_rect.bottomRight());
            painter.drawLine(m_rect.topRight(), m_rect.bottomLeft());
        }
        painter.setPen(Qt::darkGray);
        painter.drawText(m_rect, Qt::AlignCenter | Qt::TextWordWrap, PlaceholderText(m_placed.Item));
        painter.restore();
    }

    TReportDesignerScene &m_scene;
    int m_band, m_index;
    TPlacedItem m_placed;
    TPageGeometry m_geometry;
    double m_bandShift;
    QRectF m_home; // where the layout puts it
    QRectF m_rect; // where it is drawn, dragged or not
    QPointF m_press;
    QRectF m_start;
    bool m_resizing = false;
};

// ---- The scene -------------------------------------------------------------------------------

TReportDesignerScene::TReportDesignerScene(QObject *parent) : QGraphicsScene(parent)
{
    setBackgroundBrush(QColor(0x9a, 0xa3, 0xad));
}

void TReportDesignerScene::ShowLayout(const TReportLayout &layout, const QString &folder, int band, int item)
{
    // clear() deletes every graphic, so the band pointers kept in m_bandGraphics are dropped right
    // after it, before SetCurrentBand could follow them.
    clear();
    m_bandGraphics.clear();
    m_layout = layout;
    m_folder = folder;
    const TPageGeometry geometry = PageGeometryOf(layout);
    m_left = geometry.Margins.left() * kPx;
    m_printable = (geometry.PageSize.width() - geometry.Margins.left() - geometry.Margins.right()) * kPx;
    m_bandTops.clear();
    double y = geometry.Margins.top() * kPx;
    for (const TReportBand &each : layout.Bands) {
        // Stores the top of the printing area, below the caption. With a 10 mm margin, a caption
        // of c mm and a first band 10 mm high, the tops are 10 + c and 20 + 2c mm, times kPx.
        m_bandTops.append(y + kCaptionMm * kPx);
        y += (kCaptionMm + each.Height) * kPx;
    }
    // Captions take room that the printed page does not have, so the sheet grows past the paper
    // height when the stacked bands need it.
    const double height = qMax(geometry.PageSize.height() * kPx, y + geometry.Margins.bottom() * kPx);
    m_page = QRectF(0, 0, geometry.PageSize.width() * kPx, height);
    addRect(m_page, QPen(Qt::darkGray), QBrush(Qt::white))->setZValue(-2);
    // A second loop, because BandRect and the item graphics need the band tops filled in by the
    // first.
    for (int b = 0; b < layout.Bands.size(); ++b) {
        const TReportBand &each = layout.Bands[b];
        const QString caption = each.Name.isEmpty() ? BandKindText(each.Kind)
                                                    : QStringLiteral("%1: %2").arg(BandKindText(each.Kind), each.Name);
        m_bandGraphics.append(
            new TDesignerBandGraphic(QRectF(m_left, m_bandTops[b] - kCaptionMm * kPx, m_printable, kCaptionMm * kPx),
                                     BandRect(b), caption, b == band));
        addItem(m_bandGraphics.last());
        // How far this band's printing area lies below the top margin, which is where the page
        // drawing starts for a lone item. For the first band it is just the caption's height.
        const double shift = m_bandTops[b] - geometry.Margins.top() * kPx;
        for (int i = 0; i < each.Items.size(); ++i) {
            auto *graphic = new TDesignerItemGraphic(*this, b, i, PlacedFor(each.Items[i], folder), geometry, shift);
            addItem(graphic);
            // A band or item of -1 matches nothing and leaves the scene without a selection.
            graphic->setSelected(b == band && i == item);
        }
    }
    setSceneRect(m_page.adjusted(-20, -20, 20, 20));
}

QRectF TReportDesignerScene::SceneRectOf(int band, const TReportItem &item) const
{
    // In a right-to-left layout Left counts from the right edge of the printable width: with 190
    // mm printable, Left 10 and Width 40, the item starts 140 mm from the left edge.
    const double left = m_layout.RightToLeft ? m_printable / kPx - item.Left - item.Width : item.Left;
    return QRectF(m_left + left * kPx, m_bandTops[band] + item.Top * kPx, item.Width * kPx, item.Height * kPx);
}

QRectF TReportDesignerScene::ItemRect(int band, int item) const
{
    // Goes through PlacedFor so that QR items and empty pictures are measured as they are shown.
    // Each call may read the picture's file again, and both indexes must be valid.
    return SceneRectOf(band, PlacedFor(m_layout.Bands[band].Items[item], m_folder).Item);
}

QRectF TReportDesignerScene::BandRect(int band) const
{
    return QRectF(m_left, m_bandTops[band], m_printable, m_layout.Bands[band].Height * kPx);
}

int TReportDesignerScene::BandAt(const QPointF &point) const
{
    for (int b = 0; b < m_bandTops.size(); ++b) {
        const QRectF rect = BandRect(b).adjusted(0, -kCaptionMm * kPx, 0, 0);
        // Only the height counts, so a press beside a band in the margin still finds it. The
        // bottom edge is excluded, giving a shared border to the lower band.
        if (point.y() >= rect.top() && point.y() < rect.bottom())
            return b;
    }
    return -1;
}

QRectF TReportDesignerScene::PageRect() const
{
    return m_page;
}

void TReportDesignerScene::SetCurrentBand(int band)
{
    // Recolours the captions without rebuilding the scene; -1 leaves no band marked.
    for (int b = 0; b < m_bandGraphics.size(); ++b)
        m_bandGraphics[b]->SetCurrent(b == band);
}

QRectF TReportDesignerScene::PlaceFromScene(int band, const QRectF &rect) const
{
    // Places snap to whole millimetres, with left and top held at zero or more: a left of -3.4
    // rounds to -3 and becomes 0.
    const double width = std::round(rect.width() / kPx);
    const double height = std::round(rect.height() / kPx);
    double left = (rect.left() - m_left) / kPx;
    if (m_layout.RightToLeft)
        left = m_printable / kPx - left - rect.width() / kPx;
    const double top = (rect.top() - m_bandTops[band]) / kPx;
    return QRectF(qMax(0.0, std::round(left)), qMax(0.0, std::round(top)), width, height);
}

void TReportDesignerScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // If an item graphic lies anywhere under the point, the base class delivers the press to it.
    // Otherwise the selection is cleared, and a band is reported only when the point falls within
    // one.
    for (QGraphicsItem *item : items(event->scenePos()))
        if (dynamic_cast<TDesignerItemGraphic *>(item)) {
            QGraphicsScene::mousePressEvent(event);
            return;
        }
    clearSelection();
    const int band = BandAt(event->scenePos());
    if (band >= 0)
        Q_EMIT BandPressed(band);
}
