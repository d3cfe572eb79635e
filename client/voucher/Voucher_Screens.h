#pragma once

// The open procedures of the cash screens, registered under the names the main form's commands
// use ("ShowCashBook", "ShowCashInsuranceBook", "ShowCashTransfer", "ShowCashInsuranceTransfer").

void RegisterVoucherScreens();
