#include "data/PacketJson.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/JsonText.h"
#include "core/Money.h"
#include "core/Server_Texts.h"
#include "data/DataPacket.h"
#include "data/DataPacket_p.h"
#include "data/PacketSink.h"

#include <QDateTime>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr char kHex[] = "0123456789abcdef";

char *WriteUnicodeEscape(char *out, char16_t unit)
{
    *out++ = '\\';
    *out++ = 'u';
    *out++ = kHex[(unit >> 12) & 0xf];
    *out++ = kHex[(unit >> 8) & 0xf];
    *out++ = kHex[(unit >> 4) & 0xf];
    *out++ = kHex[unit & 0xf];
    return out;
}

char *WriteUtf8(char *out, char32_t code)
{
    if (code < 0x800) {
        *out++ = char(0xc0 | (code >> 6));
        *out++ = char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        *out++ = char(0xe0 | (code >> 12));
        *out++ = char(0x80 | ((code >> 6) & 0x3f));
        *out++ = char(0x80 | (code & 0x3f));
    } else {
        *out++ = char(0xf0 | (code >> 18));
        *out++ = char(0x80 | ((code >> 12) & 0x3f));
        *out++ = char(0x80 | ((code >> 6) & 0x3f));
        *out++ = char(0x80 | (code & 0x3f));
    }
    return out;
}

// The escape of an ASCII character inside a JSON string; 0 when it stands as it is, 'u' when
// it needs \u00XX.
char AsciiEscape(char16_t c)
{
    switch (c) {
    case u'"':
        return '"';
    case u'\\':
        return '\\';
    case u'\b':
        return 'b';
    case u'\f':
        return 'f';
    case u'\n':
        return 'n';
    case u'\r':
        return 'r';
    case u'\t':
        return 't';
    default:
        return c < 0x20 ? 'u' : 0;
    }
}

// An ASCII character that a JSON string holds as it is.
bool StandsAsIs(char16_t c)
{
    return c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\';
}

} // namespace

// The text a packet is written into, kept at its full allocated size while it is written: a value
// is written through a pointer after one check of the room left, and the text takes its true size
// when it is closed.
class TJsonOut
{
public:
    explicit TJsonOut(QByteArray &bytes) : m_bytes(bytes), m_used(bytes.size()) {}

    // Where `extra` more bytes may be written; Wrote tells where they ended.
    char *Room(qsizetype extra)
    {
        if (m_bytes.size() - m_used < extra)
            Grow(extra);
        return m_bytes.data() + m_used;
    }
    void Wrote(const char *end) { m_used = end - m_bytes.constData(); }
    void Append(const char *text, qsizetype length)
    {
        char *const dest = Room(length);
        std::memcpy(dest, text, size_t(length));
        m_used += length;
    }
    template <qsizetype N>
    void Append(const char (&literal)[N])
    {
        Append(literal, N - 1);
    }
    qsizetype Size() const { return m_used; }
    // Gives the text its true size.
    void Close() { m_bytes.resize(m_used); }

private:
    // The text grows by doubling, so that a packet of many values is not copied at every one.
    void Grow(qsizetype extra) { m_bytes.resize(std::max(2 * m_bytes.size(), m_used + extra)); }

    QByteArray &m_bytes;
    qsizetype m_used;
};

namespace {

void WriteJsonString(TJsonOut &out, QStringView text)
{
    // At most six bytes a UTF-16 unit (an escape), and the quotes.
    char *dest = out.Room(text.size() * 6 + 2);
    *dest++ = '"';
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        // A run of characters that stand as they are, narrowed to bytes in one loop.
        const char16_t *run = p;
        while (run < end && StandsAsIs(*run))
            ++run;
        dest = std::copy(p, run, dest);
        p = run;
        if (p == end)
            break;
        const char16_t c = *p++;
        if (c < 0x80) {
            const char escape = AsciiEscape(c);
            if (escape == 'u') {
                dest = WriteUnicodeEscape(dest, c);
            } else {
                *dest++ = '\\';
                *dest++ = escape;
            }
        } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            dest = WriteUtf8(dest, QChar::surrogateToUcs4(c, *p++));
        } else if (QChar::isSurrogate(c)) {
            // A lone half of a pair is no character: it travels as its escape.
            dest = WriteUnicodeEscape(dest, c);
        } else {
            dest = WriteUtf8(dest, c);
        }
    }
    *dest++ = '"';
    out.Wrote(dest);
}

