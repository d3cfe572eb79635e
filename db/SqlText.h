#pragma once

// Reading SQL text the way the engines do: string literals, quoted and [bracketed] names,
// comments and PostgreSQL's dollar-quoted bodies. Every step that edits or cuts a script goes
// through ScanSql, so nothing inside a literal or a comment is ever changed or cut.

#include <QList>
#include <QString>
#include <QStringList>

enum class TSqlSegmentKind {
    Code,
    Literal, // '...' with '' inside
    QuotedName, // "..." with "" inside
    BracketName, // [...] with ]] inside
    LineComment, // "--" or "//" up to the end of the line (the line break is not part of it)
    BlockComment, // /* ... */ (the first "*/" closes it)
    DollarQuoted, // $$...$$ or $tag$...$tag$
};

struct TSqlSegment
{
    TSqlSegmentKind kind = TSqlSegmentKind::Code;
    qsizetype start = 0;
    qsizetype length = 0;
    // False for a literal, name or dollar body that runs to the end of the text unclosed.
    bool closed = true;
};

// The text cut into segments that cover it without gaps. An unclosed "/*" is code, not a comment.
QList<TSqlSegment> ScanSql(const QString &sql);

// Removes "//" line comments (up to the line end) and "/* */" blocks; a block becomes one blank
// so that the words around it stay apart. Literals, names and "--" comments (which both engines
// read themselves) stay as they are; so does an unclosed "/*".
QString StripSqlComments(const QString &script);

// Cuts a script into statements at each ";" outside literals, names and comments. Each statement
// is trimmed; statements with nothing but blanks and comments are dropped.
QStringList SplitSqlStatements(const QString &script);

// The text as an SQL string literal: in single quotes, each single quote doubled. Both engines
// read it the same way (the server engine's sessions keep standard-conforming strings on).
QString SqlQuoteText(const QString &text);

// The name as a quoted identifier: in double quotes, each double quote doubled. Letter case is
// kept, and both engines then match it exactly; the server engine keeps unquoted names in lower
// case, so a name written unquoted elsewhere is quoted in lower case.
QString SqlQuoteName(const QString &name);

// The name without blanks around it and without one enclosing pair of brackets, a "]]" inside
// standing for "]": "[Unit Name]" gives "Unit Name". A name that is not enclosed in brackets
// comes back trimmed and otherwise as it was.
QString SqlNameWithoutBrackets(const QString &name);

// Letters, digits and "_", optionally in one pair of brackets: a table or field name that can go
// into a statement without changing it.
bool IsSqlIdentifier(const QString &text);

// "Select <expression> From <table>", with " Where (<condition>)" when the condition is not
// blank: the one form the lookups, the key reads and the client-text checks build.
QString SelectText(const QString &expression, const QString &table, const QString &condition);
