// Figures for the record, not a test: the accounting's reads over 100,000 vouchers on a file
// database made from the system's schema (with its indexes), each beside the bare SQL of the
// same sums in one run, one of each per iteration, reporting both medians and their ratio
// (counters project_us, bare_us, ratio):
//  - CashAmountUser: one user's rent cash box on or before a day;
//  - a cash book day: the three Previous and the three Current figures of every user;
//  - a lease recomputation (UpdateLease_TenantCRedits) of a lease with vouchers and lines, beside
//    the bare statements that read the same sums and write the same columns.

#include "bench/BenchSideBySide.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "server/base/Server_Schema.h"
#include "server/books/Lease_Recompute.h"
#include "server/books/Voucher_Sums.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kVouchers = 100000;
constexpr int kLeases = 1000;
constexpr int kUsers = 10;
constexpr int kDay = 20240701;

std::unique_ptr<QTemporaryDir> g_folder;
std::unique_ptr<TDbConnection> g_db;

// A year of vouchers of every type, pay method and user, spread over the leases, and three
// lines for each lease.
void MakeDatabase()
{
    g_folder = std::make_unique<QTemporaryDir>();
    TDbParams params;
    params.databaseName = QStringLiteral("accounting_bench");
    params.dataPath = g_folder->path() + QLatin1Char('/');
    g_db = std::make_unique<TDbConnection>(params, TDbOpenMode::CreateFile);
    RunStatementsInTransaction(*g_db, DatabaseCreateSql(g_db->dialect()));
    std::mt19937 random(42);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    TDbTransaction transaction(*g_db);
    int ids[11] = {};
    for (int i = 0; i < kVouchers; ++i) {
        const int type = pick(0, 10);
        const int pay = type == 9 ? 1 : type == 10 ? 2 : pick(0, 5) == 0 ? pick(1, 2) : 0;
        const bool in = type == 0 || type == 2 || type == 3 || type == 5 || type == 7;
        const int amount = pick(1, 500);
        g_db->exec(
            QStringLiteral("INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Lease_ID, Tenant_id, "
                           "Pay_method, User_id, Debits, Credits, Deleted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {++ids[type], type, 20240000 + pick(1, 12) * 100 + pick(1, 28), pick(1, kLeases), pick(1, 500), pay,
             pick(1, kUsers), in ? 0 : amount, in ? amount : 0, pick(0, 50) == 0 ? 1 : 0});
    }
    for (int lease = 1; lease <= kLeases; ++lease) {
        g_db->exec(
            QStringLiteral("INSERT INTO Lease (Lease_ID, Tenant_id, Trans_Date, Rental_Val) VALUES (?, ?, ?, ?)"),
            {lease, lease % 500 + 1, 20240101, 1000 + lease});
        for (const TLineTable &table : kLineTables)
            g_db->exec(QStringLiteral("INSERT INTO ") + QLatin1String(table.table) + QStringLiteral(" (Unit_ID, ")
                           + QLatin1String(table.rowKey)
                           + QStringLiteral(", Lease_ID, Qty, Cost) VALUES (?, ?, ?, 2, 50)"),
                       {lease, 1, lease});
    }
    transaction.commit();
    g_db->exec(QStringLiteral("ANALYZE"));
}

// The two sums of a statement, read as doubles: what a caller without the project would do.
double BareSums(const QString &sql)
{
    QSqlQuery query = g_db->exec(sql);
    query.next();
    return query.value(0).toDouble() - query.value(1).toDouble();
}

QString BareBoxSql(const char *dateTest, int day, int payMethod, const QString &types, const QString &user = QString())
{
    return QStringLiteral("SELECT SUM(Credits), SUM(Debits) FROM Vouchers WHERE Voucher_date %1 %2 AND Pay_method = %3 "
                          "AND Deleted = 0 AND Voucher_type IN (%4)%5")
        .arg(QLatin1String(dateTest))
        .arg(day)
        .arg(payMethod)
        .arg(types, user);
}

