#pragma once

// A benchmark's work beside a bare baseline of the same work, in one run: each iteration runs the
// project's work and the bare work once, in turn, the project's first in one iteration and the
// bare first in the next, so that neither side always finds the caches and processors as the
// other left them. The iteration's time is the project's, and the counters project_us and
// bareCounter (bare_us unless named) give the two medians, ratio the first over the second.
// Seconds and Ratio serve benchmarks that time their steps themselves.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

template <class F>
double Seconds(F &&work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The project's time and the bare time of the same work, summed over the iterations.
struct Ratio
{
    double project = 0;
    double bare = 0;
    double Value() const { return bare > 0 ? project / bare : 0; }
};

// A ratio counter and, beside it, the goal it is held to (the counter name with "_goal").
inline void ReportRatio(benchmark::State &state, const std::string &name, double value, double goal)
{
    state.counters[name] = value;
    state.counters[name + "_goal"] = goal;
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

template <class P, class B>
void SideBySide(benchmark::State &state, P project, B bare, const char *bareCounter = "bare_us")
{
    std::vector<double> projectTimes;
    std::vector<double> bareTimes;
    bool projectFirst = true;
    for (auto _ : state) {
        double p = 0;
        if (projectFirst) {
            p = MicrosOf(project);
            bareTimes.push_back(MicrosOf(bare));
        } else {
            bareTimes.push_back(MicrosOf(bare));
            p = MicrosOf(project);
        }
        projectFirst = !projectFirst;
        projectTimes.push_back(p);
        state.SetIterationTime(p / 1e6);
    }
    const double p = Median(projectTimes);
    const double b = Median(bareTimes);
    state.counters["project_us"] = p;
    state.counters[bareCounter] = b;
    state.counters["ratio"] = b > 0 ? p / b : 0;
}
