/*
 * Cuts SQL text into segments in one pass from left to right, and strips or splits scripts by
 * those segments. Scanner looks for an opener at each position it reaches; what opens nothing
 * gathers as code until the next segment or the end of the text flushes it. StripSqlComments()
 * leaves segments out, while SplitSqlStatements() feeds them to a StatementCollector, which looks
 * for ";" in code alone. The helpers at the end quote, check and assemble text without the
 * scanner.
 */
#include "db/SqlText.h"

namespace {

// A digit cannot start a tag, so "$1$" opens nothing and a parameter such as $1 stays code.
bool IsTagStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool IsTagChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// A character that may continue a name; "$" too, because the server engine allows it in names
// (so "a$b$" is a name, not the start of a dollar body).
bool IsNameChar(QChar c)
{
    return IsTagChar(c) || c == u'$';
}

// The end (exclusive) of a run opened at `start` and closed by `close`, where a doubled `close`
// stands for itself.
qsizetype DoubledQuoteEnd(const QString &sql, qsizetype start, QChar close, bool &closed)
{
    for (qsizetype i = start + 1; i < sql.size(); ++i) {
        if (sql.at(i) != close)
            continue;
        // In 'a''b' the pair at 2 and 3 is skipped and the quote at 5 closes, giving 6; a
        // backslash has no special meaning.
        if (i + 1 < sql.size() && sql.at(i + 1) == close) {
            ++i;
            continue;
        }
        closed = true;
        return i + 1;
    }
    closed = false;
    return sql.size();
}

// Stops before the break, which stays in the code that follows and so outlives a stripped comment.
qsizetype LineEnd(const QString &sql, qsizetype start)
{
    qsizetype i = start;
    while (i < sql.size() && sql.at(i) != u'\n' && sql.at(i) != u'\r')
        ++i;
    return i;
}

// The dollar-quote opener at `start` ("$$" or "$tag$"), or empty when there is none.
QString DollarTagAt(const QString &sql, qsizetype start)
{
    if (start > 0 && IsNameChar(sql.at(start - 1)))
        return QString();
    qsizetype i = start + 1;
    if (i < sql.size() && IsTagStart(sql.at(i))) {
        while (i < sql.size() && IsTagChar(sql.at(i)))
            ++i;
    }
    if (i >= sql.size() || sql.at(i) != u'$')
        return QString();
    // Both dollar signs belong to the tag: "$ab$" at 0 has i at 3 and gives four characters.
    return sql.mid(start, i - start + 1);
}

// Segments cover all text before m_codeStart, and the code from there to the current position is
// still pending. Only a reference to the text is kept, so the text must outlive the scanner.
class Scanner
{
public:
    explicit Scanner(const QString &sql) : m_sql(sql) {}

    QList<TSqlSegment> run()
    {
        qsizetype i = 0;
        while (i < m_sql.size())
            i = step(i);
        flushCode(m_sql.size());
        return m_segments;
    }

private:
    // Reads the segment that starts at i (or one character of code); returns where the next starts.
    qsizetype step(qsizetype i)
    {
        const QChar c = m_sql.at(i);
        const QChar next = i + 1 < m_sql.size() ? m_sql.at(i + 1) : QChar();
        if (c == u'\'')
            return addQuoted(TSqlSegmentKind::Literal, i, u'\'');
        if (c == u'"')
            return addQuoted(TSqlSegmentKind::QuotedName, i, u'"');
        if (c == u'[')
            return addQuoted(TSqlSegmentKind::BracketName, i, u']');
        if ((c == u'-' && next == u'-') || (c == u'/' && next == u'/'))
            return add(TSqlSegmentKind::LineComment, i, LineEnd(m_sql, i), true);
        if (c == u'/' && next == u'*') {
            const qsizetype close = m_sql.indexOf(QStringLiteral("*/"), i + 2);
            if (close >= 0)
                return add(TSqlSegmentKind::BlockComment, i, close + 2, true);
            return i + 2; // an unclosed "/*" is plain text
        }
        if (c == u'$') {
            const QString tag = DollarTagAt(m_sql, i);
            if (!tag.isEmpty()) {
                // Only the same tag closes the body, so "$$" inside "$a$...$a$" is content.
                const qsizetype close = m_sql.indexOf(tag, i + tag.size());
                if (close >= 0)
                    return add(TSqlSegmentKind::DollarQuoted, i, close + tag.size(), true);
                return add(TSqlSegmentKind::DollarQuoted, i, m_sql.size(), false);
            }
        }
        return i + 1;
    }

    qsizetype addQuoted(TSqlSegmentKind kind, qsizetype start, QChar close)
    {
        bool closed = false;
        const qsizetype end = DoubledQuoteEnd(m_sql, start, close, closed);
        return add(kind, start, end, closed);
    }

