// The ledgers, the postings of saved rows, voucher cancelling, lease recomputation, the unit
// questions and transfers; after every change the ledgers and totals equal their recomputation.

#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"
#include "server/Method_Admin.h"
#include "server/books/Cash_Ledgers.h"
#include "support/AccountingTestSupport.h"
#include "support/DataTestData.h"

#include <QDateTime>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vhtest;

namespace {

// The source is read as UTF-8, so the Arabic remarks expected in the transfer test come out right;
// a plain Latin-1 conversion would turn them into other letters.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// The refusals are matched as text, so the wording has to equal the server's message letter for
// letter. kBelowZeroLater is built from kBelowZero and begins with it: an equality check tells the
// two apart, while a check with contains() for the shorter text also accepts the longer one.
const QString kBelowZero = U("This procedure can not be completed. cash ledger will be less than zero");
const QString kBelowZeroLater = kBelowZero + U(" on one of the future days");

// The ledger's months as "yyyymm:start,trans,end" with each pair debit/credit.
QString Months(TDbConnection &db, const QString &table, const QString &condition = QString())
{
    // Year and month are folded into one number, 2024 and 3 giving 202403, which becomes the label
    // of the month. The condition is pasted in as SQL text, and the fixed order by year and month
    // is what lets callers compare the whole ledger as one string.
    QSqlQuery query = db.exec(U("SELECT Year_id * 100 + Month_id, Start_debits, Start_credits, Trans_debits, "
                                "Trans_credits, End_debits, End_credits FROM ")
                              + table + (condition.isEmpty() ? QString() : U(" WHERE ") + condition)
                              + U(" ORDER BY Year_id, Month_id"));
    QStringList months;
    while (query.next()) {
        QStringList pairs;
        // Columns 1 to 6 are read two at a time as start, movement and end. Going through Money
        // gives the amounts one written form, so the expected strings do not depend on how a
        // driver returns a number. A ledger without rows gives an empty string.
        for (int column = 1; column < 7; column += 2)
            pairs.append(MoneyFromDbValue(query.value(column)).toString() + u'/'
                         + MoneyFromDbValue(query.value(column + 1)).toString());
        months.append(query.value(0).toString() + u':' + pairs.join(u','));
    }
    return months.join(u' ');
}

// Amounts are QVariant so that a case can pass a plain integer or an exact decimal text such as
// "0.0001". Tenant and lease default to 0 for vouchers that belong to neither, such as box
// deposits and draws.
QVariantMap Voucher(int type, int date, int payMethod, int user, const QVariant &debits, const QVariant &credits,
                    int tenant = 0, int lease = 0)
{
    return VoucherValues(type, date, payMethod, user, debits, credits, tenant, lease);
}

// Voucher numbers start again within each type, so a number alone could match several rows; the
// condition has to name both columns.
QString VoucherKey(int type, int id)
{
    return U("Voucher_type = %1 AND Voucher_id = %2").arg(type).arg(id);
}

// ---------------------------------------------------------------------------------------------
// The ledgers
// ---------------------------------------------------------------------------------------------

using LedgerTest = AccountingTest;

// Posts straight through UpdateCashLedger, without a voucher, and compares the entire ledger after
// each step. The steps build on one another: each expected string holds the results of the earlier
// postings too, so a step inserted in the middle changes the strings that follow it.
TEST_P(LedgerTest, CashLedgerPostingsCarryIntoLaterMonths)
{
    struct Step
    {
        int date;
        int debits;
        int credits;
        const char *months;
    };
    // An end is netted onto one side. In the second step January ends at 200/0, March therefore
    // starts at 200/0, and with its 500 of credits it ends at 0/300. The step of December 2023
    // checks the carry across a year's end, and the last one that a posting of zero still opens a
    // row for February, which starts and ends at January's 50/0.
    const Step steps[] = {
        {20240315, 0, 500, "202403:0/0,0/500,0/500"},
        {20240110, 200, 0, "202401:0/0,200/0,200/0 202403:200/0,0/500,0/300"},
        {20240110, -200, 0, "202401:0/0,0/0,0/0 202403:0/0,0/500,0/500"}, // the negation restores
        {20240320, 0, 100, "202401:0/0,0/0,0/0 202403:0/0,0/600,0/600"}, // latest month: no new row
        {20231205, 50, 0, "202312:0/0,50/0,50/0 202401:50/0,0/0,50/0 202403:50/0,0/600,0/550"},
        {20240220, 0, 0, "202312:0/0,50/0,50/0 202401:50/0,0/0,50/0 202402:50/0,0/0,50/0 202403:50/0,0/600,0/550"},
    };
    std::unique_ptr<TDbConnection> db = m_db.connect();
    for (const Step &step : steps) {
        TDbTransaction transaction(*db);
        UpdateCashLedger(*db, step.date, Money(step.debits), Money(step.credits));
        transaction.commit();
        EXPECT_EQ(Months(*db, U("Cash_ledger")), U(step.months)) << step.date;
        // The faults are joined into one text, so a failing step prints them together; an empty
        // text means that the ledger keeps its rules.
        EXPECT_EQ(LedgerRuleFaults(*db).join(u'\n'), QString()) << step.date;
    }
    // Debits less credits over the whole ledger: 50 - 600 = -550. Money in the box is on the
    // credit side, so a filled box reads as a negative amount here.
    EXPECT_EQ(Run([&] { return admin().CashAmount(); }), Money(-550));
}

// A tenant's postings touch only that tenant; the tenant's row follows the latest month, also
// when an earlier month is posted.
TEST_P(LedgerTest, TenantLedgerKeepsTheTenantsTotals)
{
    Seed({U("INSERT INTO Tenants (Tenant_id) VALUES (1)"), U("INSERT INTO Tenants (Tenant_id) VALUES (2)")});
    struct Step
    {
        int tenant;
        int date;
        int debits;
        int credits;
        const char *totals; // Debits/Credits of tenants 1 and 2
    };
    // Tenant 1 by steps: 1000 debits; less 1200 credits leaves 0/200; 500 more debits in January,
    // before the months already posted, turn it to 300/0; taking the 1200 credits back gives
    // 1500/0. The total stays netted onto one side throughout, and tenant 2 keeps its 300 credits.
    const Step steps[] = {
        {1, 20240301, 1000, 0, "1000/0 0/0"},    {2, 20240301, 0, 300, "1000/0 0/300"},
        {1, 20240415, 0, 1200, "0/200 0/300"},   {1, 20240101, 500, 0, "300/0 0/300"},
        {1, 20240415, 0, -1200, "1500/0 0/300"},
    };
    std::unique_ptr<TDbConnection> db = m_db.connect();
    for (const Step &step : steps) {
        EXPECT_TRUE(Run([&] {
            return admin().UpdateTenantLedger(Money(step.tenant), step.date, Money(step.debits), Money(step.credits));
        }));
        QStringList totals;
        QSqlQuery query = db->exec(U("SELECT Debits, Credits FROM Tenants ORDER BY Tenant_id"));
        while (query.next())
            totals.append(MoneyFromDbValue(query.value(0)).toString() + u'/'
                          + MoneyFromDbValue(query.value(1)).toString());
        EXPECT_EQ(totals.join(u' '), U(step.totals)) << step.tenant << " " << step.date;
        EXPECT_EQ(LedgerRuleFaults(*db).join(u'\n'), QString());
        // The balance asked for with two zeros must equal the totals kept in the tenant's own row,
        // debits less credits, so here a positive balance is what the tenant owes.
        EXPECT_EQ(Run([&] { return admin().TenantBalance(Money(step.tenant), 0, 0); }),
                  MoneyOf(U("SELECT Debits - Credits FROM Tenants WHERE Tenant_id = %1").arg(step.tenant)));
    }
    // Tenant 1 was posted in January, March and April; tenant 2 must still have its single month,
    // with no rows opened for it by the other's postings.
    EXPECT_EQ(Months(*db, U("Tenant_ledger"), U("Tenant_id = 2")), U("202403:0/0,0/300,0/300"));
}

// Amounts at the largest the database keeps exactly: their postings, changes and cancellations
// keep both ledgers, the tenant's totals and the lease to the last ten-thousandth on both
// engines, also where a month's sum is past the largest single amount.
TEST_P(LedgerTest, AmountsNearTheLimitPostToTheLastDecimal)
{
    Seed({U("INSERT INTO Tenants (Tenant_id) VALUES (5)"), U("INSERT INTO Lease (Lease_ID, Tenant_id) VALUES (1, 5)")});
    const Money largest = Money::fromString(U("99999999999.9999"));
    int deposit = 0, collection = 0, outlay = 0, second = 0;
    struct Step
    {
        const char *what;
        std::function<QString()> apply;
        // Kept with the sign a reader expects, money in as positive. CashAmount and TenantBalance
        // count the other way round, which is why the checks below negate these two values.
        Money cash; // the cash box: credits less debits
        Money tenant; // the tenant's and the lease's credits less debits
    };
    // Saves a voucher and keeps the number it was given, because the cancelling and changing steps
    // need it later. The returned row is read with a lower-case key; QVariantMap lookups are
    // case-sensitive.
    const auto insert = [&](const QVariantMap &values, int *id) {
        QVariantMap row;
        const QString error = Insert(U("Vouchers"), values, &row);
        *id = row.value(U("voucher_id")).toInt();
        return error;
    };
    // The amounts are chosen so that the last decimal decides. 99999999999.9999 + 0.0001 =
    // 100000000000; less the outlay of 87654321098.7654 this leaves 12345678901.2346 in the box,
    // and 12345678901.2345 for the tenant, whom the deposit does not concern. At the end January
    // holds credits of 99999999999.9998 + 99999999999.9999 = 199999999999.9997, more than one
    // voucher may carry.
    const Step steps[] = {
        {"the largest collection",
         [&] { return insert(Voucher(0, 20240110, 0, 1, 0, largest.toString(), 5, 1), &collection); }, largest,
         largest},
        {"a deposit of one ten-thousandth",
         [&] { return insert(Voucher(3, 20240111, 0, 1, 0, U("0.0001")), &deposit); }, Money(100000000000LL), largest},
        {"an outlay in the next month",
         [&] { return insert(Voucher(1, 20240215, 0, 1, U("87654321098.7654"), 0, 5, 1), &outlay); },
         Money::fromString(U("12345678901.2346")), Money::fromString(U("12345678901.2345"))},
        {"the deposit cancelled",
         [&] { return Run([&] { return admin().DeleteVoucher(3, deposit); }) ? QString() : U("not cancelled"); },
         Money::fromString(U("12345678901.2345")), Money::fromString(U("12345678901.2345"))},
        {"the collection lowered by one ten-thousandth",
         [&] {
             // The smallest possible change to the largest amount: only the difference of 0.0001
             // may reach the ledgers, the tenant and the lease.
             return Modify(U("Vouchers"), VoucherKey(0, collection), {{U("Credits"), U("99999999999.9998")}});
         },
         Money::fromString(U("12345678901.2344")), Money::fromString(U("12345678901.2344"))},
        {"a second largest collection",
         [&] { return insert(Voucher(0, 20240120, 0, 1, 0, largest.toString(), 5, 1), &second); },
         Money::fromString(U("112345678901.2343")), Money::fromString(U("112345678901.2343"))},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // A failed step ends the test, since the amounts expected after it assume that it was
        // applied.
        ASSERT_EQ(step.apply(), QString());
        EXPECT_EQ(Faults(), QString());
        // Compared as text so that a failure prints both amounts digit by digit.
        EXPECT_EQ(Run([&] { return admin().CashAmount(); }).toString(), (-step.cash).toString());
        EXPECT_EQ(Run([&] { return admin().TenantBalance(Money(5), 0, 0); }).toString(), (-step.tenant).toString());
        // The lease's Credits are net: the outlay has already been taken off the collections, so
        // the column equals the tenant's credits less debits.
        EXPECT_EQ(MoneyOf(U("SELECT Credits FROM Lease WHERE Lease_ID = 1")).toString(), step.tenant.toString());
    }
}

// ---------------------------------------------------------------------------------------------
// Postings of saved rows
// ---------------------------------------------------------------------------------------------

using PostingTest = AccountingTest;

// Each kind of row that posts is saved, changed, removed or cancelled in one running story, and
// after every step Faults() must find nothing. Most steps state no amounts of their own; the
// comparison with the recomputation is the check, so a new kind of posting row can be covered by
// adding a step.
TEST_P(PostingTest, SavedRowsPostAndTheLedgersEqualTheirRecomputation)
{
    // Tenant 6 has nothing at first; it is there to receive the lease when it is moved from tenant
    // 5.
    Seed(QStringList{U("INSERT INTO Tenants (Tenant_id) VALUES (5)"), U("INSERT INTO Tenants (Tenant_id) VALUES (6)")}
         + LeasePlacesSql());
    QVariantMap saved;
    struct Step
    {
        const char *what;
        std::function<QString()> apply;
    };
    // The order matters. The cash collection is the first voucher of type 0 and so gets number 1,
    // which the two changes after it and the cancelling near the end rely on; the collection by
    // cheque then becomes number 2 of that type.
    const Step steps[] = {
        {"a lease",
         [&] {
             return Insert(
                 U("Lease"),
                 LeaseValues(1, 5, 1,
                             {{U("Trans_Date"), 20240105}, {U("Rental_Val"), 1000}, {U("Rental_Total_A_Tax"), 1150}}));
         }},
        {"a cash collection", [&] { return Insert(U("Vouchers"), Voucher(0, 20240110, 0, 1, 0, 600, 5, 1), &saved); }},
        {"its amount",
         [&] {
             return Modify(U("Vouchers"), VoucherKey(0, 1), {{U("Credits"), 700}});
         }},
        {"its date, into another month",
         [&] {
             // Moving the voucher from January to March has to take the 700 out of one month and
             // put it into another, with the carried starts between them following.
             return Modify(U("Vouchers"), VoucherKey(0, 1), {{U("Voucher_date"), 20240305}});
         }},
        {"a collection by cheque", [&] { return Insert(U("Vouchers"), Voucher(0, 20240201, 1, 1, 0, 450, 5, 1)); }},
        {"a cash deposit", [&] { return Insert(U("Vouchers"), Voucher(3, 20240301, 0, 1, 0, 500)); }},
        {"an outlay", [&] { return Insert(U("Vouchers"), Voucher(1, 20240310, 0, 1, 100, 0, 5, 1)); }},
        {"an adjustment", [&] { return Insert(U("Vouchers"), Voucher(2, 20240311, 0, 1, 0, 25, 5, 1)); }},
        {"a service",
         [&] {
             return Insert(U("Bills_c"),
                           {{U("Unit_ID"), 1},
                            {U("Row_id"), 1},
                            {U("Lease_ID"), 1},
                            {U("Service_date"), 20240201},
                            {U("Qty"), 2},
                            {U("Cost"), 50},
                            {U("Added_Tax_amount"), U("7.5")}});
         }},
        {"a damage",
         [&] {
             return Insert(U("Damages"),
                           {{U("Unit_ID"), 1},
                            {U("Damage_id"), 1},
                            {U("Lease_ID"), 1},
                            {U("Damage_date"), 20240402},
                            {U("Qty"), 1},
                            {U("Cost"), 80}});
         }},
        {"the damage's cost",
         [&] {
             // A change from 80 to 90 must leave the ledger as if 90 had been posted from the
             // start, not 80 and 90 together.
             return Modify(U("Damages"), U("Damage_id = 1"), {{U("Cost"), 90}});
         }},
        {"maintenance",
         [&] {
             return Insert(U("Mantenance"),
                           {{U("Unit_ID"), 1},
                            {U("Mantain_id"), 1},
                            {U("Lease_ID"), 1},
                            {U("Mantain_date"), 20240403},
                            {U("Qty"), 3},
                            {U("Cost"), 10}});
         }},
        {"the service removed", [&] { return Remove(U("Bills_c"), U("Row_id = 1")); }},
        {"an insurance collection", [&] { return Insert(U("Vouchers"), Voucher(5, 20240110, 0, 1, 0, 2000, 5, 1)); }},
        {"the lease's rent",
         [&] {
             // The total after tax is changed directly, from 1150 to 1200, so the tenant's debits
             // have to move by the difference of 50.
             return Modify(U("Lease"), U("Lease_ID = 1"), {{U("Rental_Total_A_Tax"), 1200}});
         }},
        {"the lease moved to another tenant",
         [&] {
             // One change that concerns two tenants: what the lease had posted for tenant 5 must
             // leave that ledger and appear in the ledger of tenant 6.
             return Modify(U("Lease"), U("Lease_ID = 1"), {{U("Tenant_id"), 6}});
         }},
        {"the collection cancelled",
         [&] { return Run([&] { return admin().DeleteVoucher(0, 1); }) ? QString() : U("not cancelled"); }},
        {"the lease recomputed",
         [&] {
             // The method returns nothing to compare, so the step reports success and leaves the
             // judgement to the Faults() check that follows it.
             Run([&] { admin().UpdateLease_TenantCRedits(1); });
             return QString();
         }},
        // Its vouchers name the lease: it is kept, and so are the books.
        {"the lease kept from removal",
         [&] {
             // Here the refusal is the expected result, so it is turned into the empty text that
             // the loop takes as success. If the removal went through, Remove would return an
             // empty text, and the step would report "removed: " instead.
             const QString refusal = Remove(U("Lease"), U("Lease_ID = 1"));
             return refusal.startsWith(U("you can not delete this record")) ? QString() : U("removed: ") + refusal;
         }},
    };
    // Set before the first save, so that the steps down to the lease's recomputation work with one
    // and the same set of rates.
    SetTaxRates(U("15"), U("0"), U("0"));
    for (const Step &step : steps) {
        EXPECT_EQ(step.apply(), QString()) << step.what;
        // Checked after each step and not once at the end, so that the failure names the step that
        // upset the books; a later step could otherwise hide it.
        EXPECT_EQ(Faults(), QString()) << step.what;
    }
    // The new voucher got the next number of its type, which the session keeps.
    EXPECT_EQ(saved.value(U("voucher_id")).toInt(), 1);
    EXPECT_EQ(Run([&] { return admin().GetCurrentPvoucherID(); }), 1); // the insurance collection: first of type 5
}

// A new voucher takes the highest number of its type plus one, and a date of 0 becomes today. The
// numbers of the types are independent of each other.
TEST_P(PostingTest, NewVouchersAreNumberedWithinTheirTypeAndDated)
{
    // Written by plain SQL to give type 3 a high number to count on from; the saves below must
    // then get 41 and 42, while type 4 still begins at 1.
    Seed({U("INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Credits) VALUES (40, 3, 20240101, 5)")});
    QVariantMap first, taken, zeroDate;
    EXPECT_EQ(Insert(U("Vouchers"), Voucher(3, 20240102, 0, 1, 0, 10), &first), QString());
    // A number brought along by the caller does not lead to a duplicate: 40 is in use and 41 has
    // just been given out, so the row is stored as 42 and the save succeeds.
    QVariantMap withNumber = Voucher(3, 20240102, 0, 1, 0, 10);
    withNumber[U("Voucher_id")] = 40; // taken within type 3
    EXPECT_EQ(Insert(U("Vouchers"), withNumber, &taken), QString());
    EXPECT_EQ(Insert(U("Vouchers"), Voucher(4, 0, 0, 1, 5, 0), &zeroDate), QString());
    // The returned row carries what was stored and not what was sent, under lower-case keys.
    // Asking for "Voucher_id" would find nothing and read as 0.
    EXPECT_EQ(first.value(U("voucher_id")).toInt(), 41);
    EXPECT_EQ(taken.value(U("voucher_id")).toInt(), 42);
    EXPECT_EQ(zeroDate.value(U("voucher_id")).toInt(), 1);
    EXPECT_EQ(zeroDate.value(U("voucher_date")).toInt(), DateToDateInt(QDateTime::currentDateTime()));
    // The date is also read back from the table, so that the returned row and the stored row are
    // known to agree.
    EXPECT_EQ(Scalar(U("SELECT Voucher_date FROM Vouchers WHERE Voucher_type = 4 AND Voucher_id = 1")).toInt(),
              DateToDateInt(QDateTime::currentDateTime()));
    // The number the session keeps is that of the last saved voucher, number 1 of type 4, and not
    // the higher 42 saved just before it.
    EXPECT_EQ(Run([&] { return admin().GetCurrentPvoucherID(); }), 1);
}

// What a save of a voucher may not do to its box: the refusal is the apply's error, and nothing
// of the apply stays.
TEST_P(PostingTest, SavesThatWouldEmptyABoxAreRefused)
{
    Seed({U("INSERT INTO Tenants (Tenant_id) VALUES (5)"), U("INSERT INTO Lease (Lease_ID, Tenant_id) VALUES (1, 5)")});
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(3, 20240101, 0, 1, 0, 200)), QString()); // cash 200
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(0, 20240101, 1, 1, 0, 300, 5, 1)), QString()); // cheques 300
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(3, 20240110, 0, 1, 0, 100)), QString()); // cash 300 by the 10th
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(4, 20240120, 0, 1, 250, 0)), QString()); // cash 50 from the 20th
    struct Case
    {
        const char *what;
        std::function<QString()> save;
        QString error; // empty: saved
    };
    // Drawing 100 on the 11th leaves 200 that day but 50 - 100 = -50 on the 20th, hence the
    // message about a future day. Lowering the deposit of 100 to 10 gives 200 + 10 - 250 = -40 on
    // the 20th, and moving it to the 25th gives 200 - 250 = -50. Drawing 50 on the 2nd brings the
    // 20th to exactly 0, which is allowed, as is drawing the full 300 of cheques.
    const Case cases[] = {
        {"a cash draw of 500 against 200", [&] { return Insert(U("Vouchers"), Voucher(4, 20240102, 0, 1, 500, 0)); },
         kBelowZero},
        {"a draw that later days cannot carry",
         [&] { return Insert(U("Vouchers"), Voucher(4, 20240111, 0, 1, 100, 0)); }, kBelowZeroLater},
        {"a cheque draw above the cheques", [&] { return Insert(U("Vouchers"), Voucher(9, 20240105, 1, 1, 301, 0)); },
         kBelowZero},
        {"a card draw with no card money", [&] { return Insert(U("Vouchers"), Voucher(10, 20240105, 2, 1, 1, 0)); },
         kBelowZero},
        {"a deposit lowered below what is drawn later",
         [&] {
             return Modify(U("Vouchers"), VoucherKey(3, 2), {{U("Credits"), 10}});
         },
         kBelowZeroLater},
        {"a deposit moved after the draw",
         [&] {
             return Modify(U("Vouchers"), VoucherKey(3, 2), {{U("Voucher_date"), 20240125}});
         },
         kBelowZeroLater},
        {"a draw of another user's box", [&] { return Insert(U("Vouchers"), Voucher(4, 20240102, 0, 2, 1, 0)); },
         kBelowZero},
        {"a cheque draw within the cheques", [&] { return Insert(U("Vouchers"), Voucher(9, 20240105, 1, 1, 300, 0)); },
         QString()},
        {"a draw the box can carry", [&] { return Insert(U("Vouchers"), Voucher(4, 20240102, 0, 1, 50, 0)); },
         QString()},
        {"a deposit", [&] { return Insert(U("Vouchers"), Voucher(3, 20240102, 0, 3, 0, 1)); }, QString()},
        {"a vouchers row deleted through a provider", [&] { return Remove(U("Vouchers"), VoucherKey(3, 3)); },
         U("A voucher is not deleted: it is cancelled (Delete in the cash book).")},
    };
    for (const Case &c : cases) {
        // Counted before each case because the accepted cases add rows; a refused save must leave
        // exactly as many vouchers as it found.
        const int before = Scalar(U("SELECT COUNT(*) FROM Vouchers")).toInt();
        const QString error = c.save();
        // The refusal may arrive with other words around it, so the expected text only has to be
        // contained in it; for an accepted save the error has to be empty.
        EXPECT_TRUE(c.error.isEmpty() ? error.isEmpty() : error.contains(c.error))
            << c.what << ": " << error.toStdString();
        if (!c.error.isEmpty()) {
            EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Vouchers")).toInt(), before) << c.what;
        }
        // Needed for the refused changes too: they alter no row count, so a posting left behind
        // would show only in the ledgers.
        EXPECT_EQ(Faults(), QString()) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Cancelling vouchers
// ---------------------------------------------------------------------------------------------

using DeletionTest = AccountingTest;

// Two collections on one lease, of which the second is cancelled. The box, the ledger, the lease
// and the tenant must each lose the 400 and keep the 600.
TEST_P(DeletionTest, CancellingReversesWhatTheVoucherMoved)
{
    const int today = DateToDateInt(QDateTime::currentDateTime());
    Seed(QStringList{U("INSERT INTO Tenants (Tenant_id) VALUES (5)")} + LeasePlacesSql());
    ASSERT_EQ(Insert(U("Lease"), LeaseValues(1, 5, 1, {{U("Trans_Date"), today}, {U("Rental_Total_A_Tax"), 2000}})),
              QString());
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(0, today, 0, 1, 0, 600, 5, 1)), QString()); // collection 1
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(0, today, 0, 1, 0, 400, 5, 1)), QString()); // collection 2
    // This question counts money in as positive, 600 + 400 = 1000, the opposite sign of
    // CashAmount.
    ASSERT_EQ(Run([&] { return admin().CashAmountUser(1, today); }), Money(1000));
    // Read without a condition because both collections are dated today, which leaves the cash
    // ledger with a single month.
    const Money ledgerCredits = MoneyOf(U("SELECT Trans_credits FROM Cash_ledger"));
    EXPECT_TRUE(Run([&] { return admin().DeleteVoucher(0, 2); }));
    EXPECT_EQ(Run([&] { return admin().CashAmountUser(1, today); }), Money(600));
    EXPECT_EQ(MoneyOf(U("SELECT Trans_credits FROM Cash_ledger")), ledgerCredits - Money(400));
    EXPECT_EQ(MoneyOf(U("SELECT Credits FROM Lease")), Money(600));
    // The rent of 2000 less the one collection that still counts: 2000 - 600 = 1400 owed.
    EXPECT_EQ(MoneyOf(U("SELECT Debits - Credits FROM Tenants")), Money(1400));
    EXPECT_EQ(Faults(), QString());
}

