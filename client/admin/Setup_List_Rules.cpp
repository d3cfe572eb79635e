/*
 * Builds the SQL of the list editor and decides from the arguments alone, without any state,
 * whether an item may be saved, changed or deleted.
 */
#include "client/admin/Setup_List_Rules.h"

namespace {

// The months: fixed names the program's dates and reports read.
constexpr int kMonthsList = 1;

} // namespace

QString SetupListNamesSql()
{
    return QStringLiteral("Select * from List_Names where Is_system=0");
}

QString SetupListItemsSql(int listId)
{
    return QStringLiteral("Select * from Lists where  List_ID=") + QString::number(listId);
}

QString NextItemCondition(int listId)
{
    return QStringLiteral("List_Id=") + QString::number(listId);
}

bool CompleteItemNames(QString &nameA, QString &nameE)
{
    if (nameA.isEmpty() && nameE.isEmpty())
        return false;
    // At most one name is empty here: an empty Arabic name with "Bank" gives "Bank" for both.
    if (nameA.isEmpty())
        nameA = nameE;
    if (nameE.isEmpty())
        nameE = nameA;
    return true;
}

bool CanChangeItem(bool canAdd, bool canEdit)
{
    return canAdd && canEdit;
}

TItemDelete CheckItemDelete(int listId, bool canDelete)
{
    // Tested before the right, so list 1 answers FixedList whatever rights the user has.
    if (listId == kMonthsList)
        return TItemDelete::FixedList;
    return canDelete ? TItemDelete::Allowed : TItemDelete::NoRight;
}
