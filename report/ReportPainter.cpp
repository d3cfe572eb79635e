#include "report/ReportPainter.h"

#include <QFont>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <utility>
#include <vector>

namespace {

constexpr double kMmPerInch = 25.4;
// The QR item measures its modules in screen pixels of the layout's world.
constexpr double kQrPixelsPerInch = 96;

// Millimetres of the page to the device's pixels, with the right-to-left mirror of the printable
// area: a right-to-left page is the mirror image of the layout, glyphs and pictures excepted.
class PageMapping
{
public:
    PageMapping(const QPaintDevice &device, const TPageGeometry &geometry)
        : m_dpiX(device.logicalDpiX()),
          m_dpiY(device.logicalDpiY()),
          m_geometry(geometry),
          m_contentWidth(geometry.PageSize.width() - geometry.Margins.left() - geometry.Margins.right())
    {}

    double X(double mm) const
    {
        const double x = m_geometry.RightToLeft ? m_contentWidth - mm : mm;
        return (m_geometry.Margins.left() + x) * m_dpiX / kMmPerInch;
    }
    double Y(double mm) const { return (m_geometry.Margins.top() + mm) * m_dpiY / kMmPerInch; }
    double Width(double mm) const { return mm * m_dpiX / kMmPerInch; }
    double Height(double mm) const { return mm * m_dpiY / kMmPerInch; }

    QRectF Rect(const TReportItem &item) const
    {
        const double left = m_geometry.RightToLeft ? X(item.Left + item.Width) : X(item.Left);
        return QRectF(left, Y(item.Top), Width(item.Width), Height(item.Height));
    }

    // The alignment on the page: left and right change places in a right-to-left layout.
    // AlignAbsolute: by Qt's documented rule AlignLeft and AlignRight otherwise follow the
    // direction, and QTextDocument does flip them in right-to-left paragraphs.
    Qt::Alignment Horizontal(Qt::Alignment alignment) const
    {
        Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
        if (m_geometry.RightToLeft && horizontal == Qt::AlignLeft)
            horizontal = Qt::AlignRight;
        else if (m_geometry.RightToLeft && horizontal == Qt::AlignRight)
            horizontal = Qt::AlignLeft;
        return horizontal | Qt::AlignAbsolute;
    }

    bool RightToLeft() const { return m_geometry.RightToLeft; }

private:
    double m_dpiX, m_dpiY;
    TPageGeometry m_geometry;
    double m_contentWidth;
};

QPen ItemPen(const TReportItem &item, const PageMapping &map)
{
    QPen pen(item.Color);
    pen.setWidthF(qMax(1.0, map.Width(item.PenWidth)));
    return pen;
}

} // namespace

Qt::LayoutDirection TextItemDirection(const QString &text, bool pageRightToLeft)
{
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        default:
            break;
        }
    }
    return pageRightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
}

namespace {

// The fonts of a page's text items, each made once and resolved for the device: a list prints
// the same one or two fonts on every line.
class PageFonts
{
public:
    explicit PageFonts(const QPaintDevice *device) : m_device(device) {}

