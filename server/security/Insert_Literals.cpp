#include "server/security/Insert_Literals.h"

#include "core/Exception.h"
#include "db/ClientSql.h"
#include "db/SqlText.h"

#include <QList>

#include <functional>

namespace {

enum class TTokenKind {
    Word, // a keyword or an unquoted name
    Name, // a quoted or bracketed name
    Number,
    Text, // a quoted text
    Symbol, // an operator or a sign of punctuation
};

struct TToken
{
    TTokenKind kind = TTokenKind::Symbol;
    QString text; // a name without its quotes or brackets; a text with its quotes
};

TToken TokenOf(const TClientSqlToken &read)
{
    switch (read.kind) {
    case TClientSqlTokenKind::Word:
        return {TTokenKind::Word, read.text};
    case TClientSqlTokenKind::Number:
        return {TTokenKind::Number, read.text};
    case TClientSqlTokenKind::String:
        return {TTokenKind::Text, read.text};
    case TClientSqlTokenKind::Name:
        if (read.text.startsWith(u'"'))
            return {TTokenKind::Name,
                    read.text.mid(1, read.text.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""))};
        return {TTokenKind::Name, SqlNameWithoutBrackets(read.text)};
    case TClientSqlTokenKind::Sign:
        break;
    }
    return {TTokenKind::Symbol, read.text};
}

// The statement's tokens as the client-statement reader reads them (db/ClientSql); none for a
// text it refuses, which has no form here.
QList<TToken> Tokens(const QString &sql)
{
    QList<TToken> tokens;
    try {
        for (const TClientSqlToken &read : ReadClientStatementTokens(sql))
            tokens.append(TokenOf(read));
    } catch (const Exception &) {
        tokens.clear();
    }
    return tokens;
}

// Reads the tokens in order; every step is false once the text does not have the form.
class TInsertReader
{
public:
    explicit TInsertReader(QList<TToken> tokens) : m_tokens(std::move(tokens)) {}

    bool word(const char *expected)
    {
        if (!atWord(expected))
            return false;
        ++m_at;
        return true;
    }
    bool atWord(const char *expected) const
    {
        return m_at < m_tokens.size() && m_tokens[m_at].kind == TTokenKind::Word
            && m_tokens[m_at].text.compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
    }
    bool symbol(QChar expected)
    {
        if (!atSymbol(expected))
            return false;
        ++m_at;
        return true;
    }
    bool atSymbol(QChar expected) const
    {
        return m_at < m_tokens.size() && m_tokens[m_at].kind == TTokenKind::Symbol && m_tokens[m_at].text == expected;
    }
    bool name(QString *read = nullptr)
    {
        if (m_at >= m_tokens.size()
            || (m_tokens[m_at].kind != TTokenKind::Word && m_tokens[m_at].kind != TTokenKind::Name))
            return false;
        if (read)
            *read = m_tokens[m_at].text;
        ++m_at;
        return true;
    }
    // The tokens of one value, up to a "," or ")" outside parentheses (not taken).
    bool value(QList<TToken> *read)
    {
        int depth = 0;
        read->clear();
        while (m_at < m_tokens.size()) {
            if (depth == 0 && (atSymbol(u',') || atSymbol(u')')))
                return !read->isEmpty();
            if (atSymbol(u'('))
                ++depth;
            else if (atSymbol(u')'))
                --depth;
            read->append(m_tokens[m_at++]);
        }
        return false;
    }
    // The tokens of one value of a SET list, up to a "," outside parentheses or a WHERE, FROM or
    // RETURNING there (not taken).
    bool setValue(QList<TToken> *read)
    {
        int depth = 0;
        read->clear();
        while (
            m_at < m_tokens.size()
            && !(depth == 0
                 && (atSymbol(u',') || atSymbol(u';') || atWord("WHERE") || atWord("FROM") || atWord("RETURNING")))) {
            if (atSymbol(u'('))
                ++depth;
            else if (atSymbol(u')'))
                --depth;
            read->append(m_tokens[m_at++]);
        }
        return !read->isEmpty();
    }
    bool atEnd() const { return m_at == m_tokens.size() || (m_at + 1 == m_tokens.size() && atSymbol(u';')); }

private:
    QList<TToken> m_tokens;
    qsizetype m_at = 0;
};

bool IsLiteral(const QList<TToken> &value)
{
    if (value.size() == 1)
        return value[0].kind == TTokenKind::Number || value[0].kind == TTokenKind::Text
            || (value[0].kind == TTokenKind::Word
                && value[0].text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0);
    return value.size() == 2 && value[0].kind == TTokenKind::Symbol
        && (value[0].text == QLatin1String("-") || value[0].text == QLatin1String("+"))
        && value[1].kind == TTokenKind::Number;
}

