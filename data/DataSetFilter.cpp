/*
 * Turns a filter text into a tree of conditions that can then be asked whether a row passes. Lexer
 * cuts the text into tokens; Parser holds one token at a time and descends from OR through AND and
 * NOT to single comparisons, looking up fields and converting literals on the way. The nodes hold
 * no row: Matches is given a reader that supplies a field's value, so one tree serves all rows. A
 * mistake in the text ends the parse through Invalid, which throws.
 */
#include "data/DataSetFilter_p.h"

#include "core/Error_Kinds.h"
#include "core/Exception.h"
#include "data/DataSet.h"
#include "data/FieldValue.h"

#include <QRegularExpression>

namespace {

using ExprPtr = std::unique_ptr<TFilterExpression>;
using Reader = TFilterExpression::ValueReader;

[[noreturn]] void Invalid(const QString &detail)
{
    throw ELocalError(QStringLiteral("Invalid filter expression: %1").arg(detail));
}

// ---- Nodes ------------------------------------------------------------------------------------

class Binary : public TFilterExpression
{
public:
    Binary(ExprPtr left, ExprPtr right, bool isAnd) : m_left(std::move(left)), m_right(std::move(right)), m_and(isAnd)
    {}
    bool Matches(const Reader &value) const override
    {
        // The right side is not evaluated when the left side already decides: a false left of AND,
        // a true left of OR.
        return m_and ? m_left->Matches(value) && m_right->Matches(value)
                     : m_left->Matches(value) || m_right->Matches(value);
    }

private:
    ExprPtr m_left, m_right;
    bool m_and;
};

class Not : public TFilterExpression
{
public:
    explicit Not(ExprPtr inner) : m_inner(std::move(inner)) {}
    bool Matches(const Reader &value) const override { return !m_inner->Matches(value); }

private:
    ExprPtr m_inner;
};

class IsNull : public TFilterExpression
{
public:
    IsNull(const TField *field, bool negate) : m_field(field), m_negate(negate) {}
    // One test serves both forms. For IS NULL m_negate is false, so a null value gives false ==
    // false and passes; for IS NOT NULL a present value gives true == true.
    bool Matches(const Reader &value) const override { return value(m_field).isValid() == m_negate; }

private:
    const TField *m_field;
    bool m_negate;
};

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

class Compare : public TFilterExpression
{
public:
    Compare(const TField *field, Op op, QVariant literal) : m_field(field), m_op(op), m_literal(std::move(literal)) {}
    bool Matches(const Reader &value) const override
    {
        const QVariant v = value(m_field);
        // Null fails before the operator is looked at, so A <> 5 also rejects a row whose A is
        // null. The literal itself is never null, as Parser::Literal refuses one.
        if (!v.isValid())
            return false;
        const int c = CompareFieldValues(v, m_literal, true);
        switch (m_op) {
        case Op::Eq:
            return c == 0;
        case Op::Ne:
            return c != 0;
        case Op::Lt:
            return c < 0;
        case Op::Gt:
            return c > 0;
        case Op::Le:
            return c <= 0;
        case Op::Ge:
            return c >= 0;
        }
        return false;
    }

private:
    const TField *m_field;
    Op m_op;
    QVariant m_literal;
};

class Like : public TFilterExpression
{
public:
    // The pattern is translated once here, so testing a row only runs the finished expression.
    // Characters other than the four wildcards are escaped: 'A.1%' becomes A\.1.* and its dot
    // matches only a dot. The wildcards themselves have no escaped form.
    Like(const TField *field, const QString &pattern, bool negate) : m_field(field), m_negate(negate)
    {
        QString regex;
        for (const QChar c : pattern) {
            if (c == QLatin1Char('*') || c == QLatin1Char('%'))
                regex += QStringLiteral(".*");
            else if (c == QLatin1Char('?') || c == QLatin1Char('_'))
                regex += QLatin1Char('.');
            else
                regex += QRegularExpression::escape(QString(c));
        }
        // Anchoring makes the pattern cover the whole text, so 'Ab' matches "AB" but not "Abc";
        // that needs 'Ab%'. The dot option lets wildcards run across line breaks in a text.
        m_regex = QRegularExpression(QRegularExpression::anchoredPattern(regex),
                                     QRegularExpression::CaseInsensitiveOption
                                         | QRegularExpression::DotMatchesEverythingOption);
    }
    bool Matches(const Reader &value) const override
    {
        const QVariant v = value(m_field);
        // This return comes before m_negate is applied, so a null field fails NOT LIKE as well as
        // LIKE.
        if (!v.isValid())
            return false;
        // The value is turned into text first, so a pattern can also be tried on a field of
        // another type.
        const QString text =
            ConvertFieldValue(v, QMetaType::QString, m_field->FieldName(), QStringLiteral("String")).toString();
        return m_regex.match(text).hasMatch() != m_negate;
    }

private:
    const TField *m_field;
    QRegularExpression m_regex;
    bool m_negate;
};

// ---- Tokens -----------------------------------------------------------------------------------

enum class Tok { End, Name, Quoted, Number, Op, Open, Close };

struct Token
{
    // The default kind is End, which is what Next returns, again and again, once the text is used
    // up.
    Tok Kind = Tok::End;
    QString Text;
};

class Lexer
{
public:
    explicit Lexer(const QString &text) : m_text(text) {}

