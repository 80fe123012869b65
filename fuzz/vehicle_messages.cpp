// Sends the vehicles of a small world the messages the bytes spell: each message names a vehicle,
// a symbol and two typed arguments; now and then the world steps. No vehicle or munition may end
// anywhere that is not a finite point. Values that are not finite go only to the symbols that
// check them: the classes' own, and the base classes' placing, motion and goal messages, which
// refuse them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "app/GameApp.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "core/DebugLog.h"
#include "effects/Explosion.h"
#include "effects/Gibs.h"
#include "effects/MissileTrail.h"
#include "effects/TreadMark.h"
#include "objects/Bridge.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/Weapon.h"
#include "session/Arbiter.h"
#include "session/Router.h"
#include "session/RulesEngine.h"
#include "tools/KitFixtures.h"
#include "tools/KitWriter.h"
#include "vehicles/Bomb.h"
#include "vehicles/Bridgelayer.h"
#include "vehicles/CAS.h"
#include "vehicles/FixedWing.h"
#include "vehicles/Missile.h"
#include "vehicles/Projectile.h"
#include "vehicles/RotaryWing.h"
#include "vehicles/Tracked.h"
#include "mapobjects/Swamp.h"
#include "vehicles/Wheeled.h"
#include "world/TerrainEngine.h"

namespace {

// Sloped ground whose strip x 1200 to 1300 is of the deck's ground kind: a swamp whose surface
// lies below the slope.
std::unique_ptr<TerrainEngine> FuzzTerrain(std::unique_ptr<Swamp>& strip)
{
    auto terrain = std::make_unique<TerrainEngine>();
    terrain->SetBareGround({.slopeX = 0.05f});
    strip = std::make_unique<Swamp>();
    for (const Vector2& corner : {Vector2(1200.0f, -1.0e6f), Vector2(1300.0f, -1.0e6f), Vector2(1300.0f, 1.0e6f),
                                  Vector2(1200.0f, 1.0e6f), Vector2(1200.0f, -1.0e6f)})
        strip->mOutline.AddPoint(corner);
    terrain->AddSwamp(strip.get());
    return terrain;
}

// The byte reader: past the end every read is zero.
struct Bytes {
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;

    bool More() const { return mAt < mSize; }
    uint8_t U8() { return mAt < mSize ? mData[mAt++] : 0; }
    uint32_t U32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(U8()) << (8 * i);
        return value;
    }
    float F32()
    {
        const uint32_t word = U32();
        float value = 0.0f;
        std::memcpy(&value, &word, 4);
        return std::isfinite(value) || mNonFinite ? value : 0.0f;
    }
    bool mNonFinite = true;
};

// Position, orientation, velocities, scale, heading, lift, goal, drive, manual stop, strike
// request and bomb release, laying, pick-up, animation; for the munitions also the values,
// launcher and targets.
bool ReadsItself(int32_t symbol, bool munition)
{
    for (int32_t own :
         {ObjectSymbol::kPosition, ObjectSymbol::kPositionAlt, ObjectSymbol::kOrientation, ObjectSymbol::kWorldVelocity,
          ObjectSymbol::kBodyVelocity, ObjectSymbol::kAngularVelocity, ObjectSymbol::kScale,
          VehicleSymbol::kDesiredHeading, VehicleSymbol::kLift, VehicleSymbol::kGoal, VehicleSymbol::kDrive,
          VehicleSymbol::kManualStop, AircraftSymbol::kRequest, AircraftSymbol::kReleaseBomb, BridgelayerSymbol::kLay,
          BridgelayerSymbol::kPickUp, BridgelayerSymbol::kAnimate})
        if (symbol == own)
            return true;
    if (munition)
        for (int32_t own : {RoundSymbol::kValues, RoundSymbol::kShooter, RoundSymbol::kTargetObject,
                            RoundSymbol::kTargetGround, RoundSymbol::kClearTarget})
            if (symbol == own)
                return true;
    return false;
}

struct VehicleWorld {
    std::vector<ObjectId> mIds;
    ModelKitManager mKits;
    std::vector<std::unique_ptr<ModelKit>> mKitStore;
    std::unique_ptr<Swamp> mStrip;