// The vouchers below prepare the boxes, and the cases then run in order on the same data, the
// accepted ones changing what later ones find.
TEST_P(DeletionTest, Refusals)
{
    const int today = DateToDateInt(QDateTime::currentDateTime());
    const int first = 20240101;
    // Lease 9 is marked as ended and is used by the insurance cases; lease 1 stays open and
    // carries the collections.
    Seed({U("INSERT INTO Lease (Lease_ID, Tenant_id, Checked_Out) VALUES (9, 0, 1)"),
          U("INSERT INTO Tenants (Tenant_id) VALUES (5)"), U("INSERT INTO Lease (Lease_ID, Tenant_id) VALUES (1, 5)")});
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(0, today, 0, 1, 0, 1000, 5, 1)), QString()); // 0/1
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(0, first, 0, 2, 0, 1000, 5, 1)), QString()); // 0/2
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(0, first, 0, 2, 0, 500, 5, 1)), QString()); // 0/3
    // User 2 has 1000 + 500 = 1500 on the 1st and 100 left after this outlay on the 5th. Without
    // voucher 0/2 the 1st would still stand at 500, but the 5th would fall to 500 - 1400 = -900,
    // so that cancellation is refused for a later day.
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(1, 20240105, 0, 2, 1400, 0)), QString()); // 1/1
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(0, today, 1, 1, 0, 300, 5, 1)), QString()); // 0/4 cheque
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(9, today, 1, 1, 100, 0)), QString()); // 9/1
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(5, today, 0, 1, 0, 700, 0, 9)), QString()); // 5/1 ended lease
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(7, today, 0, 1, 0, 50, 0, 9)), QString()); // 7/1
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(3, today, 0, 1, 0, 200)), QString()); // 3/1
    // Cash of user 1: 1000 + 200 - 1150 = 50. The insurance amounts of 700 and 50 are not part of
    // this box.
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(4, today, 0, 1, 1150, 0)), QString()); // 4/1: box 1 at 50
    struct Case
    {
        const char *what;
        bool insurance;
        int type;
        int id;
        QString error; // empty: not refused
        // Also decides whether the Deleted flags are compared below, so a case that expects an
        // error must have false here.
        bool result;
    };
    // Voucher 0/1 appears three times: refused while its money is spent, since 50 - 1000 is below
    // zero; accepted once cancelling 4/1 has raised the box to 1200; then refused as cancelled
    // already. The cheque collection 0/4 can be cancelled although 9/1 drew 100 of its 300, so the
    // box check seen in these cases concerns cash.
    const Case cases[] = {
        {"a collection the box has spent", false, 0, 1, kBelowZero, false},
        {"a collection spent on a later day", false, 0, 2, kBelowZeroLater, false},
        {"a cheque draw", false, 9, 1, QString(), false},
        {"an insurance type through the rent method", false, 5, 1, QString(), false},
        {"a voucher that does not exist", false, 0, 5, U("Voucher number (5) not found."), false},
        {"insurance of an ended lease", true, 5, 1,
         U("Can't delete the specified voucher because the account is closed."), false},
        {"an insurance deposit of an ended lease", true, 7, 1, QString(), true},
        {"a cash draw", false, 4, 1, QString(), true},
        {"the collection, once the draw is back", false, 0, 1, QString(), true},
        {"a second time", false, 0, 1, U("Voucher number (1) is cancelled already."), false},
        {"a collection by cheque", false, 0, 4, QString(), true},
    };
    for (const Case &c : cases) {
        const QVariant deletedBefore = Scalar(U("SELECT SUM(Deleted) FROM Vouchers"));
        // A cancellation can be turned down in two ways: by an exception with a message for the
        // user, or by a plain false for a type the method does not handle. The table tells them
        // apart by an empty or a filled error text.
        try {
            const bool result = Run([&] {
                return c.insurance ? admin().DeleteInsuranceVoucher(c.type, c.id) : admin().DeleteVoucher(c.type, c.id);
            });
            EXPECT_TRUE(c.error.isEmpty()) << c.what << " was not refused";
            EXPECT_EQ(result, c.result) << c.what;
        } catch (const Exception &refusal) {
            // Also catches an unexpected refusal: such a case has an empty error text, which no
            // message equals.
            EXPECT_EQ(refusal.message(), c.error) << c.what;
        }
        // Cancelling marks the row instead of removing it, so an unchanged sum of Deleted shows
        // that nothing was cancelled on the way to the refusal.
        if (!c.result) {
            EXPECT_EQ(Scalar(U("SELECT SUM(Deleted) FROM Vouchers")), deletedBefore) << c.what;
        }
        EXPECT_EQ(Faults(), QString()) << c.what;
    }
}

