// The computer fights back in every mission of the demo set, in both campaigns: a player who gives
// no order loses vehicles and, in time, the battle. In the valley its artillery and its air strike
// burst among the player's platoons, and the player's road to the village over the northern bridge
// runs into its minefield. The battles start straight from the command line, the same at every
// run, and go on the driven clock in big steps with nothing drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "objects/Actor.h"
#include "objects/Minefield.h"
#include "objects/ObjectManager.h"
#include "objects/Weapon.h"
#include "platform/Time.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "objects/MessageArg.h"
#include "session/RulesEngine.h"
#include "tests/app/AppTestSupport.h"
#include "tests/tools/DemoDataSupport.h"
#include "units/PlatoonController.h"
#include "units/Unit.h"
#include "vehicles/Bomb.h"
#include "vehicles/Projectile.h"

namespace {

// A step of the simulation: big, as nothing is drawn.
constexpr int kStepMs = 100;
constexpr int kStepsPerSecond = 1000 / kStepMs;
// A burst this near a vehicle of the player's is among its platoons.
constexpr float kNearSquared = 400.0f * 400.0f;
// The valley's platoons: the player's tanks and scouts, and the computer's artillery.
constexpr ObjectId kPlayerTanks = 11;
constexpr ObjectId kPlayerScouts = 12;
constexpr ObjectId kComputerArtillery = 25;
// The village, where the player's road over the northern bridge leads.
const Vector3 kVillage(5600.0f, 4096.0f, 0.0f);

struct Mission {
    const char* name;
    const char* file; // the mission's index file
    int mostSeconds;  // the game time within which the computer decides the battle
    bool fireSupport; // the computer has artillery and air strikes
};

class ComputerFightsBackOnDemoDataTest : public AppTest {
protected:
    void StartBattle(const std::string& missionFile)
    {
        demodata::Report report;
        std::string error;
        ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
        std::filesystem::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
        demodatatest::StartAlike();
        StartApp(("window gogogo kazfile=" + missionFile).c_str());
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
        // Nothing is drawn: the simulation alone runs.
        gGameApp.mMinimized = 1;
    }

    // One step; the bursts of the computer's artillery shells and bombs are noted.
    void Step()
    {
        platform::AdvanceClock(kStepMs);
        gGameApp.Tick();
        WatchMunitions();
    }

    static std::vector<const Actor*> LiveVehicles(int force)
    {
        std::vector<const Actor*> live;
        for (const Actor* vehicle : demodatatest::ForceVehicles(force))
            if (vehicle->mDamageState != PhysicalObject::kDestroyed)
                live.push_back(vehicle);
        return live;
    }

    static bool NearThePlayer(const Vector3& point)
    {
        for (const Actor* vehicle : LiveVehicles(1)) {
            const float dx = vehicle->mPosition.x - point.x;
            const float dy = vehicle->mPosition.y - point.y;
            if (dx * dx + dy * dy <= kNearSquared)
                return true;
        }
        return false;
    }

    // A munition gone since the last step burst where it was last seen (a shell: where it was aimed).
    void WatchMunitions()
    {
        std::map<ObjectId, std::pair<bool, Vector3>> now;
        ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
        objects.GetObjectRegistry().ForEach([&](GameObject* object) {
            if (object->HasKind(kKindProjectile)) {
                const auto* shell = static_cast<const Projectile*>(object);
                const auto* weapon = dynamic_cast<const Weapon*>(objects.FindObject(shell->mShooterId));
                const GameObject* gun = weapon != nullptr ? objects.FindObject(weapon->mOwnerId) : nullptr;
                // A shell waits at the muzzle for its flight time and bursts at the point it was aimed at.
                const GameObject* aimed = shell->HasGroundTarget() ? nullptr : objects.FindObject(shell->GetTargetId());
                const Vector3 point =
                    (aimed != nullptr ? aimed->mPosition : shell->mTarget.mPosition) + shell->mAimOffset;
                if (gun != nullptr && gun->mUnitId == kComputerArtillery)
                    now[object->mId] = {false, point};
            } else if (const auto* bomb = dynamic_cast<const Bomb*>(object); bomb != nullptr && bomb->mOwner == 2) {
                now[object->mId] = {true, object->mPosition};
            }
        });
        for (const auto& [id, seen] : mMunitions)
            if (now.find(id) == now.end() && NearThePlayer(seen.second))
                ++(seen.first ? mBombsNear : mShellsNear);
        mMunitions = std::move(now);
    }

    // The computer's minefield, once laid.
    static const Minefield* ComputersMinefield()
    {
        const Minefield* found = nullptr;
        gGameApp.mBattle.mObjectManager->GetMinefieldRegistry().ForEach([&](GameObject* object) {
            if (object->HasKind(kKindMinefield) && object->mOwner == 2)
                found = static_cast<const Minefield*>(object);
        });
        return found;
    }

