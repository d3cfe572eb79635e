#pragma once

// The arguments of TRpcConnection::invoke besides plain input values:
//   rpcOut(x)       an out parameter: sends null, and x receives the server's value
//   rpcVar(x)       a var parameter: sends x, and x receives the server's value
//   TRpcCallbackArg a progress callback: its function receives each value the server method
//                   sends (TCP only; over HTTP it is never called)
//   rpcUpload(d)    a stream parameter read from the device d (from its position to its end)
//                   part by part as it is sent, never whole in memory

#include "core/Error_Kinds.h"
#include "rpc/RpcValue.h"

#include <QHash>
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

class QIODevice;

struct TRpcUploadArg
{
    QIODevice *Device;
};

inline TRpcUploadArg rpcUpload(QIODevice &device)
{
    return TRpcUploadArg{&device};
}

// The devices a call's streams cross through instead of memory, by their places: a parameter's
// stream is read from its device (the parameter's own value is not sent); an answer value's
// stream is written to its device, and that value of the answer becomes the number of bytes
// written (null when the server answered no stream). Devices are not owned.
struct TRpcDevices
{
    QHash<qsizetype, QIODevice *> Uploads; // by parameter index
    QHash<qsizetype, QIODevice *> Downloads; // by answer index (0: the return value)

    bool isEmpty() const { return Uploads.isEmpty() && Downloads.isEmpty(); }
};

namespace rpc::detail {

template <class T>
struct IsOutArg : std::false_type
{};
template <class T>
struct IsOutArg<TRpcOut<T>> : std::true_type
{};
template <class T>
struct IsOutArg<TRpcVar<T>> : std::true_type
{};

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
        throw ELocalError(QStringLiteral("Value %1 of the answer of %2: %3").arg(index + 1).arg(method, e.message()));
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
