// Loads a script layer and runs every program of it against a small world of objects, platoons
// and forces: every run must end, within the engine's budgets, with an empty value stack.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "app/GameApp.h"
#include "core/DebugLog.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/Router.h"
#include "session/RulesEngine.h"
#include "session/ScriptEngine.h"
#include "units/Unit.h"

namespace {

// Ids 0 to 7 name objects: 1 and 2 platoons of forces 1 and 2, the rest vehicles and things.
void MakeScriptWorld()
{
    // FreeWorld resets these three in the reverse order, so the arbiter is made last and goes
    // first.
    gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
    gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
    gGameApp.mBattle.mArbiter = std::make_unique<Arbiter>();
    gGameApp.mBattle.mArbiter->SetRouter(std::make_unique<Router>());
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    rules.mGameType = RulesEngine::kSinglePlayer;
    rules.mLocalForce = 1;
    // Slots 0 to 2 each get a force, but the platoons below belong to forces 1 and 2, so force 0
    // has none.
    for (int i = 0; i < 3; ++i) {
        rules.mForces[size_t(i)] = std::make_unique<Force>("Force", i, i == 2);
        rules.mForces[size_t(i)]->SetIndex(i);
        rules.mForces[size_t(i)]->mFaction = i;
    }
    rules.mForceCount = 2;
    for (ObjectId id = 1; id <= 2; ++id) {
        auto* platoon = new Unit;
        platoon->mId = id;
        platoon->mOwner = int32_t(id);
        platoon->Register();
        rules.GetForce(int(id))->AddPlatoon(id);
        for (int slot = 0; slot < 2; ++slot) {
            auto* vehicle = new Actor;
            // Platoon 1 gets vehicles 3 and 4, platoon 2 gets 3 + 1 * 2 + slot, so 5 and 6; no
            // object is made here for ids 0 and 7.
            vehicle->mId = 3 + (id - 1) * 2 + ObjectId(slot);
            vehicle->mOwner = int32_t(id);
            vehicle->mUnitId = id;
            vehicle->Register();
            // The link is kept on both sides: the vehicle holds its platoon's id, and the platoon
            // holds the vehicle's id in its slot.
            platoon->mVehicles[size_t(slot)] = vehicle->mId;
        }
    }
}

void FreeWorld()
{
    gGameApp.mBattle.mArbiter.reset();
    gGameApp.mBattle.mObjectManager.reset();
    gGameApp.mBattle.mRulesEngine.reset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    MakeScriptWorld();
    // The engine belongs to the arbiter, so this reference is dead once FreeWorld has run.
    ScriptEngine& engine = gGameApp.mBattle.mArbiter->GetScriptEngine();
    // The whole input is the layer, with no leading choice byte; passing the size keeps zero bytes
    // inside it.
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    if (engine.Load(in, 0)) {
        gGameApp.mBattle.mArbiter->GetScriptEngine().BindObjectPrograms();
        // Each program is queued once, with numbers that are also ids in this world: vehicles 3
        // and 4 and their platoon 1.
        for (int32_t program = 0; program < engine.GetProgramCount(); ++program)
            engine.QueueTask(std::make_unique<ScriptTask>(ScriptTask{program, {3, 1, 4}}));
        engine.Tick(0.0f);
        engine.Tick(3.5f);
        if (engine.GetStackDepth() != 0)
            __builtin_trap();
    }
    // Refused layers come through here too, so no world is carried over to the next input.
    FreeWorld();
    return 0;
}
