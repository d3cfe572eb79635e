#include "server/Master_Keys.h"

#include "data/FieldDefs.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "db/SqlProvider.h"

namespace {

// "<group> = ?" with the group's value appended to the values, or nothing for a table numbered
// as a whole. With AlsoFreeWithin: "(<group> = ? OR <also> = ?)", the rows among which the key
// must be free.
QString GroupCondition(const TMasterKey &key, const TApplyRow &row, QVariantList &values)
{
    if (!key.Group)
        return QString();
    values.append(row.Value(QLatin1String(key.Group)));
    const QString group = QLatin1String(key.Group) + QStringLiteral(" = ?");
    if (!key.AlsoFreeWithin)
        return group;
    values.append(row.Value(QLatin1String(key.AlsoFreeWithin)));
    return QStringLiteral("(") + group + QStringLiteral(" OR ") + QLatin1String(key.AlsoFreeWithin)
        + QStringLiteral(" = ?)");
}

bool IsTaken(TDbConnection &db, const TMasterKey &key, const TApplyRow &row, const QVariant &value)
{
    QVariantList values{value};
    QString where = QLatin1String(key.Key) + QStringLiteral(" = ?");
    const QString group = GroupCondition(key, row, values);
    if (!group.isEmpty())
        where += QStringLiteral(" AND ") + group;
    // The table and columns come from MasterKeys(), never from a client; the values are bound.
    return db.scalar(QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM %1 WHERE %2) THEN 1 ELSE 0 END")
                         .arg(QLatin1String(key.Table), where),
                     values)
               .toInt()
        != 0;
}

qint64 NextFree(TDbConnection &db, const TMasterKey &key, const TApplyRow &row)
{
    QVariantList values;
    QString sql = QStringLiteral("SELECT MAX(%1) FROM %2").arg(QLatin1String(key.Key), QLatin1String(key.Table));
    const QString group = GroupCondition(key, row, values);
    if (!group.isEmpty())
        sql += QStringLiteral(" WHERE ") + group;
    return db.scalar(sql, values).toLongLong() + 1;
}

// A new area's code is its key's text: a code that still says so follows the key.
void FollowAreaCode(TApplyRow &row, const QVariant &oldKey, qint64 newKey)
{
    const QString code = QStringLiteral("Area_Code");
    if (row.Fields().IndexOf(code) >= 0 && row.Value(code).toString().trimmed() == oldKey.toString().trimmed())
        row.SetNewValue(code, QString::number(newKey));
}

void TakeFreeKey(TApplyRow &row, const TMasterKey &key)
{
    if (row.UpdateKind() != ukInsert)
        return;
    TDbConnection &db = row.Connection();
    const QString lock = db.dialect().lockForNextKeySql(QLatin1String(key.Table));
    if (!lock.isEmpty())
        db.exec(lock);
    // A row without a key, or with 0 (which the screens read as "none": it could not be opened
    // again), is numbered as one whose key is taken.
    const QVariant value = row.Value(QLatin1String(key.Key));
    const bool unnumbered = value.isNull() || value.toLongLong() == 0;
    if (!unnumbered && !IsTaken(db, key, row, value))
        return;
    const qint64 next = NextFree(db, key, row);
    row.SetNewValue(QLatin1String(key.Key), next);
    if (QLatin1String(key.Table) == QLatin1String("Areas"))
        FollowAreaCode(row, value, next);
}

} // namespace

const QList<TMasterKey> &MasterKeys()
{
    static const QList<TMasterKey> keys{
        {"Estate_Types", "Type_Id", nullptr},  {"Areas", "Area_id", nullptr},
        {"Owners", "Owner_Id", nullptr},       {"Tenants", "Tenant_id", nullptr},
        {"Estates", "Estate_id", nullptr},     {"Units", "Unit_Id", nullptr},
        {"Sponsers", "Sponser_id", nullptr},   {"Lists", "Item_Id", "List_Id"},
        {"Lease", "Lease_ID", nullptr},        {"Damages", "Damage_id", nullptr},
        {"Mantenance", "Mantain_id", nullptr}, {"Bills_c", "Row_id", "Lease_ID", "Unit_ID"},
    };
    return keys;
}

void InstallMasterKeyHooks(TApplyHooks &hooks)
{
    for (const TMasterKey &key : MasterKeys())
        hooks.Add(QLatin1String(key.Table), [key](TApplyRow &row) { TakeFreeKey(row, key); });
}
