#pragma once

// Test helpers of the client's units; header-only, for the suites that link vh_client.

#include "client/Common_Client.h"

namespace vhtest {

// Gives the client's process-wide SetupData and FirmInfo fresh records for the life of the
// object and puts the previous ones back.
class ClientSetupScope
{
public:
    ClientSetupScope()
        : m_setup(SetupData), m_firm(FirmInfo)
    {
        SetupData = TAppSetupDataRec();
        FirmInfo = TFirmInfo();
    }
    ~ClientSetupScope()
    {
        SetupData = m_setup;
        FirmInfo = m_firm;
    }
    ClientSetupScope(const ClientSetupScope &) = delete;
    ClientSetupScope &operator=(const ClientSetupScope &) = delete;

private:
    TAppSetupDataRec m_setup;
    TFirmInfo m_firm;
};

} // namespace vhtest
