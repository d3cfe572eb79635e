/*
 * Keeps partial dates out of the date columns of a fixed set of tables. One list drives both
 * halves: installation adds a hook for each table in it, and the hook looks up each field of an
 * applied row in the same list. A table or column added there is therefore checked without further
 * code.
 */
#include "server/Date_Hooks.h"

#include "data/FieldDefs.h"
#include "data/Pellix11_DbFields.h"
#include "db/SqlProvider.h"

#include <QStringList>

#include <climits>

namespace {

struct TDateColumns
{
    const char *table;
    QStringList columns;
};

const QList<TDateColumns> &DateColumns()
{
    static const QList<TDateColumns> columns{
        {"Tenants", {QStringLiteral("Exp_date")}},
        {"Estates", {QStringLiteral("Joint_date")}},
        {"Lease",
         {QStringLiteral("Trans_Date"), QStringLiteral("Lease_Date"), QStringLiteral("Date_in"),
          QStringLiteral("Date_Out")}},
        {"Damages", {QStringLiteral("Damage_date")}},
        {"Mantenance", {QStringLiteral("Mantain_date"), QStringLiteral("Mantain_End_Date")}},
        {"Bills_c", {QStringLiteral("Service_date"), QStringLiteral("Service_dateH")}},
        {"Vouchers", {QStringLiteral("Voucher_date"), QStringLiteral("Check_date")}},
    };
    return columns;
}

QString WithoutBrackets(const QString &name)
{
    // Trimmed first, so " [Lease] " and "Lease" both come out as "Lease".
    const QString trimmed = name.trimmed();
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')))
        return trimmed.mid(1, trimmed.size() - 2);
    return trimmed;
}

// Letter case and one pair of brackets ignored.
bool IsCheckedDateColumn(const QString &table, const QString &column)
{
    const QString name = WithoutBrackets(table);
    const QString field = WithoutBrackets(column);
    for (const TDateColumns &entry : DateColumns()) {
        // The first entry of the table decides, so all the columns of a table must stand in one
        // entry; a second entry for it would not be read.
        if (name.compare(QLatin1String(entry.table), Qt::CaseInsensitive) == 0)
            return entry.columns.contains(field, Qt::CaseInsensitive);
    }
    return false;
}

void RefusePartialDates(TApplyRow &row)
{
    if (row.UpdateKind() == ukDelete)
        return;
    const TFieldDefs &fields = row.Fields();
    for (int index = 0; index < fields.Count(); ++index) {
        const QString &name = fields[index].Name;
        if (!IsCheckedDateColumn(row.Table(), name) || !row.HasNewValue(name))
            continue;
        const QVariant value = row.Value(name);
        // Null clears the date and passes, as 0 does below.
        if (!value.isValid() || value.isNull())
            continue;
        bool number = false;
        const qlonglong date = value.toLongLong(&number);
        // Called only for its exception; the result is dropped. Text that is no number, a negative
        // value or one above INT_MAX (3000000000, say) is passed as -1, so that the cast to int
        // cannot turn it into some other number. A value such as 7 goes through unchanged for
        // CheckedDateInt to judge.
        if (!number || date != 0)
            CheckedDateInt(number && date > 0 && date <= INT_MAX ? int(date) : -1);
    }
}

} // namespace

void InstallDateHooks(TApplyHooks &hooks)
{
    for (const TDateColumns &entry : DateColumns())
        hooks.Add(QLatin1String(entry.table), RefusePartialDates);
}
