#include "battle/Battle.h"

#include "common/renderer/ModelKitManager.h"
#include "core/Clock.h"
#include "core/GameSettings.h"
#include "core/LanguageManager.h"
#include "core/PathManager.h"
#include "core/Random.h"
#include "core/String.h"
#include "multiplayer/NetworkNode.h"
#include "objects/ObjectManager.h"
#include "session/Arbiter.h"
#include "world/GameServices.h"
#include "session/MissionFlow.h"
#include "session/RulesEngine.h"
#include "sound/TollamerSoundManager.h"
#include "world/TerrainEngine.h"

namespace {

// The parts of a program that has installed no table of its own: never made. Declared so that
// they would go in the order a battle drops its parts, after the program's own.
std::unique_ptr<GameSettings> sSettings;
std::unique_ptr<PathManager> sPaths;
std::unique_ptr<LanguageManager> sLanguages;
std::unique_ptr<ModelKitManager> sModelKits;
std::unique_ptr<TollamerSoundManager> sSounds;
constexpr float kUnitScale = 1.0f;
constexpr int32_t kNoState = 0;
constexpr uint32_t kNoFlags = 0;
constexpr uint8_t kActive = 0;

MessageList* NoReportLines()
{
    return nullptr;
}

// A program without a mission flow: no mission loads, and the other steps do nothing.
class NoMissionFlow final : public MissionFlow {
public:
    bool LoadMission(const char*) override { return false; }
    bool LoadMissionObjects(const char*) override { return false; }
    bool LoadMissionTerrain(const char*) override { return false; }
    void UnloadMission() override {}
    void LoadGameInterface() override {}
    void LoadEffectTextures() override {}
    void EnterBattle() override {}
    void EndMission() override {}
    void EndDemo() override {}
    void SetLoading(bool) override {}
    const String& MiscText(int) const override
    {
        static const String empty;
        return empty;
    }
    void SetPendingInputAction(int32_t) override {}
    void ExecuteInputCommand(int32_t) override {}
};

constinit NoMissionFlow sNoMissionFlow;

// The battle of a program that runs none: no part is ever made in it.
Battle sNoBattle;

constexpr GameServices MakeUnmadeGameServices()
{
    return GameServices{
        .battle = &sNoBattle,
        .settings = &sSettings,
        .paths = &sPaths,
        .languages = &sLanguages,
        .modelKits = &sModelKits,
        .sounds = &sSounds,
        .accelerationScale = &kUnitScale,
        .speedScale = &kUnitScale,
        .state = &kNoState,
        .viewMode = &kNoState,
        .flags = &kNoFlags,
        .deactivated = &kActive,
        .reportLines = NoReportLines,
        .missionFlow = &sNoMissionFlow,
    };
}

} // namespace

constinit GameServices gGameServices = MakeUnmadeGameServices();

GameServices UnmadeGameServices()
{
    return MakeUnmadeGameServices();
}

BattleParts::BattleParts() = default;
BattleParts::BattleParts(BattleParts&&) noexcept = default;
BattleParts& BattleParts::operator=(BattleParts&&) noexcept = default;
BattleParts::~BattleParts() = default;

Battle::Battle() = default;
Battle::Battle(Battle&&) noexcept = default;

Battle& Battle::operator=(Battle&& other) noexcept
{
    if (this == &other)
        return *this;
    Drop();
    mTerrain = std::move(other.mTerrain);
    mObserver = other.mObserver;
    other.mObserver = nullptr;
    mClock = std::move(other.mClock);
    mObjectManager = std::move(other.mObjectManager);
    mArbiter = std::move(other.mArbiter);
    mRulesEngine = std::move(other.mRulesEngine);
    mNetworkNode = std::move(other.mNetworkNode);
    mRandom = std::move(other.mRandom);
    return *this;
}

Battle::~Battle()
{
    Drop();
}

// The parts go in the order the application has always dropped them in: the objects (and with
// them the viewpoint) before the terrain, the arbiter before the rules, the network node last.
void Battle::Drop()
{
    mObserver = nullptr;
    mObjectManager.reset();
    mTerrain.reset();
    mArbiter.reset();
    mRulesEngine.reset();
    mClock.reset();
    mRandom.reset();
    mNetworkNode.reset();
}

void UseBattle(Battle& battle)
{
    gGameServices.battle = &battle;
}

namespace {

// The second battle's numbers are drawn from a fixed start: what the saved-game check does with
// them never depends on the time it runs.
constexpr uint32_t kSpareBattleSeed = 1;

} // namespace

SpareBattleScope::SpareBattleScope() : mHeld(gGameServices), mBattle(std::make_unique<Battle>())
{
    // Every part is made before the reach moves: nothing after it can throw.
    mBattle->mObjectManager = std::make_unique<ObjectManager>(*mBattle);
    mBattle->mClock = std::make_unique<Clock>();
    mBattle->mRandom = std::make_unique<LaggedFibonacciRandom>(kSpareBattleSeed);
    UseBattle(*mBattle);
    gGameServices.sounds = &mNoSounds;
}

BattleParts& SpareBattleScope::GetBattle() const
{
    return *mBattle;
}

SpareBattleScope::~SpareBattleScope()
{
    mBattle.reset();
    gGameServices = mHeld;
}
