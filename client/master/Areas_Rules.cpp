/*
 * Supplies the SQL texts, the availability mark and the starting values behind the estate types
 * and areas editors.
 */
#include "client/master/Areas_Rules.h"

#include "client/Server_Calls.h"
#include "core/Common_Types_Convert.h"

QString EstateTypesSql()
{
    QString sql;
    ProviderSql(QStringLiteral("Estate_Types"), QStringLiteral("Where 1=1"), sql);
    return sql;
}

QString AreasSql()
{
    QString sql;
    ProviderSql(QStringLiteral("Areas"), QString(), sql);
    return sql;
}

QString AvailableMark(bool isActive)
{
    return isActive ? QStringLiteral("√") : QStringLiteral("X");
}

TNewArea NewAreaDefaults(int areaId, int currentAreaId)
{
    // With areaId 12 and currentAreaId 5 the new area gets ParentId 5 and AreaCode "12".
    return {currentAreaId, VarAsNumText(areaId)};
}
