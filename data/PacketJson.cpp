#include "data/PacketJson.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/JsonText.h"
#include "core/Money.h"
#include "data/DataPacket.h"
#include "data/DataPacket_p.h"
#include "data/PacketSink.h"

#include <QDateTime>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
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

// Makes room for `extra` more bytes at the end and returns where they start; the text grows by
// doubling, so that a packet of many values is not copied at every one.
char *Room(QByteArray &out, qsizetype extra)
{
    const qsizetype size = out.size();
    if (size + extra > out.capacity())
        out.reserve(std::max(2 * out.capacity(), size + extra));
    out.resize(size + extra);
    return out.data() + size;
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

} // namespace

void AppendJsonString(QByteArray &out, QStringView text)
{
    // At most six bytes a UTF-16 unit (an escape), and the quotes.
    const qsizetype start = out.size();
    char *const first = Room(out, text.size() * 6 + 2);
    char *dest = first;
    *dest++ = '"';
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        const char16_t c = *p++;
        if (c < 0x80) {
            const char escape = AsciiEscape(c);
            if (escape == 0) {
                *dest++ = char(c);
            } else if (escape == 'u') {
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
    out.resize(start + (dest - first));
}

void AppendJsonInteger(QByteArray &out, qint64 value)
{
    char digits[24];
    char *p = digits + sizeof digits;
    quint64 n = value < 0 ? 0 - quint64(value) : quint64(value);
    do {
        *--p = char('0' + n % 10);
        n /= 10;
    } while (n);
    if (value < 0)
        *--p = '-';
    out.append(p, digits + sizeof digits - p);
}

void AppendJsonDouble(QByteArray &out, double value)
{
    // JSON has no infinity or NaN; a whole number a double holds exactly is written as one.
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    constexpr double kExactWhole = 9007199254740992.0; // 2^53
    if (value == std::trunc(value) && std::fabs(value) <= kExactWhole) {
        AppendJsonInteger(out, qint64(value));
        return;
    }
    out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
}

void AppendJsonMoney(QByteArray &out, const Money &amount)
{
    // Money::toString's text, written straight into the packet: the whole units, then the
    // decimals without their trailing zeros.
    const qint64 raw = amount.raw();
    const quint64 magnitude = raw < 0 ? 0 - quint64(raw) : quint64(raw);
    const quint64 scale = quint64(Money::Scale);
    constexpr int kDecimals = 4;
    static_assert(Money::Scale == 10000, "four decimals");
    out.append(raw < 0 ? "\"-" : "\"");
    AppendJsonInteger(out, qint64(magnitude / scale));
    quint64 fraction = magnitude % scale;
    if (fraction != 0) {
        char digits[kDecimals];
        for (int i = kDecimals - 1; i >= 0; --i) {
            digits[i] = char('0' + fraction % 10);
            fraction /= 10;
        }
        qsizetype length = kDecimals;
        while (digits[length - 1] == '0')
            --length;
        out.append('.');
        out.append(digits, length);
    }
    out.append('"');
}

void AppendPacketValue(QByteArray &out, const TFieldDef &def, const QVariant &value)
{
    if (!value.isValid()) {
        out.append("null");
        return;
    }
    switch (def.DataType) {
    case ftString:
    case ftMemo:
        if (value.typeId() == QMetaType::QString)
            AppendJsonString(out, *static_cast<const QString *>(value.constData()));
        else
            AppendJsonString(out, value.toString());
        return;
    case ftSmallint:
    case ftInteger:
    case ftAutoInc:
        if (value.typeId() == QMetaType::Int)
            AppendJsonInteger(out, *static_cast<const int *>(value.constData()));
        else
            AppendJsonInteger(out, value.toLongLong());
        return;
    case ftLargeint:
        AppendJsonInteger(out, value.toLongLong());
        return;
    case ftBoolean:
        out.append(value.toBool() ? "true" : "false");
        return;
    case ftFloat:
        AppendJsonDouble(out, value.toDouble());
        return;
    case ftCurrency:
        AppendJsonMoney(out, value.value<Money>());
        return;
    case ftDateTime:
        AppendJsonString(out, value.toDateTime().toString(Qt::ISODateWithMs));
        return;
    case ftBlob:
        AppendJsonString(out, QString::fromLatin1(value.toByteArray().toBase64()));
        return;
    case ftUnknown:
        break;
    }
    out.append("null");
}

// ---- TPacketJsonWriter ------------------------------------------------------------------------

namespace {

thread_local qint64 answerLimitBytes = 0;

} // namespace

TAnswerLimitScope::TAnswerLimitScope(qint64 bytes) : m_previous(answerLimitBytes)
{
    answerLimitBytes = std::max<qint64>(0, bytes);
}

TAnswerLimitScope::~TAnswerLimitScope()
{
    answerLimitBytes = m_previous;
}

qint64 AnswerLimitBytes()
{
    return answerLimitBytes;
}

QString AnswerOverLimitText(qint64 limitBytes)
{
    const QString mib = QString::number(limitBytes / (1024.0 * 1024.0), 'f', 1);
    return LangText(
               QStringLiteral("الإجابة أكبر من حد الرسالة (%1 ميغابايت، %2 بايت)؛ ضيّق البحث."),
               QStringLiteral("The answer is larger than the message limit (%1 MiB, %2 bytes); narrow the search."))
        .arg(mib)
        .arg(limitBytes);
}

TPacketJsonWriter::TPacketJsonWriter(const TFieldDefs &fields) : m_fields(fields), m_limit(AnswerLimitBytes())
{
    // The keys in the order a JSON object keeps them (by name): "fields", then "rows".
    m_out.append("{\"fields\":");
    m_out.append(QJsonDocument(FieldDefsToJson(fields)).toJson(QJsonDocument::Compact));
    m_out.append(",\"rows\":[");
}

void TPacketJsonWriter::Value(const QVariant &value)
{
    if (m_column >= m_fields.Count())
        return;
    if (m_column == 0)
        m_out.append(m_firstRow ? "[" : ",[");
    else
        m_out.append(',');
    AppendPacketValue(m_out, m_fields[m_column], value);
    ++m_column;
    requireWithinLimit();
}

void TPacketJsonWriter::requireWithinLimit() const
{
    if (m_limit > 0 && m_out.size() > m_limit)
        throw Exception(AnswerOverLimitText(m_limit));
}

void TPacketJsonWriter::EndRow()
{
    while (m_column < m_fields.Count())
        Value(QVariant());
    if (m_fields.Count() == 0)
        m_out.append(m_firstRow ? "[" : ",[");
    m_out.append(']');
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
    m_out.append("]}");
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
    qint64 whole = 0;
    while (p < end && *p >= '0' && *p <= '9')
        whole = whole * 10 + (*p++ - '0');
    if (p == wholeStart || p - wholeStart > 14)
        return false;
    qint64 fraction = 0;
    if (p < end) {
        if (*p++ != '.')
            return false;
        const char *const decimalsStart = p;
        while (p < end && *p >= '0' && *p <= '9')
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

// The "rows" value, given to the sink as it is read; anything but an array holds no rows.
// Returns how many rows it held.
int ReadRows(TJsonCursor &cursor, const TFieldDefs &fields, IPacketSink &sink)
{
    sink.BeginRows();
    if (!cursor.Take('[')) {
        if (!cursor.SkipValue())
            NotJson(cursor);
        return 0;
    }
    if (cursor.Take(']'))
        return 0;
    int count = 0;
    do
        ReadRow(cursor, fields, count++, sink);
    while (cursor.Take(','));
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
                rowCount = ReadRows(cursor, fields, sink);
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
        rowCount = ReadRows(rows, fields, sink);
    }
    sink.Changes(changes.isNull() ? QList<TPacketChange>() : ReadPacketChanges(fields, rowCount, SmallValue(changes)));
}
