/*
 * Splits SQL text from a client into tokens that the server engine and the file engine read alike,
 * and raises Exception where a sign, quote, comment or character could be read differently. Reader
 * walks the text once and returns one token list per statement; the functions at the end pass over
 * empty lists, check a statement's first word and join the tokens again with single blanks, so
 * comments and the spacing between tokens do not reach the result. NoRowsReader works on finished
 * tokens and evaluates a constant WHERE condition. Positions are counted from 0 in the code and
 * from 1 in the messages.
 */
#include "db/ClientSql.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "db/DbEngine.h"

#include <algorithm>
#include <optional>

namespace {

using Reason = TSvrText;

// These are ids, not texts: ReasonText turns one into words when a refusal is raised.
constexpr Reason kDollar = TSvrText::SqlReasonDollar;
constexpr Reason kQuoteAfterWord = TSvrText::SqlReasonQuoteAfterWord;
constexpr Reason kNumberRunOn = TSvrText::SqlReasonNumberRunOn;
constexpr Reason kTwoStrings = TSvrText::SqlReasonTwoStrings;
constexpr Reason kNestedComment = TSvrText::SqlReasonNestedComment;
constexpr Reason kOpenComment = TSvrText::SqlReasonOpenComment;
constexpr Reason kOpenString = TSvrText::SqlReasonOpenString;
constexpr Reason kOpenName = TSvrText::SqlReasonOpenName;
constexpr Reason kEmptyName = TSvrText::SqlReasonEmptyName;
constexpr Reason kLongName = TSvrText::SqlReasonLongName;
constexpr Reason kLoneCr = TSvrText::SqlReasonLoneCr;
constexpr Reason kNul = TSvrText::SqlReasonNul;
constexpr Reason kMoreStatements = TSvrText::SqlReasonMoreStatements;
constexpr Reason kNoStatement = TSvrText::SqlReasonNoStatement;

// A reason's text; the long name's names the bound it passes.
QString ReasonText(Reason reason)
{
    return reason == kLongName ? SvrText(reason, kMaxSqlNameBytes) : SvrText(reason);
}

// Adds 1 to the position for the message. Being noreturn, it lets functions such as quotedEnd and
// sign end on a refusal without a return value.
[[noreturn]] void Refuse(const QString &reason, qsizetype position)
{
    throw Exception(SvrText(TSvrText::TheServerDoesNotAcceptThis, reason, position + 1));
}

[[noreturn]] void Refuse(const Reason &reason, qsizetype position)
{
    Refuse(ReasonText(reason), position);
}

[[noreturn]] void RefuseSign(const QString &sign, qsizetype position)
{
    Refuse(SvrText(TSvrText::TheSign, sign), position);
}

// Shows the character itself when it is printable, and its code in any case: "€" gives "€ " and
// "U+20AC", a form feed gives an empty text and "U+000C".
[[noreturn]] void RefuseCharacter(QChar c, qsizetype position)
{
    const QString code = QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    const QString shown = c.isPrint() ? c + QStringLiteral(" ") : QString();
    Refuse(SvrText(TSvrText::TheCharacter, shown, code), position);
}

// Spelled out as ranges because QChar::isLetter would also accept letters of other scripts, which
// IsOtherScriptNameChar handles.
bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// ASCII digits alone. QChar::isDigit would also take Arabic-Indic digits, which here are name
// characters, so a run of them becomes a Word and not a Number.
bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Letters of any script (with their marks) both engines take into a name; digits of other scripts
// are letters to them too.
bool IsOtherScriptNameChar(QChar c)
{
    // Half of a surrogate pair does not count, so outside quotes and comments a letter beyond
    // U+FFFF ends up in sign() and is refused as a character.
    return c.unicode() >= 0x80 && !c.isSurrogate() && (c.isLetterOrNumber() || c.isMark());
}

bool IsNameStart(QChar c)
{
    return IsAsciiLetter(c) || c == u'_' || IsOtherScriptNameChar(c);
}

// "$" is left out on purpose of the scan: in "a$b" the word ends after "a", and sign() then
// refuses the "$".
bool IsNameChar(QChar c)
{
    return IsNameStart(c) || IsDigit(c);
}

using TokenKind = TClientSqlTokenKind;
using Token = TClientSqlToken;

// The signs both engines read as the same token; two-character ones first.
const QStringList &AcceptedSigns()
{
    // The order matters because sign() takes the first entry the text starts with: with "<" ahead
    // of "<=", "a<=b" would give two signs, and Written would put a blank between them.
    static const QStringList signs{
        QStringLiteral("||"), QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<="), QStringLiteral(">="),
        QStringLiteral("<<"), QStringLiteral(">>"), QStringLiteral("+"),  QStringLiteral("-"),  QStringLiteral("*"),
        QStringLiteral("/"),  QStringLiteral("%"),  QStringLiteral("<"),  QStringLiteral(">"),  QStringLiteral("="),
        QStringLiteral("~"),  QStringLiteral("&"),  QStringLiteral("|"),  QStringLiteral("("),  QStringLiteral(")"),
        QStringLiteral(","),  QStringLiteral("."),  QStringLiteral(";"),
    };
    return signs;
}

// Two-character signs one engine reads as one token and the other as two, or as something else.
const QStringList &RefusedPairs()
{
    // sign() looks here before AcceptedSigns; otherwise "//" would pass as two "/" signs. With a
    // blank between them, the two characters are read as separate signs.
    static const QStringList pairs{QStringLiteral("//"), QStringLiteral("=="), QStringLiteral("->"),
                                   QStringLiteral("::")};
    return pairs;
}

// Good for one read() of one text: m_at stays at the end afterwards. The text is held by
// reference, so the caller's string must outlive the reader.
class Reader
{
public:
    explicit Reader(const QString &text) : m_text(text) {}

