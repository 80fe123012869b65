// The platoon battle of PlatoonWorld with members whose vehicle controllers record the goals they
// are sent (symbol 45) and drive their vehicles there when the test steps them; and the two-islands
// map with a bridge over the river between them.
#pragma once

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PlatoonWorld.h"
#include "core/ContainmentInfo.h"
#include "objects/MessageSymbols.h"
#include "tools/QuadrantFileWriter.h"
#include "units/MoveOrder.h"
#include "units/VehicleController.h"

// Keeps every goal it is sent; Drive moves its vehicle straight to the goal.
class DrivenController : public VehicleController {
public:
    explicit DrivenController(ObjectId vehicle) : VehicleController(vehicle) {}

    bool HandleMessage(int32_t symbol, const MessageArg& a, const MessageArg& b) override
    {
        if (symbol == VehicleSymbol::kGoal)
            if (const Vector2* goal = a.GetVector2())
                mGoals.push_back(*goal);
        return VehicleController::HandleMessage(symbol, a, b);
    }

    std::vector<Vector2> mGoals;
};

class MoveWorld : public PlatoonWorld {
protected:
    // Vehicles drive this fast; the platoon's speed is their top speed.
    static constexpr float kDriveSpeed = 45.0f;
    static constexpr float kTopSpeed = 30.0f;
    static constexpr float kFrame = 0.1f;
    // The river between the islands, and where the bridge crosses it.
    static constexpr float kRiverSouth = 1400.0f;
    static constexpr float kRiverNorth = 1600.0f;
    static constexpr float kBridgeX = 2400.0f;

    // A platoon of n vehicles of the class for the force, each with a recording controller.
    template <typename T = Tracked>
    WatchedUnit* Squad(int n, const Vector3& at = Vector3(1000, 1000, 0), int32_t owner = 0)
    {
        WatchedUnit* platoon = Platoon(owner, at);
        for (int slot = 0; slot < n; ++slot) {
            T* vehicle = Vehicle<T>(at + Vector3(float(10 * slot), 0, 0), owner);
            EXPECT_TRUE(platoon->AddVehicle(vehicle->mId));
            vehicle->mBaseMaxSpeed = kTopSpeed;
            vehicle->mController = std::make_unique<DrivenController>(vehicle->mId);
            vehicle->mController->BindVehicle(vehicle->mId);
        }
        platoon->mMessages.clear();
        return platoon;
    }

    static Actor* Member(const Unit& platoon, int slot) { return static_cast<Actor*>(platoon.GetVehicle(slot)); }
    static DrivenController& Driver(const Unit& platoon, int slot)
    {
        return static_cast<DrivenController&>(*Member(platoon, slot)->mController);
    }
    static Vector2 Flat(const Vector3& v) { return Vector2(v.x, v.y); }
    static Vector2 Place(const Unit& platoon) { return Flat(platoon.mPosition); }

    // Every member drives up to kDriveSpeed x dt towards its goal.
    static void Drive(const Unit& platoon, float dt = kFrame)
    {
        for (int slot = 0; slot < Unit::kMaxVehicles; ++slot) {
            Actor* vehicle = Member(platoon, slot);
            if (vehicle == nullptr || vehicle->mController == nullptr ||
                vehicle->mDamageState == PhysicalObject::kDestroyed)
                continue;
            Vector2 goal;
            vehicle->mController->GetGoal(goal);
            const Vector2 way = goal - Flat(vehicle->mPosition);
            const float length = std::sqrt(way.LengthSquared());
            const float step = kDriveSpeed * dt;
            const Vector2 to = length <= step ? goal : Flat(vehicle->mPosition) + way * (step / length);
            vehicle->mPosition = Vector3(to.x, to.y, vehicle->mPosition.z);
        }
    }

    // One frame: the platoon's update, then its members drive.
    static void Frame(Unit& platoon)
    {
        platoon.Update(kFrame);
        Drive(platoon);
    }

    static MoveOrder* Front(Unit& platoon) { return dynamic_cast<MoveOrder*>(Controller(platoon).GetFrontOrder()); }

    // The islands south (y 100-1400) and north (y 1600-2900) of a river, loaded into the game's
    // terrain; the air area is the whole map. With a bridge, its span crosses the river at kBridgeX.
    Bridge* LoadIslands(bool bridge)
    {
        quadrantwriter::Options options;
        options.land.AddPolygon(quadrantwriter::Square(100, 100, 2900, kRiverSouth));
        options.land.AddPolygon(quadrantwriter::Square(100, kRiverNorth, 2900, 2900));
        LoadLand(options);
        if (!bridge)
            return nullptr;
        mBridge = std::make_unique<Bridge>();
        mBridge->mPosition = Vector3(kBridgeX, (kRiverSouth + kRiverNorth) / 2.0f, 5.0f);
        mBridge->PlaceOnTerrain();
        gTestGame.mBattle.mTerrain->RebuildBridgeGraph();
        return mBridge.get();
    }

    // The land of the options loaded into the game's terrain; the air area is the whole map.
    void LoadLand(quadrantwriter::Options& options)
    {
        options.air.AddPolygon(quadrantwriter::Square(10, 10, 3060, 3060));
        EXPECT_TRUE(options.land.Compute());
        EXPECT_TRUE(options.air.Compute());
        // The terrain reader takes names inside the data tree only.
        mOldFolder = std::filesystem::current_path();
        std::filesystem::create_directories(mFolder / "terrain");
        std::filesystem::current_path(mFolder);
        EXPECT_TRUE(
            quadrantwriter::WriteFile((mFolder / "terrain" / "islands.tgf").string(), quadrantwriter::Write(options)));
        EXPECT_TRUE(gTestGame.mBattle.mTerrain->Load(".\\terrain\\islands.tgf", {}, 0, 0));
    }

    void TearDown() override
    {
        mBridge.reset();
        if (!mOldFolder.empty())
            std::filesystem::current_path(mOldFolder);
        PlatoonWorld::TearDown();
    }

    std::unique_ptr<Bridge> mBridge;
    std::filesystem::path mOldFolder;
};
