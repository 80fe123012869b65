// A headless battle for the body, collision, damage and vehicle tests: an object manager over a
// terrain given as a plane, an arbiter without a router, settings, sounds, seeded random numbers,
// the effect templates and a one-box model kit with parts and points.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CapturedLog.h"
#include "tests/simsupport/TestGame.h"
#include "core/GameSettings.h"
#include "core/LanguageManager.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "core/Random.h"
#include "objects/Actor.h"
#include "objects/ClassFactory.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "platform/SoundMixer.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "sound/TollamerSoundManager.h"
#include "tests/support/TestFolder.h"
#include "tools/KitFixtures.h"
#include "tools/KitWriter.h"
#include "tools/QuadrantFileWriter.h"
#include "units/Unit.h"
#include "effects/Gibs.h"
#include "effects/ImpactEffect.h"
#include "effects/Observer.h"
#include "effects/SmokeStack.h"
#include "tests/support/GroundShape.h"
#include "world/TerrainEngine.h"

// The game's sound manager over the headless device, where every sound asked for is a short
// silent buffer made in memory: the tests need no wave files, and each request makes a new
// instance so that the latest of a name is the one the code under test started.
class SilentSoundManager : public TollamerSoundManager {
public:
    Sound* Play(const char* name, uint32_t, bool want3D, bool, bool) override
    {
        if (name == nullptr || mDevice == nullptr)
            return nullptr;
        std::unique_ptr<Sound> sound;
        if (want3D)
            sound = std::make_unique<Sound3D>(mSwapAxes != 0);
        else
            sound = std::make_unique<Sound>();
        static const std::vector<uint8_t> silence(22050, 0);
        const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
        if (!sound->CreateFromMemory(silence.data(), int32_t(silence.size()), format, mDevice))
            return nullptr;
        sound->mName = name;
        mMade.emplace_back(std::move(sound));
        return mMade.back().get();
    }

    // The latest instance asked for under that name, or null.
    Sound* Latest(const char* name) const
    {
        for (auto it = mMade.rbegin(); it != mMade.rend(); ++it)
            if (std::string((*it)->mName.GetText()) == name)
                return it->get();
        return nullptr;
    }

    ~SilentSoundManager() override
    {
        Shutdown(); // the voices go before the buffers they play
        mMade.clear();
    }

private:
    std::vector<std::unique_ptr<Sound>> mMade;
};

inline LRESULT PhysicsWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// A platoon that keeps every message it is sent.
class RecordingUnit : public Unit {
public:
    struct Message {
        int32_t mSymbol;
        MessageArg mA;
        MessageArg mB;
    };
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override
    {
        mMessages.push_back({symbol, a, b});
        return Unit::SetProperty(symbol, a, b);
    }
    std::vector<Message> mMessages;
};

// Keeps every message of the symbols it watches, then handles it as its class does.
template <typename Base>
class Watched : public Base {
public:
    struct Message {
        int32_t mSymbol;
        MessageArg mA;
        MessageArg mB;
    };
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override
    {
        mMessages.push_back({symbol, a, b});
        return Base::SetProperty(symbol, a, b);
    }
    GameObject* Clone() const override { return new Watched(*this); }
    // The messages of one symbol.
    std::vector<Message> Of(int32_t symbol) const
    {
        std::vector<Message> found;
        for (const Message& message : mMessages)
            if (message.mSymbol == symbol)
                found.push_back(message);
        return found;
    }
    std::vector<Message> mMessages;
};

// The object's binary record; a refused write fails the test.
inline std::string RecordOf(const GameObject& object)
{
    std::ostringstream out;
    EXPECT_TRUE(object.WriteBinary(out));
    return out.str();
}

class PhysicsWorld : public ::testing::Test {
protected:
    static constexpr uint32_t kSeed = 12345;