    // The statements, each a list of tokens; ";" ends one.
    QList<QList<Token>> read()
    {
        // Begins with one empty list, so the result has at least one entry even for an empty text.
        // "a;b" gives two lists; "a;" gives one with "a" and an empty one, which callers must
        // expect.
        QList<QList<Token>> statements{{}};
        m_gap = true;
        while (m_at < m_text.size()) {
            if (skipBlankOrComment()) {
                m_gap = true;
                continue;
            }
            Token token = next();
            // Set after next() has run, so that next() still sees the token before its own. Blanks
            // and comments leave it alone, which is how string() notices two strings with a gap
            // between them.
            m_previous = token.kind;
            m_previousSign = token.kind == TokenKind::Sign ? token.text : QString();
            m_gap = false;
            if (token.kind == TokenKind::Sign && token.text == u';') {
                // m_at is already past the ";". List i, for i above 0, therefore starts at
                // starts()[i - 1], and there is one start fewer than there are lists.
                m_starts.append(m_at);
                statements.append(QList<Token>());
                continue;
            }
            statements.last().append(std::move(token));
        }
        return statements;
    }

    // Where each statement after the first starts.
    const QList<qsizetype> &starts() const { return m_starts; }

private:
    // Past the end this gives a null character, so looking ahead needs no length check. A NUL in
    // the text looks the same, so loops that must refuse NUL compare m_at or their index with the
    // size first.
    QChar at(qsizetype i) const { return i < m_text.size() ? m_text.at(i) : QChar(); }

    // Takes one blank or one comment per call; read() calls it again for the next. Other spacing,
    // such as a form feed or a no-break space, is not skipped and gets refused in sign().
    bool skipBlankOrComment()
    {
        const QChar c = at(m_at);
        if (c == u' ' || c == u'\t' || c == u'\n') {
            ++m_at;
            return true;
        }
        if (c == u'\r') {
            if (at(m_at + 1) != u'\n')
                Refuse(kLoneCr, m_at);
            m_at += 2;
            return true;
        }
        if (c == u'-' && at(m_at + 1) == u'-') {
            skipLineComment();
            return true;
        }
        if (c == u'/' && at(m_at + 1) == u'*') {
            skipBlockComment();
            return true;
        }
        return false;
    }

    // A CR inside ends the comment for the server engine but not for the file engine: only as
    // part of CR LF, where both end it at the same place.
    void skipLineComment()
    {
        m_at += 2;
        // Stops in front of the line feed, which the next call takes as a blank. The end of the
        // text ends the comment as well.
        while (m_at < m_text.size() && m_text.at(m_at) != u'\n') {
            const QChar c = m_text.at(m_at);
            if (c == QChar(0))
                Refuse(kNul, m_at);
            if (c == u'\r' && at(m_at + 1) != u'\n')
                Refuse(kLoneCr, m_at);
            ++m_at;
        }
    }

