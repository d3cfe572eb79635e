#pragma once

// The client's connection to the application server. Everything is synchronous on the
// caller's thread: open() and each call block until the server answers or the timeout of the
// parameters passes. One thread uses a connection at a time.
//
//   TRpcConnection connection(TRpcConnectionParams::fromLines(lines));
//   connection.open();                          // raises the server's refusal text
//   bool isAccess = false;
//   bool ok = connection.invoke<bool>("TMethodAdmin.GetConnectionType", rpcOut(isAccess));
//
// A server method's exception is raised here as ERpcError (an Exception) with the server's
// text. A connection that cannot be made, is lost or times out raises ERpcConnectionError and
// is closed; so is an HTTP connection whose session on the server has ended.

#include "rpc/RpcArgs.h"
#include "rpc/RpcConnectionParams.h"
#include "rpc/RpcError.h"

#include <QHash>
#include <QJsonArray>

#include <functional>
#include <memory>

class TRpcClientTransport;
struct TRpcAnswerText;

class TRpcConnection
{
public:
    using Callback = std::function<void(const QJsonValue &value)>;
    // How far a long value has crossed: characters moved so far and in all, after each part.
    using TransferProgress = std::function<void(qint64 done, qint64 total)>;

    TRpcConnection();
    explicit TRpcConnection(const TRpcConnectionParams &params);
    // Closes the connection.
    ~TRpcConnection();
    TRpcConnection(const TRpcConnection &) = delete;
    TRpcConnection &operator=(const TRpcConnection &) = delete;

    const TRpcConnectionParams &params() const { return m_params; }
    // Takes effect at the next open().
    void setParams(const TRpcConnectionParams &params) { m_params = params; }

    // Connects and logs in with the parameters' user and password texts. An open connection is
    // closed first. Raises ERpcConnectionError when the server cannot be reached and ERpcError
    // with the server's text when it refuses the login.
    void open();
    // Closes the connection; over HTTP the server's session ends too. Never raises.
    void close();
    bool isOpen() const { return m_transport != nullptr; }
    // The server's id of the session (empty while closed).
    const QString &sessionId() const { return m_sessionId; }

    // Receives the progress of every long value (a stream's Base64) that crosses in parts, over
    // either transport; none by default.
    void setTransferProgress(TransferProgress progress) { m_transferProgress = std::move(progress); }

    // Calls "Class.Method" with the parameters and returns the answer:
    // [return value (null for a procedure), out and var values in order]. callbacks maps the
    // numbers of {"callback": n} parameters to their functions. A text parameter or answer value
    // longer than rpc::PartSize crosses in parts of its own messages (docs/wire.md). devices
    // names the streams read from or written to a device part by part (RpcArgs.h), so that a
    // file crosses without ever being whole in memory; a stream that fits in a part goes in the
    // message itself, as the same value in memory would.
    QJsonArray call(const QString &method, const QJsonArray &params, const QHash<int, Callback> &callbacks = {},
                    const TRpcDevices &devices = {});
    // Calls as call() does and returns the answer's array as the server wrote it, as JSON text:
    // for answers too big to be worth a JSON tree (a data packet). Values of the answer that
    // cross in parts are not fetched.
    QByteArray callText(const QString &method, const QJsonArray &params);

    // Calls with typed values: plain arguments are input values, rpcOut/rpcVar receive the out
    // and var values, a TRpcCallbackArg is a progress callback, rpcUpload(device) a stream read
    // from the device. Returns the typed result.
    template <class R = void, class... Args>
    R invoke(const QString &method, const Args &...args)
    {
        QJsonArray params;
        QHash<int, Callback> callbacks;
        TRpcDevices devices;
        (appendArg(params, callbacks, devices, args), ...);
        const QJsonArray result = call(method, params, callbacks, devices);
        checkResultSize(result, 1 + (0 + ... + int(rpc::detail::IsOutArg<Args>::value)), method);
        [[maybe_unused]] int index = 1;
        (rpc::detail::ReadOut(result, index, method, args), ...);
        if constexpr (!std::is_void_v<R>)
            return rpc::detail::ResultValue<R>(result, 0, method);
    }

private:
    template <class A>
    static void appendArg(QJsonArray &params, QHash<int, Callback> &callbacks, TRpcDevices &devices, const A &arg)
    {
        if constexpr (std::is_same_v<A, TRpcUploadArg>) {
            devices.Uploads.insert(params.size(), arg.Device);
            params.append(QJsonValue::Null);
        } else if constexpr (std::is_same_v<A, TRpcCallbackArg>) {
            const int number = int(callbacks.size()) + 1;
            callbacks.insert(number, arg.Function);
            params.append(QJsonObject{{QStringLiteral("callback"), number}});
        } else {
            params.append(rpc::detail::ArgToJson(arg));
        }
    }
    static void checkResultSize(const QJsonArray &result, int expected, const QString &method);
    // Raises the error an answer carries (ERpcError; ERpcConnectionError when the session ended).
    void requireNoError(const TRpcAnswerText &answer);
    TRpcAnswerText exchangeText(const QString &method, const QJsonArray &params, const QHash<int, Callback> &callbacks);
    TRpcAnswerText sendText(qint64 id, const QByteArray &request, const QHash<int, Callback> &callbacks);
    static QJsonArray resultOf(const TRpcAnswerText &answer, const QString &method);
    QJsonArray exchange(const QString &method, const QJsonArray &params, const QHash<int, Callback> &callbacks);
    QJsonArray send(qint64 id, const QByteArray &request, const QString &method, const QHash<int, Callback> &callbacks);
    QJsonArray sendLongValues(QJsonArray params, const TRpcDevices &devices);
    QJsonValue sendStream(QIODevice &device);
    void sendPart(qint64 number, const QString &part, qint64 done, qint64 total);
    QJsonArray fetchLongValues(QJsonArray result, const TRpcDevices &devices);
    void fetchParts(qint64 number, qint64 length, const std::function<void(const QString &part)> &sink);
    QString fetchText(qint64 number, qint64 length);
    QJsonValue fetchStream(const QJsonValue &value, QIODevice &device);

    TRpcConnectionParams m_params;
    std::unique_ptr<TRpcClientTransport> m_transport;
    QString m_sessionId;
    qint64 m_nextId = 0;
    qint64 m_lastPart = 0;
    TransferProgress m_transferProgress;
};
