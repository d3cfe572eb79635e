#pragma once

// The monthly cash and tenant ledgers (Cash_ledger, Tenant_ledger) and the locks that keep
// the sessions that move money from interleaving.
//
// A posting adds a debit and a credit amount to the month of a date (month key Year_id * 100 +
// Month_id): it makes the month row when it is missing, opening with the closing balance of the
// latest earlier month (zero when there is none), adds the amounts to the month's Trans_
// columns, and carries them into the opening and closing balance of every later month. Every
// balance is kept net on one side (at most one of the debit and credit columns non-zero). A
// tenant posting then copies the closing balance of the tenant's latest month into the tenant's
// row (Tenants.Debits, Tenants.Credits). Negative amounts reverse an earlier posting.
//
// Postings run inside the caller's write transaction and throw Exception on failure, which
// rolls the whole transaction back.

#include "core/Money.h"

#include <QList>
#include <QPair>

class TDbConnection;

// ---- Locks ---------------------------------------------------------------------------------

// What a transaction that moves money serialises on.
struct TAccountKey
{
    int kind;
    int id;
    friend auto operator<=>(const TAccountKey &, const TAccountKey &) = default;
};

// Keys are taken in the order of their kinds. A transaction first takes the keys of the rows it
// is about to change (a voucher type's numbers, a transfer table, a lease), reads those rows,
// and then takes the keys of what they move (tenants, the cash ledger, boxes): the second batch
// always sorts after the first.
enum TAccountKind : int {
    akVoucherNumber = 1, // id: the voucher type
    akTransfer = 2, // id: 0 rent, 1 insurance
    akLease = 3, // id: the lease
    akTenant = 4, // id: the tenant
    akCashLedger = 5, // id: 0
    akCashBox = 100, // and up: one kind per pay method and box (see BoxKey); id: the user
};

// The key of a user's box: the pay method and whether it is the insurance box.
TAccountKey BoxKey(int payMethod, bool insurance, int user);

// Waits until no other session's transaction holds any of the keys, and holds them until the
// open write transaction ends. Keys are taken in one order, so two transactions never wait for
// each other in a circle. On the file engine the write transaction holds the whole database
// already and nothing is run.
void LockAccounts(TDbConnection &db, QList<TAccountKey> keys);

// ---- Ledgers -------------------------------------------------------------------------------

// The net-to-one-side form of a debit and a credit total.
QPair<Money, Money> SplitBalance(Money debits, Money credits);

// Posts to Cash_ledger at the month of the date.
void UpdateCashLedger(TDbConnection &db, int transDate, Money debits, Money credits);
// Posts to the tenant's months of Tenant_ledger, then copies the tenant's latest closing
// balance into the tenant's row.
void UpdateTenantLedger(TDbConnection &db, int transDate, int tenantId, Money debits, Money credits);
// UpdateTenantLedger in a write transaction of its own, holding the tenant's key; amounts the
// database would not keep exactly are refused (RequireStoredExactly).
void PostToTenantLedger(TDbConnection &db, int transDate, int tenantId, Money debits, Money credits);
