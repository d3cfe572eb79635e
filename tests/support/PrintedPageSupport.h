#pragma once

// Reading printed pages back with readers that share no code with the report engine: poppler's
// pdftotext and pdftoppm for PDF files (PdfPageSupport.h), zbar for QR codes in an image.
// Header-only; a suite that includes it links PkgConfig::ZBAR.

#include "support/PdfPageSupport.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <zbar.h>

namespace vhtest {

// The payload of every QR code zbar finds in the image, as raw bytes.
inline QList<QByteArray> DecodeQrCodes(const QImage &image)
{
    using namespace zbar; // zbar.h puts its C interface in a namespace when read as C++
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray pixels;
    for (int y = 0; y < gray.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(gray.constScanLine(y)), gray.width());
    zbar_image_scanner_t *scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    // The bytes as encoded, without zbar's guess at their character set.
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
    zbar_image_t *zimage = zbar_image_create();
    zbar_image_set_format(zimage, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimage, unsigned(gray.width()), unsigned(gray.height()));
    zbar_image_set_data(zimage, pixels.constData(), unsigned(pixels.size()), nullptr);
    zbar_scan_image(scanner, zimage);
    QList<QByteArray> found;
    for (const zbar_symbol_t *symbol = zbar_image_first_symbol(zimage); symbol; symbol = zbar_symbol_next(symbol))
        found.append(QByteArray(zbar_symbol_get_data(symbol), int(zbar_symbol_get_data_length(symbol))));
    zbar_image_destroy(zimage);
    zbar_image_scanner_destroy(scanner);
    return found;
}

// The values of a tax-invoice QR payload (Base64 of tag-length-value records) by tag, tag 1 first;
// empty when the records do not fill the payload exactly.
inline QStringList InvoiceQrTags(const QByteArray &base64)
{
    const QByteArray tlv = QByteArray::fromBase64(base64);
    QStringList values;
    qsizetype at = 0;
    while (at + 2 <= tlv.size()) {
        const int length = static_cast<unsigned char>(tlv[at + 1]);
        if (static_cast<unsigned char>(tlv[at]) != values.size() + 1 || at + 2 + length > tlv.size())
            return {};
        values << QString::fromUtf8(tlv.mid(at + 2, length));
        at += 2 + length;
    }
    return at == tlv.size() ? values : QStringList();
}

} // namespace vhtest
