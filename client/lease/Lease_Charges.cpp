/*
 * Opens the detail and list windows of damages and maintenance, passing ShowMasterForm the kind's
 * screen key and a function that creates the window.
 */
#include "client/lease/Lease_Charges.h"

#include "client/lease/Charge_Details.h"
#include "client/lease/Charges_List.h"
#include "client/master/Master_Forms.h"

void ShowDamageDetails(int damageId, int leaseId, int unitId)
{
    // The numbers are captured by value, so the function that creates the window does not depend
    // on this call's parameters.
    ShowMasterForm(ChargeMembers(TChargeKind::Damage).detailKey,
                   [=] { return new TDamageDetails(damageId, leaseId, unitId); });
}

void ShowMaintenanceDetails(int maintenanceId, int leaseId, int unitId)
{
    ShowMasterForm(ChargeMembers(TChargeKind::Maintenance).detailKey,
                   [=] { return new TMaintnanceDetails(maintenanceId, leaseId, unitId); });
}

void ShowChargeDetails(TChargeKind kind, int chargeId, int leaseId, int unitId)
{
    // Whatever is not a damage is treated as maintenance, so a third kind would need its own
    // branch here.
    if (kind == TChargeKind::Damage)
        ShowDamageDetails(chargeId, leaseId, unitId);
    else
        ShowMaintenanceDetails(chargeId, leaseId, unitId);
}

void ShowDamagesList()
{
    ShowMasterForm(ChargeMembers(TChargeKind::Damage).listKey, [] { return new TDamagesList; });
}

void ShowMaintenanceList()
{
    ShowMasterForm(ChargeMembers(TChargeKind::Maintenance).listKey, [] { return new TMaintenanceList; });
}
