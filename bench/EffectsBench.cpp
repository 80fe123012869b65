// Battle effects per frame: 500 live effects (340 flashes, explosions and sparks, 100 bursts, 40
// smoke stacks in steady state, 19 missile trails and the snow) updated one step, submitted to a
// device that only counts, and rasterised in software at 800x600x16; heap allocations counted.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "bench/CountingDevice.h"
#include "app/GameApp.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/MathConstants.h"
#include "core/Random.h"
#include "objects/ObjectManager.h"
#include "platform/Direct3D.h"
#include "platform/Window.h"
#include "session/RulesEngine.h"
#include "effects/Explosion.h"
#include "effects/Gibs.h"
#include "effects/ImpactEffect.h"
#include "effects/MissileTrail.h"
#include "effects/MuzzleFlash.h"
#include "effects/Observer.h"
#include "effects/PuffSystem.h"
#include "effects/SmokeStack.h"
#include "bench/AllocationCounter.h"
#include "effects/Snow.h"
#include "world/TerrainEngine.h"

namespace {

// Builds one repeatable battle scene and times three parts of its frame: the update, the
// submission of draws and the whole software frame. Each benchmark makes its own Battle on the
// stack, calls Start, and gives up with an error if the renderer fails. Start fills the global
// renderer and game state and the list of effects, which Update and Draw then walk; the destructor
// takes the global state down again. Because that state is shared, only one Battle can exist at a
// time. This constant is the simulation step in seconds, used for both the warm-up and the
// measured updates.
constexpr float kStep = 1.0f / 30.0f;

// The renderer sees each message first and reports through the flag whether it dealt with it. Only
// then is its result returned; other messages take the system's default handling.
LRESULT BenchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool handled = false;
    LRESULT result = 0;
    gRenderer.HandleWindowMessage(handled, result, window, message, wParam, lParam);
    return handled ? result : DefWindowProcA(window, message, wParam, lParam);
}

// The battle: a flat map, the camera at (1000, 1000, 60) looking along +x, and the 500 effects
// spread 100 to 400 units ahead of it.
struct Battle {
    // Raw pointers to the objects that went through Add, in drawing and updating order. The camera
    // is left out, so Update never moves it. Nothing here deletes them, and they mustn't be used
    // once the object manager is reset.
    std::vector<VisibleObject*> effects;
    // The same spark objects that are also in the effects list, kept with their type so that
    // Restrike needs no casts.
    std::vector<ImpactEffect*> sparks;
    Matrix view;
    uint32_t oldExtent = 0;

