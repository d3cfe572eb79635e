// The server's guard of the units leases occupy, on both engines: a lease saved through a
// provider for a period another lease of its unit holds is refused (also when two sessions save
// at once), the unit of a running lease is marked rented and a unit a lease leaves is freed
// unless another running lease holds it, a lease with vouchers or lines is not deleted, the
// keys of leases and their service rows another workstation took are renumbered, a unit that
// moves to another estate takes its leases along, and an ended lease never ends before it starts.

#include "core/Lease_Checks.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "db/DbConnection.h"
#include "server/books/Lease_Guard.h"
#include "server/security/Server_Session.h"
#include "support/AccountingTestSupport.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <thread>

using namespace vhtest;

namespace {

const QString kConflict = QStringLiteral("There is a confilict between periods.Please Change Period.");
const QString kInUse = QStringLiteral("you can not delete this record beacause it has been used by another data.");

// A year of date integers.
constexpr int kJan1 = 20260101;
constexpr int kDec31 = 20261231;

class LeaseGuardTest : public AccountingTest
{
protected:
    void SetUp() override
    {
        AccountingTest::SetUp();
        Seed(QStringList{QStringLiteral("DELETE FROM Units"),
                         QStringLiteral("INSERT INTO Tenants (Tenant_id) VALUES (1)")}
             + LeasePlacesSql());
    }

    // A lease of tenant 1.
    static QVariantMap LeaseOf(int lease, int unit, int dateIn, int dateOut, bool ended = false)
    {
        return LeaseValues(lease, 1, unit,
                           {{"Date_in", dateIn}, {"Date_Out", dateOut}, {"Checked_Out", ended ? 1 : 0}});
    }

    QString AddLease(int lease, int unit, int dateIn, int dateOut, bool ended = false)
    {
        return Insert(QStringLiteral("Lease"), LeaseOf(lease, unit, dateIn, dateOut, ended));
    }

    int Status(int unit)
    {
        return Scalar(QStringLiteral("SELECT Status FROM Units WHERE Unit_Id = %1").arg(unit)).toInt();
    }

    int Count(const QString &where)
    {
        return Scalar(QStringLiteral("SELECT COUNT(*) FROM Lease WHERE ") + where).toInt();
    }

