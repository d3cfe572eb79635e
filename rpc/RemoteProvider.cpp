/*
 * Turns a data set's reads and saved edits into calls of two methods of a server class and checks
 * the shape of what comes back. GetRecords is ReadRecords with a builder as its sink, so both
 * share one parse of the raw text, while ApplyUpdates goes through a JSON array.
 */
#include "rpc/RemoteProvider.h"

#include "core/Error_Kinds.h"
#include "core/JsonText.h"
#include "data/PacketJson.h"
#include "rpc/RpcConnection.h"

#include <QJsonObject>

TRemoteProvider::TRemoteProvider(TRpcConnection &connection, QString serverClassName)
    : m_connection(connection),
      m_className(std::move(serverClassName))
{}

TDataPacket TRemoteProvider::GetRecords(const QString &providerName)
{
    TPacketBuilder packet;
    ReadRecords(providerName, packet);
    return packet.Take();
}

void TRemoteProvider::ReadRecords(const QString &providerName, IPacketSink &sink)
{
    // The packet is read from the answer's text in one pass, never as a JSON tree.
    const QString method = m_className + QStringLiteral(".AS_GetRecords");
    // Called outside the try below, so an error of the call itself passes on unchanged, without
    // the "Value 1" prefix.
    const QByteArray result = m_connection.callText(method, QJsonArray{providerName});
    // The answer is one valid array (callText checked it): its first value runs to its end.
    TJsonCursor cursor(result);
    cursor.Take('[');
    const bool isObject = cursor.Peek() == '{';
    const qsizetype start = cursor.Position();
    try {
        if (!isObject)
            throw ELocalError(QStringLiteral("expected a data packet"));
        // Cuts off the array's brackets: in [{"a":1}] start is 1 and the last ] is at 8, leaving
        // the 7 bytes {"a":1}.
        ReadPacketJson(QByteArrayView(result).sliced(start, result.lastIndexOf(']') - start), sink);
    } catch (const Exception &e) {
        throw ELocalError(QStringLiteral("Value 1 of the answer of %1: %2").arg(method, e.message()));
    }
}

TApplyResult TRemoteProvider::ApplyUpdates(const QString &providerName, const TDelta &delta, int maxErrors)
{
    const QJsonArray result = m_connection.call(m_className + QStringLiteral(".AS_ApplyUpdates"),
                                                QJsonArray{providerName, TRpcValue<TDelta>::toJson(delta), maxErrors});
    // An empty array gives an undefined value here, so it ends in this error too.
    if (!result.at(0).isObject())
        throw ELocalError(QStringLiteral("The answer of %1.AS_ApplyUpdates is not an apply result").arg(m_className));
    return TApplyResult::FromJsonObject(result.at(0).toObject(), delta.Fields);
}
