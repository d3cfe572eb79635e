/*
 * Keeps one list of which table's column names the key of which master table, and answers from it
 * whether a master row may be deleted. The check runs in two ways: row by row, through the hooks
 * that InstallMasterReferenceHooks adds, or for a whole set of rows in one statement, through
 * RefuseMasterRowsInUse. Both throw the same text when a row is still named. The other functions
 * derive keys, naming columns and delete views for callers that build their own statements.
 */
#include "server/base/Master_References.h"

#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/SqlProvider.h"
#include "db/SqlText.h"

#include <QSqlQuery>

namespace {

// Brackets and letter case are ignored, so "[estates]" matches "Estates".
bool SameName(const char *name, const QString &table)
{
    return SqlNameWithoutBrackets(table).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The first entry is enough to learn a table's key, since its entries all carry the same one. The
// pointer stays valid because the list is static.
const TMasterReference *FirstReferenceOf(const QString &table)
{
    for (const TMasterReference &reference : MasterReferences()) {
        if (SameName(reference.Table, table))
            return &reference;
    }
    return nullptr;
}

bool IsNamed(TDbConnection &db, const TMasterReference &reference, const QVariant &key)
{
    // The tables and columns come from MasterReferences(), never from a client; the key is bound.
    return db.scalar(QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM %1 WHERE %2 = ?) THEN 1 ELSE 0 END")
                         .arg(QLatin1String(reference.RefTable), QLatin1String(reference.RefColumn)),
                     {key})
               .toInt()
        != 0;
}

void CheckMasterDelete(TApplyRow &row, const char *key)
{
    // Inserts and updates pass unchecked. For a delete the old key value is looked up, as that is
    // what the other tables' rows hold.
    if (row.UpdateKind() != ukDelete)
        return;
    if (IsMasterRowInUse(row.Connection(), row.Table(), row.OldValue(QLatin1String(key))))
        throw Exception(RecordInUseText());
}

} // namespace

const QList<TMasterReference> &MasterReferences()
{
    // Each entry reads: master table, its key, the table that names it, the column there. Entries
    // of one master table must repeat the same key and spelling: the key is taken from the first
    // entry in one place and from the last in another, and the hooks compare table names with
    // case. A new reference added here reaches the checks without further code.
    static const QList<TMasterReference> references{
        {"Estate_Types", "Type_Id", "Estates", "Type_id"}, {"Areas", "Area_id", "Estates", "Area_id"},
        {"Areas", "Area_id", "Tenants", "Area_id"},        {"Areas", "Area_id", "Areas", "Parent_id"},
        {"Owners", "Owner_Id", "Estates", "Owner_id"},     {"Tenants", "Tenant_id", "Lease", "Tenant_id"},
        {"Tenants", "Tenant_id", "Vouchers", "Tenant_id"}, {"Tenants", "Tenant_id", "Tenant_ledger", "Tenant_id"},
        {"Estates", "Estate_id", "Units", "Estate_ID"},    {"Units", "Unit_Id", "Lease", "Unit_id"},
        {"Units", "Unit_Id", "Damages", "Unit_ID"},        {"Units", "Unit_Id", "Mantenance", "Unit_ID"},
        {"Sponsers", "Sponser_id", "Lease", "Sponser_ID"}, {"Lease", "Lease_ID", "Vouchers", "Lease_ID"},
        {"Lease", "Lease_ID", "Bills_c", "Lease_ID"},      {"Lease", "Lease_ID", "Damages", "Lease_ID"},
        {"Lease", "Lease_ID", "Mantenance", "Lease_ID"},
    };
    return references;
}

bool IsMasterTable(const QString &table)
{
    return FirstReferenceOf(table) != nullptr;
}

bool IsMasterRowInUse(TDbConnection &db, const QString &table, const QVariant &key)
{
    // A null key names no row, and an SQL comparison with NULL would match nothing anyway.
    if (key.isNull())
        return false;
    for (const TMasterReference &reference : MasterReferences()) {
        // One query runs per matching entry until the first hit: a Tenants key is looked up in
        // Lease, then Vouchers, then Tenant_ledger. A table without entries is never in use.
        if (SameName(reference.Table, table) && IsNamed(db, reference, key))
            return true;
    }
    return false;
}

