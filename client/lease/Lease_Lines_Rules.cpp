/*
 * Holds the query texts, row checks and arithmetic of the line tabs, apart from windows and data
 * sets. Whatever must be asked of the server comes in through callbacks, and the date, time, user
 * and firm settings come in as arguments. The services tab gathers these, calls the functions and
 * writes the results into its row.
 */
#include "client/lease/Lease_Lines_Rules.h"

#include "client/lease/Lease_Rules.h"
#include "core/Common_Types_Setup.h"
#include "core/Pellix11_DateInt.h"

#include <algorithm>

// The same names serve to open a data set and to apply its changes, so both reach the same
// provider.
const QString ServicesListProvider = QStringLiteral("ServicesList");
const QString LeaseServicesProvider = QStringLiteral("Lease_DetailsdbService");
const QString LeaseDamagesProvider = QStringLiteral("Lease_DetailsdbDamages");
const QString LeaseMaintProvider = QStringLiteral("Lease_DetailsdbMaint");

QString ServicesListSql()
{
    return QStringLiteral("Select item_id, name_a,name_e from Lists Where   List_id=11");
}

QString LeaseServicesSql(int leaseId)
{
    return QStringLiteral("Select * From Bills_c Where   ( Lease_ID =  %1 ) Order By Row_id;").arg(leaseId);
}

QString LeaseDamagesSql(int leaseId)
{
    return QStringLiteral("Select  * From [Damages] Where ( Lease_ID =  %1 )").arg(leaseId);
}

QString LeaseMaintSql(int leaseId)
{
    return QStringLiteral("Select  * From [Mantenance] Where ( Lease_ID =  %1 )").arg(leaseId);
}

QString UnitCriteria(int unitId)
{
    return QStringLiteral(" Unit_ID=%1").arg(unitId);
}

QString ServiceListedCriteria(int serviceId)
{
    return QStringLiteral(" (List_id=11) And (Item_id=%1)").arg(serviceId);
}

TServiceRowError CheckServiceRow(const TServiceRowFields &row, const TServiceRowLookups &lookups)
{
    // A number below 1 is refused without asking the server, since the second test runs only when
    // the first one passes.
    if (row.serviceId < 1 || !lookups.serviceListed(row.serviceId))
        return TServiceRowError::BadService;
    // A service on the lease's start date itself is accepted.
    if (row.serviceDate < lookups.leaseDateIn())
        return TServiceRowError::BadDate;
    // The test for an empty field comes first, as an empty optional must not be dereferenced. A
    // quantity of 0 is refused here, while a cost of 0 passes below.
    if (!row.qty || *row.qty <= Money())
        return TServiceRowError::BadQty;
    if (!row.cost || *row.cost < Money())
        return TServiceRowError::BadCost;
    return TServiceRowError::None;
}

QString ServiceRowErrorText(TServiceRowError error, bool arabic)
{
    // There is no default case, so a compiler can warn when a new error has no text. None leaves
    // the switch and gives an empty string.
    switch (error) {
    case TServiceRowError::None:
        break;
    case TServiceRowError::BadService:
        return arabic ? QStringLiteral("الخدمة غير صحيحة ") : QStringLiteral("Incorrect service");
    case TServiceRowError::BadDate:
        return arabic ? QStringLiteral("تاريخ الخدمة غير صحيح ") : QStringLiteral("Illegal service date.");
    case TServiceRowError::BadQty:
        return arabic ? QStringLiteral("الكمية غير صحيحة ") : QStringLiteral("Incorrect quantity.");
    case TServiceRowError::BadCost:
        return arabic ? QStringLiteral("التكلفة  غير صحيحة ") : QStringLiteral("Incorrect cost.");
    }
    return QString();
}

QString ServiceDateErrorText(int serviceDate, int leaseDateIn, bool arabic)
{
    // Without a date there is nothing to compare in the message, so this case has its own text.
    if (serviceDate == 0)
        return arabic ? QStringLiteral("تاريخ الخدمة غير صحيح: لم يُدخل تاريخ الخدمة.")
                      : QStringLiteral("Illegal service date: the service has no date.");
    const QString date = DateIntToShownText(serviceDate);
    const QString start = DateIntToShownText(leaseDateIn);
    return arabic ? QStringLiteral("تاريخ الخدمة غير صحيح: %1 قبل تاريخ بداية العقد %2.").arg(date, start)
                  : QStringLiteral("Illegal service date: %1 is before the lease's start date %2.").arg(date, start);
}

Money ServiceVatAmount(Money cost, Money percent)
{
    // A cost of 200 at 15 percent gives 30, whether the quantity is 1 or 5.
    return TaxAmount(cost, percent);
}

Money ServiceGross(Money qty, Money cost)
{
    return qty * cost;
}

int NextServiceRowId(int nextInLease, int nextInUnit)
{
    // With 4 as the next number in the lease and 8 in the unit, the row gets 8; with 4 in both, it
    // gets 4.
    return std::max(nextInLease, nextInUnit);
}

TNewServiceRow NewServiceRow(int leaseId, int unitId, int rowId, int today, int timeNow, int userId,
                             const TFirmInfo &firm)
{
    TNewServiceRow row;
    row.leaseId = leaseId;
    row.unitId = unitId;
    row.rowId = rowId;
    row.serviceDate = today;
    row.serviceDateH = SwitchCalendar(today);
    row.serviceTime = timeNow;
    // The quantity starts at 1, but there is no starting cost: it has to be typed, as
    // CheckServiceRow refuses an empty one.
    row.qty = Money(1);
    row.userId = userId;
    row.vatPercent = firm.Taxpercentage;
    row.tourismPercent = firm.Taxpercentage2;
    row.baladyPercent = firm.TaxbaladyPercent;
    return row;
}
