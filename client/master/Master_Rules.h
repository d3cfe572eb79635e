#pragma once

// The rules every master-data screen shares, as plain functions: the names a record is saved
// with, the condition a list's filter panel builds, and the texts of the two refusals the
// screens show.

#include <QString>
#include <QStringList>

// The refusal of a right and the server's refusal of a delete, in English; LangErrorText gives
// their Arabic twins.
inline const QString MasterNoPermissionText = QStringLiteral("You do not have permission to do this task");
inline const QString MasterInUseText = QStringLiteral(
    "you can not delete this record beacause it has been used by another data.");

// The names a record is posted with: an empty name takes the other one. False (and nothing
// changed) when both are empty: the screen refuses the post with its "name required" text.
bool CompleteNames(QString &nameA, QString &nameE);

// The integer a code filter edit holds: 0 (any) for an empty text, "0", or a text that is not a
// whole number of digits, so that only a parsed number ever reaches the SQL.
int CodeFilterValue(const QString &text);

// One part of a filter condition: "(" + column + "=" + the code + ")" for a code filter holding
// a number other than 0; empty (the filter is not set) otherwise.
QString CodeFilterPart(const QString &column, const QString &text);

// The LIKE pattern of a typed text as an SQL literal: every "*" made "%", in quotes with inner
// quotes doubled (SqlQuoted).
QString LikeLiteral(const QString &text);

// One part of a filter condition: "(" + column + " like " + LikeLiteral(text) + ")"; empty when
// the text is blank.
QString LikeFilterPart(const QString &column, const QString &text);

// The parts that are not empty, in the order given, glued with `glue` ("And" unless a screen
// writes it otherwise) and nothing else between them.
QString JoinConditions(const QStringList &parts, const QString &glue = QStringLiteral("And"));

// " Where " + the condition, or " Where 1=1" when it is empty.
QString WhereClause(const QString &condition);

// The list's SQL with the filter: sql + WhereClause(JoinConditions(parts, glue)).
QString FilteredSql(const QString &sql, const QStringList &parts, const QString &glue = QStringLiteral("And"));
