/*
 * Defines the two process-wide setup records that the header declares extern.
 */
#include "client/Common_Client.h"

TAppSetupDataRec SetupData;
TFirmInfo FirmInfo;
