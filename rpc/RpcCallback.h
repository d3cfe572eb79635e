#pragma once

// A progress callback a client passes to a server method, as the file uploads take one. The
// server method calls notify() with a JSON value (a byte count, say); over TCP each value
// reaches the client's function at once as an "rpc.callback" notification, ahead of the
// method's answer. HTTP has no way back before the answer, so there notify() does nothing.
//
// On the wire a callback parameter is {"callback": n}, n the client's number for it, or null
// when the client passes none.

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <functional>

// Sends one message (a notification) to the client of the running call; empty when the
// transport cannot.
using TRpcNotifier = std::function<void(const QByteArray &message)>;

// What a method binding knows of the call it serves.
struct TRpcCallContext
{
    QString Method; // "Class.Method"
    QJsonValue CallId;
    TRpcNotifier Notify;
};

class TRpcCallback
{
public:
    TRpcCallback() = default;

    // Reads the parameter; raises Exception when it is neither null nor {"callback": n}.
    static TRpcCallback fromParam(const QJsonValue &value, const TRpcCallContext &context);

    // The client passed a callback.
    bool isSet() const { return m_id >= 0; }
    // ... and the transport can deliver it.
    bool canNotify() const { return isSet() && bool(m_notify); }
    // Sends the value to the client's function (nothing when !canNotify()).
    void notify(const QJsonValue &value) const;

private:
    TRpcNotifier m_notify;
    QJsonValue m_callId;
    int m_id = -1;
};
