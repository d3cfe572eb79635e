#pragma once

// How the C++ types of server methods travel as JSON values (docs/wire.md, "Types"):
//   QString              string
//   int, qint16, qint64  integer (qint16: -32768..32767; qint64 exactly, beyond 2^53 too)
//   bool                 true / false
//   double               number
//   Money                the decimal text of Money::toString ("-1234.5"), never a number
//   QByteArray           a stream: standard Base64 text; a null array is null
//   TDataPacket, TDelta  their JSON objects (docs/data-packets.md)
//   QVariant             by QJsonValue::fromVariant; Money as its decimal text; null is an
//                        invalid QVariant; integers read back as int when they fit, else qint64
//   QJsonValue           as it is
// fromJson raises Exception with what was expected ("expected a string") or, for packets, the
// packet's own error.

#include "core/Exception.h"
#include "core/Money.h"
#include "core/Server_Texts.h"
#include "data/DataPacket.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <climits>

namespace rpc {
qint64 IntegerFromJson(const QJsonValue &value, qint64 low, qint64 high, TSvrText expected);
} // namespace rpc

template <class T>
struct TRpcValue; // not defined: a type without a mapping does not compile

template <>
struct TRpcValue<QString>
{
    static QJsonValue toJson(const QString &value) { return value; }
    static QString fromJson(const QJsonValue &value);
};

template <>
struct TRpcValue<int>
{
    static QJsonValue toJson(int value) { return value; }
    static int fromJson(const QJsonValue &value)
    {
        return int(rpc::IntegerFromJson(value, INT_MIN, INT_MAX, TSvrText::ExpectedAnInteger));
    }
};

template <>
struct TRpcValue<qint16>
{
    static QJsonValue toJson(qint16 value) { return int(value); }
    static qint16 fromJson(const QJsonValue &value)
    {
        return qint16(rpc::IntegerFromJson(value, -32768, 32767, TSvrText::ExpectedASmallInteger));
    }
};

template <>
struct TRpcValue<qint64>
{
    static QJsonValue toJson(qint64 value) { return value; }
    static qint64 fromJson(const QJsonValue &value)
    {
        return rpc::IntegerFromJson(value, LLONG_MIN, LLONG_MAX, TSvrText::ExpectedAnInteger);
    }
};

template <>
struct TRpcValue<bool>
{
    static QJsonValue toJson(bool value) { return value; }
    static bool fromJson(const QJsonValue &value);
};

template <>
struct TRpcValue<double>
{
    static QJsonValue toJson(double value) { return value; }
    static double fromJson(const QJsonValue &value);
};

template <>
struct TRpcValue<Money>
{
    static QJsonValue toJson(const Money &value) { return value.toString(); }
    static Money fromJson(const QJsonValue &value);
};

template <>
struct TRpcValue<QByteArray>
{
    static QJsonValue toJson(const QByteArray &value);
    static QByteArray fromJson(const QJsonValue &value);
};

template <>
struct TRpcValue<TDataPacket>
{
    static QJsonValue toJson(const TDataPacket &value);
    static TDataPacket fromJson(const QJsonValue &value);
};

template <>
struct TRpcValue<TDelta>
{
    static QJsonValue toJson(const TDelta &value);
    static TDelta fromJson(const QJsonValue &value);
};

template <>
struct TRpcValue<QVariant>
{
    static QJsonValue toJson(const QVariant &value);
    static QVariant fromJson(const QJsonValue &value);
};

template <>
struct TRpcValue<QJsonValue>
{
    static QJsonValue toJson(const QJsonValue &value) { return value; }
    static QJsonValue fromJson(const QJsonValue &value) { return value; }
};