    qsizetype add(TSqlSegmentKind kind, qsizetype start, qsizetype end, bool closed)
    {
        // Pending code goes in first to keep the segments in text order: "a'b'c" gives code 0 to
        // 1, the literal 1 to 4 and, at the end, code 4 to 5.
        flushCode(start);
        m_segments.append(TSqlSegment{kind, start, end - start, closed});
        m_codeStart = end;
        return end;
    }

    void flushCode(qsizetype end)
    {
        if (end > m_codeStart)
            m_segments.append(TSqlSegment{TSqlSegmentKind::Code, m_codeStart, end - m_codeStart, true});
        m_codeStart = end;
    }

    const QString &m_sql;
    QList<TSqlSegment> m_segments;
    qsizetype m_codeStart = 0;
};

bool IsStrippedComment(const QString &sql, const TSqlSegment &segment)
{
    if (segment.kind == TSqlSegmentKind::BlockComment)
        return true;
    // The first character tells "//" from "--", which stays in the script.
    return segment.kind == TSqlSegmentKind::LineComment && sql.at(segment.start) == u'/';
}

bool IsComment(TSqlSegmentKind kind)
{
    return kind == TSqlSegmentKind::LineComment || kind == TSqlSegmentKind::BlockComment;
}

// Collects statements: the text of each, and whether anything but blanks and comments is in it.
class StatementCollector
{
public:
    void append(const QString &sql, const TSqlSegment &segment)
    {
        const QStringView text = QStringView(sql).mid(segment.start, segment.length);
        if (segment.kind != TSqlSegmentKind::Code) {
            m_current += text;
            // A comment stays in the statement's text but does not make it one, so "a; -- note"
            // gives just "a".
            m_hasContent = m_hasContent || !IsComment(segment.kind);
            return;
        }
        for (const QChar c : text) {
            if (c == u';') {
                flush();
                continue;
            }
            m_current += c;
            m_hasContent = m_hasContent || !c.isSpace();
        }
    }

    QStringList finish()
    {
        flush();
        return m_statements;
    }

private:
    void flush()
    {
        // Runs of ";" leave no empty statements: "a;;b" gives "a" and "b".
        if (m_hasContent)
            m_statements.append(m_current.trimmed());
        m_current.clear();
        m_hasContent = false;
    }

    QStringList m_statements;
    QString m_current;
    bool m_hasContent = false;
};

} // namespace

QList<TSqlSegment> ScanSql(const QString &sql)
{
    return Scanner(sql).run();
}

QString StripSqlComments(const QString &script)
{
    QString result;
    result.reserve(script.size());
    for (const TSqlSegment &segment : ScanSql(script)) {
        if (!IsStrippedComment(script, segment))
            result += QStringView(script).mid(segment.start, segment.length);
        else if (segment.kind == TSqlSegmentKind::BlockComment)
            result += u' ';
    }
    return result;
}

QStringList SplitSqlStatements(const QString &script)
{
    StatementCollector collector;
    for (const TSqlSegment &segment : ScanSql(script))
        collector.append(script, segment);
    return collector.finish();
}

QString SqlQuoteText(const QString &text)
{
    QString quoted = text;
    // Doubled before the outer quotes go on, which must stay single: it's becomes 'it''s'.
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

QString SqlQuoteName(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString SqlNameWithoutBrackets(const QString &name)
{
    const QString trimmed = name.trimmed();
    // "[]" passes this test and gives an empty name, which IsSqlIdentifier() refuses. Blanks
    // inside the brackets are kept.
    if (trimmed.size() < 2 || !trimmed.startsWith(u'[') || !trimmed.endsWith(u']'))
        return trimmed;
    QString inner = trimmed.mid(1, trimmed.size() - 2);
    inner.replace(QStringLiteral("]]"), QStringLiteral("]"));
    return inner;
}

bool IsSqlIdentifier(const QString &text)
{
    const QString name = SqlNameWithoutBrackets(text);
    if (name.isEmpty())
        return false;
    // The brackets are off by now, so "[Unit_1]" passes, while "[Unit Name]" fails on its blank
    // and "a.b" on its dot.
    for (const QChar c : name) {
        if (!c.isLetterOrNumber() && c != u'_')
            return false;
    }
    return true;
}

QString SelectText(const QString &expression, const QString &table, const QString &condition)
{
    // The parts go in as given, so quoting is up to the caller. The parentheses keep "a Or b" one
    // condition if more is appended with And.
    QString sql = QStringLiteral("Select ") + expression + QStringLiteral(" From ") + table;
    if (!condition.trimmed().isEmpty())
        sql += QStringLiteral(" Where (") + condition + u')';
    return sql;
}
