/*
 * Builds the SQL of the estates list and its pick lists, and carries an estate's values between a
 * data set row and a plain struct. The search side turns the filter texts into parts, glues them
 * and appends them to the list query. The save side reads a row into TEstateSaveValues, normalised
 * on the way, and writes such a struct into a row. The two sides share no state.
 */
#include "client/master/Estates_Rules.h"

#include "client/Server_Calls.h"
#include "client/master/Master_Rules.h"
#include "data/Common_Types_Fields.h"
#include "data/DataSet.h"
#include "data/Field.h"

namespace {

// The lookup goes through FindField, whose result can be null, so callers hand the pointer to the
// FieldAs...Def helpers and do not call methods on it.
TField *Column(const TDataSet &row, const char *name)
{
    return row.FindField(QLatin1String(name));
}

// The single source of the parts for both EstatesCondition and EstatesSearchSql, so a filter added
// here reaches the bare condition and the full query alike.
QStringList EstatesFilterParts(const TEstatesFilter &filter)
{
    return {CodeFilterPart(QStringLiteral("Estates.[Area_id]"), filter.Area),
            CodeFilterPart(QStringLiteral("[Estates].[Owner_id]"), filter.Owner),
            CodeFilterPart(QStringLiteral("[Estates].[Type_id]"), filter.Type),
            LikeFilterPart(QStringLiteral("[Estates].[Section]"), filter.Section)};
}

QString NameField(bool arabic)
{
    return arabic ? QStringLiteral("Name_a") : QStringLiteral("Name_e");
}

} // namespace

QString EstatesListSql()
{
    // The joins are nested in parentheses because Access SQL does not accept several joins in a
    // row without them. List_Id=5 belongs to the join and not to a Where: there it would drop the
    // estates whose status has no row in Lists. Owners, Lists and Areas each have Name_a and
    // Name_e, hence the separate aliases.
    return QStringLiteral("Select Estates.* , Estate_Types.Name_A as EstateTypeName,\r\n"
                          "[Owners].[Name_a] as OwnerNamA, [Owners].[Name_e] as OwnerNameE,\r\n"
                          "[Lists].[Name_a] as StatusNameA, [Lists].[Name_e] as StatusNameE,\r\n"
                          "[Areas].[Name_a] as AreaNameA, [Areas].[Name_e] as AreaNameE\r\n"
                          "From (((Estates\r\n"
                          "left join Estate_Types on (Estates.Type_id= Estate_Types.Type_Id))\r\n"
                          "left join owners on ([Estates].[Owner_id]=[Owners].[Owner_Id]))\r\n"
                          "left join Lists on ((Estates.[Status]=[Lists].[Item_Id])and ([Lists].[List_Id]=5)))\r\n"
                          "left join Areas on (Estates.[Area_id] =[Areas].[Area_id])");
}

QString EstatesCondition(const TEstatesFilter &filter)
{
    return JoinConditions(EstatesFilterParts(filter));
}

QString EstatesSearchSql(const TEstatesFilter &filter)
{
    return FilteredSql(EstatesListSql(), EstatesFilterParts(filter));
}

TEstatePickQuery EstateTypePick()
{
    return {QStringLiteral("Select  [Estate_Types].[Type_Id] , [Estate_Types].[Name_a] From [Estate_Types] "),
            QStringLiteral("Type_Id"), QStringLiteral("Name_a")};
}

TEstatePickQuery EstateOwnerPick(bool arabic)
{
    // The number for true is appended to the text, so the query ends in "[Is_active]=" and that
    // number. Both names are selected whichever language is asked for; only DisplayField changes.
    return {QStringLiteral("Select  [Owners].[Owner_Id] , [Owners].[Name_a] , [Owners].[Name_e] From [Owners] "
                           "where [Owners].[Is_active]=")
                + QString::number(SqlTrue),
            QStringLiteral("Owner_Id"), NameField(arabic)};
}

TEstatePickQuery EstateAreaPick(bool arabic)
{
    return {QStringLiteral("Select  [Areas].[Area_id] , [Areas].[Area_Code] , [Areas].[Name_a] , [Areas].[Name_e] "
                           "From [Areas]"),
            QStringLiteral("Area_id"), NameField(arabic)};
}

TEstatePickQuery EstateStatusPick(bool arabic)
{
    // Uses the same List_Id=5 as the join in EstatesListSql; the two must change together, or the
    // list would name statuses the pick list does not offer.
    return {QStringLiteral("Select [Lists].[Item_Id] , [Lists].[Name_a] , [Lists].[Name_e]  From  [Lists] "
                           "where  [Lists].[List_Id]=5"),
            QStringLiteral("Item_Id"), NameField(arabic)};
}

TEstateSaveValues EstateSaveValues(const TDataSet &row)
{
    TEstateSaveValues values;
    values.EstateId = FieldAsIntDef(Column(row, "Estate_id"));
    values.OwnerId = FieldAsIntDef(Column(row, "Owner_id"));
    values.TypeId = FieldAsIntDef(Column(row, "Type_id"));
    values.AreaId = FieldAsIntDef(Column(row, "Area_id"));
    // Trimming happens on reading, so " B2 " is held as "B2" and a text of blanks becomes empty
    // before PutEstateSaveValues writes it.
    values.Section = FieldAsTextDef(Column(row, "Section")).trimmed();
    values.Address = FieldAsTextDef(Column(row, "Address")).trimmed();
    values.Amount = FieldAsCurrDef(Column(row, "Amount"));
    values.JointDate = FieldAsIntDef(Column(row, "Joint_date"));
    values.Status = FieldAsIntDef(Column(row, "Status"));
    values.UserId = FieldAsIntDef(Column(row, "User_id"));
    return values;
}

void PutEstateSaveValues(const TEstateSaveValues &values, TDataSet &row)
{
    // Each value is written unconditionally, so a column that was empty when read ends up holding
    // the default, such as 0, and not null. The row must already be in insert or edit state. A
    // column added to the struct has to be added both here and in EstateSaveValues.
    row.FieldByName(QStringLiteral("Estate_id"))->SetAsInteger(values.EstateId);
    row.FieldByName(QStringLiteral("Owner_id"))->SetAsInteger(values.OwnerId);
    row.FieldByName(QStringLiteral("Type_id"))->SetAsInteger(values.TypeId);
    row.FieldByName(QStringLiteral("Area_id"))->SetAsInteger(values.AreaId);
    row.FieldByName(QStringLiteral("Section"))->SetAsString(values.Section);
    row.FieldByName(QStringLiteral("Address"))->SetAsString(values.Address);
    row.FieldByName(QStringLiteral("Amount"))->SetAsCurrency(values.Amount);
    row.FieldByName(QStringLiteral("Joint_date"))->SetAsInteger(values.JointDate);
    row.FieldByName(QStringLiteral("Status"))->SetAsInteger(values.Status);
    row.FieldByName(QStringLiteral("User_id"))->SetAsInteger(values.UserId);
}
