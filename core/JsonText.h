#pragma once

// Reading JSON text in place, one token at a time, for texts too big to be worth a QJsonDocument
// (a data packet of many rows): the reader takes what it needs as it goes and skips the rest
// without building it. Values are read as QJsonDocument reads them: a number without a fraction
// or exponent that fits 64 bits is an integer, any other a double; strings are UTF-8 with the
// JSON escapes.

#include <QByteArrayView>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <cstring>

class TJsonCursor
{
public:
    explicit TJsonCursor(QByteArrayView text) : m_text(text) {}

    qsizetype Position() const { return m_pos; }
    // The text from `from` to the cursor.
    QByteArrayView Since(qsizetype from) const { return m_text.sliced(from, m_pos - from); }

    // The next character that is not white space (0 at the end), left unread.
    char Peek()
    {
        // Texts this program writes have no white space between their tokens.
        if (m_pos < m_text.size() && !IsSpace(m_text.data()[m_pos]))
            return m_text.data()[m_pos];
        return PeekPastSpace();
    }
    // Reads that character when it is c.
    bool Take(char c)
    {
        if (Peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    // Reads a string; false (nothing read) when the next value is no valid string.
    bool ReadString(QString &text);
    // Reads a number as QJsonDocument does; false when the next value is no valid number.
    bool ReadNumber(QJsonValue &number);
    // Reads true, false or null; false when the next value is none of them.
    bool ReadLiteral(QJsonValue &literal);
    // Reads any one value without keeping it; false when it is not valid JSON.
    bool SkipValue();
    // Reads one value of any kind as QJsonDocument would (objects and arrays built whole).
    bool ReadValue(QJsonValue &value);
    // True when only white space is left.
    bool AtEnd();

    // The plain forms of values read without building one (false: nothing read, the next value
    // is not of that form): null; a number without fraction or exponent that fits 64 bits; a
    // string without escapes, as its UTF-8 bytes between the quotes.
    bool TakeNull() { return Peek() == 'n' && TakeWord("null"); }
    bool ReadWholeNumber(qint64 &number);
    bool ReadPlainString(QByteArrayView &bytes);

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    char PeekPastSpace();
    void SkipSpace();
    bool SkipString();
    // Reads the word when the text goes on with it.
    bool TakeWord(QByteArrayView word)
    {
        if (m_text.size() - m_pos < word.size()
            || std::memcmp(m_text.data() + m_pos, word.data(), size_t(word.size())) != 0)
            return false;
        m_pos += word.size();
        return true;
    }
    qsizetype NumberEnd(qsizetype from, bool *whole) const;
    // Where the run of plain characters of the string whose quote is at `from` stops: at its
    // closing quote, at an escape or a control character, or at the end of the text.
    qsizetype PlainStringEnd(qsizetype from) const;

    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

// The members of a JSON object text, each as the text of its value (no value is built);
// false when the text is not one valid JSON object. A name given twice keeps its last value.
struct TJsonMember
{
    QString Name;
    QByteArrayView Value;
};
bool SkimJsonObject(QByteArrayView text, QList<TJsonMember> &members);
