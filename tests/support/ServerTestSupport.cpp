#include "support/ServerTestSupport.h"

#include "core/Common_Types_Services.h"
#include "db/DbConnection.h"
#include "db/Schema.h"
#include "rpc/RpcDispatcher.h"
#include "rpc/RpcMessage.h"
#include "server/Server_Schema.h"

#include <QDate>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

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

TAnswer CallOn(const TRpcDispatcher &dispatcher, TRpcSession &session, const QString &method,
               const QJsonArray &params)
{
    const QByteArray request = rpc::RequestJson(1, method, params);
    const QByteArray answer = RunOn(session, [&] { return dispatcher.dispatch(session, request, {}); });
    const QJsonObject object = QJsonDocument::fromJson(answer).object();
    TAnswer result;
    if (object.contains(QStringLiteral("error")))
        result.error = object.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
    else
        result.result = object.value(QStringLiteral("result")).toArray();
    return result;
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