    // DeleteRecord as the leases list calls it: the session's error text, empty when it deleted.
    QString DeleteRecord(const QString &criteria)
    {
        return Run([&] {
            const bool deleted = admin().DeleteRecord(LetterPairEncode(QStringLiteral("Lease")),
                                                      EncodeFreeText(criteria));
            const QString error = admin().ErrorMessage();
            return deleted == error.isEmpty() ? error : QStringLiteral("result and error text disagree: ") + error;
        });
    }
};

// A stored lease of unit 1 for the whole of 2026: a new lease of the unit for a period that
// overlaps it is refused with message 14 and nothing is written; touching bounds, another unit
// and an ended lease's period after its end are allowed.
TEST_P(LeaseGuardTest, ANewLeaseOverlappingAnotherOfItsUnitIsRefused)
{
    ASSERT_EQ(AddLease(1, 1, kJan1, kDec31), QString());
    ASSERT_EQ(AddLease(2, 2, kJan1, 20260630, true), QString());
    const struct
    {
        const char *name;
        int unit, dateIn, dateOut;
        QString error;
    } cases[] = {
        {"spans the start of the stored period", 1, 20251001, 20260301, kConflict},
        {"spans its end", 1, 20260601, 20270531, kConflict},
        {"inside it", 1, 20260301, 20260401, kConflict},
        {"around it", 1, 20251201, 20270131, kConflict},
        {"the same period", 1, kJan1, kDec31, kConflict},
        {"starts on its last day", 1, kDec31, 20271230, QString()},
        {"ends on its first day", 1, 20250101, kJan1, QString()},
        {"another unit", 3, kJan1, kDec31, QString()},
        {"an ended lease holds its period", 2, 20260301, 20260401, kConflict},
        {"after an ended lease's end", 2, 20260701, 20261231, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AddLease(50, c.unit, c.dateIn, c.dateOut), c.error);
        EXPECT_EQ(Count(QStringLiteral("Lease_ID = 50")), c.error.isEmpty() ? 1 : 0);
        Seed({QStringLiteral("DELETE FROM Lease WHERE Lease_ID = 50")});
    }
    // The refusal is in the session's language.
    Run([] { SessionState().RightToLeft = true; });
    EXPECT_EQ(AddLease(50, 1, kJan1, kDec31), QStringLiteral("يوجد تعارض بين العقود. من فضلك غير المدة "));
}

// A change that moves a lease's period onto another lease of the unit is refused and the lease
// keeps its period; a change that leaves the unit and period alone is not checked again, so a
// lease that overlapped before its rent was changed is still saved.
TEST_P(LeaseGuardTest, AChangedLeaseIsCheckedWhenItsUnitOrPeriodMoves)
{
    ASSERT_EQ(AddLease(1, 1, kJan1, 20260630), QString());
    ASSERT_EQ(AddLease(2, 1, 20260701, kDec31), QString());
    EXPECT_EQ(Modify(QStringLiteral("Lease"), QStringLiteral("Lease_ID = 2"), {{"Date_in", 20260601}}), kConflict);
    EXPECT_EQ(Count(QStringLiteral("Lease_ID = 2 AND Date_in = 20260701")), 1);
    EXPECT_EQ(Modify(QStringLiteral("Lease"), QStringLiteral("Lease_ID = 2"), {{"Date_Out", 20270630}}), QString());
    EXPECT_EQ(Modify(QStringLiteral("Lease"), QStringLiteral("Lease_ID = 1"), {{"Unit_id", 2}}), QString());
    EXPECT_EQ(Modify(QStringLiteral("Lease"), QStringLiteral("Lease_ID = 1"), {{"Unit_id", 1}}), QString());

    // Written past the guard, as an old database may hold it: the rent still changes.
    Seed({QStringLiteral("INSERT INTO Lease (Lease_ID, Estate_id, Unit_id, Tenant_id, Date_in, Date_Out, Checked_Out) "
                         "VALUES (3, 1, 1, 1, 20260101, 20261231, 0)")});
    EXPECT_EQ(Modify(QStringLiteral("Lease"), QStringLiteral("Lease_ID = 3"), {{"Rental_Val", 900}}), QString());
}

// The unit of a running lease is rented; an ended lease holds none. A lease that moves to
// another unit or is ended frees its old unit unless another running lease holds it, and so does
// EndUnitLease.
TEST_P(LeaseGuardTest, RunningLeasesHoldTheirUnitsAndLeavingFreesThem)
{
    ASSERT_EQ(AddLease(1, 1, kJan1, 20260630), QString());
    EXPECT_EQ(Status(1), UnitStatusRented);
    ASSERT_EQ(AddLease(2, 2, kJan1, 20260630, true), QString());
    EXPECT_EQ(Status(2), UnitStatusEmpty) << "an ended lease rents nothing";

    // Moved from unit 1 to unit 3: 3 is rented, 1 is free.
    ASSERT_EQ(Modify(QStringLiteral("Lease"), QStringLiteral("Lease_ID = 1"), {{"Unit_id", 3}}), QString());
    EXPECT_EQ(Status(3), UnitStatusRented);
    EXPECT_EQ(Status(1), UnitStatusEmpty);

    // Two running leases on unit 4: moving one away keeps 4 rented for the other.
    ASSERT_EQ(AddLease(4, 4, kJan1, 20260630), QString());
    ASSERT_EQ(AddLease(5, 4, 20260701, kDec31), QString());
    ASSERT_EQ(Modify(QStringLiteral("Lease"), QStringLiteral("Lease_ID = 5"), {{"Unit_id", 5}}), QString());
    EXPECT_EQ(Status(4), UnitStatusRented);
    EXPECT_EQ(Status(5), UnitStatusRented);

    // Ended through the editor's save: the unit is free.
    ASSERT_EQ(Modify(QStringLiteral("Lease"), QStringLiteral("Lease_ID = 5"), {{"Checked_Out", 1}}), QString());
    EXPECT_EQ(Status(5), UnitStatusEmpty);

    // EndUnitLease frees the lease's unit unless another running lease holds it.
    ASSERT_EQ(AddLease(6, 4, 20270101, 20271231), QString());
    EXPECT_TRUE(Run([&] { return admin().EndUnitLease(QStringLiteral("4"), 4); }));
    EXPECT_EQ(Status(4), UnitStatusRented) << "lease 6 still runs on unit 4";
    EXPECT_TRUE(Run([&] { return admin().EndUnitLease(QStringLiteral("4"), 6); }));
    EXPECT_EQ(Status(4), UnitStatusEmpty);
    EXPECT_EQ(Count(QStringLiteral("Lease_ID IN (4, 6) AND Checked_Out = 1")), 2);
    EXPECT_FALSE(Run([&] { return admin().EndUnitLease(QStringLiteral("4"), 99); }));
}

// A lease that a voucher, a service, a damage or a maintenance row names is not deleted, through
// a provider nor through DeleteRecord, and its unit stays rented; once the naming row is gone it
// deletes and frees its unit, unless another running lease holds the unit.
TEST_P(LeaseGuardTest, ALeaseInUseIsNotDeletedAndADeletedLeaseFreesItsUnit)
{
    const struct
    {
        const char *table;
        const char *row;
    } lines[] = {
        {"Vouchers", "INSERT INTO Vouchers (Voucher_id, Voucher_type, Lease_ID) VALUES (1, 0, 1)"},
        {"Bills_c", "INSERT INTO Bills_c (Unit_ID, Row_id, Lease_ID) VALUES (1, 1, 1)"},
        {"Damages", "INSERT INTO Damages (Unit_ID, Damage_id, Lease_ID) VALUES (1, 1, 1)"},
        {"Mantenance", "INSERT INTO Mantenance (Unit_ID, Mantain_id, Lease_ID) VALUES (1, 1, 1)"},
    };
    ASSERT_EQ(AddLease(1, 1, kJan1, kDec31), QString());
    for (const auto &line : lines) {
        SCOPED_TRACE(line.table);
        Seed({QString::fromLatin1(line.row)});
        EXPECT_EQ(Remove(QStringLiteral("Lease"), QStringLiteral("Lease_ID = 1")), kInUse);
        EXPECT_EQ(DeleteRecord(QStringLiteral("[Lease_ID]=1")), kInUse);
        EXPECT_EQ(Count(QStringLiteral("Lease_ID = 1")), 1);
        EXPECT_EQ(Status(1), UnitStatusRented);
        Seed({QStringLiteral("DELETE FROM %1").arg(QLatin1String(line.table))});
    }
    EXPECT_EQ(DeleteRecord(QStringLiteral("[Lease_ID]=1")), QString());
    EXPECT_EQ(Count(QStringLiteral("Lease_ID = 1")), 0);
    EXPECT_EQ(Status(1), UnitStatusEmpty);

    // Through a provider, and with another running lease on the unit.
    ASSERT_EQ(AddLease(2, 2, kJan1, 20260630), QString());
    ASSERT_EQ(AddLease(3, 2, 20260701, kDec31), QString());
    EXPECT_EQ(Remove(QStringLiteral("Lease"), QStringLiteral("Lease_ID = 3")), QString());
    EXPECT_EQ(Status(2), UnitStatusRented);
    EXPECT_EQ(Remove(QStringLiteral("Lease"), QStringLiteral("Lease_ID = 2")), QString());
    EXPECT_EQ(Status(2), UnitStatusEmpty);
}

// Two workstations rent one unit for overlapping periods at the same moment, on sessions of
// their own: one lease is saved, the other refused with message 14, for every unit tried.
TEST_P(LeaseGuardTest, TwoSessionsRentingOneUnitAtOnceOneIsRefused)
{
    TRpcSession otherSession{QStringLiteral("other-session"), {}};
    std::unique_ptr<TMethodAdmin> other;
    RunOn(otherSession, [&] {
        other = std::make_unique<TMethodAdmin>();
        other->setDbName(EncodeFreeText(m_db.params().databaseName));
    });
    const QList<int> units{1, 2, 3, 4, 5, 6};
    const auto rent = [&](TMethodAdmin &admin, int firstLease, int dateIn, int dateOut) {
        QStringList results;
        for (const int unit : units)
            results << InsertRow(admin, QStringLiteral("Lease"), LeaseOf(firstLease + unit, unit, dateIn, dateOut));
        return results;
    };
    QStringList mine, theirs;
    std::thread first([&] { mine = RunOn(m_session, [&] { return rent(admin(), 100, kJan1, kDec31); }); });
    std::thread second([&] { theirs = RunOn(otherSession, [&] { return rent(*other, 200, 20260601, 20270531); }); });
    first.join();
    second.join();
    RunOn(otherSession, [&] { other.reset(); });
    otherSession.end();

    for (int i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(units[i]);
        const QStringList results{mine[i], theirs[i]};
        EXPECT_EQ(results.count(QString()), 1) << results.join(u'|').toStdString();
        EXPECT_EQ(results.count(kConflict), 1) << results.join(u'|').toStdString();
        EXPECT_EQ(Count(QStringLiteral("Unit_id = %1").arg(units[i])), 1);
    }
}

// A lease number another workstation took is renumbered, as a master row's is. Service rows are
// numbered within their lease, but keyed by unit and number: the first service of a unit's
// second lease does not take the number of the first lease's service.
TEST_P(LeaseGuardTest, TakenKeysOfLeasesAndServicesAreRenumbered)
{
    ASSERT_EQ(AddLease(1, 1, 20250101, 20251231), QString());
    QVariantMap row;
    ASSERT_EQ(Insert(QStringLiteral("Lease"), LeaseOf(1, 1, kJan1, kDec31), &row), QString());
    EXPECT_EQ(row.value(QStringLiteral("lease_id")).toInt(), 2);

    const struct
    {
        const char *name;
        int unit, lease, sent, got;
    } services[] = {
        {"first service of lease 1", 1, 1, 1, 1},
        {"second service of lease 1", 1, 1, 2, 2},
        {"a number of lease 1 sent again", 1, 1, 1, 3},
        {"first service of lease 2 on the same unit", 1, 2, 1, 4},
        {"first service of a lease on another unit", 2, 7, 1, 1},
    };
    for (const auto &c : services) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(
            Insert(QStringLiteral("Bills_c"), {{"Unit_ID", c.unit}, {"Lease_ID", c.lease}, {"Row_id", c.sent}}, &row),
            QString());
        EXPECT_EQ(row.value(QStringLiteral("row_id")).toInt(), c.got);
    }
}

