/*
 * Turns typed filter texts into the Where clause of a list's SQL. Each filter becomes a bracketed
 * part or an empty string, JoinConditions drops the empty ones, and WhereClause and FilteredSql
 * put the rest behind the query. Column names and glue go in exactly as the caller gives them;
 * only the typed values are parsed or quoted.
 */
#include "client/master/Master_Rules.h"

#include "client/Server_Calls.h"

bool CompleteNames(QString &nameA, QString &nameE)
{
    // Only a zero-length name counts as missing; one made of spaces is kept as a name.
    if (nameA.isEmpty() && nameE.isEmpty())
        return false;
    if (nameA.isEmpty())
        nameA = nameE;
    if (nameE.isEmpty())
        nameE = nameA;
    return true;
}

int CodeFilterValue(const QString &text)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return 0;
    for (const QChar c : digits) {
        // Checked by hand because toInt also takes a sign: "-5" gives 0 here, and so does "1 2".
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const int value = digits.toInt(&ok);
    // Digits alone can still overflow an int: "99999999999" gives 0, while "007" gives 7.
    return ok ? value : 0;
}

QString CodeFilterPart(const QString &column, const QString &text)
{
    const int value = CodeFilterValue(text);
    if (value == 0)
        return QString();
    return QStringLiteral("(") + column + QStringLiteral("=") + QString::number(value) + QStringLiteral(")");
}

QString LikeLiteral(const QString &text)
{
    QString pattern = text;
    pattern.replace(QLatin1Char('*'), QLatin1Char('%'));
    return SqlQuoted(pattern);
}

QString LikeFilterPart(const QString &column, const QString &text)
{
    // Trimming serves the blank test only. Spaces in a text that is not blank stay in the pattern,
    // so " ab*" searches for " ab%".
    if (text.trimmed().isEmpty())
        return QString();
    return QStringLiteral("(") + column + QStringLiteral(" like ") + LikeLiteral(text) + QStringLiteral(")");
}

QString JoinConditions(const QStringList &parts, const QString &glue)
{
    QString condition;
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        // Glue goes in only once something stands before it: "(A=1)", "" and "(B=2)" give
        // "(A=1)And(B=2)". The brackets keep the words apart, as the default glue has no spaces.
        if (!condition.isEmpty())
            condition += glue;
        condition += part;
    }
    return condition;
}

QString WhereClause(const QString &condition)
{
    if (condition.isEmpty())
        return QStringLiteral(" Where 1=1");
    return QStringLiteral(" Where ") + condition;
}

QString FilteredSql(const QString &sql, const QStringList &parts, const QString &glue)
{
    return sql + WhereClause(JoinConditions(parts, glue));
}
