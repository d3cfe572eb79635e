#include "server/books/Lease_Guard.h"

#include "core/Exception.h"
#include "core/Lease_Checks.h"
#include "core/Server_Texts.h"
#include "data/FieldDefs.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "db/SqlProvider.h"
#include "db/SqlText.h"
#include "server/books/Calendar_Dates.h"

#include <QSqlQuery>

#include <optional>

namespace {

const QString kLeaseId = QStringLiteral("Lease_ID");
// The end of a period without an end date: after every date.
constexpr int kOpenEnd = 99991231;

// What the guard reads of a lease.
struct TLeaseUnit
{
    int lease = 0;
    int unit = 0;
    int dateIn = 0;
    int dateOut = 0;
    bool ended = false;
    int estate = 0;
    int tenant = 0;
    Money rent;
    Money insurance;

    bool SamePlace(const TLeaseUnit &other) const
    {
        return unit == other.unit && dateIn == other.dateIn && dateOut == other.dateOut;
    }
    bool SameEstateAndUnit(const TLeaseUnit &other) const { return estate == other.estate && unit == other.unit; }
};

std::optional<TLeaseUnit> StoredLease(TDbConnection &db, const QVariant &leaseId)
{
    if (leaseId.isNull())
        return std::nullopt;
    QSqlQuery query = db.exec(
        QStringLiteral("SELECT Lease_ID, Unit_id, Date_in, Date_Out, Checked_Out, Estate_id, Tenant_id, Rental_Val, "
                       "Ins_Val FROM Lease WHERE Lease_ID = ?"),
        {leaseId});
    if (!query.next())
        return std::nullopt;
    return TLeaseUnit{query.value(0).toInt(), query.value(1).toInt(),           query.value(2).toInt(),
                      query.value(3).toInt(), query.value(4).toInt() != 0,      query.value(5).toInt(),
                      query.value(6).toInt(), MoneyFromDbValue(query.value(7)), MoneyFromDbValue(query.value(8))};
}

// The value the row is written with: what the client sent, else what the lease holds (a column
// the provider does not read keeps its stored value).
bool Written(const TApplyRow &row, const QString &name)
{
    return row.Fields().IndexOf(name) >= 0 && (row.UpdateKind() == ukInsert || row.HasNewValue(name));
}

int WrittenInt(const TApplyRow &row, const char *field, int stored)
{
    const QString name = QLatin1String(field);
    return Written(row, name) ? row.Value(name).toInt() : stored;
}

Money WrittenMoney(const TApplyRow &row, const char *field, Money stored)
{
    const QString name = QLatin1String(field);
    return Written(row, name) ? MoneyFromDbValue(row.Value(name)) : stored;
}

TLeaseUnit WrittenLease(const TApplyRow &row, const TLeaseUnit &stored)
{
    TLeaseUnit written;
    written.lease = WrittenInt(row, "Lease_ID", stored.lease);
    written.unit = WrittenInt(row, "Unit_id", stored.unit);
    written.dateIn = WrittenInt(row, "Date_in", stored.dateIn);
    written.dateOut = WrittenInt(row, "Date_Out", stored.dateOut);
    written.ended = WrittenInt(row, "Checked_Out", stored.ended ? 1 : 0) != 0;
    written.estate = WrittenInt(row, "Estate_id", stored.estate);
    written.tenant = WrittenInt(row, "Tenant_id", stored.tenant);
    written.rent = WrittenMoney(row, "Rental_Val", stored.rent);
    written.insurance = WrittenMoney(row, "Ins_Val", stored.insurance);
    return written;
}

QString WithNumbers(QString text, int first, int second = 0)
{
    return text.replace(QStringLiteral("@1"), QString::number(first))
        .replace(QStringLiteral("@2"), QString::number(second));
}

bool Exists(TDbConnection &db, const QString &sql, const QVariantList &values)
{
    return db.scalar(sql, values).toInt() > 0;
}

void RequireEstate(TDbConnection &db, int estate)
{
    if (!Exists(db, QStringLiteral("SELECT COUNT(*) FROM Estates WHERE Estate_id = ?"), {estate}))
        throw Exception(WithNumbers(SvrText(TSvrText::EstateNumberDoesNotExist), estate));
}

// The lease editor's checks of a save, then its tenant, and, for a new lease or one whose estate
// or unit changes, its estate and its unit in that estate. A unit may move to another estate
// after its lease was saved (the lease's estate follows it, KeepLeasesWithTheirUnit); a lease that
// keeps its estate and unit is not refused for where they are.
void RefuseInvalidLease(TDbConnection &db, const TLeaseUnit &lease, bool placeChanged)
{
    const TLeaseSaveError error = CheckLeaseSave(
        {lease.unit, lease.tenant, lease.dateIn, lease.dateOut, lease.rent, lease.insurance});
    if (error != TLeaseSaveError::None)
        throw Exception(LeaseSaveErrorText(error, IsRightToLeft()));
    RequireCalendarDate("Date_in", lease.dateIn);
    RequireCalendarDate("Date_Out", lease.dateOut, true);
    if (placeChanged) {
        RequireEstate(db, lease.estate);
        if (!Exists(db, QStringLiteral("SELECT COUNT(*) FROM Units WHERE Estate_ID = ? AND Unit_Id = ?"),
                    {lease.estate, lease.unit}))
            throw Exception(UnitNotInEstateText(lease.estate, lease.unit, IsRightToLeft()));
    }
    if (!Exists(db, QStringLiteral("SELECT COUNT(*) FROM Tenants WHERE Tenant_id = ?"), {lease.tenant}))
        throw Exception(WithNumbers(SvrText(TSvrText::TenantNumberDoesNotExist), lease.tenant));
}

void RefuseConflict(TDbConnection &db, const TLeaseUnit &lease)
{
    if (!UnitIsFreeFor(db, lease.unit, lease.dateIn, lease.dateOut, lease.lease))
        throw Exception(LeasePeriodConflictText());
}

void SetUnitStatus(TDbConnection &db, int unitId, int status)
{
    // Units are numbered over the whole table: the number alone names the unit.
    db.exec(QStringLiteral("UPDATE Units SET Status = ? WHERE Unit_Id = ?"), {status, unitId});
}

void GuardNewLease(TDbConnection &db, const TLeaseUnit &lease)
{
    RefuseInvalidLease(db, lease, true);
    RefuseConflict(db, lease);
    if (lease.unit > 0 && !lease.ended)
        SetUnitStatus(db, lease.unit, UnitStatusRented);
}

void GuardChangedLease(TDbConnection &db, const TLeaseUnit &before, const TLeaseUnit &after)
{
    RefuseInvalidLease(db, after, !after.SameEstateAndUnit(before));
    // A lease that keeps its unit and period is not checked against the others again: a change
    // of its rent must not be refused for what another lease did.
    if (!after.SamePlace(before) || (before.ended && !after.ended))
        RefuseConflict(db, after);
    if (after.unit > 0 && !after.ended)
        SetUnitStatus(db, after.unit, UnitStatusRented);
    const bool leavesUnit = before.unit != after.unit || (after.ended && !before.ended);
    if (before.unit > 0 && leavesUnit)
        FreeUnitUnlessHeld(db, before.unit, before.lease);
}

void GuardLeaseRow(TApplyRow &row)
{
    TDbConnection &db = row.Connection();
    LockLeases(db);
    const bool hasKey = row.Fields().IndexOf(kLeaseId) >= 0;
    switch (row.UpdateKind()) {
    case ukInsert:
        GuardNewLease(db, WrittenLease(row, TLeaseUnit{}));
        break;
    case ukModify: {
        const std::optional<TLeaseUnit> stored = hasKey ? StoredLease(db, row.OldValue(kLeaseId)) : std::nullopt;
        // A row that is not there any more is the apply's to refuse.
        if (stored)
            GuardChangedLease(db, *stored, WrittenLease(row, *stored));
        break;
    }
    case ukDelete:
        if (const std::optional<TLeaseUnit> stored = hasKey ? StoredLease(db, row.OldValue(kLeaseId)) : std::nullopt)
            FreeUnitUnlessHeld(db, stored->unit, stored->lease);
        break;
    }
}

// A unit written by a provider's apply names an estate that exists (a new unit, or one moved to
// another estate), and its status follows its leases: a unit a running lease holds stays rented,
// and one that none holds is not marked rented (a lease's save marks it). A new unit sent
// without a status (none, or 0) starts empty, the status a lease takes a unit in.
void GuardUnitRow(TApplyRow &row)
{
    const QString key = QStringLiteral("Unit_Id");
    const QString estate = QStringLiteral("Estate_ID");
    const QString status = QStringLiteral("Status");
    if (row.UpdateKind() == ukDelete)
        return;
    if (row.UpdateKind() == ukInsert && row.Fields().IndexOf(status) >= 0 && row.Value(status).toInt() == 0)
        row.SetNewValue(status, UnitStatusEmpty);
    TDbConnection &db = row.Connection();
    const bool keyed = row.Fields().IndexOf(key) >= 0;
    int unit = 0;
    std::optional<QSqlQuery> stored;
    if (row.UpdateKind() == ukModify && keyed) {
        stored = db.exec(QStringLiteral("SELECT Unit_Id, Estate_ID, Status FROM Units WHERE Unit_Id = ?"),
                         {row.OldValue(key)});
        if (!stored->next())
            return; // the apply refuses a row that is not there any more
        unit = stored->value(0).toInt();
    } else if (keyed) {
        unit = row.Value(key).toInt();
    }
    // A value the row is written with that is not the stored one (every value of a new row, or
    // of a row whose stored one cannot be read).
    const auto changes = [&](const QString &column, int place) {
        if (!Written(row, column))
            return false;
        if (!stored)
            return true;
        const QVariant before = stored->value(place);
        return row.Value(column).isNull() != before.isNull() || row.Value(column).toInt() != before.toInt();
    };
    // A unit may have no estate (nothing is required of it); one it names exists.
    const bool namesEstate = Written(row, estate) && !row.Value(estate).isNull() && row.Value(estate).toInt() != 0;
    if (namesEstate && (row.UpdateKind() == ukInsert || changes(estate, 1)))
        RequireEstate(db, row.Value(estate).toInt());
    if (changes(status, 2))
        RequireStatusOfItsLeases(db, unit, row.Value(status).toInt());
}

// A unit that moves to another estate takes its leases with it: their Estate_id follows the
// unit's, in the apply's transaction, so that they still name the unit where it is.
void KeepLeasesWithTheirUnit(TApplyRow &row)
{
    const QString key = QStringLiteral("Unit_Id");
    const QString estate = QStringLiteral("Estate_ID");
    if (row.UpdateKind() != ukModify || row.Fields().IndexOf(key) < 0 || !Written(row, estate))
        return;
    TDbConnection &db = row.Connection();
    QSqlQuery stored = db.exec(QStringLiteral("SELECT Unit_Id, Estate_ID FROM Units WHERE Unit_Id = ?"),
                               {row.OldValue(key)});
    if (!stored.next())
        return; // the apply refuses a row that is not there any more
    // The number the leases name: the stored one.
    const int unit = stored.value(0).toInt();
    const QVariant newEstate = row.Value(estate);
    if (newEstate.isNull() || newEstate.toInt() == stored.value(1).toInt())
        return;
    LockLeases(db);
    db.exec(
        QStringLiteral("UPDATE Lease SET Estate_id = ? WHERE Unit_id = ? AND (Estate_id IS NULL OR Estate_id <> ?)"),
        {newEstate.toInt(), unit, newEstate.toInt()});
}

} // namespace

