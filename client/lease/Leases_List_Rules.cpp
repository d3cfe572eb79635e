/*
 * Turns the filter panel's texts and flags into the SQL that fills the leases list. LeasesListSql
 * appends the Where clause to the contract query, and LeasesCondition supplies its text by
 * building one part per filter and gluing the parts together. No state is kept between calls, so
 * the same filter and sqlTrue give the same condition.
 */
#include "client/lease/Leases_List_Rules.h"

#include "client/lease/Lease_Rules.h"
#include "client/master/Master_Rules.h"

#include <QStringList>

QString LeasesCondition(const TLeasesFilter &filter, int sqlTrue)
{
    QStringList parts{
        CodeFilterPart(QStringLiteral("[Religion_id]"), filter.religion),
        CodeFilterPart(QStringLiteral("[Job_ID]"), filter.job),
        CodeFilterPart(QStringLiteral("[Nation_id]"), filter.nation),
        CodeFilterPart(QStringLiteral("[Id_type]"), filter.idType),
        CodeFilterPart(QStringLiteral("Estates.[Area_id]"), filter.area),
        CodeFilterPart(QStringLiteral("[Estates].[Owner_id]"), filter.owner),
        CodeFilterPart(QStringLiteral("[Estates].[Type_id]"), filter.estateType),
        LikeFilterPart(QStringLiteral("[Estates].[Section]"), filter.section),
        CodeFilterPart(QStringLiteral("[Units].[Status]"), filter.status),
        CodeFilterPart(QStringLiteral("[Lease].[Tenant_id]"), filter.tenant),
        CodeFilterPart(QStringLiteral("[Lease].[Trans_Date]"), filter.transDate),
        CodeFilterPart(QStringLiteral("[Lease].[Date_in]"), filter.dateIn),
        CodeFilterPart(QStringLiteral("[Lease].[Date_Out]"), filter.dateOut),
    };
    // Only this test needs sqlTrue, because false is 0 whatever number stands for true: with
    // sqlTrue -1 the part reads "([Lease].[Checked_Out]=-1)", while the running test below is
    // fixed text.
    if (filter.checkedOut)
        parts << QStringLiteral("([Lease].[Checked_Out]=") + QString::number(sqlTrue) + u')';
    if (filter.running)
        parts << QStringLiteral("([Lease].[Checked_Out]=0)");
    return JoinConditions(parts);
}

QString LeasesListSql(const TLeasesFilter &filter, int sqlTrue)
{
    return ContractSql() + WhereClause(LeasesCondition(filter, sqlTrue));
}

QString DeleteLeaseQuestion(bool arabic)
{
    return arabic ? QStringLiteral("هل انت متاكد  من اتمام هذا الاجراء") : QStringLiteral("Go Procced this operation");
}