// An adjustment with a tenant and a lease: no box is checked and no cash ledger moves, the
// tenant and the lease follow.
TEST_P(DeletionTest, AnAdjustmentMovesTheTenantAndTheLeaseOnly)
{
    Seed({U("INSERT INTO Tenants (Tenant_id) VALUES (5)"), U("INSERT INTO Lease (Lease_ID, Tenant_id) VALUES (1, 5)")});
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(2, 20240101, 0, 1, 0, 300, 5, 1)), QString());
    EXPECT_EQ(MoneyOf(U("SELECT Credits FROM Lease")), Money(300));
    // Not even a row with zeros: an adjustment moves no money, so the month is not opened in the
    // cash ledger.
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Cash_ledger")).toInt(), 0);
    EXPECT_TRUE(Run([&] { return admin().DeleteVoucher(2, 1); }));
    EXPECT_EQ(MoneyOf(U("SELECT Credits FROM Lease")), Money());
    EXPECT_EQ(MoneyOf(U("SELECT Credits FROM Tenants")), Money());
    EXPECT_EQ(Faults(), QString());
}

// ---------------------------------------------------------------------------------------------
// Lease recomputation and units
// ---------------------------------------------------------------------------------------------

using LeaseTest = AccountingTest;

// Checks the recomputation three times over: with tax rates alone, with vouchers, and with changed
// rates. Lease 2 is never recomputed and shows that its line is left alone.
TEST_P(LeaseTest, RecomputationWritesTheLeaseAndItsLines)
{
    SetTaxRates(U("15"), U("5"), U("2.5"));
    Seed(QStringList{U("INSERT INTO Tenants (Tenant_id) VALUES (5)")} + LeasePlacesSql());
    ASSERT_EQ(Insert(U("Lease"), LeaseValues(1, 5, 1, {{U("Trans_Date"), 20240101}, {U("Rental_Val"), 1000}})),
              QString());
    // A second lease without rent, there to own a service line that the recomputation of lease 1
    // must not touch.
    ASSERT_EQ(Insert(U("Lease"), LeaseValues(2, 5, 2, {{U("Rental_Val"), 0}})), QString());
    // The lines of both leases name unit 1, so the recomputation can only tell them apart by
    // Lease_ID.
    const auto line = [](int lease, int row, const char *cost) {
        return QVariantMap{{U("Unit_ID"), 1},      {U("Row_id"), row},
                           {U("Lease_ID"), lease}, {U("Service_date"), 20240102},
                           {U("Qty"), 2},          {U("Cost"), U(cost)}};
    };
    ASSERT_EQ(Insert(U("Bills_c"), line(1, 1, "50")), QString());
    ASSERT_EQ(Insert(U("Bills_c"), line(1, 2, "0.003")), QString()); // tax 0.00045: half to even, 0.0004
    ASSERT_EQ(Insert(U("Bills_c"), line(2, 3, "50")), QString());
    const auto recompute = [&](int lease) { Run([&] { admin().UpdateLease_TenantCRedits(lease); }); };
    // The lease's own rates and taxes, written with the rates of its total.
    const auto leaseTaxes = [&](int lease) {
        QList<Money> taxes;
        // Rate and amount of each tax in turn; the expected lists below have to follow this order.
        for (const char *column : {"Added_Tax_Perc", "Added_Tax_amount", "Added_Tax_Perc2", "Added_Tax_amount2",
                                   "Tax_Balady_Perc", "Tax_Balady_amount"})
            taxes << MoneyOf(U("SELECT %1 FROM Lease WHERE Lease_ID = %2").arg(QLatin1String(column)).arg(lease));
        return taxes;
    };
    recompute(1);
    // The three rates are each taken from the rent of 1000 and not from one another: 150 + 50 + 25
    // = 225, which makes 1225.
    EXPECT_EQ(MoneyOf(U("SELECT Rental_Total_A_Tax FROM Lease WHERE Lease_ID = 1")), Money(1225));
    EXPECT_EQ(leaseTaxes(1),
              (QList<Money>{Money(15), Money(150), Money(5), Money(50), Money::fromString(U("2.5")), Money(25)}));
    EXPECT_EQ(MoneyOf(U("SELECT Credits FROM Lease WHERE Lease_ID = 1")), Money());
    EXPECT_EQ(MoneyOf(U("SELECT InsuranceCredits + InsuranceDebits FROM Lease WHERE Lease_ID = 1")), Money());
    EXPECT_EQ(MoneyOf(U("SELECT Added_Tax_Perc FROM Bills_c WHERE Row_id = 1")), Money(15));
    // The tax of a line is kept per piece, 15 percent of the cost of 50, without the quantity of
    // 2. Only the first of the three rates is applied to services.
    EXPECT_EQ(MoneyOf(U("SELECT Added_Tax_amount FROM Bills_c WHERE Row_id = 1")), Money::fromString(U("7.5")));
    EXPECT_EQ(MoneyOf(U("SELECT Added_Tax_amount FROM Bills_c WHERE Row_id = 2")), Money::fromString(U("0.0004")));
    // The quantity comes in here: 1225 for the rent, 2 * (50 + 7.5) = 115 for the first line and 2
    // * (0.003 + 0.0004) = 0.0068 for the second. Rounding the tax after multiplying would give a
    // different last digit.
    EXPECT_EQ(MoneyOf(U("SELECT Total_Cost FROM Lease WHERE Lease_ID = 1")), Money::fromString(U("1340.0068")));
    EXPECT_EQ(MoneyOf(U("SELECT Added_Tax_Perc FROM Bills_c WHERE Row_id = 3")), Money()); // another lease
    EXPECT_EQ(Faults(), QString());

    // Collections and an outlay; a cancelled collection no longer counts.
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(0, 20240110, 0, 1, 0, 500, 5, 1)), QString());
    // Paid by cheque, so the cash box of user 1 keeps the whole 500 and the cancelling of voucher
    // 0/1 further down is not refused.
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(1, 20240111, 1, 1, 100, 0, 5, 1)), QString());
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(5, 20240110, 0, 1, 0, 900, 5, 1)), QString());
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(6, 20240112, 0, 1, 200, 0, 5, 1)), QString());
    recompute(1);
    // Collections less outlays, whatever the way of payment: 500 - 100 = 400. The insurance
    // amounts are not netted in this way; credits and debits stand in separate columns.
    EXPECT_EQ(MoneyOf(U("SELECT Credits FROM Lease WHERE Lease_ID = 1")), Money(400));
    EXPECT_EQ(MoneyOf(U("SELECT InsuranceCredits FROM Lease WHERE Lease_ID = 1")), Money(900));
    EXPECT_EQ(MoneyOf(U("SELECT InsuranceDebits FROM Lease WHERE Lease_ID = 1")), Money(200));
    EXPECT_TRUE(Run([&] { return admin().DeleteVoucher(0, 1); }));
    recompute(1);
    // With the collection cancelled only the outlay of 100 remains. The lease's credits may go
    // below zero, unlike a cash box.
    EXPECT_EQ(MoneyOf(U("SELECT Credits FROM Lease WHERE Lease_ID = 1")), Money(-100));
    EXPECT_EQ(Faults(), QString());

    // A new rate reaches only the recomputed lease's lines; the tenant's ledger follows.
    SetTaxRates(U("10"), U("0"), U("0"));
    // Setting the rates changes no stored row by itself; the recomputation brings them into the
    // lease and its lines. At 10 percent the rent's tax is 100 and the line's tax 5, and the two
    // rates set to 0 must clear the earlier 50 and 25.
    recompute(1);
    EXPECT_EQ(MoneyOf(U("SELECT Added_Tax_amount FROM Bills_c WHERE Row_id = 1")), Money(5));
    EXPECT_EQ(MoneyOf(U("SELECT Added_Tax_Perc FROM Bills_c WHERE Row_id = 3")), Money());
    EXPECT_EQ(MoneyOf(U("SELECT Rental_Total_A_Tax FROM Lease WHERE Lease_ID = 1")), Money(1100));
    EXPECT_EQ(leaseTaxes(1), (QList<Money>{Money(10), Money(100), Money(), Money(), Money(), Money()}));
    EXPECT_EQ(Faults(), QString());
    recompute(77); // no such lease: nothing
    EXPECT_EQ(Faults(), QString());
}

