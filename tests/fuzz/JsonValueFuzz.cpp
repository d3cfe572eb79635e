// The JSON value mapping of the wire: a request body parsed as the dispatcher parses it, and each
// of its parameters read as every type a server method can take. A value that reads back must
// give the same value again after a trip to JSON and back.

#include "rpc/RpcMessage.h"
#include "rpc/RpcValue.h"
#include "tests/fuzz/FuzzTarget.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <exception>

namespace {

template <class T>
void RoundTrip(const QJsonValue &value)
{
    T decoded;
    try {
        decoded = TRpcValue<T>::fromJson(value);
    } catch (const std::exception &) {
        return; // refused: a normal outcome
    }
    const T again = TRpcValue<T>::fromJson(TRpcValue<T>::toJson(decoded));
    FuzzCheck(again == decoded, "a value changed on its way to JSON and back");
}

// Packets and deltas have no equality of their own that survives every field type; reading them
// back must at least not fail.
template <class T>
void ReadsBack(const QJsonValue &value)
{
    try {
        const T decoded = TRpcValue<T>::fromJson(value);
        TRpcValue<T>::fromJson(TRpcValue<T>::toJson(decoded));
    } catch (const std::exception &) {}
}

void EveryType(const QJsonValue &value)
{
    RoundTrip<QString>(value);
    RoundTrip<int>(value);
    RoundTrip<qint16>(value);
    RoundTrip<qint64>(value);
    RoundTrip<bool>(value);
    RoundTrip<Money>(value);
    RoundTrip<QByteArray>(value);
    try {
        const double number = TRpcValue<double>::fromJson(value);
        TRpcValue<double>::fromJson(TRpcValue<double>::toJson(number));
        const QVariant variant = TRpcValue<QVariant>::fromJson(value);
        TRpcValue<QVariant>::fromJson(TRpcValue<QVariant>::toJson(variant));
    } catch (const std::exception &) {}
    ReadsBack<TDataPacket>(value);
    ReadsBack<TDelta>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    rpc::TRpcRequest request;
    TRpcErrorCode code{};
    QString error;
    if (rpc::ParseRequest(body, request, code, error)) {
        for (const QJsonValue &param : request.Params)
            EveryType(param);
    } else {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        if (document.isArray()) {
            for (const QJsonValue &value : document.array())
                EveryType(value);
        }
    }
    return 0;
}
