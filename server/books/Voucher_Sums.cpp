/*
 * Reads money figures from the database in two groups: box totals summed from Vouchers, and the
 * balances of tenants and leases. VoucherSum assembles its statement from a date test, a voucher
 * set and a user test, then binds values in the order of the placeholders. For a lease,
 * LeaseTotals gathers the taxed rent, the voucher sums and the line totals into one TLeaseTotals,
 * which LeaseBalance reduces to a single amount. Nothing is cached between calls except the text
 * of one statement.
 */
#include "server/books/Voucher_Sums.h"

#include "core/Amount_Text.h"
#include "core/Common_Types_Setup.h"
#include "core/Exception.h"
#include "core/Voucher_Kinds.h"
#include "core/Voucher_Texts.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "server/base/Server_Setup.h"

#include <QSqlQuery>

namespace {

QString DateCondition(TDateTest test)
{
    switch (test) {
    case TDateTest::Before:
        return QStringLiteral("Voucher_date < ?");
    case TDateTest::OnOrBefore:
        return QStringLiteral("Voucher_date <= ?");
    case TDateTest::On:
        break;
    }
    return QStringLiteral("Voucher_date = ?");
}

// Decides both whether the statement has a user placeholder and whether VoucherSum binds a user,
// so the two stay in step. EqualIfSet with user 0 gives false: no placeholder, and the day is the
// one value bound.
bool TestsUser(TUserTest test, int user)
{
    return test == TUserTest::Equal || test == TUserTest::Other || (test == TUserTest::EqualIfSet && user > 0);
}

Money MoneyAt(const QSqlQuery &query, int column)
{
    return MoneyFromDbValue(query.value(column));
}

// The statement VoucherSum runs (two values bound: the day, then the user unless the test asks
// for every user).
QString VoucherSumSql(const TVoucherSet &set, TDateTest dateTest, TUserTest userTest, int user)
{
    // The day's placeholder comes first and the user's last, as VoucherSum binds them; the set's
    // condition between them must bring no placeholder of its own.
    QString sql = QStringLiteral("SELECT SUM(Credits), SUM(Debits) FROM Vouchers WHERE ") + DateCondition(dateTest)
        + QStringLiteral(" AND ") + VoucherSetCondition(set);
    if (TestsUser(userTest, user))
        sql += userTest == TUserTest::Other ? QStringLiteral(" AND User_id <> ?") : QStringLiteral(" AND User_id = ?");
    return sql;
}

} // namespace

TVoucherTotals VoucherSum(TDbConnection &db, const TVoucherSet &set, TDateTest dateTest, int day, TUserTest userTest,
                          int user)
{
    QVariantList values{day};
    if (TestsUser(userTest, user))
        values.append(user);
    TVoucherTotals totals;
    // An aggregate without GROUP BY returns one row even when no voucher matches, so the callback
    // runs once and its sums are then NULL.
    db.forEachRow(VoucherSumSql(set, dateTest, userTest, user), values, [&](const QSqlQuery &row) {
        totals.credits = MoneyAt(row, 0);
        totals.debits = MoneyAt(row, 1);
    });
    return totals;
}

Money LatestCashLedgerBalance(TDbConnection &db)
{
    // Year and month become one sortable number: March 2024 is 202403, above 202312 for December
    // 2023, so the maximum is the latest month rather than the highest month number.
    return MoneyFromDbValue(
        db.scalar(QStringLiteral("SELECT End_debits - End_credits FROM Cash_ledger WHERE Year_id * 100 + Month_id = "
                                 "(SELECT MAX(Year_id * 100 + Month_id) FROM Cash_ledger)")));
}

QString TenantPeriodText()
{
    return QStringLiteral("[TenantBalance]\r\n") + SvrText(TSvrText::YouCanIgnoreBothYearAnd);
}

Money TenantBalance(TDbConnection &db, int tenantId, int year, int month)
{
    // The year alone picks the source: with 0 the month is not looked at.
    if (year == 0)
        return MoneyFromDbValue(
            db.scalar(QStringLiteral("SELECT Debits - Credits FROM Tenants WHERE Tenant_id = ?"), {tenantId}));
    return MoneyFromDbValue(db.scalar(QStringLiteral("SELECT End_debits - End_credits FROM Tenant_ledger "
                                                     "WHERE Tenant_id = ? AND Year_id = ? AND Month_id = ?"),
                                      {tenantId, year, month}));
}

TTaxRates SessionTaxRates(Tx11AdoConnection &connection)
{
    TAppSetupDataRec setup;
    LoadTaxSetupData(connection, setup);
    return TTaxRates{setup.FirmInfo.Taxpercentage, setup.FirmInfo.Taxpercentage2, setup.FirmInfo.TaxbaladyPercent};
}

