// Two platoons of four tanks on the islands fight and manoeuvre for a minute of fixed steps, twice,
// each time in a fresh session, and so do two platoons a side of guns and engineers: the saved game,
// every object's text record and every message sent must come out the same, so nothing may hang on
// pointer values, hash order or the wall clock.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MoveWorld.h"
#include "objects/MessageSymbols.h"
#include "objects/Weapon.h"
#include "session/JournalManager.h"
#include "effects/MuzzleFlash.h"
#include "vehicles/Projectile.h"
#include "vehicles/Bridgelayer.h"
#include "effects/TreadMark.h"

namespace {

constexpr float kStep = 1.0f / 30.0f;
constexpr int kSteps = 60 * 30;

// Symbols of the platoon's orders and of the vehicle's target.
constexpr int32_t kMove = 50;
constexpr int32_t kPatrol = 52;
constexpr int32_t kRoam = 58;
constexpr int32_t kFollow = 59;
constexpr int32_t kDeployBridge = 53;
constexpr int32_t kLayMines = 55;
constexpr int32_t kArtillery = 62;

// Every message its objects receive, written down as it arrives (an object argument by its id):
// messages to local objects skip the router, so the receivers keep them.
struct ReceivedLog {
    std::ostringstream mLines;
    int mShots = 0;
    int mGoals = 0;
    int mFireOrders = 0;
};
ReceivedLog* gReceived = nullptr;

template <typename Base>
class Logged : public Base {
public:
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override
    {
        if (gReceived != nullptr) {
            gReceived->mLines << this->mId << ' ' << symbol << ' ' << a << ' ' << b << '\n';
            gReceived->mShots += symbol == WeaponSymbol::kFireAt ? 1 : 0;
            gReceived->mGoals += symbol == VehicleSymbol::kGoal ? 1 : 0;
            gReceived->mFireOrders += symbol == VehicleSymbol::kFireOrder ? 1 : 0;
        }
        return Base::SetProperty(symbol, a, b);
    }
    GameObject* Clone() const override { return new Logged(*this); }
};

struct Outcome {
    std::string mBinary;   // the saved game
    std::string mText;     // every object's text record, in registry order
    std::string mMessages; // what went through the router, what the objects received, the voices
    int mShots = 0;
    int mGoals = 0;
    int mOrders = 0;
    int mFireOrders = 0;
    int mMinefields = 0;
    float mTravelled = 0.0f;
};

class DeterminismTest : public MoveWorld {
protected:
    void TearDown() override
    {
        gReceived = nullptr;
        // The objects go before the kits they are bound to.
        gTestGame.mBattle.mObjectManager.reset();
        mRunKits.clear();
        MoveWorld::TearDown();
    }

    // Everything the battle touches made anew, as a new mission would, and the generators seeded.
    void FreshSession()
    {
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        mRunKits.clear();
        mRunKitManager = std::make_unique<ModelKitManager>();
        for (const char* name : {"Gibs", "SmokeStack", "ImpactEffect"}) {
            GameObject* effect = CreateObjectByClassName(name);
            effect->mTemplateName = name;
            Objects().AddTemplate(std::unique_ptr<GameObject>(effect));
        }
        AddTemplate<Logged<Projectile>>("Projectile");
        AddTemplate<MuzzleFlash>("MuzzleFlash");
        AddTemplate<TreadMark>("TreadMark");

        gTestGame.mBattle.mArbiter = std::make_unique<Arbiter>();
        auto router = std::make_unique<RecordingRouter>();
        mRouter = router.get();
        gTestGame.mBattle.mArbiter->SetRouter(std::move(router));
        gTestGame.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        Rules().mGameType = RulesEngine::kSinglePlayer;
        AddForce(0, 1, 0);
        AddForce(1, 2, 1).mComputerControlled = 1; // its platoons get controllers too
        Rules().mLocalForce = 0;
        mObserver = std::make_unique<Observer>();
        gTestGame.mBattle.mObserver = mObserver.get();
        gTestGame.mBattle.mClock = std::make_unique<Clock>();
        SetTime(0.0f);
        gTestGame.mBattle.mRandom = std::make_unique<LaggedFibonacciRandom>(kSeed);
        gRandom.Seed(kSeed + 1);
        FastRandom::Seed(kSeed + 2);
        // The voices are this machine's own choices, from its own generator.
        LocalRandom().Seed(kSeed + 3);
        mVoices->mPlayed.clear();

        auto terrain = std::make_unique<TerrainEngine>();
        mTerrain = terrain.get();
        gTestGame.mBattle.mTerrain = std::move(terrain);
        const std::filesystem::path home = mOldFolder;
        LoadIslands(false);
        if (!home.empty())
            mOldFolder = home;
    }

