#pragma once

// The rules of the tenants screens (TSetupTenants, TSetupTenantsDetails) as plain functions: the
// list's SQL and its search condition, the criteria that fill the name labels beside the coded
// fields, and the detail window's SQL.

#include <QString>

// The screen keys and the providers of the two windows.
inline const QString SetupTenantsScreenKey = QStringLiteral("Setup_Tenants");
inline const QString SetupTenantsDetailsScreenKey = QStringLiteral("Setup_Tenants_Details");
inline const QString SetupTenantsProvider = QStringLiteral("Setup_Tenants");
inline const QString SetupTenantsDetailsProvider = QStringLiteral("Setup_Tenants_Details");

// The program lists (Lists.List_Id) behind the coded fields.
constexpr int TenantReligionList = 2;
constexpr int TenantNationList = 3;
constexpr int TenantIdTypeList = 4;
constexpr int TenantJobList = 9;

// The list's SQL: every tenant column and the names of its identity type, nationality, religion
// and job, through four nested left joins of Lists.
QString TenantsListSql();

// The four code filters as typed ("0" or empty: any).
struct TTenantsFilter
{
    QString Religion;
    QString Job;
    QString Nationality;
    QString IdType;
};

// The condition of the filters that are set, in the order religion, job, nationality, identity
// type, each code written as the integer it parses to; empty when none is set.
QString TenantsCondition(const TTenantsFilter &filter);
// The list's SQL with " Where " and the condition, or " Where 1=1" when no filter is set.
QString TenantsSearchSql(const TTenantsFilter &filter);

// The criteria of the name beside a coded field: the item of a program list, and the area.
// The code is the field as integer text ("0" when empty).
QString TenantListItemCriteria(int listId, const QString &itemId);
QString TenantAreaCriteria(const QString &areaId);

// The detail window's SQL: the tenant of the id (0: none, the window then adds one).
QString TenantDetailsSql(int tenantId);
// The criteria ServerDeleteRecord("Tenants", ...) deletes the tenant with.
QString TenantDeleteCriteria(int tenantId);
// The query the area picker offers.
QString TenantAreaPickSql();
