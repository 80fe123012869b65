// The script machine: instructions per second on a loop, the periodic event for 500 bound
// objects, and writing and reading back a saved battle of 2,000 objects.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "app/GameApp.h"
#include "core/DebugLog.h"
#include "effects/Observer.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "session/Arbiter.h"
#include "session/JournalManager.h"
#include "session/RulesEngine.h"
#include "session/ScriptEngine.h"
#include "tools/ScriptAssembler.h"

namespace {

// Times the script engine and the saving and loading of battle objects. The script benchmarks
// assemble a short program from text, load it through LoadLayer and run it with Tick; a layer that
// does not load aborts the process. The save and load benchmarks hold a Battle, which fills
// gGameApp.mBattle with 2,000 objects for its lifetime. Benchmarks that put objects in that global
// drop them at the end, so the next one starts without them.
void LoadLayer(ScriptEngine& engine, const std::string& text)
{
    std::string bytes;
    std::string error;
    scriptassembler::Assemble(text, bytes, error);
    std::istringstream in(bytes);
    if (!engine.Load(in, 0))
        std::abort();
}

// Counts to 100,000: eight instructions a round.
void ScriptInstructions(benchmark::State& state)
{
    ScriptEngine engine;
    // The first three instructions set the global back to 0, so each task counts from the start
    // although the engine is kept between iterations. Inside the loop no Pop follows StoreGlobal:
    // the value left on the stack is the left operand of Less.
    LoadLayer(engine, "global int\nprogram GameStart\n"
                      "PushInt 0\nStoreGlobal 0\nPop\n"
                      "loop:\nLoadGlobal 0\nPushInt 1\nAdd\nStoreGlobal 0\nPushInt 100000\nLess\nJumpIfFalse end\n"
                      "Jump loop\nend:\n");
    for (auto _ : state) {
        // The engine takes ownership of the task, so each iteration queues a new one. The item
        // count below relies on the single Tick running the program to its end.
        engine.QueueTask(std::make_unique<ScriptTask>(ScriptTask{0, {}}));
        engine.Tick(0.0f);
        benchmark::DoNotOptimize(engine.GetGlobals()[0].mInt);
    }
    // Credits an iteration with 3 set-up instructions and 8 for each of 100,000 rounds, 800,003 in
    // all.
    state.SetItemsProcessed(state.iterations() * (3 + 100000 * 8));
}
BENCHMARK(ScriptInstructions)->Unit(benchmark::kMillisecond);

// The tick that fires Periodic for 500 objects, each running a short program.
void PeriodicFor500Objects(benchmark::State& state)
{
    gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
    ScriptEngine engine;
    LoadLayer(engine,
              "global int\ngroup\ngroup\nprogram Periodic\nLoadLocal 1\nLoadGlobal 0\nAdd\nStoreGlobal 0\nPop\n");
    for (ObjectId id = 1; id <= 500; ++id) {
        auto* object = new GameObject;
        object->mId = id;
        object->mWorldRef = 1;
        object->Register();
    }
    // Comes after both the layer and the objects are in place, since it ties the one to the other.
    engine.BindObjectPrograms();
    for (auto _ : state)
        engine.Tick(3.0f);
    gGameApp.mBattle.mObjectManager.reset();
}
BENCHMARK(PeriodicFor500Objects)->Unit(benchmark::kMicrosecond);

// Only one may exist at a time, because a second would replace the first one's parts in
// gGameApp.mBattle. The Observer is owned here; the global holds a plain pointer to it.
struct Battle {
    Battle()
    {
        gDebugLog.SetDebuggerOutput(false);
        gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        mObserver = std::make_unique<Observer>();
        gGameApp.mBattle.mObserver = mObserver.get();
        gGameApp.mBattle.mArbiter = std::make_unique<Arbiter>();
        auto thing = std::make_unique<PhysicalObject>();
        thing->mTemplateName = "Thing";
        // Added before the objects, which refer to this template by the name "Thing".
        gGameApp.mBattle.mObjectManager->AddTemplate(std::move(thing));
        for (ObjectId id = 1; id <= 2000; ++id) {
            auto* object = new PhysicalObject;
            object->mId = id;
            object->mTemplateName = "Thing";
            // Gives the records differing contents: x is the id and y cycles through 0 to 96, so
            // id 100 lies at (100, 3, 0).
            object->mPosition = Vector3(float(id), float(id % 97), 0.0f);
            object->Register();
        }
    }
    ~Battle()
    {
        // Takes the parts down in the reverse of the order in which the constructor made them.
        gGameApp.mBattle.mArbiter.reset();
        mObserver.reset();
        gGameApp.mBattle.mObjectManager.reset();
        gGameApp.mBattle.mRulesEngine.reset();
    }
    std::unique_ptr<Observer> mObserver;
};

void SaveBattleOf2000Objects(benchmark::State& state)
{
    Battle battle;
    JournalManager journal;
    size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        journal.WriteSavedGame(out);
        // str() copies the whole text, and that copy is part of the measured time.
        bytes = out.str().size();
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(SaveBattleOf2000Objects)->Unit(benchmark::kMillisecond);

// The part of loading that grows with the battle: every object record read into its object.
void LoadObjectsOf2000(benchmark::State& state)
{
    Battle battle;
    std::ostringstream out;
    gGameApp.mBattle.mObjectManager->SaveObjects(out);
    const std::string saved = out.str();
    // Only the stream is new in each round: the same text is read again into the manager that
    // wrote it. A failed load aborts, so a partial load is never timed.
    for (auto _ : state) {
        std::istringstream in(saved);
        if (!gGameApp.mBattle.mObjectManager->LoadObjects(in))
            std::abort();
    }
}
BENCHMARK(LoadObjectsOf2000)->Unit(benchmark::kMillisecond);

} // namespace
