#include "server/books/Lease_Recompute.h"

#include "core/Exception.h"
#include "core/Pellix11_DateInt.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"
#include "server/books/Cash_Ledgers.h"
#include "server/books/Lease_Guard.h"

#include <QDateTime>
#include <QSqlQuery>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

namespace {

// Re-applies the rate to the lease's lines, writing the rows it changes; what they change is
// posted to the tenant, and their totals go into the figures.
void ReapplyLineTax(TDbConnection &db, int leaseId, int tenantId, Money rate, TLeaseTotals &totals)
{
    for (int i = 0; i < 3; ++i) {
        const TLineTable &table = kLineTables[i];
        for (TLeaseLine line : LeaseLines(db, table, leaseId)) {
            const Money before = line.total();
            const Money taxAmount = Money::mulDiv(line.cost, rate, 100);
            if (line.taxPercent != rate || line.taxAmount != taxAmount) {
                line.taxAmount = taxAmount;
                db.exec(QStringLiteral("UPDATE ") + QLatin1String(table.table)
                            + QStringLiteral(" SET Added_Tax_Perc = ?, Added_Tax_amount = ? WHERE Unit_ID = ? AND ")
                            + QLatin1String(table.rowKey) + QStringLiteral(" = ?"),
                        {db.dialect().moneyParam(rate), db.dialect().moneyParam(taxAmount), line.unitId, line.rowId});
                if (tenantId > 0 && line.total() != before)
                    UpdateTenantLedger(db, line.date, tenantId, line.total() - before, Money());
            }
            LineTotal(totals, i) += line.total();
        }
    }
}

} // namespace

void UpdateLease_TenantCRedits(TDbConnection &db, int leaseId, const TTaxRates &rates)
{
    TDbTransaction transaction(db);
    LockAccounts(db, {TAccountKey{akLease, leaseId}});
    // Read through a kept statement: the recomputation follows every receipt a lease's dialog saves.
    std::optional<std::array<QVariant, 4>> lease;
    db.forEachRow(
        QStringLiteral("SELECT Rental_Val, Tenant_id, Trans_Date, Rental_Total_A_Tax FROM Lease WHERE Lease_ID = ?"),
        {leaseId}, [&](const QSqlQuery &row) {
            lease = {row.value(0), row.value(1), row.value(2), row.value(3)};
        });
    if (!lease)
        return;
    TLeaseTotals totals;
    const Money rent = MoneyFromDbValue((*lease)[0]);
    const TRentTaxes taxes = RentTaxes(rent, rates);
    totals.rentWithTaxes = RentWithTaxes(rent, rates);
    const int tenantId = (*lease)[1].toInt();
    const int transDate = (*lease)[2].toInt();
    const Money storedRent = MoneyFromDbValue((*lease)[3]);
    if (tenantId > 0)
        LockAccounts(db, {TAccountKey{akTenant, tenantId}});
    ReapplyLineTax(db, leaseId, tenantId, rates.vat, totals);
    ReadLeaseVoucherTotals(db, leaseId, totals);
    if (tenantId > 0 && totals.rentWithTaxes != storedRent)
        UpdateTenantLedger(db, transDate, tenantId, totals.rentWithTaxes - storedRent, Money());
    const auto money = [&](Money value) { return db.dialect().moneyParam(value); };
    // The rent's taxes with the rates of its total, so that what the papers print adds up.
    db.exec(QStringLiteral("UPDATE Lease SET Credits = ?, Rental_Total_A_Tax = ?, Total_Cost = ?, "
                           "InsuranceCredits = ?, InsuranceDebits = ?, Added_Tax_Perc = ?, Added_Tax_amount = ?, "
                           "Added_Tax_Perc2 = ?, Added_Tax_amount2 = ?, Tax_Balady_Perc = ?, Tax_Balady_amount = ? "
                           "WHERE Lease_ID = ?"),
            {money(totals.rentCredits - totals.rentDebits), money(totals.rentWithTaxes), money(totals.total()),
             money(totals.insuranceCredits), money(totals.insuranceDebits), money(rates.vat), money(taxes.vat),
             money(rates.tourism), money(taxes.tourism), money(rates.municipality), money(taxes.municipality),
             leaseId});
    transaction.commit();
}

int UnitIdFromText(const QString &unitId)
{
    bool ok = false;
    const int id = unitId.trimmed().toInt(&ok);
    if (!ok)
        throw Exception(SvrText(TSvrText::InvalidUnitNumber, unitId));
    return id;
}

bool CheckUnitStatus(TDbConnection &db, int dateIn, int dateOut, const QString &unitId, int transLeaseId)
{
    return UnitIsFreeFor(db, UnitIdFromText(unitId), dateIn, dateOut, std::abs(transLeaseId));
}

bool ChangeUnitStatus(TDbConnection &db, const QString &unitId, int unitStatus)
{
    const int unit = UnitIdFromText(unitId);
    TDbTransaction transaction(db);
    // The rule a unit's apply keeps: the status follows the unit's leases.
    RequireStatusOfItsLeases(db, unit, unitStatus);
    db.exec(QStringLiteral("UPDATE Units SET Status = ? WHERE Unit_Id = ?"), {unitStatus, unit});
    transaction.commit();
    return true;
}

bool EndUnitLease(TDbConnection &db, const QString &unitId, int transLeaseId)
{
    UnitIdFromText(unitId);
    TDbTransaction transaction(db);
    LockLeases(db);
    // The unit the lease is on, which the lease guard keeps rented while the lease runs.
    QSqlQuery lease = db.exec(QStringLiteral("SELECT Unit_id, Date_in, Date_Out FROM Lease WHERE Lease_ID = ?"),
                              {transLeaseId});
    if (!lease.next())
        return false;
    const int unit = lease.value(0).toInt();
    const int dateIn = lease.value(1).toInt();
    const int dateOut = lease.value(2).toInt();
    // A lease that has not started yet ends at its start: an end before the start would make
    // the lease one that no save accepts any more. A lease that ran out keeps its end when
    // today's would reach into the next lease of its unit, which could then no longer be saved.
    int end = std::max(DateToDateInt(QDateTime::currentDateTime()), dateIn);
    if (dateOut > 0 && end > dateOut && !UnitIsFreeFor(db, unit, dateIn, end, transLeaseId))
        end = dateOut;
    db.exec(QStringLiteral("UPDATE Lease SET Date_Out = ?, Checked_Out = 1 WHERE Lease_ID = ?"), {end, transLeaseId});
    FreeUnitUnlessHeld(db, unit, transLeaseId);
    transaction.commit();
    return true;
}
