#pragma once

// Prepared pages and their drawing: what Prepare laid out (each item with its final text at its
// place on the page) and the one routine that draws a page on any paint device, so that the
// preview, the printer, PDF and PNG show the same page.

#include "report/ReportLayout.h"

#include <QImage>
#include <QList>
#include <QSizeF>

class QPainter;

// An item where it lands: Top is from the top of the printable area, Left as in the layout
// (mirroring happens when drawing). Text holds the resolved text; Image a QR item's code or a
// picture item's picture (null: nothing to draw), both made when the page is laid out.
struct TPlacedItem
{
    TReportItem Item;
    QImage Image;
};
// Its members all move by their bytes: a page's list of items grows without copying each one.
Q_DECLARE_TYPEINFO(TPlacedItem, Q_RELOCATABLE_TYPE);

struct TPreparedPage
{
    QList<TPlacedItem> Items;
};

struct TPageGeometry
{
    QSizeF PageSize; // millimetres, oriented
    QMarginsF Margins; // millimetres
    bool RightToLeft = false;
};

TPageGeometry PageGeometryOf(const TReportLayout &layout);

// Draws the page on the painter's device, whose origin is the corner of the paper, at the
// device's resolution.
void DrawPreparedPage(QPainter &painter, const TPreparedPage &page, const TPageGeometry &geometry);

// A QR item's size in millimetres: (modules + 2 * margin) * pixelSize pixels of 1/96 inch.
QSizeF QrItemSize(const QImage &qrImage);

// The base direction a text item is laid out in: its own text's, by the first letter of a script
// with a direction (an Arabic note on an English page reads right to left, an English name on an
// Arabic page left to right); the page's for a text without one (figures, signs).
Qt::LayoutDirection TextItemDirection(const QString &text, bool pageRightToLeft);
