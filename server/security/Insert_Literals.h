#pragma once

// Whether a client's insert gives columns only literal values: a value the engine computes (a
// function such as random() or now(), a subquery, CASE, arithmetic, a comparison) may come out
// otherwise when the statement runs than when the server tried it, and the two engines may
// compute it differently. The statement is read by the client-statement reader
// (db/ClientSql.h); a text that reader refuses has none of the forms below.

#include <QString>
#include <QStringList>

#include <optional>

// True when the statement is "INSERT [OR ...] INTO <table> (<columns>) VALUES (<values>)[, ...]"
// and each of the columns named here (letter case ignored) that it names has, in every row, a
// number (with an optional sign), a quoted text or NULL; a column it does not name keeps its
// default. False for any other form (no column list, INSERT ... SELECT, DEFAULT VALUES) and for
// a computed value in one of the columns.
bool InsertGivesLiterals(const QString &statement, const QStringList &columns);

// InsertGivesLiterals, with no value of those columns below 0 (a negative number, or a text that
// reads as one).
bool InsertGivesLiteralsNotBelowZero(const QString &statement, const QStringList &columns);

// The values the statement gives the column (letter case ignored), each a literal: a quoted text
// without its quotes, a number as written, NULL as a null text. For "INSERT ... (<columns>)
// VALUES ..." one per row, for "UPDATE <table> SET <column> = <value>, ... [WHERE ...]" the one
// value; empty when the statement does not name the column. Nothing for any other form and for a
// value that is not a literal.
std::optional<QStringList> LiteralTextsGiven(const QString &statement, const QString &column);
