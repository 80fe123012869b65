// The strategic map at 800x600 in software: a turning, tilted relief with 100 platoons of 5,
// 20 bridges and minefields and a 10-waypoint route. Its update, its submission to a counting
// device, the whole frame through the rasteriser, and a click that misses every triangle.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/GameApp.h"
#include "bench/AllocationCounter.h"
#include "bench/CountingDevice.h"
#include "common/renderer/Renderer.h"
#include "objects/Actor.h"
#include "objects/Bridge.h"
#include "objects/MessageSymbols.h"
#include "objects/Minefield.h"
#include "objects/ObjectManager.h"
#include "platform/Direct3D.h"
#include "platform/Window.h"
#include "screens/StrategicView.h"
#include "session/Force.h"
#include "objects/MessageArg.h"
#include "session/RulesEngine.h"
#include "units/MoveOrder.h"
#include "units/PlatoonController.h"
#include "units/Unit.h"
#include "world/TerrainEngine.h"

namespace {

// The renderer sees each message first. Its result counts only when it sets handled; everything
// else falls through to the default window procedure.
LRESULT BenchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool handled = false;
    LRESULT result = 0;
    gRenderer.HandleWindowMessage(handled, result, window, message, wParam, lParam);
    return handled ? result : DefWindowProcA(window, message, wParam, lParam);
}

// Camera callback for the whole-frame benchmark. It draws through the global view, so the view
// must exist for as long as the callback is registered. Clearing depth first keeps the last
// frame's values from affecting this one.
void DrawMap(Camera*)
{
    gRenderer.ClearZBuffer();
    gGameApp.mStrategicView->Render(0);
}

