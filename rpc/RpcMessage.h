#pragma once

// The messages of the wire between the client and the application server, JSON-RPC 2.0 in
// shape (docs/wire.md):
//   request       {"jsonrpc":"2.0","id":7,"method":"TMethodAdmin.GetVersion","params":[...]}
//   answer        {"jsonrpc":"2.0","id":7,"result":[return value, out and var values...]}
//   error         {"jsonrpc":"2.0","id":7,"error":{"code":-32000,"message":"..."}}
//   notification  {"jsonrpc":"2.0","method":"rpc.callback","params":[call id, callback id, value]}
// and the TCP framing: each message a 4-byte big-endian length and that many bytes of UTF-8 JSON.

#include "core/Server_Limits.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>

class QAbstractSocket;

// The error codes an error answer carries.
enum class TRpcErrorCode : int {
    ParseError = -32700, // the body is not JSON
    InvalidRequest = -32600, // JSON, but not a request
    MethodNotFound = -32601, // no such class or method
    InvalidParams = -32602, // wrong parameter count or types
    InternalError = -32603, // the server failed outside the method
    ServerException = -32000, // the method raised; the message is its text
    LoginRefused = -32001, // the authentication hook refused the session
    SessionExpired = -32002, // HTTP: the session id is unknown or its session has ended
    NotLoggedIn = -32003, // the method is not open to a session before its login
    MessageTooLarge = -32004, // the message is over the size limit
    NotAuthenticated = -32005, // TCP: a call before the login message
};

namespace rpc {

// Method names the transports answer themselves.
inline const QString LoginMethod = QStringLiteral("rpc.login");
inline const QString LogoutMethod = QStringLiteral("rpc.logout");
inline const QString CallbackMethod = QStringLiteral("rpc.callback");

// Long texts (streams: a file's Base64) cross the wire in parts of at most PartSize characters,
// each part a message of its own, so that no message comes near the size limits and a transfer
// can report each part as it goes (docs/wire.md, "Long values in parts"). A parameter or a value
// of an answer longer than PartSize travels as the reference {"rpc.parts": n, "length": l}:
// the client sends a parameter's parts first with rpc.putPart, and fetches an answer's parts
// after it with rpc.getPart.
inline const QString PutPartMethod = QStringLiteral("rpc.putPart");
inline const QString GetPartMethod = QStringLiteral("rpc.getPart");
inline const QString PartsKey = QStringLiteral("rpc.parts");
inline const QString LengthKey = QStringLiteral("length");
inline constexpr qsizetype PartSize = ServerLimitDefault(TServerLimit::PartSize);
// The most characters of parts a session may hold unused, by default: room for one file of
// some 1.5 GB in Base64, spooled to disk as its parts arrive (RpcSpool.h).
inline constexpr qint64 DefaultUnclaimedPartsLimit = ServerLimitDefault(TServerLimit::MaxUnclaimedParts);
// Of those, the most a session may hold in memory (parts of a text that is not Base64, which is
// not spooled), whatever the limit above.
inline constexpr qint64 UnclaimedTextInMemoryLimit = ServerLimitDefault(TServerLimit::UnclaimedTextInMemory);

// The reference to a long value's parts, and the number of one; -1 for anything else.
QJsonObject PartsReference(qint64 number, qsizetype length);
qint64 PartsNumber(const QJsonValue &value);
// The text cut at most `size` characters from `offset`, never between the two halves of a
// surrogate pair.
QString TextPart(const QString &text, qsizetype offset, qsizetype size = PartSize);

// The HTTP header that carries the session id.
inline constexpr char SessionHeader[] = "X-Session-Id";

// 256 MiB: room for a data packet of some 100,000 rows.
inline constexpr qint64 DefaultMaxMessageSize = ServerLimitDefault(TServerLimit::MaxMessageSize);
// What a connection may send before it has logged in (the login carries two short texts), so
// that connections that never log in cannot fill the server's memory.
inline constexpr qint64 MaxLoginMessageSize = ServerLimitDefault(TServerLimit::MaxLoginMessageSize);

// A message kept in the pieces it was written in, sent one after another as they are: an
// answer's envelope around a text the method wrote itself (a data packet), which is never copied
// into one array on its way out. A message written whole is its head alone.
struct TMessagePieces
{
    QByteArray Head;
    QByteArray Body;
    QByteArray Tail;
    // What the message keeps while it is on its way (its charge of the server's answer memory),
    // let go of when its last copy goes, or when the connection has sent it (TRpcTcpPeer).
    std::shared_ptr<const void> Hold;

    TMessagePieces() = default;
    TMessagePieces(QByteArray whole) : Head(std::move(whole)) {}
    TMessagePieces(QByteArray head, QByteArray body, QByteArray tail)
        : Head(std::move(head)),
          Body(std::move(body)),
          Tail(std::move(tail))
    {}

    qint64 size() const { return qint64(Head.size()) + Body.size() + Tail.size(); }
    // The message in one array: a copy of the pieces, for a reader of the whole.
    QByteArray joined() const;
};

// A request as read from the wire.
struct TRpcRequest
{
    QJsonValue Id;
    QString Method;
    QJsonArray Params;
};

// Reads a request. Returns false with the code and text of the error to answer; *id is then
// the request's id when one could be read, else null.
bool ParseRequest(const QByteArray &json, TRpcRequest &request, TRpcErrorCode &code, QString &error);

QByteArray RequestJson(const QJsonValue &id, const QString &method, const QJsonArray &params);
QByteArray ResultJson(const QJsonValue &id, const QJsonArray &result);
// The answer whose result array holds one value given as its JSON text: the envelope is written
// around the text, which stays where it is (the message's body).
TMessagePieces ResultWithValueText(const QJsonValue &id, QByteArray valueJson);
QByteArray ErrorJson(const QJsonValue &id, TRpcErrorCode code, const QString &message);
QByteArray NotificationJson(const QString &method, const QJsonArray &params);
// The rpc.putPart request and the rpc.getPart answer of a part of Base64 text (its letters in
// Latin-1), made around the part without passing it through the JSON writer: the bytes
// RequestJson and ResultJson give, without their cost.
QByteArray PutPartJson(const QJsonValue &id, qint64 number, const QByteArray &base64);
QByteArray PartResultJson(const QJsonValue &id, const QByteArray &base64);

// A message's length as the 4-byte big-endian prefix, then the message.
QByteArray Frame(const QByteArray &message);

// Writes the message's frame to the socket and hands it to the system at once: the length
// prefix and the message's pieces go in one gathered write, none copied into a frame of its own.
// plain: the socket is not encrypted, so the bytes may go to the system directly while the
// socket has nothing queued (the socket's own buffer would cost its event loop two wake-ups a
// write); what the system does not take at once is queued in the socket's buffer, a large piece
// as the array it is (shared, not copied).
void WriteFrame(QAbstractSocket &socket, TMessagePieces message, bool plain);

} // namespace rpc
