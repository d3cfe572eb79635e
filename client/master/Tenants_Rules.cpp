/*
 * Builds the SQL and the criteria of the tenants screens as text; nothing here opens a data set.
 * The list's search is put together from TenantsListSql and the parts from ConditionParts, and
 * TenantsCondition joins those same parts without the select. The detail query alone goes through
 * ProviderSql.
 */
#include "client/master/Tenants_Rules.h"

#include "client/Server_Calls.h"
#include "client/master/Master_Rules.h"

#include <QStringList>

namespace {

// The parts of the search in the order they are glued, "And " between them.
QStringList ConditionParts(const TTenantsFilter &filter)
{
    // A filter that is not set gives an empty part. With Religion "2", Job "0" and the others
    // empty, only the test on Religion_id is left.
    return {CodeFilterPart(QStringLiteral("[Tenants].[Religion_id]"), filter.Religion),
            CodeFilterPart(QStringLiteral("[Tenants].[Job_ID]"), filter.Job),
            CodeFilterPart(QStringLiteral("[Tenants].[Nation_id]"), filter.Nationality),
            CodeFilterPart(QStringLiteral("[Tenants].[Id_type]"), filter.IdType)};
}

const QString kGlue = QStringLiteral("And ");

} // namespace

QString TenantsListSql()
{
    // Lists is joined four times and so needs the aliases L1 to L4. Each finished join is
    // bracketed before the next one starts, so a fifth would need one more opening bracket before
    // [Tenants]. The list numbers 4, 3, 2 and 9 repeat the constants of the header and must change
    // with them. The left joins keep a tenant whose code matches no item, with null names.
    static const QStringList lines = {
        QStringLiteral("Select "),
        QStringLiteral("[Tenants].*,"),
        QStringLiteral(" L1.[Name_a] as IdtypeNameA , L1.[Name_e] as IdtypeNameE,"),
        QStringLiteral(" L2.[Name_a] as NationNameA , L2.[Name_e] as NationNameE, "),
        QStringLiteral(" L3.[Name_a] as RelgionNameA , L3.[Name_e] as RelgionNameE, "),
        QStringLiteral(" L4.[Name_a] as JobNameA , L4.[Name_e] as JobNameE "),
        QStringLiteral("From "),
        QStringLiteral("((([Tenants] left join Lists as L1  on "),
        QStringLiteral("((Tenants.Id_type= [L1].[Item_Id])and ([L1].[List_Id] =4))"),
        QStringLiteral(") left join Lists as L2  on"),
        QStringLiteral("((Tenants.Nation_id= [L2].[Item_Id])and ([L2].[List_Id] =3))"),
        QStringLiteral(")"),
        QStringLiteral(" left join Lists as L3  on"),
        QStringLiteral("((Tenants.[Religion_id]= [L3].[Item_Id])and ([L3].[List_Id] =2))"),
        QStringLiteral(")  left join Lists as L4  on"),
        QStringLiteral("((Tenants.[Job_ID]= [L4].[Item_Id])and ([L4].[List_Id] =9))"),
    };
    return lines.join(QStringLiteral("\r\n"));
}

QString TenantsCondition(const TTenantsFilter &filter)
{
    return JoinConditions(ConditionParts(filter), kGlue);
}

QString TenantsSearchSql(const TTenantsFilter &filter)
{
    return FilteredSql(TenantsListSql(), ConditionParts(filter), kGlue);
}

QString TenantListItemCriteria(int listId, const QString &itemId)
{
    // The code goes in without quotes, as a number. An empty text would leave "(Item_id=)", which
    // is no valid condition, so the caller passes "0" for an empty field.
    return QStringLiteral(" (List_id=%1) And (Item_id=%2)").arg(listId).arg(itemId);
}

QString TenantAreaCriteria(const QString &areaId)
{
    return QStringLiteral("Area_id=") + areaId;
}

QString TenantDetailsSql(int tenantId)
{
    QString sql;
    // Tenant 12 gives the condition "Where Tenant_id=12", and ProviderSql writes the full select
    // into sql.
    ProviderSql(QStringLiteral("Tenants"), QStringLiteral("Where Tenant_id=") + QString::number(tenantId), sql);
    return sql;
}

QString TenantDeleteCriteria(int tenantId)
{
    return QStringLiteral("  Tenant_id=") + QString::number(tenantId);
}

QString TenantAreaPickSql()
{
    return QStringLiteral(
        "Select  [Areas].[Area_id] , [Areas].[Area_Code] , [Areas].[Name_a] , [Areas].[Name_e] From [Areas]");
}