    Token Next()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
        if (m_pos >= m_text.size())
            return {};
        const QChar c = m_text[m_pos];
        if (c == QLatin1Char('('))
            return Single(Tok::Open);
        if (c == QLatin1Char(')'))
            return Single(Tok::Close);
        if (c == QLatin1Char('\''))
            return QuotedText();
        if (c == QLatin1Char('['))
            return BracketName();
        // A minus or a dot begins a number only when a digit or a dot follows, as in -5, .5 or
        // -.5. The grammar has no arithmetic, so a minus can only be a sign; a lone one falls
        // through to Operator and is refused.
        if (c.isDigit()
            || ((c == QLatin1Char('-') || c == QLatin1Char('.')) && m_pos + 1 < m_text.size()
                && (m_text[m_pos + 1].isDigit() || m_text[m_pos + 1] == QLatin1Char('.'))))
            return NumberText();
        if (c.isLetter() || c == QLatin1Char('_'))
            return Word();
        return Operator();
    }

private:
    Token Single(Tok kind) { return {kind, QString(m_text[m_pos++])}; }

    Token QuotedText()
    {
        QString out;
        for (++m_pos; m_pos < m_text.size(); ++m_pos) {
            if (m_text[m_pos] == QLatin1Char('\'')) {
                // Two quotes in a row stand for one: 'it''s' gives it's. The second is skipped
                // here and by the loop's own step, so it does not end the text.
                if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == QLatin1Char('\'')) {
                    out += QLatin1Char('\'');
                    ++m_pos;
                    continue;
                }
                ++m_pos;
                return {Tok::Quoted, out};
            }
            out += m_text[m_pos];
        }
        Invalid(QStringLiteral("a quoted text is not closed"));
    }

    Token BracketName()
    {
        const qsizetype end = m_text.indexOf(QLatin1Char(']'), m_pos);
        if (end < 0)
            Invalid(QStringLiteral("a [ is not closed"));
        // The name is taken as written between the brackets, spaces included, which is how a field
        // whose name is not a single word can be reached. It ends at the first closing bracket.
        Token token{Tok::Name, m_text.mid(m_pos + 1, end - m_pos - 1)};
        m_pos = int(end) + 1;
        return token;
    }

    Token NumberText()
    {
        const int start = m_pos++;
        // Digits and dots are gathered without checking their form: 1.2.3 becomes one token, and
        // Parser::Literal refuses it when the conversion to a number fails.
        while (m_pos < m_text.size() && (m_text[m_pos].isDigit() || m_text[m_pos] == QLatin1Char('.')))
            ++m_pos;
        return {Tok::Number, m_text.mid(start, m_pos - start)};
    }

    Token Word()
    {
        const int start = m_pos;
        // Keywords come out as plain names too; the parser decides from the position whether a
        // word is a keyword or a field.
        while (m_pos < m_text.size() && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == QLatin1Char('_')))
            ++m_pos;
        return {Tok::Name, m_text.mid(start, m_pos - start)};
    }

    Token Operator()
    {
        // The two-character operators must be tried first; otherwise <= would be read as < and
        // leave a stray = behind.
        for (const char *op : {"<>", "!=", "<=", ">=", "=", "<", ">"}) {
            const QLatin1String text(op);
            if (QStringView(m_text).mid(m_pos).startsWith(text)) {
                m_pos += int(text.size());
                return {Tok::Op, text};
            }
        }
        Invalid(QStringLiteral("unexpected '%1'").arg(m_text[m_pos]));
    }

    // Held by reference, so the text must outlive the lexer. Parse ensures this by using its
    // parser only within the call.
    const QString &m_text;
    int m_pos = 0;
};

