#pragma once

// The rules of the lease's line tabs as plain functions: the queries the tabs open, the checks
// of a service row before it is saved with their messages, the tax and gross of a service row,
// and the values a new service row starts with.

#include "core/Money.h"

#include <QString>

#include <functional>
#include <optional>

struct TFirmInfo;

// ---------------------------------------------------------------------------------------------
// The tabs' queries (provider names and SQL)
// ---------------------------------------------------------------------------------------------

extern const QString ServicesListProvider; // "ServicesList"
extern const QString LeaseServicesProvider; // "Lease_DetailsdbService"
extern const QString LeaseDamagesProvider; // "Lease_DetailsdbDamages"
extern const QString LeaseMaintProvider; // "Lease_DetailsdbMaint"

// The services of value list 11 (item_id, name_a, name_e).
QString ServicesListSql();
// The lease's rows of Bills_c, Damages and Mantenance; the services in Row_id order.
QString LeaseServicesSql(int leaseId);
QString LeaseDamagesSql(int leaseId);
QString LeaseMaintSql(int leaseId);

// The conditions the service checks and the numbering send to the server (the lease's own is
// LeaseCriteria of the voucher rules).
QString UnitCriteria(int unitId); // " Unit_ID=<n>"
QString ServiceListedCriteria(int serviceId); // " (List_id=11) And (Item_id=<n>)"

// ---------------------------------------------------------------------------------------------
// A service row
// ---------------------------------------------------------------------------------------------

// What the checks read of the row; an empty optional is an empty (null) field.
struct TServiceRowFields
{
    int serviceId = 0;
    int serviceDate = 0;
    std::optional<Money> qty;
    std::optional<Money> cost;
};

// The refusals of a service row, numbered as the lease editor's messages.
enum class TServiceRowError {
    None = 0,
    BadService = 15, // "Incorrect service"
    BadDate = 16, // "Illegal service date."
    BadQty = 17, // "Incorrect quantity."
    BadCost = 18, // "Incorrect cost."
};

// What the checks ask the server, asked only when the checks before them passed.
struct TServiceRowLookups
{
    // Whether value list 11 holds the service number.
    std::function<bool(int serviceId)> serviceListed;
    // The lease's start date (0 when it cannot be read).
    std::function<int()> leaseDateIn;
};

// The checks before a service row is saved, in this order: a service number below 1 or one list
// 11 does not hold; a date before the lease's start; a quantity empty or not above 0; a cost
// empty or below 0. The first refusal is returned.
TServiceRowError CheckServiceRow(const TServiceRowFields &row, const TServiceRowLookups &lookups);
QString ServiceRowErrorText(TServiceRowError error, bool arabic);
// The refusal of a service's date with its reason: "Illegal service date: the service has no
// date." or "Illegal service date: 31/12/2025 is before the lease's start date 01/01/2026."
QString ServiceDateErrorText(int serviceDate, int leaseDateIn, bool arabic);

// The value-added tax of one unit of the service: cost × percent / 100, half to the even digit;
// the quantity does not enter it.
Money ServiceVatAmount(Money cost, Money percent);
// What the grid shows as "Gross": quantity × cost, without taxes.
Money ServiceGross(Money qty, Money cost);

// The number of a new service row: the next number within the lease, unless another lease of
// the same unit already holds it (rows are keyed by unit and number), then the next within the
// unit.
int NextServiceRowId(int nextInLease, int nextInUnit);

// The values a new service row starts with.
struct TNewServiceRow
{
    int leaseId = 0;
    int unitId = 0;
    int rowId = 0;
    int serviceDate = 0; // today
    int serviceDateH = 0; // today in the Hijri calendar
    int serviceTime = 0; // now, hour × 100 + minute
    Money qty;
    int userId = 0;
    Money vatPercent, tourismPercent, baladyPercent;
};

TNewServiceRow NewServiceRow(int leaseId, int unitId, int rowId, int today, int timeNow, int userId,
                             const TFirmInfo &firm);
