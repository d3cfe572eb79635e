#pragma once

// The lease's own rules as plain functions: the three tax amounts and the taxed rent, the period
// and end date, the checks of a save, the default contract notes and the contract query.

#include "core/Lease_Checks.h"
#include "core/Money.h"

#include <QString>

// ---------------------------------------------------------------------------------------------
// Taxes
// ---------------------------------------------------------------------------------------------

// The header's money figures the taxes are computed from and into.
struct TLeaseTaxes
{
    Money rent; // Rental_Val
    Money vatPercent; // Added_Tax_Perc
    Money vat; // Added_Tax_amount
    Money tourismPercent; // Added_Tax_Perc2
    Money tourism; // Added_Tax_amount2
    Money baladyPercent; // Tax_Balady_Perc
    Money balady; // Tax_Balady_amount
    Money total; // Rental_Total_A_Tax
};

// base × percent / 100 to four decimals, a half going to the even digit.
Money TaxAmount(Money base, Money percent);

// The recomputation after one header field changed (its column name, any case): rent and the
// percentages recompute their amounts as the lease editor's table says, then the total; any
// other field changes nothing. Returns whether anything was recomputed.
bool RecomputeLeaseTaxes(TLeaseTaxes &taxes, const QString &changedField);

// Every amount from its percentage, then the total (the save's recomputation).
void RecomputeAllLeaseTaxes(TLeaseTaxes &taxes);

// ---------------------------------------------------------------------------------------------
// Period and end date (date integers; the period in months)
// ---------------------------------------------------------------------------------------------

// Whole months between two dates, whatever their order: years × 12 + months of the span, the
// remaining days dropped.
int SpanMonths(int date1, int date2);

// What the period and end date are completed after.
enum class TLeaseDateEntry {
    PeriodOrStart, // the period or the start date left: the end follows the period
    EndOrSave, // the end date left, or the lease saved: the end as entered is kept when it is
               // before the start
};

// The end date from the start and the period when both are set; otherwise, when both dates are
// set, the end not before the start, and the period is 0, the period from the dates. Nothing
// changes in any other case, nor after the end date or at the save when the end is before the
// start: that end stays as entered for the save to refuse.
void CompleteLeasePeriod(int dateIn, int &period, int &dateOut, TLeaseDateEntry entry);

// ---------------------------------------------------------------------------------------------
// Saving (the checks of a save: core/Lease_Checks)
// ---------------------------------------------------------------------------------------------

// "Lease will be ended " / "سيتم انهاء التعاقد"
QString EndLeaseQuestion(bool arabic);

// ---------------------------------------------------------------------------------------------
// Default notes (the contract's Note1-Note3, and the invoices' lin1 and lin2)
// ---------------------------------------------------------------------------------------------

// "ايجار " unittype " رقم " unit " فى حى  " section " " area " "
QString LeaseNote1(const QString &unitType, int unitId, const QString &section, const QString &areaName);
// "للسنة  " year "لمدة (" months ") شهر  من " y/m/d " الى  " y/m/d
QString LeaseNote2(int dateIn, int dateOut);
// "تحويل بنكى"
QString LeaseNote3();

// The estate's section, address, area names and type name the notes read ("Section",
// "Estatesadress", "AreaName", "AreaNameE", "unittype").
QString EstateRemarksSql(int estateId);

// ---------------------------------------------------------------------------------------------
// The contract query: the lease with its unit, tenant, sponsor, user, estate and their names
// ---------------------------------------------------------------------------------------------

QString ContractSql();
// The contract query of one lease.
QString ContractSqlFor(int leaseId);
// The telephone the contract prints for its tenant: the lease's own number, or, when the lease
// has none, the tenant's mobile, or else the tenant's telephone (blanks, and the "0" a look-up
// answers for an empty column, count as none).
QString ContractPhone(const QString &leasePhone, const QString &tenantMobile, const QString &tenantPhone);
