/*
 * Walks JSON text with a cursor that checks the grammar as it goes. ReadValue chooses a reader by
 * the next character; for an object or array, SkipValue first finds its end, and QJsonDocument
 * then parses just that stretch. SkimJsonObject uses the same walk to split an object into members
 * without parsing their values. A false result means the text is not what was asked for, and after
 * a failed nested value the cursor may stand part way through it.
 */
#include "core/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cstring>
#include <limits>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns -1 for a character that is no hex digit, which callers must test before adding it to a
// code unit.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

void TJsonCursor::SkipSpace()
{
    while (m_pos < m_text.size() && IsSpace(m_text[m_pos]))
        ++m_pos;
}

// The '\0' given at the end starts no JSON token, so comparisons with an expected character fail
// there without a separate length test.
char TJsonCursor::PeekPastSpace()
{
    SkipSpace();
    return m_pos < m_text.size() ? m_text[m_pos] : '\0';
}

bool TJsonCursor::AtEnd()
{
    SkipSpace();
    return m_pos >= m_text.size();
}

// Expects from to stand on the opening quote. Stops at the first closing quote, backslash, control
// character or the end of the text; the caller must look which of them it was.
qsizetype TJsonCursor::PlainStringEnd(qsizetype from) const
{
    const char *const data = m_text.data();
    const qsizetype size = m_text.size();
    qsizetype i = from + 1;
    while (i < size && data[i] != '"' && data[i] != '\\' && static_cast<unsigned char>(data[i]) >= 0x20)
        ++i;
    return i;
}

// Gives a view into the cursor's text, without a copy or UTF-8 decoding. A string with an escape
// is refused and the cursor stays on its opening quote, so ReadString can still read it.
bool TJsonCursor::ReadPlainString(QByteArrayView &bytes)
{
    if (Peek() != '"')
        return false;
    const qsizetype end = PlainStringEnd(m_pos);
    if (end >= m_text.size() || m_text[end] != '"')
        return false;
    bytes = m_text.sliced(m_pos + 1, end - m_pos - 1);
    m_pos = end + 1;
    return true;
}

bool TJsonCursor::ReadString(QString &text)
{
    if (Peek() != '"')
        return false;
    const qsizetype start = m_pos;
    const char *const data = m_text.data();
    // A string without escapes (most of them) is one conversion of its bytes.
    qsizetype i = PlainStringEnd(start);
    if (i < m_text.size() && data[i] == '"') {
        text = QString::fromUtf8(data + start + 1, i - start - 1);
        m_pos = i + 1;
        return true;
    }
    // What precedes the first escape is kept, and the loop goes on from there. Raw bytes are then
    // converted a run at a time, cut only at a quote or backslash, so a multi-byte UTF-8 character
    // is never split.
    QString out = QString::fromUtf8(data + start + 1, i - start - 1);
    qsizetype runStart = i;
    auto flushRun = [&] {
        if (i > runStart)
            out += QString::fromUtf8(data + runStart, i - runStart);
    };
    while (i < m_text.size()) {
        const char c = data[i];
        if (c == '"') {
            flushRun();
            text = std::move(out);
            m_pos = i + 1;
            return true;
        }
        // JSON allows control characters in a string only as escapes, so a raw line break or tab
        // makes it invalid.
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
        if (c != '\\') {
            ++i;
            continue;
        }
        flushRun();
        if (i + 1 >= m_text.size())
            return false;
        const char e = data[i + 1];
        i += 2;
        switch (e) {
        case '"':
            out += u'"';
            break;
        case '\\':
            out += u'\\';
            break;
        case '/':
            out += u'/';
            break;
        case 'b':
            out += u'\b';
            break;
        case 'f':
            out += u'\f';
            break;
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        case 'u': {
            if (i + 4 > m_text.size())
                return false;
            int unit = 0;
            for (int k = 0; k < 4; ++k) {
                const int h = HexValue(data[i + k]);
                if (h < 0)
                    return false;
                unit = unit * 16 + h;
            }
            out += QChar(char16_t(unit));
            i += 4;
            break;
        }
        default:
            return false;
        }
        // The next raw run starts after the escape; without this the escape's own characters would
        // be copied into the text too.
        runStart = i;
    }
    return false;
}

// Applies the same rules as ReadString without building the text, so a string that is skipped is
// still checked.
bool TJsonCursor::SkipString()
{
    if (Peek() != '"')
        return false;
    const char *const data = m_text.data();
    for (qsizetype i = m_pos + 1; i < m_text.size(); ++i) {
        const char c = data[i];
        if (c == '"') {
            m_pos = i + 1;
            return true;
        }
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
        if (c == '\\') {
            if (i + 1 >= m_text.size())
                return false;
            const char e = data[i + 1];
            if (e == 'u') {
                if (i + 6 > m_text.size())
                    return false;
                for (int k = 2; k < 6; ++k) {
                    if (HexValue(data[i + k]) < 0)
                        return false;
                }
                // With the backslash at i, the last hex digit is at i + 5; the loop's own step
                // then moves past it.
                i += 5;
            } else if (std::strchr("\"\\/bfnrt", e) && e != '\0') {
                // strchr also finds the terminating zero of its list, so a zero byte after the
                // backslash has to be excluded by name.
                ++i;
            } else {
                return false;
            }
        }
    }
    return false;
}