// The length of the UTF-8 sequence that starts at p (its first byte not ASCII), 0 when it is
// no character's (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF or
// cut short).
int Utf8SequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char c = *p;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
        length = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        if (c == 0xe0)
            low = 0xa0;
        else if (c == 0xed)
            high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        if (c == 0xf0)
            low = 0x90;
        else if (c == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    if (end - p < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xbf)
            return 0;
    }
    return length;
}

// A UTF-8 text written as WriteJsonString writes the same text: its bytes as they are, but for
// the escapes. False, with nothing written, for bytes that are no UTF-8.
bool WriteJsonUtf8(TJsonOut &out, QByteArrayView text)
{
    // At most six bytes a byte (an escape), and the quotes.
    char *const start = out.Room(text.size() * 6 + 2);
    char *dest = start;
    *dest++ = '"';
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *const end = p + text.size();
    while (p < end) {
        // A run of bytes that stand as they are (whole characters), copied at once.
        const unsigned char *run = p;
        while (run < end) {
            const unsigned char c = *run;
            if (c >= 0x80) {
                const int length = Utf8SequenceLength(run, end);
                if (length == 0)
                    return false;
                run += length;
            } else if (c >= 0x20 && c != '"' && c != '\\') {
                ++run;
            } else {
                break;
            }
        }
        std::memcpy(dest, p, size_t(run - p));
        dest += run - p;
        p = run;
        if (p == end)
            break;
        const char escape = AsciiEscape(*p);
        if (escape == 'u') {
            dest = WriteUnicodeEscape(dest, *p);
        } else {
            *dest++ = '\\';
            *dest++ = escape;
        }
        ++p;
    }
    *dest++ = '"';
    out.Wrote(dest);
    return true;
}

// The digits of n written backwards from `end`; returns where they start.
char *DigitsBefore(char *end, quint64 n)
{
    do {
        *--end = char('0' + n % 10);
        n /= 10;
    } while (n);
    return end;
}

void WriteJsonInteger(TJsonOut &out, qint64 value)
{
    char digits[24];
    char *const end = digits + sizeof digits;
    char *p = DigitsBefore(end, value < 0 ? 0 - quint64(value) : quint64(value));
    if (value < 0)
        *--p = '-';
    out.Append(p, end - p);
}

void WriteJsonDouble(TJsonOut &out, double value)
{
    // JSON has no infinity or NaN; a whole number a double holds exactly is written as one.
    if (!std::isfinite(value)) {
        out.Append("null");
        return;
    }
    constexpr double kExactWhole = 9007199254740992.0; // 2^53
    if (value == std::trunc(value) && std::fabs(value) <= kExactWhole) {
        WriteJsonInteger(out, qint64(value));
        return;
    }
    const QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    out.Append(text.constData(), text.size());
}

void WriteJsonMoney(TJsonOut &out, const Money &amount)
{
    // Money::toString's text, written straight into the packet: the whole units, then the
    // decimals without their trailing zeros.
    const qint64 raw = amount.raw();
    const quint64 magnitude = raw < 0 ? 0 - quint64(raw) : quint64(raw);
    const quint64 scale = quint64(Money::Scale);
    constexpr int kDecimals = 4;
    static_assert(Money::Scale == 10000, "four decimals");
    char text[32];
    char *const wholeEnd = text + 24;
    char *p = DigitsBefore(wholeEnd, magnitude / scale);
    if (raw < 0)
        *--p = '-';
    *--p = '"';
    char *end = wholeEnd;
    quint64 fraction = magnitude % scale;
    if (fraction != 0) {
        char digits[kDecimals];
        for (int i = kDecimals - 1; i >= 0; --i) {
            digits[i] = char('0' + fraction % 10);
            fraction /= 10;
        }
        int length = kDecimals;
        while (digits[length - 1] == '0')
            --length;
        *end++ = '.';
        end = std::copy(digits, digits + length, end);
    }
    *end++ = '"';
    out.Append(p, end - p);
}

