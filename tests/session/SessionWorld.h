// A headless session for one test: rules engine, object manager, observer, settings and paths in a
// private folder, and an arbiter whose router records what it sends and then delivers it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/simsupport/TestGame.h"
#include "core/DebugLog.h"
#include "core/GameSettings.h"
#include "core/LanguageManager.h"
#include "core/PathManager.h"
#include "effects/Observer.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "sound/TollamerSoundManager.h"
#include "tests/session/RecordingRouter.h"
#include "tests/support/TestFolder.h"
#include "units/Unit.h"

// A platoon whose vehicles join and leave by the set-up messages, as the platoon code will do it.
class SetupPlatoon : public Unit {
public:
    // Handles the pending-vehicle message by creating the named template for this platoon's owner
    // and putting its id in the first free slot. It needs a text in the second argument and a live
    // object manager; otherwise the message goes on to Unit like any other symbol.
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override
    {
        const String* name = b.GetString();
        ObjectManager* objects = gTestGame.mBattle.mObjectManager.get();
        if (symbol == PlatoonSymbol::kAddPending && name != nullptr && objects != nullptr) {
            for (ObjectId& member : mVehicles)
                if (member == kNoObjectId) {
                    GameObject* vehicle = objects->CreateFromTemplate(objects->FindTemplate(*name), mOwner, nullptr,
                                                                      objects->NextObjectId(true));
                    // When creation fails the slot stays free, and the search still ends here, so
                    // one message makes at most one attempt.
                    if (vehicle != nullptr)
                        member = vehicle->mId;
                    break;
                }
            // The message counts as handled even if no slot was free or no vehicle was made.
            return 1;
        }
        return Unit::SetProperty(symbol, a, b);
    }
};

class SessionWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        mFolder = testsupport::FreshTestFolder("session");
        fs::create_directories(mFolder / "scenarios");
        // The callback holds this fixture's address, so TearDown has to clear it before the
        // fixture is gone.
        gDebugLog.SetCallback([this](const char* line) { mLog.emplace_back(line); });
        gTestGame.mPathManager = std::make_unique<PathManager>();
        gTestGame.mPathManager->SetFolders(mFolder.c_str());
        gTestGame.mSettings = std::make_unique<GameSettings>(mFolder.c_str());
        gTestGame.mLanguageManager = std::make_unique<LanguageManager>();
        gTestGame.mSoundManager = std::make_unique<TollamerSoundManager>();
        gTestGame.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        mObserver = std::make_unique<Observer>();
        gTestGame.mBattle.mObserver = mObserver.get();
        gTestGame.mBattle.mArbiter = std::make_unique<Arbiter>();
        auto router = std::make_unique<RecordingRouter>();
        // The plain pointer is taken before the move hands the router to the arbiter. It is valid
        // until TearDown resets the arbiter.
        mRouter = router.get();
        gTestGame.mBattle.mArbiter->SetRouter(std::move(router));
    }

    void TearDown() override
    {
        // Teardown runs against the order of SetUp, so the arbiter goes while the manager, rules
        // and settings it may use still exist. The log callback is cleared late, so lines written
        // during teardown still have somewhere to go.
        gTestGame.mBattle.mArbiter.reset();
        mObserver.reset();
        gTestGame.mBattle.mObjectManager.reset();
        gTestGame.mBattle.mRulesEngine.reset();
        gTestGame.mSoundManager.reset();
        gTestGame.mLanguageManager.reset();
        gTestGame.mSettings.reset();
        gTestGame.mPathManager.reset();
        gDebugLog.SetCallback(nullptr);
        // With an error code remove_all reports a failed removal instead of throwing, so leftover
        // files do not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    RulesEngine& Rules() { return *gTestGame.mBattle.mRulesEngine; }
    ObjectManager& Objects() { return *gTestGame.mBattle.mObjectManager; }

    // A force in its slot, without reading commanders.
    Force& AddForce(int index, int32_t faction, int32_t team, bool computerControlled = false)
    {
        // Puts the new force in the slot of its index, replacing one already there. The index must
        // lie within the rules engine's slots.
        auto force = std::make_unique<Force>("Force", index, computerControlled);
        force->SetIndex(index);
        force->mFaction = faction;
        force->mTeam = team;
        Rules().mForces[size_t(index)] = std::move(force);
        // The count follows the highest index, not the number of filled slots: adding force 3
        // alone gives 3, and adding 1 afterwards leaves it at 3.
        Rules().mForceCount = std::max(Rules().mForceCount, index);
        return *Rules().GetForce(index);
    }

    // A registered platoon of the owner with `live` live and `dead` destroyed vehicles, entered in
    // its force's list when the force exists.
    template <typename PlatoonClass = Unit>
    PlatoonClass* AddPlatoon(int owner, int live, int dead = 0)
    {
        // The sum of live and dead must fit the platoon's vehicle slots, as nothing here checks
        // it.
        auto* platoon = new PlatoonClass;
        platoon->mId = Objects().NextObjectId(false);
        platoon->mOwner = owner;
        platoon->Register();
        for (int i = 0; i < live + dead; ++i) {
            auto* vehicle = new Actor;
            vehicle->mId = Objects().NextObjectId(false);
            vehicle->mOwner = owner;
            // Live vehicles fill the first slots: with 2 live and 1 dead, slots 0 and 1 are active
            // and slot 2 is not.
            vehicle->mActive = i < live;
            vehicle->Register();
            platoon->mVehicles[size_t(i)] = vehicle->mId;
        }
        // Call AddForce first when the force should list the platoon; without a force the platoon
        // is merely registered.
        if (Force* force = Rules().GetForce(owner))
            force->AddPlatoon(platoon->mId);
        return platoon;
    }

    // Searches each line gathered since SetUp for the part, so a match may come from an earlier
    // step of the test.
    bool Logged(const std::string& part) const
    {
        for (const std::string& line : mLog)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    static void WriteFile(const std::filesystem::path& path, const std::string& bytes)
    {
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the file can be read as
        // soon as the call returns.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::filesystem::path mFolder;
    std::vector<std::string> mLog;
    RecordingRouter* mRouter = nullptr;
    // The camera stays out of the object manager here.
    std::unique_ptr<Observer> mObserver;
};
