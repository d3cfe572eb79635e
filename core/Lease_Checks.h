#pragma once

// The checks of a lease before it is saved, shared by the lease editor (before it sends the row)
// and the server (on every row of the table Lease a provider applies), with their texts.

#include "core/Money.h"

#include <QString>

// The unit statuses of program list 5: a lease rents an empty unit (the lease editor's unit
// picker offers only those), and a new unit starts empty.
constexpr int UnitStatusRented = 1;
constexpr int UnitStatusEmpty = 2;
constexpr int UnitStatusMaintenance = 3;

// The lease's fields the checks read.
struct TLeaseSaveFields
{
    int unitId = 0;
    int tenantId = 0;
    int dateIn = 0;
    int dateOut = 0;
    Money rent;
    Money insurance;
};

enum class TLeaseSaveError {
    None,
    NoUnit, // "YOu must select Unit ID "
    NoTenant, // "Please enter tenant name "
    BadDates, // "Incorrect date in or Date out  ": a date missing, or the end before the start
    BadRent, // "Incorrect Rental value "
    BadInsurance, // "Incorrect Insurance amount"
};

// The save's checks in the editor's order (after the period step).
TLeaseSaveError CheckLeaseSave(const TLeaseSaveFields &fields);
QString LeaseSaveErrorText(TLeaseSaveError error, bool arabic);

// Message 14: the unit is held by another lease in the period.
QString UnitConflictText(bool arabic);

// A lease whose estate or unit changed names a unit that is not in its estate (the estate was
// changed and the unit not picked again).
QString UnitNotInEstateText(int estateId, int unitId, bool arabic);
