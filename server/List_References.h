#pragma once

// Which columns of the master and money tables hold an item of a program value list (table
// Lists, keyed by List_Id and Item_Id), and the refusal of a provider delete of an item that a
// row still holds: such a delete would leave the row with a code whose name no grid or report
// can show any more.
//
// Most columns keep the item's number; the bank of a cheque voucher keeps the item's name as the
// user picked it, in either language, so a bank is in use while a voucher names it.

#include <QList>
#include <QString>
#include <QVariant>

class TApplyHooks;
class TDbConnection;

struct TListReference
{
    int ListId;
    const char *Table;
    const char *Column;
    bool ByName; // the column holds the item's Name_a or Name_e rather than its Item_Id
};

// Every column that takes its value from a program list through a pick-list of the screens.
const QList<TListReference> &ListReferences();

// True when a row of any referencing table holds the item (by number, or by one of its stored
// non-empty names for a column that keeps names). Runs on the caller's connection (and its
// transaction); raises what the engine raises.
bool IsListItemInUse(TDbConnection &db, int listId, int itemId);

// Raises Exception(RecordInUseText()) when an item to delete from Lists is in use; nothing for
// another table. The rows are as RefuseMasterRowsInUse takes them (server/base/Master_References.h),
// read inside the caller's transaction (DeleteRecord's), so that the delete that follows removes
// the rows checked; one statement.
void RefuseListItemsInUse(TDbConnection &db, const QString &table, const QString &rows,
                          const QList<QByteArray> &values = {});

// A delete of a Lists row through any provider is refused with RecordInUseText (see
// server/base/Master_References.h) while the item is in use; the check runs inside the apply's
// transaction. The row's List_Id and Item_Id must be in the delta (a provider SQL without them gets the apply layer's
// "Field ... not found").
void InstallListReferenceHooks(TApplyHooks &hooks);