void WritePacketValue(TJsonOut &out, const TFieldDef &def, const QVariant &value)
{
    if (!value.isValid()) {
        out.Append("null");
        return;
    }
    switch (def.DataType) {
    case ftString:
    case ftMemo:
        if (value.typeId() == QMetaType::QString)
            WriteJsonString(out, *static_cast<const QString *>(value.constData()));
        else
            WriteJsonString(out, value.toString());
        return;
    case ftSmallint:
    case ftInteger:
    case ftAutoInc:
        if (value.typeId() == QMetaType::Int)
            WriteJsonInteger(out, *static_cast<const int *>(value.constData()));
        else
            WriteJsonInteger(out, value.toLongLong());
        return;
    case ftLargeint:
        WriteJsonInteger(out, value.toLongLong());
        return;
    case ftBoolean:
        if (value.toBool())
            out.Append("true");
        else
            out.Append("false");
        return;
    case ftFloat:
        WriteJsonDouble(out, value.toDouble());
        return;
    case ftCurrency:
        WriteJsonMoney(out, value.value<Money>());
        return;
    case ftDateTime:
        WriteJsonString(out, value.toDateTime().toString(Qt::ISODateWithMs));
        return;
    case ftBlob:
        WriteJsonString(out, QString::fromLatin1(value.toByteArray().toBase64()));
        return;
    case ftUnknown:
        break;
    }
    out.Append("null");
}

} // namespace

void AppendJsonString(QByteArray &out, QStringView text)
{
    TJsonOut json(out);
    WriteJsonString(json, text);
    json.Close();
}

void AppendJsonInteger(QByteArray &out, qint64 value)
{
    TJsonOut json(out);
    WriteJsonInteger(json, value);
    json.Close();
}

void AppendJsonDouble(QByteArray &out, double value)
{
    TJsonOut json(out);
    WriteJsonDouble(json, value);
    json.Close();
}

void AppendJsonMoney(QByteArray &out, const Money &amount)
{
    TJsonOut json(out);
    WriteJsonMoney(json, amount);
    json.Close();
}

void AppendPacketValue(QByteArray &out, const TFieldDef &def, const QVariant &value)
{
    TJsonOut json(out);
    WritePacketValue(json, def, value);
    json.Close();
}

// ---- TPacketJsonWriter ------------------------------------------------------------------------

namespace {

thread_local qint64 answerLimitBytes = 0;
thread_local const TAnswerCharge *answerCharge = nullptr;

} // namespace

TAnswerLimitScope::TAnswerLimitScope(qint64 bytes, TAnswerCharge charge)
    : m_previous(answerLimitBytes),
      m_previousCharge(answerCharge),
      m_charge(std::move(charge))
{
    answerLimitBytes = std::max<qint64>(0, bytes);
    answerCharge = m_charge ? &m_charge : nullptr;
}

TAnswerLimitScope::~TAnswerLimitScope()
{
    answerLimitBytes = m_previous;
    answerCharge = m_previousCharge;
}

qint64 AnswerLimitBytes()
{
    return answerLimitBytes;
}

QString AnswerOverLimitText(qint64 limitBytes)
{
    const QString mib = QString::number(static_cast<double>(limitBytes) / (1024.0 * 1024.0), 'f', 1);
    return SvrText(TSvrText::TheAnswerIsLargerThanThe, mib, limitBytes);
}

