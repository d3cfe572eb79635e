// The QR item: codes drawn by libqrencode at their size, and read back by zbar, a decoder that
// shares nothing with the encoder, byte for byte.

#include "data/ClientDataSet.h"
#include "report/QrCode.h"
#include "report/Report.h"
#include "support/FakeProvider.h"
#include "support/PrintedPageSupport.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using vhtest::DecodeQrCodes;

// A Base64 invoice payload of five TLV records (seller, VAT number, time, total, tax).
QString InvoicePayload()
{
    QByteArray tlv;
    const QByteArray values[] = {QByteArray("ABC"), QByteArray("300000000000003"), QByteArray("2022-06-19 14:05:00"),
                                 QByteArray("1150"), QByteArray("150")};
    for (int tag = 1; tag <= 5; ++tag)
        tlv += char(tag) + QByteArray(1, char(values[tag - 1].size())) + values[tag - 1];
    return QString::fromLatin1(tlv.toBase64());
}

struct QrCase
{
    const char *name;
    QString text;
    int pixelSize;
    int margin;
};

TEST(QrCode, TheImageIsModulesPlusMarginsTimesThePixelSizeAndDecodesToTheText)
{
    const QrCase cases[] = {
        {"URL with the defaults", QStringLiteral("https://example.com/Invoice?id=SP42"), 3, 4},
        {"Arabic UTF-8", QStringLiteral("مؤسسة النور للعقارات - فاتورة ضريبية"), 3, 4},
        {"Base64 invoice payload", InvoicePayload(), 4, 2},
        {"letter case kept", QStringLiteral("AbCdEf-aBcDeF"), 2, 4},
        {"no margin", QStringLiteral("0123456789"), 5, 0},
    };
    for (const QrCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = QrCodeImage(c.text, c.pixelSize, c.margin);
        const int modules = QrModuleCount(c.text);
        ASSERT_GE(modules, 21); // version 1 is the smallest code
        EXPECT_EQ(image.size(), QSize((modules + 2 * c.margin) * c.pixelSize, (modules + 2 * c.margin) * c.pixelSize));
        // zbar needs a quiet zone around the code; give the margin-less one a white border.
        QImage framed(image.width() + 40, image.height() + 40, QImage::Format_RGB32);
        framed.fill(Qt::white);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                framed.setPixel(x + 20, y + 20, image.pixel(x, y));
        EXPECT_EQ(DecodeQrCodes(framed), QList<QByteArray>{c.text.toUtf8()});
    }
}

TEST(QrCode, AnEmptyTextOrAPixelSizeBelowOneGivesNoImage)
{
    EXPECT_TRUE(QrCodeImage(QString(), 3, 4).isNull());
    EXPECT_EQ(QrModuleCount(QString()), 0);
    EXPECT_TRUE(QrCodeImage(QStringLiteral("x"), 0, 4).isNull());
}

// qr.fr3: "Invoice" (text set by the form's hook, defaults 3 and 4) and "Bound" (FrDB's Tenant,
// pixel size 2) side by side, "Empty" below them with no text.
TEST(ReportQrItem, CodesFromTheHookAndFromAFieldPrintAtTheirSizeAndAnEmptyOneDrawsNothing)
{
    TFieldDefs defs;
    defs.Add(QStringLiteral("Tenant"), ftString, 60);
    FakeProvider provider;
    provider.SetTable(QStringLiteral("T"), defs, {{QStringLiteral("first")}, {QStringLiteral("مستأجر ثانٍ")}});
    TClientDataSet data;
    data.SetProvider(&provider);
    data.SetProviderName(QStringLiteral("T"));
    data.Open();
    data.SetRecNo(2);

    TReport report;
    ASSERT_TRUE(report.LoadFromFile(QStringLiteral(REPORT_LAYOUTS "/qr.fr3")));
    report.SetDataSet(QStringLiteral("FrDB"), &data, true);
    const QString payload = InvoicePayload();
    report.OnBeforePrint = [&](TReportItem &item) {
        if (item.Kind == TReportItemKind::QrCode && item.Name == QLatin1String("Invoice"))
            item.Text = payload;
    };
    ASSERT_TRUE(report.Prepare());
    const QImage page = report.PageImage(0, 96);

    QList<QByteArray> decoded = DecodeQrCodes(page);
    std::sort(decoded.begin(), decoded.end());
    QList<QByteArray> expected = {payload.toUtf8(), QStringLiteral("مستأجر ثانٍ").toUtf8()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(decoded, expected);

    // At 96 dpi a layout pixel is a device pixel: the dark modules of "Invoice" span modules * 3
    // pixels, starting a margin of 4 modules in from the item's corner (5 mm, 5 mm).
    const int modules = QrModuleCount(payload);
    const QRect area(0, 0, qRound(55 * 96 / 25.4), qRound(50 * 96 / 25.4));
    QRect dark;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                dark |= QRect(x, y, 1, 1);
    EXPECT_NEAR(dark.width(), modules * 3, 1);
    EXPECT_NEAR(dark.height(), modules * 3, 1);
    EXPECT_NEAR(dark.left(), 5 * 96 / 25.4 + 4 * 3, 1);

    // "Empty" at (5 mm, 50 mm): nothing dark where a code of defaults would stand.
    const int emptyTop = qRound(50 * 96 / 25.4);
    for (int y = emptyTop; y < emptyTop + 60; ++y)
        for (int x = qRound(5 * 96 / 25.4); x < qRound(5 * 96 / 25.4) + 60; ++x)
            ASSERT_GE(qGray(page.pixel(x, y)), 128) << x << "," << y;
}

} // namespace
