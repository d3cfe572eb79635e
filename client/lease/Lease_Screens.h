#pragma once

// The open procedures of the leasing screens, registered under the names the main form's
// commands use ("ShowLeasesList", "ShowDamagesList", "ShowMaintenanceList").

void RegisterLeaseScreens();