QString LeasePeriodConflictText()
{
    return UnitConflictText(IsRightToLeft());
}

void LockLeases(TDbConnection &db)
{
    const QString lock = db.dialect().lockForNextKeySql(QStringLiteral("Lease"));
    if (!lock.isEmpty())
        db.exec(lock);
}

bool UnitIsFreeFor(TDbConnection &db, int unitId, int dateIn, int dateOut, int exceptLease)
{
    // Two periods overlap when each starts before the other ends; bounds that only touch do not,
    // and two equal periods (also of one day) do. A missing end is open.
    const int end = dateOut > 0 ? dateOut : kOpenEnd;
    const QVariant conflicts = db.scalar(
        QStringLiteral("SELECT COUNT(*) FROM (SELECT COALESCE(Date_in, 0) AS Starts, "
                       "CASE WHEN COALESCE(Date_Out, 0) > 0 THEN Date_Out ELSE ? END AS Ends "
                       "FROM Lease WHERE Unit_id = ? AND Lease_ID <> ?) Periods "
                       "WHERE (Starts < ? AND Ends > ?) OR (Starts = ? AND Ends = ?)"),
        {kOpenEnd, unitId, exceptLease, end, dateIn, dateIn, end});
    return conflicts.toInt() == 0;
}

bool UnitHeldByRunningLease(TDbConnection &db, int unitId, int exceptLease)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Lease WHERE Unit_id = ? AND Lease_ID <> ? AND "
                                    "(Checked_Out IS NULL OR Checked_Out = 0)"),
                     {unitId, exceptLease})
               .toInt()
        > 0;
}

