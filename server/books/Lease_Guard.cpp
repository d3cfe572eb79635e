#include "server/books/Lease_Guard.h"

#include "core/Exception.h"
#include "data/FieldDefs.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "db/SqlProvider.h"
#include "db/SqlText.h"

#include <QSqlQuery>

#include <optional>

namespace {

const QString kLeaseId = QStringLiteral("Lease_ID");

// What the guard reads of a lease.
struct TLeaseUnit
{
    int lease = 0;
    int unit = 0;
    int dateIn = 0;
    int dateOut = 0;
    bool ended = false;

    bool SamePlace(const TLeaseUnit &other) const
    {
        return unit == other.unit && dateIn == other.dateIn && dateOut == other.dateOut;
    }
};

std::optional<TLeaseUnit> StoredLease(TDbConnection &db, const QVariant &leaseId)
{
    if (leaseId.isNull())
        return std::nullopt;
    QSqlQuery query = db.exec(
        QStringLiteral("SELECT Lease_ID, Unit_id, Date_in, Date_Out, Checked_Out FROM Lease WHERE Lease_ID = ?"),
        {leaseId});
    if (!query.next())
        return std::nullopt;
    return TLeaseUnit{query.value(0).toInt(), query.value(1).toInt(), query.value(2).toInt(), query.value(3).toInt(),
                      query.value(4).toInt() != 0};
}

// The value the row is written with: what the client sent, else what the lease holds (a column
// the provider does not read keeps its stored value).
int WrittenInt(const TApplyRow &row, const char *field, int stored)
{
    const QString name = QLatin1String(field);
    if (row.Fields().IndexOf(name) < 0)
        return stored;
    if (row.UpdateKind() != ukInsert && !row.HasNewValue(name))
        return stored;
    return row.Value(name).toInt();
}

TLeaseUnit WrittenLease(const TApplyRow &row, const TLeaseUnit &stored)
{
    TLeaseUnit written;
    written.lease = WrittenInt(row, "Lease_ID", stored.lease);
    written.unit = WrittenInt(row, "Unit_id", stored.unit);
    written.dateIn = WrittenInt(row, "Date_in", stored.dateIn);
    written.dateOut = WrittenInt(row, "Date_Out", stored.dateOut);
    written.ended = WrittenInt(row, "Checked_Out", stored.ended ? 1 : 0) != 0;
    return written;
}

// A lease without a unit or without both dates occupies no period (the lease editor refuses to
// save one).
void RefuseConflict(TDbConnection &db, const TLeaseUnit &lease)
{
    if (lease.unit <= 0 || lease.dateIn <= 0 || lease.dateOut <= 0)
        return;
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
    RefuseConflict(db, lease);
    if (lease.unit > 0 && !lease.ended)
        SetUnitStatus(db, lease.unit, UnitStatusRented);
}

void GuardChangedLease(TDbConnection &db, const TLeaseUnit &before, const TLeaseUnit &after)
{
    // A lease that keeps its unit and period is not checked again: a change of its rent must
    // not be refused for what another lease did.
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

bool IsLeaseTable(const QString &table)
{
    return SqlNameWithoutBrackets(table).compare(QStringLiteral("Lease"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString LeasePeriodConflictText()
{
    return BiText(QStringLiteral("يوجد تعارض بين العقود. من فضلك غير المدة "),
                  QStringLiteral("There is a confilict between periods.Please Change Period."));
}

void LockLeases(TDbConnection &db)
{
    const QString lock = db.dialect().lockForNextKeySql(QStringLiteral("Lease"));
    if (!lock.isEmpty())
        db.exec(lock);
}

bool UnitIsFreeFor(TDbConnection &db, int unitId, int dateIn, int dateOut, int exceptLease)
{
    const QVariant conflicts = db.scalar(
        QStringLiteral("SELECT COUNT(*) FROM Lease WHERE Unit_id = ? AND Lease_ID <> ? AND ("
                       "(Date_in < ? AND Date_Out > ?) OR (Date_in < ? AND Date_Out > ?) OR "
                       "(Date_in > ? AND Date_in < ?) OR (Date_Out > ? AND Date_Out < ?) OR "
                       "(Date_in = ? AND Date_Out = ?))"),
        {unitId, exceptLease, dateIn, dateIn, dateOut, dateOut, dateIn, dateOut, dateIn, dateOut, dateIn, dateOut});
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

void InstallLeaseGuardHooks(TApplyHooks &hooks)
{
    hooks.Add(QStringLiteral("Lease"), GuardLeaseRow);
}

QList<int> UnitsOfLeasesToDelete(TDbConnection &db, const QString &table, const QString &criteria)
{
    if (!IsLeaseTable(table))
        return {};
    LockLeases(db);
    // The criteria are the caller's condition, run as given, as the delete that follows runs it.
    QSqlQuery selected =
        db.exec(QStringLiteral("SELECT DISTINCT Unit_id FROM %1 WHERE (%2)").arg(table, criteria));
    QList<int> units;
    while (selected.next()) {
        if (selected.value(0).toInt() > 0)
            units.append(selected.value(0).toInt());
    }
    return units;
}

QList<int> LeasesToDelete(TDbConnection &db, const QString &table, const QString &criteria)
{
    if (!IsLeaseTable(table))
        return {};
    QSqlQuery selected = db.exec(QStringLiteral("SELECT Lease_ID FROM %1 WHERE (%2)").arg(table, criteria));
    QList<int> leases;
    while (selected.next())
        leases.append(selected.value(0).toInt());
    return leases;
}

void FreeUnitsOfDeletedLeases(TDbConnection &db, const QList<int> &units)
{
    // The deleted leases are gone: any running lease still on a unit holds it.
    for (const int unit : units)
        FreeUnitUnlessHeld(db, unit, 0);
}
