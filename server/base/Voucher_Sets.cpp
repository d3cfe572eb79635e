/*
 * Turns a voucher set into an SQL filter, an equivalent in-memory test, and the statements that
 * rebuild the running balances from the vouchers.
 */
#include "server/base/Voucher_Sets.h"

#include "db/SqlDialect.h"

QString VoucherSetCondition(const TVoucherSet &set)
{
    return QStringLiteral("Pay_method = ") + QString::number(set.payMethod)
        + QStringLiteral(" AND Deleted = 0 AND Voucher_type IN (") + set.types.sqlList() + u')';
}

bool CountsInSet(const TVoucherSet &set, int type, int payMethod)
{
    return payMethod == set.payMethod && set.types.contains(type);
}

QStringList CashBoxFillSql(const TSqlDialect &dialect, const QString &table)
{
    const bool byDay = table.compare(QLatin1String("Cash_box_days"), Qt::CaseInsensitive) == 0;
    if (!byDay && table.compare(QLatin1String("Cash_box_totals"), Qt::CaseInsensitive) != 0)
        return {};
    // A null user or date becomes key 0, so these vouchers still reach a balance row.
    const QString keys = byDay ? QStringLiteral("COALESCE(User_id, 0), COALESCE(Voucher_date, 0)")
                               : QStringLiteral("COALESCE(User_id, 0)");
    const QString columns = byDay ? QStringLiteral("Box_id, User_id, Voucher_date, Net")
                                  : QStringLiteral("Box_id, User_id, Net");
    // Null amounts count as 0, and rounding applies to the finished net, not to each voucher:
    // credits 100 and null with debits 30 give 70.
    const QString net = dialect.roundedMoneySql(QStringLiteral("SUM(COALESCE(Credits, 0)) - SUM(COALESCE(Debits, 0))"));
    QStringList statements;
    for (const TVoucherSet *set : kBoxSets) {
        // Grouping repeats the COALESCE keys: vouchers of a null user netting 30 and of user 0
        // netting 20 make one row of 50, not two with the same key.
        statements.append(QStringLiteral("INSERT INTO %1 (%2) SELECT %3, %4, %5 FROM Vouchers WHERE %6 GROUP BY %4")
                              .arg(table, columns, QString::number(set->box), keys, net, VoucherSetCondition(*set)));
    }
    return statements;
}
