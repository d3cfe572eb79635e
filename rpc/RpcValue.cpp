#include "rpc/RpcValue.h"

#include "core/Money_Limits.h"
#include "core/Server_Texts.h"

#include <QJsonObject>

#include <cmath>

namespace rpc {

// Both bounds are inclusive. For 1.5 the two reads give 0 and 1, so it is refused; a real 0 gives
// 0 twice and passes. With the qint16 bounds, 40000 reads exactly but is over 32767 and is
// refused.
qint64 IntegerFromJson(const QJsonValue &value, qint64 low, qint64 high, TSvrText expected)
{
    // toInteger gives its default for a fraction or a number out of range; two defaults tell
    // such a number apart from one that equals a default.
    const qint64 first = value.toInteger(0);
    if (!value.isDouble() || (first == 0 && value.toInteger(1) != 0) || first < low || first > high)
        throw Exception(SvrText(expected));
    return first;
}

} // namespace rpc

namespace {

QJsonObject ObjectOf(const QJsonValue &value, TSvrText expected)
{
    if (!value.isObject())
        throw Exception(SvrText(expected));
    return value.toObject();
}

} // namespace

QString TRpcValue<QString>::fromJson(const QJsonValue &value)
{
    if (!value.isString())
        throw Exception(SvrText(TSvrText::ExpectedAString));
    return value.toString();
}

bool TRpcValue<bool>::fromJson(const QJsonValue &value)
{
    if (!value.isBool())
        throw Exception(SvrText(TSvrText::ExpectedTrueOrFalse));
    return value.toBool();
}

double TRpcValue<double>::fromJson(const QJsonValue &value)
{
    if (!value.isDouble())
        throw Exception(SvrText(TSvrText::ExpectedANumber));
    return value.toDouble();
}

Money TRpcValue<Money>::fromJson(const QJsonValue &value)
{
    // Stays false for anything but a string, so a JSON number is refused as an amount too.
    bool ok = false;
    const Money money = value.isString() ? Money::fromString(value.toString(), &ok) : Money();
    if (!ok)
        throw Exception(SvrText(TSvrText::ExpectedAnAmount));
    // Tested on the text once it is known to be an amount, so that text which is no amount gets
    // the other error.
    if (HasMoreThanFourDecimals(value.toString()))
        throw Exception(TooManyDecimalsText(value.toString()));
    return money;
}

QJsonValue TRpcValue<QByteArray>::toJson(const QByteArray &value)
{
    // Null and empty stay distinct: a null array travels as null, an empty one as an empty string.
    if (value.isNull())
        return QJsonValue::Null;
    return QString::fromLatin1(value.toBase64());
}

QByteArray TRpcValue<QByteArray>::fromJson(const QJsonValue &value)
{
    if (value.isNull())
        return QByteArray();
    if (!value.isString())
        throw Exception(SvrText(TSvrText::ExpectedAStream));
    // Without the abort option Qt skips characters that are not Base64, and damaged text would
    // decode to wrong bytes.
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw Exception(SvrText(TSvrText::ExpectedAStream));
    // An empty stream is an empty (not a null) array.
    return decoded.decoded.isNull() ? QByteArray("") : decoded.decoded;
}

QJsonValue TRpcValue<TDataPacket>::toJson(const TDataPacket &value)
{
    return value.ToJsonObject();
}

TDataPacket TRpcValue<TDataPacket>::fromJson(const QJsonValue &value)
{
    return TDataPacket::FromJsonObject(ObjectOf(value, TSvrText::ExpectedADataPacket));
}

QJsonValue TRpcValue<TDelta>::toJson(const TDelta &value)
{
    return value.ToJsonObject();
}

TDelta TRpcValue<TDelta>::fromJson(const QJsonValue &value)
{
    return TDelta::FromJsonObject(ObjectOf(value, TSvrText::ExpectedADelta));
}

QJsonValue TRpcValue<QVariant>::toJson(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    // Gives the same text as TRpcValue<Money>. Read back through fromJson below, it is a QString,
    // not a Money.
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().toString();
    return QJsonValue::fromVariant(value);
}

QVariant TRpcValue<QVariant>::fromJson(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return QVariant();
    if (value.isDouble()) {
        const double number = value.toDouble();
        const qint64 integer = value.toInteger(0);
        // The same two-default test as in IntegerFromJson: 2.5 gives 0 and 1 and stays a double,
        // while 0 gives 0 twice and is an integer. A double with a whole value, such as 3.0, comes
        // back as int 3; 3000000000 is over INT_MAX and comes back as qint64.
        if (integer != 0 || value.toInteger(1) == 0) {
            if (integer >= INT_MIN && integer <= INT_MAX)
                return int(integer);
            return integer;
        }
        return number;
    }
    return value.toVariant();
}
