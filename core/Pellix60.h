#pragma once

// Window-free routines of the library's second utility unit: the blank test and the Base64 form
// of the message holder.

#include <QByteArray>
#include <QString>

// True when nothing but control characters and spaces is in the text.
bool IsBlankStr(const QString &text);

// Standard Base64 ("A-Z a-z 0-9 + /"), three bytes to four characters, a last group of one or
// two bytes completed with "=".
QString Base64EncodeBytes(const QByteArray &bytes);

// Decodes a text whose length is a multiple of four; any other length raises Exception
// "Base64: Incorrect string format". A character outside the alphabet counts as 63 ("/");
// "=" at the end marks the padding.
QByteArray Base64DecodeBytes(const QString &text);

// The same over the UTF-8 bytes of a text.
QString Base64Encode(const QString &text);
QString Base64Decode(const QString &text);
