// A battle of the demo campaign's first map, loaded, then fought for a while: tanks fire and burn,
// a helicopter is shot down, a platoon is ordered on. The mission's load found every image, model
// kit and material the battle uses, so that no frame of the battle looks for a file on disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/renderer/FileSearchPath.h"
#include "common/renderer/Renderer.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/PhysicalObject.h"
#include "platform/Time.h"
#include "session/Arbiter.h"
#include "tests/app/AppTestSupport.h"
#include "tests/tools/DemoDataSupport.h"

namespace {

// Steps of 20 ms: the fire exchange begins at kEngageStep, the helicopter is shot down at
// kShootDownStep, and the battle runs kSteps in all.
constexpr int kSteps = 600;
constexpr int kEngageStep = 5;
constexpr int kShootDownStep = 20;

class BattleFilesOnDemoDataTest : public AppTest {};

TEST_F(BattleFilesOnDemoDataTest, AfterTheMissionsLoadNoFrameOfTheBattleSearchesTheDisk)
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
    demodatatest::StartAlike();
    StartApp("window gogogo kazfile=ridge.IDX");
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    const FileSearchPath* search = gRenderer.GetSearchPath();
    ASSERT_NE(search, nullptr);
    ASSERT_GT(search->GetDiskSearchCount(), 0) << "the load found its files on disk";
    const std::vector<Actor*> us = demodatatest::ForceVehicles(1);
    const std::vector<Actor*> china = demodatatest::ForceVehicles(2);
    ASSERT_FALSE(us.empty());
    ASSERT_FALSE(china.empty());
    Actor* helicopter = nullptr;
    for (Actor* vehicle : us)
        if (vehicle->mTemplateName == "Hawk" && helicopter == nullptr)
            helicopter = vehicle;
    ASSERT_NE(helicopter, nullptr);

    const int loaded = search->GetDiskSearchCount();
    int damaged = 0;
    for (int step = 0; step < kSteps && gGameApp.GetState() == GameApp::kStateGame; ++step) {
        if (step == kEngageStep)
            demodatatest::SetOnEachOther(us, china);
        if (step == kShootDownStep)
            gGameApp.mBattle.mArbiter->SendToObject(helicopter, ObjectSymbol::kDamage, MessageArg(uint32_t(100000)),
                                                    MessageArg());
        platform::AdvanceClock(20);
        gGameApp.Tick(); // the step, then its frame
    }
    for (const std::vector<Actor*>* side : {&us, &china})
        for (const Actor* vehicle : *side)
            damaged += vehicle->mHitPoints < vehicle->mMaxHitPoints ? 1 : 0;
    EXPECT_GT(damaged, 0) << "no fighting";
    EXPECT_EQ(helicopter->mDamageState, PhysicalObject::kDestroyed);
    EXPECT_EQ(search->GetDiskSearchCount(), loaded) << "a frame of the battle searched the disk";
}

} // namespace
