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

// The month's row that was missing, made with the closing balance of the latest earlier month.
void AddMonthRow(TDbConnection &db, const LedgerScope &scope, int year, int month)
{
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

// SplitBalance in SQL: of a net balance (debits - credits), the debit side and the credit side,
// to four decimals (the file engine computes in doubles).
QString DebitSide(const QString &net)
{
    return QStringLiteral("ROUND(CASE WHEN %1 > 0 THEN %1 ELSE 0 END, 4)").arg(net);
}

QString CreditSide(const QString &net)
{
    return QStringLiteral("ROUND(CASE WHEN %1 < 0 THEN -(%1) ELSE 0 END, 4)").arg(net);
}

// The side's stored balance plus the amount bound to the "?".
QString Plus(const char *debitColumn, const char *creditColumn)
{
    return QStringLiteral("(COALESCE(%1, 0) + ?) - (COALESCE(%2, 0) + ?)")
        .arg(QLatin1String(debitColumn), QLatin1String(creditColumn));
}

// Adds the amounts to the month's row and carries them into every later month's row, in two
// statements: the month's transactions grow and its closing balance follows; each later month's
// opening and closing balances move by the same amounts.
void PostToLedger(TDbConnection &db, const LedgerScope &scope, int transDate, Money debits, Money credits)
{
    const int year = DateIntYear(transDate);
    const int month = DateIntMonth(transDate);
    const int key = year * 100 + month;
    const QVariant d = MoneyValue(db, debits);
    const QVariant c = MoneyValue(db, credits);
    const QString monthEnd = QStringLiteral("(COALESCE(Start_debits, 0) + COALESCE(Trans_debits, 0) + ?) - "
                                            "(COALESCE(Start_credits, 0) + COALESCE(Trans_credits, 0) + ?)");
    const auto postToMonth = [&] {
        return db
            .exec(QStringLiteral("UPDATE ") + scope.table
                      + QStringLiteral(" SET Trans_debits = ROUND(COALESCE(Trans_debits, 0) + ?, 4), "
                                       "Trans_credits = ROUND(COALESCE(Trans_credits, 0) + ?, 4), End_debits = ")
                      + DebitSide(monthEnd) + QStringLiteral(", End_credits = ") + CreditSide(monthEnd)
                      + QStringLiteral(" WHERE ") + scope.where + QStringLiteral("Year_id * 100 + Month_id = ?"),
                  QVariantList{d, c, d, c, d, c, d, c, d, c} + scope.with({key}))
            .numRowsAffected();
    };
    // The month's row is there but for a month's first posting.
    if (postToMonth() == 0) {
        AddMonthRow(db, scope, year, month);
        postToMonth();
    }
    const QString start = Plus("Start_debits", "Start_credits");
    const QString end = Plus("End_debits", "End_credits");
    db.exec(QStringLiteral("UPDATE ") + scope.table + QStringLiteral(" SET Start_debits = ") + DebitSide(start)
                + QStringLiteral(", Start_credits = ") + CreditSide(start) + QStringLiteral(", End_debits = ")
                + DebitSide(end) + QStringLiteral(", End_credits = ") + CreditSide(end) + QStringLiteral(" WHERE ")
                + scope.where + QStringLiteral("Year_id * 100 + Month_id > ?"),
            QVariantList{d, c, d, c, d, c, d, c, d, c, d, c, d, c, d, c} + scope.with({key}));
}

} // namespace

TAccountKey BoxKey(int payMethod, bool insurance, int user)
{
    return TAccountKey{akCashBox + payMethod * 2 + (insurance ? 1 : 0), user};
}

void LockAccounts(TDbConnection &db, QList<TAccountKey> keys)
{
    const QString sql = db.dialect().lockKeyPairSql();
    if (sql.isEmpty() || keys.isEmpty())
        return;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // All of them in one statement, in order: the parts of a UNION ALL run one after another.
    QVariantList values;
    for (const TAccountKey &key : std::as_const(keys))
        values << key.kind << key.id;
    db.forEachRow(QStringList(keys.size(), sql).join(QStringLiteral(" UNION ALL ")), values, [](const QSqlQuery &) {});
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
