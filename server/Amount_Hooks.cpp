/*
 * Hooks one shared check to the tables that have a non-negative amount. When a row is applied, the
 * check walks its fields and throws at the first amount newly given a value below zero.
 */
#include "server/Amount_Hooks.h"

#include "core/Amount_Checks.h"
#include "core/Exception.h"
#include "core/Money.h"
#include "data/FieldDefs.h"
#include "db/SqlProvider.h"

namespace {

bool IsBelowZero(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return false;
    // Money is compared in its own type, without a detour through double.
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>() < Money();
    bool number = false;
    const double amount = value.toDouble(&number);
    return number && amount < 0;
}

void RefuseNegativeAmounts(TApplyRow &row)
{
    if (row.UpdateKind() == ukDelete)
        return;
    const TFieldDefs &fields = row.Fields();
    for (int index = 0; index < fields.Count(); ++index) {
        const QString &name = fields[index].Name;
        const TNonNegativeAmount *amount = NonNegativeAmountOf(row.Table(), name);
        // A column without a new value is passed over, so an edit elsewhere in the row is not
        // refused for an amount it leaves alone.
        if (amount && row.HasNewValue(name) && IsBelowZero(row.Value(name)))
            throw Exception(NegativeAmountText(*amount));
    }
}

} // namespace

void InstallAmountHooks(TApplyHooks &hooks)
{
    QStringList installed;
    for (const TNonNegativeAmount &amount : NonNegativeAmounts()) {
        const QString table = QLatin1String(amount.table);
        // The check covers the whole row, so a table listed with several amounts needs one hook.
        if (installed.contains(table, Qt::CaseInsensitive))
            continue;
        installed.append(table);
        hooks.Add(table, RefuseNegativeAmounts);
    }
}
