/*
 * Parses JSON-RPC 2.0 requests, builds the JSON of requests, results, errors and notifications,
 * and writes messages to a socket behind a four-byte length. Small messages are put together as
 * text by Envelope(), while those that carry a base64 part are built around an empty string that
 * WithPart() then fills. A large value can travel as three pieces from ResultWithValueText() to
 * WriteFrame(), which sends them without first joining them. The text shortcuts rely on Qt writing
 * an object's keys in sorted order, which puts "params" or "result" last.
 */
#include "rpc/RpcMessage.h"

#include "core/Server_Texts.h"

#include <QAbstractSocket>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

#include <sys/socket.h>
#include <sys/uio.h>

namespace rpc {

namespace {

const QString kJsonRpc = QStringLiteral("jsonrpc");
const QString kVersion = QStringLiteral("2.0");
const QString kId = QStringLiteral("id");
const QString kMethod = QStringLiteral("method");
const QString kParams = QStringLiteral("params");
const QString kResult = QStringLiteral("result");
const QString kError = QStringLiteral("error");

QByteArray Compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The message with an empty string as the last value of its last member's array, and the part
// put in its place.
QByteArray WithPart(const QJsonObject &object, const QByteArray &part)
{
    QByteArray json = Compact(object); // ...""]}
    // Three bytes from the end is between the two quotes of the empty string. The part goes in
    // unescaped, so it must hold nothing JSON would escape, as base64 does.
    json.insert(json.size() - 3, part);
    return json;
}

// Always returns false, so that a caller can set the code and text and leave in one statement.
bool Fail(TRpcErrorCode &code, QString &error, TRpcErrorCode failure, const QString &text)
{
    code = failure;
    error = text;
    return false;
}

// A value as Qt's compact writer writes it, the common kinds of the envelope (whole numbers,
// plain texts, null) without building a document; the rest through the writer.
void AppendValue(QByteArray &out, const QJsonValue &value)
{
    constexpr qint64 kNotWhole = std::numeric_limits<qint64>::min();
    if (value.isNull() || value.isUndefined()) {
        out += "null";
        return;
    }
    if (value.isDouble()) {
        const qint64 whole = value.toInteger(kNotWhole);
        // The sentinel is tested first because qAbs() of the smallest qint64 overflows. A value
        // such as 2.5 gives the sentinel, and it and whole numbers from 2^53 up go to Qt's writer
        // below.
        if (whole != kNotWhole && qAbs(whole) < (qint64(1) << 53)) {
            out += QByteArray::number(whole);
            return;
        }
    }
    if (value.isString()) {
        const QString text = value.toString();
        const bool plain = std::all_of(text.cbegin(), text.cend(),
                                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
        if (plain) {
            out += '"';
            for (const QChar c : text) {
                if (c == u'"' || c == u'\\')
                    out += '\\';
                out += char(c.unicode());
            }
            out += '"';
            return;
        }
    }
    // A document's top level is an array or an object, so the value is wrapped in an array and the
    // brackets cut off again: [2.5] gives 2.5.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    out.append(wrapped.constData() + 1, wrapped.size() - 2);
}

// The message {"id":..,"jsonrpc":"2.0","method":..,<name>:<array>} (the id and the method when
// given), byte for byte as Qt's writer gives the object (its keys sorted). Written directly:
// building a QJsonObject and its document costs more than all the rest of a small call's JSON.
QByteArray Envelope(const QJsonValue &id, const QString *method, const char *arrayKey, const QJsonArray &array)
{
    const QByteArray values = QJsonDocument(array).toJson(QJsonDocument::Compact);
    QByteArray out;
    out.reserve(values.size() + (method ? method->size() : 0) + 64);
    out += '{';
    // An undefined id leaves the key out altogether, which is what makes the message a
    // notification.
    if (!id.isUndefined()) {
        out += "\"id\":";
        AppendValue(out, id);
        out += ',';
    }
    out += "\"jsonrpc\":\"2.0\"";
    if (method) {
        out += ",\"method\":";
        AppendValue(out, *method);
    }
    out += ",\"";
    out += arrayKey;
    out += "\":";
    out += values;
    out += '}';
    return out;
}

} // namespace

// Checks the message step by step and stops at the first failure, with code and error set. On
// false the request may be partly filled: its Id is there if the message had a usable one.
bool ParseRequest(const QByteArray &json, TRpcRequest &request, TRpcErrorCode &code, QString &error)
{
    request = TRpcRequest();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Fail(code, error, TRpcErrorCode::ParseError,
                    SvrTextBoth(TSvrText::MalformedMessageAt, parseError.errorString(), parseError.offset));
    if (!document.isObject())
        return Fail(code, error, TRpcErrorCode::InvalidRequest, SvrTextBoth(TSvrText::MalformedMessageNotObject));
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(kId);
    // Taken before the other checks, so that the answer to a request refused below can still carry
    // its id.
    if (id.isDouble() || id.isString())
        request.Id = id;
    if (object.value(kJsonRpc) != QJsonValue(kVersion))
        return Fail(code, error, TRpcErrorCode::InvalidRequest, SvrTextBoth(TSvrText::MalformedMessageVersion));
    if (!id.isDouble() && !id.isString())
        return Fail(code, error, TRpcErrorCode::InvalidRequest, SvrTextBoth(TSvrText::MalformedMessageNoId));
    const QJsonValue method = object.value(kMethod);
    if (!method.isString() || method.toString().isEmpty())
        return Fail(code, error, TRpcErrorCode::InvalidRequest, SvrTextBoth(TSvrText::MalformedMessageNoMethod));
    request.Method = method.toString();
    const QJsonValue params = object.value(kParams);
    // Missing params are allowed and become an empty array; an explicit null is neither undefined
    // nor an array and is refused.
    if (!params.isUndefined() && !params.isArray())
        return Fail(code, error, TRpcErrorCode::InvalidRequest, SvrTextBoth(TSvrText::MalformedMessageParams));
    request.Params = params.toArray();
    return true;
}

QByteArray RequestJson(const QJsonValue &id, const QString &method, const QJsonArray &params)
{
    return Envelope(id, &method, "params", params);
}

// The empty string must stay the last parameter, since WithPart() fills that one: number 3 gives
// "params":[3,"<base64>"].
QByteArray PutPartJson(const QJsonValue &id, qint64 number, const QByteArray &base64)
{
    return WithPart(
        QJsonObject{
            {kJsonRpc, kVersion}, {kId, id}, {kMethod, PutPartMethod}, {kParams, QJsonArray{number, QString()}}},
        base64);
}

QByteArray PartResultJson(const QJsonValue &id, const QByteArray &base64)
{
    return WithPart(QJsonObject{{kJsonRpc, kVersion}, {kId, id}, {kResult, QJsonArray{QString()}}}, base64);
}

QByteArray ResultJson(const QJsonValue &id, const QJsonArray &result)
{
    return Envelope(id, nullptr, "result", result);
}

// The value's text is not parsed or checked here, so it must be exactly one valid JSON value. With
// id 7 and the value {"a":1} the pieces are {"id":7,"jsonrpc":"2.0","result":[ then {"a":1} then
// ]}.
TMessagePieces ResultWithValueText(const QJsonValue &id, QByteArray valueJson)
{
    // The envelope's keys are written in name order, so the result comes last: "...,"result":[]}".
    QByteArray head = ResultJson(id, QJsonArray());
    Q_ASSERT(head.endsWith("[]}"));
    head.chop(2);
    return TMessagePieces(std::move(head), std::move(valueJson), QByteArrayLiteral("]}"));
}

QByteArray ErrorJson(const QJsonValue &id, TRpcErrorCode code, const QString &message)
{
    const QJsonObject error{{QStringLiteral("code"), int(code)}, {QStringLiteral("message"), message}};
    // An undefined value would drop the key from the object, so an error without a known id is
    // given a null one.
    return Compact(QJsonObject{{kJsonRpc, kVersion}, {kId, id.isUndefined() ? QJsonValue() : id}, {kError, error}});
}

QByteArray NotificationJson(const QString &method, const QJsonArray &params)
{
    return Envelope(QJsonValue(QJsonValue::Undefined), &method, "params", params);
}

QJsonObject PartsReference(qint64 number, qsizetype length)
{
    return QJsonObject{{PartsKey, number}, {LengthKey, qint64(length)}};
}

// Gives -1 for anything but an object of exactly the two keys PartsReference() writes, and also
// when the number under PartsKey is not whole.
qint64 PartsNumber(const QJsonValue &value)
{
    if (!value.isObject())
        return -1;
    const QJsonObject object = value.toObject();
    return object.size() == 2 && object.contains(LengthKey) ? object.value(PartsKey).toInteger(-1) : -1;
}

// The part may be one unit shorter than asked, so that a surrogate pair is not split: a caller
// must go on from the length it got. For "ab" and an emoji (four units), offset 0 and size 3 give
// "ab", and the next part starts at 2. A size of 1 at a pair gives an empty text.
QString TextPart(const QString &text, qsizetype offset, qsizetype size)
{
    qsizetype end = std::min(text.size(), offset + size);
    if (end < text.size() && end > offset && text.at(end - 1).isHighSurrogate())
        --end;
    return text.mid(offset, end - offset);
}

// The length is big-endian and does not count its own four bytes: a message of 300 bytes starts
// with 00 00 01 2C.
QByteArray Frame(const QByteArray &message)
{
    QByteArray frame;
    frame.reserve(message.size() + 4);
    const quint32 length = qToBigEndian(quint32(message.size()));
    frame.append(reinterpret_cast<const char *>(&length), 4);
    frame.append(message);
    return frame;
}

QByteArray TMessagePieces::joined() const
{
    QByteArray whole;
    whole.reserve(size());
    whole.append(Head).append(Body).append(Tail);
    return whole;
}

// Tries one direct system call for the prefix and all three pieces, then gives the socket object
// whatever did not go. The direct call bypasses that object, so plain must be false for a socket
// that changes the bytes on their way, such as one under TLS.
void WriteFrame(QAbstractSocket &socket, TMessagePieces message, bool plain)
{
    const quint32 length = qToBigEndian(quint32(message.size()));
    char prefix[4];
    std::memcpy(prefix, &length, sizeof prefix);
    QByteArray *const pieces[] = {&message.Head, &message.Body, &message.Tail};
    qint64 sent = 0;
    // Bytes still in the socket's own buffer must leave first; a direct send would overtake them
    // and break the order of the frames.
    if (plain && socket.bytesToWrite() == 0 && socket.socketDescriptor() != -1) {
        iovec parts[4] = {{prefix, sizeof prefix}};
        for (int i = 0; i < 3; ++i)
            parts[i + 1] = {const_cast<char *>(pieces[i]->constData()), size_t(pieces[i]->size())};
        msghdr gathered{};
        gathered.msg_iov = parts;
        gathered.msg_iovlen = 4;
        // Neither waits for room nor raises SIGPIPE when the other end has closed; a failure
        // counts as nothing sent, and the code below then writes the whole frame.
        const ssize_t n = ::sendmsg(int(socket.socketDescriptor()), &gathered, MSG_NOSIGNAL | MSG_DONTWAIT);
        sent = n > 0 ? qint64(n) : 0;
    }
    if (sent >= 4 + message.size())
        return;
    // The rest, and any failure of the connection, the socket's own way.
    if (sent < 4)
        socket.write(prefix + sent, 4 - sent);
    // From here sent counts only message bytes. With pieces of 10, 100 and 2 bytes and 34 bytes
    // gone, 30 remain to skip: the head is passed over, 20 bytes are cut from the body and its
    // other 80 written, then the tail.
    sent = std::max<qint64>(0, sent - 4);
    for (QByteArray *piece : pieces) {
        if (sent >= piece->size()) {
            sent -= piece->size();
            continue;
        }
        piece->remove(0, sent); // the array's start moves on; its bytes stay where they are
        sent = 0;
        socket.write(*piece);
    }
    socket.flush();
}

} // namespace rpc
