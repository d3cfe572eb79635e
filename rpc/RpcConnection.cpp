#include "rpc/RpcConnection.h"

#include "core/Error_Kinds.h"
#include "core/Server_Texts.h"
#include "rpc/RpcClientTexts_p.h"
#include "rpc/RpcHttpClient.h"
#include "rpc/RpcStream.h"
#include "rpc/RpcTcpClient.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>

TRpcConnection::TRpcConnection() = default;

TRpcConnection::TRpcConnection(const TRpcConnectionParams &params) : m_params(params)
{}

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

QJsonArray TRpcConnection::call(const QString &method, const QJsonArray &params, const QHash<int, Callback> &callbacks,
                                const TRpcDevices &devices)
{
    return fetchLongValues(exchange(method, sendLongValues(params, devices), callbacks), devices);
}

// Sends every parameter longer than a part ahead of the call, part by part, and puts its
// reference in its place; a parameter read from a device is sent so as it is read.
QJsonArray TRpcConnection::sendLongValues(QJsonArray params, const TRpcDevices &devices)
{
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (QIODevice *device = devices.Uploads.value(i)) {
            params[i] = sendStream(*device);
            continue;
        }
        if (!params.at(i).isString())
            continue;
        const QString text = params.at(i).toString();
        if (text.size() <= rpc::PartSize)
            continue;
        const qint64 number = ++m_lastPart;
        for (qsizetype offset = 0; offset < text.size();) {
            const QString part = rpc::TextPart(text, offset);
            offset += part.size();
            sendPart(number, part, offset, text.size());
        }
        params[i] = rpc::PartsReference(number, text.size());
    }
    return params;
}

// The device's bytes from its position to its end, sent as their Base64 in parts of whole groups
// read one at a time; the value that takes the parameter's place: the reference to the parts, or
// the text itself when it fits in one part.
QJsonValue TRpcConnection::sendStream(QIODevice &device)
{
    const qint64 total = device.isSequential() ? -1 : (device.size() - device.pos() + 2) / 3 * 4;
    QByteArray block = rpc::ReadBlock(device, rpc::StreamPartBytes);
    QByteArray next = rpc::ReadBlock(device, rpc::StreamPartBytes);
    if (next.isEmpty())
        return QString::fromLatin1(block.toBase64());
    const qint64 number = ++m_lastPart;
    qint64 sent = 0;
    while (!block.isEmpty()) {
        const QByteArray part = block.toBase64();
        const qint64 id = ++m_nextId;
        send(id, rpc::PutPartJson(id, number, part), rpc::PutPartMethod, {});
        sent += part.size();
        if (m_transferProgress)
            m_transferProgress(sent, total < 0 ? sent : total);
        block = std::exchange(next, rpc::ReadBlock(device, rpc::StreamPartBytes));
    }
    return rpc::PartsReference(number, sent);
}

void TRpcConnection::sendPart(qint64 number, const QString &part, qint64 done, qint64 total)
{
    exchange(rpc::PutPartMethod, QJsonArray{number, part}, {});
    if (m_transferProgress)
        m_transferProgress(done, total);
}

// Fetches, part by part, every value of the answer that the server kept back for its length; a
// value bound for a device is written to it as each part arrives.
QJsonArray TRpcConnection::fetchLongValues(QJsonArray result, const TRpcDevices &devices)
{
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (QIODevice *device = devices.Downloads.value(i)) {
            result[i] = fetchStream(result.at(i), *device);
            continue;
        }
        const qint64 number = rpc::PartsNumber(result.at(i));
        if (number >= 0)
            result[i] = fetchText(number, result.at(i).toObject().value(rpc::LengthKey).toInteger());
    }
    return result;
}

// Fetches an answer's value kept in parts, one part at a time from the first, each handed to the
// sink as it arrives.
void TRpcConnection::fetchParts(qint64 number, qint64 length, const std::function<void(const QString &part)> &sink)
{
    for (qint64 done = 0; done < length;) {
        const QString part = exchange(rpc::GetPartMethod, QJsonArray{number, done}, {}).at(0).toString();
        if (part.isEmpty())
            throw ERpcConnectionError(rpc::BadAnswerText(QStringLiteral("value %1 ended early").arg(number)));
        sink(part);
        done += part.size();
        if (m_transferProgress)
            m_transferProgress(done, length);
    }
}

QString TRpcConnection::fetchText(qint64 number, qint64 length)
{
    QString text;
    text.reserve(length);
    fetchParts(number, length, [&text](const QString &part) { text += part; });
    return text;
}

// Writes an answer's stream to the device: its text, or its parts fetched one at a time. The
// bytes written; null when the server answered no stream.
QJsonValue TRpcConnection::fetchStream(const QJsonValue &value, QIODevice &device)
{
    if (value.isNull())
        return QJsonValue::Null;
    rpc::TBase64Writer writer(device);
    const qint64 number = rpc::PartsNumber(value);
    if (number < 0) {
        if (!value.isString())
            throw Exception(SvrText(TSvrText::ExpectedAStream));
        writer.write(value.toString());
        return writer.finish();
    }
    fetchParts(number, value.toObject().value(rpc::LengthKey).toInteger(),
               [&writer](const QString &part) { writer.write(part); });
    return writer.finish();
}

