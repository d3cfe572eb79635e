#pragma once

// The ledgers and the money columns of tenants and leases recomputed from scratch, from the
// vouchers, leases and lease lines as they stand, for comparison with what the server's
// postings built up step by step.
//
// What moves what (vouchers not flagged Deleted only):
//  - a rent voucher (types 0-4) with a tenant: the tenant's month, Debits and Credits;
//  - a rent cash voucher (types 0, 1, 3, 4 with pay method 0): Cash_ledger's month likewise;
//  - a lease with a tenant: a debit of Rental_Total_A_Tax at its Trans_Date;
//  - a line of such a lease (Bills_c, Damages, Mantenance): a debit of
//    Qty * (Cost + Added_Tax_amount), rounded half-even, at the line's date;
//  - Lease.Credits = rent credits - debits (types 0-4), InsuranceCredits and InsuranceDebits =
//    the credits and debits of types 5-8.
// A stored month whose Trans_ columns are both zero counts as no month: postings that cancel
// each other leave such rows behind.

#include "core/Money.h"
#include "db/DbEngine.h"
#include "rpc/RpcSession.h"
#include "server/Method_Admin.h"
#include "support/DbTestDatabase.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"

#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class IDataProvider;
class TClientDataSet;
class TDbConnection;
class TRpcConnection;
class TRpcServer;

namespace vhtest {

// Every difference between the stored ledgers, tenant totals and lease columns and their
// recomputation, one line each; empty when they agree.
QStringList AccountingDifferences(TDbConnection &db);

// Every difference between the boxes' running balances (each user's day and total) and their
// recomputation from the vouchers, one line each; empty when they agree. Part of
// AccountingDifferences.
QStringList CashBoxDifferences(TDbConnection &db);

// True for a statement that writes the vouchers directly (INSERT, UPDATE or DELETE): a test that
// runs one makes the boxes' running balances again after it (RebuildCashBoxes), so that its
// vouchers count in their boxes as the postings would have counted them.
bool WritesVouchers(const QString &sql);

// Every stored ledger month that breaks a ledger rule, one line each: a balance with both sides
// non-zero, a closing balance other than opening plus movements, an opening balance other than
// the closing balance of the latest earlier month of the same ledger (zero for the first).
QStringList LedgerRuleFaults(TDbConnection &db);

// One row of a table of the system's schema: the column holds the value, every other key column
// and every required column without a default 1 (or "k"); as values by column name, or as an
// INSERT with the value an SQL literal.
QVariantMap MinimalRow(const QString &table, const QString &column, const QVariant &value);
QString MinimalRowSql(const QString &table, const QString &column, const QString &value);

// The values of a new voucher numbered by the server (Voucher_id 0) at 09:00. A payment by
// cheque (pay method 1) carries a cheque number, bank and maturity date (the voucher's date), one
// by card (2) a card number, as the voucher dialogs send them.
QVariantMap VoucherValues(int type, int date, int payMethod, int user, const QVariant &debits, const QVariant &credits,
                          int tenant = 0, int lease = 0);

// What a lease needs before the server saves it: estate 1 with units 1-9 (empty), as statements
// for Seed; the tenants are each test's own.
QStringList LeasePlacesSql();
// A lease the server accepts once LeasePlacesSql is in and the tenant exists: estate 1, the unit,
// the tenant, the year 2024 (Date_in 20240101, Date_Out 20241231); more adds or replaces columns.
QVariantMap LeaseValues(int lease, int tenant, int unit, const QVariantMap &more = {});
// Users of the transfer pickers (secUsers rows under group 100), named "user <n>", as statements
// for Seed.
QStringList TransferUsersSql(const QList<int> &users);

// A new row with the values, saved through the admin's provider "GeneralTable" over "Select *
// From <table>", on the calling session's thread: the session's error text, empty when the apply
// went through; the row as the data set holds it after the apply comes back in *row, by field
// names in lower case.
QString InsertRow(TMethodAdmin &admin, const QString &table, const QVariantMap &values, QVariantMap *row = nullptr);

// The admin's methods served over TCP on a free port of this machine while it lives.
class TAdminServer
{
public:
    TAdminServer();
    ~TAdminServer();

    quint16 port() const;

private:
    std::unique_ptr<TRpcServer> m_server;
};

// A client of the admin's methods over the real wire: its own connection and session, with the
// database chosen and logged in as an administrator (RegisterTestLogin).
class TWireAdmin
{
public:
    TWireAdmin(quint16 port, const QString &database);
    ~TWireAdmin();

    TRpcConnection &connection() { return *m_connection; }

    // Saves through the session's provider "GeneralTable" over "Select * From <table> Where
    // <condition>", as AccountingTest's Insert and Modify do in process: change() edits the data
    // set, whose provider is the remote one unless another is given. The session's error text,
    // empty when the apply went through; the row as written comes back in *row, by field names in
    // lower case.
    QString Apply(const QString &table, const QString &condition, const std::function<void(TClientDataSet &)> &change,
                  QVariantMap *row = nullptr, IDataProvider *provider = nullptr);
    QString Insert(const QString &table, const QVariantMap &values, QVariantMap *row = nullptr,
                   IDataProvider *provider = nullptr);
    QString Modify(const QString &table, const QString &condition, const QVariantMap &values);

private:
    std::unique_ptr<TRpcConnection> m_connection;
};

// A session's TMethodAdmin on a new database of the system's schema, on the engine of the test's
// parameter, with the server's settings file pointing at it.
class AccountingTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override;
    void TearDown() override;

    template <class F>
    std::invoke_result_t<F> Run(F function)
    {
        return RunOn(m_session, std::move(function));
    }

    TMethodAdmin &admin() { return *m_admin; }
    // Runs statements on a connection of the test's own, in one transaction; the boxes' running
    // balances then count the vouchers they wrote.
    void Seed(const QStringList &statements);
    QVariant Scalar(const QString &sql);
    Money MoneyOf(const QString &sql);
    // The tax rates in the Settings rows (value-added tax, tourism fee, municipality fee).
    void SetTaxRates(const QString &vat, const QString &tourism, const QString &municipality);

    // Saves through the session's provider "GeneralTable" over "Select * From <table>": a new row
    // with the values, a change of the row the condition picks, or its deletion. The session's
    // error text, empty when the apply went through; the row as written comes back in *row, by
    // field names in lower case.
    QString Insert(const QString &table, const QVariantMap &values, QVariantMap *row = nullptr);
    QString Modify(const QString &table, const QString &condition, const QVariantMap &values);
    QString Remove(const QString &table, const QString &condition);

    // The differences from the recomputation and the ledger-rule faults, one a line; empty when
    // there are none.
    QString Faults();

    ProgramFolderScope m_folder;
    TestDatabase m_db{GetParam()};
    TRpcSession m_session{QStringLiteral("accounting-test"), {}};
    std::unique_ptr<TMethodAdmin> m_admin;
};

} // namespace vhtest
