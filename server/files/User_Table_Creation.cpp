/*
 * Reads each creation statement token by token and builds a new one from the parts it recognises.
 * UserTableCreationSql gives every statement its own TStatementReader, whose constructor cuts the
 * text into tokens and whose read() walks them once, with all methods sharing the position m_at.
 * The take methods step forward only on a match; the expect methods refuse when there is none. Any
 * refusal throws, so the caller gets either all the statements or none.
 */
#include "server/files/User_Table_Creation.h"

#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "db/SqlDialect.h"
#include "db/SqlText.h"
#include "server/files/DB_Table_Operation3.h"

#include <QHash>
#include <QList>

#include <algorithm>

namespace {

// Never returns, so callers may use a token right after the check that refuses a null one.
[[noreturn]] void Refuse(const QString &reason)
{
    throw Exception(SvrText(TSvrText::CreationTextNotTaken, reason));
}

struct TToken
{
    // Quoted keeps a name such as [PRIMARY] from being read as a keyword, since take() matches
    // Word only.
    enum Kind { Word, Quoted, Number, Symbol } kind;
    QString text;
};

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// The statement's words, quoted names, whole numbers and the symbols ( ) and ",".
QList<TToken> Tokens(const QString &statement)
{
    static const QHash<QChar, QChar> closing{{u'"', u'"'}, {u'[', u']'}, {u'`', u'`'}};
    QList<TToken> tokens;
    for (qsizetype at = 0; at < statement.size();) {
        const QChar c = statement.at(at);
        if (c.isSpace()) {
            ++at;
        } else if (closing.contains(c)) {
            // The name ends at the first closing sign. A doubled quote is no escape: "a""b" gives
            // two tokens, a and b.
            const qsizetype end = statement.indexOf(closing.value(c), at + 1);
            if (end < 0)
                Refuse(SvrText(TSvrText::AQuotedNameIsNotClosed));
            tokens.append({TToken::Quoted, statement.mid(at + 1, end - at - 1)});
            at = end + 1;
        } else if (IsWordChar(c)) {
            qsizetype end = at;
            while (end < statement.size() && IsWordChar(statement.at(end)))
                ++end;
            const QString word = statement.mid(at, end - at);
            bool number = false;
            // Only whole numbers that fit an int become Number: 50 does, while 50a and 3000000000
            // become Word, which number() refuses.
            word.toInt(&number);
            tokens.append({number ? TToken::Number : TToken::Word, word});
            at = end;
        } else if (c == u'(' || c == u')' || c == u',') {
            tokens.append({TToken::Symbol, QString(c)});
            ++at;
        } else {
            Refuse(SvrText(TSvrText::TheCharacter2, c));
        }
    }
    return tokens;
}

// A column as the client declared it.
struct TColumn
{
    QString name;
    QString type; // for the engine
    bool numbered = false;
    bool notNull = false;
    bool primary = false;
    bool unique = false;
};

class TStatementReader
{
public:
    // The dialect is held by reference and must outlive the reader. A character that fits no token
    // throws here, before read() is called.
    TStatementReader(const TSqlDialect &dialect, const QString &table, const QString &statement)
        : m_dialect(dialect),
          m_table(table),
          m_tokens(Tokens(statement))
    {}

    QString read()
    {
        expect(QStringLiteral("CREATE"));
        if (take(QStringLiteral("TABLE")))
            return table();
        const bool unique = take(QStringLiteral("UNIQUE"));
        expect(QStringLiteral("INDEX"));
        return index(unique);
    }

private:
    // The test is >= because columnType() steps on without looking for the end and can leave m_at
    // past it.
    bool atEnd() const { return m_at >= m_tokens.size(); }
    const TToken *peek() const { return atEnd() ? nullptr : &m_tokens.at(m_at); }

    QString nextText() const { return atEnd() ? QStringLiteral("<end>") : m_tokens.at(m_at).text; }

    // Takes the keyword (letter case ignored) when it comes next.
    bool take(const QString &keyword)
    {
        const TToken *token = peek();
        if (!token || token->kind != TToken::Word || token->text.compare(keyword, Qt::CaseInsensitive) != 0)
            return false;
        ++m_at;
        return true;
    }

    void expect(const QString &keyword)
    {
        if (!take(keyword))
            Refuse(SvrText(TSvrText::ExpectedNot, keyword, nextText()));
    }

    bool takeSymbol(QChar symbol)
    {
        const TToken *token = peek();
        if (!token || token->kind != TToken::Symbol || token->text != symbol)
            return false;
        ++m_at;
        return true;
    }

    void expectSymbol(QChar symbol)
    {
        if (!takeSymbol(symbol))
            Refuse(SvrText(TSvrText::ExpectedNot, symbol, nextText()));
    }

