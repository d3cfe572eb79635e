#pragma once

// How a TRpcConnection moves its messages: over TCP or over HTTP.

#include <QByteArray>
#include <QJsonObject>

#include <functional>

class TRpcClientTransport
{
public:
    using NotificationHandler = std::function<void(const QJsonObject &notification)>;

    virtual ~TRpcClientTransport() = default;

    // Reaches the server. Raises ERpcConnectionError.
    virtual void connectToServer() = 0;
    // Sends the request and returns the answer with its id; notifications that come first go
    // to the handler. Raises ERpcConnectionError (the transport is then disconnected).
    virtual QJsonObject exchange(const QByteArray &request, qint64 id, const NotificationHandler &onNotification) = 0;
    // Drops the connection at once.
    virtual void disconnect() = 0;
    // Closes the connection, telling the server where the transport needs to (HTTP ends its
    // session). Never raises.
    virtual void close() { disconnect(); }
};
