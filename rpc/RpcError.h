#pragma once

// The exceptions of the wire. All derive from the platform's Exception, so a caller that catches
// Exception sees the text it should show.

#include "core/Error_Kinds.h"
#include "core/Exception.h"
#include "rpc/RpcMessage.h"

// An error answer of the server, raised on the client (the message is the server's text), or
// an error a server method binding raises to be answered with its code.
class ERpcError : public Exception
{
public:
    ERpcError(TRpcErrorCode code, QString message) : Exception(std::move(message)), m_code(code) {}
    TRpcErrorCode code() const noexcept { return m_code; }

private:
    TRpcErrorCode m_code;
};

// The client could not reach the server, lost the connection, or waited longer than its
// timeout. The connection is closed afterwards.
class ERpcConnectionError : public ELocalError
{
public:
    using ELocalError::ELocalError;
};

// A service of the server could not start listening. The message names the service and port
// and gives the system's reason; reason() is the system's text alone.
class ERpcListenError : public ELocalError
{
public:
    ERpcListenError(const QString &service, int port, const QString &reason);
    const QString &service() const noexcept { return m_service; }
    int port() const noexcept { return m_port; }
    const QString &reason() const noexcept { return m_reason; }

private:
    QString m_service;
    int m_port;
    QString m_reason;
};
