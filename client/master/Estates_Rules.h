#pragma once

// The rules of the estates screens as plain functions: the list's SQL and its search condition,
// the pick lists' queries, and the values a saved estate is written with.

#include "core/Money.h"

#include <QString>

class TDataSet;

// The list's query: every column of Estates with the names of its type, owner, status (list 5)
// and area, through nested left joins. Without a condition.
QString EstatesListSql();

// The filter panel's texts. A code holding "0", nothing or anything but an integer means any.
struct TEstatesFilter
{
    QString Area;
    QString Owner;
    QString Type;
    QString Section; // "*" stands for any run of characters; blank means any
};

// The search condition, in the order area, owner, type, section, glued with "And"; empty when
// no filter is set. The section becomes a LIKE literal, its quotes doubled.
QString EstatesCondition(const TEstatesFilter &filter);
// The list's query with " Where " and the condition, or " Where 1=1".
QString EstatesSearchSql(const TEstatesFilter &filter);

// A pick list: its query, the key column and the column shown beside the code.
struct TEstatePickQuery
{
    QString Sql;
    QString KeyField;
    QString DisplayField;
};

// The estate types (shown by their Arabic name in either language), the active owners, the
// areas and the estate statuses (program list 5); the others shown by the name of the language.
TEstatePickQuery EstateTypePick();
TEstatePickQuery EstateOwnerPick(bool arabic);
TEstatePickQuery EstateAreaPick(bool arabic);
TEstatePickQuery EstateStatusPick(bool arabic);

// The values of the estate being saved, as they are written: codes, the join date, the status
// and User_id as integers (0 when empty), the section and address trimmed, the amount as money
// (0 when empty; a text may use "." or the locale's decimal separator).
struct TEstateSaveValues
{
    int EstateId = 0;
    int OwnerId = 0;
    int TypeId = 0;
    int AreaId = 0;
    QString Section;
    QString Address;
    Money Amount;
    int JointDate = 0;
    int Status = 0;
    int UserId = 0;
};

// Reads them from the current row of a data set holding the ten columns of Estates.
TEstateSaveValues EstateSaveValues(const TDataSet &row);
// Writes them into the row being edited or inserted.
void PutEstateSaveValues(const TEstateSaveValues &values, TDataSet &row);