QList<TLeaseLine> LeaseLines(TDbConnection &db, const TLineTable &table, int leaseId)
{
    const QString key = QLatin1String(table.rowKey);
    // Read through a kept statement: a lease's recomputation reads its three kinds of lines.
    QList<TLeaseLine> lines;
    // The callback reads the columns by position, 0 to 7, so this list and the assignments below
    // must change together.
    db.forEachRow(QStringLiteral("SELECT Unit_ID, ") + key + QStringLiteral(", Lease_ID, ")
                      + QLatin1String(table.dateColumn)
                      + QStringLiteral(", Qty, Cost, Added_Tax_Perc, Added_Tax_amount FROM ")
                      + QLatin1String(table.table) + QStringLiteral(" WHERE Lease_ID = ? ORDER BY Unit_ID, ") + key,
                  {leaseId}, [&](const QSqlQuery &row) {
                      TLeaseLine line;
                      line.unitId = row.value(0);
                      line.rowId = row.value(1);
                      line.leaseId = row.value(2).toInt();
                      line.date = row.value(3).toInt();
                      line.qty = MoneyAt(row, 4);
                      line.cost = MoneyAt(row, 5);
                      line.taxPercent = MoneyAt(row, 6);
                      line.taxAmount = MoneyAt(row, 7);
                      lines.append(line);
                  });
    return lines;
}

TRentTaxes RentTaxes(Money rent, const TTaxRates &rates)
{
    // Each tax is taken from the bare rent, never from a rent already taxed: 1000 at 15, 2.5 and 0
    // percent gives 150, 25 and 0, which RentWithTaxes adds up to 1175. The order follows the
    // members of TRentTaxes.
    return {Money::mulDiv(rent, rates.vat, 100), Money::mulDiv(rent, rates.tourism, 100),
            Money::mulDiv(rent, rates.municipality, 100)};
}

Money RentWithTaxes(Money rent, const TTaxRates &rates)
{
    const TRentTaxes taxes = RentTaxes(rent, rates);
    return rent + taxes.vat + taxes.tourism + taxes.municipality;
}

void ReadLeaseVoucherTotals(TDbConnection &db, int leaseId, TLeaseTotals &totals)
{
    // One pass over the lease's vouchers fills four sums: each CASE counts its own types and adds
    // 0 for the others, so a lease with rent vouchers alone gets 0 for insurance, not NULL.
    static const QString sql = QStringLiteral(
                                   "SELECT SUM(CASE WHEN Voucher_type IN (%1) THEN Credits ELSE 0 END), "
                                   "SUM(CASE WHEN Voucher_type IN (%1) THEN Debits ELSE 0 END), "
                                   "SUM(CASE WHEN Voucher_type IN (%2) THEN Credits ELSE 0 END), "
                                   "SUM(CASE WHEN Voucher_type IN (%2) THEN Debits ELSE 0 END) "
                                   "FROM Vouchers WHERE Lease_ID = ? AND Deleted = 0 AND Voucher_type IN (%3)")
                                   .arg(kRentVoucherTypes.sqlList(), kInsuranceVoucherTypes.sqlList(),
                                        (kRentVoucherTypes | kInsuranceVoucherTypes).sqlList());
    db.forEachRow(sql, {leaseId}, [&](const QSqlQuery &row) {
        totals.rentCredits = MoneyAt(row, 0);
        totals.rentDebits = MoneyAt(row, 1);
        totals.insuranceCredits = MoneyAt(row, 2);
        totals.insuranceDebits = MoneyAt(row, 3);
    });
}

Money &LineTotal(TLeaseTotals &totals, int lineTable)
{
    // The order must match kLineTables, and the index must be 0 to 2, as it is not checked here.
    Money *sums[] = {&totals.services, &totals.damages, &totals.maintenance};
    return *sums[lineTable];
}

TLeaseTotals LeaseTotals(TDbConnection &db, int leaseId, const TTaxRates &rates)
{
    TLeaseTotals totals;
    totals.rentWithTaxes = RentWithTaxes(
        MoneyFromDbValue(db.scalar(QStringLiteral("SELECT Rental_Val FROM Lease WHERE Lease_ID = ?"), {leaseId})),
        rates);
    ReadLeaseVoucherTotals(db, leaseId, totals);
    // The bound is the length of kLineTables and of the array in LineTotal; another table of lines
    // needs all three extended.
    for (int i = 0; i < 3; ++i) {
        for (const TLeaseLine &line : LeaseLines(db, kLineTables[i], leaseId))
            LineTotal(totals, i) += line.total();
    }
    return totals;
}

QString BalanceText(Money balance)
{
    if (balance == Money())
        return QString();
    if (balance > Money())
        return AmountText(balance) + u' ' + BalanceWord(true, IsRightToLeft());
    return AmountText(-balance) + u' ' + BalanceWord(false, IsRightToLeft());
}

Money LeaseBalance(TDbConnection &db, int leaseId, const TTaxRates &rates)
{
    const TLeaseTotals totals = LeaseTotals(db, leaseId, rates);
    // With totals of 1200, credits of 700 and debits of 100, the payments count for 600 and 600 is
    // still owed. Insurance vouchers stay out of it.
    return totals.total() - (totals.rentCredits - totals.rentDebits);
}

Money LeaseInsuranceBalance(TDbConnection &db, int leaseId)
{
    // Read from the lease's own columns, not from its vouchers. Without COALESCE one NULL column
    // would make the whole result NULL. An insurance of 500, paid 500 and refunded 200, leaves 200
    // due.
    return MoneyFromDbValue(db.scalar(
        QStringLiteral("SELECT COALESCE(Ins_Val, 0) - COALESCE(InsuranceCredits, 0) + COALESCE(InsuranceDebits, 0) "
                       "FROM Lease WHERE Lease_ID = ?"),
        {leaseId}));
}
