// A battle of the demo campaign's first map played twice from the same start: once drawing one
// frame for each simulation step, once drawing ten. A platoon of the computer's is set down at the
// crossing, within reach of the player's start (its own force keeps away at first), the tanks are
// set on each other and a helicopter is shot down to tumble; drawing the terrain, the effects and
// the objects takes nothing from the numbers the simulation draws, so both runs end with the same
// objects in the same places with the same damage, as a headless run, a windowed one and two peers
// at different frame rates must.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/renderer/Renderer.h"
#include "core/Random.h"
#include "effects/PuffSystem.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "platform/Files.h"
#include "platform/Time.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/app/AppTestSupport.h"
#include "tests/tools/BattleSnapshot.h"
#include "tests/tools/DemoDataSupport.h"
#include "units/Unit.h"

namespace {

constexpr uint32_t kSeed = 4242;
constexpr DWORD kStartClock = 500000;
// Steps of 20 ms: the fire exchange begins at kRateEngageStep, the helicopter is shot down at
// kRateShootDownStep and tumbles from then on.
constexpr int kRateSteps = 100;
constexpr int kRateEngageStep = 5;
constexpr int kRateShootDownStep = 20;

class FrameRateOnDemoDataTest : public AppTest {
protected:
    struct Run {
        battlesnapshot::Snapshot snapshot;
        int damaged = 0; // vehicles that lost hit points, the helicopter shot down aside
        bool tumbled = false;
    };

    // The mission started as the direct start does it, every generator seeded alike, then played
    // with `draws` frames drawn for each step.
    Run Play(int draws)
    {
        Run run;
        ResetWorld();
        demodatatest::StartAlike(kSeed, kStartClock);
        StartApp("window gogogo kazfile=ridge.IDX");
        EXPECT_EQ(gGameApp.GetState(), GameApp::kStateGame);
        if (gGameApp.GetState() != GameApp::kStateGame)
            return run;
        const std::vector<Actor*> us = demodatatest::ForceVehicles(1);
        const std::vector<Actor*> china = demodatatest::ForceVehicles(2);
        EXPECT_FALSE(us.empty());
        EXPECT_FALSE(china.empty());
        Actor* helicopter = nullptr;
        for (Actor* vehicle : us)
            if (vehicle->mTemplateName == "Hawk" && helicopter == nullptr)
                helicopter = vehicle;
        EXPECT_NE(helicopter, nullptr);
        if (us.empty() || china.empty() || helicopter == nullptr)
            return run;
        for (int step = 0; step < kRateSteps; ++step) {
            if (step == kRateEngageStep)
                demodatatest::SetOnEachOther(us, china);
            if (step == kRateShootDownStep)
                gGameApp.mBattle.mArbiter->SendToObject(helicopter, ObjectSymbol::kDamage, MessageArg(uint32_t(100000)),
                                                        MessageArg());
            platform::AdvanceClock(20);
            gGameApp.Tick(); // the step, then its frame
            for (int i = 1; i < draws; ++i)
                gRenderer.RenderFrame();
            if (gGameApp.GetState() != GameApp::kStateGame)
                break;
        }
        EXPECT_EQ(gGameApp.GetState(), GameApp::kStateGame);
        run.tumbled = helicopter->mDamageState == PhysicalObject::kDestroyed;
        for (const std::vector<Actor*>* side : {&us, &china})
            for (const Actor* vehicle : *side)
                if (vehicle != helicopter && vehicle->mHitPoints < vehicle->mMaxHitPoints)
                    ++run.damaged;
        run.snapshot = battlesnapshot::Take();
        return run;
    }
};

TEST_F(FrameRateOnDemoDataTest, TenFramesAStepPlayTheSameBattleAsOne)
{
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
    std::filesystem::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
    ASSERT_TRUE(demodatatest::RewriteWorld(
        mFolder.string(), report, "ridge",
        "place Unit id 24 owner 2 at 3150 1090 heading 180 member Dragon member Dragon member Mule formation 3\n", "",
        error))
        << error;

    const Run one = Play(1);
    if (HasFailure())
        return;
    EXPECT_TRUE(one.tumbled);
    EXPECT_GT(one.damaged, 0) << "no fighting";
    const Run ten = Play(10);
    battlesnapshot::ExpectSame(one.snapshot, ten.snapshot);
    EXPECT_EQ(ten.damaged, one.damaged);
}

} // namespace
