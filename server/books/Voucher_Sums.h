#pragma once

// The figures the cash-box dialogs, the daily cash books, the transfer screens and the voucher
// screens ask for, computed from the vouchers at the moment of the call (VoucherSum and its
// members), and the tenant and lease balances.
//
// A box figure counts the vouchers of one pay method and one set of types that are not flagged
// Deleted; a balance is the sum of Credits minus the sum of Debits. The lease figures count the
// lease's vouchers that are not flagged Deleted, whatever their pay method. Every amount is
// exact (Money); a sum or lookup that fails throws Exception with the engine's text, so that a
// failure is never taken for a zero.

#include "core/Money.h"
#include "server/base/Voucher_Sets.h"

#include <QList>
#include <QString>
#include <QVariant>

class TDbConnection;
class Tx11AdoConnection;

enum class TDateTest {
    Before, // Voucher_date < day
    OnOrBefore, // Voucher_date <= day
    On, // Voucher_date = day
};

enum class TUserTest {
    All, // every user's vouchers
    Equal, // User_id = user
    Other, // User_id <> user
    EqualIfSet, // User_id = user when user > 0, else every user
};

struct TVoucherTotals
{
    Money credits;
    Money debits;
    Money balance() const { return credits - debits; }
};

// The Credits and Debits totals of the set's vouchers that pass the date and user tests.
TVoucherTotals VoucherSum(TDbConnection &db, const TVoucherSet &set, TDateTest dateTest, int day, TUserTest userTest,
                          int user);

// The closing balance (End_debits - End_credits) of the latest month of Cash_ledger; 0 when it
// has no rows.
Money LatestCashLedgerBalance(TDbConnection &db);

// Tenants.Debits - Tenants.Credits with year 0, else End_debits - End_credits of the tenant's
// ledger month; 0 for no row. Year and month are both 0 or both given (TenantPeriodText).
Money TenantBalance(TDbConnection &db, int tenantId, int year, int month);
// Why a tenant balance with only one of year and month is refused.
QString TenantPeriodText();

// The three tax percentages of the database's Settings rows (value-added tax, tourism fee,
// municipality fee), 0 when not set.
struct TTaxRates
{
    Money vat;
    Money tourism;
    Money municipality;
};

// The rates from the session's own database, read at each call.
TTaxRates SessionTaxRates(Tx11AdoConnection &connection);

// One lease's figures: the rent with its three taxes, the voucher totals, the line totals.
struct TLeaseTotals
{
    Money rentWithTaxes; // Rental_Val plus its three taxes, each rounded half-even
    Money rentCredits; // types 0-4, not deleted
    Money rentDebits;
    Money insuranceCredits; // types 5-8, not deleted
    Money insuranceDebits;
    Money services; // Bills_c:     sum of Qty * (Cost + Added_Tax_amount), each row rounded
    Money damages; // Damages
    Money maintenance; // Mantenance
    Money total() const { return rentWithTaxes + services + damages + maintenance; }
};

// The three tables of a lease's lines (services, damages, maintenance): the column that numbers
// a row within its unit and the row's date.
struct TLineTable
{
    const char *table;
    const char *rowKey;
    const char *dateColumn;
};
inline constexpr TLineTable kLineTables[] = {
    {"Bills_c", "Row_id", "Service_date"},
    {"Damages", "Damage_id", "Damage_date"},
    {"Mantenance", "Mantain_id", "Mantain_date"},
};

// One line of a lease.
struct TLeaseLine
{
    QVariant unitId;
    QVariant rowId;
    int leaseId = 0;
    int date = 0;
    Money qty;
    Money cost;
    Money taxPercent; // Added_Tax_Perc
    Money taxAmount; // Added_Tax_amount: the value-added tax of one unit
    // What the line costs the tenant: Qty * (Cost + Added_Tax_amount), rounded half-even.
    Money total() const { return qty * (cost + taxAmount); }
};

// The lease's lines of one table, in key order.
QList<TLeaseLine> LeaseLines(TDbConnection &db, const TLineTable &table, int leaseId);

// The three taxes of a rent, each Rental_Val * rate / 100 rounded half-even, as the lease keeps
// them (Added_Tax_amount, Added_Tax_amount2, Tax_Balady_amount).
struct TRentTaxes
{
    Money vat;
    Money tourism;
    Money municipality;
};
TRentTaxes RentTaxes(Money rent, const TTaxRates &rates);
// Rental_Val plus its three taxes (RentTaxes).
Money RentWithTaxes(Money rent, const TTaxRates &rates);
// The lease's figures with the stored line tax amounts; a lease that does not exist gives zeros.
TLeaseTotals LeaseTotals(TDbConnection &db, int leaseId, const TTaxRates &rates);
// Fills the four voucher totals of the lease's figures.
void ReadLeaseVoucherTotals(TDbConnection &db, int leaseId, TLeaseTotals &totals);
// The line totals of the figures: services, damages, maintenance, in the order of kLineTables.
Money &LineTotal(TLeaseTotals &totals, int lineTable);

// "<amount> Debitor" for a positive balance, "<amount> Creditor" for a negative one (the
// absolute amount in the one amount form, AmountText: "1,265.00 Debitor"), empty for 0; the words
// follow the session's reading order.
QString BalanceText(Money balance);
// What the tenant still owes on the lease: total minus (credits - debits).
Money LeaseBalance(TDbConnection &db, int leaseId, const TTaxRates &rates);
// Insurance still due: Ins_Val - InsuranceCredits + InsuranceDebits (a refund raises it).
Money LeaseInsuranceBalance(TDbConnection &db, int leaseId);