// A unit may move to another estate. Its leases used to keep the old estate, and every later save
// of them was refused ("Unit number (1) does not exist in estate number (1)"). The move now takes
// the unit's leases, running or ended, along in the same apply; a lease stored before that (its
// estate behind its unit's) still saves a change that leaves its estate and unit alone.
TEST_P(LeaseGuardTest, AUnitMovedToAnotherEstateTakesItsLeasesAlong)
{
    Seed({QStringLiteral("INSERT INTO Estates (Estate_id, Section) VALUES (2, 'Estate two')")});
    ASSERT_EQ(AddLease(1, 1, kJan1, kDec31), QString());
    ASSERT_EQ(AddLease(2, 1, 20250101, 20251231, true), QString());
    ASSERT_EQ(AddLease(3, 2, kJan1, kDec31), QString());

    ASSERT_EQ(Modify(QStringLiteral("Units"), QStringLiteral("Unit_Id = 1"), {{"Estate_ID", 2}}), QString());
    EXPECT_EQ(Count(QStringLiteral("Unit_id = 1 AND Estate_id = 2")), 2);
    EXPECT_EQ(Count(QStringLiteral("Lease_ID = 3 AND Estate_id = 1")), 1) << "a lease of another unit stays";
    EXPECT_EQ(Modify(QStringLiteral("Lease"), QStringLiteral("Lease_ID = 1"), {{"Rental_Val", 900}}), QString());
    EXPECT_EQ(Modify(QStringLiteral("Units"), QStringLiteral("Unit_Id = 1"), {{"Rooms", 4}}), QString());
    EXPECT_EQ(Count(QStringLiteral("Unit_id = 1 AND Estate_id = 2")), 2);

    // Moved past the hook, as a database of an older version may hold it.
    Seed({QStringLiteral("UPDATE Units SET Estate_ID = 2 WHERE Unit_Id = 2")});
    EXPECT_EQ(Modify(QStringLiteral("Lease"), QStringLiteral("Lease_ID = 3"), {{"Rental_Val", 700}}), QString());
    EXPECT_EQ(Count(QStringLiteral("Lease_ID = 3 AND Rental_Val = 700")), 1);
}