// ---- Parser -----------------------------------------------------------------------------------

class Parser
{
public:
    // Reads the first token at once, because the parse methods expect m_token to hold the next
    // unread token when they start.
    Parser(const QString &text, const TDataSet &dataSet) : m_lexer(text), m_dataSet(dataSet) { Advance(); }

    ExprPtr ParseAll()
    {
        ExprPtr expr = ParseOr();
        // ParseOr stops at the first token it cannot use, so leftovers must be refused here: in A
        // = 1 B = 2 the second name is reported as unexpected.
        if (m_token.Kind != Tok::End)
            Invalid(QStringLiteral("unexpected '%1'").arg(m_token.Text));
        return expr;
    }

private:
    void Advance() { m_token = m_lexer.Next(); }

    bool IsKeyword(const char *word) const
    {
        return m_token.Kind == Tok::Name && m_token.Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    // Moves on only when the word matches, so a caller can try one keyword after another without
    // losing the token.
    bool Accept(const char *word)
    {
        if (!IsKeyword(word))
            return false;
        Advance();
        return true;
    }

    ExprPtr ParseOr()
    {
        // Operands come from ParseAnd, which makes AND bind tighter: A = 1 OR B = 2 AND C = 3 is
        // read as A = 1 OR (B = 2 AND C = 3). The loop joins repeated ORs from the left.
        ExprPtr left = ParseAnd();
        while (Accept("OR"))
            left = std::make_unique<Binary>(std::move(left), ParseAnd(), false);
        return left;
    }

    ExprPtr ParseAnd()
    {
        ExprPtr left = ParseFactor();
        while (Accept("AND"))
            left = std::make_unique<Binary>(std::move(left), ParseFactor(), true);
        return left;
    }

    ExprPtr ParseFactor()
    {
        // NOT takes just the next factor, so NOT A = 1 AND B = 2 negates only the first
        // comparison. The recursion also allows NOT NOT.
        if (Accept("NOT"))
            return std::make_unique<Not>(ParseFactor());
        if (m_token.Kind == Tok::Open) {
            Advance();
            ExprPtr inner = ParseOr();
            if (m_token.Kind != Tok::Close)
                Invalid(QStringLiteral("a ( is not closed"));
            Advance();
            return inner;
        }
        return ParseComparison();
    }

    ExprPtr ParseComparison()
    {
        if (m_token.Kind != Tok::Name)
            Invalid(m_token.Kind == Tok::End ? QStringLiteral("a field name is missing")
                                             : QStringLiteral("'%1' is not a field name").arg(m_token.Text));
        // The name is resolved once, here, and the nodes keep the bare field pointer. The tree
        // must therefore not be used after one of its fields is destroyed.
        const TField *field = m_dataSet.FindField(m_token.Text);
        if (!field)
            Invalid(QStringLiteral("field '%1' not found").arg(m_token.Text));
        Advance();
        if (Accept("IS")) {
            const bool negate = Accept("NOT");
            if (!Accept("NULL"))
                Invalid(QStringLiteral("NULL expected after IS"));
            return std::make_unique<IsNull>(field, negate);
        }
        // A NOT after the field name can only belong to LIKE; a NOT before a condition was already
        // taken by ParseFactor.
        const bool notLike = Accept("NOT");
        if (Accept("LIKE")) {
            if (m_token.Kind != Tok::Quoted)
                Invalid(QStringLiteral("a quoted pattern is expected after LIKE"));
            const QString pattern = m_token.Text;
            Advance();
            return std::make_unique<Like>(field, pattern, notLike);
        }
        if (notLike)
            Invalid(QStringLiteral("LIKE expected after NOT"));
        return ParseOperator(field);
    }

    ExprPtr ParseOperator(const TField *field)
    {
        if (m_token.Kind != Tok::Op)
            Invalid(QStringLiteral("an operator is expected after '%1'").arg(field->FieldName()));
        static const QHash<QString, Op> ops = {{QStringLiteral("="), Op::Eq},  {QStringLiteral("<>"), Op::Ne},
                                               {QStringLiteral("!="), Op::Ne}, {QStringLiteral("<"), Op::Lt},
                                               {QStringLiteral(">"), Op::Gt},  {QStringLiteral("<="), Op::Le},
                                               {QStringLiteral(">="), Op::Ge}};
        // The lexer yields only the seven operators listed, so the lookup always finds one. An
        // operator added to the lexer alone would silently come out as Eq, the enum's zero value.
        const Op op = ops.value(m_token.Text);
        Advance();
        // A comparison with NULL has to become an IsNull node, because Compare fails for a null
        // field. So A = NULL acts as A IS NULL, and A <> NULL as A IS NOT NULL.
        if (Accept("NULL")) {
            if (op != Op::Eq && op != Op::Ne)
                Invalid(QStringLiteral("NULL can only be compared with = or <>"));
            return std::make_unique<IsNull>(field, op == Op::Ne);
        }
        return std::make_unique<Compare>(field, op, Literal(field));
    }

    QVariant Literal(const TField *field)
    {
        QVariant literal;
        bool ok = true;
        // The literal first gets a type from its spelling: quoted is text, 2.5 a double, 25 a
        // 64-bit integer. A whole number too large for 64 bits clears ok and is refused below.
        if (m_token.Kind == Tok::Quoted)
            literal = m_token.Text;
        else if (m_token.Kind == Tok::Number && m_token.Text.contains(QLatin1Char('.')))
            literal = m_token.Text.toDouble(&ok);
        else if (m_token.Kind == Tok::Number)
            literal = m_token.Text.toLongLong(&ok);
        else if (IsKeyword("TRUE") || IsKeyword("FALSE"))
            literal = IsKeyword("TRUE");
        if (!literal.isValid() || !ok)
            Invalid(m_token.Kind == Tok::End ? QStringLiteral("a value is expected after the operator")
                                             : QStringLiteral("'%1' is not a value").arg(m_token.Text));
        Advance();
        // Converting to the field's type now spares doing it for each row and reports a literal
        // that does not fit while the filter is being set. The conversion's own error is raised
        // again as a filter error.
        QVariant converted;
        try {
            converted = ConvertFieldValue(literal, FieldTypeMetaType(field->DataType()), field->FieldName(),
                                          FieldValueTypeName(literal.userType()));
        } catch (const Exception &e) {
            Invalid(e.message());
        }
        if (!converted.isValid())
            Invalid(QStringLiteral("a value is expected for field '%1'").arg(field->FieldName()));
        return converted;
    }

    Lexer m_lexer;
    const TDataSet &m_dataSet;
    Token m_token;
};

} // namespace

// The parser is gone when this returns; the tree owns its nodes and copies of the literals but
// only points to the fields.
std::unique_ptr<TFilterExpression> TFilterExpression::Parse(const QString &text, const TDataSet &dataSet)
{
    return Parser(text, dataSet).ParseAll();
}
