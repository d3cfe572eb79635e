// Figures for the record, not a test: how long an apply takes on one SQLite file when many
// sessions write at once. Each writer is a thread with its own connection and provider, as a
// server session has, and applies a one-row insert again and again; every apply is timed from
// the call to its return. Two runs, side by side: one writer alone (the bare cost of an apply)
// and many writers started together. For each it prints the median, the 99th percentile and the
// longest apply in milliseconds, the applies that failed and the applies per second.
// Run: bench_sqlite_write [writers] [applies per writer]   (defaults: 50 and 200)

#include "db/DbConnection.h"
#include "db/SqlProvider.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QString kOwnersSql = QStringLiteral("SELECT * FROM Owners");

struct RunFigures
{
    std::vector<double> latenciesMs;
    int errors = 0;
    QString firstError;
    double seconds = 0;
};

TDbParams BenchDb(const QTemporaryDir &folder, const QString &name)
{
    TDbParams params;
    params.databaseName = name;
    params.dataPath = folder.path() + QLatin1Char('/');
    return params;
}

void MakeOwnersDb(const TDbParams &params)
{
    TDbConnection db(params, TDbOpenMode::CreateFile);
    db.exec(QStringLiteral("CREATE TABLE Owners (Owner_id INT NOT NULL PRIMARY KEY, Name_e VARCHAR(50) NOT NULL, "
                           "Balance REAL, City VARCHAR(30))"));
}

// One apply: a new owner whose key no other writer uses.
TDelta InsertDelta(const TFieldDefs &fields, int key)
{
    TDelta delta;
    delta.Fields = fields;
    delta.Rows = {{key,
                   ukInsert,
                   {},
                   {{fields.IndexOf(QStringLiteral("Owner_id")), key},
                    {fields.IndexOf(QStringLiteral("Name_e")), QStringLiteral("Owner %1").arg(key)},
                    {fields.IndexOf(QStringLiteral("Balance")), double(key) * 1.25},
                    {fields.IndexOf(QStringLiteral("City")), QStringLiteral("City %1").arg(key % 50)}}}};
    return delta;
}

// One session: opens its connection and provider, waits for the others, then applies.
void Writer(const TDbParams &params, int writer, int applies, std::latch &start, RunFigures &figures, std::mutex &lock)
{
    std::vector<double> latencies;
    int errors = 0;
    QString firstError;
    try {
        TDbConnection connection(params);
        TSqlProvider provider(connection, QStringLiteral("Owners"), kOwnersSql);
        const TFieldDefs fields = provider.GetRecords().Fields;
        latencies.reserve(applies);
        start.arrive_and_wait();
        for (int i = 0; i < applies; ++i) {
            const TDelta delta = InsertDelta(fields, writer * 1000000 + i + 1);
            const auto begin = Clock::now();
            try {
                const TApplyResult result = provider.ApplyUpdates(delta, 0);
                if (result.ErrorCount > 0) {
                    ++errors;
                    if (firstError.isEmpty())
                        firstError = result.Errors[0].Message;
                }
            } catch (const std::exception &error) {
                ++errors;
                if (firstError.isEmpty())
                    firstError = QString::fromUtf8(error.what());
            }
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        }
    } catch (const std::exception &error) {
        errors += applies;
        firstError = QString::fromUtf8(error.what());
    }
    std::lock_guard guard(lock);
    figures.latenciesMs.insert(figures.latenciesMs.end(), latencies.begin(), latencies.end());
    figures.errors += errors;
    if (figures.firstError.isEmpty())
        figures.firstError = firstError;
}

RunFigures Run(const QTemporaryDir &folder, const QString &name, int writers, int applies)
{
    const TDbParams params = BenchDb(folder, name);
    MakeOwnersDb(params);
    RunFigures figures;
    std::mutex lock;
    // The writers and this thread: the clock starts when every writer has its connection open.
    std::latch start(writers + 1);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back(Writer, std::cref(params), w, applies, std::ref(start), std::ref(figures), std::ref(lock));
    start.arrive_and_wait();
    const auto begin = Clock::now();
    for (std::thread &thread : threads)
        thread.join();
    figures.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    return figures;
}

double Percentile(const std::vector<double> &sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    const auto at = std::min(sorted.size() - 1, size_t(fraction * double(sorted.size())));
    return sorted[at];
}

void Print(const char *label, int writers, int applies, RunFigures figures)
{
    std::vector<double> &sorted = figures.latenciesMs;
    std::sort(sorted.begin(), sorted.end());
    const double max = sorted.empty() ? 0 : sorted.back();
    std::printf("%-12s %7d %8d %9.2f %9.2f %9.2f %7d %10.0f\n", label, writers, writers * applies,
                Percentile(sorted, 0.50), Percentile(sorted, 0.99), max, figures.errors,
                figures.seconds > 0 ? double(sorted.size()) / figures.seconds : 0.0);
    if (!figures.firstError.isEmpty())
        std::printf("  first error: %s\n", qPrintable(figures.firstError));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int writers = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int applies = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    QTemporaryDir folder;
    std::printf("SQLite applies (one-row insert each), files in %s\n", qPrintable(folder.path()));
    std::printf("%-12s %7s %8s %9s %9s %9s %7s %10s\n", "run", "writers", "applies", "p50 ms", "p99 ms", "max ms",
                "errors", "applies/s");
    Print("one writer", 1, applies, Run(folder, QStringLiteral("alone"), 1, applies));
    Print("many", writers, applies, Run(folder, QStringLiteral("shared"), writers, applies));
    return 0;
}
