// The battle's input per tick and a movie frame's colour conversion.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/GameApp.h"
#include "app/GameInputHandler.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "effects/Observer.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "platform/MediaStream.h"
#include "platform/Window.h"
#include "session/RulesEngine.h"
#include "world/TerrainEngine.h"

namespace {

// The smallest body the pick can meet: it fills the inherited id, position and collision flags
// directly, with no template or model loaded.
class Body : public PhysicalObject {
public:
    Body(ObjectId id, const Vector3& position)
    {
        mId = id;
        mPosition = position;
        mCollisionFlags = 0;
    }
};

// Idle's hover pick: the pointer's ray against 2,000 bodies and the ground.
void GameInputIdleHoverPick(benchmark::State& state)
{
    platform::SetHeadless(true);
    gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
    gGameApp.mBattle.mRulesEngine->mLocalForce = 1;
    auto observer = std::make_unique<Observer>();
    gGameApp.mBattle.mObserver = observer.get();
    gGameApp.mBattle.mObserver->mPosition = Vector3(1000, 1000, 50);
    gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
    gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>();
    // The bodies stand in a grid of 45 columns, 44 units apart, with ids from 1. Body index 100
    // has column 10 and row 2, so it stands at (440, 88). The last row lies at y = 1936, which
    // puts the observer at (1000, 1000) near the middle of the grid.
    for (int i = 0; i < 2000; ++i)
        (new Body(ObjectId(i + 1), Vector3(float(i % 45) * 44.0f, float(i / 45) * 44.0f, 0.0f)))->Register();
    Viewport viewport(0, 0, 640, 480);
    gRenderer.SetCurrentViewport(&viewport);
    // The pointer has to lie inside the 640 x 480 viewport set above; this point is at half its
    // width and a little below its middle.
    platform::SetCursorPosition(320, 300);
    GameInputHandler handler;
    handler.Init();
    for (auto _ : state) {
        handler.Idle();
        benchmark::DoNotOptimize(handler.mGroundValid);
    }
    // The renderer was given the address of a local viewport, so the pointer is cleared before the
    // function returns.
    gRenderer.SetCurrentViewport(nullptr);
    gGameApp.mBattle.mObjectManager.reset();
    gGameApp.mBattle.mTerrain.reset();
    gGameApp.mBattle.mRulesEngine.reset();
}
BENCHMARK(GameInputIdleHoverPick)->Unit(benchmark::kMicrosecond);

// One 352x240 movie frame to 5/6/5 pixels.
void MovieFrameTo16Bits(benchmark::State& state)
{
    constexpr int kWidth = 352;
    constexpr int kHeight = 240;
    // Each chroma plane has half the width and half the height of the luma plane: 84,480 luma
    // bytes against 21,120 for u and for v.
    std::vector<uint8_t> y(kWidth * kHeight), u(kWidth * kHeight / 4), v(kWidth * kHeight / 4);
    // The cast wraps at 256, so the plane is varied instead of flat: i = 37 gives 259, stored as
    // 3.
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = uint8_t(i * 7);
    for (size_t i = 0; i < u.size(); ++i) {
        u[i] = uint8_t(i * 3);
        v[i] = uint8_t(i * 5);
    }
    std::vector<uint8_t> out(kWidth * kHeight * 2);
    for (auto _ : state) {
        // Strides are in bytes: 352 for y, 176 for each chroma plane and 704 for the output, which
        // has two bytes a pixel.
        platform::ConvertYuvTo16(y.data(), kWidth, u.data(), kWidth / 2, v.data(), kWidth / 2, 1, 1, kWidth, kHeight,
                                 false, out.data(), kWidth * 2);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(MovieFrameTo16Bits)->Unit(benchmark::kMicrosecond);

} // namespace