    template <typename T>
    void AddTemplate(const char* name)
    {
        auto object = std::make_unique<T>();
        object->mTemplateName = name;
        Objects().AddTemplate(std::move(object));
    }

    // A tank of the force with its own kit (named alike in every run), a free gun and a controller.
    template <typename T = Tracked>
    T* Tank(const Vector3& at, int32_t owner)
    {
        auto kit = std::make_unique<ModelKit>();
        const std::vector<uint8_t> bytes = kitwriter::Write(BoxKit({8, 4, 2.5f}, true));
        const std::string path = "Models\\tank" + std::to_string(mRunKits.size()) + ".kit";
        for (int damage = 0; damage < 3; ++damage) {
            std::istringstream in(std::string(bytes.begin(), bytes.end()));
            EXPECT_TRUE(mRunKitManager->LoadKitStream(*kit, in, path.c_str(), 0, damage));
        }
        Logged<T> prototype;
        prototype.mTemplateName = "Tank";
        auto* tank = static_cast<Logged<T>*>(prototype.Clone());
        tank->mId = Objects().NextObjectId(true);
        tank->mOwner = owner;
        tank->mPosition = at;
        tank->mOrientation = Quat();
        tank->mModel = kit.get();
        mRunKits.push_back(std::move(kit));
        tank->BindModel(0, 0);
        tank->ReadResources(nullptr);
        tank->mBaseMaxSpeed = 20.0f;
        tank->mMaxSpeed = 20.0f;
        tank->Register();
        tank->mController = std::make_unique<VehicleController>(tank->mId, 0.0f);
        tank->mController->BindVehicle(tank->mId);

        auto* gun = new Logged<Weapon>;
        gun->mId = Objects().NextObjectId(true);
        gun->mTemplateName = "Gun";
        gun->mKind = Weapon::kShell;
        gun->Register();
        EXPECT_TRUE(tank->AttachWeapon(gun->mId, 0));
        gun->mTurretLocked = false;
        gun->mDependsOnMain = false;
        gun->mFollowsMain = false;
        gun->mTurretMin = -3.14159265f;
        gun->mTurretMax = 3.14159265f;
        gun->mTurretRate = 0.8f;
        gun->mReloadTime = 3.0f;
        return tank;
    }

    Unit* Side(int32_t owner, const Vector3& at, std::vector<Tracked*>& tanks)
    {
        Unit* platoon = Platoon(owner, at, std::vector<std::pair<bool, uint32_t>>(4, {false, 0}));
        for (int slot = 0; slot < 4; ++slot)
            tanks.push_back(static_cast<Tracked*>(platoon->GetVehicle(slot)));
        return platoon;
    }

