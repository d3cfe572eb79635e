#include "support/ServerTestSupport.h"

#include "core/Common_Types_Services.h"
#include "db/DbConnection.h"
#include "db/Schema.h"
#include "server/Server_Schema.h"

#include <QDate>
#include <QFile>

namespace vhtest {

ProgramFolderScope::ProgramFolderScope() : m_previous(AppPaths())
{
    SetAppPaths(AppPathsFor(m_folder.path() + QStringLiteral("/VarnholdSvr")));
}

ProgramFolderScope::~ProgramFolderScope()
{
    SetAppPaths(m_previous);
}

QString ProgramFolderScope::dailyLog() const
{
    return ReadTextFile(DailyLogFileName(QDate::currentDate()));
}

void CreateSettingsTable(TDbConnection &connection)
{
    const TDbTable *settings = DatabaseSchema().table(QStringLiteral("Settings"));
    connection.exec(CreateTableSql(connection.dialect(), *settings));
    for (const QString &sql : CreateIndexSql(*settings))
        connection.exec(sql);
}

QString ReadTextFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace vhtest
