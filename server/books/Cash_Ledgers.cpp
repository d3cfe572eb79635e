#include "server/books/Cash_Ledgers.h"

#include "core/Money_Limits.h"
#include "core/Pellix11_DateInt.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"

#include <QSqlQuery>

#include <algorithm>

namespace {

// One ledger table, limited to one tenant for Tenant_ledger.
struct LedgerScope
{
    QString table;
    QString where;  // "" or "Tenant_id = ? AND "
    QVariantList values;

    QVariantList with(const QVariantList &more) const { return values + more; }
};

QVariant MoneyValue(TDbConnection &db, Money value)
{
    return db.dialect().moneyParam(value);
}

// The month's row, made when missing with the closing balance of the latest earlier month.
void EnsureMonthRow(TDbConnection &db, const LedgerScope &scope, int year, int month)
{
    const QVariant found =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + scope.table + QStringLiteral(" WHERE ") + scope.where
                      + QStringLiteral("Year_id = ? AND Month_id = ?"),
                  scope.with({year, month}));
    if (found.toInt() > 0)
        return;
    const Money opening = MoneyFromDbValue(db.scalar(
        QStringLiteral("SELECT End_debits - End_credits FROM ") + scope.table + QStringLiteral(" WHERE ") + scope.where
            + QStringLiteral("Year_id * 100 + Month_id = (SELECT MAX(Year_id * 100 + Month_id) FROM ") + scope.table
            + QStringLiteral(" WHERE ") + scope.where + QStringLiteral("Year_id * 100 + Month_id < ?)"),
        scope.with(scope.with({year * 100 + month}))));
    const QPair<Money, Money> start = SplitBalance(opening, Money());
    QString columns = QStringLiteral("Year_id, Month_id, Start_debits, Start_credits, Trans_debits, Trans_credits, "
                                     "End_debits, End_credits");
    QString marks = QStringLiteral("?, ?, ?, ?, ?, ?, ?, ?");
    if (!scope.values.isEmpty()) {
        columns.prepend(QStringLiteral("Tenant_id, "));
        marks.prepend(QStringLiteral("?, "));
    }
    db.exec(QStringLiteral("INSERT INTO ") + scope.table + QStringLiteral(" (") + columns + QStringLiteral(") VALUES (")
                + marks + u')',
            scope.with({year, month, MoneyValue(db, start.first), MoneyValue(db, start.second), MoneyValue(db, Money()),
                        MoneyValue(db, Money()), MoneyValue(db, start.first), MoneyValue(db, start.second)}));
}

struct MonthRow
{
    int year;
    int month;
    Money start[2];
    Money trans[2];
    Money end[2];
};

QList<MonthRow> ReadMonths(TDbConnection &db, const LedgerScope &scope, const QString &keyTest, int key)
{
    QSqlQuery query = db.exec(QStringLiteral("SELECT Year_id, Month_id, Start_debits, Start_credits, Trans_debits, "
                                             "Trans_credits, End_debits, End_credits FROM ")
                                  + scope.table + QStringLiteral(" WHERE ") + scope.where
                                  + QStringLiteral("Year_id * 100 + Month_id ") + keyTest + QStringLiteral(" ?"),
                              scope.with({key}));
    QList<MonthRow> rows;
    while (query.next()) {
        MonthRow row{query.value(0).toInt(), query.value(1).toInt(), {}, {}, {}};
        for (int side = 0; side < 2; ++side) {
            row.start[side] = MoneyFromDbValue(query.value(2 + side));
            row.trans[side] = MoneyFromDbValue(query.value(4 + side));
            row.end[side] = MoneyFromDbValue(query.value(6 + side));
        }
        rows.append(row);
    }
    return rows;
}

