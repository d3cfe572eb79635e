/*
 * Turns a call's {"callback": n} parameter into an object that keeps n, the call's id and its
 * notifier, so that notify() can later address that one function of that one call.
 */
#include "rpc/RpcCallback.h"

#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "rpc/RpcMessage.h"

#include <QJsonArray>
#include <QJsonObject>

#include <climits>

TRpcCallback TRpcCallback::fromParam(const QJsonValue &value, const TRpcCallContext &context)
{
    TRpcCallback callback;
    if (value.isNull())
        return callback;
    const QJsonValue id = value.toObject().value(QStringLiteral("callback"));
    // A missing, non-numeric or fractional number (1.5) becomes -1 here and fails the range test
    // below.
    const qint64 number = id.toInteger(-1);
    if (!value.isObject() || number < 0 || number > INT_MAX)
        throw Exception(SvrText(TSvrText::ExpectedACallback));
    callback.m_id = int(number);
    callback.m_callId = context.CallId;
    callback.m_notify = context.Notify;
    return callback;
}

void TRpcCallback::notify(const QJsonValue &value) const
{
    if (canNotify())
        m_notify(rpc::NotificationJson(rpc::CallbackMethod, QJsonArray{m_callId, m_id, value}));
}
