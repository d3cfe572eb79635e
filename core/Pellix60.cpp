/*
 * Turns bytes into Base64 text and back, with text forms that go through UTF-8. Both directions
 * pass each group through a 24-bit number: three bytes on one side, four 6-bit values on the
 * other. Calls share nothing but the constant alphabet.
 */
#include "core/Pellix60.h"

#include "core/Pellix11.h"
#include "core/Server_Texts.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(QChar c)
{
    const ushort u = c.unicode();
    if (u >= 'A' && u <= 'Z')
        return u - 'A';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 26;
    if (u >= '0' && u <= '9')
        return u - '0' + 52;
    if (u == '+')
        return 62;
    // Reached for "/" and for anything outside the alphabet, such as a line break or an "=" that
    // does not count as padding, so no character makes decoding fail.
    return 63;
}

// Number of "=" that pad the end of the text (at most two).
int paddingOf(const QString &text)
{
    int n = 0;
    while (n < 2 && n < text.size() && text.at(text.size() - 1 - n) == QLatin1Char('='))
        ++n;
    return n;
}

} // namespace

bool IsBlankStr(const QString &text)
{
    return IsBlank(text);
}

QString Base64EncodeBytes(const QByteArray &bytes)
{
    QString out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (int i = 0; i < bytes.size(); i += 3) {
        const qsizetype left = bytes.size() - i;
        // The casts to unsigned keep a byte of 0x80 or more from being sign-extended over the
        // group's higher bits where char is signed.
        quint32 group = static_cast<unsigned char>(bytes.at(i)) << 16;
        if (left > 1)
            group |= static_cast<unsigned char>(bytes.at(i + 1)) << 8;
        if (left > 2)
            group |= static_cast<unsigned char>(bytes.at(i + 2));
        out += QLatin1Char(kAlphabet[(group >> 18) & 63]);
        out += QLatin1Char(kAlphabet[(group >> 12) & 63]);
        out += left > 1 ? QLatin1Char(kAlphabet[(group >> 6) & 63]) : QLatin1Char('=');
        out += left > 2 ? QLatin1Char(kAlphabet[group & 63]) : QLatin1Char('=');
    }
    return out;
}

QByteArray Base64DecodeBytes(const QString &text)
{
    if (text.size() % 4 != 0)
        throw Exception(SvrText(TSvrText::Base64IncorrectFormat));
    const int padding = paddingOf(text);
    QByteArray out;
    out.reserve(text.size() / 4 * 3);
    for (int i = 0; i < text.size(); i += 4) {
        quint32 group = 0;
        for (int k = 0; k < 4; ++k) {
            const bool pad = i + k >= text.size() - padding;
            group = (group << 6) | (pad ? 0 : sextet(text.at(i + k)));
        }
        out += static_cast<char>((group >> 16) & 0xFF);
        out += static_cast<char>((group >> 8) & 0xFF);
        out += static_cast<char>(group & 0xFF);
    }
    // Padding went in as zero bits and came out as zero bytes, which are dropped here: "QUI="
    // gives the group 0x414200, three bytes, and losing one leaves "AB".
    out.chop(padding);
    return out;
}

QString Base64Encode(const QString &text)
{
    return Base64EncodeBytes(text.toUtf8());
}

QString Base64Decode(const QString &text)
{
    return QString::fromUtf8(Base64DecodeBytes(text));
}