// The statement's column list, read up to "VALUES"; false for another form.
bool ReadHead(TInsertReader &reader, QStringList *columns)
{
    if (!reader.word("INSERT"))
        return false;
    if (reader.word("OR") && !reader.name())
        return false;
    if (!reader.word("INTO") || !reader.name())
        return false;
    if (reader.symbol(u'.') && !reader.name())
        return false;
    if (!reader.symbol(u'('))
        return false;
    do {
        QString column;
        if (!reader.name(&column))
            return false;
        columns->append(column);
    } while (reader.symbol(u','));
    return reader.symbol(u')') && reader.word("VALUES");
}

} // namespace

namespace {

// A literal's value below 0: a number with a minus sign, or a text that reads as one.
bool IsBelowZero(const QList<TToken> &value)
{
    QString number;
    if (value.size() == 2)
        number = value[0].text + value[1].text;
    else if (value.size() == 1 && value[0].kind == TTokenKind::Text)
        number = value[0].text.mid(1, value[0].text.size() - 2).trimmed();
    else if (value.size() == 1)
        number = value[0].text;
    bool ok = false;
    const double read = number.toDouble(&ok);
    return ok && read < 0;
}

// Reads the statement's rows, calling each with a named column's value; false for another form,
// or when each returns false.
bool ReadRows(const QString &statement, const std::function<bool(const QString &, const QList<TToken> &)> &each)
{
    TInsertReader reader(Tokens(statement));
    QStringList named;
    if (!ReadHead(reader, &named))
        return false;
    do {
        if (!reader.symbol(u'('))
            return false;
        for (qsizetype i = 0; i < named.size(); ++i) {
            QList<TToken> value;
            if ((i > 0 && !reader.symbol(u',')) || !reader.value(&value))
                return false;
            if (!each(named[i], value))
                return false;
        }
        if (!reader.symbol(u')'))
            return false;
    } while (reader.symbol(u','));
    return reader.atEnd();
}

} // namespace

bool InsertGivesLiterals(const QString &statement, const QStringList &columns)
{
    return ReadRows(statement, [&](const QString &column, const QList<TToken> &value) {
        return !columns.contains(column, Qt::CaseInsensitive) || IsLiteral(value);
    });
}

bool InsertGivesLiteralsNotBelowZero(const QString &statement, const QStringList &columns)
{
    return ReadRows(statement, [&](const QString &column, const QList<TToken> &value) {
        return !columns.contains(column, Qt::CaseInsensitive) || (IsLiteral(value) && !IsBelowZero(value));
    });
}

namespace {

// The literal's value as a text: a quoted text without its quotes, a number as written (with its
// sign), NULL as a null text.
QString LiteralText(const QList<TToken> &value)
{
    if (value.size() == 2)
        return value[0].text + value[1].text;
    if (value[0].kind == TTokenKind::Text)
        return value[0].text.mid(1, value[0].text.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return value[0].kind == TTokenKind::Word ? QString() : value[0].text;
}

std::optional<QStringList> InsertedTexts(TInsertReader &reader, const QStringList &named, const QString &column)
{
    QStringList texts;
    do {
        if (!reader.symbol(u'('))
            return std::nullopt;
        for (qsizetype i = 0; i < named.size(); ++i) {
            QList<TToken> value;
            if ((i > 0 && !reader.symbol(u',')) || !reader.value(&value))
                return std::nullopt;
            if (named[i].compare(column, Qt::CaseInsensitive) != 0)
                continue;
            if (!IsLiteral(value))
                return std::nullopt;
            texts.append(LiteralText(value));
        }
        if (!reader.symbol(u')'))
            return std::nullopt;
    } while (reader.symbol(u','));
    return reader.atEnd() ? std::optional<QStringList>(texts) : std::nullopt;
}

// "UPDATE [OR ...] <table> SET <column> = <value>, ... [WHERE|FROM|RETURNING ...]": the value of
// the column when it is a literal; nothing when it is not, or for another form.
std::optional<QStringList> UpdatedTexts(TInsertReader &reader, const QString &column)
{
    if (!reader.word("UPDATE") || (reader.word("OR") && !reader.name()) || !reader.name())
        return std::nullopt;
    if (reader.symbol(u'.') && !reader.name())
        return std::nullopt;
    if (!reader.word("SET"))
        return std::nullopt;
    QStringList texts;
    do {
        QString name;
        QList<TToken> value;
        if (!reader.name(&name) || !reader.symbol(u'=') || !reader.setValue(&value))
            return std::nullopt;
        if (name.compare(column, Qt::CaseInsensitive) != 0)
            continue;
        if (!IsLiteral(value))
            return std::nullopt;
        texts.append(LiteralText(value));
    } while (reader.symbol(u','));
    return reader.atEnd() || reader.atWord("WHERE") || reader.atWord("FROM") || reader.atWord("RETURNING")
        ? std::optional<QStringList>(texts)
        : std::nullopt;
}

} // namespace

std::optional<QStringList> LiteralTextsGiven(const QString &statement, const QString &column)
{
    const QList<TToken> tokens = Tokens(statement);
    TInsertReader insert(tokens);
    QStringList named;
    if (ReadHead(insert, &named))
        return InsertedTexts(insert, named, column);
    TInsertReader update(tokens);
    return UpdatedTexts(update, column);
}