void BM_CashAmountUser(benchmark::State &state)
{
    SideBySide(
        state,
        [] {
            benchmark::DoNotOptimize(
                VoucherSum(*g_db, kRentCash, TDateTest::OnOrBefore, kDay, TUserTest::EqualIfSet, 3).balance());
        },
        [] {
            benchmark::DoNotOptimize(
                BareSums(BareBoxSql("<=", kDay, 0, QStringLiteral("0,1,3,4"), QStringLiteral(" AND User_id = 3"))));
        });
}
BENCHMARK(BM_CashAmountUser)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CashBookDay(benchmark::State &state)
{
    const TVoucherSet *sets[] = {&kRentCash, &kRentCheque, &kRentCard};
    QList<std::pair<int, QString>> bareSets; // the pay method and the IN list, made once
    for (const TVoucherSet *set : sets)
        bareSets.append({set->payMethod, set->types.sqlList()});
    SideBySide(
        state,
        [&] {
            for (const TVoucherSet *set : sets) {
                benchmark::DoNotOptimize(VoucherSum(*g_db, *set, TDateTest::Before, kDay, TUserTest::All, 0).balance());
                benchmark::DoNotOptimize(VoucherSum(*g_db, *set, TDateTest::On, kDay, TUserTest::All, 0).credits);
            }
        },
        [&] {
            for (const auto &[payMethod, types] : bareSets) {
                benchmark::DoNotOptimize(BareSums(BareBoxSql("<", kDay, payMethod, types)));
                benchmark::DoNotOptimize(BareSums(BareBoxSql("=", kDay, payMethod, types)));
            }
        });
}
BENCHMARK(BM_CashBookDay)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same reads and writes as the recomputation, as plain statements with the sums done by the
// engine, in one transaction.
void BareRecompute(int lease)
{
    TDbTransaction transaction(*g_db);
    const double rent =
        g_db->scalar(QStringLiteral("SELECT Rental_Val FROM Lease WHERE Lease_ID = %1").arg(lease)).toDouble();
    const double net = BareSums(QStringLiteral("SELECT SUM(Credits), SUM(Debits) FROM Vouchers WHERE Lease_ID = %1 AND "
                                               "Deleted = 0 AND Voucher_type BETWEEN 0 AND 4")
                                    .arg(lease));
    QSqlQuery insurance = g_db->exec(
        QStringLiteral("SELECT SUM(Credits), SUM(Debits) FROM Vouchers WHERE Lease_ID = %1 "
                       "AND Deleted = 0 AND Voucher_type BETWEEN 5 AND 8")
            .arg(lease));
    insurance.next();
    double lines = 0;
    for (const TLineTable &table : kLineTables) {
        g_db->exec(
            QStringLiteral("UPDATE %1 SET Added_Tax_Perc = 15, Added_Tax_amount = Cost * 15 / 100 WHERE Lease_ID = %2")
                .arg(QLatin1String(table.table))
                .arg(lease));
        lines += g_db->scalar(QStringLiteral("SELECT SUM(Qty * (Cost + Added_Tax_amount)) FROM %1 WHERE Lease_ID = %2")
                                  .arg(QLatin1String(table.table))
                                  .arg(lease))
                     .toDouble();
    }
    g_db->exec(
        QStringLiteral("UPDATE Lease SET Credits = ?, Rental_Total_A_Tax = ?, Total_Cost = ?, InsuranceCredits = ?, "
                       "InsuranceDebits = ? WHERE Lease_ID = ?"),
        {net, rent * 1.15, rent * 1.15 + lines, insurance.value(0).toDouble(), insurance.value(1).toDouble(), lease});
    transaction.commit();
}

void BM_LeaseRecompute(benchmark::State &state)
{
    const TTaxRates rates{Money(15), Money(), Money()};
    // Once over every lease first: what the first recomputation posts (the rent with its taxes,
    // the lines' tax) is not the steady cost the bare statements are compared with.
    for (int first = 1; first <= kLeases; ++first)
        UpdateLease_TenantCRedits(*g_db, first, rates);
    // Each side recomputes leases of its own, so that neither finds the pages the other just read.
    int projectLease = 0;
    int bareLease = 0;
    SideBySide(
        state, [&] { UpdateLease_TenantCRedits(*g_db, (2 * projectLease++) % kLeases + 1, rates); },
        [&] { BareRecompute((2 * bareLease++ + 1) % kLeases + 1); });
}
BENCHMARK(BM_LeaseRecompute)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MakeDatabase();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_db.reset();
    return 0;
}
