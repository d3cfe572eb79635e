#include "server/books/Cash_Ledgers.h"

#include "core/Money_Limits.h"
#include "core/Pellix11_DateInt.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <array>

namespace {

// SplitBalance in SQL: of a net balance (debits - credits), the debit side and the credit side,
// to four decimals (the file engine computes in doubles). The net appears once in each, and so
// does the amount it binds.
QString DebitSide(const TSqlDialect &dialect, const QString &net)
{
    return dialect.positiveMoneySql(net);
}

QString CreditSide(const TSqlDialect &dialect, const QString &net)
{
    return dialect.positiveMoneySql(QStringLiteral("-") + net);
}

// The net balance of the stored debits and credits moved by the net amount bound to the "?".
QString MovedNet(const QString &debitColumns, const QString &creditColumns)
{
    return QStringLiteral("((%1) - (%2) + ?)").arg(debitColumns, creditColumns);
}

// The statements of one ledger table, limited to one tenant for Tenant_ledger (their first "?"
// then the tenant): written once for each engine, since every posting runs them.
struct LedgerTexts
{
    // The month's transactions grow and its closing balance follows.
    QString postToMonth;
    // Each later month's opening and closing balances move by the same amounts.
    QString carryToLater;
    // The closing balance of the latest month before one.
    QString openingOf;
    // A month's row.
    QString addMonth;
};

constexpr std::size_t TextsIndex(DbEngine engine, bool tenant)
{
    return (engine == DbEngine::Sqlite ? 0 : 2) + (tenant ? 1 : 0);
}

LedgerTexts MakeLedgerTexts(const TSqlDialect &dialect, const QString &table, const QString &where)
{
    LedgerTexts texts;
    const QString monthEnd = MovedNet(QStringLiteral("COALESCE(Start_debits, 0) + COALESCE(Trans_debits, 0)"),
                                      QStringLiteral("COALESCE(Start_credits, 0) + COALESCE(Trans_credits, 0)"));
    texts.postToMonth = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET Trans_debits = ")
        + dialect.roundedMoneySql(QStringLiteral("COALESCE(Trans_debits, 0) + ?"))
        + QStringLiteral(", Trans_credits = ")
        + dialect.roundedMoneySql(QStringLiteral("COALESCE(Trans_credits, 0) + ?")) + QStringLiteral(", End_debits = ")
        + DebitSide(dialect, monthEnd) + QStringLiteral(", End_credits = ") + CreditSide(dialect, monthEnd)
        + QStringLiteral(" WHERE ") + where + QStringLiteral("Year_id * 100 + Month_id = ?");
    const QString start = MovedNet(QStringLiteral("COALESCE(Start_debits, 0)"),
                                   QStringLiteral("COALESCE(Start_credits, 0)"));
    const QString end = MovedNet(QStringLiteral("COALESCE(End_debits, 0)"), QStringLiteral("COALESCE(End_credits, 0)"));
    texts.carryToLater = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET Start_debits = ")
        + DebitSide(dialect, start) + QStringLiteral(", Start_credits = ") + CreditSide(dialect, start)
        + QStringLiteral(", End_debits = ") + DebitSide(dialect, end) + QStringLiteral(", End_credits = ")
        + CreditSide(dialect, end) + QStringLiteral(" WHERE ") + where + QStringLiteral("Year_id * 100 + Month_id > ?");
    texts.openingOf = QStringLiteral("SELECT End_debits - End_credits FROM ") + table + QStringLiteral(" WHERE ")
        + where + QStringLiteral("Year_id * 100 + Month_id = (SELECT MAX(Year_id * 100 + Month_id) FROM ") + table
        + QStringLiteral(" WHERE ") + where + QStringLiteral("Year_id * 100 + Month_id < ?)");
    QString columns = QStringLiteral("Year_id, Month_id, Start_debits, Start_credits, Trans_debits, Trans_credits, "
                                     "End_debits, End_credits");
    QString marks = QStringLiteral("?, ?, ?, ?, ?, ?, ?, ?");
    if (!where.isEmpty()) {
        columns.prepend(QStringLiteral("Tenant_id, "));
        marks.prepend(QStringLiteral("?, "));
    }
    texts.addMonth = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns
        + QStringLiteral(") VALUES (") + marks + u')';
    return texts;
}

// One ledger table and, for Tenant_ledger, the tenant.
struct LedgerScope
{
    const LedgerTexts &texts;
    QVariantList values; // none, or the tenant

