/*
 * Ties three procedure names to the functions that show the leases, damages and maintenance lists,
 * for opening them by name.
 */
#include "client/lease/Lease_Screens.h"

#include "client/Open_Procedures.h"
#include "client/lease/Lease_Charges.h"
#include "client/lease/Leases_List.h"

void RegisterLeaseScreens()
{
    RegisterOpenProcedure(QStringLiteral("ShowLeasesList"), ShowLeasesList);
    RegisterOpenProcedure(QStringLiteral("ShowDamagesList"), ShowDamagesList);
    RegisterOpenProcedure(QStringLiteral("ShowMaintenanceList"), ShowMaintenanceList);
}
