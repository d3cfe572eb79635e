#pragma once

// Recomputing a lease's stored totals, and the unit questions of the lease screens.

#include "server/books/Voucher_Sums.h"

#include <QString>

class TDbConnection;

// In one transaction: re-applies the value-added-tax rate to the lease's service, damage and
// maintenance rows (Added_Tax_Perc, and Added_Tax_amount = Cost * rate / 100 rounded half-even,
// per unit), and writes the lease's three tax percentages and amounts (Added_Tax_Perc and
// _amount, Added_Tax_Perc2 and _amount2, Tax_Balady_Perc and _amount) with the rates its
// Rental_Total_A_Tax is made with, Rental_Total_A_Tax, Credits (rent credits - debits),
// Total_Cost and InsuranceCredits / InsuranceDebits from its rent, rows and vouchers that are
// not cancelled. What the new rent with taxes and line amounts change in what the tenant owes
// is posted to the tenant's ledger. A lease that does not exist changes nothing.
void UpdateLease_TenantCRedits(TDbConnection &db, int leaseId, const TTaxRates &rates);

// The unit number the client sends as decimal text; anything else is refused (Exception).
int UnitIdFromText(const QString &unitId);

// True when no lease of the unit other than the one being edited (|transLeaseId|) overlaps the
// period; touching bounds do not overlap, a missing end date is open (UnitIsFreeFor).
bool CheckUnitStatus(TDbConnection &db, int dateIn, int dateOut, const QString &unitId, int transLeaseId);
// Sets the status of every unit with that number, in one transaction, when it agrees with the
// unit's leases as a unit's apply keeps it (RequireStatusOfItsLeases); else raises the refusal.
bool ChangeUnitStatus(TDbConnection &db, const QString &unitId, int unitStatus);
// In one transaction: ends the lease today (Date_Out, Checked_Out), or at its start when it starts
// after today, or at its own end when it ran out and today's end would overlap another lease of
// its unit; and sets the unit the lease is on empty (2) unless another running lease holds it
// (the lease guard's rule). False when no lease has that number; a unit number that is not an
// integer is refused (Exception).
bool EndUnitLease(TDbConnection &db, const QString &unitId, int transLeaseId);