    QVariantList with(const QVariantList &more) const { return values + more; }
};

// The texts of the cash ledger (tenant false) or the tenants' ledger on the dialect's engine.
const LedgerTexts &LedgerTextsOf(const TSqlDialect &dialect, bool tenant)
{
    static const auto written = [] {
        std::array<LedgerTexts, 4> texts;
        for (const DbEngine engine : {DbEngine::Sqlite, DbEngine::Postgres}) {
            const TSqlDialect &of = DialectFor(engine);
            texts[TextsIndex(engine, false)] = MakeLedgerTexts(of, QStringLiteral("Cash_ledger"), QString());
            texts[TextsIndex(engine, true)] = MakeLedgerTexts(of, QStringLiteral("Tenant_ledger"),
                                                              QStringLiteral("Tenant_id = ? AND "));
        }
        return texts;
    }();
    return written[TextsIndex(dialect.engine(), tenant)];
}

QVariant MoneyValue(TDbConnection &db, Money value)
{
    return db.dialect().moneyParam(value);
}

// The month's row that was missing, made with the closing balance of the latest earlier month.
void AddMonthRow(TDbConnection &db, const LedgerScope &scope, int year, int month)
{
    const Money opening = MoneyFromDbValue(
        db.scalar(scope.texts.openingOf, scope.with(scope.with({year * 100 + month}))));
    const QPair<Money, Money> start = SplitBalance(opening, Money());
    db.exec(scope.texts.addMonth,
            scope.with({year, month, MoneyValue(db, start.first), MoneyValue(db, start.second), MoneyValue(db, Money()),
                        MoneyValue(db, Money()), MoneyValue(db, start.first), MoneyValue(db, start.second)}));
}

// Adds the amounts to the month's row and carries them into every later month's row, in two
// statements. The balances move by the net amount (debits - credits), bound once where a
// statement uses it.
void PostToLedger(TDbConnection &db, const LedgerScope &scope, int transDate, Money debits, Money credits)
{
    const int year = DateIntYear(transDate);
    const int month = DateIntMonth(transDate);
    const int key = year * 100 + month;
    const QVariant d = MoneyValue(db, debits);
    const QVariant c = MoneyValue(db, credits);
    const QVariant n = MoneyValue(db, debits - credits);
    const auto postToMonth = [&] {
        return db.exec(scope.texts.postToMonth, QVariantList{d, c, n, n} + scope.with({key})).numRowsAffected();
    };
    // The month's row is there but for a month's first posting.
    if (postToMonth() == 0) {
        AddMonthRow(db, scope, year, month);
        postToMonth();
    }
    db.exec(scope.texts.carryToLater, QVariantList{n, n, n, n} + scope.with({key}));
}

// The statement that takes `count` locks of the dialect's statement for one, joined with UNION
// ALL: written once for each count on each thread (a save uses a few counts).
QString LockStatement(const QString &one, int count)
{
    static thread_local QHash<QPair<QString, int>, QString> written;
    const QPair<QString, int> key(one, count);
    auto found = written.constFind(key);
    if (found == written.cend())
        found = written.insert(key, QStringList(count, one).join(QStringLiteral(" UNION ALL ")));
    return *found;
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
    values.reserve(keys.size() * 2);
    for (const TAccountKey &key : std::as_const(keys))
        values << key.kind << key.id;
    db.forEachRow(LockStatement(sql, int(keys.size())), values, [](const QSqlQuery &) {});
}

QPair<Money, Money> SplitBalance(Money debits, Money credits)
{
    if (debits > credits)
        return {debits - credits, Money()};
    return {Money(), credits - debits};
}

void UpdateCashLedger(TDbConnection &db, int transDate, Money debits, Money credits)
{
    PostToLedger(db, LedgerScope{LedgerTextsOf(db.dialect(), false), {}}, transDate, debits, credits);
}

void UpdateTenantLedger(TDbConnection &db, int transDate, int tenantId, Money debits, Money credits)
{
    PostToLedger(db, LedgerScope{LedgerTextsOf(db.dialect(), true), {tenantId}}, transDate, debits, credits);
    // Written with sub-selects, which both engines accept in an UPDATE.
    static const QString latest = QStringLiteral(
        " FROM Tenant_ledger WHERE Tenant_id = ? AND Year_id * 100 + Month_id = "
        "(SELECT MAX(Year_id * 100 + Month_id) FROM Tenant_ledger WHERE Tenant_id = ?))");
    static const QString totals = QStringLiteral("UPDATE Tenants SET Debits = (SELECT End_debits") + latest
        + QStringLiteral(", Credits = (SELECT End_credits") + latest + QStringLiteral(" WHERE Tenant_id = ?");
    db.exec(totals, {tenantId, tenantId, tenantId, tenantId, tenantId});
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
