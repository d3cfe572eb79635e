#pragma once

// The base of the server-method proxies: one generic call that sends "Class.Method" with the
// parameters by position and reads the answer back.
//
// A proxy calls through a TServerMethodCaller: the open connection to the server, or a stand-in
// that records the calls. The value mappings are the wire's (RpcValue.h): plain arguments are
// input values, rpcOut(x) and rpcVar(x) receive the out and var values in order after the
// function result. A server failure arrives as the exception the caller raises; the proxy adds
// nothing to it.

#include "rpc/RpcArgs.h"

#include <QJsonArray>
#include <QString>

class TRpcConnection;

// Sends one call and returns the answer: [return value (null for a procedure), out and var
// values in order]. Raises what the server or the connection raises.
class TServerMethodCaller
{
public:
    virtual ~TServerMethodCaller() = default;
    virtual QJsonArray Call(const QString &method, const QJsonArray &params) = 0;
};

// The caller over an open connection (not owned).
class TRpcMethodCaller : public TServerMethodCaller
{
public:
    explicit TRpcMethodCaller(TRpcConnection &connection) : m_connection(connection) {}
    QJsonArray Call(const QString &method, const QJsonArray &params) override;

private:
    TRpcConnection &m_connection;
};

class TDSAdminClient
{
public:
    // The caller is not owned and must outlive the proxy.
    TDSAdminClient(TServerMethodCaller &caller, QString className);
    virtual ~TDSAdminClient() = default;
    TDSAdminClient(const TDSAdminClient &) = delete;
    TDSAdminClient &operator=(const TDSAdminClient &) = delete;

    const QString &ClassName() const { return m_className; }

protected:
    // Calls "<class>.<method>" and returns the typed result; out and var arguments receive
    // their values from the answer.
    template <class R = void, class... Args>
    R Invoke(const char *method, const Args &...args)
    {
        const QString name = m_className + QLatin1Char('.') + QLatin1String(method);
        QJsonArray params;
        (params.append(rpc::detail::ArgToJson(args)), ...);
        const QJsonArray answer = m_caller.Call(name, params);
        CheckAnswerSize(answer, 1 + (0 + ... + int(rpc::detail::IsOutArg<Args>::value)), name);
        [[maybe_unused]] int index = 1;
        (rpc::detail::ReadOut(answer, index, name, args), ...);
        if constexpr (!std::is_void_v<R>)
            return rpc::detail::ResultValue<R>(answer, 0, name);
    }

private:
    static void CheckAnswerSize(const QJsonArray &answer, int expected, const QString &method);

    TServerMethodCaller &m_caller;
    QString m_className;
};