TPacketJsonWriter::TPacketJsonWriter(const TFieldDefs &fields)
    : m_fields(fields),
      m_limit(AnswerLimitBytes()),
      m_charge(answerCharge)
{
    // The keys in the order a JSON object keeps them (by name): "fields", then "rows".
    m_out.append("{\"fields\":");
    m_out.append(QJsonDocument(FieldDefsToJson(fields)).toJson(QJsonDocument::Compact));
    m_out.append(",\"rows\":[");
    m_text = std::make_unique<TJsonOut>(m_out);
}

TPacketJsonWriter::~TPacketJsonWriter() = default;

bool TPacketJsonWriter::beginValue()
{
    if (m_column >= m_fields.Count())
        return false;
    if (m_column > 0)
        m_text->Append(",");
    else if (m_firstRow)
        m_text->Append("[");
    else
        m_text->Append(",[");
    return true;
}

void TPacketJsonWriter::endValue()
{
    ++m_column;
    requireWithinLimit();
}

void TPacketJsonWriter::Value(const QVariant &value)
{
    if (!beginValue())
        return;
    WritePacketValue(*m_text, m_fields[m_column], value);
    endValue();
}

void TPacketJsonWriter::Null()
{
    if (!beginValue())
        return;
    m_text->Append("null");
    endValue();
}

void TPacketJsonWriter::Integer(qint64 value)
{
    if (!beginValue())
        return;
    WriteJsonInteger(*m_text, value);
    endValue();
}

void TPacketJsonWriter::Float(double value)
{
    if (!beginValue())
        return;
    WriteJsonDouble(*m_text, value);
    endValue();
}

void TPacketJsonWriter::Utf8Text(QByteArrayView text)
{
    if (!beginValue())
        return;
    if (!WriteJsonUtf8(*m_text, text))
        WriteJsonString(*m_text, QString::fromUtf8(text));
    endValue();
}

void TPacketJsonWriter::requireWithinLimit()
{
    const qint64 size = m_text->Size();
    if (m_limit > 0 && size > m_limit)
        throw Exception(AnswerOverLimitText(m_limit));
    if (m_charge && size > m_charged) {
        const qint64 ahead = size + AnswerChargeStep;
        (*m_charge)(ahead - m_charged);
        m_charged = ahead;
    }
}

void TPacketJsonWriter::EndRow()
{
    while (m_column < m_fields.Count())
        Value(QVariant());
    if (m_fields.Count() == 0)
        m_text->Append(m_firstRow ? "[" : ",[", m_firstRow ? 1 : 2);
    m_text->Append("]");
    m_column = 0;
    m_firstRow = false;
}

void TPacketJsonWriter::AppendRow(const QVariantList &row)
{
    for (const QVariant &value : row)
        Value(value);
    EndRow();
}

QByteArray TPacketJsonWriter::Finish()
{
    m_text->Append("]}");
    m_text->Close();
    requireWithinLimit();
    return std::move(m_out);
}

// ---- Reading ----------------------------------------------------------------------------------