void FreeUnitUnlessHeld(TDbConnection &db, int unitId, int exceptLease)
{
    if (unitId > 0 && !UnitHeldByRunningLease(db, unitId, exceptLease))
        SetUnitStatus(db, unitId, UnitStatusEmpty);
}

void RequireStatusOfItsLeases(TDbConnection &db, int unit, int status)
{
    LockLeases(db);
    const bool rented = status == UnitStatusRented;
    const bool held = UnitHeldByRunningLease(db, unit, 0);
    if (held && !rented && status != UnitStatusMaintenance)
        throw Exception(WithNumbers(SvrText(TSvrText::UnitNumberIsHeldByA), unit));
    if (!held && rented)
        throw Exception(WithNumbers(SvrText(TSvrText::UnitNumberIsHeldByNo), unit));
}

void InstallLeaseGuardHooks(TApplyHooks &hooks)
{
    hooks.Add(QStringLiteral("Lease"), GuardLeaseRow);
    hooks.Add(QStringLiteral("Units"), GuardUnitRow);
    hooks.Add(QStringLiteral("Units"), KeepLeasesWithTheirUnit);
}

bool IsLeaseTable(const QString &table)
{
    return SqlNameWithoutBrackets(table).compare(QStringLiteral("Lease"), Qt::CaseInsensitive) == 0;
}

QList<int> UnitsOfLeasesToDelete(TDbConnection &db, const QString &table, const QString &rows,
                                 const QList<QByteArray> &values)
{
    if (!IsLeaseTable(table))
        return {};
    LockLeases(db);
    // The rows are the caller's, read as the delete that follows reads them.
    QList<int> units;
    for (const QVariantList &row : db.rowsOf(QStringLiteral("SELECT DISTINCT Unit_id FROM ") + rows, values)) {
        if (row.value(0).toInt() > 0)
            units.append(row.value(0).toInt());
    }
    return units;
}

QList<int> LeasesToDelete(TDbConnection &db, const QString &table, const QString &rows, const QList<QByteArray> &values)
{
    if (!IsLeaseTable(table))
        return {};
    QList<int> leases;
    for (const QVariantList &row : db.rowsOf(QStringLiteral("SELECT Lease_ID FROM ") + rows, values))
        leases.append(row.value(0).toInt());
    return leases;
}

void FreeUnitsOfDeletedLeases(TDbConnection &db, const QList<int> &units)
{
    // The deleted leases are gone: any running lease still on a unit holds it.
    for (const int unit : units)
        FreeUnitUnlessHeld(db, unit, 0);
}