    // The kit bytes are made once per set of parts; each world loads its own kit from them.
    static std::vector<uint8_t> KitBytes(const std::vector<std::string>& parts)
    {
        kitwriter::Kit kit;
        kit.materials.push_back(kitwriter::Material());
        kitwriter::Mesh hull = kitwriter::BoxMesh("Hull", {0, 0, 2.5f}, {20, 10, 5}, 1, 1);
        for (const char* name :
             {"Dirt Point Back Left", "Dirt Point Back Right", "Front Left Wheel", "Front Right Wheel"})
            hull.points.push_back(kitwriter::Point{
                0, name, {-6, std::strstr(name, "Left") != nullptr ? 4.0f : -4.0f, 0}, kitwriter::kIdentity});
        std::vector<kitwriter::Mesh> children;
        for (const std::string& name : parts) {
            hull.points.push_back(kitwriter::Point{0, name, {0, 0, 5}, kitwriter::kIdentity});
            children.push_back(kitwriter::BoxMesh(name, {0, 0, 0.1f}, {1, 1, 0.2f}, 1, 1));
            kit.hierarchy.push_back({name, "Hull"});
        }
        kit.meshes = {hull};
        kit.meshes.insert(kit.meshes.end(), children.begin(), children.end());
        kit.hierarchy.insert(kit.hierarchy.begin(), {"Hull", "*"});
        return kitwriter::Write(kit);
    }

    ModelKit* Kit(const std::vector<std::string>& parts)
    {
        static std::map<std::vector<std::string>, std::vector<uint8_t>> made;
        auto found = made.find(parts);
        if (found == made.end())
            found = made.emplace(parts, KitBytes(parts)).first;
        const std::vector<uint8_t>& bytes = found->second;
        auto model = std::make_unique<ModelKit>();
        const std::string path = "Models\\fuzz" + std::to_string(mKitStore.size()) + ".kit";
        for (int damage = 0; damage < 3; ++damage) {
            std::istringstream in(std::string(bytes.begin(), bytes.end()));
            mKits.LoadKitStream(*model, in, path.c_str(), 0, damage);
        }
        mKitStore.push_back(std::move(model));
        return mKitStore.back().get();
    }

    template <typename T>
    void AddEffect(const char* name)
    {
        auto effect = std::make_unique<T>();
        effect->mTemplateName = name;
        gGameApp.mBattle.mObjectManager->AddTemplate(std::move(effect));
    }

    // A munition in flight over the vehicles; the round waits for its target.
    template <typename T>
    void AddMunition(const Vector3& at)
    {
        auto* munition = new T;
        munition->mId = gGameApp.mBattle.mObjectManager->NextObjectId(true);
        munition->mPosition = at;
        if constexpr (std::is_base_of_v<PhysicalObject, T>) {
            munition->mModel = Kit({});
            munition->BindModel(0, 0);
            munition->mAirborne = true;
        }
        munition->Register();
        mIds.push_back(munition->mId);
    }

    template <typename T>
    void Add(const char* templateName, const Vector3& at, const std::vector<std::string>& parts)
    {
        T prototype;
        prototype.mTemplateName = templateName;
        auto* vehicle = static_cast<T*>(prototype.Clone());
        vehicle->mId = gGameApp.mBattle.mObjectManager->NextObjectId(true);
        vehicle->mPosition = at;
        vehicle->mModel = Kit(parts);
        vehicle->BindModel(0, 0);
        vehicle->ReadResources(nullptr);
        vehicle->Register();
        mIds.push_back(vehicle->mId);
    }

    VehicleWorld()
    {
        // A map for the strikes to enter and leave.
        WorldExtent = 4096;
        gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        gGameApp.mBattle.mRulesEngine->mGameType = RulesEngine::kSinglePlayer;
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        gGameApp.mBattle.mTerrain = FuzzTerrain(mStrip);
        gGameApp.mBattle.mArbiter = std::make_unique<Arbiter>();
        gGameApp.mBattle.mArbiter->SetRouter(std::make_unique<Router>());
        ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
        auto mark = std::make_unique<TreadMark>();
        mark->mTemplateName = "TreadMark";
        objects.AddTemplate(std::move(mark));
        for (const char* name : {"MTU72Bridge", "WolverineBridge"}) {
            auto bridge = std::make_unique<Bridge>();
            bridge->mTemplateName = name;
            bridge->mGameName = name;
            objects.AddTemplate(std::move(bridge));
        }
        // One row per vehicle class.
        Add<Tracked>("M1", Vector3(1000, 1000, 0), {});
        Add<Wheeled>("HMMWV", Vector3(1100, 1000, 0), {"Front Left Wheel", "Back Right Wheel"});
        Add<Bridgelayer>("MTU-72", Vector3(1000, 1100, 0), {"Bridge1", "Bridge2 Back", "Bridge2 Front", "Jack"});
        Add<Bridgelayer>("Wolverine", Vector3(1100, 1100, 0),
                         {"Bridge1", "Bridge2", "Jack", "Scoop Front", "Back Jack"});
        Add<RotaryWing>("UH-60", Vector3(1050, 1050, 80), {"Main Rotor Blade", "Tail Rotor Blade"});
        Add<FixedWing>("A-10", Vector3(1150, 1050, 120), {});
        // An air strike that can fly two sorties of that aircraft, dropping bombs.
        auto plane = std::make_unique<FixedWing>();
        plane->mTemplateName = "A-10";
        plane->mModel = Kit({});
        plane->BindModel(0, 0);
        plane->mBaseMaxSpeed = plane->mMaxSpeed = 200.0f;
        objects.AddTemplate(std::move(plane));
        auto bomb = std::make_unique<Bomb>();
        bomb->mTemplateName = "Bomb";
        objects.AddTemplate(std::move(bomb));
        auto* strike = new CAS;
        strike->mId = objects.NextObjectId(true);
        strike->mPosition = Vector3(100, 1000, 0);
        strike->SetAircraftNames("A-10", "A-10");
        strike->SetSortiesLeft(2);
        strike->Register();
        mIds.push_back(strike->mId);
        mVehicles = mIds.size();
        AddEffect<Gibs>("Gibs");
        AddEffect<Explosion>("Explosion");
        AddEffect<MissileTrail>("MissileTrail");
        // A heavy gun that rounds may name as their weapon.
        auto* gun = new Weapon;
        gun->mId = objects.NextObjectId(true);
        gun->mGameName = "155mm_Gun";
        gun->Register();
        AddMunition<Projectile>(Vector3(1000, 1050, 0));
        AddMunition<Bomb>(Vector3(1050, 1000, 300));
        AddMunition<Missile>(Vector3(1100, 1050, 200));
    }