    void SetUp() override
    {
        namespace fs = std::filesystem;
        mFolder = testsupport::FreshTestFolder("physics");
        mOldExtent = WorldExtent;
        mOldFlags = gTestGame.mFlags;
        mOldState = gTestGame.mState;
        WorldExtent = 65536;
        gTestGame.mFlags |= TestGame::kFlagDebug64;
        gTestGame.mSettings = std::make_unique<GameSettings>(mFolder.c_str());
        gTestGame.mLanguageManager = std::make_unique<LanguageManager>();
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
        platform::UseManualClock(true);
        WNDCLASSEXA windowClass;
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = PhysicsWindowProc;
        windowClass.lpszClassName = "PhysicsTest";
        RegisterClassExA(&windowClass);
        mWindow = CreateWindowExA(0, "PhysicsTest", "physics", 0, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(mWindow, nullptr);
        auto sounds = std::make_unique<SilentSoundManager>();
        ASSERT_TRUE(sounds->Initialize(mWindow, true, 613, 0));
        mSounds = sounds.get();
        gTestGame.mSoundManager = std::move(sounds);
        gTestGame.mBattle.mRandom = std::make_unique<LaggedFibonacciRandom>(kSeed);
        gTestGame.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        gTestGame.mBattle.mRulesEngine->mGameType = RulesEngine::kSinglePlayer;
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        // Bare: the ground is the plane of its bare ground, with one surface class everywhere.
        auto terrain = std::make_unique<TerrainEngine>();
        mTerrain = terrain.get();
        gTestGame.mBattle.mTerrain = std::move(terrain);
        mObserver = std::make_unique<Observer>();
        gTestGame.mBattle.mObserver = mObserver.get();
        gTestGame.mBattle.mArbiter = std::make_unique<Arbiter>();
        for (const char* name : {"Gibs", "SmokeStack", "ImpactEffect"}) {
            GameObject* effect = CreateObjectByClassName(name);
            effect->mTemplateName = name;
            Objects().AddTemplate(std::unique_ptr<GameObject>(effect));
        }
    }

    void TearDown() override
    {
        gTestGame.mBattle.mArbiter.reset();
        gTestGame.mBattle.mObjectManager.reset();
        mObserver.reset();
        gTestGame.mBattle.mTerrain.reset();
        gTestGame.mBattle.mRulesEngine.reset();
        gTestGame.mBattle.mRandom.reset();
        gTestGame.mSoundManager.reset();
        mSounds = nullptr;
        platform::UseManualClock(false);
        platform::ResetWindowSystem();
        gTestGame.mLanguageManager.reset();
        gTestGame.mSettings.reset();
        gTestGame.mFlags = mOldFlags;
        gTestGame.mState = mOldState;
        gTestGame.mViewMode = 0;
        WorldExtent = mOldExtent;
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    ObjectManager& Objects() { return *gTestGame.mBattle.mObjectManager; }
    // The application in its mission state, where engine sounds play; undone at tear-down.
    static void EnterMission() { gTestGame.mState = TestGame::kStateGame; }
    RulesEngine& Rules() { return *gTestGame.mBattle.mRulesEngine; }

    // A force in its slot, without reading commanders.
    Force& AddForce(int index, int32_t faction, int32_t team)
    {
        auto force = std::make_unique<Force>("Force", index, false);
        force->SetIndex(index);
        force->mFaction = faction;
        force->mTeam = team;
        Rules().mForces[size_t(index)] = std::move(force);
        return *Rules().GetForce(index);
    }

    // A one-box kit: the root part "Hull" of that size standing on z = 0, its flat child "Turret"
    // (too flat to widen the box) with the point "Muzzle Tip", and "Radar Dish" when asked for.
    static kitwriter::Kit BoxKit(kitwriter::Vec3 size, bool radar = false)
    {
        kitwriter::Kit kit;
        kit.materials.push_back(kitwriter::Material());
        kitwriter::Mesh hull = kitwriter::BoxMesh("Hull", {0, 0, size[2] * 0.5f}, size, 1, 1);
        hull.points.push_back(kitwriter::Point{0, "Turret", {0, 0, size[2]}, kitwriter::kIdentity});
        kitwriter::Mesh turret = kitwriter::BoxMesh("Turret", {0, 0, 0.1f}, {1, 1, 0.2f}, 1, 1);
        turret.points.push_back(kitwriter::Point{0, "Muzzle Tip", {1.5f, 0, 0.25f}, kitwriter::kIdentity});
        kit.meshes = {hull, turret};
        kit.hierarchy = {{"Hull", "*"}, {"Turret", "Hull"}};
        if (radar) {
            hull.points.push_back(kitwriter::Point{0, "Radar Dish", {-1, 0, size[2]}, kitwriter::kIdentity});
            kit.meshes = {hull, turret, kitwriter::BoxMesh("Radar Dish", {0, 0, 0.1f}, {1, 1, 0.2f}, 1, 1)};
            kit.hierarchy.push_back({"Radar Dish", "Hull"});
        }
        return kit;
    }

    // The kit in every variant the bodies ask for (intact, damaged, destroyed at detail 0).
    ModelKit* LoadKit(const kitwriter::Kit& description)
    {
        auto kit = std::make_unique<ModelKit>();
        const std::vector<uint8_t> bytes = kitwriter::Write(description);
        // The meshes are kept by file name: each kit gets its own.
        const std::string path = "Models\\box" + std::to_string(mKitStore.size()) + ".kit";
        for (int damage = 0; damage < 3; ++damage) {
            std::istringstream in(std::string(bytes.begin(), bytes.end()));
            EXPECT_TRUE(mKits.LoadKitStream(*kit, in, path.c_str(), 0, damage));
        }
        mKitStore.push_back(std::move(kit));
        return mKitStore.back().get();
    }

    // A kit of its own for each damage state (intact, damaged, destroyed) at detail 0.
    ModelKit* LoadKits(const std::array<kitwriter::Kit, 3>& byDamage)
    {
        auto kit = std::make_unique<ModelKit>();
        for (int damage = 0; damage < 3; ++damage) {
            const std::vector<uint8_t> bytes = kitwriter::Write(byDamage[size_t(damage)]);
            // The meshes are kept by file name: each kit and state gets its own.
            const std::string path =
                "Models\\box" + std::to_string(mKitStore.size()) + "_" + std::to_string(damage) + ".kit";
            std::istringstream in(std::string(bytes.begin(), bytes.end()));
            EXPECT_TRUE(mKits.LoadKitStream(*kit, in, path.c_str(), 0, damage));
        }
        mKitStore.push_back(std::move(kit));
        return mKitStore.back().get();
    }

    // A registered body of class T at the place, bound to a box of that size; flags other than 0
    // replace its collision flags before it registers.
    template <typename T>
    T* Place(const Vector3& position, kitwriter::Vec3 size = {4, 2, 1}, uint32_t flags = 0)
    {
        T* body = new T;
        body->mId = Objects().NextObjectId(true);
        if (flags != 0)
            body->mCollisionFlags = flags;
        body->mPosition = position;
        body->mOrientation = Quat();
        body->mModel = LoadKit(BoxKit(size, (body->mKindBits & kKindActor) != 0));
        body->BindModel(0, 0);
        body->Register();
        return body;
    }

    // A map of 3 by 3 quadrants, open everywhere, its ground at base but for a ridge across x of that
    // height, falling away to either side over halfWidth from its crest at x = crest.
    static quadrantwriter::Options Ridge(float crest, float halfWidth, float height, float base)
    {
        quadrantwriter::Options options;
        options.heights = [=](int column, int) {
            const float x = float(column) * 16.0f;
            const float ridge = std::max(0.0f, height - std::fabs(x - crest) * height / halfWidth);
            return uint8_t(std::lround((base + ridge) * 0.5f));
        };
        options.air = options.land = quadrantwriter::RegionWithHoles(3072, 10, {});
        return options;
    }

    // The terrain read from a quadrant file of those options, written into the test's folder under
    // the name: hills and holes where the bare plane has none.
    bool LoadQuadrants(const quadrantwriter::Options& options, const std::string& name)
    {
        namespace fs = std::filesystem;
        fs::create_directories(mFolder / "terrain");
        if (!quadrantwriter::WriteFile((mFolder / "terrain" / name).string(), quadrantwriter::Write(options)))
            return false;
        const fs::path old = fs::current_path();
        fs::current_path(mFolder);
        const bool loaded = mTerrain->Load((".\\terrain\\" + name).c_str(), {}, 0, 0);
        fs::current_path(old);
        return loaded;
    }

    // Every live object of a template name, in registry order.
    template <typename T>
    std::vector<T*> Effects(const char* templateName)
    {
        std::vector<T*> found;
        Objects().GetObjectRegistry().ForEach([&](GameObject* object) {
            if (object->mTemplateName == templateName)
                if (auto* effect = dynamic_cast<T*>(object))
                    found.push_back(effect);
        });
        return found;
    }

    Sound* Played(const char* name) { return mSounds->Latest(name); }

    std::filesystem::path mFolder;
    TerrainEngine* mTerrain = nullptr;
    // The camera stays out of the object manager here.
    std::unique_ptr<Observer> mObserver;
    SilentSoundManager* mSounds = nullptr;
    HWND mWindow = nullptr;
    ModelKitManager mKits;
    std::vector<std::unique_ptr<ModelKit>> mKitStore;
    CapturedLog mLog;
    uint32_t mOldExtent = 0;
    uint32_t mOldFlags = 0;
    int32_t mOldState = 0;
};