    // The server engine nests block comments, the file engine does not; the file engine ends an
    // unterminated one at the end of the text, the server engine refuses it.
    void skipBlockComment()
    {
        const qsizetype start = m_at;
        const qsizetype close = m_text.indexOf(QStringLiteral("*/"), start + 2);
        if (close < 0)
            Refuse(kOpenComment, start);
        const qsizetype inner = m_text.indexOf(QStringLiteral("/*"), start + 2);
        if (inner >= 0 && inner < close)
            Refuse(kNestedComment, inner);
        const qsizetype nul = m_text.indexOf(QChar(0), start);
        if (nul >= 0 && nul < close)
            Refuse(kNul, nul);
        m_at = close + 2;
    }

    // A quote (a string's, or a quoted name's) right after a name, a number or "&", with nothing
    // between: the server engine reads prefixes there (E'', B'', X'', N'', U&'', U&"").
    bool quoteFollowsWord() const
    {
        // Keywords are words too: SELECT'x' is refused, while SELECT 'x' passes because of the
        // gap.
        if (m_gap || !m_previous)
            return false;
        return *m_previous == TokenKind::Word || *m_previous == TokenKind::Number
            || (*m_previous == TokenKind::Sign && m_previousSign == u'&');
    }

    // The first character decides the kind. A point counts as a number only with a digit after it,
    // so ".5" is a number but the point in "a.b" is a sign. Each branch moves m_at forward or
    // raises, which is what lets the loop in read() end.
    Token next()
    {
        const QChar c = m_text.at(m_at);
        if (c == u'\'')
            return string();
        if (c == u'"')
            return quotedName();
        if (c == u'[')
            return bracketName();
        if (IsDigit(c) || (c == u'.' && IsDigit(at(m_at + 1))))
            return number();
        if (IsNameStart(c))
            return word();
        return sign();
    }

    Token string()
    {
        const qsizetype start = m_at;
        if (quoteFollowsWord())
            Refuse(kQuoteAfterWord, start);
        // Applies across blanks and comments as well: 'a' 'b' is refused, while 'a''b' is one
        // string, since quotedEnd takes the doubled quote as part of it.
        if (m_previous == TokenKind::String)
            Refuse(kTwoStrings, start);
        const qsizetype end = quotedEnd(u'\'', kOpenString);
        return {TokenKind::String, m_text.mid(start, end - start)};
    }

    Token quotedName()
    {
        const qsizetype start = m_at;
        if (quoteFollowsWord())
            Refuse(kQuoteAfterWord, start);
        const qsizetype end = quotedEnd(u'"', kOpenName);
        // Only this copy loses its quotes and doubling, to be measured by requireName: "a""b" is
        // checked as a"b. The token keeps the text as written.
        QString name = m_text.mid(start + 1, end - start - 2);
        name.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        requireName(name, start);
        return {TokenKind::Name, m_text.mid(start, end - start)};
    }

    // The file engine ends a bracketed name at the first "]", with no way to write one inside.
    Token bracketName()
    {
        const qsizetype start = m_at;
        const qsizetype close = m_text.indexOf(u']', start + 1);
        if (close < 0)
            Refuse(kOpenName, start);
        const QString name = m_text.mid(start + 1, close - start - 1);
        // quotedEnd, which refuses NUL for the other quoted forms, is not used here, so the check
        // is made separately. The index is within the name, and start + 1 turns it into a position
        // in the text.
        const qsizetype nul = name.indexOf(QChar(0));
        if (nul >= 0)
            Refuse(kNul, start + 1 + nul);
        requireName(name, start);
        m_at = close + 1;
        return {TokenKind::Name, m_text.mid(start, m_at - start)};
    }

    void requireName(const QString &name, qsizetype start) const
    {
        if (name.isEmpty())
            Refuse(kEmptyName, start);
        // The bound is in UTF-8 bytes, not characters: a name in Arabic letters, two bytes each,
        // reaches it with half as many characters as an ASCII one.
        if (name.toUtf8().size() > kMaxSqlNameBytes)
            Refuse(kLongName, start);
    }

