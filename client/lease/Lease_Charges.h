#pragma once

// Damages and maintenance charged to a lease: a detail window per row and a list window per
// family. The openers check the "Open" right themselves and say nothing when it is refused.

#include "client/lease/Charges_Rules.h"

// Number 0 creates a new row for the lease and unit (0 and 0: the user picks them).
void ShowDamageDetails(int damageId, int leaseId, int unitId);
void ShowMaintenanceDetails(int maintenanceId, int leaseId, int unitId);
// The detail window of the kind (ShowDamageDetails or ShowMaintenanceDetails).
void ShowChargeDetails(TChargeKind kind, int chargeId, int leaseId, int unitId);

void ShowDamagesList();
void ShowMaintenanceList();