// Lease 10 holds unit 4 for the whole of 2024. The availability question comes first, while that
// period still stands, because ending the lease at the bottom overwrites its end date.
TEST_P(LeaseTest, UnitAvailabilityStatusAndEnd)
{
    Seed({U("INSERT INTO Lease (Lease_ID, Unit_id, Date_in, Date_Out) VALUES (10, 4, 20240101, 20241231)"),
          U("INSERT INTO Units (Estate_ID, Unit_Id, Status) VALUES (1, 4, 1)"),
          U("INSERT INTO Units (Estate_ID, Unit_Id, Status) VALUES (1, 5, 1)")});
    struct Case
    {
        int dateIn;
        int dateOut;
        const char *unit;
        // The lease to leave out of the search, so that a lease being edited does not collide with
        // itself; 0 leaves none out.
        int lease;
        bool free;
    };
    // Two periods collide only if each starts before the other ends. A lease beginning on
    // 20241231, the day the other ends, is therefore free, while one from 20240601 to 20250531 is
    // not. A number with a minus sign, -10, leaves out lease 10 just as 10 does, and the blank in
    // " 5" is accepted.
    const Case cases[] = {
        {20240601, 20250531, "4", 0, false}, // spans the end
        {20240101, 20241231, "4", 0, false}, // the same period
        {20230601, 20240201, "4", 0, false}, // spans the start
        {20240301, 20240401, "4", 0, false}, // inside
        {20241231, 20251231, "4", 0, true}, // touches the end
        {20230101, 20240101, "4", 0, true}, // touches the start
        {20240601, 20250531, "4", 10, true}, // the lease being edited
        {20240601, 20250531, "4", -10, true}, {20240601, 20250531, " 5", 0, true}, // another unit
    };
    for (const Case &c : cases)
        EXPECT_EQ(Run([&] { return admin().CheckUnitStatus(c.dateIn, c.dateOut, U(c.unit), c.lease); }), c.free)
            << c.dateIn << "-" << c.dateOut << " lease " << c.lease;
    // The unit comes as text, and text that is not a plain number has to be refused with an
    // exception instead of reaching the query.
    EXPECT_THROW(Run([&] { return admin().CheckUnitStatus(20240101, 20240201, U("4) Or (1=1"), 0); }), Exception);
    EXPECT_THROW(Run([&] { return admin().ChangeUnitStatus(U("4;"), 3); }), Exception);

    EXPECT_TRUE(Run([&] { return admin().ChangeUnitStatus(U("5"), 3); }));
    EXPECT_EQ(Scalar(U("SELECT Status FROM Units WHERE Unit_Id = 5")).toInt(), 3);
    // There is no lease 99, so the answer is false and the unit must keep its status of 1: the two
    // are changed together or not at all.
    EXPECT_FALSE(Run([&] { return admin().EndUnitLease(U("4"), 99); }));
    EXPECT_EQ(Scalar(U("SELECT Status FROM Units WHERE Unit_Id = 4")).toInt(), 1);
    EXPECT_TRUE(Run([&] { return admin().EndUnitLease(U("4"), 10); }));
    EXPECT_EQ(Scalar(U("SELECT Status FROM Units WHERE Unit_Id = 4")).toInt(), 2);
    EXPECT_EQ(Scalar(U("SELECT Checked_Out FROM Lease WHERE Lease_ID = 10")).toInt(), 1);
    // The agreed end of 20241231 is replaced by the day on which the lease was ended.
    EXPECT_EQ(Scalar(U("SELECT Date_Out FROM Lease WHERE Lease_ID = 10")).toInt(),
              DateToDateInt(QDateTime::currentDateTime()));
}

