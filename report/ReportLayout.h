#pragma once

// The layout of a report: its page, reading direction, bands and items, as read from a layout
// file (docs/reports.md describes the file). Lengths are millimetres from the top left corner of
// the printable area (inside the margins) in the layout's own terms; a right-to-left layout is
// mirrored when it is drawn, so it is written as its left-to-right twin would be.

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QVariant>

enum class TReportItemKind { Text, Line, Frame, Picture, QrCode };

enum class TReportBandKind { ReportTitle, PageHeader, GroupHeader, MasterData, GroupFooter, PageFooter, ReportSummary };

struct TReportFont
{
    QString Family;
    double Size = 10; // points
    bool Bold = false;
    bool Italic = false;

    bool operator==(const TReportFont &) const = default;
};

// One item of a band. The before-print hook gets a copy of it for each printing and may change
// Text (a QR item's payload, a text's content) and the other fields; the layout keeps its own.
struct TReportItem
{
    TReportItemKind Kind = TReportItemKind::Text;
    QString Name;
    double Left = 0, Top = 0, Width = 0, Height = 0;
    // Text: the text with placeholders; Picture: the file path with placeholders; QrCode: the
    // payload with placeholders (unless DataSet and DataField give it).
    QString Text;
    // Applied to every placeholder in Text that has no format of its own.
    QString Format;
    TReportFont Font;
    // Horizontal: Qt::AlignLeft, AlignRight or AlignHCenter in the layout's own terms (mirrored
    // in a right-to-left layout); vertical: AlignTop, AlignBottom or AlignVCenter.
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignTop;
    bool WordWrap = false;
    // Line and frame: the pen; a frame fills with Fill when it is valid. A text draws a frame
    // around itself when Border is set.
    QColor Color = Qt::black;
    QColor Fill;
    double PenWidth = 0.2; // millimetres
    bool Border = false;
    // Picture: keep the picture's aspect ratio inside the item.
    bool KeepAspect = true;
    // QR item: the field whose text is the payload, the pixels per module and the quiet zone in
    // modules. Its size is (modules + 2 * Margin) * PixelSize pixels of 1/96 inch.
    QString DataSet;
    QString DataField;
    int PixelSize = 3;
    int Margin = 4;

    bool operator==(const TReportItem &) const = default;
};

struct TReportBand
{
    TReportBandKind Kind = TReportBandKind::MasterData;
    QString Name;
    double Height = 0;
    // Group header: the field of the main data set whose value starts a new group.
    QString GroupField;
    QList<TReportItem> Items;

    bool operator==(const TReportBand &) const = default;
};

struct TReportLayout
{
    QPageSize PageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    QMarginsF Margins = QMarginsF(10, 10, 10, 10); // millimetres
    bool RightToLeft = false;
    TReportFont Font;
    // The data set the master band iterates (a user name); empty: the master band prints once.
    QString MainDataSet;
    QList<TReportBand> Bands;
    // Variables the layout declares, with their first values (name as written, value).
    QList<QPair<QString, QVariant>> Variables;

    // The first band of the kind; nullptr when there is none.
    const TReportBand *Band(TReportBandKind kind) const;

    bool operator==(const TReportLayout &) const = default;
};

// Reads a layout file's text into layout. On a damaged text returns false and sets error to a
// text in the user's language that names the line and column or the band or item at fault;
// layout is then unspecified.
bool ReadReportLayout(const QByteArray &text, TReportLayout &layout, QString &error);

// The layout as a layout file's text that ReadReportLayout reads back into an equal layout.
// Attributes at their defaults are left out, and an item's font only when it differs from the
// layout's font.
QByteArray WriteReportLayout(const TReportLayout &layout);
