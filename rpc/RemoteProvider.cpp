#include "rpc/RemoteProvider.h"

#include "rpc/RpcConnection.h"

#include <QJsonObject>

TRemoteProvider::TRemoteProvider(TRpcConnection &connection, QString serverClassName)
    : m_connection(connection), m_className(std::move(serverClassName))
{
}

TDataPacket TRemoteProvider::GetRecords(const QString &providerName)
{
    return m_connection.invoke<TDataPacket>(m_className + QStringLiteral(".AS_GetRecords"), providerName);
}

TApplyResult TRemoteProvider::ApplyUpdates(const QString &providerName, const TDelta &delta, int maxErrors)
{
    const QJsonArray result = m_connection.call(m_className + QStringLiteral(".AS_ApplyUpdates"),
                                                QJsonArray{providerName, TRpcValue<TDelta>::toJson(delta), maxErrors});
    if (!result.at(0).isObject())
        throw Exception(QStringLiteral("The answer of %1.AS_ApplyUpdates is not an apply result").arg(m_className));
    return TApplyResult::FromJsonObject(result.at(0).toObject(), delta.Fields);
}
