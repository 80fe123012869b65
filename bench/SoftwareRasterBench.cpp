// Software rasteriser speed: fill rate per drawer family, small-triangle set-up, a ground of cells as
// the terrain draws it, clipper throughput.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/renderer/LockedSurface.h"
#include "common/renderer/Vertex.h"
#include "common/renderer/software/PolygonClipper.h"
#include "common/renderer/software/TriangleDrawer.h"
#include "core/DebugLog.h"
#include "bench/ShadedTriangleSet.h"

namespace {

constexpr uint32_t kScreenWidth = 640;
constexpr uint32_t kScreenHeight = 480;

struct Buffers {
    std::vector<uint16_t> color = std::vector<uint16_t>(kScreenWidth * kScreenHeight, 0);
    std::vector<uint16_t> depth = std::vector<uint16_t>(kScreenWidth * kScreenHeight, 0xFFFF);
    std::vector<uint16_t> texture = std::vector<uint16_t>(256 * 256, 0);

    Buffers()
    {
        for (uint32_t i = 0; i < texture.size(); ++i)
            texture[i] = shadedbench::Texel(i);
    }
    static LockedSurface Lock(std::vector<uint16_t>& pixels, uint32_t width, uint32_t height)
    {
        LockedSurface locked;
        locked.mMemory = pixels.data();
        locked.mPitch = int32_t(width * 2);
        locked.mWidth = width;
        locked.mHeight = height;
        return locked;
    }
    void Attach(TriangleDrawer& drawer)
    {
        drawer.SetTargets(Lock(color, kScreenWidth, kScreenHeight), Lock(depth, kScreenWidth, kScreenHeight));
        drawer.SetTexture(Lock(texture, 256, 256));
    }
};

Vertex ScreenVertex(float x, float y, float z, float rhw, uint32_t diffuse, float u, float v)
{
    Vertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.z = z;
    vertex.rhw = rhw;
    vertex.diffuse = diffuse;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

void SetMask(TriangleDrawer& drawer, uint32_t mask)
{
    drawer.SetColorKeyEnable(mask & kDrawColorKey);
    drawer.SetStateBit2(mask & kDrawStipple);
    drawer.SetStateBit4(mask & kDrawPerspective);
    drawer.SetStateBit8(mask & kDrawGouraud);
    drawer.SetStateBit16(mask & kDrawZTest);
    drawer.SetStateBit32(mask & kDrawZWrite);
    drawer.SetStateBit64(mask & kDrawIntensity);
    drawer.SetStateBit128(mask & kDrawRgb555);
}

// Two triangles covering a 640x480 area whose left side starts cutX pixels left of the screen,
// depth reset between frames. The counter is the screen area covered: stippled masks write only
// every other pixel of it, keyed masks skip their keyed texels.
void DrawQuad(benchmark::State& state, uint32_t mask, float cutX)
{
    gDebugLog.SetDebuggerOutput(false);
    Buffers buffers;
    TriangleDrawer drawer;
    buffers.Attach(drawer);
    SetMask(drawer, mask);
    const float left = -cutX, right = 640.0f;
    const Vertex a = ScreenVertex(left, 0, 0.3f, 1.0f, 0xFFFFFFFF, 0, 0);
    const Vertex b = ScreenVertex(right, 0, 0.6f, 0.5f, 0xFF80FF40, 4, 0);
    const Vertex c = ScreenVertex(right, 480, 0.5f, 0.25f, 0xFF4080FF, 4, 3);
    const Vertex d = ScreenVertex(left, 480, 0.4f, 0.5f, 0xFFFF8080, 0, 3);
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(buffers.depth.begin(), buffers.depth.end(), uint16_t(0xFFFF));
        state.ResumeTiming();
        drawer.DrawTriangle(&a, &b, &c);
        drawer.DrawTriangle(&a, &c, &d);
        benchmark::DoNotOptimize(buffers.color.data());
    }
    state.counters["screen Mpixels/s"] = benchmark::Counter(
        double(kScreenWidth) * kScreenHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void FillRate(benchmark::State& state)
{
    DrawQuad(state, uint32_t(state.range(0)), 0.0f);
}

BENCHMARK(FillRate)
    ->ArgName("mask")
    ->Arg(0)   // affine copy
    ->Arg(49)  // affine keyed, depth
    ->Arg(48)  // affine, depth
    ->Arg(50)  // affine stippled, depth
    ->Arg(56)  // Gouraud 5/6/5, depth
    ->Arg(184) // Gouraud 5/5/5, depth
    ->Arg(112) // intensity, depth
    ->Arg(8)   // default drawer
    ->Arg(4)   // perspective copy
    ->Arg(52)  // perspective, depth
    ->Arg(60)  // perspective Gouraud, depth
    ->Unit(benchmark::kMillisecond);

// The same screen filled by spans that start 320 pixels left of it: the span clamp's cost.
void FillRateCutLeft(benchmark::State& state)
{
    DrawQuad(state, uint32_t(state.range(0)), 320.0f);
}

BENCHMARK(FillRateCutLeft)
    ->ArgName("mask")
    ->Arg(48) // affine, depth
    ->Arg(56) // Gouraud 5/6/5, depth
    ->Arg(52) // perspective, depth
    ->Arg(60) // perspective Gouraud, depth
    ->Unit(benchmark::kMillisecond);

// Shaded and stippled masks over the whole screen: the keyed and stippled variants.
BENCHMARK(FillRate)
    ->Name("FillRateShadedVariants")
    ->ArgName("mask")
    ->Arg(57)  // Gouraud 5/6/5 keyed, depth
    ->Arg(185) // Gouraud 5/5/5 keyed, depth
    ->Arg(61)  // perspective Gouraud keyed, depth
    ->Arg(54)  // perspective stippled, depth
    ->Unit(benchmark::kMillisecond);

// A set of screen-space triangles of about range(1) pixels across, each nearer than the last,
// drawn straight to the drawer with the depth buffer cleared between sets; the same set the
// comparison with another software renderer draws.
void ShadedTriangles(benchmark::State& state)
{
    gDebugLog.SetDebuggerOutput(false);
    Buffers buffers;
    TriangleDrawer drawer;
    buffers.Attach(drawer);
    SetMask(drawer, uint32_t(state.range(0)));
    const shadedbench::TriangleSet set = shadedbench::MakeTriangleSet(float(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(buffers.depth.begin(), buffers.depth.end(), uint16_t(0xFFFF));
        state.ResumeTiming();
        for (size_t i = 0; i < set.vertices.size(); i += 3)
            drawer.DrawTriangle(&set.vertices[i], &set.vertices[i + 1], &set.vertices[i + 2]);
        benchmark::DoNotOptimize(buffers.color.data());
    }
    const double sets = double(state.iterations());
    state.counters["triangles/s"] =
        benchmark::Counter(sets * double(shadedbench::kTriangleCount), benchmark::Counter::kIsRate);
    state.counters["Mpixels/s"] = benchmark::Counter(sets * set.pixels / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK(ShadedTriangles)
    ->ArgNames({"mask", "side"})
    ->ArgsProduct({{48, 49, 56, 57, 184, 112, 60, 61}, {16, 48, 128}})
    ->Unit(benchmark::kMillisecond);

// Screen-space triangles 0.3 to 3 pixels across, as the models of a battle's distant vehicles
// reach the keyed depth drawer: most cover a pixel or two, many cross no scan line or cover no
// pixel centre. Drawn over a texture of one texel (as untextured models draw) or of 256x256, the
// depth buffer cleared between sets.
void DistantModelTriangles(benchmark::State& state)
{
    gDebugLog.SetDebuggerOutput(false);
    Buffers buffers;
    TriangleDrawer drawer;
    buffers.Attach(drawer);
    const uint32_t side = uint32_t(state.range(0));
    drawer.SetTexture(Buffers::Lock(buffers.texture, side, side));
    // No texel of the first row holds the key: the one-texel texture draws.
    TriangleDrawer::SetKeyValue(0xF81F);
    SetMask(drawer, kDrawColorKey | kDrawZTest | kDrawZWrite);
    std::vector<Vertex> vertices;
    uint32_t seed = 4321;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 4096; ++i) {
        const float cx = 2.0f + 636.0f * next(), cy = 2.0f + 476.0f * next();
        const float size = 0.3f + 2.7f * next() * next();
        const float z = 0.2f + 0.6f * next();
        for (int k = 0; k < 3; ++k)
            vertices.push_back(ScreenVertex(cx + size * (next() - 0.5f), cy + size * (next() - 0.5f), z, 1.0f,
                                            0xFFFFFFFF, next(), next()));
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(buffers.depth.begin(), buffers.depth.end(), uint16_t(0xFFFF));
        state.ResumeTiming();
        for (size_t i = 0; i < vertices.size(); i += 3)
            drawer.DrawTriangle(&vertices[i], &vertices[i + 1], &vertices[i + 2]);
        benchmark::DoNotOptimize(buffers.color.data());
    }
    state.counters["triangles/s"] =
        benchmark::Counter(double(state.iterations()) * double(vertices.size() / 3), benchmark::Counter::kIsRate);
}

BENCHMARK(DistantModelTriangles)->ArgName("texture")->Arg(1)->Arg(256);

// A ground of cells about 20x16 pixels with jittered corners, each cell two triangles that share
// its diagonal, sent cell by cell and row by row from the far rows down, as the terrain sends its
// cells to the depth drawer over a tiled texture; the depth buffer cleared between grids.
void GroundCells(benchmark::State& state)
{
    gDebugLog.SetDebuggerOutput(false);
    Buffers buffers;
    TriangleDrawer drawer;
    buffers.Attach(drawer);
    SetMask(drawer, kDrawZTest | kDrawZWrite);
    constexpr int kColumns = 32, kRows = 30;
    uint32_t seed = 777;
    auto jitter = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return (float(seed >> 8) / 16777216.0f - 0.5f) * 6.0f;
    };
    std::vector<Vertex> corners;
    for (int row = 0; row <= kRows; ++row) {
        for (int column = 0; column <= kColumns; ++column) {
            const bool inside = row > 0 && row < kRows && column > 0 && column < kColumns;
            const float x = float(column) * 20.0f + (inside ? jitter() : 0.0f);
            const float y = float(row) * 16.0f + (inside ? jitter() : 0.0f);
            corners.push_back(ScreenVertex(x, y, 0.9f - 0.5f * y / 480.0f, 1.0f, 0xFFFFFFFF, float(column) / 8.0f,
                                           float(row) / 8.0f));
        }
    }
    std::vector<const Vertex*> order;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const Vertex* c0 = &corners[size_t(row * (kColumns + 1) + column)];
            const Vertex* c1 = c0 + 1;
            const Vertex* c2 = c1 + kColumns + 1;
            const Vertex* c3 = c0 + kColumns + 1;
            order.insert(order.end(), {c0, c1, c2, c0, c2, c3});
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(buffers.depth.begin(), buffers.depth.end(), uint16_t(0xFFFF));
        state.ResumeTiming();
        for (size_t i = 0; i < order.size(); i += 3)
            drawer.DrawTriangle(order[i], order[i + 1], order[i + 2]);
        benchmark::DoNotOptimize(buffers.color.data());
    }
    state.counters["triangles/s"] =
        benchmark::Counter(double(state.iterations()) * double(order.size() / 3), benchmark::Counter::kIsRate);
}

BENCHMARK(GroundCells)->Unit(benchmark::kMicrosecond);

// Clip-space triangles 8 to 16 pixels across, scattered over the screen.
std::vector<Vertex> SmallTriangles(int count)
{
    std::vector<Vertex> vertices;
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < count; ++i) {
        const float cx = -0.9f + 1.8f * next(), cy = -0.9f + 1.8f * next();
        const float size = (8.0f + 8.0f * next()) / 320.0f; // in clip units of a 640-pixel screen
        const float z = 0.2f + 0.6f * next();
        // Clockwise on screen (screen y grows downwards), so every triangle is drawn.
        vertices.push_back(ScreenVertex(cx, cy + size, z, 1.0f, 0xFFFFFFFF, 0, 0));
        vertices.push_back(ScreenVertex(cx + size, cy - size * 0.5f, z, 1.0f, 0xFFC0C0C0, 1, 0));
        vertices.push_back(ScreenVertex(cx - size, cy - size * 0.5f, z, 1.0f, 0xFF808080, 0, 1));
    }
    return vertices;
}

void SmallTrianglesThroughClipper(benchmark::State& state)
{
    const uint32_t mask = uint32_t(state.range(0));
    gDebugLog.SetDebuggerOutput(false);
    Buffers buffers;
    TriangleDrawer drawer;
    buffers.Attach(drawer);
    SetMask(drawer, mask);
    PolygonClipper clipper;
    clipper.SetDrawer(&drawer);
    clipper.SetViewport(0, 0, kScreenWidth, kScreenHeight);
    const std::vector<Vertex> vertices = SmallTriangles(4096);
    size_t next = 0;
    for (auto _ : state) {
        // Depth test and write on, with no reset: later triangles may fail the test, as in a game.
        clipper.Init();
        clipper.AddVertex(vertices[next]);
        clipper.AddVertex(vertices[next + 1]);
        clipper.AddVertex(vertices[next + 2]);
        clipper.Clip();
        next = next + 3 == vertices.size() ? 0 : next + 3;
    }
    state.counters["triangles/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(SmallTrianglesThroughClipper)->ArgName("mask")->Arg(48)->Arg(56)->Arg(52);

// Clipper alone (no drawer): vertices per second for triangles cut by 0, 1 and 6 planes.
void ClipperVertices(benchmark::State& state)
{
    const int planes = int(state.range(0));
    Vertex corners[3];
    if (planes == 0) {
        corners[0] = ScreenVertex(-0.5f, 0.5f, 0.5f, 1, 1, 0, 0);
        corners[1] = ScreenVertex(0.5f, 0.5f, 0.5f, 1, 2, 1, 0);
        corners[2] = ScreenVertex(-0.5f, -0.5f, 0.5f, 1, 3, 0, 1);
    } else if (planes == 1) {
        corners[0] = ScreenVertex(0, 0, 0.5f, 1, 1, 0, 0);
        corners[1] = ScreenVertex(2, 0, 0.5f, 1, 2, 1, 0);
        corners[2] = ScreenVertex(0, 1, 0.5f, 1, 3, 0, 1);
    } else {
        auto depth = [](float x, float y) { return 0.52f + 0.24f * x + 0.4f * y; };
        const float x1 = -25.0f / 7.0f, y1 = -29.0f / 14.0f, x2 = 25.0f / 13.0f, y2 = -11.0f / 26.0f;
        corners[0] = ScreenVertex(x2, y2, depth(x2, y2), 1, 1, 0, 0);
        corners[1] = ScreenVertex(x1, y1, depth(x1, y1), 1, 2, 1, 0);
        corners[2] = ScreenVertex(0, 1.5f, depth(0, 1.5f), 1, 3, 0, 1);
    }
    PolygonClipper clipper;
    clipper.SetViewport(0, 0, kScreenWidth, kScreenHeight);
    int outputs = 0;
    for (auto _ : state) {
        clipper.Init();
        clipper.AddVertex(corners[0]);
        clipper.AddVertex(corners[1]);
        clipper.AddVertex(corners[2]);
        clipper.Clip();
        outputs = clipper.GetOutputCount();
        benchmark::DoNotOptimize(outputs);
    }
    state.counters["outputs"] = outputs;
    state.counters["vertices/s"] = benchmark::Counter(3.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(ClipperVertices)->ArgName("planes")->Arg(0)->Arg(1)->Arg(6);

} // namespace
