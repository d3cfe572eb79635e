#pragma once

// QR codes for the report's QR item, encoded by libqrencode: the text's UTF-8 bytes in 8-bit
// mode (letter case kept), error correction level L.

#include <QImage>
#include <QString>

// The code as a black-on-white image: every module pixelSize pixels square, margin modules of
// white around it, so (modules + 2 * margin) * pixelSize pixels a side. A null image for an
// empty text, a text too long for a QR code, or a pixel size below 1. A negative margin counts
// as 0.
QImage QrCodeImage(const QString &text, int pixelSize, int margin);

// The modules a side of the text's code; 0 when there is none.
int QrModuleCount(const QString &text);
