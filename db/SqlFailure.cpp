#include "db/SqlFailure.h"

#include "core/Common_Types_Services.h"

#include <QRegularExpression>
#include <QStringList>

#include <atomic>

namespace {

// One sentence each, and what tells it: PostgreSQL's SQLSTATEs (a code of two characters is a
// class: every code that starts with it), SQLite's words (found anywhere in its message) and its
// primary result codes. A failure takes the first row that names its exact SQLSTATE, else its
// class; on SQLite the first row whose words it says, else its code. A failure no row names is
// told the last sentence, which sends the reader to the daily log.
struct TFailureRow
{
    TSvrText text;
    const char *sqlStates; // separated by spaces
    const char *sqliteWords; // separated by "|"
    const char *sqliteCodes; // separated by spaces
};

const TFailureRow kRows[] = {
    {TSvrText::SqlFailedUnknownName, "42P01 42703 42883 42704 3F000 3D000",
     "no such table|no such column|no such function|no such collation|no such module|has no column named|"
     "unknown database",
     ""},
    {TSvrText::SqlFailedNotAllowed, "42501", "not authorized|access to ", "23"},
    {TSvrText::SqlFailedTextTooLong, "22001", "", ""},
    {TSvrText::SqlFailedWrongValue, "42804 42846 22", "datatype mismatch|string or blob too big", "18 20"},
    {TSvrText::SqlFailedNotValid, "42 0A", "syntax error|incomplete input|unrecognized token|ambiguous column name",
     "1 25"},
    {TSvrText::SqlFailedUniqueValue, "23505", "UNIQUE constraint failed|PRIMARY KEY must be unique", ""},
    {TSvrText::SqlFailedRequiredValue, "23502", "NOT NULL constraint failed", ""},
    {TSvrText::SqlFailedLinkedValue, "23503", "FOREIGN KEY constraint failed", ""},
    {TSvrText::SqlFailedRuleOfValues, "23", "CHECK constraint failed", "19"},
    {TSvrText::SqlFailedBusy, "40 55P03", "database is locked|database table is locked", "5 6"},
};

QStringList Items(const char *list, QChar separator)
{
    return QString::fromLatin1(list).split(separator, Qt::SkipEmptyParts);
}

bool ListHas(const char *list, QStringView value, QChar separator)
{
    return Items(list, separator).contains(value);
}

void WriteDailyLog(const QString &line)
{
    WriteLogLine(line);
}

std::atomic<void (*)(const QString &)> g_failureLog{&WriteDailyLog};

// The statement as the log may show it: a password written into it (a role's, PASSWORD '...') is
// masked; the log's writer masks the values of password columns.
QString LoggedStatement(const QString &statement)
{
    static const QRegularExpression password(QStringLiteral("(PASSWORD\\s*)'(?:[^']|'')*'"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString text = statement;
    return text.replace(password, QStringLiteral("\\1'***'"));
}

} // namespace

TSvrText PostgresFailureText(QStringView sqlState)
{
    for (const TFailureRow &row : kRows) {
        if (ListHas(row.sqlStates, sqlState, u' '))
            return row.text;
    }
    for (const TFailureRow &row : kRows) {
        if (sqlState.size() >= 2 && ListHas(row.sqlStates, sqlState.left(2), u' '))
            return row.text;
    }
    return TSvrText::SqlFailedOther;
}

TSvrText SqliteFailureText(int resultCode, QStringView message)
{
    for (const TFailureRow &row : kRows) {
        for (const QString &words : Items(row.sqliteWords, u'|')) {
            if (message.contains(words, Qt::CaseInsensitive))
                return row.text;
        }
    }
    const QString primary = QString::number(resultCode & 0xff);
    for (const TFailureRow &row : kRows) {
        if (ListHas(row.sqliteCodes, primary, u' '))
            return row.text;
    }
    return TSvrText::SqlFailedOther;
}

TSvrText EngineFailureText(DbEngine engine, const QString &nativeCode, QStringView message)
{
    if (engine == DbEngine::Sqlite) {
        bool number = false;
        const int code = nativeCode.toInt(&number);
        return SqliteFailureText(number ? code : 0, message);
    }
    return PostgresFailureText(nativeCode);
}

namespace {

// The sentence a client reads. A text too long for its field names the field's length, which the
// engine's words give as the type's ("character varying(50)"); without it, the wrong value's.
QString ClientFailureText(TSvrText text, const QString &engineText)
{
    if (text != TSvrText::SqlFailedTextTooLong)
        return SvrText(text);
    static const QRegularExpression length(QStringLiteral("\\((\\d{1,9})\\)"));
    const QRegularExpressionMatch match = length.match(engineText);
    return match.hasMatch() ? SvrText(text, match.captured(1)) : SvrText(TSvrText::SqlFailedWrongValue);
}

} // namespace

void RaiseEngineFailure(TSvrText text, const QString &engineText, const QString &statement)
{
    g_failureLog.load()(engineText + u':' + LoggedStatement(statement));
    throw EDbEngineFailure(ClientFailureText(text, engineText), engineText);
}

void RaiseOpenFailure(const QString &database, const QString &engineText)
{
    g_failureLog.load()(QStringLiteral("Cannot open the database ") + database + QStringLiteral(": ") + engineText);
    throw EDbEngineFailure(SvrText(TSvrText::CannotOpenTheDatabase, database), engineText);
}

QString EngineWordsOf(const std::exception &error)
{
    if (const auto *failure = dynamic_cast<const EDbEngineFailure *>(&error))
        return failure->engineText();
    return ErrorText(error);
}

void SetDbFailureLog(void (*write)(const QString &line))
{
    g_failureLog.store(write ? write : &WriteDailyLog);
}
