// The layout writer against the reader: what WriteReportLayout writes reads back as the layout
// it was given, for the layouts in use and for one that sets every attribute away from its
// default.

#include "report/ReportLayout.h"

#include <QFile>
#include <QSizeF>

#include <gtest/gtest.h>

namespace {

TReportLayout Read(const QByteArray &text)
{
    TReportLayout layout;
    QString error;
    EXPECT_TRUE(ReadReportLayout(text, layout, error)) << error.toStdString() << "\n" << text.toStdString();
    return layout;
}

TEST(ReportLayoutWriter, LayoutFilesReadBackEqual)
{
    for (const char *name : {"arabic.fr3", "grouped.fr3", "list.fr3", "qr.fr3"}) {
        SCOPED_TRACE(name);
        QFile file(QStringLiteral(REPORT_LAYOUTS "/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const TReportLayout layout = Read(file.readAll());
        const QByteArray written = WriteReportLayout(layout);
        EXPECT_EQ(Read(written), layout);
        EXPECT_EQ(WriteReportLayout(Read(written)), written);
    }
}

// Every attribute away from its default, so that one the writer leaves out shows. The item
// fonts are the traps: one equal to the built-in default font inside a layout whose font is
// another, one that differs from the layout's font in a single attribute.
TEST(ReportLayoutWriter, EveryAttributeReadsBackEqual)
{
    TReportLayout layout;
    layout.PageSize = QPageSize(QSizeF(150, 100), QPageSize::Millimeter);
    layout.Orientation = QPageLayout::Landscape;
    layout.Margins = QMarginsF(3, 4, 5, 6.5);
    layout.RightToLeft = true;
    layout.Font = {QStringLiteral("Noto Naskh Arabic"), 12, true, false};
    layout.MainDataSet = QStringLiteral("Leases");
    layout.Variables = {{QStringLiteral("Count"), 3.0},
                        {QStringLiteral("FirmName"), QStringLiteral("Firm \"A\"")},
                        {QStringLiteral("Open"), true}};

    TReportItem text;
    text.Name = QStringLiteral("Text");
    text.Left = 1.5;
    text.Top = 2;
    text.Width = 30.25;
    text.Height = 6;
    text.Text = QStringLiteral("[Leases.\"Rental_Val\"]\nسطر");
    text.Format = QStringLiteral("#,##0.00");
    text.Font = {QStringLiteral("DejaVu Sans"), 10, false, false};
    text.Alignment = Qt::AlignHCenter | Qt::AlignBottom;
    text.WordWrap = true;
    text.Color = QColor(0x12, 0x34, 0x56);
    text.PenWidth = 0.5;
    text.Border = true;
    TReportItem italic = text;
    italic.Name = QStringLiteral("Italic");
    italic.Font = layout.Font;
    italic.Font.Italic = true;
    italic.Alignment = Qt::AlignRight | Qt::AlignVCenter;
    TReportItem line;
    line.Kind = TReportItemKind::Line;
    line.Width = 20;
    line.Font = layout.Font;
    TReportItem frame;
    frame.Kind = TReportItemKind::Frame;
    frame.Fill = QColor(Qt::yellow);
    frame.Font = layout.Font;
    TReportItem picture;
    picture.Kind = TReportItemKind::Picture;
    picture.Text = QStringLiteral("[LogoPath]");
    picture.KeepAspect = false;
    picture.Font = layout.Font;
    TReportItem qr;
    qr.Kind = TReportItemKind::QrCode;
    qr.DataSet = QStringLiteral("Leases");
    qr.DataField = QStringLiteral("Qr");
    qr.PixelSize = 2;
    qr.Margin = 0;
    qr.Font = layout.Font;

    TReportBand group;
    group.Kind = TReportBandKind::GroupHeader;
    group.Name = QStringLiteral("ByTenant");
    group.Height = 7.5;
    group.GroupField = QStringLiteral("Tenant");
    group.Items = {text, italic};
    TReportBand summary;
    summary.Kind = TReportBandKind::ReportSummary;
    summary.Height = 40;
    summary.Items = {line, frame, picture, qr};
    TReportBand empty;
    empty.Kind = TReportBandKind::PageFooter;
    layout.Bands = {group, summary, empty};

    EXPECT_EQ(Read(WriteReportLayout(layout)), layout);
}

TEST(ReportLayoutWriter, DefaultsAreLeftOut)
{
    TReportLayout layout;
    QString error;
    ASSERT_TRUE(ReadReportLayout(R"({"bands": [{"type": "title", "items": [{"type": "text"}]}]})", layout, error));
    EXPECT_EQ(QString::fromUtf8(WriteReportLayout(layout)).simplified(),
              QStringLiteral(R"({ "bands": [ { "items": [ { "type": "text" } ], "type": "title" } ] })"));
}

} // namespace