// ---------------------------------------------------------------------------------------------
// Transfers
// ---------------------------------------------------------------------------------------------

// Users 3 ("A's") and 5 ("B") of the transfer pickers.
class TransferTest : public AccountingTest
{
protected:
    void SetUp() override
    {
        // The base has to set up its database before the users can be inserted.
        AccountingTest::SetUp();
        // The doubled quote is SQL's way of writing one: the stored name is A's. It carries a
        // quote on purpose, since the name is written into the remark of the other user's voucher.
        Seed({U("INSERT INTO secUsers (User_id, Parent_id, User_name) VALUES (3, 1, 'A''s')"),
              U("INSERT INTO secUsers (User_id, Parent_id, User_name) VALUES (5, 1, 'B')")});
    }
};

// Follows one transfer through the two vouchers, the transfer's own row and both boxes, then
// checks that refused transfers add nothing to either table.
TEST_P(TransferTest, ATransferIsOneTransactionOfTwoNumberedVouchers)
{
    // Cancelled vouchers without an amount still hold their numbers, so the draw must become 41
    // and the deposit 18. Different numbers also make it visible if the two were swapped.
    Seed(
        {U("INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Credits, Deleted) VALUES (40, 4, 20240101, 0, 1)"),
         U("INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Credits, Deleted) VALUES (17, 3, 20240101, 0, 1)"),
         U("INSERT INTO Tenants (Tenant_id) VALUES (5)"), U("INSERT INTO Lease (Lease_ID, Tenant_id) VALUES (1, 5)")});
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(0, 20240101, 0, 3, 0, 800, 5, 1)), QString());
    int draw = 0, deposit = 0;
    // Returns the number of the transfer; the numbers of the two vouchers come back through the
    // last two arguments.
    const int transfer = Run([&] {
        return admin().SaveCashTransfer(3, 5, Money(500), 20240102, 1030, 1, EncodeFreeText(U("for the float")), draw,
                                        deposit);
    });
    EXPECT_EQ(transfer, 1);
    EXPECT_EQ(draw, 41);
    EXPECT_EQ(deposit, 18);
    std::unique_ptr<TDbConnection> db = m_db.connect();
    QSqlQuery vouchers = db->exec(
        U("SELECT Voucher_type, Voucher_id, User_id, Debits, Credits, Pay_method, "
          "Is_Transfer, Remarks FROM Vouchers WHERE Voucher_id IN (41, 18) ORDER BY Voucher_type"));
    QStringList rows;
    while (vouchers.next()) {
        QStringList values;
        // Columns 3 and 4 are the amounts and go through Money, so that both engines give 500 in
        // the same form.
        for (int i = 0; i < 8; ++i)
            values.append(i == 3 || i == 4 ? MoneyFromDbValue(vouchers.value(i)).toString()
                                           : vouchers.value(i).toString());
        rows.append(values.join(u'|'));
    }
    // Sorted by type, the deposit of user 5 comes before the draw of user 3. Each remark names the
    // other party, and both rows carry the transfer mark.
    EXPECT_EQ(rows,
              QStringList({U("3|18|5|0|500|0|1|تحويل من المستخدم A's"), U("4|41|3|500|0|0|1|تحويل إلى المستخدم B")}));
    EXPECT_EQ(Scalar(U("SELECT Remarks FROM CashTransfer WHERE Transfer_id = 1")).toString(), U("for the float"));
    // Both numbers in one value: 41 * 100 + 18 = 4118.
    EXPECT_EQ(Scalar(U("SELECT Voucher_ID_From * 100 + Voucher_ID_To FROM CashTransfer")).toInt(), 4118);
    EXPECT_EQ(Run([&] { return admin().CashAmountUser(3, 20240102); }), Money(300));
    EXPECT_EQ(Run([&] { return admin().CashAmountUser(5, 20240102); }), Money(500));
    EXPECT_EQ(Faults(), QString());

    struct Refusal
    {
        int from;
        int to;
        int amount;
        QString error;
    };
    // After the transfer user 3 has 800 - 500 = 300, so 301 is the smallest whole amount the box
    // cannot give.
    const Refusal refusals[] = {
        {0, 5, 10, U("InValid From user  or To user.")},
        {3, 0, 10, U("InValid From user  or To user.")},
        {3, 3, 10, U("Cann't Transfer cash to the same user.")},
        {3, 5, 0, U("Incorrect amount of money.")},
        {3, 5, 301, kBelowZero}, // more than the giver has
    };
    for (const Refusal &r : refusals) {
        try {
            Run([&] {
                return admin().SaveCashTransfer(r.from, r.to, Money(r.amount), 20240102, 0, 1, QString(), draw,
                                                deposit);
            });
            // Reached only if the call returned, which means that a transfer was saved that should
            // have been refused.
            ADD_FAILURE() << r.error.toStdString() << ": saved";
        } catch (const Exception &refusal) {
            EXPECT_EQ(refusal.message(), r.error);
        }
    }
    // Two seeded vouchers, the collection and the two of the transfer. A refused transfer that had
    // left its draw behind would raise the count.
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Vouchers")).toInt(), 5);
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM CashTransfer")).toInt(), 1);
}

