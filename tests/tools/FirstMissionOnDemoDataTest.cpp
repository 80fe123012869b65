// The first mission of each campaign is one a new player can learn on: a player who gives no order
// at all is left alone long enough to find the controls (none of the player's vehicles is hit in
// the first half minute, none is lost and the battle goes on through the first minute), and still
// loses the battle by the mission's end. Each campaign's first mission is taken from the campaign's
// own scenario list; the battle starts straight from the command line, the same at every run, and
// goes on the driven clock in big steps with nothing drawn. The start view shows the player an enemy
// vehicle to find and fight: in the camera's sight, clear of the haze and tens of pixels across; sent
// at, it fires back. What the placement text teaches, done step by step, wins the battle. The
// campaign's valley briefing warns of the minefield at the northern bridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "common/renderer/Renderer.h"
#include "effects/Observer.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "platform/Time.h"
#include "session/Campaign.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/tools/DemoDataSupport.h"
#include "tests/tools/ShellDriver.h"
#include "units/Unit.h"
#include "world/TerrainEngine.h"

namespace firstmissiontest {
namespace {

namespace fs = std::filesystem;

// A step of the simulation: big, as nothing is drawn.
constexpr int kStepMs = 100;
constexpr int kStepsPerSecond = 1000 / kStepMs;
// Game time in which nothing of the player's may be hit, and in which nothing may be lost.
constexpr int kUntouchedSeconds = 30;
constexpr int kUnbeatenSeconds = 60;
// The missions end after twenty minutes; a little longer for the last outcome to be settled.
constexpr int kMissionSeconds = 20 * 60 + 10;
// Drawn frames of the start view before it is looked at, and the size on screen a vehicle must
// have there to be made out and clicked: the far enemy showed as specks of two or three pixels.
constexpr int kStartFrames = 10;
constexpr int kReadablePixels = 20;
// Game time in which the enemy sent at from the start view must fire back: well within its first
// minute and a half, before it would shoot first.
constexpr int kFireBackSeconds = 60;
// Drawn frames of 50 ms the camera takes to reach a platoon chosen by Tab; game time before a
// platoon whose view showed no enemy is looked at again; game time within which the taught way wins.
constexpr int kCameraFrames = 10;
constexpr int kLookAgainSteps = 5 * kStepsPerSecond;
constexpr int kWinSeconds = 6 * 60;

struct FirstMission {
    const char* name;
    const char* scenarioList; // the campaign's list in the set
};

void PrintTo(const FirstMission& mission, std::ostream* out)
{
    *out << mission.name;
}

class FirstMissionOnDemoDataTest : public demodatatest::ShellDriver,
                                   public ::testing::WithParamInterface<FirstMission> {
protected:
    // The larger side, in pixels, of the rectangle the last drawn frame's camera shows the vehicle's
    // box in; 0 when a corner lies behind the camera.
    static int SizeOnScreen(const Actor& vehicle)
    {
        const Viewport* viewport = gRenderer.GetCurrentViewport();
        if (viewport == nullptr)
            return 0;
        float left = 1.0e9f, right = -1.0e9f, top = 1.0e9f, bottom = -1.0e9f;
        for (int corner = 0; corner < 8; ++corner) {
            const Vector3 box((corner & 1 ? vehicle.mBoxMax : vehicle.mBoxMin).x * vehicle.mScale.x,
                              (corner & 2 ? vehicle.mBoxMax : vehicle.mBoxMin).y * vehicle.mScale.y,
                              (corner & 4 ? vehicle.mBoxMax : vehicle.mBoxMin).z * vehicle.mScale.z);
            const Vector3 point = vehicle.mPosition + vehicle.mOrientation.Rotate(box);
            const Vector4 p = gRenderer.mViewProjection.TransformVector4(Vector4(point.x, point.y, point.z, 1.0f));
            if (!(p.w > 0.0f))
                return 0;
            const float x = (p.x / p.w + 1.0f) * 0.5f * float(viewport->GetWidth());
            const float y = (1.0f - p.y / p.w) * 0.5f * float(viewport->GetHeight());
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
        return int(std::max(right - left, bottom - top));
    }

    // The mission file of the campaign's first scenario.
    std::string FirstMissionOf(const std::string& scenarioList)
    {
        std::ifstream in(mFolder / scenarioList, std::ios::binary);
        std::vector<Scenario> scenarios;
        if (!in || !Campaign::ParseScenarioList(in, scenarioList.c_str(), &scenarios) || scenarios.empty())
            return std::string();
        return scenarios.front().GetMissionFileName().GetText();
    }

    // The campaign's first mission started straight into its battle, as the camera first shows it.
    void StartTheFirstMission(std::string& mission)
    {
        demodata::Report report;
        std::string error;
        ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
        fs::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
        mission = FirstMissionOf(GetParam().scenarioList);
        ASSERT_FALSE(mission.empty()) << "no first scenario in " << GetParam().scenarioList;
        demodatatest::StartAlike();
        StartApp(("window gogogo kazfile=" + mission).c_str());
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
        for (int i = 0; i < kStartFrames; ++i)
            Frame(50);
        ASSERT_NE(gGameApp.mBattle.mObserver, nullptr);
    }

    static void Step()
    {
        platform::AdvanceClock(kStepMs);
        gGameApp.Tick();
    }

    // The vehicles of a force (the player's by default) that were hit, and the player's destroyed.
    static int HitVehicles(int force = 1)
    {
        int count = 0;
        for (const Actor* vehicle : demodatatest::ForceVehicles(force))
            count += vehicle->mHitPoints < vehicle->mMaxHitPoints || vehicle->mDamageState != PhysicalObject::kIntact;
        return count;
    }

    // The first live enemy vehicle the camera shows, clicked where it shows it; null when it shows
    // none.
    static const Actor* ClickAnEnemy()
    {
        for (const Actor* enemy : demodatatest::ForceVehicles(2)) {
            int x = 0, y = 0;
            if (enemy->mDamageState != PhysicalObject::kDestroyed &&
                gGameApp.mBattle.mObserver->IsObjectInView(enemy->mId) && ScreenPoint(Middle(*enemy), x, y)) {
                ClickAt(x, y);
                return enemy;
            }
        }
        return nullptr;
    }

    static bool HasLiveVehicle(const Unit& platoon)
    {
        for (int v = 0; v < int(platoon.GetVehicleCount()); ++v)
            if (const auto* vehicle = dynamic_cast<const Actor*>(platoon.GetVehicle(v));
                vehicle != nullptr && vehicle->mDamageState != PhysicalObject::kDestroyed)
                return true;
        return false;
    }

    // Whether a live enemy vehicle stands within that distance of one of the platoon's vehicles.
    static bool EnemyWithin(const Unit& platoon, float distance)
    {
        for (int v = 0; v < int(platoon.GetVehicleCount()); ++v) {
            const auto* own = dynamic_cast<const Actor*>(platoon.GetVehicle(v));
            if (own == nullptr || own->mDamageState == PhysicalObject::kDestroyed)
                continue;
            for (const Actor* enemy : demodatatest::ForceVehicles(2))
                if (enemy->mDamageState != PhysicalObject::kDestroyed &&
                    (enemy->mPosition - own->mPosition).LengthSquared() < distance * distance)
                    return true;
        }
        return false;
    }

    // Tab until the platoon is the chosen one, then the frames the camera takes to reach it.
    static bool ChooseByTab(const Force& own, const Unit& platoon)
    {
        for (int i = 0; i < own.GetPlatoonCount() && own.GetPlayerUnit() != &platoon; ++i)
            Key(VK_TAB);
        for (int i = 0; i < kCameraFrames; ++i)
            Frame(50);
        return own.GetPlayerUnit() == &platoon;
    }

    static int LostVehicles()
    {
        int count = 0;
        for (const Actor* vehicle : demodatatest::ForceVehicles(1))
            count += vehicle->mDamageState == PhysicalObject::kDestroyed;
        return count;
    }
};

TEST_P(FirstMissionOnDemoDataTest, APlayerWithoutOrdersIsLeftAloneForAMinuteAndLosesByTheEnd)
{
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
    fs::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
    const std::string mission = FirstMissionOf(GetParam().scenarioList);
    ASSERT_FALSE(mission.empty()) << "no first scenario in " << GetParam().scenarioList;
    demodatatest::StartAlike();
    StartApp(("window gogogo kazfile=" + mission).c_str());
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
    gGameApp.mMinimized = 1; // nothing is drawn: the simulation alone runs
    ASSERT_FALSE(demodatatest::ForceVehicles(1).empty());
    ASSERT_EQ(HitVehicles(), 0);
    const Force& own = *gGameApp.mBattle.mRulesEngine->GetForce(1);
    const Force& theirs = *gGameApp.mBattle.mRulesEngine->GetForce(2);

    // Steps of the battle until the player's first vehicle is hit, is lost, and the battle is decided.
    int step = 0;
    int firstHit = -1;
    int firstLoss = -1;
    for (; step < kMissionSeconds * kStepsPerSecond && own.mOutcome == Force::kUndecided; ++step) {
        Step();
        if (firstHit < 0 && HitVehicles() > 0)
            firstHit = step + 1;
        if (firstLoss < 0 && LostVehicles() > 0)
            firstLoss = step + 1;
    }
    const auto seconds = [](int steps) { return steps / double(kStepsPerSecond); };
    std::printf("%s (%s): first hit at %.1f s, first loss at %.1f s, decided at %.1f s\n", GetParam().name,
                mission.c_str(), seconds(firstHit), seconds(firstLoss), seconds(step));
    EXPECT_TRUE(firstHit < 0 || firstHit > kUntouchedSeconds * kStepsPerSecond)
        << mission << ": the first of the player's vehicles is hit at " << seconds(firstHit) << " s";
    EXPECT_TRUE(firstLoss < 0 || firstLoss > kUnbeatenSeconds * kStepsPerSecond)
        << mission << ": the first of the player's vehicles is lost at " << seconds(firstLoss) << " s";
    EXPECT_GT(step, kUnbeatenSeconds * kStepsPerSecond) << mission << ": the battle is decided within a minute";
    EXPECT_EQ(own.mOutcome, Force::kLost) << mission << " after " << seconds(step) << " s\n" << LogTail();
    EXPECT_EQ(theirs.mOutcome, Force::kWon);
}

// At the start of the battle, as the camera first shows it, an enemy vehicle stands in the camera's
// sight (in the view, within its far distance and seen past the ground), nearer than the haze
// starts and big enough on screen to be made out and clicked.
TEST_P(FirstMissionOnDemoDataTest, TheStartViewShowsAnEnemyVehicleClearOfTheHaze)
{
    std::string mission;
    ASSERT_NO_FATAL_FAILURE(StartTheFirstMission(mission));
    ASSERT_NE(gGameApp.mBattle.mTerrain, nullptr);
    const Observer& camera = *gGameApp.mBattle.mObserver;
    const float haze = gGameApp.mBattle.mTerrain->GetFogStart();
    const std::vector<Actor*> enemies = demodatatest::ForceVehicles(2);
    ASSERT_FALSE(enemies.empty());
    int largest = 0;
    float nearest = 1.0e9f;
    for (const Actor* enemy : enemies) {
        const float distance = std::sqrt((enemy->mPosition - camera.mPosition).LengthSquared());
        nearest = std::min(nearest, distance);
        int x = 0, y = 0;
        if (camera.IsObjectInView(enemy->mId) && distance <= haze && ScreenPoint(Middle(*enemy), x, y))
            largest = std::max(largest, SizeOnScreen(*enemy));
    }
    EXPECT_GE(largest, kReadablePixels) << mission << ": the nearest enemy vehicle stands " << nearest
                                        << " from the camera, the haze starts at " << haze;
}

// The enemy in the start view is one to learn on: a click on one of its vehicles sends the player's
// platoon at it, the attack hits, and the enemy fires back, within the time before it would shoot
// first.
TEST_P(FirstMissionOnDemoDataTest, AnAttackOnTheEnemyInTheStartViewDrawsItsFire)
{
    std::string mission;
    ASSERT_NO_FATAL_FAILURE(StartTheFirstMission(mission));
    bool clicked = false;
    for (const Actor* enemy : demodatatest::ForceVehicles(2)) {
        int x = 0, y = 0;
        if (!clicked && gGameApp.mBattle.mObserver->IsObjectInView(enemy->mId) && ScreenPoint(Middle(*enemy), x, y)) {
            ClickAt(x, y);
            clicked = true;
        }
    }
    ASSERT_TRUE(clicked) << mission << ": the start view shows no enemy vehicle to click";
    gGameApp.mMinimized = 1;
    int theirsHit = -1;
    int ownHit = -1;
    for (int step = 0; step < kFireBackSeconds * kStepsPerSecond && ownHit < 0; ++step) {
        Step();
        if (theirsHit < 0 && HitVehicles(2) > 0)
            theirsHit = step;
        if (HitVehicles() > 0)
            ownHit = step;
    }
    EXPECT_GE(theirsHit, 0) << mission << ": the attack hit nothing";
    EXPECT_GE(ownHit, 0) << mission << ": the enemy did not fire back";
}

// The first mission teaches the way it is won: its placement text says to dig in every platoon
// first (F) and then to send each at an enemy vehicle with a click, and at the next once its
// target is destroyed; the briefing says to fight from the start. Done step by step as the text
// says, through the window's messages, the battle is won. (A single platoon sent at the scouts, as
// the text once taught, lost the battle sooner than no order at all.)
TEST_P(FirstMissionOnDemoDataTest, WhatThePlacementTextTeachesWinsTheBattle)
{
    std::string mission;
    ASSERT_NO_FATAL_FAILURE(StartTheFirstMission(mission));
    std::ifstream list(mFolder / GetParam().scenarioList, std::ios::binary);
    std::vector<Scenario> scenarios;
    ASSERT_TRUE(Campaign::ParseScenarioList(list, GetParam().scenarioList, &scenarios));
    ASSERT_FALSE(scenarios.empty());
    const std::string placement = scenarios.front().GetForcePlacementText().GetText();
    for (const char* step : {"Dig in first", "press F", "click an enemy vehicle", "click the next"})
        EXPECT_NE(placement.find(step), std::string::npos)
            << "the placement text does not say \"" << step << "\": " << placement;
    const std::string brief = scenarios.front().GetMissionBriefText().GetText();
    EXPECT_NE(brief.find("dig in"), std::string::npos) << brief;

    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    const Force& own = *rules.GetForce(1);
    std::vector<Unit*> platoons;
    for (int slot = 0; slot < own.GetPlatoonCount(); ++slot)
        if (Unit* platoon = gGameApp.mBattle.mObjectManager->FindUnit(own.GetUnitAt(slot));
            platoon != nullptr && HasLiveVehicle(*platoon))
            platoons.push_back(platoon);
    ASSERT_GE(platoons.size(), 2u);
    // Dig in first: each platoon chosen by Tab, and F (helicopters do not dig in).
    for (Unit* platoon : platoons) {
        ASSERT_TRUE(ChooseByTab(own, *platoon));
        Key('F');
    }
    // Then each platoon sent at an enemy vehicle its view shows.
    std::map<const Unit*, const Actor*> targets;
    for (Unit* platoon : platoons) {
        ASSERT_TRUE(ChooseByTab(own, *platoon));
        targets[platoon] = ClickAnEnemy();
    }
    EXPECT_NE(targets[platoons.front()], nullptr) << "the start view shows no enemy vehicle";

    // The battle on; a platoon whose target is destroyed, once an enemy vehicle comes out of the
    // haze towards it, is chosen and sent at the next its view shows, or looked at again a while
    // later.
    const float haze = gGameApp.mBattle.mTerrain->GetFogEnd();
    std::map<const Unit*, int> nextLook;
    int step = 0;
    for (; step < kWinSeconds * kStepsPerSecond && own.mOutcome == Force::kUndecided; ++step) {
        gGameApp.mMinimized = 1;
        Step();
        gGameApp.mMinimized = 0;
        for (Unit* platoon : platoons) {
            const Actor*& target = targets[platoon];
            if (own.mOutcome != Force::kUndecided || step < nextLook[platoon] || !EnemyWithin(*platoon, haze) ||
                !HasLiveVehicle(*platoon) || (target != nullptr && target->mDamageState != PhysicalObject::kDestroyed))
                continue;
            if (ChooseByTab(own, *platoon))
                target = ClickAnEnemy();
            nextLook[platoon] = step + kLookAgainSteps;
        }
    }
    gGameApp.mMinimized = 0;
    // Every tank dug in and stayed so through the fight.
    for (const Actor* vehicle : demodatatest::ForceVehicles(1))
        if (vehicle->mDamageState != PhysicalObject::kDestroyed && vehicle->IsActionAvailable(VehicleSymbol::kFortify))
            EXPECT_TRUE(vehicle->mFortified) << vehicle->mTemplateName.GetText() << " " << vehicle->mId;
    EXPECT_EQ(own.mOutcome, Force::kWon) << mission << " after " << step / double(kStepsPerSecond) << " s\n"
                                         << LogTail();
}

// The campaign's valley briefing names the minefield that waits at the northern bridge, which stops
// every advance over it.
TEST_P(FirstMissionOnDemoDataTest, TheValleysBriefingNamesTheMinefieldAtTheNorthernBridge)
{
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
    fs::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
    StartApp("window");
    std::ifstream list(mFolder / GetParam().scenarioList, std::ios::binary);
    std::vector<Scenario> scenarios;
    ASSERT_TRUE(Campaign::ParseScenarioList(list, GetParam().scenarioList, &scenarios));
    bool valley = false;
    for (const Scenario& scenario : scenarios) {
        const std::string file = scenario.GetMissionFileName().GetText();
        if (file.rfind("valley", 0) != 0)
            continue;
        valley = true;
        const std::string brief = scenario.GetMissionBriefText().GetText();
        EXPECT_NE(brief.find("mine"), std::string::npos) << brief;
        EXPECT_NE(brief.find("northern bridge"), std::string::npos) << brief;
    }
    EXPECT_TRUE(valley) << "no valley mission in " << GetParam().scenarioList;
}

const FirstMission kFirstMissions[] = {
    {"US", "Scenarios/Demous.mis"},
    {"China", "Scenarios/Demochina.mis"},
};

INSTANTIATE_TEST_SUITE_P(EachCampaign, FirstMissionOnDemoDataTest, ::testing::ValuesIn(kFirstMissions),
                         [](const ::testing::TestParamInfo<FirstMission>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace firstmissiontest