    int number()
    {
        const TToken *token = peek();
        if (!token || token->kind != TToken::Number)
            Refuse(SvrText(TSvrText::ANumberExpectedNot, nextText()));
        ++m_at;
        return token->text.toInt();
    }

    // A plain name, checked.
    QString name()
    {
        const TToken *token = peek();
        if (!token || (token->kind != TToken::Word && token->kind != TToken::Quoted))
            Refuse(SvrText(TSvrText::ANameExpectedNot, nextText()));
        ++m_at;
        // Quoted names need the check as well, since their text may hold any character but the
        // closing sign.
        RequireUserTableName(token->text);
        return token->text;
    }

    // Letter case is ignored here; the new statement is written with the spelling of m_table.
    void sameTable()
    {
        const QString named = name();
        if (named.compare(m_table, Qt::CaseInsensitive) != 0)
            Refuse(SvrText(TSvrText::TheTableIsNot, named, m_table));
    }

    void end()
    {
        if (!atEnd())
            Refuse(SvrText(TSvrText::MoreText, nextText()));
    }

    // "(a, b [ASC|DESC], ...)": the quoted names.
    QStringList nameList(bool order)
    {
        QStringList names;
        expectSymbol(u'(');
        do {
            names.append(m_dialect.quotedIdentifier(name()));
            // The direction is read but not carried into the result: (a DESC, b) gives just the
            // two names.
            if (order && !take(QStringLiteral("ASC")))
                take(QStringLiteral("DESC"));
        } while (takeSymbol(u','));
        expectSymbol(u')');
        return names;
    }

    // The type's optional "(n)", "(n, m)" or "(MAX)": n, or 0.
    int typeSize()
    {
        if (!takeSymbol(u'('))
            return 0;
        int size = 0;
        // MAX leaves the size at 0, the same as no length at all. In (10, 2) the 10 is returned,
        // and the 2 only has to be a number.
        if (!take(QStringLiteral("MAX"))) {
            size = number();
            if (takeSymbol(u','))
                number();
        }
        expectSymbol(u')');
        return size;
    }

    void columnType(TColumn &column)
    {
        const TToken *token = peek();
        // A missing or quoted type gives an empty word, which none of the lists below holds, so it
        // ends in the refusal.
        const QString word = token && token->kind == TToken::Word ? token->text.toUpper() : QString();
        ++m_at;
        const int size = typeSize();
        // The size plays no part for these types: DECIMAL(10, 2) becomes Money just as DECIMAL
        // does.
        static const QHash<QString, TDbType> fixed{
            {QStringLiteral("INT"), TDbType::Integer},       {QStringLiteral("INTEGER"), TDbType::Integer},
            {QStringLiteral("SMALLINT"), TDbType::SmallInt}, {QStringLiteral("TINYINT"), TDbType::TinyInt},
            {QStringLiteral("BIT"), TDbType::Bit},           {QStringLiteral("BOOLEAN"), TDbType::Bit},
            {QStringLiteral("NTEXT"), TDbType::Text},        {QStringLiteral("MEMO"), TDbType::Text},
            {QStringLiteral("LONGTEXT"), TDbType::Text},     {QStringLiteral("MONEY"), TDbType::Money},
            {QStringLiteral("CURRENCY"), TDbType::Money},    {QStringLiteral("DECIMAL"), TDbType::Money},
            {QStringLiteral("NUMERIC"), TDbType::Money},     {QStringLiteral("DATETIME"), TDbType::DateTime},
            {QStringLiteral("DATE"), TDbType::DateTime},     {QStringLiteral("BLOB"), TDbType::Blob},
            {QStringLiteral("BYTEA"), TDbType::Blob},        {QStringLiteral("IMAGE"), TDbType::Blob},
            {QStringLiteral("VARBINARY"), TDbType::Blob},    {QStringLiteral("LONGBINARY"), TDbType::Blob}};
        static const QStringList texts{QStringLiteral("CHAR"), QStringLiteral("NCHAR"), QStringLiteral("VARCHAR"),
                                       QStringLiteral("NVARCHAR"), QStringLiteral("TEXT")};
        static const QStringList numbered{QStringLiteral("COUNTER"), QStringLiteral("AUTOINCREMENT"),
                                          QStringLiteral("IDENTITY")};
        // A text type keeps a length from 1 to 65535. With no length, 0 or MAX it becomes Text,
        // and a length such as 70000 fits neither branch and is refused as an unknown type.
        if (fixed.contains(word))
            column.type = m_dialect.columnType(fixed.value(word), 0);
        else if (texts.contains(word) && size > 0 && size <= 65535)
            column.type = m_dialect.columnType(TDbType::VarChar, size);
        else if (texts.contains(word) && size == 0)
            column.type = m_dialect.columnType(TDbType::Text, 0);
        else if (numbered.contains(word))
            column.numbered = true;
        else
            Refuse(SvrText(TSvrText::TheColumnTypeIsNotKnown, token ? token->text : QString()));
    }

