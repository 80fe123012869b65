// Every vehicle class in one seeded battle: tanks, wheeled vehicles (the winter HMMWV on its track
// points among them), a bridge layer laying and lifting, two helicopters, one shot down to tumble.
// Played twice in fresh managers, the saved object lists match byte for byte at every checkpoint,
// whatever the process-wide generators hold: only the game's own decides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "VehicleWorld.h"
#include "core/Random.h"
#include "objects/MessageSymbols.h"
#include "vehicles/RotaryWing.h"

namespace {

// Plays one scripted battle twice and compares the results. Play builds a new object manager,
// reseeds the generators, registers templates, places vehicles and steps frames, saving the object
// list at fixed intervals and returning the saves with a few observations in a Run. The test first
// checks those observations, so that two equally idle battles cannot pass, then compares the runs
// save by save. Just the seed of the process-wide generators differs between the runs.
MessageArg Float(float value)
{
    MessageArg arg;
    arg.SetFloat(value);
    return arg;
}

class DeterminismTest : public VehicleWorld {
protected:
    static constexpr int kSeconds = 60;
    static constexpr int kCheckpointSeconds = 10;
    // These count frames, not seconds, and must keep this order: the pick-up needs the bridge
    // found at the lay frame.
    static constexpr int kLayFrame = 150;
    static constexpr int kPickUpFrame = 900;
    static constexpr int kShootDownFrame = 1200;

    // What a run leaves to look at besides its saves.
    struct Run {
        std::vector<std::string> mSaves;
        size_t mMarks = 0;
        ObjectId mBridge = kNoObjectId;
        // Both flags start at the value the test rejects, so a default left in place fails.
        bool mLaidAfterPickUp = true;
        bool mWreckActive = true;
        float mFlyerAboveGround = 0.0f;
        float mTankTravel = 0.0f;
    };

    static std::string Save()
    {
        std::ostringstream out;
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(gTestGame.mBattle.mObjectManager->SaveObjects(out));
        return out.str();
    }

