#pragma once

// The books over the real wire as an administrator (rights are not the question): a database with
// two tenants, three leases of 2024 on units 1-3 of estate 1 (lease 1 and 3 of tenant 1, lease 2 of
// tenant 2), users 1 and 2 of the transfer pickers, boxes with money for every draw and lease 1
// holding insurance 1000; Expect runs a save and checks that a refusal names its reason and moves
// nothing, and that the ledgers equal their recomputation.

#include "core/Exception.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "support/AccountingTestSupport.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vhtest {

inline QString U(const char *text)
{
    return QString::fromUtf8(text);
}

constexpr int kDay = 20240110;

// Two tenants with a lease each (and tenant 1 a second one), users 1 and 2; boxes with money
// for every draw; lease 1 holds insurance 1000. Saved in process, through the same checks.
class BooksWireTest : public AccountingTest
{
protected:
    void SetUp() override
    {
        AccountingTest::SetUp();
        QStringList rows{U("INSERT INTO Tenants (Tenant_id) VALUES (1)"),
                         U("INSERT INTO Tenants (Tenant_id) VALUES (2)")};
        for (const auto &[lease, tenant] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 1}})
            rows << U("INSERT INTO Lease (Lease_ID, Tenant_id, Trans_Date, Estate_id, Unit_id, Date_in, Date_Out) "
                      "VALUES (%1, %2, 20240101, 1, %1, 20240101, 20241231)")
                        .arg(lease)
                        .arg(tenant);
        Seed(rows + LeasePlacesSql() + TransferUsersSql({1, 2}));
        const QVariantMap funds[] = {
            VoucherValues(3, 20240101, 0, 1, 0, 100000), // rent cash
            VoucherValues(7, 20240101, 0, 1, 0, 100000), // insurance cash
            VoucherValues(0, 20240101, 1, 1, 0, 5000, 1, 1), // cheques
            VoucherValues(0, 20240101, 2, 1, 0, 5000, 1, 1), // cards
            VoucherValues(5, 20240101, 0, 1, 0, 1000, 1, 1), // insurance of lease 1
        };
        for (const QVariantMap &values : funds)
            ASSERT_EQ(Insert(U("Vouchers"), values), QString());
        m_server = std::make_unique<TAdminServer>();
        m_wire = std::make_unique<TWireAdmin>(m_server->port(), m_db.params().databaseName);
    }

    void TearDown() override
    {
        m_wire.reset();
        m_server.reset();
        AccountingTest::TearDown();
    }

    // What the books hold: the vouchers, both ledgers, the tenants' and the leases' totals, the
    // leases and the units they rent, the transfers.
    QString Books()
    {
        const QString sums[] = {
            U("SELECT COUNT(*), SUM(Credits), SUM(Debits), SUM(Deleted) FROM Vouchers"),
            U("SELECT SUM(Trans_debits), SUM(Trans_credits) FROM Cash_ledger"),
            U("SELECT SUM(Trans_debits), SUM(Trans_credits) FROM Tenant_ledger"),
            U("SELECT SUM(Debits), SUM(Credits) FROM Tenants"),
            U("SELECT SUM(Credits), SUM(InsuranceCredits), SUM(InsuranceDebits) FROM Lease"),
            U("SELECT COUNT(*), SUM(Unit_id), SUM(Date_in), SUM(Date_Out) FROM Lease"),
            U("SELECT SUM(Status) FROM Units"),
            U("SELECT COUNT(*), SUM(Deleted) FROM CashTransfer"),
            U("SELECT COUNT(*), SUM(Deleted) FROM CashInsuranceTransfer"),
        };
        QStringList figures;
        for (const QString &sql : sums) {
            QSqlQuery query = m_db.connection().exec(sql);
            query.next();
            for (int i = 0; i < query.record().count(); ++i)
                figures.append(MoneyFromDbValue(query.value(i)).toString());
        }
        return figures.join(u' ');
    }

    // Runs a save that is to be refused with a text containing error (or saved when error is
    // empty): a refusal leaves the books as they were, and the books equal their recomputation.
    void Expect(const QString &what, const std::function<QString()> &save, const QString &error)
    {
        SCOPED_TRACE(what.toStdString());
        const QString before = Books();
        const QString answer = save();
        if (error.isEmpty()) {
            EXPECT_EQ(answer, QString());
        } else {
            EXPECT_TRUE(answer.contains(error, Qt::CaseInsensitive))
                << "refused with \"" << answer.toStdString() << "\", expected \"" << error.toStdString() << "\"";
            EXPECT_EQ(Books(), before) << "a refused save moved the books";
        }
        EXPECT_EQ(Faults(), QString());
    }

    QString Save(const QVariantMap &values, QVariantMap *row = nullptr)
    {
        return m_wire->Insert(U("Vouchers"), values, row);
    }

    std::unique_ptr<TAdminServer> m_server;
    std::unique_ptr<TWireAdmin> m_wire;
};

} // namespace vhtest
