// Figures for the record, not a test: a provider's apply of a one-row insert beside a bare
// prepared INSERT of the same row, on one engine, in one run. Each writer is a thread with a
// connection of its own, as a server session has: the project's writers apply through a
// TSqlProvider (its checks, its transaction), the bare ones run one INSERT they prepared once.
// For 1, 10 and 50 writers on independent rows, three rounds each, project and bare in turn; it
// prints the medians of the rounds: the median apply, the applies per second, and the ratios
// with their goals (one writer: project p50 / bare p50, goal 1.5; many writers: project applies/s
// / bare applies/s, goal 0.7).
// Run: bench_apply [applies per writer]   (default 200)
//      VH_BENCH_ENGINE=postgres runs it on a throwaway database of the PostgreSQL cluster that
//      PGHOST, PGPORT, PGUSER and PGPASSWORD name (as for the tests); the file engine otherwise.

#include "BenchEngine.h"
#include "core/Exception.h"
#include "db/DbConnection.h"
#include "db/SqlProvider.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

    double Median()
    {
        std::sort(latenciesMs.begin(), latenciesMs.end());
        return latenciesMs.empty() ? 0 : latenciesMs[latenciesMs.size() / 2];
    }
    double PerSecond() const { return seconds > 0 ? double(latenciesMs.size()) / seconds : 0; }
};

TDbParams BenchParams(const QTemporaryDir &folder)
{
    return BenchDatabaseParams(QStringLiteral("vh_bench_apply_%1").arg(QCoreApplication::applicationPid()),
                               folder.path());
}

void MakeOwnersTable(const TDbParams &params)
{
    if (params.engine == DbEngine::Postgres)
        DialectFor(params.engine).createDatabase(params);
    TDbConnection db(params, TDbOpenMode::CreateFile);
    db.exec(QStringLiteral("CREATE TABLE Owners (Owner_id INT NOT NULL PRIMARY KEY, Name_e VARCHAR(50) NOT NULL, "
                           "Balance NUMERIC(19,4), City VARCHAR(30))"));
}

void EmptyOwnersTable(const TDbParams &params)
{
    TDbConnection db(params);
    db.exec(QStringLiteral("DELETE FROM Owners"));
}

QVariantList OwnerValues(int key)
{
    return {key, QStringLiteral("Owner %1").arg(key), double(key % 1000) * 1.25,
            QStringLiteral("City %1").arg(key % 50)};
}

// One apply: a new owner whose key no other writer uses.
TDelta InsertDelta(const TFieldDefs &fields, int key)
{
    const QVariantList values = OwnerValues(key);
    TDelta delta;
    delta.Fields = fields;
    delta.Rows = {{key,
                   ukInsert,
                   {},
                   {{fields.IndexOf(QStringLiteral("Owner_id")), values[0]},
                    {fields.IndexOf(QStringLiteral("Name_e")), values[1]},
                    {fields.IndexOf(QStringLiteral("Balance")), values[2]},
                    {fields.IndexOf(QStringLiteral("City")), values[3]}}}};
    return delta;
}

// A writer's session: made before the start, then one call per apply (throws on an error).
using Session = std::function<std::function<void(int key)>(TDbConnection &connection)>;

Session ProviderSession()
{
    return [](TDbConnection &connection) -> std::function<void(int)> {
        auto provider = std::make_shared<TSqlProvider>(connection, QStringLiteral("Owners"), kOwnersSql);
        const TFieldDefs fields = provider->GetRecords().Fields;
        return [provider, fields](int key) {
            const TApplyResult result = provider->ApplyUpdates(InsertDelta(fields, key), 0);
            if (result.ErrorCount > 0)
                throw Exception(result.Errors[0].Message);
        };
    };
}