    Outcome Battle()
    {
        ReceivedLog received;
        gReceived = &received;
        FreshSession();
        std::vector<Tracked*> west;
        std::vector<Tracked*> east;
        Unit* red = Side(0, Vector3(600, 600, 0), west);
        Unit* blue = Side(1, Vector3(1100, 650, 0), east);
        const std::vector<Vector3> start = {red->mPosition, blue->mPosition};
        Outcome outcome;

        const auto order = [&](Unit* platoon, int32_t symbol, const MessageArg& a, const MessageArg& b) {
            platoon->SetProperty(symbol, a, b);
            outcome.mOrders += Controller(*platoon).GetOrderCount() != 0 ? 1 : 0;
        };
        for (int step = 0; step < kSteps; ++step) {
            switch (step) {
            case 0:
                order(red, kMove, Point3(Vector3(800, 700, 0)), Float(0.5f));
                order(blue, kPatrol, Point3(Vector3(1100, 900, 0)), MessageArg());
                break;
            case 150: // the fire exchange: each tank is given the one across from it
                for (size_t i = 0; i < west.size(); ++i) {
                    west[i]->SetProperty(VehicleSymbol::kSetTarget, Id(east[i]->mId), MessageArg(int32_t(1)));
                    east[i]->SetProperty(VehicleSymbol::kSetTarget, Id(west[i]->mId), MessageArg(int32_t(1)));
                }
                break;
            case 600: order(red, kRoam, Id(red->mId), Float(120.0f)); break;
            case 900: order(blue, kFollow, Id(red->mId), MessageArg()); break;
            case 1350: // the first move only stops the roam
                red->SetProperty(kMove, Point3(Vector3(500, 1000, 0)), MessageArg());
                order(red, kMove, Point3(Vector3(500, 1000, 0)), MessageArg());
                break;
            default: break;
            }
            Objects().CollisionPass(kStep);
            Objects().Update(kStep);
            SetTime(float(step + 1) * kStep);
        }

        outcome.mTravelled = std::hypot(red->mPosition.x - start[0].x, red->mPosition.y - start[0].y) +
                             std::hypot(blue->mPosition.x - start[1].x, blue->mPosition.y - start[1].y);
        Record(outcome, received);
        gReceived = nullptr;
        return outcome;
    }

    // A platoon of the force with members of the classes (a bridge layer or a tank) and with the
    // equipment given.
    Unit* Platoon(int32_t owner, const Vector3& at, const std::vector<std::pair<bool, uint32_t>>& members)
    {
        auto* platoon = new Logged<Unit>;
        platoon->mId = Objects().NextObjectId(true);
        platoon->mOwner = owner;
        platoon->mPosition = at;
        platoon->Register();
        platoon->SetProperty(PlatoonSymbol::kCreateController, MessageArg(), MessageArg());
        for (size_t slot = 0; slot < members.size(); ++slot) {
            const Vector3 place = at + Vector3(0.0f, float(25 * slot), 0.0f);
            Tracked* member = members[slot].first ? Tank<Bridgelayer>(place, owner) : Tank(place, owner);
            member->mEquipment |= members[slot].second;
            // Engineers are quick, so that their minefields are laid within the minute.
            if ((member->mEquipment & Actor::kEquipEngineer) != 0)
                member->mBaseMaxSpeed = member->mMaxSpeed = 60.0f;
            EXPECT_TRUE(platoon->AddVehicle(member->mId));
        }
        return platoon;
    }

    // Two platoons a side: guns that fire at the other side, and engineers who lay mines, one
    // side's with a bridge layer that bridges the river.
    Outcome Works()
    {
        ReceivedLog received;
        gReceived = &received;
        FreshSession();
        AddTemplate<Logged<Bridge>>("WolverineBridge");
        AddTemplate<Logged<Minefield>>("Minefield");
        const uint32_t guns = Actor::kEquipArtillery;
        const uint32_t engineer = Actor::kEquipEngineer;
        Unit* redGuns = Platoon(0, Vector3(500, 600, 0), {{false, guns}, {false, guns}});
        Unit* redWorks = Platoon(0, Vector3(700, 1150, 0), {{false, engineer}, {true, 0}, {false, engineer}});
        Unit* blueGuns = Platoon(1, Vector3(1500, 700, 0), {{false, guns}, {false, guns}});
        Unit* blueWorks = Platoon(1, Vector3(1300, 900, 0), {{false, engineer}, {false, engineer}});
        Outcome outcome;
        const auto order = [&](Unit* platoon, int32_t symbol, const MessageArg& a, const MessageArg& b) {
            platoon->SetProperty(symbol, a, b);
            const Order* front = Controller(*platoon).GetFrontOrder();
            outcome.mOrders += front != nullptr && front->IsValid() ? 1 : 0;
        };
        for (int step = 0; step < kSteps; ++step) {
            switch (step) {
            case 0:
                order(redWorks, kLayMines, Point2(Vector2(900, 1000)), Float(0.5f));
                order(blueWorks, kLayMines, Point2(Vector2(1200, 700)), Float(1.5f));
                order(redGuns, kArtillery, Point3(Vector3(1500, 750, 0)), MessageArg());
                break;
            case 90: order(blueGuns, kArtillery, Point3(Vector3(520, 650, 0)), MessageArg()); break;
            case 1680: order(redWorks, kDeployBridge, Point2(Vector2(900, 1380)), MessageArg()); break;
            default: break;
            }
            Objects().CollisionPass(kStep);
            Objects().Update(kStep);
            SetTime(float(step + 1) * kStep);
        }
        outcome.mMinefields = int(Effects<Minefield>("Minefield").size());
        Record(outcome, received);
        gReceived = nullptr;
        return outcome;
    }

