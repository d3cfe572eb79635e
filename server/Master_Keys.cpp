#include "server/Master_Keys.h"

#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "db/SqlProvider.h"
#include "data/FieldDefs.h"

namespace {

// " AND <group> = ?" with the group's value appended to the values, or nothing.
QString GroupCondition(const TMasterKey &key, const TApplyRow &row, QVariantList &values)
{
    if (!key.Group)
        return QString();
    values.append(row.Value(QLatin1String(key.Group)));
    return QStringLiteral(" AND %1 = ?").arg(QLatin1String(key.Group));
}

bool IsTaken(TDbConnection &db, const TMasterKey &key, const TApplyRow &row, const QVariant &value)
{
    QVariantList values{value};
    const QString group = GroupCondition(key, row, values);
    // The table and columns come from MasterKeys(), never from a client; the values are bound.
    return db.scalar(QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM %1 WHERE %2 = ?%3) THEN 1 ELSE 0 END")
                         .arg(QLatin1String(key.Table), QLatin1String(key.Key), group),
                     values)
               .toInt()
        != 0;
}

qint64 NextFree(TDbConnection &db, const TMasterKey &key, const TApplyRow &row)
{
    QVariantList values;
    QString group = GroupCondition(key, row, values);
    if (!group.isEmpty())
        group = QStringLiteral(" WHERE") + group.mid(4);  // " AND x = ?" -> " WHERE x = ?"
    return db.scalar(QStringLiteral("SELECT MAX(%1) FROM %2%3").arg(QLatin1String(key.Key), QLatin1String(key.Table), group),
                     values)
               .toLongLong()
        + 1;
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
    const QVariant value = row.Value(QLatin1String(key.Key));
    if (value.isNull() || !IsTaken(db, key, row, value))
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
        {"Estate_Types", "Type_Id", nullptr}, {"Areas", "Area_id", nullptr},
        {"Owners", "Owner_Id", nullptr},      {"Tenants", "Tenant_id", nullptr},
        {"Estates", "Estate_id", nullptr},    {"Units", "Unit_Id", nullptr},
        {"Sponsers", "Sponser_id", nullptr},  {"Lists", "Item_Id", "List_Id"},
    };
    return keys;
}

void InstallMasterKeyHooks(TApplyHooks &hooks)
{
    for (const TMasterKey &key : MasterKeys())
        hooks.Add(QLatin1String(key.Table), [key](TApplyRow &row) { TakeFreeKey(row, key); });
}
