/*
 * Translates the engines to and from their stored words and numbers, and checks database names
 * against the rules of both engines.
 */
#include "db/DbEngine.h"

#include "core/Common_Types_Services.h"
#include "core/Server_Texts.h"

namespace {

bool HasForbiddenChar(const QString &name)
{
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

} // namespace

QString DbEngineName(DbEngine engine)
{
    return engine == DbEngine::Postgres ? QStringLiteral("SQLServer") : QStringLiteral("Access");
}

DbEngine DbEngineFromName(const QString &name, bool *ok)
{
    const bool server = name.compare(u"SQLServer", Qt::CaseInsensitive) == 0;
    const bool file = name.compare(u"Access", Qt::CaseInsensitive) == 0;
    if (ok)
        *ok = server || file;
    // An unknown word also gives Sqlite, so only ok tells it from "Access".
    return server ? DbEngine::Postgres : DbEngine::Sqlite;
}

DbEngine DbEngineFromNumber(int number, bool *ok)
{
    if (ok)
        *ok = number == 1 || number == 2;
    return number == 2 ? DbEngine::Postgres : DbEngine::Sqlite;
}

QString DatabaseNameError(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return SvrText(TSvrText::TheDatabaseNameIsEmpty);
    // Characters are checked in the name as given, so a trailing line break is refused; the dots
    // are checked trimmed, so " .. " is refused too.
    if (HasForbiddenChar(name) || trimmed == u"." || trimmed == u"..")
        return SvrText(TSvrText::TheDatabaseNameIsNotValid, name);
    // Counts bytes, not characters: an "é" takes two.
    if (name.toUtf8().size() > kMaxSqlNameBytes)
        return SvrText(TSvrText::TheDatabaseNameIsTooLong, name);
    return QString();
}
