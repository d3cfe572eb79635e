#include "client/lease/Lease_Charges.h"

// Placeholders until the windows land.
void ShowDamageDetails(int, int, int) {}
void ShowMaintenanceDetails(int, int, int) {}
void ShowDamagesList() {}
void ShowMaintenanceList() {}
