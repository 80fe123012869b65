// Point containment on convex and concave rings, and computing containment sets.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/ContainmentInfo.h"
#include "core/DebugLog.h"
#include "core/MathConstants.h"
#include "core/Polygon.h"

namespace {

// Times single point-in-ring tests on a 16-corner and a 100-corner ring, and
// ContainmentInfo::Compute on sets of boxes. The rings are built alike: corners in order, the
// first one again to close the ring, then Recompute before the ring is queried. ContainsPoint is
// the loop shared by both ring shapes. ComputeSet copies a prepared set with the timer stopped, so
// each Compute starts from the same input.
Polygon ConvexRing()
{
    Polygon ring;
    for (int i = 0; i < 16; ++i) {
        const float angle = kTwoPi * static_cast<float>(i) / 16.0f;
        ring.AddPoint(Vector2(500.0f * std::cos(angle), 500.0f * std::sin(angle)));
    }
    ring.AddPoint(ring.GetPoint(0));
    ring.Recompute();
    return ring;
}

// A 100-corner star: every other corner pulled in, so the crossing count decides.
Polygon ConcaveRing()
{
    Polygon ring;
    for (int i = 0; i < 100; ++i) {
        const float angle = kTwoPi * static_cast<float>(i) / 100.0f;
        const float radius = (i % 2 == 0) ? 500.0f : 300.0f;
        ring.AddPoint(Vector2(radius * std::cos(angle), radius * std::sin(angle)));
    }
    ring.AddPoint(ring.GetPoint(0));
    ring.Recompute();
    return ring;
}

void ContainsPoint(benchmark::State& state, const Polygon& ring)
{
    int inside = 0;
    int k = 0;
    for (auto _ : state) {
        // Steps through a fixed grid without a random generator: x covers -500 to 500 and y covers
        // -480 to 480, in tens. 101 and 97 share no factor, so the pairs repeat only after 9797
        // rounds; k = 3 gives (-470, -340).
        const Vector2 p(static_cast<float>(k % 101) * 10.0f - 500.0f,
                        static_cast<float>((k * 37) % 97) * 10.0f - 480.0f);
        inside += ring.ContainsPoint(p) ? 1 : 0;
        ++k;
    }
    benchmark::DoNotOptimize(inside);
}

void BM_ContainsPointConvex(benchmark::State& state)
{
    ContainsPoint(state, ConvexRing());
}
BENCHMARK(BM_ContainsPointConvex);

void BM_ContainsPointConcave100(benchmark::State& state)
{
    ContainsPoint(state, ConcaveRing());
}
BENCHMARK(BM_ContainsPointConcave100);

// Regions in a row, each with a hole, and every fifth one overlapped by an outline to merge.
ContainmentInfo MakeSet(int count)
{
    ContainmentInfo info;
    auto box = [](float x0, float y0, float x1, float y1) {
        Polygon ring;
        ring.AddPoint(Vector2(x0, y0));
        ring.AddPoint(Vector2(x1, y0));
        ring.AddPoint(Vector2(x1, y1));
        ring.AddPoint(Vector2(x0, y1));
        ring.AddPoint(Vector2(x0, y0));
        ring.Recompute();
        return ring;
    };
    // The polygon count ends the loop, not i, because a round adds two boxes, or three when i is a
    // multiple of five. The checks inside keep the last round from overshooting count, so the last
    // region may lack its hole.
    for (int i = 0; info.GetPolygonCount() < count; ++i) {
        const float x = static_cast<float>(i) * 2000.0f;
        info.AddPolygon(box(x, 0.0f, x + 1000.0f, 1000.0f));
        if (info.GetPolygonCount() < count)
            info.AddPolygon(box(x + 400.0f, 400.0f, x + 600.0f, 600.0f));
        // Spans x + 900 to x + 1300: it crosses this region's right edge at x + 1000 but stops
        // short of the next region at x + 2000.
        if (i % 5 == 0 && info.GetPolygonCount() < count)
            info.AddPolygon(box(x + 900.0f, 200.0f, x + 1300.0f, 300.0f));
    }
    return info;
}

void ComputeSet(benchmark::State& state)
{
    gDebugLog.SetDebuggerOutput(false);
    const ContainmentInfo source = MakeSet(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ContainmentInfo info = source;
        state.ResumeTiming();
        benchmark::DoNotOptimize(info.Compute());
    }
}
BENCHMARK(ComputeSet)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