void WriteMonth(TDbConnection &db, const LedgerScope &scope, const MonthRow &row)
{
    db.exec(QStringLiteral("UPDATE ") + scope.table
                + QStringLiteral(" SET Start_debits = ?, Start_credits = ?, Trans_debits = ?, Trans_credits = ?, "
                                 "End_debits = ?, End_credits = ? WHERE ")
                + scope.where + QStringLiteral("Year_id = ? AND Month_id = ?"),
            QVariantList{MoneyValue(db, row.start[0]), MoneyValue(db, row.start[1]), MoneyValue(db, row.trans[0]),
                         MoneyValue(db, row.trans[1]), MoneyValue(db, row.end[0]), MoneyValue(db, row.end[1])}
                + scope.with({row.year, row.month}));
}

void PostToLedger(TDbConnection &db, const LedgerScope &scope, int transDate, Money debits, Money credits)
{
    const int year = DateIntYear(transDate);
    const int month = DateIntMonth(transDate);
    const int key = year * 100 + month;
    EnsureMonthRow(db, scope, year, month);
    for (MonthRow row : ReadMonths(db, scope, QStringLiteral("="), key)) {
        row.trans[0] += debits;
        row.trans[1] += credits;
        const QPair<Money, Money> end = SplitBalance(row.start[0] + row.trans[0], row.start[1] + row.trans[1]);
        row.end[0] = end.first;
        row.end[1] = end.second;
        WriteMonth(db, scope, row);
    }
    for (MonthRow row : ReadMonths(db, scope, QStringLiteral(">"), key)) {
        const QPair<Money, Money> start = SplitBalance(row.start[0] + debits, row.start[1] + credits);
        const QPair<Money, Money> end = SplitBalance(row.end[0] + debits, row.end[1] + credits);
        row.start[0] = start.first;
        row.start[1] = start.second;
        row.end[0] = end.first;
        row.end[1] = end.second;
        WriteMonth(db, scope, row);
    }
}

} // namespace

TAccountKey BoxKey(int payMethod, bool insurance, int user)
{
    return TAccountKey{akCashBox + payMethod * 2 + (insurance ? 1 : 0), user};
}

void LockAccounts(TDbConnection &db, QList<TAccountKey> keys)
{
    const QString sql = db.dialect().lockKeyPairSql();
    if (sql.isEmpty())
        return;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const TAccountKey &key : std::as_const(keys))
        db.exec(sql, {key.kind, key.id});
}

QPair<Money, Money> SplitBalance(Money debits, Money credits)
{
    if (debits > credits)
        return {debits - credits, Money()};
    return {Money(), credits - debits};
}

void UpdateCashLedger(TDbConnection &db, int transDate, Money debits, Money credits)
{
    PostToLedger(db, LedgerScope{QStringLiteral("Cash_ledger"), QString(), {}}, transDate, debits, credits);
}

void UpdateTenantLedger(TDbConnection &db, int transDate, int tenantId, Money debits, Money credits)
{
    PostToLedger(db, LedgerScope{QStringLiteral("Tenant_ledger"), QStringLiteral("Tenant_id = ? AND "), {tenantId}},
                 transDate, debits, credits);
    // Written with sub-selects, which both engines accept in an UPDATE.
    const QString latest = QStringLiteral(
        " FROM Tenant_ledger WHERE Tenant_id = ? AND Year_id * 100 + Month_id = "
        "(SELECT MAX(Year_id * 100 + Month_id) FROM Tenant_ledger WHERE Tenant_id = ?))");
    db.exec(QStringLiteral("UPDATE Tenants SET Debits = (SELECT End_debits") + latest
                + QStringLiteral(", Credits = (SELECT End_credits") + latest + QStringLiteral(" WHERE Tenant_id = ?"),
            {tenantId, tenantId, tenantId, tenantId, tenantId});
}

void PostToTenantLedger(TDbConnection &db, int transDate, int tenantId, Money debits, Money credits)
{
    RequireStoredExactly(debits, QStringLiteral("Debits"));
    RequireStoredExactly(credits, QStringLiteral("Credits"));
    TDbTransaction transaction(db);
    LockAccounts(db, {TAccountKey{akTenant, tenantId}});
    UpdateTenantLedger(db, transDate, tenantId, debits, credits);
    transaction.commit();
}
