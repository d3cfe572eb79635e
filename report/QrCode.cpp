/*
 * Turns text into a QR symbol through libqrencode and paints it module by module, or reports just
 * its side length. Both entry points encode afresh through one helper, whose null result becomes a
 * null image or 0.
 */
#include "report/QrCode.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace {

struct QrFree
{
    void operator()(QRcode *code) const { QRcode_free(code); }
};
using QrPtr = std::unique_ptr<QRcode, QrFree>;

// Version 0 lets the library pick the smallest version that holds the bytes; 8-bit mode keeps
// every byte (and so the letter case) as it is.
QrPtr Encode(const QString &text)
{
    if (text.isEmpty())
        return nullptr;
    const QByteArray bytes = text.toUtf8();
    return QrPtr(QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                                   QR_ECLEVEL_L));
}

} // namespace

QImage QrCodeImage(const QString &text, int pixelSize, int margin)
{
    if (pixelSize < 1)
        return {};
    const QrPtr code = Encode(text);
    if (!code)
        return {};
    margin = qMax(0, margin);
    const int modules = code->width;
    // The margin counts on both sides: 21 modules, margin 4 and pixelSize 3 give (21 + 8) * 3 = 87
    // pixels.
    const int side = (modules + 2 * margin) * pixelSize;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The symbol holds one byte a module, row after row; the lowest bit alone tells dark from
    // light.
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            if (code->data[y * modules + x] & 1)
                painter.fillRect((x + margin) * pixelSize, (y + margin) * pixelSize, pixelSize, pixelSize, Qt::black);
    return image;
}

int QrModuleCount(const QString &text)
{
    const QrPtr code = Encode(text);
    return code ? code->width : 0;
}
