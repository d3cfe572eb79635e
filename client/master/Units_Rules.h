#pragma once

// The rules of the units screens (TSetupUnits, TSetupUnitsDetails) as plain functions: the list's
// SQL and its filter condition, the lookups that fill the detail window's name labels, and when
// the status label is filled.

#include <QString>

// The screen keys, which are also the providers the two windows open under.
inline const QString SetupUnitsKey = QStringLiteral("Setup_Units");
inline const QString SetupUnitsDetailsKey = QStringLiteral("Setup_Units_Details");

// The program value lists a unit takes its codes from.
constexpr int UnitStatusList = 5;
constexpr int UnitTypeList = 6;
constexpr int UnitStyleList = 7;

// What the list window's filter panel holds: the four code edits as typed ("0" or empty: any)
// and the section text.
struct TUnitsFilter
{
    QString area;
    QString owner;
    QString type;
    QString section;
    QString status;
};

// The list's SQL without a condition: every column of Units, the status names, the estate's
// section and address, the estate type's name and the owner's and area's names, through nested
// left joins Lists (list 5), Estates, Estate_Types, owners, Areas.
QString UnitsListSql();

// The filter's condition, its parts in the order area, owner, type, section, status. A code that
// is not a whole number is left out like "0"; the section is matched with LIKE, "*" standing for
// any text and a quote finding a quote. Empty when nothing is filtered.
QString UnitsCondition(const TUnitsFilter &filter);

// The list's SQL with " Where " and the filter's condition, or " Where 1=1".
QString UnitsListSql(const TUnitsFilter &filter);

// The pick list of unit statuses (program list 5): Item_Id, Name_a, Name_e.
QString UnitStatusPickSql();

// The condition a ServerDLookup in Lists takes for one item of a list:
// " (List_id=6) And (Item_id=3)".
QString UnitListItemCriteria(int listId, int itemId);

// The status label is filled only for a status above 0; a unit of status 0 (or none) shows none.
bool ShowsUnitStatusName(int status);
