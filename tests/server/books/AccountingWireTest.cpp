// Several clients at once over the real wire, saving, changing and cancelling vouchers of the
// same boxes and tenants and making transfers, and one client among them that also sends rows
// the server refuses (invalid vouchers, transfers from or to no user, cancellations of half a
// transfer, leases over another's period or without an end): afterwards the ledgers equal their
// recomputation, no box is below zero on any day, everything a client was told was saved is
// there, and no unit has two running leases.

#include "server/Method_Admin.h"

#include "core/Lease_Checks.h"
#include "core/Pellix11.h"
#include "core/Voucher_Texts.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "db/DbConnection.h"
#include "rpc/RpcConnection.h"
#include "support/AccountingTestSupport.h"

#include <QMutex>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace vhtest;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

struct Saved
{
    int type;
    int id;
    int amount;
    bool cancelled = false;
    bool ofTransfer = false; // changed and cancelled only with its transfer
};

// What every client was told, and what it was told that no client should hear.
struct Outcome
{
    QMutex mutex;
    QList<Saved> vouchers;
    QStringList unexpected;

    void add(const Saved &saved)
    {
        QMutexLocker lock(&mutex);
        vouchers.append(saved);
    }
    void fault(const QString &text)
    {
        QMutexLocker lock(&mutex);
        unexpected.append(text);
    }
};

struct Transfer
{
    int id;
    int draw;
    int deposit;
};

// One client: its own connection and session, its own random but repeatable choices.
class Client
{
public:
    Client(quint16 port, const QString &database, int seed, Outcome &outcome)
        : m_random(seed),
          m_outcome(outcome),
          m_wire(port, database)
    {}

    void step()
    {
        if (m_unruly && pick(0, 1) == 0) {
            refusedStep();
            return;
        }
        const int choice = pick(0, 99);
        if (choice < 40)
            saveVoucher();
        else if (choice < 55)
            changeVoucher();
        else if (choice < 70)
            cancelVoucher();
        else if (choice < 90)
            transfer();
        else
            recompute();
    }

    // Sends rows the server refuses among the valid work too.
    void beUnruly() { m_unruly = true; }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    // A save the server is to refuse with a text containing reason; being saved, or refused for
    // another reason, is a fault.
    void expectRefusal(const char *what, const QString &reason, const std::function<QString()> &send)
    {
        QString answer;
        try {
            answer = send();
        } catch (const Exception &refusal) {
            answer = refusal.message();
        }
        if (!answer.contains(reason))
            m_outcome.fault(U("%1: answered \"%2\", expected \"%3\"").arg(U(what), answer, reason));
    }

    QString lease(const QVariantMap &values) { return m_wire.Insert(U("Lease"), values); }

    QString saveTransfer(int from, int to)
    {
        int draw = 0, deposit = 0;
        m_wire.connection().invoke<int>("TMethodAdmin.SaveCashTransfer", from, to, Money(10), 20240103, 900, 1,
                                        QString(), rpcOut(draw), rpcOut(deposit));
        return QString();
    }

    // One of the refused requests, or a valid lease on a unit nobody has leased yet.
    void refusedStep()
    {
        const QString invalidUser = U("InValid From user  or To user.");
        const QString badDates = U("Incorrect date in or Date out");
        switch (pick(0, 7)) {
        case 0:
            expectRefusal("a rent collection of 0", U("Incorrect amount of money."),
                          [&] { return m_wire.Insert(U("Vouchers"), VoucherValues(0, 20240102, 0, 1, 0, 0, 1, 1)); });
            break;
        case 1:
            expectRefusal("a transfer from user -1", invalidUser, [&] { return saveTransfer(-1, pick(1, 3)); });
            break;
        case 2:
            expectRefusal("a transfer to a user who does not exist", invalidUser, [&] { return saveTransfer(1, 99); });
            break;
        case 3: {
            // Half of a live transfer of this client's, cancelled on its own.
            const QList<Transfer> live = m_transfers;
            if (live.isEmpty())
                break;
            const Transfer transfer = live[pick(0, int(live.size()) - 1)];
            const bool draw = pick(0, 1) == 0;
            expectRefusal("half a transfer cancelled", TransferVoucherText(), [&] {
                m_wire.connection().invoke<bool>("TMethodAdmin.DeleteVoucher", draw ? 4 : 3,
                                                 draw ? transfer.draw : transfer.deposit);
                return QString();
            });
            break;
        }
        case 4:
            expectRefusal("a lease over lease 1's period", UnitConflictText(false), [&] {
                return lease(LeaseValues(900, 2, 1, {{U("Date_in"), 20240601}, {U("Date_Out"), 20250531}}));
            });
            break;
        case 5:
            expectRefusal("a lease without an end date", badDates, [&] {
                return lease(LeaseValues(900, 2, pick(1, 9), {{U("Date_Out"), 0}}));
            });
            break;
        case 6:
            expectRefusal("a negative rent", U("Incorrect Rental value"), [&] {
                return lease(LeaseValues(900, 1, pick(1, 9), {{U("Rental_Val"), -5000}}));
            });
            break;
        default:
            if (m_nextUnit <= 9) {
                const int unit = m_nextUnit++;
                const QString error = lease(LeaseValues(100 + unit, 1, unit, {{U("Rental_Val"), 500}}));
                if (!error.isEmpty())
                    m_outcome.fault(U("a lease in an empty period: ") + error);
            }
            break;
        }
    }

