#include "client/DSAdminClient.h"

#include "core/Exception.h"
#include "rpc/RpcConnection.h"

QJsonArray TRpcMethodCaller::Call(const QString &method, const QJsonArray &params)
{
    return m_connection.call(method, params);
}

TDSAdminClient::TDSAdminClient(TServerMethodCaller &caller, QString className)
    : m_caller(caller), m_className(std::move(className))
{
}

void TDSAdminClient::CheckAnswerSize(const QJsonArray &answer, int expected, const QString &method)
{
    if (answer.size() < expected) {
        throw Exception(QStringLiteral("The answer of %1 has %2 values, not %3")
                            .arg(method)
                            .arg(answer.size())
                            .arg(expected));
    }
}
