// The box figures, the tenant and lease balances, on one fixture of vouchers.

#include "core/Pellix11.h"
#include "server/Method_Admin.h"
#include "server/security/Server_Session.h"
#include "support/AccountingTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vhtest;

namespace {

// Checks the balance methods of TMethodAdmin against figures worked out by hand. The box tests
// read a fixed set of vouchers that SetUp seeds, first as a table of single calls with their
// expected amounts, then as an identity that must hold between opening balance, day movement and
// closing balance. The lease tests start without those vouchers and seed their own tenants,
// leases, vouchers and services, comparing amounts and the texts built from them. Calls on admin()
// go through Run, after Seed has put the rows in place, and the suites run once per database
// engine.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Dates are plain integers in yyyymmdd form. All three lie well inside one month, so adding or
// subtracting 1 still gives a real neighbouring day; a date at a month's end would break the day +
// 1 arithmetic in the tests below.
constexpr int D1 = 20240110;
constexpr int D2 = 20240115;
constexpr int D3 = 20240120;

// Every voucher type, every pay method, users 0, 1 and 2 on three days, and a cancelled
// collection; written straight into the table (the figures are read from the vouchers alone).
const char *const kVouchers[] = {
    // id, type, date, pay method, user, debits, credits, deleted
    "1, 0, 20240110, 0, 1, 0, 1000, 0", // rent cash collection
    "2, 1, 20240115, 0, 1, 200, 0, 0", // outlay
    "3, 3, 20240115, 0, 2, 0, 500, 0", // cash deposit
    "4, 4, 20240120, 0, 2, 50, 0, 0", // cash draw
    "5, 2, 20240115, 0, 1, 0, 70, 0", // adjustment: counts nowhere
    "6, 0, 20240115, 1, 1, 0, 300, 0", // collection by cheque
    "7, 9, 20240120, 1, 1, 100, 0, 0", // cheque draw
    "8, 0, 20240110, 2, 2, 0, 400, 0", // collection by card
    "9, 10, 20240115, 2, 2, 150, 0, 0", // card draw
    "10, 5, 20240110, 0, 1, 0, 2000, 0", // insurance collection
    "11, 6, 20240115, 0, 1, 300, 0, 0", // insurance outlay
    "12, 7, 20240115, 0, 2, 0, 600, 0", // insurance deposit
    "13, 8, 20240120, 0, 2, 100, 0, 0", // insurance draw
    "14, 5, 20240115, 1, 2, 0, 800, 0", // insurance by cheque
    "15, 5, 20240120, 2, 1, 0, 900, 0", // insurance by card
    "16, 0, 20240115, 0, 1, 0, 5000, 1", // cancelled collection
    "17, 0, 20240115, 0, 0, 0, 7, 0", // a voucher of user 0
};

class AccountingSumsTest : public AccountingTest
{
protected:
    // The base SetUp runs before Seed. Each row's text is pasted unchanged into VALUES, so its
    // eight values must stay in the order of the column list here.
    void SetUp() override
    {
        AccountingTest::SetUp();
        QStringList statements;
        for (const char *row : kVouchers)
            statements.append(U("INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Pay_method, User_id, "
                                "Debits, Credits, Deleted) VALUES (")
                              + U(row) + u')');
        Seed(statements);
    }
};

struct FigureCase
{
    // Printed when the case fails, so that a wrong figure can be traced to its call.
    const char *call;
    // A std::function rather than a plain function pointer, because the cases built by the helper
    // lambdas capture a method and its arguments.
    std::function<Money(TMethodAdmin &)> figure;
    int expected;
};

TEST_P(AccountingSumsTest, BoxFigures)
{
    using A = TMethodAdmin;
    // Turns a method that answers through two reference parameters into a figure returning the
    // credits. The inner lambda copies method and day, since it runs after this call has returned.
    const auto credits = [](void (A::*method)(int, Money &, Money &), int day) {
        return [=](A &admin) {
            // Both start at -1, so a method that leaves its outputs untouched cannot pass a case
            // that expects 0.
            Money c(-1), d(-1);
            (admin.*method)(day, c, d);
            return c;
        };
    };
    // As credits, but for the variants of one user, and returning the debits. The wrapped methods
    // take the day before the user.
    const auto debitsOfUser = [](void (A::*method)(int, int, Money &, Money &), int day, int user) {
        return [=](A &admin) {
            Money c(-1), d(-1);
            (admin.*method)(day, user, c, d);
            return d;
        };
    };
    const auto creditsOfUser = [](void (A::*method)(int, int, Money &, Money &), int day, int user) {
        return [=](A &admin) {
            Money c(-1), d(-1);
            (admin.*method)(day, user, c, d);
            return c;
        };
    };
    // Argument order differs between methods: CashAmountUser takes the user first, CheckAmount and
    // PreviousCashAmountUser the day first, and since both are ints a swap still compiles. User 0
    // differs too: in CashAmountUser it means every user, 1000 - 200 + 500 + 7 = 1307 on D2, while
    // PreviousCashAmountUser(D3, 0) gives just the 7 of user 0. The Previous figures stop before
    // the day, the others include it: PreviousCheckAmount(D3) is 300, CheckAmount(D3, 1) is 200
    // after that day's draw of 100.
    const FigureCase cases[] = {
        {"CashAmountUser(1, D2)", [](A &a) { return a.CashAmountUser(1, D2); }, 800},
        {"CashAmountUser(0, D2): every user", [](A &a) { return a.CashAmountUser(0, D2); }, 1307},
        {"CashAmountUser(2, D3)", [](A &a) { return a.CashAmountUser(2, D3); }, 450},
        {"CashAmountUser(2, D1): nothing yet", [](A &a) { return a.CashAmountUser(2, D1); }, 0},
        {"CashInsuranceAmountUser(1, D2)", [](A &a) { return a.CashInsuranceAmountUser(1, D2); }, 1700},
        {"CashInsuranceAmountUser(0, D3)", [](A &a) { return a.CashInsuranceAmountUser(0, D3); }, 2200},
        {"CheckAmount(D2, 1): the voucher of the day counts", [](A &a) { return a.CheckAmount(D2, 1); }, 300},
        {"CheckAmount(D3, 1): cheque draw", [](A &a) { return a.CheckAmount(D3, 1); }, 200},
        {"CheckAmount(D3, 2)", [](A &a) { return a.CheckAmount(D3, 2); }, 0},
        {"CreditCardAmount(D2, 2): card draw", [](A &a) { return a.CreditCardAmount(D2, 2); }, 250},
        {"PreviousCashAmount(D2)", [](A &a) { return a.PreviousCashAmount(D2); }, 1000},
        {"PreviousCashAmountUser(D2, 1)", [](A &a) { return a.PreviousCashAmountUser(D2, 1); }, 1000},
        {"PreviousCashAmountUser(D3, 0): user 0 only", [](A &a) { return a.PreviousCashAmountUser(D3, 0); }, 7},
        {"PreviousCheckAmount(D3)", [](A &a) { return a.PreviousCheckAmount(D3); }, 300},
        {"PreviousCreditCardAmount(D2)", [](A &a) { return a.PreviousCreditCardAmount(D2); }, 400},
        {"PreviousCashInsuranceAmount(D2)", [](A &a) { return a.PreviousCashInsuranceAmount(D2); }, 2000},
        {"PreviousCheckInsuranceAmountUser(D3, 2)", [](A &a) { return a.PreviousCheckInsuranceAmountUser(D3, 2); },
         800},
        {"PreviousCheckInsuranceAmountUser(D3, 1)", [](A &a) { return a.PreviousCheckInsuranceAmountUser(D3, 1); }, 0},
        {"PreviousCreditCardInsuranceAmount(D3)", [](A &a) { return a.PreviousCreditCardInsuranceAmount(D3); }, 0},
        {"CurrentCashAmountCreditDebit(D2) C", credits(&A::CurrentCashAmountCreditDebit, D2), 507},
        {"CurrentCashAmountCreditDebitUser(D2, 1) D", debitsOfUser(&A::CurrentCashAmountCreditDebitUser, D2, 1), 200},
        {"CurrentCheckAmountCreditDebitUser(D3, 1) D", debitsOfUser(&A::CurrentCheckAmountCreditDebitUser, D3, 1), 100},
        {"CurrentCreditCardAmountCreditDebit(D1) C", credits(&A::CurrentCreditCardAmountCreditDebit, D1), 400},
        {"CurrentCashInsuranceAmountCreditDebit(D2) C", credits(&A::CurrentCashInsuranceAmountCreditDebit, D2), 600},
        {"CurrentCheckInsuranceAmountCreditDebit(D2) C", credits(&A::CurrentCheckInsuranceAmountCreditDebit, D2), 800},
        {"CurrentCreditCardInsuranceAmountCreditDebitUSer(D3, 1) C",
         creditsOfUser(&A::CurrentCreditCardInsuranceAmountCreditDebitUSer, D3, 1), 900},
        {"a day without vouchers: C", credits(&A::CurrentCashAmountCreditDebit, 20240111), 0},
        {"DayCashAmountForOthers(1, D2)", [](A &a) { return a.DayCashAmountForOthers(1, D2); }, 507},
        {"DayCashInsuranceAmountForOthers(1, D2)", [](A &a) { return a.DayCashInsuranceAmountForOthers(1, D2); }, 600},
        {"UntilDayCashAmount(1, D2)", [](A &a) { return a.UntilDayCashAmount(1, D2); }, 800},
        {"CashAmount: empty Cash_ledger", [](A &a) { return a.CashAmount(); }, 0},
    };
    for (const FigureCase &c : cases)
        EXPECT_EQ(Run([&] { return c.figure(admin()); }), Money(c.expected)) << c.call;
}

// Previous(d) + C - D of day d = Previous(d + 1) = the balance on or before d, for every pay
// method, box and user variant, on every day around the fixture's.
TEST_P(AccountingSumsTest, PreviousAndCurrentMakeTheBalanceOfTheDay)
{
    using A = TMethodAdmin;
    // One pay method and box with its four methods: the balance before a day and the movement of
    // that day, each for the whole box and for one user. Keeping them as member pointers lets the
    // same loop check all the families.
    struct Family
    {
        const char *name;
        Money (A::*previous)(int);
        Money (A::*previousUser)(int, int);
        void (A::*current)(int, Money &, Money &);
        void (A::*currentUser)(int, int, Money &, Money &);
    };
    const Family families[] = {
        {"cash", &A::PreviousCashAmount, &A::PreviousCashAmountUser, &A::CurrentCashAmountCreditDebit,
         &A::CurrentCashAmountCreditDebitUser},
        {"cheque", &A::PreviousCheckAmount, &A::PreviousCheckAmountUser, &A::CurrentCheckAmountCreditDebit,
         &A::CurrentCheckAmountCreditDebitUser},
        {"card", &A::PreviousCreditCardAmount, &A::PreviousCreditCardAmountUser, &A::CurrentCreditCardAmountCreditDebit,
         &A::CurrentCreditCardAmountCreditDebitUser},
        {"insurance cash", &A::PreviousCashInsuranceAmount, &A::PreviousCashInsuranceAmountUser,
         &A::CurrentCashInsuranceAmountCreditDebit, &A::CurrentCashInsuranceAmountCreditDebitUser},
        {"insurance cheque", &A::PreviousCheckInsuranceAmount, &A::PreviousCheckInsuranceAmountUser,
         &A::CurrentCheckInsuranceAmountCreditDebit, &A::CurrentCheckInsuranceAmountCreditDebitUser},
        {"insurance card", &A::PreviousCreditCardInsuranceAmount, &A::PreviousCreditCardInsuranceAmountUser,
         &A::CurrentCreditCardInsuranceAmountCreditDebit, &A::CurrentCreditCardInsuranceAmountCreditDebitUSer},
    };
    Run([&] {
        for (const Family &f : families) {
            // Includes a day before the first voucher, where both sides must be 0, and one after
            // the last, where nothing moves and the balance must simply carry over.
            for (int day : {D1 - 1, D1, D2, D3, D3 + 1}) {
                Money c, d;
                (admin().*f.current)(day, c, d);
                // For cash on D2 this is 1000 + 507 - 200 = 1307, which must equal the balance
                // before 20240116. A voucher counted on both sides of the day boundary, or on
                // neither, breaks the equality.
                EXPECT_EQ((admin().*f.previous)(day) + c - d, (admin().*f.previous)(day + 1)) << f.name << " " << day;
                for (int user : {0, 1, 2}) {
                    (admin().*f.currentUser)(day, user, c, d);
                    EXPECT_EQ((admin().*f.previousUser)(day, user) + c - d, (admin().*f.previousUser)(day + 1, user))
                        << f.name << " " << day << " user " << user;
                }
            }
        }
        // Ties the same sums to the closing figures, which are separate methods. CashAmountUser
        // gets user 0 because that stands for every user there, matching the whole-box variants on
        // the left; the cheque figures are compared for user 1.
        for (int day : {D1, D2, D3}) {
            Money c, d;
            admin().CurrentCashAmountCreditDebit(day, c, d);
            EXPECT_EQ(admin().PreviousCashAmount(day) + c - d, admin().CashAmountUser(0, day)) << day;
            admin().CurrentCheckAmountCreditDebitUser(day, 1, c, d);
            EXPECT_EQ(admin().PreviousCheckAmountUser(day, 1) + c - d, admin().CheckAmount(day, 1)) << day;
        }
    });
}

TEST_P(AccountingSumsTest, AFailedSumIsAnErrorNotZero)
{
    // With the table gone the query itself fails. The methods must throw, because a returned 0
    // would look like an empty box.
    Seed({U("DROP TABLE Vouchers")});
    Run([&] {
        EXPECT_THROW(admin().CashAmountUser(1, D2), Exception);
        Money c, d;
        EXPECT_THROW(admin().CurrentCashAmountCreditDebit(D2, c, d), Exception);
    });
}

// ---------------------------------------------------------------------------------------------
// Tenant and lease balances
// ---------------------------------------------------------------------------------------------

using LeaseBalanceTest = AccountingTest;

TEST_P(LeaseBalanceTest, TenantBalance)
{
    Seed({U("INSERT INTO Tenants (Tenant_id, Debits, Credits) VALUES (7, 300, 100)"),
          U("INSERT INTO Tenant_ledger (Tenant_id, Year_id, Month_id, End_debits, End_credits) "
            "VALUES (7, 2024, 3, 0, 40)")});
    Run([&] {
        // The balance is debits less credits, so a positive amount is owed by the tenant. Year and
        // month 0 read the totals in Tenants, 300 - 100 = 200; a given month reads the end figures
        // in Tenant_ledger, 0 - 40 = -40. A tenant without a row gives zero.
        EXPECT_EQ(admin().TenantBalance(Money(7), 0, 0), Money(200));
        EXPECT_EQ(admin().TenantBalance(Money(8), 0, 0), Money());
        EXPECT_EQ(admin().TenantBalance(Money(7), 2024, 3), Money(-40));
        // A year without a month is refused by a zero result plus ErrorMessage, not by an
        // exception, so the amount alone cannot tell this from a settled tenant.
        EXPECT_EQ(admin().TenantBalance(Money(7), 2024, 0), Money());
        EXPECT_TRUE(admin().ErrorMessage().contains(U("specify both of them"))) << admin().ErrorMessage().toStdString();
    });
}

// Rent 1000 with value-added tax 15, and the lease's collections and outlays.
TEST_P(LeaseBalanceTest, LeaseBalanceTexts)
{
    SetTaxRates(U("15"), U("0"), U("0"));
    Seed({U("INSERT INTO Lease (Lease_ID, Tenant_id, Rental_Val, Ins_Val) VALUES (1, 0, 1000, 0)")});
    struct Case
    {
        // The credits come before the debits. The fourth part may be left out and then counts as
        // 0, not cancelled.
        const char *vouchers; // type:credits:debits[:deleted], ...
        const char *text;
    };
    // The amount due is 1000 + 15% = 1150, less credits, plus debits. The third case is 1150 -
    // 1200 = -50, shown without a sign as Creditor; the fourth adds an outlay of 50 and ends at
    // zero, which gives an empty text.
    const Case cases[] = {
        {"0:1150:0", ""},
        {"0:1000:0", "150.00 Debitor"},
        {"0:1200:0", "50.00 Creditor"},
        {"0:1200:0,1:0:50", ""},
        {"0:1000:0,0:500:0:1", "150.00 Debitor"}, // a cancelled collection does not count
        {"0:1000:0,5:500:0", "150.00 Debitor"}, // nor does insurance
        {"0:575:0,2:575:0", ""}, // an adjustment does
    };
    int id = 0;
    for (const Case &c : cases) {
        // Clears the previous case's vouchers, which would otherwise count for the same lease.
        QStringList statements{U("DELETE FROM Vouchers")};
        for (const QString &voucher : U(c.vouchers).split(u',')) {
            const QStringList v = voucher.split(u':');
            statements.append(U("INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Lease_ID, Credits, "
                                "Debits, Deleted) VALUES (%1, %2, 20240101, 1, %3, %4, %5)")
                                  .arg(++id)
                                  .arg(v[0], v[1], v[2], v.value(3, U("0"))));
        }
        Seed(statements);
        EXPECT_EQ(Run([&] { return admin().LeaseBalanceStr(Money(1)); }), U(c.text)) << c.vouchers;
    }
    EXPECT_EQ(Run([&] { return admin().LeaseBalanceStr(Money()); }), QString());
    // A service of 2 at 50 with its tax of 7.5 adds 115.
    Seed(
        {U("DELETE FROM Vouchers"),
         U("INSERT INTO Bills_c (Unit_ID, Row_id, Lease_ID, Qty, Cost, Added_Tax_amount) VALUES (1, 1, 1, 2, 50, 7.5)")});
    // The tax is per unit: 2 * (50 + 7.5) = 115, on top of the rent of 1150. The vouchers were
    // deleted with the same Seed, otherwise the two credits of 575 left by the last case would
    // bring this down to 115.
    EXPECT_EQ(Run([&] { return admin().LeaseBalanceStr(Money(1)); }), U("1,265.00 Debitor"));
    Run([&] {
        // The flag changes the word for the side, while the amount keeps its format. It belongs to
        // the session state, so it is set back once the text has been compared.
        SessionState().RightToLeft = true;
        EXPECT_EQ(admin().LeaseBalanceStr(Money(1)), U("1,265.00 مدين"));
        SessionState().RightToLeft = false;
        Money insCredits, insDebits, credits, debits, lease, damage, maint, services;
        // The returned total is the balance as a number, 1150 for the lease plus 115 for services,
        // the same 1265 that the text shows.
        EXPECT_EQ(
            admin().GetLease_TenantCtotals(1, insCredits, insDebits, credits, debits, lease, damage, maint, services),
            Money(1265));
        EXPECT_EQ(lease, Money(1150));
        EXPECT_EQ(services, Money(115));
    });
}

TEST_P(LeaseBalanceTest, InsuranceStillDue)
{
    struct Case
    {
        // Pasted into the INSERT as they stand, so their order must follow its column list.
        const char *values; // Ins_Val, InsuranceCredits, InsuranceDebits
        const char *text;
    };
    // What is still due is Ins_Val - (InsuranceCredits - InsuranceDebits), for example 2000 - (500
    // - 200) = 1700. The totals come from the lease row; no insurance voucher is seeded here.
    const Case cases[] = {
        {"2000, 500, 0", "1,500.00 Debitor"},
        {"2000, 500, 200", "1,700.00 Debitor"}, // paid back: owed again
        {"100, 300, 0", "200.00 Creditor"},
        {"500, 500, 0", ""},
    };
    for (const Case &c : cases) {
        // Every case inserts lease 3 again, so the old row has to go first.
        Seed({U("DELETE FROM Lease"),
              U("INSERT INTO Lease (Lease_ID, Ins_Val, InsuranceCredits, InsuranceDebits) "
                "VALUES (3, ")
                  + U(c.values) + u')'});
        EXPECT_EQ(Run([&] { return admin().LeaseInsBalanceStr(Money(3)); }), U(c.text)) << c.values;
    }
    // A zero lease number gives an empty text, the same answer as a settled insurance.
    EXPECT_EQ(Run([&] { return admin().LeaseInsBalanceStr(Money()); }), QString());
}

INSTANTIATE_TEST_SUITE_P(Engines, AccountingSumsTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, LeaseBalanceTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

} // namespace