    const QFont &Of(const TReportFont &wanted)
    {
        for (const auto &[key, font] : m_fonts)
            if (key == wanted)
                return font;
        QFont font(wanted.Family);
        font.setPointSizeF(wanted.Size);
        font.setBold(wanted.Bold);
        font.setItalic(wanted.Italic);
        m_fonts.emplace_back(wanted, QFont(font, m_device));
        return m_fonts.back().second;
    }

private:
    const QPaintDevice *m_device;
    std::vector<std::pair<TReportFont, QFont>> m_fonts;
};

void DrawText(QPainter &painter, const TReportItem &item, const PageMapping &map, PageFonts &fonts)
{
    const QRectF rect = map.Rect(item);
    if (item.Border) {
        painter.setPen(ItemPen(item, map));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
    }
    if (item.Text.isEmpty())
        return;
    QString text = item.Text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, fonts.Of(item.Font), painter.device());
    // The glyphs shaped to lay the lines out are kept for the drawing; without the cache the
    // layout drops them at endLayout and shapes the whole text again to draw it.
    layout.setCacheEnabled(true);
    QTextOption option;
    option.setTextDirection(TextItemDirection(item.Text, map.RightToLeft()));
    option.setAlignment(map.Horizontal(item.Alignment));
    option.setWrapMode(item.WordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0;
    bool fits = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(rect.width());
        line.setPosition(QPointF(0, height));
        height += line.height();
        fits = fits && line.naturalTextWidth() <= rect.width();
    }
    layout.endLayout();
    fits = fits && height <= rect.height();
    double top = rect.top();
    if (item.Alignment & Qt::AlignBottom)
        top = rect.bottom() - height;
    else if (item.Alignment & Qt::AlignVCenter)
        top = rect.top() + (rect.height() - height) / 2;
    painter.setPen(item.Color);
    // Text that overflows its box is cut at the box; text that fits needs no clip (each one is
    // a state saved, a path and a state restored in a PDF, for every line of a long list).
    if (fits) {
        layout.draw(&painter, QPointF(rect.left(), top));
        return;
    }
    painter.save();
    painter.setClipRect(rect);
    layout.draw(&painter, QPointF(rect.left(), top));
    painter.restore();
}

void DrawLine(QPainter &painter, const TReportItem &item, const PageMapping &map)
{
    painter.setPen(ItemPen(item, map));
    painter.drawLine(QPointF(map.X(item.Left), map.Y(item.Top)),
                     QPointF(map.X(item.Left + item.Width), map.Y(item.Top + item.Height)));
}

void DrawFrame(QPainter &painter, const TReportItem &item, const PageMapping &map)
{
    painter.setPen(ItemPen(item, map));
    painter.setBrush(item.Fill.isValid() ? QBrush(item.Fill) : QBrush(Qt::NoBrush));
    painter.drawRect(map.Rect(item));
}

void DrawPicture(QPainter &painter, const TPlacedItem &placed, const PageMapping &map)
{
    const QImage &image = placed.Image;
    if (image.isNull())
        return;
    QRectF target = map.Rect(placed.Item);
    if (placed.Item.KeepAspect) {
        const QSizeF size = QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatio);
        target = QRectF(target.center() - QPointF(size.width() / 2, size.height() / 2), size);
    }
    painter.drawImage(target, image);
}

void DrawQrCode(QPainter &painter, const TPlacedItem &placed, const PageMapping &map)
{
    if (placed.Image.isNull())
        return;
    // Modules stay sharp squares: no smoothing when the image is scaled to the device.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(map.Rect(placed.Item), placed.Image);
}

} // namespace

TPageGeometry PageGeometryOf(const TReportLayout &layout)
{
    TPageGeometry geometry;
    QSizeF size = layout.PageSize.size(QPageSize::Millimeter);
    if (layout.Orientation == QPageLayout::Landscape)
        size.transpose();
    geometry.PageSize = size;
    geometry.Margins = layout.Margins;
    geometry.RightToLeft = layout.RightToLeft;
    return geometry;
}

void DrawPreparedPage(QPainter &painter, const TPreparedPage &page, const TPageGeometry &geometry)
{
    const PageMapping map(*painter.device(), geometry);
    PageFonts fonts(painter.device());
    // Text, lines and frames set the pen and brush they draw with; pictures and codes change the
    // painter's hints and keep them to themselves.
    for (const TPlacedItem &placed : page.Items) {
        switch (placed.Item.Kind) {
        case TReportItemKind::Text:
            DrawText(painter, placed.Item, map, fonts);
            break;
        case TReportItemKind::Line:
            DrawLine(painter, placed.Item, map);
            break;
        case TReportItemKind::Frame:
            DrawFrame(painter, placed.Item, map);
            break;
        case TReportItemKind::Picture:
        case TReportItemKind::QrCode:
            painter.save();
            if (placed.Item.Kind == TReportItemKind::Picture)
                DrawPicture(painter, placed, map);
            else
                DrawQrCode(painter, placed, map);
            painter.restore();
            break;
        }
    }
}

QSizeF QrItemSize(const QImage &qrImage)
{
    return QSizeF(qrImage.width(), qrImage.height()) * (kMmPerInch / kQrPixelsPerInch);
}