    // The end (exclusive) of a run opened by `quote` at m_at, where a doubled quote stands for
    // itself; moves past it.
    qsizetype quotedEnd(QChar quote, const Reason &open)
    {
        const qsizetype start = m_at;
        for (qsizetype i = start + 1; i < m_text.size(); ++i) {
            const QChar c = m_text.at(i);
            if (c == QChar(0))
                Refuse(kNul, i);
            if (c != quote)
                continue;
            // In 'it''s' the quote at index 3 is followed by another, so both are passed over and
            // the run ends at index 6, leaving m_at at 7. A backslash has no special meaning here.
            if (at(i + 1) == quote) {
                ++i;
                continue;
            }
            m_at = i + 1;
            return m_at;
        }
        Refuse(open, start);
    }

    Token word()
    {
        const qsizetype start = m_at;
        while (m_at < m_text.size() && IsNameChar(m_text.at(m_at)))
            ++m_at;
        const QString text = m_text.mid(start, m_at - start);
        // Runs for keywords as well. The word has at least one character here, so only the length
        // can be refused.
        requireName(text, start);
        return {TokenKind::Word, text};
    }

    // Digits, a point and digits, an exponent. The engines differ on what may follow a number
    // at once (the server engine of this version reads 0x1F as 0 named x1F), so nothing may.
    Token number()
    {
        const qsizetype start = m_at;
        const auto digits = [&] {
            while (IsDigit(at(m_at)))
                ++m_at;
        };
        digits();
        if (at(m_at) == u'.') {
            ++m_at;
            digits();
        }
        // The exponent is taken only if a digit follows, directly or after "+" or "-". The step of
        // 2 passes the "e" and the sign or first digit, and digits() takes the rest. In "1e" the
        // "e" stays behind and is refused below.
        if ((at(m_at) == u'e' || at(m_at) == u'E')
            && (IsDigit(at(m_at + 1)) || ((at(m_at + 1) == u'+' || at(m_at + 1) == u'-') && IsDigit(at(m_at + 2))))) {
            m_at += 2;
            digits();
        }
        // Also catches a second point: "1.2.3" stops after "1.2" and is refused at the next ".".
        // At the end of the text this is the null character, which passes.
        const QChar after = at(m_at);
        if (IsNameChar(after) || after == u'.' || after == u'$')
            Refuse(kNumberRunOn, m_at);
        return {TokenKind::Number, m_text.mid(start, m_at - start)};
    }

    Token sign()
    {
        const QChar c = m_text.at(m_at);
        if (c == QChar(0))
            Refuse(kNul, m_at);
        if (c == u'$')
            Refuse(kDollar, m_at);
        // At the last character this holds just one character and so matches no refused pair.
        const QString pair = m_text.mid(m_at, 2);
        if (RefusedPairs().contains(pair))
            RefuseSign(pair, m_at);
        for (const QString &accepted : AcceptedSigns()) {
            if (QStringView(m_text).mid(m_at).startsWith(accepted)) {
                m_at += accepted.size();
                return {TokenKind::Sign, accepted};
            }
        }
        // Printable ASCII signs such as "?" or "@" are named as they are; everything else is
        // reported with its code.
        if (c.isPrint() && c.unicode() < 0x80 && !c.isLetterOrNumber())
            RefuseSign(c, m_at);
        RefuseCharacter(c, m_at);
    }

