// Frames through the renderer: clear + 1,000 lit triangles + flip at 640x480x16, on the 3-D device and in software.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "common/renderer/Renderer.h"
#include "platform/Direct3D.h"
#include "platform/Window.h"

namespace {

// Times whole frames drawn through gRenderer, once with flags 0 and once with
// Renderer::kSoftwareFlags. RendererFrame sets up a headless window and the renderer, fills
// gTriangles and installs DrawTriangles as the camera callback, which submits them. The callback
// is handed only a camera, so the vertices reach it through this global. Settings changed on
// gRenderer are put back at the end, as both benchmarks share it.
std::vector<Vertex> gTriangles;

// The renderer is offered each message first; DefWindowProcA gets only what it leaves unhandled,
// and result is used only when handled was set.
LRESULT BenchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool handled = false;
    LRESULT result = 0;
    gRenderer.HandleWindowMessage(handled, result, window, message, wParam, lParam);
    return handled ? result : DefWindowProcA(window, message, wParam, lParam);
}

// 1,000 Gouraud triangles about 20 pixels across, scattered over the screen at varied depths,
// wound to face the camera.
void MakeTriangles()
{
    gTriangles.clear();
    uint32_t seed = 12345;
    // The shift leaves 24 bits, which a float holds exactly, so the result lies in [0, 1) and
    // never rounds up to 1. The fixed seed gives both benchmarks the same triangles, as long as
    // the order of calls stays the same.
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 1000; ++i) {
        const float depth = 5.0f + next() * 40.0f;
        // Scaling by depth keeps x / depth and y / depth within -0.9 to 0.9 at any distance. A
        // draw of 0.75 at depth 20 gives 0.5 * 20 * 0.9 = 9, a ratio of 0.45.
        const float cx = (next() * 2.0f - 1.0f) * depth * 0.9f, cy = (next() * 2.0f - 1.0f) * depth * 0.9f;
        // Grows with depth so that the size after the perspective divide is constant: 0.3 at depth
        // 5 and 2.7 at depth 45 both give 0.06.
        const float size = depth * 0.06f;
        const float corners[3][2] = {{0.0f, 0.0f}, {size * 0.5f, size}, {size, 0.0f}};
        for (const auto& corner : corners) {
            Vertex v;
            v.SetPosition(cx + corner[0], cy + corner[1], depth);
            v.diffuse = 0xFF000000u | (uint32_t(next() * 16777215.0f) & 0xFFFFFFu);
            gTriangles.push_back(v);
        }
    }
}

void DrawTriangles(Camera*)
{
    // 300 vertices are 100 whole triangles, so no triangle is split between calls; the 3,000
    // vertices go out in ten calls.
    for (size_t first = 0; first < gTriangles.size(); first += 300)
        gRenderer.DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, gTriangles.data() + first,
                                DWORD(std::min<size_t>(300, gTriangles.size() - first)), 0);
}

void RendererFrame(benchmark::State& state, int flags)
{
    platform::SetHeadless(true);
    platform::ResetWindowSystem();
    platform::ResetDisplayDevice();
    WNDCLASSEXA windowClass;
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = BenchProc;
    windowClass.lpszClassName = "RendererBench";
    RegisterClassExA(&windowClass);
    HWND window = CreateWindowExA(0, "RendererBench", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    gRenderer.mSoftwareRasteriser = 0;
    gRenderer.mSystemMemorySurfaces = 0;
    // Fullscreen is tried only after Initialize succeeds. If either fails, the renderer is
    // released and the timed loop is never entered.
    if (!gRenderer.Initialize(flags, window) || !gRenderer.Fullscreen(640, 480, 16)) {
        state.SkipWithError("the renderer did not start");
        gRenderer.Release();
        platform::ResetWindowSystem();
        return;
    }
    MakeTriangles();
    gRenderer.SetCameraCallback(DrawTriangles);
    gRenderer.mPresentAtFrameEnd = 1;
    uint64_t drawn = 0;
    for (auto _ : state) {
        gRenderer.RenderFrame();
        drawn += gRenderer.mTrianglesDrawn;
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // The lower bound of 1 avoids a division by zero when no iteration ran.
    state.counters["drawn"] = double(drawn) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));

    // gRenderer outlives this function, so the callback is taken out before the vertices it reads
    // are cleared.
    gRenderer.SetCameraCallback(nullptr);
    gRenderer.Release();
    gRenderer.mSoftwareRasteriser = 0;
    gRenderer.mSystemMemorySurfaces = 0;
    gTriangles.clear();
    platform::ResetWindowSystem();
}

void RendererDeviceFrame(benchmark::State& state)
{
    RendererFrame(state, 0);
}
BENCHMARK(RendererDeviceFrame)->Unit(benchmark::kMillisecond);

void RendererSoftwareFrame(benchmark::State& state)
{
    RendererFrame(state, Renderer::kSoftwareFlags);
}
BENCHMARK(RendererSoftwareFrame)->Unit(benchmark::kMillisecond);

} // namespace