// A remark longer than the transfer's column is refused in the same words on both engines before
// either voucher is written; one of the column's length in Arabic letters, two bytes each, fits.
TEST_P(TransferTest, ARemarkLongerThanItsColumnIsRefusedBeforeAnythingIsWritten)
{
    // User 3 gets 800 in cash and 800 in the insurance box, so that neither method can refuse for
    // lack of money and the remark is the only reason left.
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(3, 20240101, 0, 3, 0, 800)), QString());
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(7, 20240101, 0, 3, 0, 800)), QString());
    // One letter over the limit of 100 for both methods, then exactly 100 letters that take 200
    // bytes in UTF-8: the limit counts letters and not bytes.
    const struct
    {
        const char *method;
        bool insurance;
        QString remarks;
        bool refused;
    } cases[] = {
        {"SaveCashTransfer", false, QString(101, u'r'), true},
        {"SaveCashInsuranceTransfer", true, QString(101, u'r'), true},
        {"SaveCashTransfer", false, QString(100, QChar(0x0645)), false},
    };
    // The row counts of the three tables in one text, so that a single comparison shows whether
    // anything was written.
    const auto stored = [&]() -> QString {
        return Scalar(U("SELECT COUNT(*) FROM Vouchers")).toString() + u'|'
            + Scalar(U("SELECT COUNT(*) FROM CashTransfer")).toString() + u'|'
            + Scalar(U("SELECT COUNT(*) FROM CashInsuranceTransfer")).toString();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        const QString before = stored();
        int draw = 0, deposit = 0;
        QString error;
        try {
            Run([&] {
                const QString remarks = EncodeFreeText(c.remarks);
                return c.insurance
                    ? admin().SaveCashInsuranceTransfer(3, 5, Money(10), 20240102, 0, 1, remarks, draw, deposit)
                    : admin().SaveCashTransfer(3, 5, Money(10), 20240102, 0, 1, remarks, draw, deposit);
            });
        } catch (const Exception &refusal) {
            error = refusal.message();
        }
        if (!c.refused) {
            EXPECT_EQ(error, QString());
            // The remark is read back in full, so a text cut short on the way would be noticed.
            // The row is found by the number of the draw that the call has just returned.
            EXPECT_EQ(Scalar(U("SELECT Remarks FROM CashTransfer WHERE Voucher_ID_From = %1").arg(draw)).toString(),
                      c.remarks);
            continue;
        }
        // The message is built by the shared helper from the column and its limit, which holds
        // both engines to the same words.
        EXPECT_EQ(error, TextTooLongText(U("Remarks"), 100));
        EXPECT_EQ(stored(), before);
    }
}

