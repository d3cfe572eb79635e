#pragma once

// A client data set's provider on the server: the named provider of a server class, reached
// through the class's AS_GetRecords and AS_ApplyUpdates methods over a connection.
//
//   TRemoteProvider remote(connection, "TMethodAdmin");
//   dataSet.SetProvider(&remote);
//   dataSet.SetProviderName("Owners");
//   dataSet.Open();

#include "data/Provider.h"

#include <QString>

class TRpcConnection;

class TRemoteProvider : public IDataProvider
{
public:
    // The connection is not owned and must outlive the provider's use.
    TRemoteProvider(TRpcConnection &connection, QString serverClassName);

    const QString &serverClassName() const { return m_className; }

    TDataPacket GetRecords(const QString &providerName) override;
    void ReadRecords(const QString &providerName, IPacketSink &sink) override;
    TApplyResult ApplyUpdates(const QString &providerName, const TDelta &delta, int maxErrors) override;

private:
    TRpcConnection &m_connection;
    QString m_className;
};