    TColumn column()
    {
        TColumn column;
        column.name = name();
        columnType(column);
        // Options may come in any order and may repeat. The first token that is not an option ends
        // the loop; table() then requires a comma or the closing parenthesis, which is how an
        // unknown option gets refused.
        for (;;) {
            if (take(QStringLiteral("NOT"))) {
                expect(QStringLiteral("NULL"));
                column.notNull = true;
            } else if (take(QStringLiteral("NULL"))) {
            } else if (take(QStringLiteral("UNIQUE"))) {
                column.unique = true;
            } else if (take(QStringLiteral("PRIMARY"))) {
                expect(QStringLiteral("KEY"));
                column.primary = true;
            } else if (take(QStringLiteral("AUTOINCREMENT"))) {
                column.numbered = true;
            } else if (take(QStringLiteral("IDENTITY"))) {
                column.numbered = true;
                typeSize();
            } else {
                break;
            }
        }
        return column;
    }

    QString columnSql(const TColumn &column, bool singleKey) const
    {
        QString sql = m_dialect.quotedIdentifier(column.name) + u' ';
        // The engine's numbered type stands for the whole definition, so the declared type and the
        // other options are left out.
        if (column.numbered)
            return sql + m_dialect.autoIncrementColumnType();
        sql += column.type;
        if (column.notNull)
            sql += QStringLiteral(" NOT NULL");
        // A lone key is written on its column and takes the place of UNIQUE, which it implies.
        if (column.primary && singleKey)
            sql += QStringLiteral(" PRIMARY KEY");
        else if (column.unique)
            sql += QStringLiteral(" UNIQUE");
        return sql;
    }

    QString table()
    {
        sameTable();
        expectSymbol(u'(');
        QList<TColumn> columns;
        QStringList key;
        // Columns and the key clause may come in any order. A bare PRIMARY at the start of an item
        // begins the key clause, so a column of that name has to be quoted.
        do {
            if (take(QStringLiteral("PRIMARY"))) {
                expect(QStringLiteral("KEY"));
                key = nameList(false);
            } else {
                columns.append(column());
            }
        } while (takeSymbol(u','));
        expectSymbol(u')');
        end();
        // A numbered column serves as the key, so one anywhere in the table keeps both forms of
        // PRIMARY KEY below from being written.
        const bool numbered = std::any_of(columns.cbegin(), columns.cend(),
                                          [](const TColumn &c) { return c.numbered; });
        // Marked columns are gathered before any column is written, because the form depends on
        // the count. With a INT PRIMARY KEY, b INT PRIMARY KEY the count is 2, so neither column
        // carries the key and the table ends with PRIMARY KEY over a and b.
        for (const TColumn &c : std::as_const(columns)) {
            if (c.primary)
                key.append(m_dialect.quotedIdentifier(c.name));
        }
        QStringList parts;
        for (const TColumn &c : std::as_const(columns))
            parts.append(columnSql(c, !numbered && key.size() == 1));
        if (!numbered && key.size() > 1)
            parts.append(QStringLiteral("PRIMARY KEY (") + key.join(QStringLiteral(", ")) + u')');
        return QStringLiteral("CREATE TABLE ") + m_dialect.quotedIdentifier(m_table) + QStringLiteral(" (")
            + parts.join(QStringLiteral(", ")) + u')';
    }

    QString index(bool unique)
    {
        const QString indexName = name();
        expect(QStringLiteral("ON"));
        sameTable();
        const QStringList columns = nameList(true);
        // Without this, text after the column list, such as a WHERE condition, would be dropped
        // silently and a different index made.
        end();
        return QStringLiteral("CREATE ") + (unique ? QStringLiteral("UNIQUE ") : QString()) + QStringLiteral("INDEX ")
            + m_dialect.quotedIdentifier(indexName) + QStringLiteral(" ON ") + m_dialect.quotedIdentifier(m_table)
            + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + u')';
    }

    const TSqlDialect &m_dialect;
    QString m_table;
    QList<TToken> m_tokens;
    qsizetype m_at = 0;
};

} // namespace

QStringList UserTableCreationSql(const TSqlDialect &dialect, const QString &table, const QString &creation)
{
    // Checked first because both kinds of statement write this name, while the reader only
    // compares other names with it.
    RequireUserTableName(table);
    QStringList statements;
    // Comments go before the split, so that a semicolon inside one does not cut a statement in
    // two.
    for (const QString &statement : SplitSqlStatements(StripSqlComments(creation)))
        statements.append(TStatementReader(dialect, table, statement).read());
    return statements;
}