// The text in rows goes into the statement as it stands, right after FROM, so it must be built
// from checked parts; values fill its placeholders in order.
void RefuseMasterRowsInUse(TDbConnection &db, const QString &table, const QString &rows,
                           const QList<QByteArray> &values)
{
    // One statement for every reference and all the rows: the rows to delete are read once. The
    // rows name the table as the caller names it, so that a criteria qualified with that name
    // ("[Estates].[Estate_id]=5") reads as it will in the delete; the referencing tables and
    // columns come from MasterReferences().
    QString key;
    QStringList named;
    for (const TMasterReference &reference : MasterReferences()) {
        if (!SameName(reference.Table, table))
            continue;
        key = QLatin1String(reference.Key);
        named.append(QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE %2 IN (SELECT %3 FROM picked))")
                         .arg(QLatin1String(reference.RefTable), QLatin1String(reference.RefColumn), key));
    }
    if (named.isEmpty())
        return;
    // For Owners the test becomes EXISTS (SELECT 1 FROM Estates WHERE Owner_id IN (SELECT Owner_Id
    // FROM picked)). All three parts are filled in by a single arg call, so a "%1" inside rows, as
    // in a LIKE pattern, is not taken for a place to fill. For Areas, a parent picked together
    // with its child is still refused, because the child's row names it.
    const QString sql = QStringLiteral("WITH picked AS (SELECT %1 FROM %2) SELECT CASE WHEN %3 THEN 1 ELSE 0 END")
                            .arg(key, rows, named.join(QStringLiteral(" OR ")));
    if (db.rowsOf(sql, values).value(0).value(0).toInt() != 0)
        throw Exception(RecordInUseText());
}

const QList<TClientDeleteView> &MasterDeleteViews()
{
    // Built once, on first use, with names such as "vh_delete_estate_types". Areas and Lease are
    // master tables too but get no view here.
    static const QList<TClientDeleteView> views = [] {
        QList<TClientDeleteView> made;
        for (const char *table : {"Estate_Types", "Owners", "Tenants", "Estates", "Units", "Sponsers"}) {
            const QString name = QLatin1String(table);
            made.append({QStringLiteral("vh_delete_") + name.toLower(), name});
        }
        return made;
    }();
    return views;
}

const TClientDeleteView *MasterDeleteViewOf(const QString &table)
{
    for (const TClientDeleteView &view : MasterDeleteViews()) {
        if (SqlNameWithoutBrackets(table).compare(view.table, Qt::CaseInsensitive) == 0)
            return &view;
    }
    return nullptr;
}

bool IsMasterDeleteView(const QString &name)
{
    QString bare = SqlNameWithoutBrackets(name.trimmed());
    // The length test keeps a lone quotation mark, which both starts and ends with one, from being
    // cut.
    if (bare.size() >= 2 && bare.startsWith(u'"') && bare.endsWith(u'"'))
        bare = bare.mid(1, bare.size() - 2);
    for (const TClientDeleteView &view : MasterDeleteViews()) {
        if (view.view.compare(bare, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString MasterKeyOf(const QString &table)
{
    const TMasterReference *reference = FirstReferenceOf(table);
    return reference ? QLatin1String(reference->Key) : QString();
}

QList<TNamingColumn> ColumnsNamingMasterRows(const QString &table)
{
    QList<TNamingColumn> naming;
    for (const TMasterReference &reference : MasterReferences()) {
        if (SameName(reference.Table, table))
            naming.append({QLatin1String(reference.RefTable), QLatin1String(reference.RefColumn)});
    }
    return naming;
}

// True for Areas, whose Parent_id names another row of Areas.
bool MasterRowsNameTheirOwnTable(const QString &table)
{
    for (const TMasterReference &reference : MasterReferences()) {
        if (SameName(reference.Table, table) && SameName(reference.RefTable, table))
            return true;
    }
    return false;
}

QString RecordInUseText()
{
    return SvrText(TSvrText::YouCanNotDeleteThisRecord);
}

void InstallMasterReferenceHooks(TApplyHooks &hooks)
{
    QStringList installed;
    for (const TMasterReference &reference : MasterReferences()) {
        const QString table = QLatin1String(reference.Table);
        // A table with several entries gets one hook, since IsMasterRowInUse already goes through
        // all of them.
        if (installed.contains(table))
            continue;
        installed.append(table);
        const char *key = reference.Key;
        // The hook keeps only a pointer to the key, which is a string literal and so outlives the
        // loop and the hooks.
        hooks.Add(table, [key](TApplyRow &row) { CheckMasterDelete(row, key); });
    }
}