    // A refusal of the box check is an answer; anything else is a fault.
    void refused(const QString &text)
    {
        if (!text.contains(U("cash ledger will be less than zero")))
            m_outcome.fault(text);
    }

    // Applies the change to the vouchers the condition picks: the new row's server values in
    // *row, or the refusal.
    bool apply(const QString &condition, const std::function<void(TClientDataSet &)> &change,
               QVariantMap *row = nullptr)
    {
        const QString error = m_wire.Apply(U("Vouchers"), condition, change, row);
        if (!error.isEmpty())
            refused(error);
        return error.isEmpty();
    }

    void saveVoucher()
    {
        const int types[] = {0, 1, 3, 4};
        const int type = types[pick(0, 3)];
        const int amount = pick(1, 30) * 10;
        const int tenant = pick(1, 2);
        const bool in = type == 0 || type == 3;
        const QVariantMap values{{U("Voucher_id"), 0},
                                 {U("Voucher_type"), type},
                                 {U("Voucher_date"), 20240100 + pick(1, 5)},
                                 {U("Pay_method"), 0},
                                 {U("User_id"), pick(1, 3)},
                                 {U("Tenant_id"), type <= 1 ? tenant : 0},
                                 {U("Lease_ID"), type <= 1 ? tenant : 0},
                                 {U("Credits"), in ? amount : 0},
                                 {U("Debits"), in ? 0 : amount}};
        QVariantMap row;
        const bool saved = apply(
            U("1 = 0"),
            [&](TClientDataSet &data) {
                data.Append();
                for (auto it = values.begin(); it != values.end(); ++it)
                    data.FieldByName(it.key())->SetValue(it.value());
                data.Post();
            },
            &row);
        if (saved)
            m_mine.append({type, row.value(U("voucher_id")).toInt(), amount});
    }

    void changeVoucher()
    {
        Saved *voucher = mine();
        if (!voucher)
            return;
        const int amount = pick(1, 30) * 10;
        const QString column = voucher->type == 0 || voucher->type == 3 ? U("Credits") : U("Debits");
        if (apply(U("Voucher_type = %1 AND Voucher_id = %2").arg(voucher->type).arg(voucher->id),
                  [&](TClientDataSet &data) {
                      data.Edit();
                      data.FieldByName(column)->SetValue(amount);
                      data.Post();
                  }))
            voucher->amount = amount;
    }

    void cancelVoucher()
    {
        Saved *voucher = mine();
        if (!voucher)
            return;
        try {
            if (m_wire.connection().invoke<bool>("TMethodAdmin.DeleteVoucher", voucher->type, voucher->id))
                voucher->cancelled = true;
        } catch (const Exception &refusal) {
            refused(refusal.message());
        }
    }

    void transfer()
    {
        if (!m_transfers.isEmpty() && pick(0, 2) == 0) {
            const Transfer transfer = m_transfers.takeLast();
            try {
                m_wire.connection().invoke<bool>("TMethodAdmin.DeleteCashTransfer", transfer.id);
                for (Saved &voucher : m_mine) {
                    if (voucher.ofTransfer
                        && ((voucher.type == 4 && voucher.id == transfer.draw)
                            || (voucher.type == 3 && voucher.id == transfer.deposit)))
                        voucher.cancelled = true;
                }
            } catch (const Exception &refusal) {
                refused(refusal.message());
            }
            return;
        }
        const int from = pick(1, 3);
        const int to = from % 3 + 1;
        const int amount = pick(1, 20) * 10;
        int draw = 0, deposit = 0;
        try {
            const int id = m_wire.connection().invoke<int>("TMethodAdmin.SaveCashTransfer", from, to, Money(amount),
                                                           20240100 + pick(1, 5), 900, 1, QString(), rpcOut(draw),
                                                           rpcOut(deposit));
            m_transfers.append({id, draw, deposit});
            m_mine.append({4, draw, amount, false, true});
            m_mine.append({3, deposit, amount, false, true});
        } catch (const Exception &refusal) {
            refused(refusal.message());
        }
    }

    void recompute() { m_wire.connection().invoke("TMethodAdmin.UpdateLease_TenantCRedits", pick(1, 2)); }

