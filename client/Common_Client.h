#pragma once

// The client's process-wide setup records. The Settings load after each login fills both; the
// tax and voucher-footer screens change them. The window thread alone reads and writes them.

#include "core/Common_Types_Setup.h"

// The options of the logged-in database: firm name, address, phone and fax in its FirmInfo, the
// VAT number, the national address and the appearance.
extern TAppSetupDataRec SetupData;

// The firm record the voucher-footer screens fill: CRFooter and DebFoorer are read from here
// (empty until those screens have read them), not from SetupData.FirmInfo.
extern TFirmInfo FirmInfo;