    // Where the vehicle was destroyed (the blast may have thrown it a little way) lies in the field.
    static bool InTheField(const Minefield& field, const GameObject& vehicle)
    {
        const float dx = vehicle.mPosition.x - field.mPosition.x;
        const float dy = vehicle.mPosition.y - field.mPosition.y;
        const float reach = Minefield::kReach + 50.0f;
        return dx * dx + dy * dy <= reach * reach;
    }

    std::string LogTail() const
    {
        std::string tail;
        for (size_t i = mLog.size() > 30 ? mLog.size() - 30 : 0; i < mLog.size(); ++i)
            tail += mLog[i];
        return tail;
    }

    // Munition id -> (a bomb, where it was last seen).
    std::map<ObjectId, std::pair<bool, Vector3>> mMunitions;
    int mShellsNear = 0;
    int mBombsNear = 0;
};

class ComputerFightsBackInEveryMission : public ComputerFightsBackOnDemoDataTest,
                                         public ::testing::WithParamInterface<Mission> {};

TEST_P(ComputerFightsBackInEveryMission, APlayerWhoGivesNoOrderLosesVehiclesAndTheBattle)
{
    const Mission& mission = GetParam();
    StartBattle(mission.file);
    const size_t ownAtStart = LiveVehicles(1).size();
    ASSERT_GT(ownAtStart, 0u);
    ASSERT_FALSE(LiveVehicles(2).empty());
    const Force& own = *gGameApp.mBattle.mRulesEngine->GetForce(1);
    const Force& theirs = *gGameApp.mBattle.mRulesEngine->GetForce(2);
    int steps = 0;
    for (; steps < mission.mostSeconds * kStepsPerSecond && own.mOutcome == Force::kUndecided; ++steps)
        Step();
    EXPECT_LT(LiveVehicles(1).size(), ownAtStart);
    EXPECT_EQ(theirs.mOutcome, Force::kWon) << steps / kStepsPerSecond << " s\n" << LogTail();
    EXPECT_EQ(own.mOutcome, Force::kLost);
    if (mission.fireSupport) {
        EXPECT_GT(mShellsNear, 0) << "no shell of the computer's artillery burst among the player's platoons";
        EXPECT_GT(mBombsNear, 0) << "no bomb of the computer's air strike burst among the player's platoons";
    }
}

const Mission kMissions[] = {
    {"Ridge", "ridge.IDX", 600, false},   {"RidgeChina", "ridge_cn.IDX", 600, false},
    {"Pass", "pass.IDX", 600, false},     {"PassChina", "pass_cn.IDX", 600, false},
    {"Valley", "valley.IDX", 1200, true}, {"ValleyChina", "valley_cn.IDX", 1200, true},
};

INSTANTIATE_TEST_SUITE_P(BothCampaigns, ComputerFightsBackInEveryMission, ::testing::ValuesIn(kMissions),
                         [](const ::testing::TestParamInfo<Mission>& info) { return std::string(info.param.name); });

// The computer's engineers mine the eastern end of the northern bridge early; the player's tanks
// and scouts, sent to the village once the field is there, take the road over that bridge and one
// of them is lost in the field.
TEST_F(ComputerFightsBackOnDemoDataTest, ThePlayersRoadToTheVillageRunsIntoTheComputersMinefield)
{
    StartBattle("valley.IDX");
    int steps = 0;
    for (; steps < 300 * kStepsPerSecond && ComputersMinefield() == nullptr; ++steps)
        Step();
    ASSERT_NE(ComputersMinefield(), nullptr) << "no minefield after " << steps / kStepsPerSecond << " s\n" << LogTail();
    // As the interface gives a move order: the point on the ground, without a heading.
    MessageArg village;
    village.SetVector3(kVillage);
    std::vector<ObjectId> alive;
    for (const ObjectId id : {kPlayerTanks, kPlayerScouts}) {
        gGameApp.mBattle.mArbiter->SendToObjectId(id, PlatoonSymbol::kMove, village, MessageArg());
        const Unit* platoon = gGameApp.mBattle.mObjectManager->FindUnit(id);
        ASSERT_NE(platoon, nullptr);
        for (int slot = 0; slot < Unit::kMaxVehicles; ++slot)
            if (const GameObject* vehicle = platoon->GetVehicle(slot))
                alive.push_back(vehicle->mId);
    }
    // Each vehicle is looked at in the step it is destroyed, where it was then.
    bool lostToTheMines = false;
    for (int i = 0; i < 400 * kStepsPerSecond && !lostToTheMines && !alive.empty(); ++i) {
        Step();
        const Minefield* field = ComputersMinefield();
        for (auto it = alive.begin(); it != alive.end();) {
            const auto* vehicle = dynamic_cast<const Actor*>(gGameApp.mBattle.mObjectManager->FindObject(*it));
            if (vehicle != nullptr && vehicle->mDamageState != PhysicalObject::kDestroyed) {
                ++it;
                continue;
            }
            lostToTheMines = lostToTheMines || (vehicle != nullptr && field != nullptr && InTheField(*field, *vehicle));
            it = alive.erase(it);
        }
    }
    EXPECT_TRUE(lostToTheMines) << LogTail();
}

} // namespace
