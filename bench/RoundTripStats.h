#pragma once
// How the message benchmarks report a run of timed round trips.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// Sorts the round trips (in microseconds), makes their sum the iteration's
// time and reports their mean, median and 99th percentile.
inline void ReportRoundTrips(benchmark::State& state, std::vector<double>& micros)
{
    std::sort(micros.begin(), micros.end());
    double sum = 0;
    for (double m : micros)
        sum += m;
    state.SetIterationTime(sum / 1e6);
    state.counters["mean_us"] = sum / micros.size();
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
