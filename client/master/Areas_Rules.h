#pragma once

// The rules of the estate types editor (TSetupEstateClassification) and the areas editor
// (TSetupAreas) as plain functions: their screen keys and providers, the SQL they open, how the
// availability of a type is shown, and what a new area starts with.
//
// The areas tree itself is built by the data-aware tree (PlanTree, widgets/Pellix11_dbControls.h):
// rows in any order, rows whose parent is missing and rows whose parents loop are left out.

#include <QString>

inline const QString EstateClassificationScreenKey = QStringLiteral("Setup_Estate_Classification");
inline const QString SetupAreasScreenKey = QStringLiteral("Setup_Areas");

// Every estate type: the "Estate_Types" template with its place holder made "Where 1=1".
QString EstateTypesSql();
// Every area: the "Areas" template, which has no place holder.
QString AreasSql();

// How the calculated "Is available" column shows a type's Is_active: "√" or "X".
QString AvailableMark(bool isActive);

// What a new area starts with: the area selected when Add was pressed as its parent (0, a
// top-level area, when none was), and its key's decimal text as its code.
struct TNewArea
{
    int ParentId = 0;
    QString AreaCode;

    bool operator==(const TNewArea &) const = default;
};
TNewArea NewAreaDefaults(int areaId, int currentAreaId);