// A new unit saved without a status started with none, and the lease editor's unit picker,
// which offers empty units only, never listed it. One sent with none (or 0) now starts empty,
// as it comes back to the client; a status sent is kept.
TEST_P(LeaseGuardTest, ANewUnitWithoutAStatusStartsEmpty)
{
    const struct
    {
        const char *name;
        int unit;
        QVariant sent; // invalid: the row has no status
        int stored;
    } cases[] = {
        {"no status", 10, QVariant(), UnitStatusEmpty},
        {"a null status", 11, QVariant(QMetaType(QMetaType::Int)), UnitStatusEmpty},
        {"status 0", 12, 0, UnitStatusEmpty},
        {"under maintenance", 13, UnitStatusMaintenance, UnitStatusMaintenance},
        {"empty", 14, UnitStatusEmpty, UnitStatusEmpty},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap values{{"Unit_Id", c.unit}, {"Estate_ID", 1}};
        if (c.sent.isValid())
            values.insert(QStringLiteral("Status"), c.sent);
        QVariantMap row;
        ASSERT_EQ(Insert(QStringLiteral("Units"), values, &row), QString());
        EXPECT_EQ(Status(c.unit), c.stored);
        EXPECT_EQ(row.value(QStringLiteral("status")).toInt(), c.stored);
    }
    // A status changed to 0 later is the user's: it stays.
    ASSERT_EQ(Modify(QStringLiteral("Units"), QStringLiteral("Unit_Id = 12"), {{"Status", 0}}), QString());
    EXPECT_EQ(Status(12), 0);
}

