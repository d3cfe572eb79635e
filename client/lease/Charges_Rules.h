#pragma once

// The rules of the two kinds of charge a lease carries beside its rent, damages and maintenance,
// as plain functions over one table of what tells the kinds apart: their tables, keys, dates,
// descriptions, screens, providers and reports.

#include "core/Money.h"

#include <QString>
#include <QStringList>

enum class TChargeKind {
    Damage,
    Maintenance,
};

// What tells one kind of charge from the other.
struct TChargeMembers
{
    QString table; // "Damages" / "Mantenance"
    QString keyField; // "Damage_id" / "Mantain_id"
    QString dateField; // the date (the start of the maintenance)
    QString endDateField; // the end of the maintenance; empty for a damage
    QString descriptionA; // the Arabic description (the only one of the maintenance)
    QString descriptionE; // the English description; empty for the maintenance
    QString detailKey; // screen key and provider of the detail window
    QString listKey; // screen key and provider of the list window
    QString detailCaptionA, detailCaptionE;
    QString listCaptionA, listCaptionE;
    QString reportName; // the list's report: "12" / "15"
};

const TChargeMembers &ChargeMembers(TChargeKind kind);

// The detail window's query of one row.
QString ChargeDetailSql(TChargeKind kind, int chargeId);
// The list's query without a condition.
QString ChargeListSql(TChargeKind kind);

// The units the pickers offer (key "Unit_id", shown "Floor_id").
QString ChargeUnitPickSql();
// The leases of the unit that are still running (key "Lease_id").
QString ChargeLeasePickSql(int unitId);
// The tenants the list's filter offers (key "Tenant_id", shown Name_a or Name_e).
QString ChargeTenantPickSql();

// ---- Saving ---------------------------------------------------------------------------------

// The fields of a row the save's rules read and complete.
struct TChargePost
{
    int unitId = 0;
    QString descriptionA;
    QString descriptionE; // a damage's English description
    Money cost;
    Money vatPercent;
    Money vat;
};

enum class TChargePostError {
    None,
    NoUnit, // "YOu must select Unit ID "
    NoDescription, // "YOu must enter description "
};

// The save's rules in order: a unit is required; a damage's blank description takes the other
// language's text and both blank are refused, a blank maintenance description is refused; the
// VAT takes the current percentage and is computed on one unit of cost (not on the quantity).
// On a refusal nothing is changed.
TChargePostError PrepareChargePost(TChargeKind kind, TChargePost &post, Money currentVatPercent);
QString ChargePostErrorText(TChargePostError error, bool arabic);

// ---- The list's filter ----------------------------------------------------------------------

// What the list's filter edits hold; "0" or an empty text is "any". Only whole numbers reach
// the query.
struct TChargeFilter
{
    QString tenant;
    QString unit;
    QString date; // the damage's date, the maintenance's start
    QString endDate; // the maintenance's end (not used for damages)
};

// The condition, its parts in the order tenant, unit, date(s), glued with "And".
QString ChargeFilterCondition(TChargeKind kind, const TChargeFilter &filter);
// The list's query with the filter's condition (" Where 1=1" without one).
QString ChargeFilteredSql(TChargeKind kind, const TChargeFilter &filter);
