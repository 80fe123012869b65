// The table square roots against the library's: time per call and the worst relative error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/FastSqrt.h"

namespace {

// Positive inputs spread over many magnitudes, in an order the branch predictor cannot learn.
const std::vector<float>& Inputs()
{
    // Built on the first call and shared by the four benchmarks, which therefore see the same
    // values in the same order.
    static const std::vector<float> inputs = [] {
        std::vector<float> values;
        unsigned state = 12345u;
        for (int i = 0; i < 4096; ++i) {
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits give a mantissa from 1 to 2, and the remainder by 61 an exponent
            // from -30 to 30.
            const float mantissa = 1.0f + float(state >> 8) / float(1u << 24);
            const int exponent = int(state % 61u) - 30;
            values.push_back(std::ldexp(mantissa, exponent));
        }
        return values;
    }();
    return inputs;
}

template <typename Function>
void Run(benchmark::State& state, Function function, double (*exact)(double))
{
    // Fills the table before the first timed call, so that its cost stays out of the loop.
    InitInverseSqrtTable();
    const std::vector<float>& inputs = Inputs();
    for (auto _ : state) {
        for (float x : inputs)
            benchmark::DoNotOptimize(function(x));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(inputs.size()));
    double worst = 0.0;
    // The error is measured outside the timing, over a wider range than the inputs. Steps of 0.1
    // percent make about 55,000 samples from 1e-12 to 1e12.
    for (float x = 1.0e-12f; x < 1.0e12f; x *= 1.001f) {
        const double expected = exact(double(x));
        worst = std::max(worst, std::fabs(double(function(x)) - expected) / expected);
    }
    state.counters["max_rel_error"] = worst;
}

double ExactInverse(double x)
{
    return 1.0 / std::sqrt(x);
}
double ExactRoot(double x)
{
    return std::sqrt(x);
}

void BM_FastInverseSqrt(benchmark::State& state)
{
    // Each lambda has its own type, so Run is compiled separately for each function and the call
    // can be inlined.
    Run(
        state, [](float x) { return FastInverseSqrt(x); }, ExactInverse);
}
void BM_LibraryInverseSqrt(benchmark::State& state)
{
    Run(
        state, [](float x) { return 1.0f / std::sqrt(x); }, ExactInverse);
}
void BM_FastSqrt(benchmark::State& state)
{
    Run(
        state, [](float x) { return FastSqrt(x); }, ExactRoot);
}
void BM_LibrarySqrt(benchmark::State& state)
{
    Run(
        state, [](float x) { return std::sqrt(x); }, ExactRoot);
}

BENCHMARK(BM_FastInverseSqrt);
BENCHMARK(BM_LibraryInverseSqrt);
BENCHMARK(BM_FastSqrt);
BENCHMARK(BM_LibrarySqrt);

} // namespace
