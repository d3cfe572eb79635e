#include "widgets/Pellix11_Gradient.h"

#include <QList>
#include <QPainter>
#include <QRect>

#include <algorithm>

namespace {

constexpr int kBands = 255;
constexpr int kLastBand = kBands - 1;

// number * numerator / denominator rounded to the nearest integer, halves away from zero, with
// a 64-bit intermediate product. The denominator must be positive.
int MulDivRounded(int number, int numerator, int denominator)
{
    const qint64 product = qint64(number) * numerator;
    const qint64 half = denominator / 2;
    return int(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

int BandChannel(int start, int end, int band)
{
    return (start + MulDivRounded(band, end - start, kLastBand)) & 0xFF;
}

// Whether the band sequence starts with the first colour (else with the second).
bool StartsWithFirst(TxGradDir direction)
{
    switch (direction) {
    case TxTopToBottom:
    case TxLeftToRight:
    case TxEdgesToCenter:
    case TxEdgesToHCenter:
    case TxEdgesToVCenter:
    case TxEllipticIn:
        return false;
    default:
        return true;
    }
}

// Band advance per band number (sx, sy) and the far edge of the closing fills (hx, hy).
struct Steps
{
    double sx = 0;
    double sy = 0;
    int hx = 0;
    int hy = 0;
};

Steps StepsFor(TxGradDir direction, int w, int h)
{
    Steps s;
    switch (direction) {
    case TxTopToBottom:
    case TxBottomToTop:
        s.sy = h / 256.0;
        s.hy = h;
        break;
    case TxLeftToRight:
    case TxRightToLeft:
        s.sx = w / 256.0;
        s.hx = w;
        break;
    case TxEdgesToCenter:
    case TxCenterToEdges:
    case TxEllipticIn:
    case TxEllipticOut:
        s.sx = w / 512.0;
        s.hx = w / 2;
        s.sy = h / 512.0;
        s.hy = h / 2;
        break;
    case TxHCenterToEdges:
    case TxEdgesToHCenter:
        s.sy = h / 512.0;
        s.hy = h / 2;
        break;
    case TxVCenterToEdges:
    case TxEdgesToVCenter:
        s.sx = w / 512.0;
        s.hx = w / 2;
        break;
    case TxTopLeft:
    case TxBottomLeft:
    case TxTopRight:
    case TxBottomRight:
        s.sx = w / 256.0;
        s.hx = w;
        s.sy = h / 256.0;
        s.hy = h / 2;
        break;
    }
    return s;
}

// A shape's box as (left, top, right, bottom), right and bottom exclusive. Boxes whose edges
// come out swapped (the mirrored bands) are normalised.
QRect Box(int left, int top, int right, int bottom)
{
    const int l = std::min(left, right);
    const int r = std::max(left, right);
    const int t = std::min(top, bottom);
    const int b = std::max(top, bottom);
    return QRect(l, t, r - l, b - t);
}

int Trunc(double value)
{
    return int(value); // toward zero
}

// The rectangles of band i, or its ellipse's box for the elliptic directions.
QList<QRect> BandShapes(TxGradDir direction, int i, int w, int h, const Steps &s)
{
    const int x = Trunc(i * s.sx);
    const int y = Trunc(i * s.sy);
    const int x2 = Trunc((i + 1) * s.sx);
    const int y2 = Trunc((i + 1) * s.sy);
    switch (direction) {
    case TxTopToBottom:
    case TxBottomToTop:
        return {Box(0, y - 1, w, y2)};
    case TxLeftToRight:
    case TxRightToLeft:
        return {Box(x - 1, 0, x2, h)};
    case TxEdgesToCenter:
    case TxCenterToEdges:
    case TxEllipticIn:
    case TxEllipticOut:
        return {Box(x - 1, y - 1, w - x, h - y)};
    case TxHCenterToEdges:
    case TxEdgesToHCenter:
        return {Box(0, y - 1, w, y2), Box(0, h - y + 1, w, h - y2)};
    case TxVCenterToEdges:
    case TxEdgesToVCenter:
        return {Box(x - 1, 0, x2, h), Box(w - x + 1, 0, w - x2, h)};
    case TxTopLeft:
        return {Box(0, 0, w - x + 1, h - y + 1)};
    case TxBottomLeft:
        return {Box(0, y - 1, w - x + 1, h)};
    case TxTopRight:
        return {Box(x - 1, 0, w, h - y + 1)};
    case TxBottomRight:
        return {Box(x - 1, y - 1, w, h)};
    }
    return {};
}

// What the last band leaves unpainted between it and the far edge (and its mirror).
QList<QRect> ClosingShapes(TxGradDir direction, int w, int h, const Steps &s)
{
    const int lastX = Trunc(kBands * s.sx);
    const int lastY = Trunc(kBands * s.sy);
    switch (direction) {
    case TxTopToBottom:
    case TxBottomToTop:
        return {Box(0, lastY - 1, w, s.hy)};
    case TxLeftToRight:
    case TxRightToLeft:
        return {Box(lastX - 1, 0, s.hx, h)};
    case TxHCenterToEdges:
    case TxEdgesToHCenter:
        return {Box(0, lastY - 1, w, s.hy), Box(0, s.hy - 1, w, h - Trunc(kLastBand * s.sy))};
    case TxVCenterToEdges:
    case TxEdgesToVCenter:
        return {Box(lastX - 1, 0, s.hx, h), Box(s.hx - 1, 0, w - Trunc(kLastBand * s.sx), h)};
    default:
        return {};
    }
}

bool IsElliptic(TxGradDir direction)
{
    return direction == TxEllipticIn || direction == TxEllipticOut;
}

void FillShapes(QPainter &canvas, const QList<QRect> &shapes, const QColor &colour, bool elliptic)
{
    canvas.setBrush(colour);
    for (const QRect &shape : shapes) {
        if (shape.isEmpty())
            continue;
        if (elliptic)
            canvas.drawEllipse(shape);
        else
            canvas.fillRect(shape, colour);
    }
}

void PaintBands(QPainter &canvas, int w, int h, TxGradDir direction, const QColor &start, const QColor &end)
{
    const Steps steps = StepsFor(direction, w, h);
    const bool elliptic = IsElliptic(direction);
    if (elliptic)
        FillShapes(canvas, {QRect(0, 0, w, h)}, start, false);
    for (int i = 0; i < kBands; ++i)
        FillShapes(canvas, BandShapes(direction, i, w, h, steps), GradientBandColor(start, end, i), elliptic);
    FillShapes(canvas, ClosingShapes(direction, w, h, steps), end, false);
}

} // namespace

QColor GradientBandColor(const QColor &start, const QColor &end, int band)
{
    return QColor(BandChannel(start.red(), end.red(), band), BandChannel(start.green(), end.green(), band),
                  BandChannel(start.blue(), end.blue(), band));
}

void GradientFill(QPainter &canvas, int width, int height, TxGradDir direction, QColor c1, QColor c2)
{
    const bool firstStarts = StartsWithFirst(direction);
    const QColor start = firstStarts ? c1 : c2;
    const QColor end = firstStarts ? c2 : c1;
    QPen pen = canvas.pen();

    const QRect bounds(0, 0, width, height);
    if (!bounds.isEmpty()) {
        // The bands overlap the rectangle's edges by a pixel; keep them inside it.
        canvas.save();
        canvas.setClipRect(bounds, Qt::IntersectClip);
        canvas.setPen(Qt::NoPen);
        PaintBands(canvas, width, height, direction, start, end);
        canvas.restore();
    }

    canvas.setBrush(GradientBandColor(start, end, kLastBand));
    pen.setStyle(Qt::SolidLine);
    canvas.setPen(pen);
}
