// A headless battle for the platoon tests: the physics fixture with a recording router, a driven
// game clock, a sound manager that keeps the voices asked for, and two forces (the local player's
// force 0 of faction 1, and force 1 of faction 2).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../objects/PhysicsWorld.h"
#include "../session/RecordingRouter.h"
#include "core/Clock.h"
#include "objects/Bridge.h"
#include "objects/Minefield.h"
#include "units/PlatoonController.h"
#include "units/Unit.h"
#include "vehicles/RotaryWing.h"
#include "vehicles/Tracked.h"

// Keeps the name of every sound asked for, without its folder.
class VoiceRecorder : public SilentSoundManager {
public:
    Sound* Play(const char* name, uint32_t flags, bool want3D, bool streaming, bool lazy) override
    {
        if (name != nullptr) {
            const std::string text(name);
            const size_t slash = text.rfind('\\');
            mPlayed.push_back(slash == std::string::npos ? text : text.substr(slash + 1));
        }
        return SilentSoundManager::Play(name, flags, want3D, streaming, lazy);
    }
    std::vector<std::string> mPlayed;
};

using WatchedUnit = Watched<Unit>;

class PlatoonWorld : public PhysicsWorld {
public:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        auto voices = std::make_unique<VoiceRecorder>();
        ASSERT_TRUE(voices->Initialize(mWindow, true, 613, 0));
        mVoices = voices.get();
        mSounds = voices.get();
        gTestGame.mSoundManager = std::move(voices);
        auto router = std::make_unique<RecordingRouter>();
        mRouter = router.get();
        gTestGame.mBattle.mArbiter->SetRouter(std::move(router));
        gTestGame.mBattle.mClock = std::make_unique<Clock>();
        AddForce(0, 1, 0);
        AddForce(1, 2, 1);
        Rules().mLocalForce = 0;
    }

    void TearDown() override
    {
        gTestGame.mBattle.mClock.reset();
        PhysicsWorld::TearDown();
    }

    // A registered platoon of the force; with a controller when asked (message 12).
    WatchedUnit* Platoon(int32_t owner = 0, const Vector3& position = Vector3(1000, 1000, 0), bool controller = true)
    {
        auto* platoon = new WatchedUnit;
        platoon->mId = Objects().NextObjectId(true);
        platoon->mOwner = owner;
        platoon->mPosition = position;
        platoon->Register();
        if (controller)
            platoon->SetProperty(PlatoonSymbol::kCreateController, MessageArg(), MessageArg());
        return platoon;
    }

    template <typename T = Tracked>
    T* Vehicle(const Vector3& position, int32_t owner = 0)
    {
        T* vehicle = Place<T>(position);
        vehicle->mOwner = owner;
        return vehicle;
    }

    // A registered object of the class at the place, without a model.
    template <typename T>
    T* Plain(const Vector3& position, int32_t owner = 0)
    {
        T* object = new T;
        object->mId = Objects().NextObjectId(true);
        object->mOwner = owner;
        object->mPosition = position;
        object->Register();
        return object;
    }

    // A platoon with n tanks joined in slot order.
    WatchedUnit* PlatoonOf(int n, int32_t owner = 0, const Vector3& position = Vector3(1000, 1000, 0))
    {
        WatchedUnit* platoon = Platoon(owner, position);
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(platoon->AddVehicle(Vehicle(position + Vector3(float(10 * i), 0, 0), owner)->mId));
        platoon->mMessages.clear();
        return platoon;
    }

    static PlatoonController& Controller(Unit& platoon) { return *platoon.GetController(); }

    void SetTime(float seconds) { gTestGame.mBattle.mClock->SetGameTime(seconds); }

    // Where the i-th case of a table plays, 5000 from every other and well inside the map.
    static Vector3 CasePlace(size_t i)
    {
        return Vector3(1000.0f + 5000.0f * float(i % 10), 1000.0f + 5000.0f * float(i / 10), 0.0f);
    }

    static MessageArg Point3(const Vector3& v)
    {
        MessageArg arg;
        arg.SetVector3(v);
        return arg;
    }
    static MessageArg Point2(const Vector2& v)
    {
        MessageArg arg;
        arg.SetVector2(v);
        return arg;
    }
    static MessageArg Float(float value)
    {
        MessageArg arg;
        arg.SetFloat(value);
        return arg;
    }
    static MessageArg Id(ObjectId id) { return MessageArg(uint32_t(id)); }

    VoiceRecorder* mVoices = nullptr;
    RecordingRouter* mRouter = nullptr;
};