    const QString &m_text;
    qsizetype m_at = 0;
    // True at the start of the text and when a blank or comment was skipped since the last token.
    bool m_gap = true;
    std::optional<TokenKind> m_previous;
    QString m_previousSign;
    QList<qsizetype> m_starts;
};

// A client's statement reads or writes rows: whatever else an engine runs (VACUUM, ANALYZE,
// REINDEX, CLUSTER, COPY, SET, EXPLAIN, CALL, DO, LOCK, ...) is refused on both engines, whoever
// sends it. The statement starts at the position.
void RequireRowStatement(const QList<Token> &tokens, qsizetype position)
{
    static const QStringList kinds{QStringLiteral("SELECT"), QStringLiteral("WITH"),   QStringLiteral("VALUES"),
                                   QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")};
    // Expects a list that is not empty; callers pass over empty ones first. The kind is compared
    // too, so a quoted "SELECT" or a leading "(" is refused.
    const Token &first = tokens.first();
    if (first.kind != TokenKind::Word || !kinds.contains(first.text, Qt::CaseInsensitive))
        throw Exception(SvrText(TSvrText::SqlOnlyReadsAndRowWrites, first.text, position + 1));
}

QString Written(const QList<Token> &tokens)
{
    QStringList texts;
    texts.reserve(tokens.size());
    for (const Token &token : tokens)
        texts.append(token.text);
    // The blank keeps neighbouring signs apart: "- -1" becomes "- - 1", where joining without one
    // would produce "--" and start a comment.
    return texts.join(u' ');
}

// Requires an unquoted word, so a quoted name spelled like a keyword is not taken for the keyword.
bool IsWordOf(const Token &token, const char *word)
{
    return token.kind == TokenKind::Word && token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool IsSignOf(const Token &token, const char *sign)
{
    return token.kind == TokenKind::Sign && token.text == QLatin1String(sign);
}

// The reading of a statement that finds no rows (ClientStatementFindsNoRows): each step takes what
// it reads at m_at and answers whether it was there.
class NoRowsReader
{
public:
    explicit NoRowsReader(const QList<Token> &tokens) : m_tokens(tokens) {}

    // True for the form SELECT columns FROM one name WHERE condition, where the condition consists
    // of constants and comes out false, as in SELECT a FROM t WHERE 1 = 0. False also means "not
    // recognised": WHERE id = 0 gives false, because id is no constant.
    bool read()
    {
        if (!word("SELECT"))
            return false;
        if (!word("DISTINCT"))
            word("ALL");
        do {
            if (!column())
                return false;
        } while (sign(","));
        if (!word("FROM") || !name())
            return false;
        alias();
        if (!word("WHERE"))
            return false;
        const std::optional<bool> condition = disjunction();
        // All tokens must be used up: after WHERE 1 = 0 a UNION could still bring rows, so
        // anything left over gives false.
        return condition && !*condition && m_at == m_tokens.size();
    }

private:
    const Token *at() const { return m_at < m_tokens.size() ? &m_tokens.at(m_at) : nullptr; }

    bool word(const char *text)
    {
        if (!at() || !IsWordOf(*at(), text))
            return false;
        ++m_at;
        return true;
    }

    bool sign(const char *text)
    {
        if (!at() || !IsSignOf(*at(), text))
            return false;
        ++m_at;
        return true;
    }

    // A name that is not one of the words this reading stops at.
    bool name()
    {
        const Token *token = at();
        if (!token || (token->kind != TokenKind::Word && token->kind != TokenKind::Name))
            return false;
        // Without this check "SELECT a FROM t" would take FROM as the alias of a, and the FROM
        // step would then fail.
        for (const char *keyword : {"SELECT", "DISTINCT", "ALL", "AS", "FROM", "WHERE", "NOT", "AND", "OR"}) {
            if (IsWordOf(*token, keyword))
                return false;
        }
        ++m_at;
        return true;
    }

    void alias()
    {
        // An alias may be missing. AS without a name after it is given back, so the caller's next
        // step meets the AS and fails. After "AS x" m_at has moved, so the second branch does not
        // take another name.
        const qsizetype start = m_at;
        if (word("AS") && !name())
            m_at = start;
        else if (m_at == start)
            name();
    }

    // Accepts "*", "a", "t.a" and "t.*", the names with an optional alias. A call such as COUNT(*)
    // stops at its "(" and the statement is not recognised, which matters because an aggregate
    // returns a row even when WHERE matches none.
    bool column()
    {
        if (sign("*"))
            return true;
        if (!name())
            return false;
        if (sign(".") && !sign("*") && !name())
            return false;
        alias();
        return true;
    }

    // OR binds loosest, then AND, then NOT, one method for each level. An empty result means the
    // condition could not be read, and it spreads upwards: TRUE OR x is empty, not true. The right
    // side is read even when the left one settles the value, because m_at has to move past it.
    std::optional<bool> disjunction()
    {
        std::optional<bool> value = conjunction();
        while (value && word("OR")) {
            const std::optional<bool> next = conjunction();
            value = next ? std::optional<bool>(*value || *next) : std::nullopt;
        }
        return value;
    }

    std::optional<bool> conjunction()
    {
        std::optional<bool> value = negation();
        while (value && word("AND")) {
            const std::optional<bool> next = negation();
            value = next ? std::optional<bool>(*value && *next) : std::nullopt;
        }
        return value;
    }

    // Applies to a whole comparison: NOT 1 = 0 is NOT (1 = 0), so true. The recursion allows NOT
    // NOT.
    std::optional<bool> negation()
    {
        if (word("NOT")) {
            const std::optional<bool> value = negation();
            return value ? std::optional<bool>(!*value) : std::nullopt;
        }
        return primary();
    }

    std::optional<bool> primary()
    {
        if (sign("(")) {
            const std::optional<bool> value = disjunction();
            return value && sign(")") ? value : std::nullopt;
        }
        if (word("TRUE"))
            return true;
        if (word("FALSE"))
            return false;
        const std::optional<qint64> left = wholeNumber();
        // Any sign is let through here, and Compared gives no value for one that is not a
        // comparison, so "1 + 1" makes the condition unreadable.
        if (!left || !at() || at()->kind != TokenKind::Sign)
            return std::nullopt;
        const QString op = at()->text;
        ++m_at;
        const std::optional<qint64> right = wholeNumber();
        if (!right)
            return std::nullopt;
        return Compared(*left, op, *right);
    }

    // Digits alone, few enough that both engines and this reading hold them exactly.
    std::optional<qint64> wholeNumber()
    {
        // At most nine digits, so the largest value is 999999999, which fits 32 bits. "1.0" and
        // "1e3" are numbers too but fail the digits test.
        const Token *token = at();
        if (!token || token->kind != TokenKind::Number || token->text.size() > 9
            || !std::all_of(token->text.cbegin(), token->text.cend(), IsDigit))
            return std::nullopt;
        ++m_at;
        return token->text.toLongLong();
    }

    static std::optional<bool> Compared(qint64 left, const QString &op, qint64 right)
    {
        if (op == u'=')
            return left == right;
        if (op == QLatin1String("<>") || op == QLatin1String("!="))
            return left != right;
        if (op == u'<')
            return left < right;
        if (op == u'>')
            return left > right;
        if (op == QLatin1String("<="))
            return left <= right;
        if (op == QLatin1String(">="))
            return left >= right;
        return std::nullopt;
    }

    const QList<Token> &m_tokens;
    qsizetype m_at = 0;
};

} // namespace

bool ClientStatementFindsNoRows(const QList<TClientSqlToken> &tokens)
{
    return NoRowsReader(tokens).read();
}

bool ClientStatementFindsNoRows(const QString &text)
{
    try {
        return ClientStatementFindsNoRows(ReadClientStatementTokens(text));
    } catch (const Exception &) {
        // Text that is refused, holds no statement or holds several counts as not recognised; the
        // refusal is not passed on to the caller.
        return false;
    }
}

QStringList ReadClientSql(const QString &text)
{
    QStringList statements;
    Reader reader(text);
    // The whole text is read before the first statement is checked, and any refusal raises, so a
    // caller gets all statements or none. Empty text, or semicolons alone, gives an empty list.
    const QList<QList<Token>> read = reader.read();
    for (qsizetype i = 0; i < read.size(); ++i) {
        if (read.at(i).isEmpty())
            continue;
        // Indexed by the list's place in read, empty lists included, because starts() counts those
        // as well.
        RequireRowStatement(read.at(i), i == 0 ? 0 : reader.starts().at(i - 1));
        statements.append(Written(read.at(i)));
    }
    return statements;
}

QList<TClientSqlToken> ReadClientStatementTokens(const QString &text)
{
    Reader reader(text);
    QList<Token> statement;
    qsizetype start = 0;
    const QList<QList<Token>> read = reader.read();
    for (qsizetype i = 0; i < read.size(); ++i) {
        if (read.at(i).isEmpty())
            continue;
        // Only a second list with tokens in it is refused: "SELECT 1;" passes, "SELECT 1; SELECT
        // 2" does not.
        if (!statement.isEmpty())
            Refuse(kMoreStatements, reader.starts().at(i - 1));
        statement = read.at(i);
        start = i == 0 ? 0 : reader.starts().at(i - 1);
    }
    if (statement.isEmpty())
        Refuse(kNoStatement, 0);
    RequireRowStatement(statement, start);
    return statement;
}

QString ReadClientStatement(const QString &text)
{
    return Written(ReadClientStatementTokens(text));
}

// For a fragment of a statement: the first word is not checked, and an empty text gives an empty
// result. A ";" is refused even at the very end; the first start less 1 is the position of that
// sign.
QString ReadClientSqlPart(const QString &text)
{
    Reader reader(text);
    const QList<QList<Token>> read = reader.read();
    if (read.size() > 1)
        RefuseSign(QStringLiteral(";"), reader.starts().first() - 1);
    return Written(read.first());
}
