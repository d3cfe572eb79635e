#pragma once

// What the wire benchmarks share: the owners table in a file database of a temporary folder
// (the rows of OwnersPacket, the balance as a number), and the timing of the project's work beside
// a baseline.

#include "db/DbConnection.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <vector>

inline QTemporaryDir &BenchDataDir()
{
    static QTemporaryDir dir;
    return dir;
}

inline TDbParams OwnersDb()
{
    TDbParams params;
    params.databaseName = QStringLiteral("bench");
    params.dataPath = BenchDataDir().path() + QLatin1Char('/');
    return params;
}

inline void MakeOwnersDb(int rows)
{
    TDbConnection db(OwnersDb(), TDbOpenMode::CreateFile);
    db.exec(QStringLiteral("CREATE TABLE Owners (Id INTEGER PRIMARY KEY, Name VARCHAR(40), Balance NUMERIC(18,4), City VARCHAR(30))"));
    QSqlDatabase database = db.database();
    database.transaction();
    for (int i = 0; i < rows; ++i) {
        db.exec(QStringLiteral("INSERT INTO Owners VALUES (?, ?, ?, ?)"),
                {i + 1, QStringLiteral("Owner %1").arg(i + 1), double(i) * 1.2345,
                 i % 3 == 0 ? QVariant() : QVariant(QStringLiteral("City %1").arg(i % 50))});
    }
    database.commit();
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

template <class F>
double MicrosOf(F &&work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration runs the project's work and the bare work once, in turn; the iteration's time
// is the project's. The counters are both medians (project_us and bareCounter) and their ratio.
template <class P, class B>
void SideBySide(benchmark::State &state, P project, B bare, const char *bareCounter = "bare_us")
{
    std::vector<double> projectTimes;
    std::vector<double> bareTimes;
    for (auto _ : state) {
        const double p = MicrosOf(project);
        bareTimes.push_back(MicrosOf(bare));
        projectTimes.push_back(p);
        state.SetIterationTime(p / 1e6);
    }
    const double p = Median(projectTimes);
    const double b = Median(bareTimes);
    state.counters["project_us"] = p;
    state.counters[bareCounter] = b;
    state.counters["ratio"] = b > 0 ? p / b : 0;
}