    Run Play(uint32_t processSeed)
    {
        Run run;
        // Replacing the manager drops the previous run's objects and templates, so every template
        // has to be added again below, in the same order each time.
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        *gTestGame.mBattle.mRandom = LaggedFibonacciRandom(kSeed);
        // The process-wide generators get the seed that varies, while the battle's own always
        // starts from kSeed.
        FastRandom::Seed(processSeed);
        gRandom.Seed(processSeed);
        auto mark = std::make_unique<TreadMark>();
        mark->mTemplateName = "TreadMark";
        Objects().AddTemplate(std::move(mark));
        // The wreck's effects, as the fixture's first manager has them.
        for (const char* name : {"Gibs", "SmokeStack", "ImpactEffect"}) {
            GameObject* effect = CreateObjectByClassName(name);
            effect->mTemplateName = name;
            Objects().AddTemplate(std::unique_ptr<GameObject>(effect));
        }
        for (const char* name : {"MTU72Bridge", "WolverineBridge"}) {
            auto bridge = std::make_unique<Bridge>();
            bridge->mTemplateName = name;
            bridge->mGameName = name;
            Objects().AddTemplate(std::move(bridge));
        }
        mTerrain->SetSeason(1);
        SetGround(*mTerrain, &BareGround::slopeX, 0.02f);
        LaggedFibonacciRandom& random = *gTestGame.mBattle.mRandom;

        // Five tanks, two HMMWVs, two trucks, two helicopters, and the layer: twelve.
        std::vector<Actor*> movers;
        for (int i = 0; i < 11; ++i) {
            const Vector3 at(random.Range(500.0f, 1500.0f), random.Range(500.0f, 1500.0f), 0.0f);
            Actor* vehicle = nullptr;
            if (i < 5) {
                vehicle = Vehicle<Tracked>(at, "M1");
            } else if (i < 9) {
                vehicle = Vehicle<Wheeled>(at, i < 7 ? "HMMWV" : "Truck", WheelParts());
            } else {
                vehicle = Vehicle<RotaryWing>(at, "UH-60", {"Main Rotor Blade", "Tail Rotor Blade"});
                vehicle->mBaseMaxSpeed = 60.0f;
                vehicle->mMaxSpeed = 60.0f;
            }
            vehicle->mController = std::make_unique<VehicleController>(vehicle->mId, 0.0f);
            movers.push_back(vehicle);
        }
        // Indices 9 and 10 are the two helicopters. Their ids are kept so that they can be looked
        // up again after the loop.
        const ObjectId flyer = movers[9]->mId;
        const ObjectId wreck = movers[10]->mId;
        const Vector3 tankStart = movers[0]->mPosition;
        // The layer stays out of movers, so it gets no drive requests.
        auto* layer = Vehicle<Bridgelayer>(Vector3(1000, 400, 0), "MTU-72", LayerParts(true));

        // Adding a half rounds to the nearest frame; a quotient just under a whole number would
        // otherwise lose one.
        const int frames = int(float(kSeconds) / kFrame + 0.5f);
        const int checkpoint = int(float(kCheckpointSeconds) / kFrame + 0.5f);
        for (int frame = 0; frame < frames; ++frame) {
            // New goals now and then, sent as the controllers send them.
            if (frame % 90 == 0)
                for (Actor* vehicle : movers) {
                    // The goal is drawn before the check below, so a lost vehicle uses up the same
                    // random numbers and the other goals don't shift.
                    const Vector2 goal(random.Range(300.0f, 1700.0f), random.Range(300.0f, 1700.0f));
                    if (Objects().FindObject(vehicle->mId) != vehicle || !vehicle->mActive)
                        continue;
                    vehicle->GetController()->mGoal = goal;
                    const Vector3 to(goal.x - vehicle->mPosition.x, goal.y - vehicle->mPosition.y, 0.0f);
                    // The floor of 1 prevents a division by zero at the goal. A goal 30 east and
                    // 40 north gives length 50 and a drive of (9, 12), speed 15.
                    const float length = std::max(std::sqrt(to.LengthSquared()), 1.0f);
                    vehicle->SetProperty(VehicleSymbol::kDrive, Float(to.x / length * 15.0f),
                                         Float(to.y / length * 15.0f));
                    vehicle->SetProperty(VehicleSymbol::kDesiredHeading, Float(std::atan2(to.y, to.x)), MessageArg());
                }
            if (frame == kLayFrame) {
                layer->SetProperty(BridgelayerSymbol::kLay, PointArg(1000, 1000), PointArg(1100, 1000));
                // The bridge is looked up right after the lay message; with none found, the id
                // stays kNoObjectId and the test fails.
                Objects().GetObjectRegistry().ForEach([&run](GameObject* object) {
                    if (object->HasKind(kKindBridge))
                        run.mBridge = object->mId;
                });
            }
            if (frame == kPickUpFrame)
                layer->SetProperty(BridgelayerSymbol::kPickUp, MessageArg(uint32_t(run.mBridge)), MessageArg());
            if (frame == kShootDownFrame)
                if (GameObject* target = Objects().FindObject(wreck))
                    SendObjectMessage(target, ObjectSymbol::kDamage, MessageArg(uint32_t(PhysicalObject::kMaxLoss)),
                                      MessageArg());
            Objects().CollisionPass(kFrame);
            Objects().Update(kFrame);
            // Saves follow whole frames, after both collision and update. As 60 is a multiple of
            // 10, the last save falls on the final frame.
            if ((frame + 1) % checkpoint == 0)
                run.mSaves.push_back(Save());
        }

        run.mMarks = Marks().size();
        run.mLaidAfterPickUp = layer->IsBridgeLaid();
        const GameObject* wreckObject = Objects().FindObject(wreck);
        // A wreck already removed from the manager counts as inactive too.
        run.mWreckActive = wreckObject != nullptr && wreckObject->mActive;
        if (const auto* wing = dynamic_cast<const RotaryWing*>(Objects().FindObject(flyer)))
            run.mFlyerAboveGround = wing->GetBottom() - wing->GetGround();
        // Only ground distance counts; if the tank is gone, the travel stays 0 and fails the test.
        if (const GameObject* tank = Objects().FindObject(movers[0]->mId)) {
            const Vector3 moved = tank->mPosition - tankStart;
            run.mTankTravel = std::sqrt(moved.x * moved.x + moved.y * moved.y);
        }
        return run;
    }
};

TEST_F(DeterminismTest, TwelveVehiclesForAMinuteTwiceSaveTheSameBytes)
{
    const Run first = Play(kSeed);
    const Run second = Play(kSeed + 1);

    // The battle did what it is meant to exercise.
    EXPECT_GT(first.mMarks, 10u);
    EXPECT_NE(first.mBridge, kNoObjectId);
    EXPECT_FALSE(first.mLaidAfterPickUp);
    EXPECT_FALSE(first.mWreckActive) << "the helicopter shot down crashes";
    EXPECT_GE(first.mFlyerAboveGround, RotaryWing::kLowHeight - 5.0f) << "the other keeps its band";
    EXPECT_GT(first.mTankTravel, 50.0f);

    // Fatal, because the loop below indexes both lists by the first one's size; 60 / 10 gives six
    // saves.
    ASSERT_EQ(first.mSaves.size(), size_t(kSeconds / kCheckpointSeconds));
    ASSERT_EQ(second.mSaves.size(), first.mSaves.size());
    for (size_t i = 0; i < first.mSaves.size(); ++i) {
        SCOPED_TRACE("save after " + std::to_string((i + 1) * kCheckpointSeconds) + " s");
        EXPECT_EQ(first.mSaves[i].size(), second.mSaves[i].size());
        // Comparing inside ASSERT_TRUE keeps whole saves out of the failure message, and stopping
        // here names the earliest checkpoint that differs.
        ASSERT_TRUE(first.mSaves[i] == second.mSaves[i]) << "the saved object lists differ";
    }
    EXPECT_EQ(first.mMarks, second.mMarks);
}

} // namespace
