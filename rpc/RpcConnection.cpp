#include "rpc/RpcConnection.h"

#include "rpc/RpcClientTexts_p.h"
#include "rpc/RpcHttpClient.h"
#include "rpc/RpcTcpClient.h"

#include <QJsonDocument>
#include <QJsonObject>

TRpcConnection::TRpcConnection() = default;

TRpcConnection::TRpcConnection(const TRpcConnectionParams &params) : m_params(params) {}

TRpcConnection::~TRpcConnection()
{
    close();
}

void TRpcConnection::open()
{
    close();
    std::unique_ptr<TRpcClientTransport> transport;
    if (m_params.isHttp())
        transport = std::make_unique<TRpcHttpClient>(m_params);
    else if (m_params.protocol.trimmed().compare(QLatin1String("tcp/ip"), Qt::CaseInsensitive) == 0)
        transport = std::make_unique<TRpcTcpClient>(m_params);
    else
        throw ERpcConnectionError(QStringLiteral("Unknown communication protocol '%1'").arg(m_params.protocol));
    transport->connectToServer();
    m_transport = std::move(transport);
    try {
        const QJsonArray result = call(rpc::LoginMethod, QJsonArray{m_params.user, m_params.password});
        m_sessionId = result.at(0).toString();
    } catch (...) {
        close();
        throw;
    }
}

void TRpcConnection::close()
{
    if (!m_transport)
        return;
    m_transport->close();
    m_transport.reset();
    m_sessionId.clear();
}

QJsonArray TRpcConnection::call(const QString &method, const QJsonArray &params, const QHash<int, Callback> &callbacks)
{
    return fetchLongValues(exchange(method, sendLongValues(params), callbacks));
}

// Sends every parameter longer than a part ahead of the call, part by part, and puts its
// reference in its place.
QJsonArray TRpcConnection::sendLongValues(QJsonArray params)
{
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (!params.at(i).isString())
            continue;
        const QString text = params.at(i).toString();
        if (text.size() <= rpc::PartSize)
            continue;
        const qint64 number = ++m_lastPart;
        for (qsizetype offset = 0; offset < text.size();) {
            const QString part = rpc::TextPart(text, offset);
            exchange(rpc::PutPartMethod, QJsonArray{number, part}, {});
            offset += part.size();
            if (m_transferProgress)
                m_transferProgress(offset, text.size());
        }
        params[i] = rpc::PartsReference(number, text.size());
    }
    return params;
}

// Fetches, part by part, every value of the answer that the server kept back for its length.
QJsonArray TRpcConnection::fetchLongValues(QJsonArray result)
{
    for (qsizetype i = 0; i < result.size(); ++i) {
        const qint64 number = rpc::PartsNumber(result.at(i));
        if (number < 0)
            continue;
        const qint64 length = result.at(i).toObject().value(rpc::LengthKey).toInteger();
        QString text;
        text.reserve(length);
        while (text.size() < length) {
            const QString part = exchange(rpc::GetPartMethod, QJsonArray{number, qint64(text.size())}, {}).at(0).toString();
            if (part.isEmpty())
                throw ERpcConnectionError(rpc::BadAnswerText(QStringLiteral("value %1 ended early").arg(number)));
            text += part;
            if (m_transferProgress)
                m_transferProgress(text.size(), length);
        }
        result[i] = text;
    }
    return result;
}

QJsonValue TRpcAnswerText::MemberValue(QStringView name) const
{
    const QByteArrayView text = Member(name);
    QJsonValue value(QJsonValue::Undefined);
    if (text.isNull())
        return value;
    if (text.front() == '{' || text.front() == '[') {
        // Checked as JSON when the answer was read: parsed once, in place.
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()));
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    }
    TJsonCursor cursor(text);
    cursor.ReadValue(value);
    return value;
}

TRpcAnswerText TRpcConnection::exchangeText(const QString &method, const QJsonArray &params, const QHash<int, Callback> &callbacks)
{
    if (!m_transport)
        throw ERpcConnectionError(rpc::NotConnectedText());
    const qint64 id = ++m_nextId;
    const auto onNotification = [&callbacks, id](const QJsonObject &notification) {
        const QJsonArray args = notification.value(QStringLiteral("params")).toArray();
        if (notification.value(QStringLiteral("method")).toString() != rpc::CallbackMethod || args.at(0).toInteger(-1) != id)
            return;
        const Callback function = callbacks.value(int(args.at(1).toInteger(-1)));
        if (function)
            function(args.at(2));
    };
    TRpcAnswerText answer;
    try {
        answer = m_transport->exchange(rpc::RequestJson(id, method, params), id, onNotification);
    } catch (const ERpcConnectionError &) {
        m_transport.reset();
        m_sessionId.clear();
        throw;
    }
    requireNoError(answer);
    return answer;
}

QJsonArray TRpcConnection::exchange(const QString &method, const QJsonArray &params, const QHash<int, Callback> &callbacks)
{
    const QJsonValue result = exchangeText(method, params, callbacks).MemberValue(u"result");
    if (!result.isArray() || result.toArray().isEmpty())
        throw ERpcConnectionError(rpc::BadAnswerText(QStringLiteral("no result for %1").arg(method)));
    return result.toArray();
}

QByteArray TRpcConnection::callText(const QString &method, const QJsonArray &params)
{
    const TRpcAnswerText answer = exchangeText(method, sendLongValues(params), {});
    TJsonCursor result(answer.Member(u"result"));
    if (!result.Take('[') || result.Take(']'))
        throw ERpcConnectionError(rpc::BadAnswerText(QStringLiteral("no result for %1").arg(method)));
    return answer.Member(u"result").toByteArray();
}

void TRpcConnection::requireNoError(const TRpcAnswerText &answer)
{
    if (!answer.Member(u"error").isNull()) {
        const QJsonObject error = answer.MemberValue(u"error").toObject();
        const auto code = TRpcErrorCode(error.value(QStringLiteral("code")).toInt(int(TRpcErrorCode::InternalError)));
        QString message = error.value(QStringLiteral("message")).toString();
        if (code == TRpcErrorCode::SessionExpired) {
            m_transport->disconnect();
            m_transport.reset();
            m_sessionId.clear();
            throw ERpcConnectionError(rpc::SessionEndedText());
        }
        if (code == TRpcErrorCode::LoginRefused && message.isEmpty())
            message = QStringLiteral("The server refused the login");
        throw ERpcError(code, message);
    }
}

void TRpcConnection::checkResultSize(const QJsonArray &result, int expected, const QString &method)
{
    if (result.size() < expected)
        throw Exception(QStringLiteral("The answer of %1 has %2 values, not %3").arg(method).arg(result.size()).arg(expected));
}