namespace {

[[noreturn]] void NotJson(const TJsonCursor &cursor)
{
    InvalidPacket(QStringLiteral("the text is not valid JSON (at byte %1)").arg(cursor.Position()));
}

// A value in any form the format allows, as the packet's tree reader takes it.
QVariant ReadAnyValue(TJsonCursor &cursor, const TFieldDef &def)
{
    if (cursor.Peek() == '"') {
        QString text;
        if (!cursor.ReadString(text))
            NotJson(cursor);
        return PacketValueFromText(def, text);
    }
    QJsonValue value;
    if (!cursor.ReadValue(value))
        NotJson(cursor);
    return PacketValueFromJson(def, value);
}

// The amount of a plain decimal text as the writer writes it ("-1234.5": at most 14 whole digits,
// then at most four decimals); false for any other spelling, which Money::fromString reads.
bool ReadPlainAmount(QByteArrayView text, qint64 &raw)
{
    const char *p = text.data();
    const char *const end = p + text.size();
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    const char *const wholeStart = p;
    // The digits are counted as they are read: a longer run is refused before it can overflow.
    qint64 whole = 0;
    while (p < end && *p >= '0' && *p <= '9' && p - wholeStart <= 14)
        whole = whole * 10 + (*p++ - '0');
    if (p == wholeStart || p - wholeStart > 14)
        return false;
    qint64 fraction = 0;
    if (p < end) {
        if (*p++ != '.')
            return false;
        const char *const decimalsStart = p;
        while (p < end && *p >= '0' && *p <= '9' && p - decimalsStart <= 4)
            fraction = fraction * 10 + (*p++ - '0');
        const qsizetype decimals = p - decimalsStart;
        if (p != end || decimals == 0 || decimals > 4)
            return false;
        for (qsizetype i = decimals; i < 4; ++i)
            fraction *= 10;
    }
    const qint64 magnitude = whole * Money::Scale + fraction;
    raw = negative ? -magnitude : magnitude;
    return true;
}

// The next value of a row to the sink: the forms the writer writes read straight from the text in
// the field's type, any other through ReadAnyValue (which also refuses what does not fit).
void ReadValue(TJsonCursor &cursor, const TFieldDef &def, IPacketSink &sink)
{
    if (cursor.TakeNull()) {
        sink.Null();
        return;
    }
    switch (def.DataType) {
    case ftString:
    case ftMemo:
        if (cursor.Peek() == '"') {
            // Most texts have no escapes: their bytes go to the sink as they stand.
            QByteArrayView bytes;
            if (cursor.ReadPlainString(bytes)) {
                sink.TextBytes(bytes);
                return;
            }
            QString text;
            if (!cursor.ReadString(text))
                NotJson(cursor);
            sink.Text(std::move(text));
            return;
        }
        break;
    case ftSmallint:
    case ftInteger:
    case ftAutoInc: {
        const qint64 low = def.DataType == ftSmallint ? -32768 : std::numeric_limits<int>::min();
        const qint64 high = def.DataType == ftSmallint ? 32767 : std::numeric_limits<int>::max();
        qint64 n = 0;
        if (cursor.ReadWholeNumber(n)) {
            if (n < low || n > high)
                sink.Value(PacketValueFromJson(def, QJsonValue(n))); // refused in its words
            else
                sink.Integer(int(n));
            return;
        }
        break;
    }
    case ftLargeint: {
        qint64 n = 0;
        if (cursor.ReadWholeNumber(n)) {
            sink.LargeInt(n);
            return;
        }
        break;
    }
    case ftFloat: {
        qint64 n = 0;
        if (cursor.ReadWholeNumber(n)) {
            sink.Float(double(n));
            return;
        }
        break;
    }
    case ftCurrency: {
        QByteArrayView text;
        qint64 raw = 0;
        if (cursor.ReadPlainString(text)) {
            if (ReadPlainAmount(text, raw))
                sink.Amount(Money::fromRaw(raw));
            else
                sink.Value(PacketValueFromText(def, QString::fromUtf8(text)));
            return;
        }
        break;
    }
    default:
        break;
    }
    sink.Value(ReadAnyValue(cursor, def));
}

void ReadRow(TJsonCursor &cursor, const TFieldDefs &fields, int rowNumber, IPacketSink &sink)
{
    auto wrongCount = [&]() {
        InvalidPacket(QStringLiteral("row %1 does not have %2 values").arg(rowNumber + 1).arg(fields.Count()));
    };
    if (!cursor.Take('[')) {
        if (!cursor.SkipValue())
            NotJson(cursor);
        wrongCount();
    }
    if (cursor.Take(']')) {
        if (fields.Count() != 0)
            wrongCount();
        sink.EndRow();
        return;
    }
    int count = 0;
    do {
        if (count < fields.Count())
            ReadValue(cursor, fields[count], sink);
        else if (!cursor.SkipValue())
            NotJson(cursor);
        ++count;
    } while (cursor.Take(','));
    if (!cursor.Take(']'))
        NotJson(cursor);
    if (count != fields.Count())
        wrongCount();
    sink.EndRow();
}

// The rows a text of `size` bytes holds in all if the rest of it is rows as long as the `read`
// rows read from `start` up to the cursor.
int ExpectedRows(const TJsonCursor &cursor, qsizetype size, qsizetype start, int read)
{
    const qsizetype used = std::max<qsizetype>(1, cursor.Position() - start);
    const qsizetype left = std::max<qsizetype>(0, size - cursor.Position());
    return int(std::min<qint64>(std::numeric_limits<int>::max(), read + qint64(left) * read / used));
}

// The "rows" value of a text of `textSize` bytes, given to the sink as it is read; anything but
// an array holds no rows. Returns how many rows it held.
int ReadRows(TJsonCursor &cursor, qsizetype textSize, const TFieldDefs &fields, IPacketSink &sink)
{
    sink.BeginRows();
    if (!cursor.Take('[')) {
        if (!cursor.SkipValue())
            NotJson(cursor);
        return 0;
    }
    if (cursor.Take(']'))
        return 0;
    // After the first rows, the rest of the text tells about how many more there are.
    constexpr int kSampleRows = 32;
    const qsizetype start = cursor.Position();
    int count = 0;
    do {
        ReadRow(cursor, fields, count++, sink);
        if (count == kSampleRows)
            sink.ExpectRows(ExpectedRows(cursor, textSize, start, count));
    } while (cursor.Take(','));
    if (!cursor.Take(']'))
        NotJson(cursor);
    return count;
}

QJsonValue SmallValue(QByteArrayView text)
{
    TJsonCursor cursor(text);
    QJsonValue value;
    cursor.ReadValue(value);
    return value;
}

} // namespace

