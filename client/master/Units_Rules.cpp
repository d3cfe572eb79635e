/*
 * Builds the SQL of the units list, its filter and the lookups of the detail window as plain text,
 * without touching a data set. ConditionParts is the one place where a filter field is tied to a
 * column, and both UnitsCondition and the filtered UnitsListSql draw on it.
 */
#include "client/master/Units_Rules.h"

#include "client/master/Master_Rules.h"

#include <QStringList>

namespace {

QStringList ConditionParts(const TUnitsFilter &filter)
{
    // The section is free text and goes through LikeFilterPart; the other four are codes.
    return {CodeFilterPart(QStringLiteral("Estates.[Area_id]"), filter.area),
            CodeFilterPart(QStringLiteral("[Estates].[Owner_id]"), filter.owner),
            CodeFilterPart(QStringLiteral("[Estates].[Type_id]"), filter.type),
            LikeFilterPart(QStringLiteral("[Estates].[Section]"), filter.section),
            CodeFilterPart(QStringLiteral("[Units].[Status]"), filter.status)};
}

} // namespace

QString UnitsListSql()
{
    // Estates has to be joined before Estate_Types, owners and Areas, whose conditions use its
    // columns. A unit saved with estate 0 still appears, because the joins are left joins, with
    // the estate's columns null.
    return QStringLiteral(
        "Select \r\n[Units].* , [Lists].[Name_a] As StatusNameA , [Lists].[Name_e] As StatusNameE ,"
        " [Estates].[Section] , [Estates].[Address] , Estate_Types.Name_A As EstateTypeName ,"
        " [Owners].[Name_a] As OwnerNamA , [Owners].[Name_e] As OwnerNameE ,"
        " [Areas].[Name_a] As AreaNameA , [Areas].[Name_e] As AreaNameE\r\n"
        "From \r\n(((( Units left join Lists on (([Units].[Status]=[Lists].[Item_Id])and ([Lists].[List_Id]=5)))"
        " left join Estates on (Units.Estate_id =Estates.Estate_id))"
        " left join Estate_Types on (Estates.Type_id= Estate_Types.Type_Id))"
        " left join owners on ([Estates].[Owner_id]=[Owners].[Owner_Id]))"
        " left join Areas on (Estates.[Area_id] =[Areas].[Area_id])");
}

QString UnitsCondition(const TUnitsFilter &filter)
{
    return JoinConditions(ConditionParts(filter));
}

QString UnitsListSql(const TUnitsFilter &filter)
{
    // A filter on area, owner, type or section tests columns of Estates, so units without a
    // matching estate drop out: a comparison with null is not true.
    return FilteredSql(UnitsListSql(), ConditionParts(filter));
}

QString UnitStatusPickSql()
{
    // The 5 is the value of UnitStatusList and also stands in the join of UnitsListSql; the three
    // must agree.
    return QStringLiteral(
        "Select [Lists].[Item_Id] , [Lists].[Name_a] , [Lists].[Name_e]  From  [Lists] where  [Lists].[List_Id]=5");
}

QString UnitListItemCriteria(int listId, int itemId)
{
    return QStringLiteral(" (List_id=%1) And (Item_id=%2)").arg(listId).arg(itemId);
}

bool ShowsUnitStatusName(int status)
{
    return status > 0;
}