// The end of the number at `from`, or -1 when no valid number starts there; *whole: it has no
// fraction and no exponent.
qsizetype TJsonCursor::NumberEnd(qsizetype from, bool *whole) const
{
    const char *const data = m_text.data();
    const qsizetype size = m_text.size();
    qsizetype i = from;
    if (i < size && data[i] == '-')
        ++i;
    if (i >= size || !IsDigit(data[i]))
        return -1;
    // A leading zero ends the whole part at once: in "012" the number ends after "0", and the "1"
    // left over fails when the caller expects a comma, a bracket or the end.
    if (data[i] == '0')
        ++i;
    else
        while (i < size && IsDigit(data[i]))
            ++i;
    *whole = true;
    if (i < size && data[i] == '.') {
        *whole = false;
        ++i;
        if (i >= size || !IsDigit(data[i]))
            return -1;
        while (i < size && IsDigit(data[i]))
            ++i;
    }
    if (i < size && (data[i] == 'e' || data[i] == 'E')) {
        *whole = false;
        ++i;
        if (i < size && (data[i] == '+' || data[i] == '-'))
            ++i;
        if (i >= size || !IsDigit(data[i]))
            return -1;
        while (i < size && IsDigit(data[i]))
            ++i;
    }
    return i;
}

bool TJsonCursor::ReadNumber(QJsonValue &number)
{
    SkipSpace();
    bool whole = false;
    const qsizetype end = NumberEnd(m_pos, &whole);
    if (end < 0)
        return false;
    const char *first = m_text.data() + m_pos;
    const char *last = m_text.data() + end;
    if (whole) {
        qint64 n = 0;
        // A whole number stays an exact 64-bit integer; a double would lose digits above 2 to the
        // 53rd. One too big for 64 bits falls through to the double below.
        if (const auto [ptr, ec] = std::from_chars(first, last, n); ec == std::errc() && ptr == last) {
            number = QJsonValue(n);
            m_pos = end;
            return true;
        }
    }
    // Too big for 64 bits, or fractional: a double, read as the C locale writes it.
    double d = 0;
    const auto [ptr, ec] = std::from_chars(first, last, d);
    if (ec == std::errc::result_out_of_range)
        d = (*first == '-' ? -1 : 1) * std::numeric_limits<double>::infinity();
    number = QJsonValue(d);
    m_pos = end;
    return true;
}

// Refuses "12.5" and "1e3" rather than reading their first digits, and also a number beyond 64
// bits. The cursor then stays at the start of the number, and number keeps its value.
bool TJsonCursor::ReadWholeNumber(qint64 &number)
{
    SkipSpace();
    bool whole = false;
    const qsizetype end = NumberEnd(m_pos, &whole);
    if (end < 0 || !whole)
        return false;
    const char *const last = m_text.data() + end;
    if (const auto [ptr, ec] = std::from_chars(m_text.data() + m_pos, last, number); ec != std::errc() || ptr != last)
        return false;
    m_pos = end;
    return true;
}

bool TJsonCursor::ReadLiteral(QJsonValue &literal)
{
    SkipSpace();
    if (TakeWord("null"))
        literal = QJsonValue(QJsonValue::Null);
    else if (TakeWord("true"))
        literal = QJsonValue(true);
    else if (TakeWord("false"))
        literal = QJsonValue(false);
    else
        return false;
    return true;
}

bool TJsonCursor::SkipValue()
{
    switch (Peek()) {
    case '"':
        return SkipString();
    case '{':
        ++m_pos;
        // The empty object is handled first because the loop demands a member on each round; that
        // also refuses a comma before the closing brace. Arrays work the same way.
        if (Take('}'))
            return true;
        do {
            if (!SkipString() || !Take(':') || !SkipValue())
                return false;
        } while (Take(','));
        return Take('}');
    case '[':
        ++m_pos;
        if (Take(']'))
            return true;
        do {
            if (!SkipValue())
                return false;
        } while (Take(','));
        return Take(']');
    default: {
        bool whole = false;
        // NumberEnd returns -1 for anything that does not start a valid number, which leaves the
        // three words as the last possibility.
        if (const qsizetype end = NumberEnd(m_pos, &whole); end >= 0) {
            m_pos = end;
            return true;
        }
        return TakeWord("null") || TakeWord("true") || TakeWord("false");
    }
    }
}

bool TJsonCursor::ReadValue(QJsonValue &value)
{
    const char next = Peek();
    if (next == '"') {
        QString text;
        if (!ReadString(text))
            return false;
        value = text;
        return true;
    }
    if (next != '{' && next != '[')
        return ReadNumber(value) || ReadLiteral(value);
    const qsizetype start = m_pos;
    if (!SkipValue())
        return false;
    // QJsonDocument refuses text with anything after the value, so it gets only the stretch that
    // SkipValue has just passed over.
    const QJsonDocument document = QJsonDocument::fromJson(Since(start).toByteArray());
    value = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    return true;
}

bool SkimJsonObject(QByteArrayView text, QList<TJsonMember> &members)
{
    members.clear();
    TJsonCursor cursor(text);
    if (!cursor.Take('{'))
        return false;
    if (!cursor.Take('}')) {
        do {
            TJsonMember member;
            if (!cursor.ReadString(member.Name) || !cursor.Take(':'))
                return false;
            // Called for its move past blanks, so that start falls on the value's first character.
            cursor.Peek();
            const qsizetype start = cursor.Position();
            if (!cursor.SkipValue())
                return false;
            member.Value = cursor.Since(start);
            // A repeated name keeps its last value, at the place of the last one: a, b, a leaves
            // b, a. Since this runs before each append, at most one earlier entry can match.
            for (qsizetype i = 0; i < members.size(); ++i) {
                if (members[i].Name == member.Name)
                    members.remove(i);
            }
            members.append(member);
        } while (cursor.Take(','));
        if (!cursor.Take('}'))
            return false;
    }
    // Anything but blanks after the closing brace makes the text invalid. On a false result,
    // members may still hold those read before the failure.
    return cursor.AtEnd();
}