// The unit is checked against the estate when a lease is new or its estate or unit changes: an
// estate changed in the editor without picking the unit again is refused with a text that says
// so, in the session's language, and the lease keeps what it had.
TEST_P(LeaseGuardTest, AnEstateOrUnitChangeMustNameAUnitOfTheEstate)
{
    Seed({QStringLiteral("INSERT INTO Estates (Estate_id, Section) VALUES (2, 'Estate two')"),
          QStringLiteral("UPDATE Units SET Estate_ID = 2 WHERE Unit_Id = 5")});
    ASSERT_EQ(AddLease(1, 1, kJan1, kDec31), QString());
    const struct
    {
        const char *name;
        QVariantMap change;
        QString error;
    } cases[] = {
        {"the estate alone changed", {{"Estate_id", 2}}, UnitNotInEstateText(2, 1, false)},
        {"a unit of another estate", {{"Unit_id", 5}}, UnitNotInEstateText(1, 5, false)},
        {"an estate that does not exist", {{"Estate_id", 9}}, QStringLiteral("Estate number (9) does not exist.")},
        {"the estate and a unit of it", {{"Estate_id", 2}, {"Unit_id", 5}}, QString()},
        {"back again", {{"Estate_id", 1}, {"Unit_id", 1}}, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Modify(QStringLiteral("Lease"), QStringLiteral("Lease_ID = 1"), c.change), c.error);
    }
    EXPECT_EQ(Count(QStringLiteral("Lease_ID = 1 AND Estate_id = 1 AND Unit_id = 1")), 1);

    EXPECT_EQ(Insert(QStringLiteral("Lease"), LeaseValues(2, 1, 5, {{"Date_in", kJan1}, {"Date_Out", kDec31}})),
              UnitNotInEstateText(1, 5, false));
    Run([] { SessionState().RightToLeft = true; });
    EXPECT_EQ(Modify(QStringLiteral("Lease"), QStringLiteral("Lease_ID = 1"), {{"Estate_id", 2}}),
              UnitNotInEstateText(2, 1, true));
}

// "End Lease" ends a lease today. A lease that starts later got an end before its start, which no
// save accepted any more; it now ends at its start. A lease that ran out, with the next lease of
// its unit starting since, would have reached into it; it keeps its own end. Each ended lease,
// and the one after it, is still saved afterwards.
TEST_P(LeaseGuardTest, EndingALeaseNeverPutsItsEndBeforeItsStart)
{
    const QDate today = QDate::currentDate();
    const auto dateInt = [](const QDate &date) { return DateToDateInt(QDateTime(date, QTime(12, 0))); };
    // The next lease of unit 4, from last month on.
    ASSERT_EQ(AddLease(50, 4, dateInt(today.addMonths(-1)), dateInt(today.addMonths(11))), QString());
    const struct
    {
        const char *name;
        int unit;
        QDate dateIn, dateOut, ended;
    } cases[] = {
        {"started", 1, today.addMonths(-6), today.addMonths(6), today},
        {"starts today", 2, today, today.addYears(1), today},
        {"starts next month", 3, today.addMonths(1), today.addYears(1), today.addMonths(1)},
        {"ran out, the unit free since", 5, today.addYears(-1), today.addMonths(-2), today},
        {"ran out, the next lease since", 4, today.addYears(-1), today.addMonths(-2), today.addMonths(-2)},
    };
    int lease = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++lease;
        ASSERT_EQ(AddLease(lease, c.unit, dateInt(c.dateIn), dateInt(c.dateOut)), QString());
        EXPECT_TRUE(Run([&] { return admin().EndUnitLease(QString::number(c.unit), lease); }));
        EXPECT_EQ(
            Count(
                QStringLiteral("Lease_ID = %1 AND Checked_Out = 1 AND Date_Out = %2").arg(lease).arg(dateInt(c.ended))),
            1);
        EXPECT_EQ(Modify(QStringLiteral("Lease"), QStringLiteral("Lease_ID = %1").arg(lease), {{"Rental_Val", 800}}),
                  QString());
    }
    EXPECT_EQ(Status(1), UnitStatusEmpty);
    EXPECT_EQ(Status(4), UnitStatusRented) << "the next lease still runs";
    EXPECT_EQ(
        Modify(QStringLiteral("Lease"), QStringLiteral("Lease_ID = 50"), {{"Date_Out", dateInt(today.addYears(1))}}),
        QString());
}

INSTANTIATE_TEST_SUITE_P(Engines, LeaseGuardTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);

} // namespace
