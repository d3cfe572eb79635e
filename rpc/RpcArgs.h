#pragma once

// The arguments of TRpcConnection::invoke besides plain input values:
//   rpcOut(x)       an out parameter: sends null, and x receives the server's value
//   rpcVar(x)       a var parameter: sends x, and x receives the server's value
//   TRpcCallbackArg a progress callback: its function receives each value the server method
//                   sends (TCP only; over HTTP it is never called)

#include "rpc/RpcValue.h"

#include <QJsonArray>
#include <QJsonValue>

#include <functional>
#include <type_traits>

template <class T>
struct TRpcOut
{
    T *Target;
};

template <class T>
struct TRpcVar
{
    T *Target;
};

template <class T>
TRpcOut<T> rpcOut(T &target)
{
    return TRpcOut<T>{&target};
}

template <class T>
TRpcVar<T> rpcVar(T &target)
{
    return TRpcVar<T>{&target};
}

struct TRpcCallbackArg
{
    std::function<void(const QJsonValue &value)> Function;
};

namespace rpc::detail {

template <class T>
struct IsOutArg : std::false_type
{
};
template <class T>
struct IsOutArg<TRpcOut<T>> : std::true_type
{
};
template <class T>
struct IsOutArg<TRpcVar<T>> : std::true_type
{
};

template <class T>
QJsonValue ArgToJson(const T &value)
{
    return TRpcValue<T>::toJson(value);
}
inline QJsonValue ArgToJson(const char *value)
{
    return QString::fromUtf8(value);
}
template <class T>
QJsonValue ArgToJson(const TRpcOut<T> &)
{
    return QJsonValue::Null;
}
template <class T>
QJsonValue ArgToJson(const TRpcVar<T> &arg)
{
    return TRpcValue<T>::toJson(*arg.Target);
}

// Reads result[index] of the method's answer; raises Exception naming the value when it does
// not fit.
template <class T>
T ResultValue(const QJsonArray &result, int index, const QString &method)
{
    try {
        return TRpcValue<T>::fromJson(result.at(index));
    } catch (const Exception &e) {
        throw Exception(QStringLiteral("Value %1 of the answer of %2: %3").arg(index + 1).arg(method, e.message()));
    }
}

template <class A>
void ReadOut(const QJsonArray &result, int &index, const QString &method, const A &arg)
{
    if constexpr (IsOutArg<A>::value) {
        using T = std::remove_cvref_t<decltype(*arg.Target)>;
        *arg.Target = ResultValue<T>(result, index, method);
        ++index;
    }
}

} // namespace rpc::detail
