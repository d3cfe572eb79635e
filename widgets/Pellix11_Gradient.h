#pragma once

// Two-colour gradients painted as 255 bands of solid colour: the background of the library's
// panels.

#include <QColor>

class QPainter;

// The sixteen directions of a gradient, ordinals 0 to 15 in this order.
enum TxGradDir {
    TxTopToBottom,
    TxBottomToTop,
    TxLeftToRight,
    TxRightToLeft,
    TxEdgesToCenter,
    TxCenterToEdges,
    TxHCenterToEdges,
    TxEdgesToHCenter,
    TxVCenterToEdges,
    TxEdgesToVCenter,
    TxTopLeft,
    TxBottomLeft,
    TxTopRight,
    TxBottomRight,
    TxEllipticIn,
    TxEllipticOut,
};

// The colour of band `band` (0 ... 254) between the start and the end colour: for each of red,
// green and blue, start + MulDiv(band, end - start, 254), where MulDiv rounds halves away from
// zero, kept to its low 8 bits. Band 0 is the start colour, band 254 the end colour. Alpha is
// ignored; the result is opaque.
QColor GradientBandColor(const QColor &start, const QColor &end, int band);

// Paints a gradient from c1 to c2 over (0, 0, width, height) of the canvas, in the painter's
// current coordinates. Where the first and the second colour end up depends on the direction:
// TxTopToBottom, TxLeftToRight, TxEdgesToCenter, TxEdgesToHCenter, TxEdgesToVCenter and
// TxEllipticIn start with c2 (at the top, left, edges, or outside the ellipse) and end with c1;
// the other ten directions start with c1 and end with c2 (the corner directions start at the
// opposite corner and end in the named one).
//
// Nothing outside the rectangle is touched, and an empty rectangle paints nothing. The painter
// is left with the brush of the last colour painted and a solid pen of its former colour.
void GradientFill(QPainter &canvas, int width, int height, TxGradDir direction, QColor c1, QColor c2);
