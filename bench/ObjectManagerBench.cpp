// The object manager's per-frame work: substep updates, id lookups, picking and the draw walk.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/GameApp.h"
#include "effects/Observer.h"
#include "objects/GameObject.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "objects/VisibleObject.h"
#include "session/RulesEngine.h"

namespace {

// Stands in for the renderer: keeps every draw call it is handed.
struct RecordingRenderer {
    // One entry for each Draw call, as object id and pass, in the order the calls came.
    std::vector<std::pair<ObjectId, int>> mCalls;
};

// Only Draw is overridden, so the update benchmark runs the update that this class inherits.
class BenchObject : public VisibleObject {
public:
    BenchObject(ObjectId id, const Vector3& position, RecordingRenderer* renderer) : mRenderer(renderer)
    {
        mId = id;
        mPosition = position;
    }
    void Draw(int pass) override { mRenderer->mCalls.emplace_back(mId, pass); }
    // Borrowed from the BenchWorld that made the object, so it must stay valid for as long as the
    // object can be drawn.
    RecordingRenderer* mRenderer;
};

// The same as a body: registering enters it in the physical-object array that picking walks.
class BenchBody : public PhysicalObject {
public:
    BenchBody(ObjectId id, const Vector3& position, RecordingRenderer* renderer) : mRenderer(renderer)
    {
        mId = id;
        mPosition = position;
        mCollisionFlags = 0;
    }
    void Draw(int pass) override { mRenderer->mCalls.emplace_back(mId, pass); }
    RecordingRenderer* mRenderer;
};

// An application with a manager of count visible objects spread over a 2000-unit square.
class BenchWorld {
public:
    // The rules engine, observer and manager are all in place before the first object registers.
    BenchWorld(int count, bool physical)
    {
        gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        mObserver = std::make_unique<Observer>();
        gGameApp.mBattle.mObserver = mObserver.get();
        gGameApp.mBattle.mObserver->mPosition = Vector3(1000, 1000, 50);
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        for (int i = 0; i < count; ++i) {
            // Rows of 71 objects, 28 units apart: i = 150 gives column 8 and row 2, so (224, 56).
            // Only about 5000 objects fill the square; 500 end in row 7, at y = 196, and 2000 in
            // row 28, at y = 784.
            const Vector3 at(float(i % 71) * 28.0f, float(i / 71) * 28.0f, 0.0f);
            // Ids run from 1 to count. The cast gives both branches of the conditional a common
            // type, as the two classes' pointers do not convert to each other.
            GameObject* object = physical ? static_cast<GameObject*>(new BenchBody(ObjectId(i + 1), at, &mRenderer))
                                          : new BenchObject(ObjectId(i + 1), at, &mRenderer);
            object->Register();
        }
    }
    // The manager is reset here in the body, while mRenderer, which the objects point to, still
    // exists; members are destroyed only after the body has run.
    ~BenchWorld()
    {
        gGameApp.mBattle.mObjectManager.reset();
        mObserver.reset();
        gGameApp.mBattle.mRulesEngine.reset();
    }
    ObjectManager& Manager() { return *gGameApp.mBattle.mObjectManager; }

    RecordingRenderer mRenderer;
    std::unique_ptr<Observer> mObserver;
};

void ObjectManagerUpdate(benchmark::State& state)
{
    BenchWorld world(int(state.range(0)), false);
    for (auto _ : state)
        world.Manager().Update(1.0f / 30.0f);
    // Counted in objects, not in updates, so the rates for 500, 2000 and 5000 can be compared
    // directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ObjectManagerUpdate)->Arg(500)->Arg(2000)->Arg(5000);

void ObjectManagerFindObject(benchmark::State& state)
{
    BenchWorld world(5000, false);
    ObjectId id = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.Manager().FindObject(id));
        // Walks 1 to 6000 and wraps back to 1. Ids 5001 to 6000 were never registered, so one
        // lookup in six misses.
        id = id % 6000 + 1; // a few misses too
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ObjectManagerFindObject);

void ObjectManagerPickObject(benchmark::State& state)
{
    BenchWorld world(2000, true);
    const Vector3 origin(1000, 1000, 50);
    Vector3 direction(0.3f, 0.5f, -0.05f);
    // The vector as written is only about 0.585 long; this makes it a unit vector.
    direction.Normalize();
    float distance = 0.0f;
    for (auto _ : state)
        benchmark::DoNotOptimize(world.Manager().PickObject(origin, direction, &distance, 0, nullptr, false));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ObjectManagerPickObject);

void ObjectManagerDrawWalk(benchmark::State& state)
{
    BenchWorld world(5000, false);
    // Room for two calls from each of the 5000 objects before the list must grow. Clearing keeps
    // the capacity, so the recording need not allocate again on every walk.
    world.mRenderer.mCalls.reserve(10000);
    for (auto _ : state) {
        world.mRenderer.mCalls.clear();
        world.Manager().Draw();
        benchmark::DoNotOptimize(world.mRenderer.mCalls.data());
    }
    // The list is cleared before each walk, so this is the count of the last walk alone, not a
    // total.
    state.counters["calls"] = double(world.mRenderer.mCalls.size());
    state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(ObjectManagerDrawWalk);

} // namespace