    // One of this client's vouchers that is not cancelled; none when it has none.
    Saved *mine()
    {
        QList<Saved *> open;
        for (Saved &voucher : m_mine) {
            if (!voucher.cancelled && !voucher.ofTransfer)
                open.append(&voucher);
        }
        return open.isEmpty() ? nullptr : open[pick(0, int(open.size()) - 1)];
    }

public:
    // Hands what the client was told over to the outcome.
    void finish()
    {
        for (const Saved &voucher : std::as_const(m_mine))
            m_outcome.add(voucher);
    }

private:
    std::mt19937 m_random;
    bool m_unruly = false;
    int m_nextUnit = 3; // units 1 and 2 hold the seeded leases
    Outcome &m_outcome;
    TWireAdmin m_wire;
    QList<Saved> m_mine;
    QList<Transfer> m_transfers;
};

using AccountingWireTest = AccountingTest;

TEST_P(AccountingWireTest, ConcurrentSessionsKeepTheBooksRight)
{
    constexpr int kClients = 5; // the last one unruly
    constexpr int kSteps = 30;
    Seed(QStringList{U("INSERT INTO Tenants (Tenant_id) VALUES (1)"), U("INSERT INTO Tenants (Tenant_id) VALUES (2)"),
                     U("INSERT INTO Lease (Lease_ID, Tenant_id, Trans_Date, Rental_Val, Estate_id, Unit_id, Date_in, "
                       "Date_Out) VALUES (1, 1, 20240101, 1000, 1, 1, 20240101, 20241231)"),
                     U("INSERT INTO Lease (Lease_ID, Tenant_id, Trans_Date, Rental_Val, Estate_id, Unit_id, Date_in, "
                       "Date_Out) VALUES (2, 2, 20240101, 800, 1, 2, 20240101, 20241231)")}
         + LeasePlacesSql() + TransferUsersSql({1, 2, 3}));
    auto server = std::make_unique<TAdminServer>();
    Outcome outcome;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            try {
                Client client(server->port(), m_db.params().databaseName, 17 + c, outcome);
                if (c == kClients - 1)
                    client.beUnruly();
                for (int step = 0; step < kSteps; ++step)
                    client.step();
                client.finish();
            } catch (const std::exception &error) {
                outcome.fault(ErrorText(error));
            }
        });
    }
    for (std::thread &client : clients)
        client.join();
    server.reset();

    EXPECT_EQ(outcome.unexpected.join(u'\n'), QString());
    EXPECT_EQ(Faults(), QString());
    std::unique_ptr<TDbConnection> db = m_db.connect();
    int cancelled = 0;
    for (const Saved &saved : std::as_const(outcome.vouchers)) {
        QSqlQuery row = db->exec(
            U("SELECT Credits + Debits, Deleted FROM Vouchers WHERE Voucher_type = ? AND Voucher_id = ?"),
            {saved.type, saved.id});
        ASSERT_TRUE(row.next()) << saved.type << "/" << saved.id << " was saved and is gone";
        EXPECT_EQ(MoneyFromDbValue(row.value(0)), Money(saved.amount)) << saved.type << "/" << saved.id;
        if (saved.cancelled) {
            EXPECT_EQ(row.value(1).toInt(), 1) << saved.type << "/" << saved.id;
        }
        cancelled += saved.cancelled ? 1 : 0;
    }
    // Every user's cash box, at the end of every day.
    QSqlQuery days = db->exec(U(
        "SELECT U.User_id, D.Voucher_date, (SELECT SUM(Credits) - SUM(Debits) FROM Vouchers V WHERE V.User_id = U.User_id "
        "AND V.Voucher_date <= D.Voucher_date AND V.Deleted = 0 AND V.Pay_method = 0 AND V.Voucher_type IN (0, 1, 3, 4)) "
        "FROM (SELECT DISTINCT User_id FROM Vouchers) U, (SELECT DISTINCT Voucher_date FROM Vouchers) D"));
    while (days.next())
        EXPECT_GE(MoneyFromDbValue(days.value(2)), Money())
            << "user " << days.value(0).toInt() << " on " << days.value(1).toInt();
    // No unit has two running leases.
    QSqlQuery units = db->exec(
        U("SELECT Unit_id, COUNT(*) FROM Lease WHERE Checked_Out IS NULL OR Checked_Out = 0 GROUP BY Unit_id "
          "HAVING COUNT(*) > 1"));
    while (units.next())
        ADD_FAILURE() << "unit " << units.value(0).toInt() << " has " << units.value(1).toInt() << " running leases";
    // The run did what it is meant to show: saves, refusals and cancellations all happened.
    EXPECT_GT(outcome.vouchers.size(), kClients * 5);
    EXPECT_GT(cancelled, 0);
    std::printf("%lld vouchers saved, %d cancelled\n", qlonglong(outcome.vouchers.size()), cancelled);
}

INSTANTIATE_TEST_SUITE_P(Engines, AccountingWireTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

} // namespace
