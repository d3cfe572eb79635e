/*
 * Sends a server call as a JSON array of positional parameters and returns the answer as another
 * array, with any streams either carried whole as Base64 text or left to the connection.
 */
#include "client/DSAdminClient.h"

#include "core/Exception.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcStream.h"

#include <QIODevice>

QJsonArray TServerMethodCaller::CallWithDevices(const QString &method, QJsonArray params, const TRpcDevices &devices)
{
    // Each key is a parameter position where Exchange has already appended a null, so this fills
    // placeholders and shifts nothing.
    for (auto it = devices.Uploads.cbegin(); it != devices.Uploads.cend(); ++it)
        params[it.key()] = QString::fromLatin1(it.value()->readAll().toBase64());
    QJsonArray answer = Call(method, params);
    for (auto it = devices.Downloads.cbegin(); it != devices.Downloads.cend(); ++it) {
        // A null here leaves the device untouched, and InvokeDownload then returns -1.
        if (answer.at(it.key()).isNull())
            continue;
        rpc::TBase64Writer writer(*it.value());
        writer.write(answer.at(it.key()).toString());
        answer[it.key()] = writer.finish();
    }
    return answer;
}

QJsonArray TRpcMethodCaller::Call(const QString &method, const QJsonArray &params)
{
    return m_connection.call(method, params);
}

QJsonArray TRpcMethodCaller::CallWithDevices(const QString &method, QJsonArray params, const TRpcDevices &devices)
{
    return m_connection.call(method, params, {}, devices);
}

TDSAdminClient::TDSAdminClient(TServerMethodCaller &caller, QString className)
    : m_caller(caller),
      m_className(std::move(className))
{}

void TDSAdminClient::CheckAnswerSize(const QJsonArray &answer, int expected, const QString &method)
{
    // Surplus values pass. A method with two out arguments needs three values, the result
    // included.
    if (answer.size() < expected) {
        throw Exception(
            QStringLiteral("The answer of %1 has %2 values, not %3").arg(method).arg(answer.size()).arg(expected));
    }
}
