#pragma once

// What a client data set fetches its rows from and applies its changes through: the connection
// to the server's named providers, or an in-process stand-in.

#include "data/DataPacket.h"
#include "data/PacketSink.h"

#include <QString>

class IDataProvider
{
public:
    virtual ~IDataProvider() = default;

    // The fields and rows of the named provider. Raises Exception with the server's text when
    // the provider is unknown or its query fails.
    virtual TDataPacket GetRecords(const QString &providerName) = 0;
    // The same packet as its JSON text (docs/data-packets.md), which the wire sends as it is. A
    // provider that reads its rows from a query writes them straight into the text.
    virtual QByteArray GetRecordsJson(const QString &providerName) { return GetRecords(providerName).ToJson(); }
    // The same packet handed to the sink as it is read (PacketSink.h), raising as GetRecords
    // does, possibly after the sink was given part of it. A provider that reads the packet from
    // its text gives each row to the sink straight from the text, without a packet in between.
    virtual void ReadRecords(const QString &providerName, IPacketSink &sink)
    {
        FeedPacket(GetRecords(providerName), sink);
    }

    // Writes the delta's rows in order, all in one transaction. A row that cannot be written
    // (refused, or not found exactly once) is an error; after more than maxErrors errors (-1: no
    // limit; 0: the first) it stops. With any error the transaction is rolled back and the
    // result lists the errors; without, it lists the values the server gave the rows it wrote.
    // Raises Exception when the apply cannot be made at all (no connection, unknown provider).
    virtual TApplyResult ApplyUpdates(const QString &providerName, const TDelta &delta, int maxErrors) = 0;
};