Session BareSession()
{
    return [](TDbConnection &connection) -> std::function<void(int)> {
        auto query = std::make_shared<QSqlQuery>(connection.database());
        query->prepare(QStringLiteral("INSERT INTO Owners (Owner_id, Name_e, Balance, City) VALUES (?, ?, ?, ?)"));
        return [query](int key) {
            const QVariantList values = OwnerValues(key);
            for (int i = 0; i < values.size(); ++i)
                query->bindValue(i, values[i]);
            if (!query->exec())
                throw Exception(query->lastError().text());
        };
    };
}

void Writer(const TDbParams &params, const Session &session, int writer, int applies, std::latch &start,
            RunFigures &figures, std::mutex &lock)
{
    std::vector<double> latencies;
    int errors = 0;
    QString firstError;
    try {
        TDbConnection connection(params);
        const std::function<void(int)> apply = session(connection);
        latencies.reserve(applies);
        start.arrive_and_wait();
        for (int i = 0; i < applies; ++i) {
            const auto begin = Clock::now();
            try {
                apply(writer * 1000000 + i + 1);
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
        start.count_down();
    }
    std::lock_guard guard(lock);
    figures.latenciesMs.insert(figures.latenciesMs.end(), latencies.begin(), latencies.end());
    figures.errors += errors;
    if (figures.firstError.isEmpty())
        figures.firstError = firstError;
}

RunFigures Run(const TDbParams &params, const Session &session, int writers, int applies)
{
    EmptyOwnersTable(params);
    RunFigures figures;
    std::mutex lock;
    // The writers and this thread: the clock starts when every writer has its session ready.
    std::latch start(writers + 1);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back(Writer, std::cref(params), std::cref(session), w, applies, std::ref(start),
                             std::ref(figures), std::ref(lock));
    start.arrive_and_wait();
    const auto begin = Clock::now();
    for (std::thread &thread : threads)
        thread.join();
    figures.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    return figures;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int applies = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int rounds = 3;
    QTemporaryDir folder;
    const TDbParams params = BenchParams(folder);
    try {
        MakeOwnersTable(params);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "cannot make the database: %s\n", error.what());
        return 1;
    }
    std::printf("Applies of a one-row insert, %s, %d per writer, medians of %d rounds\n",
                params.engine == DbEngine::Postgres ? "PostgreSQL" : "SQLite", applies, rounds);
    std::printf("%7s %12s %12s %14s %14s %8s %8s %7s\n", "writers", "project p50", "bare p50", "project/s", "bare/s",
                "ratio", "goal", "errors");
    for (const int writers : {1, 10, 50}) {
        std::vector<double> projectP50, bareP50, projectRate, bareRate;
        int errors = 0;
        QString firstError;
        for (int round = 0; round < rounds; ++round) {
            RunFigures project = Run(params, ProviderSession(), writers, applies);
            RunFigures bare = Run(params, BareSession(), writers, applies);
            projectP50.push_back(project.Median());
            bareP50.push_back(bare.Median());
            projectRate.push_back(project.PerSecond());
            bareRate.push_back(bare.PerSecond());
            errors += project.errors + bare.errors;
            if (firstError.isEmpty())
                firstError = !project.firstError.isEmpty() ? project.firstError : bare.firstError;
        }
        // One writer: how much longer an apply takes; many: how much of the bare throughput is kept.
        const bool alone = writers == 1;
        const double ratio = alone ? Median(projectP50) / Median(bareP50) : Median(projectRate) / Median(bareRate);
        std::printf("%7d %9.3f ms %9.3f ms %14.0f %14.0f %7.2f%s %8.2f %7d\n", writers, Median(projectP50),
                    Median(bareP50), Median(projectRate), Median(bareRate), ratio, alone ? "x" : " ", alone ? 1.5 : 0.7,
                    errors);
        if (!firstError.isEmpty())
            std::printf("  first error: %s\n", qPrintable(firstError));
        std::fflush(stdout);
    }
    if (params.engine == DbEngine::Postgres)
        DialectFor(params.engine).dropDatabase(params);
    return 0;
}
