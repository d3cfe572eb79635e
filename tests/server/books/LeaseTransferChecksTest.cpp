// What the server accepts as a lease and as a transfer, over the real wire as an administrator:
// a lease the editor would not save, or whose estate, unit or tenant does not exist, or whose
// period meets another lease of its unit (a missing end is open), is refused on every provider
// apply; a transfer is between two users of the pickers and is drawn from the giver's own box;
// a voucher of a live transfer is neither cancelled nor changed on its own, while the whole
// transfer is cancelled. Each refusal names its reason and moves nothing; each valid neighbour is
// accepted.

#include "BooksWireFixture.h"

#include "core/Lease_Checks.h"
#include "core/Voucher_Texts.h"
#include "rpc/RpcConnection.h"
#include "server/security/Server_Session.h"

#include <gtest/gtest.h>

using namespace vhtest;

namespace {

using LeaseTransferChecksTest = BooksWireTest;

const QString kBadDates = U("Incorrect date in or Date out  ");
const QString kBelowZero = U("cash ledger will be less than zero");
const QString kInvalidUser = U("InValid From user  or To user.");

// The refusal of a method call, empty when it went through (or "False" when it answered so).
QString Answer(const std::function<bool()> &call)
{
    try {
        return call() ? QString() : U("False");
    } catch (const Exception &refusal) {
        return refusal.message();
    }
}

TEST_P(LeaseTransferChecksTest, LeasesAreCheckedOnEveryApply)
{
    // Written past the checks, as an old database may hold it: a running lease of unit 5 from
    // 2024 without an end date.
    Seed({U("INSERT INTO Lease (Lease_ID, Tenant_id, Estate_id, Unit_id, Date_in, Date_Out) "
            "VALUES (5, 2, 1, 5, 20240101, 0)")});
    const auto lease = [](int unit, const QVariantMap &more = {}) { return LeaseValues(10, 1, unit, more); };
    const auto insert = [&](const QVariantMap &values) {
        return [this, values] { return m_wire->Insert(U("Lease"), values); };
    };
    const auto modify = [&](int leaseId, const QVariantMap &values) {
        return [this, leaseId, values] { return m_wire->Modify(U("Lease"), U("Lease_ID = %1").arg(leaseId), values); };
    };
    const struct
    {
        const char *what;
        std::function<QString()> save;
        QString error;
    } cases[] = {
        {"a second lease on a rented unit without an end date", insert(lease(1, {{U("Date_Out"), 0}})), kBadDates},
        {"a lease without dates", insert(lease(4, {{U("Date_in"), 0}, {U("Date_Out"), 0}})), kBadDates},
        {"a lease ending before it starts", insert(lease(4, {{U("Date_in"), 20240601}, {U("Date_Out"), 20240531}})),
         kBadDates},
        {"a rent of -5000", insert(lease(4, {{U("Rental_Val"), -5000}})), U("Incorrect Rental value ")},
        {"a negative insurance", insert(lease(4, {{U("Ins_Val"), U("-0.01")}})), U("Incorrect Insurance amount")},
        {"no unit", insert(lease(0)), U("YOu must select Unit ID ")},
        {"no tenant", insert(LeaseValues(10, 0, 4)), U("Please enter tenant name ")},
        {"an estate that does not exist", insert(lease(4, {{U("Estate_id"), 7}})),
         U("Estate number (7) does not exist.")},
        {"a unit that is not in the estate", insert(lease(42)), UnitNotInEstateText(1, 42, false)},
        {"a tenant that does not exist", insert(LeaseValues(10, 99, 4)), U("Tenant number (99) does not exist.")},
        {"a period over another lease of the unit",
         insert(lease(1, {{U("Date_in"), 20240601}, {U("Date_Out"), 20250531}})), UnitConflictText(false)},
        {"a period after the start of a lease without an end",
         insert(lease(5, {{U("Date_in"), 20300101}, {U("Date_Out"), 20301231}})), UnitConflictText(false)},
        {"a period before it", insert(lease(5, {{U("Date_in"), 20230101}, {U("Date_Out"), 20231231}})), QString()},
        {"a lease in an empty period", insert(lease(4)), QString()},
        {"a saved lease's end date taken away", modify(1, {{U("Date_Out"), 0}}), kBadDates},
        {"a saved lease's rent made negative", modify(2, {{U("Rental_Val"), -5000}}), U("Incorrect Rental value ")},
        {"a saved lease moved onto another's unit and period", modify(3, {{U("Unit_id"), 1}}), UnitConflictText(false)},
        {"a saved lease moved to another tenant that does not exist", modify(3, {{U("Tenant_id"), 99}}),
         U("Tenant number (99) does not exist.")},
        {"a saved lease's rent", modify(3, {{U("Rental_Val"), 900}}), QString()},
    };
    for (const auto &c : cases)
        Expect(U(c.what), c.save, c.error);
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Lease")).toInt(), 6);
    EXPECT_EQ(Scalar(U("SELECT Status FROM Units WHERE Unit_Id = 4")).toInt(), 1) << "the new lease's unit is rented";

    // In the session's language (the in-process session's).
    Run([] { SessionState().RightToLeft = true; });
    EXPECT_EQ(Insert(U("Lease"), lease(6, {{U("Date_Out"), 0}})), U("تاريخ البداية او النهاية غير صحيح "));
}

TEST_P(LeaseTransferChecksTest, TransfersAreBetweenUsersAndMoveWhole)
{
    // A group of the users' table, and user 3 with no money in any box.
    Seed(QStringList{U("INSERT INTO secUsers (User_id, Parent_id, User_name) VALUES (100, 0, 'group')")}
         + TransferUsersSql({3}));
    int draw = 0, deposit = 0;
    const auto transfer = [&](bool insurance, int from, int to, int amount) {
        return [=, this, &draw, &deposit] {
            return Answer([&] {
                m_wire->connection().invoke<int>(
                    insurance ? "TMethodAdmin.SaveCashInsuranceTransfer" : "TMethodAdmin.SaveCashTransfer", from, to,
                    Money(amount), kDay, 900, 1, QString(), rpcOut(draw), rpcOut(deposit));
                return true;
            });
        };
    };
    for (const bool insurance : {false, true}) {
        SCOPED_TRACE(insurance ? "insurance" : "rent");
        const struct
        {
            const char *what;
            int from, to, amount;
            QString error;
        } refusals[] = {
            {"from user -1, which the boxes read as all users", -1, 2, 500, kInvalidUser},
            {"from user 0", 0, 2, 500, kInvalidUser},
            {"to a user that does not exist", 1, 99, 500, kInvalidUser},
            {"from a group", 100, 2, 500, kInvalidUser},
            {"to a group", 1, 100, 500, kInvalidUser},
            {"from a user whose own box is empty while the others' are not", 3, 2, 500, kBelowZero},
        };
        for (const auto &r : refusals)
            Expect(U(r.what), transfer(insurance, r.from, r.to, r.amount), r.error);
        EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Vouchers WHERE User_id IN (-1, 0, 99, 100)")).toInt(), 0);

        Expect(U("a transfer between two users"), transfer(insurance, 1, 2, 500), QString());
        const int drawType = insurance ? 8 : 4;
        const int depositType = insurance ? 7 : 3;
        const char *deleteMethod = insurance ? "TMethodAdmin.DeleteInsuranceVoucher" : "TMethodAdmin.DeleteVoucher";
        const auto cancel = [&](int type, int id) {
            return
                [=, this] { return Answer([&] { return m_wire->connection().invoke<bool>(deleteMethod, type, id); }); };
        };
        const QString drawKey = U("Voucher_type = %1 AND Voucher_id = %2").arg(drawType).arg(draw);
        const QString depositKey = U("Voucher_type = %1 AND Voucher_id = %2").arg(depositType).arg(deposit);
        Expect(U("its draw cancelled alone"), cancel(drawType, draw), TransferVoucherText());
        Expect(U("its deposit cancelled alone"), cancel(depositType, deposit), TransferVoucherText());
        Expect(
            U("its deposit lowered"),
            [&] {
                return m_wire->Modify(U("Vouchers"), depositKey, {{U("Credits"), 100}});
            },
            TransferVoucherText());
        Expect(
            U("its draw flagged deleted"),
            [&] {
                return m_wire->Modify(U("Vouchers"), drawKey, {{U("Deleted"), 1}});
            },
            TransferVoucherText());

        const int transferId = Scalar(U("SELECT Transfer_id FROM %1 WHERE Voucher_ID_From = %2")
                                          .arg(insurance ? U("CashInsuranceTransfer") : U("CashTransfer"))
                                          .arg(draw))
                                   .toInt();
        Expect(
            U("the whole transfer cancelled"),
            [&] {
                return Answer([&] {
                    return m_wire->connection().invoke<bool>(insurance ? "TMethodAdmin.DeleteCashInsuranceTransfer"
                                                                       : "TMethodAdmin.DeleteCashTransfer",
                                                             transferId);
                });
            },
            QString());
        EXPECT_EQ(Scalar(U("SELECT SUM(Deleted) FROM Vouchers WHERE (%1) OR (%2)").arg(drawKey, depositKey)).toInt(),
                  2);
        Expect(U("its draw once the transfer is cancelled"), cancel(drawType, draw),
               U("Voucher number (%1) is cancelled already.").arg(draw));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, LeaseTransferChecksTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

} // namespace
