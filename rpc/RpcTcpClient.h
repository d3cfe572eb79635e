/*
 * Declares a transport that holds its own copy of the connection parameters, the socket and the
 * frame reader, whose state belongs to the current connection.
 */
#pragma once

// The client's TCP transport: one socket, used synchronously on the caller's thread.

#include "rpc/RpcClientTransport_p.h"
#include "rpc/RpcConnectionParams.h"
#include "rpc/RpcFrameReader.h"

#include <QDeadlineTimer>

#include <memory>

class QSslSocket;

class TRpcTcpClient : public TRpcClientTransport
{
public:
    explicit TRpcTcpClient(const TRpcConnectionParams &params);
    // Defined in the .cpp, where QSslSocket is a complete type, as the unique_ptr needs to delete
    // it.
    ~TRpcTcpClient() override;

    void connectToServer() override;
    TRpcAnswerText exchange(const QByteArray &request, qint64 id, const NotificationHandler &onNotification) override;
    void disconnect() override;

private:
    void write(const QByteArray &message, const QDeadlineTimer &deadline);
    QByteArray readMessage(const QDeadlineTimer &deadline);
    [[noreturn]] void failWaiting(const QDeadlineTimer &deadline);

    TRpcConnectionParams m_params;
    // Null while disconnected.
    std::unique_ptr<QSslSocket> m_socket;
    TRpcFrameReader m_reader;
};
