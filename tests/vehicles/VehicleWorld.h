// A headless battle for the ground vehicles: the physics fixture over a plane that may slope and
// may carry a bridge deck, a recording router, the tread-mark and bridge templates, and a box kit
// with the named points and parts the vehicle classes look for.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "../objects/PhysicsWorld.h"
#include "../session/RecordingRouter.h"
#include "core/MathConstants.h"
#include "effects/TreadMark.h"
#include "objects/Bridge.h"
#include "units/VehicleController.h"
#include "vehicles/Bridgelayer.h"
#include "vehicles/Tracked.h"
#include "vehicles/Wheeled.h"

// A map point as an order's argument.
inline MessageArg PointArg(float x, float y)
{
    MessageArg arg;
    arg.SetVector2(Vector2(x, y));
    return arg;
}

class VehicleWorld : public PhysicsWorld {
protected:
    static constexpr float kDegree = kPi / 180.0f;
    static constexpr float kFrame = 1.0f / 30.0f;

    void SetUp() override
    {
        PhysicsWorld::SetUp();
        auto router = std::make_unique<RecordingRouter>();
        mRouter = router.get();
        gTestGame.mBattle.mArbiter->SetRouter(std::move(router));
        auto mark = std::make_unique<Watched<TreadMark>>();
        mark->mTemplateName = "TreadMark";
        Objects().AddTemplate(std::move(mark));
        for (const char* name : {"MTU72Bridge", "WolverineBridge"}) {
            if (!mBridgeTemplates)
                break;
            auto bridge = std::make_unique<Bridge>();
            bridge->mTemplateName = name;
            bridge->mGameName = name;
            Objects().AddTemplate(std::move(bridge));
        }
    }

    // The hull 20 x 10 x 5 with the dirt and wheel points, and a flat child part for each name.
    static kitwriter::Kit VehicleKit(const std::vector<std::string>& parts = {})
    {
        kitwriter::Kit kit;
        kit.materials.push_back(kitwriter::Material());
        kitwriter::Mesh hull = kitwriter::BoxMesh("Hull", {0, 0, 2.5f}, {20, 10, 5}, 1, 1);
        auto point = [&hull](const std::string& name, kitwriter::Vec3 at) {
            hull.points.push_back(kitwriter::Point{0, name, at, kitwriter::kIdentity});
        };
        for (const char* side : {"Left", "Right"}) {
            const float y = std::string(side) == "Left" ? 4.0f : -4.0f;
            point(std::string("Dirt Point Back ") + side, {-8, y, 0});
            point(std::string("Reverse Dirt Point Front ") + side, {6, y, 0});
            point(std::string("Dirt Point Front ") + side, {8, y, 0});
            point(std::string("Reverse Dirt Point Back ") + side, {-6, y, 0});
            point(std::string("Front ") + side + " Wheel", {7, y, 1});
            point(std::string("Back ") + side + " Wheel", {-7, y, 1});
        }
        std::vector<kitwriter::Mesh> children;
        for (const std::string& name : parts) {
            point(name, {0, 0, 5});
            children.push_back(kitwriter::BoxMesh(name, {0, 0, 0.1f}, {1, 1, 0.2f}, 1, 1));
            kit.hierarchy.push_back({name, "Hull"});
        }
        kit.meshes = {hull};
        kit.meshes.insert(kit.meshes.end(), children.begin(), children.end());
        kit.hierarchy.insert(kit.hierarchy.begin(), {"Hull", "*"});
        return kit;
    }

    static std::vector<std::string> WheelParts()
    {
        return {"Back Left Wheel",  "Center Front Right Wheel", "Front Left Wheel",
                "Back Right Wheel", "Center Back Right Wheel",  "Front Right Wheel"};
    }
    static std::vector<std::string> LayerParts(bool mtu)
    {
        if (mtu)
            return {"Bridge1", "Bridge2 Back", "Bridge2 Front", "Jack"};
        return {"Bridge1", "Bridge2", "Jack", "Scoop Front", "Back Jack"};
    }

    // A live vehicle as the game makes one: a copy of a template of that name, with its kit.
    template <typename T>
    T* Vehicle(const Vector3& at, const char* templateName = "", const std::vector<std::string>& parts = {},
               ModelKit* kit = nullptr)
    {
        T prototype;
        prototype.mTemplateName = templateName;
        auto* vehicle = static_cast<T*>(prototype.Clone());
        vehicle->mId = Objects().NextObjectId(true);
        vehicle->mPosition = at;
        vehicle->mOrientation = Quat();
        vehicle->mModel = kit != nullptr ? kit : LoadKit(VehicleKit(parts));
        vehicle->BindModel(0, 0);
        vehicle->ReadResources(nullptr);
        vehicle->Register();
        return vehicle;
    }

    // Heading h and, for the drive, a desired velocity of that speed at that angle off the nose.
    static void Aim(Actor& vehicle, float heading, float driveAngle, float speed, float desiredHeading)
    {
        vehicle.mOrientation = Quat::FromAxisAngle(Vector3(0, 0, 1), heading);
        vehicle.mInverseOrientation = vehicle.mOrientation.Conjugate();
        vehicle.mHeading = heading;
        vehicle.mDriveVector =
            Vector3(std::cos(heading + driveAngle) * speed, std::sin(heading + driveAngle) * speed, 0.0f);
        vehicle.mDesiredHeading = desiredHeading;
    }

    // Every live tread mark.
    std::vector<TreadMark*> Marks() { return Effects<TreadMark>("TreadMark"); }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Objects().Update(kFrame);
    }

    // The deck's span holds the rectangle min..max wherever the deck stands, and the bridge lookups
    // find it there.
    void LayDeck(Bridge& deck, const Vector2& min, const Vector2& max)
    {
        SpanOver(deck, min, max);
        mTerrain->AddBridge(&deck);
    }

    // Cleared by a fixture that wants a world without bridge templates.
    bool mBridgeTemplates = true;
    RecordingRouter* mRouter = nullptr;
};