    // The vehicles come first in mIds, the munitions after them.
    size_t mVehicles = 0;

    ~VehicleWorld()
    {
        WorldExtent = 0;
        gGameApp.mBattle.mArbiter.reset();
        gGameApp.mBattle.mObjectManager.reset();
        gGameApp.mBattle.mTerrain.reset();
        gGameApp.mBattle.mRulesEngine.reset();
    }

    MessageArg Arg(Bytes& bytes) const
    {
        MessageArg arg;
        switch (bytes.U8() % 9) {
        case 0: break;
        case 1: arg.SetInt(int32_t(bytes.U32())); break;
        case 2: arg.SetUnsigned(bytes.U32()); break;
        case 3: arg.SetFloat(bytes.F32()); break;
        case 4: {
            const float x = bytes.F32();
            arg.SetVector2(Vector2(x, bytes.F32()));
            break;
        }
        case 5: {
            const float x = bytes.F32();
            const float y = bytes.F32();
            arg.SetVector3(Vector3(x, y, bytes.F32()));
            break;
        }
        case 6: {
            const float x = bytes.F32();
            const float y = bytes.F32();
            const float z = bytes.F32();
            arg.SetQuat(Quat(x, y, z, bytes.F32()));
            break;
        }
        case 7: {
            std::string text;
            for (int n = bytes.U8() % 16; n > 0; --n)
                text.push_back(char(bytes.U8()));
            arg.SetString(text.c_str());
            break;
        }
        default: {
            // An id of the world: a vehicle, a bridge it laid, a mark.
            const uint8_t pick = bytes.U8();
            std::vector<ObjectId> ids = mIds;
            gGameApp.mBattle.mObjectManager->GetObjectRegistry().ForEach(
                [&ids](GameObject* object) { ids.push_back(object->mId); });
            arg.SetUnsigned(ids[pick % ids.size()]);
            break;
        }
        }
        return arg;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    VehicleWorld world;
    Bytes bytes{data, size};
    ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
    for (int message = 0; message < 64 && bytes.More(); ++message) {
        const uint8_t head = bytes.U8();
        // The symbol byte's high bit sends the message to a munition instead of a vehicle.
        const uint8_t symbolByte = bytes.U8();
        const int32_t symbol = int32_t(symbolByte % 128);
        const bool munition = symbolByte >= 128;
        const size_t munitions = world.mIds.size() - world.mVehicles;
        const size_t pick = munition ? world.mVehicles + head % munitions : head % world.mVehicles;
        bytes.mNonFinite = ReadsItself(symbol, munition);
        const MessageArg a = world.Arg(bytes);
        const MessageArg b = world.Arg(bytes);
        if (GameObject* receiver = objects.FindObject(world.mIds[pick]))
            receiver->SetProperty(symbol, a, b);
        // The high bit steps the world a few frames.
        for (int frame = 0; frame < (head >> 6); ++frame)
            objects.Update(1.0f / 30.0f);
        for (ObjectId id : world.mIds)
            if (const GameObject* vehicle = objects.FindObject(id)) {
                const Vector3& p = vehicle->mPosition;
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                    __builtin_trap();
            }
    }
    return 0;
}
