#include "server/List_References.h"

#include "core/Exception.h"
#include "db/DbConnection.h"
#include "db/SqlProvider.h"
#include "db/SqlText.h"
#include "server/base/Master_References.h"

#include <QSqlQuery>

namespace {

QVariant Exists(TDbConnection &db, const TListReference &reference, const QVariant &value)
{
    // The table and column come from ListReferences(), never from a client; the value is bound.
    return db.scalar(QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM %1 WHERE %2 = ?) THEN 1 ELSE 0 END")
                         .arg(QLatin1String(reference.Table), QLatin1String(reference.Column)),
                     {value});
}

// The item's stored names that are not empty; a cash voucher's empty bank must not count as a
// use of an item without an English name.
QVariantList StoredNames(TDbConnection &db, int listId, int itemId)
{
    QSqlQuery query = db.exec(QStringLiteral("SELECT Name_a, Name_e FROM Lists WHERE List_Id = ? AND Item_Id = ?"),
                              {listId, itemId});
    QVariantList names;
    if (query.next()) {
        for (int column = 0; column < 2; ++column) {
            const QString name = query.value(column).toString();
            if (!name.isEmpty() && !names.contains(name))
                names.append(name);
        }
    }
    return names;
}

void CheckListItemDelete(TApplyRow &row)
{
    if (row.UpdateKind() != ukDelete)
        return;
    const int listId = row.OldValue(QStringLiteral("List_Id")).toInt();
    const int itemId = row.OldValue(QStringLiteral("Item_Id")).toInt();
    if (IsListItemInUse(row.Connection(), listId, itemId))
        throw Exception(RecordInUseText());
}

} // namespace

const QList<TListReference> &ListReferences()
{
    static const QList<TListReference> references{
        {2, "Tenants", "Religion_id", false},  {3, "Tenants", "Nation_id", false},
        {4, "Tenants", "Id_type", false},      {9, "Tenants", "Job_ID", false},
        {5, "Estates", "Status", false},       {5, "Units", "Status", false},
        {6, "Units", "Unit_type", false},      {7, "Units", "Unit_style", false},
        {8, "Vouchers", "Card_type", false},   {10, "Vouchers", "Check_bank", true},
        {11, "Vouchers", "Expense_id", false}, {11, "Bills_c", "Service_id", false},
    };
    return references;
}

bool IsListItemInUse(TDbConnection &db, int listId, int itemId)
{
    QVariantList names;
    bool namesRead = false;
    for (const TListReference &reference : ListReferences()) {
        if (reference.ListId != listId)
            continue;
        if (!reference.ByName) {
            if (Exists(db, reference, itemId).toInt() != 0)
                return true;
            continue;
        }
        if (!namesRead) {
            names = StoredNames(db, listId, itemId);
            namesRead = true;
        }
        for (const QVariant &name : std::as_const(names)) {
            if (Exists(db, reference, name).toInt() != 0)
                return true;
        }
    }
    return false;
}

void RefuseListItemsInUse(TDbConnection &db, const QString &table, const QString &rows, const QList<QByteArray> &values)
{
    if (SqlNameWithoutBrackets(table).compare(QLatin1String("Lists"), Qt::CaseInsensitive) != 0)
        return;
    // One statement for every reference and all the items, as IsListItemInUse asks item by item:
    // by number, or by a stored non-empty name for a column that keeps names. The table as the
    // caller names it, so that a criteria qualified with that name reads as it will in the delete.
    QStringList named;
    for (const TListReference &reference : ListReferences()) {
        const QString held = reference.ByName
            ? QStringLiteral("SELECT Name_a FROM picked WHERE List_Id = %1 AND Name_a <> '' UNION "
                             "SELECT Name_e FROM picked WHERE List_Id = %1 AND Name_e <> ''")
                  .arg(reference.ListId)
            : QStringLiteral("SELECT Item_Id FROM picked WHERE List_Id = %1").arg(reference.ListId);
        named.append(QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE %2 IN (%3))")
                         .arg(QLatin1String(reference.Table), QLatin1String(reference.Column), held));
    }
    const QString sql = QStringLiteral("WITH picked AS (SELECT List_Id, Item_Id, Name_a, Name_e FROM %1) "
                                       "SELECT CASE WHEN %2 THEN 1 ELSE 0 END")
                            .arg(rows, named.join(QStringLiteral(" OR ")));
    if (db.rowsOf(sql, values).value(0).value(0).toInt() != 0)
        throw Exception(RecordInUseText());
}

void InstallListReferenceHooks(TApplyHooks &hooks)
{
    hooks.Add(QStringLiteral("Lists"), CheckListItemDelete);
}
