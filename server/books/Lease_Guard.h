#pragma once

// The server's guard of the units that leases occupy. A lease is saved by a provider apply on the
// table Lease; inside that apply's transaction, before the row is written, the guard
//  - refuses a lease the lease editor would not save (CheckLeaseSave: a unit and a tenant, both
//    dates with the end not before the start, rent and insurance not negative) with the
//    editor's text, a lease whose tenant does not exist, and a new lease, or one whose estate or
//    unit changes, whose estate does not exist or whose unit is not in that estate
//    (UnitNotInEstateText);
//  - refuses a lease whose period overlaps another lease of its unit, with the lease editor's
//    message 14 ("There is a confilict between periods.Please Change Period." or its Arabic
//    twin, by the session's language). The client asks CheckUnitStatus before it saves, but two
//    workstations can both be told "free" before either saves: the writers of leases take the
//    Lease table's lock first (the lock of taking keys), so the second one checks against the
//    first one's lease once that is in;
//  - marks the unit of a lease that is not ended rented (Status 1);
//  - frees (Status 2) the unit a lease leaves, by moving to another unit, by being ended or by
//    being deleted, when no other running lease holds it.
// A unit saved by a provider apply on the table Units names an estate that exists, if it names one
// (a new unit, or one whose Estate_ID changes), and its Status follows its leases: a unit a running
// lease holds stays rented (1) or is under maintenance (3), and one that none holds is not marked
// rented. A unit moved to another estate
// takes its leases along: their Estate_id becomes the unit's new estate in the same transaction.
// A lease deleted with DeleteRecord frees its unit the same way (UnitsOfLeasesToDelete, then
// FreeUnitsOfDeletedLeases in the delete's transaction).
//
// A lease is running while Checked_Out is not set. An ended lease still occupies its period, up
// to the Date_Out its ending wrote, but holds no unit.

#include "core/Lease_Checks.h"

#include <QList>
#include <QString>
#include <QVariant>

class TApplyHooks;
class TDbConnection;

// Message 14, by the reading order of the calling session.
QString LeasePeriodConflictText();

// Waits until no other session's transaction writes leases, and holds the lock until the open
// write transaction ends. On the file engine the write transaction holds the whole database
// already and nothing is run.
void LockLeases(TDbConnection &db);

// True when no lease of the unit other than exceptLease overlaps the period [dateIn, dateOut];
// bounds that touch do not overlap, and a stored lease with exactly the same bounds does. A
// missing end (0) is open: such a period lasts for ever.
bool UnitIsFreeFor(TDbConnection &db, int unitId, int dateIn, int dateOut, int exceptLease);

// True when a lease that is not ended, other than exceptLease, is on the unit.
bool UnitHeldByRunningLease(TDbConnection &db, int unitId, int exceptLease);

// Sets every unit with the number empty, unless a running lease other than exceptLease holds it.
void FreeUnitUnlessHeld(TDbConnection &db, int unitId, int exceptLease);

// Raises the refusal unless the unit's new status agrees with its leases: a unit a running lease
// holds stays rented or is under maintenance (the lease's next save marks it rented again, its
// end frees it), and one that none holds is not marked rented. Takes the leases' lock.
void RequireStatusOfItsLeases(TDbConnection &db, int unit, int status);

// The guard as a hook on the table Lease (inserts, changes and deletes), and the hooks on the table
// Units that check a unit's estate and status and keep leases with their unit. Install it after the hooks that take a
// new row's key, so that it sees the key the row is written with.
void InstallLeaseGuardHooks(TApplyHooks &hooks);

// True for the table Lease (ignoring case and one pair of brackets), whose rows DeleteRecord
// takes their postings back from before it deletes them.
bool IsLeaseTable(const QString &table);

// DeleteRecord's part, inside its transaction: for the table Lease (ignoring case and one pair of
// brackets), takes the leases' lock and returns the units of the leases to delete; nothing for
// any other table. The rows are what follows FROM in a select of the table's columns: the table
// with the delete's condition ("Lease WHERE (...)") or the dialect's pickedRowsSource, with the
// values that go to the engine as its parameters (TDbConnection::rowsOf). After the delete,
// FreeUnitsOfDeletedLeases frees each unit that no running lease holds any more.
QList<int> UnitsOfLeasesToDelete(TDbConnection &db, const QString &table, const QString &rows,
                                 const QList<QByteArray> &values = {});
// The numbers of the leases to delete, for the table Lease (as above); nothing for any other
// table.
QList<int> LeasesToDelete(TDbConnection &db, const QString &table, const QString &rows,
                          const QList<QByteArray> &values = {});
void FreeUnitsOfDeletedLeases(TDbConnection &db, const QList<int> &units);
