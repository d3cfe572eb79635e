#pragma once

// The one reading of a client's SQL text. The server reads the text with a lexer of its own that
// accepts only what the file engine and the server engine read alike, and writes the statements
// the engine runs from that reading: comments dropped, one blank between tokens, each token as
// the client spelt it. The check of a statement and the engine then work on the same text, token
// for token, whichever engine runs it.
//
// Accepted (docs/wire.md, "Client SQL"):
//  - blanks: space, tab, line feed, and carriage return only as part of CR LF;
//  - names: letters, digits and "_" (not starting with a digit; letters of any script), "..."
//    with "" inside, and [...] (without "]" inside); at most kMaxSqlNameBytes (63) bytes;
//  - strings '...' with '' inside (a backslash is an ordinary character); numbers 12, 1.5, .5,
//    1e-3;
//  - the operators and signs || <> != <= >= << >> + - * / % < > = ~ & | ( ) , . ;
//  - comments "--" up to the line end and "/* */" without "/*" inside; both are dropped.
// Refused, with the reason and the position: everything else, among which dollar quoting and
// "$1", a quote right after a name, a number or "&" (E'', U&'', B'', X'', N'', U&""), a number
// run into a letter (0x1F), two strings in a row, a nested or unterminated block comment, an
// unterminated string or name, a carriage return without a line feed outside a string, NUL,
// "//", "==", "->", "::", "?", ":", "@", "#", "^", "!", "`", "\", "{", "}", "[" and "]" outside a
// name, and other characters outside strings and names that are not letters or digits.

#include <QList>
#include <QString>
#include <QStringList>

enum class TClientSqlTokenKind {
    Word, // a keyword or an unquoted name
    Number,
    String, // '...', with its quotes
    Name, // "quoted" or [bracketed], with its quotes or brackets
    Sign, // an operator or a sign of punctuation
};

// A token of a statement as the client spelt it.
struct TClientSqlToken
{
    TClientSqlTokenKind kind;
    QString text;
};

// The statements of the text as the engine runs them, in order; statements with nothing in them
// (blanks, comments, an extra ";") are left out. Raises Exception with the refusal (in the
// language of the reading order) when the text is outside what both engines read alike.
QStringList ReadClientSql(const QString &text);

// The one statement of the text (see ReadClientSql); raises Exception for more than one.
QString ReadClientStatement(const QString &text);
// The tokens of that one statement, without ";" (ReadClientStatement writes them joined by one
// blank); raises Exception as it does.
QList<TClientSqlToken> ReadClientStatementTokens(const QString &text);

// Whether the statement (its tokens as ReadClientStatementTokens gives them) finds no rows whatever
// the tables hold, in a way the engine sees before it reads any: one SELECT of one table's columns
// (names, qualified names, "*" and "name.*", each with or without an alias; DISTINCT or ALL
// before them) whose WHERE is false of itself, built only of whole numbers of up to nine digits
// compared (= <> != < > <= >=), TRUE, FALSE, NOT, AND, OR and parentheses, with nothing after it.
// No function, subquery, join, grouping, literal column or second statement: its answer is its
// columns, and finding them costs the engine little whatever the table holds (a layout's query,
// "Select * From Vouchers Where 1 = 0").
bool ClientStatementFindsNoRows(const QList<TClientSqlToken> &tokens);
// The same for a text; false for one ReadClientStatementTokens refuses.
bool ClientStatementFindsNoRows(const QString &text);

// A client's statement as the server's check read it (the text the engine runs), with what that
// reading found of it: whether it finds no rows whatever the tables hold (ClientStatementFindsNoRows
// of exactly this text).
struct TCheckedClientStatement
{
    QString sql;
    bool findsNoRows = false;
};

// A part of a statement the server completes (a condition, a list of columns): its tokens as the
// engine runs them, without ";". Raises Exception as ReadClientSql does.
QString ReadClientSqlPart(const QString &text);