// Works on the insurance box. A transfer can be cancelled only as long as the receiver's box stays
// at zero or above without it, on the day itself and afterwards.
TEST_P(TransferTest, CancellingATransferCancelsBothVouchers)
{
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(7, 20240101, 0, 3, 0, 800)), QString());
    int draw = 0, deposit = 0;
    const auto save = [&](int amount) {
        return Run([&] {
            return admin().SaveCashInsuranceTransfer(3, 5, Money(amount), 20240102, 0, 1, QString(), draw, deposit);
        });
    };
    // Folds the three outcomes into one text: empty when cancelled, "False" when the method
    // returned false, otherwise the message of the refusal.
    const auto cancel = [&](int transfer) {
        try {
            return Run([&] { return admin().DeleteCashInsuranceTransfer(transfer); }) ? QString() : U("False");
        } catch (const Exception &refusal) {
            return refusal.message();
        }
    };
    EXPECT_EQ(save(500), 1);
    EXPECT_EQ(save(100), 2);
    EXPECT_EQ(Run([&] { return admin().CashInsuranceAmountUser(5, 20240102); }), Money(600));
    // The receiver spends 550: cancelling the transfer of 100 would leave the box at -50.
    ASSERT_EQ(Insert(U("Vouchers"), Voucher(8, 20240103, 0, 5, 550, 0)), QString());
    // On the 2nd the receiver would still have 500, but on the 3rd 500 - 550 = -50, so the refusal
    // speaks of a future day. Cancelling the transfer of 500 fails in the same way, with 100 - 550
    // = -450.
    EXPECT_EQ(cancel(2), kBelowZeroLater);
    // Neither voucher of a refused cancellation may be marked; a draw cancelled without its
    // deposit would create money.
    EXPECT_EQ(Scalar(U("SELECT SUM(Deleted) FROM Vouchers")).toInt(), 0);
    EXPECT_EQ(cancel(1), kBelowZeroLater);
    // Number 3 of type 8, because the draws of the two transfers took 1 and 2.
    EXPECT_TRUE(Run([&] { return admin().DeleteInsuranceVoucher(8, 3); })); // the spending cancelled
    EXPECT_EQ(cancel(2), QString());
    EXPECT_EQ(Scalar(U("SELECT Deleted FROM CashInsuranceTransfer WHERE Transfer_id = 2")).toInt(), 1);
    // Back to the state after the first transfer alone: 800 - 500 = 300 for the giver and 500 for
    // the receiver.
    EXPECT_EQ(Run([&] { return admin().CashInsuranceAmountUser(3, 20240102); }), Money(300));
    EXPECT_EQ(Run([&] { return admin().CashInsuranceAmountUser(5, 20240102); }), Money(500));
    EXPECT_EQ(cancel(2), U("Transfer number (2) is cancelled already."));
    EXPECT_EQ(cancel(9), U("Transfer number (9) not found."));
    EXPECT_EQ(Faults(), QString());
}

// A TEST_P runs only for suites that are instantiated, so a new suite name needs its own line
// here. Each test then runs once on SQLite and once on PostgreSQL, with EngineName supplying the
// ending of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, LedgerTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, PostingTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, DeletionTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, LeaseTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, TransferTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);

} // namespace
