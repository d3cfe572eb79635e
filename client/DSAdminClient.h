#pragma once

// The base of the server-method proxies: one generic call that sends "Class.Method" with the
// parameters by position and reads the answer back.
//
// A proxy calls through a TServerMethodCaller: the open connection to the server, or a stand-in
// that records the calls. The value mappings are the wire's (RpcValue.h): plain arguments are
// input values, rpcOut(x) and rpcVar(x) receive the out and var values in order after the
// function result; rpcUpload(device) sends a stream read from the device, and InvokeDownload
// writes the stream a method answers to a device (neither is ever whole in memory over a
// connection). A server failure arrives as the exception the caller raises; the proxy adds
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
    // Call with streams read from and written to devices (RpcArgs.h, TRpcDevices). By default the
    // devices are read and written whole around Call.
    virtual QJsonArray CallWithDevices(const QString &method, QJsonArray params, const TRpcDevices &devices);
};

// The caller over an open connection (not owned): streams cross part by part.
class TRpcMethodCaller : public TServerMethodCaller
{
public:
    explicit TRpcMethodCaller(TRpcConnection &connection) : m_connection(connection) {}
    QJsonArray Call(const QString &method, const QJsonArray &params) override;
    QJsonArray CallWithDevices(const QString &method, QJsonArray params, const TRpcDevices &devices) override;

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
        TRpcDevices devices;
        const QJsonArray answer = Exchange(method, devices, args...);
        if constexpr (!std::is_void_v<R>)
            return rpc::detail::ResultValue<R>(answer, 0, m_className + QLatin1Char('.') + QLatin1String(method));
    }

    // Invoke of a method that answers a stream, written to the device as it arrives: the bytes
    // written, -1 when the method answered no stream.
    template <class... Args>
    qint64 InvokeDownload(QIODevice &target, const char *method, const Args &...args)
    {
        TRpcDevices devices;
        devices.Downloads.insert(0, &target);
        const QJsonArray answer = Exchange(method, devices, args...);
        return answer.at(0).isNull() ? -1 : answer.at(0).toInteger();
    }

private:
    template <class... Args>
    QJsonArray Exchange(const char *method, TRpcDevices &devices, const Args &...args)
    {
        const QString name = m_className + QLatin1Char('.') + QLatin1String(method);
        QJsonArray params;
        (AppendArg(params, devices, args), ...);
        const QJsonArray answer = devices.isEmpty() ? m_caller.Call(name, params)
                                                    : m_caller.CallWithDevices(name, params, devices);
        CheckAnswerSize(answer, 1 + (0 + ... + int(rpc::detail::IsOutArg<Args>::value)), name);
        [[maybe_unused]] int index = 1;
        (rpc::detail::ReadOut(answer, index, name, args), ...);
        return answer;
    }
    template <class A>
    static void AppendArg(QJsonArray &params, TRpcDevices &devices, const A &arg)
    {
        if constexpr (std::is_same_v<A, TRpcUploadArg>) {
            devices.Uploads.insert(params.size(), arg.Device);
            params.append(QJsonValue::Null);
        } else {
            params.append(rpc::detail::ArgToJson(arg));
        }
    }

    static void CheckAnswerSize(const QJsonArray &answer, int expected, const QString &method);

    TServerMethodCaller &m_caller;
    QString m_className;
};