namespace {

// Where the array that ends the object's text ends: the last ']' with only white space between
// it and the closing brace that ends the text; -1 when the text does not end so.
qsizetype EndOfLastArray(QByteArrayView text)
{
    qsizetype at = text.size() - 1;
    const auto skipSpace = [&] {
        while (at >= 0 && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            --at;
    };
    skipSpace();
    if (at < 0 || text[at] != '}')
        return -1;
    --at;
    skipSpace();
    return at >= 0 && text[at] == ']' ? at : -1;
}

} // namespace

bool TRpcAnswerText::ReadMembers()
{
    Members.clear();
    TJsonCursor cursor(Text);
    if (!cursor.Take('{'))
        return false;
    if (cursor.Take('}'))
        return cursor.AtEnd();
    do {
        TJsonMember member;
        if (!cursor.ReadString(member.Name) || !cursor.Take(':'))
            return false;
        const bool resultArray = cursor.Peek() == '[' && member.Name == u"result";
        const qsizetype start = cursor.Position();
        const qsizetype end = resultArray ? EndOfLastArray(Text) : -1;
        if (end < start && !cursor.SkipValue())
            return false;
        member.Value = end < start ? cursor.Since(start) : QByteArrayView(Text).sliced(start, end + 1 - start);
        Members.removeIf([&member](const TJsonMember &other) { return other.Name == member.Name; });
        Members.append(member);
        if (end >= start)
            return true;
    } while (cursor.Take(','));
    return cursor.Take('}') && cursor.AtEnd();
}

QJsonValue TRpcAnswerText::MemberValue(QStringView name) const
{
    const QByteArrayView text = Member(name);
    QJsonValue value(QJsonValue::Undefined);
    if (text.isNull())
        return value;
    if (text.front() == '{' || text.front() == '[') {
        // Parsed once, in place; a text that is no JSON value (ReadMembers) is none.
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()));
        if (document.isNull())
            return value;
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    }
    TJsonCursor cursor(text);
    cursor.ReadValue(value);
    return value;
}

TRpcAnswerText TRpcConnection::exchangeText(const QString &method, const QJsonArray &params,
                                            const QHash<int, Callback> &callbacks)
{
    const qint64 id = ++m_nextId;
    return sendText(id, rpc::RequestJson(id, method, params), callbacks);
}

TRpcAnswerText TRpcConnection::sendText(qint64 id, const QByteArray &request, const QHash<int, Callback> &callbacks)
{
    if (!m_transport)
        throw ERpcConnectionError(rpc::NotConnectedText());
    const auto onNotification = [&callbacks, id](const QJsonObject &notification) {
        const QJsonArray args = notification.value(QStringLiteral("params")).toArray();
        if (notification.value(QStringLiteral("method")).toString() != rpc::CallbackMethod
            || args.at(0).toInteger(-1) != id)
            return;
        const Callback function = callbacks.value(int(args.at(1).toInteger(-1)));
        if (function)
            function(args.at(2));
    };
    TRpcAnswerText answer;
    try {
        answer = m_transport->exchange(request, id, onNotification);
    } catch (const ERpcConnectionError &) {
        m_transport.reset();
        m_sessionId.clear();
        throw;
    }
    requireNoError(answer);
    return answer;
}

QJsonArray TRpcConnection::resultOf(const TRpcAnswerText &answer, const QString &method)
{
    const QJsonValue result = answer.MemberValue(u"result");
    if (!result.isArray() || result.toArray().isEmpty())
        throw ERpcConnectionError(rpc::BadAnswerText(QStringLiteral("no result for %1").arg(method)));
    return result.toArray();
}

QJsonArray TRpcConnection::exchange(const QString &method, const QJsonArray &params,
                                    const QHash<int, Callback> &callbacks)
{
    return resultOf(exchangeText(method, params, callbacks), method);
}

QJsonArray TRpcConnection::send(qint64 id, const QByteArray &request, const QString &method,
                                const QHash<int, Callback> &callbacks)
{
    return resultOf(sendText(id, request, callbacks), method);
}

QByteArray TRpcConnection::callText(const QString &method, const QJsonArray &params)
{
    TRpcAnswerText answer = exchangeText(method, sendLongValues(params, {}), {});
    const QByteArrayView result = answer.Member(u"result");
    TJsonCursor cursor(result);
    if (!cursor.Take('[') || cursor.Take(']'))
        throw ERpcConnectionError(rpc::BadAnswerText(QStringLiteral("no result for %1").arg(method)));
    // The result is cut out of the answer's own array where it lies: the answer's other bytes
    // are dropped from its ends, none is copied.
    const qsizetype start = result.data() - answer.Text.constData();
    QByteArray text = std::move(answer.Text);
    text.truncate(start + result.size());
    text.remove(0, start);
    return text;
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
        throw ELocalError(
            QStringLiteral("The answer of %1 has %2 values, not %3").arg(method).arg(result.size()).arg(expected));
}