    // The saved game, the records and the messages of the session as it stands.
    void Record(Outcome& outcome, const ReceivedLog& received)
    {
        std::ostringstream binary;
        EXPECT_TRUE(JournalManager().WriteSavedGame(binary));
        outcome.mBinary = binary.str();
        std::ostringstream text;
        Objects().GetObjectRegistry().ForEach([&text](GameObject* object) {
            text << object->mId << '\n';
            object->WriteText(text);
        });
        outcome.mText = text.str();
        std::ostringstream messages;
        for (const SentMessage& sent : mRouter->mSent)
            messages << sent.mTargetKind << ' ' << sent.mTarget << ' ' << sent.mSymbol << ' ' << sent.mArg1 << ' '
                     << sent.mArg2 << '\n';
        messages << received.mLines.str();
        outcome.mShots = received.mShots;
        outcome.mGoals = received.mGoals;
        outcome.mFireOrders = received.mFireOrders;
        for (const std::string& voice : mVoices->mPlayed)
            messages << voice << '\n';
        outcome.mMessages = messages.str();
    }

    // A first difference, for the failure message.
    static std::string Where(const std::string& a, const std::string& b)
    {
        size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        const size_t from = at < 80 ? 0 : at - 80;
        return "at byte " + std::to_string(at) + ":\n" + a.substr(from, 160) + "\n----\n" + b.substr(from, 160);
    }

    std::unique_ptr<ModelKitManager> mRunKitManager;
    std::vector<std::unique_ptr<ModelKit>> mRunKits;
};

TEST_F(DeterminismTest, TheSameBattleTwiceSavesAndSendsTheSameBytes)
{
    const Outcome first = Battle();
    // Blocks held through the second run move its objects to other addresses.
    std::vector<std::unique_ptr<char[]>> ballast;
    for (size_t size : {24u, 200u, 520u, 4096u, 96u})
        ballast.push_back(std::make_unique<char[]>(size));
    const Outcome second = Battle();
    // The battle did what it is for: orders taken, goals sent, tanks driven and shots fired.
    EXPECT_EQ(first.mOrders, 5);
    EXPECT_GT(first.mGoals, 100);
    EXPECT_GT(first.mTravelled, 100.0f);
    EXPECT_GT(first.mShots, 4);

    EXPECT_EQ(first.mBinary.size(), second.mBinary.size());
    EXPECT_TRUE(first.mBinary == second.mBinary) << "saved games differ " << Where(first.mBinary, second.mBinary);
    EXPECT_TRUE(first.mText == second.mText) << "text records differ " << Where(first.mText, second.mText);
    EXPECT_TRUE(first.mMessages == second.mMessages) << "messages differ " << Where(first.mMessages, second.mMessages);
}

TEST_F(DeterminismTest, EngineersAndGunsTwiceSaveAndSendTheSameBytes)
{
    const Outcome first = Works();
    std::vector<std::unique_ptr<char[]>> ballast;
    for (size_t size : {40u, 320u, 1024u, 72u})
        ballast.push_back(std::make_unique<char[]>(size));
    const Outcome second = Works();
    // The work was done: every order taken, the guns told to fire and both minefields laid.
    EXPECT_EQ(first.mOrders, 5);
    EXPECT_EQ(first.mFireOrders, 4);
    EXPECT_EQ(first.mMinefields, 2);

    EXPECT_TRUE(first.mBinary == second.mBinary) << "saved games differ " << Where(first.mBinary, second.mBinary);
    EXPECT_TRUE(first.mText == second.mText) << "text records differ " << Where(first.mText, second.mText);
    EXPECT_TRUE(first.mMessages == second.mMessages) << "messages differ " << Where(first.mMessages, second.mMessages);
}

} // namespace