void ReadPacketJson(QByteArrayView json, IPacketSink &sink)
{
    TJsonCursor cursor(json);
    if (cursor.Peek() != '{') {
        if (cursor.SkipValue() && cursor.AtEnd())
            InvalidPacket(QStringLiteral("the text is not a JSON object"));
        NotJson(cursor);
    }
    cursor.Take('{');
    // The members in one pass; the rows go to the sink as they are read once the fields are
    // known (a writer that puts them first is waited for).
    TFieldDefs fields;
    bool haveFields = false;
    int rowCount = 0;
    QByteArrayView rowsLater;
    QByteArrayView changes;
    auto valueText = [&cursor]() {
        cursor.Peek();
        const qsizetype start = cursor.Position();
        if (!cursor.SkipValue())
            NotJson(cursor);
        return cursor.Since(start);
    };
    if (!cursor.Take('}')) {
        do {
            QString name;
            if (!cursor.ReadString(name) || !cursor.Take(':'))
                NotJson(cursor);
            if (name == u"fields") {
                fields = FieldDefsFromJson(SmallValue(valueText()));
                haveFields = true;
                sink.Fields(fields);
            } else if (name == u"rows" && haveFields) {
                rowCount = ReadRows(cursor, json.size(), fields, sink);
            } else if (name == u"rows") {
                rowsLater = valueText();
            } else if (name == u"changes") {
                changes = valueText();
            } else {
                valueText();
            }
        } while (cursor.Take(','));
        if (!cursor.Take('}'))
            NotJson(cursor);
    }
    if (!cursor.AtEnd())
        NotJson(cursor);
    if (!haveFields)
        FieldDefsFromJson(QJsonValue(QJsonValue::Undefined));
    if (!rowsLater.isNull()) {
        TJsonCursor rows(rowsLater);
        rowCount = ReadRows(rows, rowsLater.size(), fields, sink);
    }
    sink.Changes(changes.isNull() ? QList<TPacketChange>() : ReadPacketChanges(fields, rowCount, SmallValue(changes)));
}
