#pragma once

// A server class that serves client data sets implements this interface. The dispatcher then
// answers two more methods of the class, under the platform's names:
//   AS_GetRecords(providerName: string) -> data packet
//   AS_ApplyUpdates(providerName: string, delta, maxErrors: integer) -> apply result
// which a client's TRemoteProvider calls.

class IDataProvider;

class IRpcProviderHost
{
public:
    virtual ~IRpcProviderHost() = default;
    // The session's provider; nullptr answers the calls with an error.
    virtual IDataProvider *dataProvider() = 0;
};
