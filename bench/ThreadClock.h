// The calling thread's CPU time: what a query costs the game thread, without the time that other
// programs on a busy machine take from it.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The share-th smallest of the samples (0.5 the median, 0.99 the 99th percentile, 1 the largest).
inline double Percentile(std::vector<double> samples, double share)
{
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    const size_t index = std::min(samples.size() - 1, size_t(share * double(samples.size())));
    return samples[index];
}

// One query an iteration over the pairs in turn, each timed on the thread's CPU clock; reports the
// median and the 99th percentile in microseconds. search(from, to) returns whether a way was found.
template <class Pair, class Search>
void TimePairQueries(benchmark::State& state, const std::vector<Pair>& pairs, Search&& search)
{
    std::vector<double> micros;
    micros.reserve(1 << 16);
    size_t k = 0;
    int found = 0;
    for (auto _ : state) {
        const auto& [from, to] = pairs[k++ % pairs.size()];
        const double begin = ThreadSeconds();
        found += search(from, to) ? 1 : 0;
        const double seconds = ThreadSeconds() - begin;
        state.SetIterationTime(seconds);
        if (micros.size() < micros.capacity())
            micros.push_back(seconds * 1e6);
    }
    benchmark::DoNotOptimize(found);
    state.counters["p50_us"] = Percentile(micros, 0.5);
    state.counters["p99_us"] = Percentile(micros, 0.99);
}