// Builds the whole scene in the globals gRenderer, gGameApp and WorldExtent, so only one instance
// may live at a time. When the renderer fails to start, the constructor stops early with mReady
// false and no map view, so users must test mReady before touching the view.
class StrategicScene {
public:
    StrategicScene()
    {
        // Headless mode and the resets come before the window is created, so nothing from an
        // earlier scene carries over into this one.
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
        platform::ResetDisplayDevice();
        WNDCLASSEXA windowClass;
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = BenchProc;
        windowClass.lpszClassName = "StrategicBench";
        RegisterClassExA(&windowClass);
        HWND window =
            CreateWindowExA(0, "StrategicBench", "", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
        gRenderer.mSoftwareRasteriser = 0;
        gRenderer.mSystemMemorySurfaces = 0;
        // Fullscreen is tried only if Initialize succeeded; either failure leaves mReady false.
        mReady = gRenderer.Initialize(Renderer::kSoftwareFlags, window) && gRenderer.Fullscreen(800, 600, 16);
        if (!mReady)
            return;
        // The rules engine and its forces come first, because each platoon below is added to its
        // owner's force.
        gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        rules.SetGameType(RulesEngine::kSinglePlayer, false);
        rules.SetForceCount(2);
        rules.CreateForce(1, 1, "Blue", false);
        rules.CreateForce(2, 2, "Red", false);
        rules.SetForceTeam(1, 0);
        rules.SetForceTeam(2, 1);
        rules.mLocalForce = 1;
        rules.mWorldFileName = "bench.kaz";
        // A tilted plane, so that the relief has a slope to shade.
        gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>();
        gGameApp.mBattle.mTerrain->SetBareGround({.base = 40.0f, .slopeX = 0.01f, .slopeY = 0.02f});
        WorldExtent = 8192;
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
        Unit* selected = nullptr;
        // A 10 by 10 grid spaced 550 apart, from 1300 to 6250 on both axes and so inside the 8192
        // extent. Odd and even indices alternate owners, which gives each force 50 platoons in
        // alternating columns.
        for (int i = 0; i < 100; ++i) {
            const int owner = i % 2 == 0 ? 1 : 2;
            auto* platoon = new Unit;
            platoon->mId = objects.NextObjectId(false);
            platoon->mOwner = owner;
            const Vector3 at(1300.0f + float(i % 10) * 550.0f, 1300.0f + float(i / 10) * 550.0f, 0.0f);
            platoon->mPosition = at;
            platoon->Register();
            for (int v = 0; v < Unit::kMaxVehicles; ++v) {
                auto* vehicle = new Actor;
                vehicle->mId = objects.NextObjectId(false);
                vehicle->mOwner = owner;
                // The link runs both ways by id: the vehicle names its platoon here, and the
                // platoon stores the vehicle's id in its slot. The platoon therefore needs its own
                // id before this loop.
                vehicle->mUnitId = platoon->mId;
                vehicle->mPosition = at + Vector3(float(v) * 20.0f, 0.0f, 0.0f);
                vehicle->Register();
                platoon->mVehicles[size_t(v)] = vehicle->mId;
            }
            platoon->mVehicleCount = Unit::kMaxVehicles;
            rules.GetForce(owner)->AddPlatoon(platoon->mId);
            // Keeps the first platoon, which has index 0 and so belongs to force 1, the local
            // force.
            if (selected == nullptr)
                selected = platoon;
        }
        // Two rows along x from 1500 to 6820, bridges at y 4000 and minefields at y 5000. Bridges
        // get all four known flags, while minefields are flagged as known for force 1 only.
        for (int i = 0; i < 20; ++i) {
            auto* bridge = new Bridge;
            bridge->mId = objects.NextObjectId(false);
            bridge->mPosition = Vector3(1500.0f + float(i) * 280.0f, 4000.0f, 0.0f);
            bridge->mKnownToForce = {1, 1, 1, 1};
            bridge->Register();
            auto* minefield = new Minefield;
            minefield->mId = objects.NextObjectId(false);
            minefield->mPosition = Vector3(1500.0f + float(i) * 280.0f, 5000.0f, 0.0f);
            minefield->SetForceFlags(1, Minefield::kKnown, true);
            minefield->Register();
        }
        Force& force = *rules.GetForce(1);
        force.SetPlayerUnit(selected);
        // This message has to come before GetController, whose result is still tested: without a
        // controller the scene simply has no route.
        selected->SetProperty(PlatoonSymbol::kCreateController, MessageArg(), MessageArg());
        if (PlatoonController* controller = selected->GetController()) {
            // The constructor takes the first destination and the loop adds nine, making ten.
            // Their y cycles through 2000, 2900 and 3800, so the route zigzags, ending at x 6500.
            auto order = std::make_unique<MoveOrder>(selected->mId, Vector3(2000, 2000, 0));
            for (int i = 1; i < 10; ++i)
                order->AddDestination(Vector3(2000.0f + float(i) * 500.0f, 2000.0f + float(i % 3) * 900.0f, 0.0f));
            controller->AppendOrder(std::move(order));
        }
        // The view is created last, once the rules, terrain and objects it is to show are in
        // place.
        gGameApp.mStrategicView = std::make_unique<StrategicView>();
        StrategicView& map = *gGameApp.mStrategicView;
        map.SetUpGrid();
        map.SetRotationRate(0.3f);
        // Warm: materials looked up, buffers grown.
        for (int i = 0; i < 3; ++i) {
            map.Update(0.016f, 0);
            map.Render(0);
        }
    }
    // Clears the callback first, since DrawMap dereferences the view that is destroyed next. The
    // scene then comes down in reverse order of its building, before the renderer is released.
    // This also runs after a failed start, where resetting an empty pointer does nothing.
    ~StrategicScene()
    {
        gRenderer.SetCameraCallback(nullptr);
        gGameApp.mStrategicView.reset();
        gGameApp.mBattle.mObjectManager.reset();
        gGameApp.mBattle.mTerrain.reset();
        gGameApp.mBattle.mRulesEngine.reset();
        WorldExtent = 0;
        gRenderer.Release();
        gRenderer.mSoftwareRasteriser = 0;
        platform::ResetWindowSystem();
    }
    bool mReady = false;
};

// Builds a scene for each call, times the body and reports allocations per iteration. The scene is
// destroyed on return, so callers may add counters afterwards but must not use the view.
template <typename Body>
void RunCounted(benchmark::State& state, Body body)
{
    StrategicScene scene;
    if (!scene.mReady) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    // Read after the scene is built, so set-up and the warm-up frames do not count as allocations
    // of the body.
    const uint64_t before = AllocationCount();
    for (auto _ : state)
        body();
    // The minimum of 1 avoids dividing by zero when no iteration ran.
    state.counters["allocs/iter"] =
        double(AllocationCount() - before) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void StrategicUpdate(benchmark::State& state)
{
    RunCounted(state, [] { gGameApp.mStrategicView->Update(0.016f, 0); });
}
BENCHMARK(StrategicUpdate)->Unit(benchmark::kMicrosecond);

// Written out instead of using RunCounted because the counting device must be created after the
// scene and read after the loop. As the later local it is also destroyed first, while the renderer
// still exists.
void StrategicRenderSubmission(benchmark::State& state)
{
    StrategicScene scene;
    if (!scene.mReady) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    CountingDeviceScope device;
    const uint64_t before = AllocationCount();
    for (auto _ : state)
        gGameApp.mStrategicView->Render(0);
    const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["allocs/iter"] = double(AllocationCount() - before) / iterations;
    // The device adds up draws over the whole loop, so the total is divided by the iterations. The
    // warm-up renders came before the device and are not in it.
    state.counters["draws/iter"] = double(device.mDevice.mDraws) / iterations;
}
BENCHMARK(StrategicRenderSubmission)->Unit(benchmark::kMicrosecond);

void StrategicSoftwareFrame(benchmark::State& state)
{
    // Each iteration advances the map and then lets the renderer draw it through DrawMap. The
    // callback stays registered until the scene's destructor clears it.
    RunCounted(state, [] {
        gGameApp.mStrategicView->Update(0.016f, 0);
        gRenderer.SetCameraCallback(DrawMap);
        gRenderer.RenderFrame();
    });
    // The rate divides the iterations by the measured time, giving frames per second. It needs
    // only state, as the scene is already gone here.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(StrategicSoftwareFrame)->Unit(benchmark::kMillisecond);

// The point (-500, -500) lies outside the 800x600 window, so no triangle hit can end the search
// early.
void StrategicClickMissingEveryTriangle(benchmark::State& state)
{
    RunCounted(state, [] {
        Vector3 out;
        benchmark::DoNotOptimize(gGameApp.mStrategicView->GetWorldPositionFromClick(-500, -500, out));
    });
}
BENCHMARK(StrategicClickMissingEveryTriangle)->Unit(benchmark::kMicrosecond);

} // namespace