    // Brings up a headless window and renderer, then the world, then the effects, and returns
    // false if the renderer can't start or can't go fullscreen. In that case no effect has been
    // made, and the caller must not go on to Update or Draw.
    bool Start(int flags)
    {
        gDebugLog.SetDebuggerOutput(false);
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
        platform::ResetDisplayDevice();
        WNDCLASSEXA windowClass;
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = BenchProc;
        windowClass.lpszClassName = "EffectsBench";
        RegisterClassExA(&windowClass);
        HWND window =
            CreateWindowExA(0, "EffectsBench", "", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
        gRenderer.mSoftwareRasteriser = 0;
        gRenderer.mSystemMemorySurfaces = 0;
        if (!gRenderer.Initialize(flags, window) || !gRenderer.Fullscreen(800, 600, 16))
            return false;
        gRenderer.mPresentAtFrameEnd = 0;
        gRenderer.SetFieldOfView(60.0f * kPi / 180.0f);
        gRenderer.SetNearPlane(1.0f);
        gRenderer.SetFarPlane(1000.0f);
        oldExtent = WorldExtent;
        WorldExtent = 4096;
        gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        // The object manager has to exist before the first Add, which asks it for an id.
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>();
        auto* camera = Add(new Observer, Vector3(1000.0f, 1000.0f, 60.0f));
        camera->SetBounds(Vector2(0.0f, 0.0f), Vector2(4096.0f, 4096.0f));
        gGameApp.mBattle.mObserver = camera;
        // The view is taken once and reused by each Draw, so the frames of a run share one
        // viewpoint.
        camera->GetViewMatrix(view);
        // The bursts' debris kits as the current kit manager holds them (none without one): those an
        // earlier battle loaded went with its manager.
        Gibs::LoadDebrisModels();
        // Both generators get a fixed seed before any effect is created, so that random choices
        // drawn from them repeat from run to run.
        LocalRandom().Seed(11);
        FastRandom::Seed(11);

        // Taking turns by i % 3 gives 114 flashes, 113 explosions and 113 sparks.
        for (int i = 0; i < 340; ++i) {
            const Vector3 at = Place(i);
            if (i % 3 == 0) {
                effects.push_back(Add(new MuzzleFlash, at));
            } else if (i % 3 == 1) {
                effects.push_back(Add(new Explosion, at));
            } else {
                auto* spark = Add(new ImpactEffect, at);
                spark->Start(1.0f, Vector3(0.0f, 0.0f, 2.0f));
                sparks.push_back(spark);
                effects.push_back(spark);
            }
        }
        for (int i = 0; i < 100; ++i) {
            auto* gibs = Add(new Gibs, Place(i * 3 + 1));
            // Half leave a scorch mark and debris; the others, of size 0.001, stay for 250 s.
            gibs->Start(i % 2 == 0 ? 5 : 0, Vector3(0.0f, 0.0f, 1.0f), i % 2 == 0 ? 3.0f : 0.001f, i % 2 == 0 ? 3 : 0,
                        i % 4);
            effects.push_back(gibs);
        }
        for (int i = 0; i < 40; ++i) {
            auto* smoke = Add(new SmokeStack, Place(i * 7 + 2));
            // The first 30 stacks are small fires and the last 10 large ones.
            smoke->Start(3, 10, 1.0f, i < 30 ? SmokeStack::kSmallFire : SmokeStack::kLargeFire);
            effects.push_back(smoke);
        }
        for (int i = 0; i < 19; ++i)
            effects.push_back(Add(new MissileTrail, Place(i * 11 + 5) + Vector3(0.0f, 0.0f, 30.0f)));
        auto* snow = Add(new Snow, Vector3(1000.0f, 1000.0f, 60.0f));
        snow->mGameName = "Snow";
        effects.push_back(snow);
        // Smoke columns, trails and snow fill up to their steady state.
        for (int step = 0; step < 300; ++step) {
            for (VisibleObject* effect : effects)
                if (dynamic_cast<SmokeStack*>(effect) != nullptr || dynamic_cast<MissileTrail*>(effect) != nullptr ||
                    dynamic_cast<Snow*>(effect) != nullptr)
                    effect->Update(kStep);
        }
        return true;
    }

    // Gives the object its id and position before Register, so it's complete by the time it's
    // registered. It returns the same pointer with its own type, which lets callers go on to Start
    // or SetBounds.
    template <typename T>
    T* Add(T* object, const Vector3& at)
    {
        object->mId = gGameApp.mBattle.mObjectManager->NextObjectId(true);
        object->mPosition = at;
        object->mLifetime = 0.0f;
        object->Register();
        return object;
    }

    static Vector3 Place(int i)
    {
        // Scatters by index without a random generator, so a place depends on i alone: x from 1100
        // to 1399, y from 880 to 1119, z from 10 to 28. For i = 10, 370 % 300 = 70, 530 % 240 = 50
        // and 10 % 7 = 3, which gives (1170, 930, 19).
        return Vector3(1100.0f + float(i * 37 % 300), 880.0f + float(i * 53 % 240), 10.0f + float(i % 7) * 3.0f);
    }

    // Sparks live a fifth of a second: the spent ones strike again.
    void Restrike()
    {
        // The limit lies below the fifth of a second on purpose: five steps of 1/30 s make 0.167
        // s, past the limit but still within the spark's life, so a spark starts afresh before it
        // runs out.
        for (ImpactEffect* spark : sparks)
            if (spark->GetAge() > 0.15f)
                spark->Start(1.0f, Vector3(0.0f, 0.0f, 2.0f));
    }

    void Update()
    {
        for (VisibleObject* effect : effects)
            effect->Update(kStep);
    }

    void Draw()
    {
        // The view must be set before the effects draw. The whole list goes through pass 2 first
        // and then through pass 1, rather than each effect doing both in turn.
        gRenderer.SetViewMatrix(view);
        for (int pass : {2, 1})
            for (VisibleObject* effect : effects)
                effect->Draw(pass);
    }

    // The order matters. The callback and the observer pointer are cleared first, so neither
    // refers to something already gone. The object manager goes before the terrain and the rules
    // engine, and the renderer is released after all three.
    ~Battle()
    {
        gRenderer.SetCameraCallback(nullptr);
        gGameApp.mBattle.mObserver = nullptr;
        gGameApp.mBattle.mObjectManager.reset();
        gGameApp.mBattle.mTerrain.reset();
        gGameApp.mBattle.mRulesEngine.reset();
        WorldExtent = oldExtent;
        gRenderer.Release();
        gRenderer.mSoftwareRasteriser = 0;
        gRenderer.mSystemMemorySurfaces = 0;
        gRenderer.mPresentAtFrameEnd = 1;
        platform::ResetWindowSystem();
    }
};

// The battle that the camera callback draws. The callback's lambda captures nothing and finds it
// here; it's set only while EffectsSoftwareFrame runs its loop.
Battle* gBattle = nullptr;

double PerFrame(benchmark::State& state, uint64_t total)
{
    // The floor of 1 avoids dividing by zero when no iteration has run.
    return double(total) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// One simulation step of every effect: sprites, puffs, debris, snow.
void EffectsUpdateStep(benchmark::State& state)
{
    Battle battle;
    if (!battle.Start(Renderer::kSoftwareFlags)) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    uint64_t allocations = 0;
    for (auto _ : state) {
        // Restarting sparks is inside the timed loop but before the allocation count is read, so
        // allocations made by Start aren't charged to the update.
        battle.Restrike();
        const uint64_t before = AllocationCount();
        battle.Update();
        allocations += AllocationCount() - before;
    }
    state.counters["allocations"] = PerFrame(state, allocations);
    state.counters["effects"] = double(battle.effects.size());
}
BENCHMARK(EffectsUpdateStep)->Unit(benchmark::kMillisecond);

// The CPU side of drawing them: matrices, states, materials, into a device that only counts.
void EffectsSubmission(benchmark::State& state)
{
    Battle battle;
    if (!battle.Start(Renderer::kSoftwareFlags)) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    // Made after Start, once the real device is in place, and declared after the battle so that
    // it's destroyed first: the renderer has its own device back before the battle releases it.
    CountingDeviceScope counting;
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = AllocationCount();
        // Nothing is updated between frames, so the same scene is submitted each time and the
        // per-frame counters describe one fixed frame.
        gRenderer.BeginScene();
        battle.Draw();
        gRenderer.EndScene();
        allocations += AllocationCount() - before;
    }
    state.counters["draws"] = PerFrame(state, counting.mDevice.mDraws);
    state.counters["triangles"] = PerFrame(state, counting.mDevice.mTriangles);
    state.counters["allocations"] = PerFrame(state, allocations);
}
BENCHMARK(EffectsSubmission)->Unit(benchmark::kMillisecond);

// Whole software frames: clear, transform, clip and rasterise every effect.
void EffectsSoftwareFrame(benchmark::State& state)
{
    Battle battle;
    if (!battle.Start(Renderer::kSoftwareFlags)) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    gBattle = &battle;
    gRenderer.SetCameraCallback([](Camera*) { gBattle->Draw(); });
    uint64_t triangles = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = AllocationCount();
        gRenderer.RenderFrame();
        allocations += AllocationCount() - before;
        // Read after each frame and added up, so the average relies on the renderer's figure
        // covering one frame only.
        triangles += gRenderer.mTrianglesDrawn;
    }
    // The callback stays installed until the battle is destroyed, so no frame may be rendered
    // between this line and that point.
    gBattle = nullptr;
    state.counters["triangles"] = PerFrame(state, triangles);
    state.counters["allocations"] = PerFrame(state, allocations);
}
BENCHMARK(EffectsSoftwareFrame)->Unit(benchmark::kMillisecond);

} // namespace
