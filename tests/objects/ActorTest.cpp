// Vehicles: speed limits by ground, slope and commander, motion states and engine sounds,
// categories, scores and actions, their messages, weapons, the radar list and their records.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "core/MathConstants.h"
#include "PhysicsWorld.h"
#include "objects/MessageSymbols.h"
#include "tools/WorldFileWriter.h"
#include "objects/Weapon.h"
#include "objects/WorldSound.h"
#include "sound/WaveFile.h"
#include "tests/support/AllocationCount.h"
#include "session/Router.h"
#include "units/VehicleController.h"
#include "vehicles/Bridgelayer.h"
#include "vehicles/FixedWing.h"
#include "vehicles/RotaryWing.h"
#include "vehicles/Tracked.h"
#include "vehicles/Wheeled.h"

namespace {

// The usual time step of these tests. Where an update is given 0.0f instead, only the queued
// removals are wanted and no time is to pass.
constexpr float kFrame = 1.0f / 30.0f;

// Fixture for vehicle tests: each runs inside a mission, with helpers that give a vehicle a
// platoon, put weapon templates in place and send messages the way the game does.
class ActorTest : public PhysicsWorld {
protected:
    // Engine sounds play in a mission only.
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        EnterMission();
    }

    // A platoon of the owner holding the vehicle in slot 0.
    RecordingUnit* Platoon(Actor* vehicle, int owner = 1)
    {
        // The id is drawn before Register, the same order used for the weapons and clones
        // registered by hand further down. The test does not delete the unit itself.
        auto* platoon = new RecordingUnit;
        platoon->mId = Objects().NextObjectId(true);
        platoon->mOwner = owner;
        platoon->Register();
        // The link is held on both sides by id: the platoon's slot names the vehicle and the
        // vehicle names its platoon, with the same owner on both. A test that adds a second
        // vehicle has to write both sides too.
        platoon->mVehicles[0] = vehicle->mId;
        vehicle->mUnitId = platoon->mId;
        vehicle->mOwner = owner;
        return platoon;
    }
    // Weapon templates the vehicles are armed from, made by a plain router.
    void AddWeaponTemplates()
    {
        gTestGame.mBattle.mArbiter->SetRouter(std::make_unique<Router>());
        // A vehicle finds its weapons by comparing its weapon names with these template names, so
        // this has to run before kCreateWeapons is sent to a vehicle that names them.
        for (const char* name : {"Gun", "Launcher"}) {
            auto weapon = std::make_unique<Weapon>();
            weapon->mTemplateName = name;
            Objects().AddTemplate(std::move(weapon));
        }
    }
    static void Send(GameObject* to, int32_t symbol, const MessageArg& a = MessageArg(),
                     const MessageArg& b = MessageArg())
    {
        // The result of SetProperty is dropped here; a test that needs it calls SetProperty
        // itself. Arguments left out arrive as default MessageArg values.
        to->SetProperty(symbol, a, b);
    }
};

// Loads a tank from a world record, then sets one kind of ground after another under it and reads
// the limit that UpdateMaxSpeed works out from the base speed.
TEST_F(ActorTest, TheSpeedLimitFollowsTheGround)
{
    WorldRecord record;
    record.mVisible = record.mPhysical = record.mActor = true;
    record.mVehicle.mSpeed = 10.0f;
    record.mVehicle.mMaxSlope = 0.5f;
    std::istringstream in(WorldFileWriter::Record(record));
    Tracked tank;
    ASSERT_TRUE(tank.LoadFromKAZ(in));
    // Loading multiplies the speed by three, so 10 in the record becomes 30. The slope limit is
    // not scaled.
    EXPECT_FLOAT_EQ(tank.mBaseMaxSpeed, 30.0f);
    EXPECT_FLOAT_EQ(tank.mMaxSpeed, 30.0f);
    EXPECT_FLOAT_EQ(tank.mMaxAcceleration, 30.0f);
    EXPECT_FLOAT_EQ(tank.mAgility, 3.0f);
    EXPECT_FLOAT_EQ(tank.mMaxSlope, 0.5f); // radians as read
    struct Case {
        int32_t surface;
        float speed;
    };
    // The vehicle has to be moving, since UpdateMaxSpeed leaves the limit alone at zero velocity.
    tank.mVelocity = Vector3(1, 0, 0);
    // Ground 1 gives the full 30, ground 2 half of it (15) and ground 0 three quarters (22.5). The
    // order matters: the checks after the loop rely on 0 coming last and 2 just before it.
    for (const Case& c : {Case{1, 30.0f}, Case{2, 15.0f}, Case{0, 22.5f}}) {
        SetGround(*mTerrain, &BareGround::kind, c.surface);
        tank.UpdateMaxSpeed();
        EXPECT_FLOAT_EQ(tank.mMaxSpeed, c.speed) << c.surface;
        EXPECT_EQ(tank.mSurface, c.surface);
    }
    EXPECT_EQ(tank.mPrevSurface, 2);
    // Standing still or in the air, the limit is left alone.
    SetGround(*mTerrain, &BareGround::kind, 1);
    tank.mVelocity = Vector3();
    tank.UpdateMaxSpeed();
    // Ground 1 would bring the limit back to 30, so the 22.5 left from the last case shows that
    // nothing was worked out anew.
    EXPECT_FLOAT_EQ(tank.mMaxSpeed, 22.5f);
    // Moving again, so that being airborne is the only thing left that can hold the limit.
    tank.mVelocity = Vector3(1, 0, 0);
    tank.mAirborne = true;
    tank.UpdateMaxSpeed();
    EXPECT_FLOAT_EQ(tank.mMaxSpeed, 22.5f);
}

// Up to the slope limit the vehicle keeps its full speed. Beyond it the speed falls in a straight
// line and reaches zero at a pitch of pi/2, the same uphill and downhill.
TEST_F(ActorTest, SlopesBeyondTheLimitSlowTheVehicle)
{
    struct Case {
        float pitch; // nose up positive
        float factor;
    };
    const float slope = 0.5f;
    // The span over which the speed falls, about 1.071 radians here. A pitch of 1.0 leaves 0.571
    // of it, a factor of about 0.533, so 30 becomes about 16.
    const float range = kPi / 2 - slope;
    // Downhill the pitch is held at -0.9 pi/2, about -1.414, so -1.5 still gives a factor of about
    // 0.147 and a speed of about 4.4. Without the hold it would be about 2.
    const Case cases[] = {
        {0.0f, 1.0f},
        {slope, 1.0f},
        {1.0f, (kPi / 2 - 1.0f) / range},
        {kPi / 2, 0.0f},
        {-slope, 1.0f},
        {-1.0f, (kPi / 2 - 1.0f) / range},
        {-1.5f, (kPi / 2 - 0.9f * kPi / 2) / range}, // held at -0.9 pi/2
    };
    Tracked tank;
    tank.mBaseMaxSpeed = 30.0f;
    tank.mMaxSlope = slope;
    SetGround(*mTerrain, &BareGround::kind, 1);
    for (const Case& c : cases) {
        // A positive turn about y takes the x axis downwards, so the pitch is negated to make nose
        // up positive.
        tank.mOrientation = Quat::FromAxisAngle(Vector3(0, 1, 0), -c.pitch);
        // The inverse is a member of its own and does not follow when the orientation is written
        // directly, so both have to be set together.
        tank.mInverseOrientation = tank.mOrientation.Conjugate();
        tank.mVelocity = Vector3(1, 0, 0);
        tank.UpdateMaxSpeed();
        EXPECT_NEAR(tank.mMaxSpeed, 30.0f * c.factor, 1e-3f) << c.pitch;
    }
}

// The factor is a part for the commander's rating times 1.1 when his speciality suits the vehicle,
// and plain 1 when the force has commander effects switched off.
TEST_F(ActorTest, TheCommandersSkillAndSpecialityScaleTheSpeed)
{
    // Force 1 has to exist before the loop, which reaches its commander switch and its side's
    // profiles through that number. It is also the owner that Platoon gives by default.
    AddForce(1, 1, 1);
    struct Case {
        const char* name;
        uint32_t vehicleKind;
        uint32_t equipment;
        float rating;
        int32_t speciality;
        bool effects;
        float skill;
    };
    // A rating of 2.5 is neutral; 4.5 gives 1.2 and 0.5 gives 0.8. The good armor commander on a
    // tank gets both parts, 1.2 * 1.1 = 1.32, and the last case, with the same rating and
    // speciality, shows the switch bringing that back to 1. A speciality that does not match costs
    // nothing.
    const Case cases[] = {
        {"neutral rating, no match", kKindTracked, 0, 2.5f, 0, true, 1.0f},
        {"good armor commander on a tank", kKindTracked, 0, 4.5f, 1, true, 1.2f * 1.1f},
        {"bad recon commander on a tank", kKindTracked, 0, 0.5f, 0, true, 0.8f},
        {"recon on a light wheeled vehicle", kKindWheeled, 4, 2.5f, 0, true, 1.1f},
        {"recon on a category 7 wheeled vehicle", kKindWheeled, 0x20, 2.5f, 0, true, 1.1f},
        {"armor on a category 7 tracked vehicle", kKindTracked, 0x20, 2.5f, 1, true, 1.1f},
        {"aircav on a helicopter", kKindRotaryWing, 0, 2.5f, 2, true, 1.1f},
        {"engineer on an engineer tank", kKindTracked, 8, 2.5f, 3, true, 1.1f},
        {"engineer on a bridge layer", kKindTracked | kKindBridgelayer, 0, 2.5f, 3, true, 1.1f},
        {"commander effects off", kKindTracked, 0, 4.5f, 1, false, 1.0f},
    };
    for (const Case& c : cases) {
        // The bridge layer is asked for first because its kind also holds the tracked bit; tested
        // later, it would be made as a plain tank.
        Actor* vehicle = c.vehicleKind & kKindBridgelayer ? static_cast<Actor*>(Place<Bridgelayer>(Vector3()))
                         : c.vehicleKind & kKindTracked   ? static_cast<Actor*>(Place<Tracked>(Vector3()))
                         : c.vehicleKind & kKindWheeled   ? static_cast<Actor*>(Place<Wheeled>(Vector3()))
                                                          : static_cast<Actor*>(Place<RotaryWing>(Vector3()));
        vehicle->mEquipment = c.equipment;
        auto* platoon = Platoon(vehicle);
        // This index picks the profile filled in below, so the two have to stay the same number.
        platoon->mCommanderIndex = 3;
        Rules().GetForce(1)->mCommanderEffects = c.effects ? 1 : 0;
        CommanderProfile& profile = Rules().GetSideRecord(1)->mProfiles[3];
        profile.mRating1 = c.rating;
        profile.mKind = c.speciality;
        EXPECT_NEAR(vehicle->GetSkillFactor(), c.skill, 1e-5f) << c.name;
    }
    // Without a platoon the skill is 1.
    EXPECT_FLOAT_EQ(Place<Tracked>(Vector3())->GetSkillFactor(), 1.0f);
}

// Drives a tank off and stops it again, noting each motion state with the engine sound held at
// that moment: 1 then 3 on the way up, 2 then 0 on the way down. The loop changes only when state
// 3 or state 0 is reached; the ramps are sounds of their own.
TEST_F(ActorTest, MotionStatesRunThroughStartingAndStoppingWithTheirSounds)
{
    auto* tank = Place<Tracked>(Vector3(100, 100, 0));
    tank->SetEngineSoundNames();
    // A platoon of one: the vehicle plays its own engine.
    Platoon(tank);
    std::vector<int32_t> states;
    std::vector<std::string> engines;
    // Adds an entry only when the state differs from the last one noted, so the lists show the
    // order of states and not how many updates each took.
    auto step = [&] {
        Objects().Update(kFrame);
        // A ramp sound of no length is no ramp: the volume stays a number.
        if (tank->mEngineSound != nullptr) {
            EXPECT_TRUE(std::isfinite(tank->mEngineSound->mVolume)) << tank->mMotionState;
        }
        if (states.empty() || states.back() != tank->mMotionState) {
            states.push_back(tank->mMotionState);
            engines.push_back(tank->mEngineSound != nullptr ? tank->mEngineSound->mName.GetText() : "");
        }
    };
    // Drive values have to be tagged as floats; whole numbers are refused, as a later test shows.
    // The message also wakes the vehicle, so its at-rest flag is cleared before the first update.
    Send(tank, VehicleSymbol::kDrive, MessageArg().SetFloat(5.0f), MessageArg().SetFloat(0.0f));
    EXPECT_FALSE(tank->mAtRest);
    for (int i = 0; i < 4; ++i)
        step();
    EXPECT_EQ(states, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(engines, (std::vector<std::string>{"vm_sti.wav", "vm_stmg.wav"}));
    ASSERT_NE(Played("vm_stu.wav"), nullptr); // the ramp up
    Send(tank, VehicleSymbol::kDrive, MessageArg().SetFloat(0.0f), MessageArg().SetFloat(0.0f));
    // The lists start from the present state, so the leading 3 in the next expectation is this
    // seed and not a change seen by step.
    states = {tank->mMotionState};
    engines = {tank->mEngineSound->mName.GetText()};
    for (int i = 0; i < 4; ++i)
        step();
    EXPECT_EQ(states, (std::vector<int32_t>{3, 2, 0}));
    EXPECT_EQ(engines, (std::vector<std::string>{"vm_stmg.wav", "vm_stmg.wav", "vm_sti.wav"}));
    ASSERT_NE(Played("vm_std.wav"), nullptr); // the ramp down
    EXPECT_TRUE(tank->mEngineSound->IsPlaying());
    // The loop that was replaced has to be stopped as well as let go, or it would sound on beneath
    // the idle.
    EXPECT_FALSE(Played("vm_stmg.wav")->IsPlaying());
    // Idle runs at two thirds; the volume stays a number without a ramp length.
    EXPECT_NEAR(tank->mEngineVolume, 0.75f * 0.67f, 1e-6f);
    EXPECT_TRUE(std::isfinite(tank->mEngineSound->mVolume));
    // Destroyed, the engine stops.
    Send(tank, ObjectSymbol::kDamage, MessageArg(uint32_t(10000)));
    Objects().Update(kFrame);
    // The vehicle lets go of its engine sound as well as stopping it. The sound can still be
    // looked up by name afterwards, which is how the next check sees that it is silent.
    EXPECT_EQ(tank->mEngineSound, nullptr);
    EXPECT_FALSE(Played("vm_sti.wav")->IsPlaying());
}

// Looks at the first two updates of a start: the engine has to be a placed sound at the vehicle's
// position, and its volume has to rise while the ramp lasts.
TEST_F(ActorTest, EngineSoundsArePlacedAtTheVehicleAndRampOverTheirLength)
{
    auto* tank = Place<Tracked>(Vector3(100, 100, 0));
    tank->SetEngineSoundNames();
    Platoon(tank);
    Send(tank, VehicleSymbol::kDrive, MessageArg().SetFloat(5.0f), MessageArg().SetFloat(0.0f));
    Objects().Update(kFrame);
    ASSERT_EQ(tank->mMotionState, Actor::kStarting);
    // Every sound the silent manager makes lasts half a second.
    EXPECT_FLOAT_EQ(tank->mRampLength, 0.5f);
    // Copied before the next update, which changes the volume of the same sound.
    const float early = tank->mEngineSound->mVolume;
    Objects().Update(kFrame);
    // The vehicle holds its engine through a more general sound pointer; the cast succeeding is
    // what shows that the sound is a placed one.
    auto* engine = dynamic_cast<Sound3D*>(tank->mEngineSound);
    ASSERT_NE(engine, nullptr);
    EXPECT_GT(engine->mVolume, early); // the loop fades in as the ramp plays
    EXPECT_FLOAT_EQ(engine->mMinDistance, WorldSound::kEngineDistances.mMinimum);
    EXPECT_FLOAT_EQ(engine->mMaxDistance, WorldSound::kEngineDistances.mMaximum);
    EXPECT_FLOAT_EQ(engine->mPosition.x, tank->mPosition.x);
    EXPECT_FLOAT_EQ(engine->mPosition.y, tank->mPosition.y);
    EXPECT_FLOAT_EQ(engine->mPosition.z, tank->mPosition.z);
}

// A voice (a crew's "enemy destroyed") is played by its file in the current language's folder:
// the path is joined on the stack, so asking for it takes nothing from the heap beyond what the
// sound manager makes.
TEST_F(ActorTest, AVoicesPathIsJoinedWithoutTheHeap)
{
    // Without the hooks the count could not tell whether anything was taken from the heap, so the
    // test is skipped rather than passed.
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    // A manager that only notes the name it was asked for. It makes no sound and takes nothing
    // from the heap, so whatever is counted during PlayVoice comes from PlayVoice.
    class NamesOnly : public TollamerSoundManager {
    public:
        Sound* Play(const char* name, uint32_t, bool, bool, bool) override
        {
            // The characters are copied because the path is joined on the caller's stack and is
            // gone after the call. snprintf cuts an overlong name and still ends it with a zero.
            std::snprintf(mLast, sizeof(mLast), "%s", name);
            return nullptr;
        }
        char mLast[2 * MAX_PATH] = {};
    };
    // The fixture's own manager is kept aside and put back at the end. The checks in between are
    // all EXPECTs, so a failed one does not leave the test before that.
    auto silent = std::move(gTestGame.mSoundManager);
    auto names = std::make_unique<NamesOnly>();
    // Taken before the pointer is moved. Moving a unique_ptr leaves the object where it is, so the
    // reference stays good until the manager is replaced.
    NamesOnly& played = *names;
    gTestGame.mSoundManager = std::move(names);
    const String language = gTestGame.mLanguageManager->GetLanguageName(gTestGame.mSettings->mLanguage);
    // Built before counting starts, since joining std::string values may itself use the heap. A
    // language name without text counts as empty, which leaves a path that begins with the
    // backslash.
    const std::string expected = std::string(language.GetText() != nullptr ? language.GetText() : "") + "\\va_es1.wav";
    {
        // The inner scope holds nothing but the call and its check, which keeps the strings built
        // for the comparison below out of the count.
        const AllocationCount allocations;
        WorldSound::PlayVoice("va_es1.wav");
        EXPECT_EQ(allocations.Count(), 0);
    }
    EXPECT_EQ(std::string(played.mLast), expected);
    // Emptied so that the next check can tell: had the empty name reached Play with a folder in
    // front, the buffer would hold a path again.
    played.mLast[0] = '\0';
    WorldSound::PlayVoice("");
    EXPECT_EQ(played.mLast[0], '\0');
    gTestGame.mSoundManager = std::move(silent);
}

// When a mission starts, the local side's voices (in the language's folder) and the hit sounds are
// loaded ahead, the hits as placed sounds; the other side's voices and other files are not.
TEST_F(ActorTest, AMissionLoadsItsSidesVoicesAndTheHitSoundsAhead)
{
    const std::string folder = mFolder.string() + "/sounds/";
    // One channel of 16 bits at 22050 samples a second: 2 bytes a sample and 44100 bytes a second.
    // The 4410 zero bytes below are therefore a tenth of a second of silence.
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    const std::vector<uint8_t> samples(4410, 0);
    // The same voice name is written both in the English folder and beside it, so a load from the
    // wrong place would show. The engine sound is there as a file that must not be loaded ahead.
    for (const char* name : {"we_hit.wav", "vm_sti.wav", "English/va_ga1.wav", "English/ca_ga1.wav", "va_ga1.wav"}) {
        const std::string path = folder + name;
        // The language folder has to exist before a file can be opened for writing in it.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WaveFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str(), format), 0) << name;
        ASSERT_EQ(file.Write(samples.data(), int32_t(samples.size())), int32_t(samples.size()));
        file.Close();
    }
    AddForce(1, 1, 1);
    // The faction of the local force decides which voices are loaded, so each case below only
    // changes the faction of force 1.
    Rules().mLocalForce = 1;
    struct Case {
        const char* list; // the languages file
        int32_t faction;
        std::vector<const char*> loaded;
        std::vector<const char*> left;
    };
    // Faction 1 loads the va_ voices and faction 2 the ca_ voices. The names use a backslash, as
    // the loader joins them. The case without a language also looks for a name that starts with
    // the backslash, which is what joining an empty folder name would give.
    const Case cases[] = {
        {"1 English", 1, {"English\\va_ga1.wav"}, {"English\\ca_ga1.wav", "va_ga1.wav", "vm_sti.wav"}},
        {"1 English", 2, {"English\\ca_ga1.wav"}, {"English\\va_ga1.wav", "va_ga1.wav", "vm_sti.wav"}},
        // No language: no folder of voices.
        {"0", 1, {}, {"English\\va_ga1.wav", "va_ga1.wav", "\\va_ga1.wav", "vm_sti.wav"}},
    };
    auto silent = std::move(gTestGame.mSoundManager);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + ", faction " + std::to_string(c.faction));
        std::istringstream list(c.list);
        gTestGame.mLanguageManager->ReadList(list);
        Rules().GetForce(1)->mFaction = c.faction;
        auto manager = std::make_unique<TollamerSoundManager>();
        manager->SetSoundFolder(folder.c_str());
        ASSERT_TRUE(manager->Initialize(mWindow, true, 613, 0));
        // Taken while the local pointer still owns the manager; after the move below that pointer
        // is empty.
        TollamerSoundManager& sounds = *manager;
        gTestGame.mSoundManager = std::move(manager);
        WorldSound::LoadBattleSounds(CurrentBattle());
        // A name that was never loaded gives a null list, so the list is checked before its first
        // entry is used.
        const SoundList* hits = sounds.FindSounds("we_hit.wav");
        ASSERT_NE(hits, nullptr);
        ASSERT_NE(hits->mHead, nullptr);
        EXPECT_TRUE(hits->mHead->sound->Is3D());
        for (const char* name : c.loaded) {
            const SoundList* voices = sounds.FindSounds(name);
            ASSERT_NE(voices, nullptr) << name;
            ASSERT_NE(voices->mHead, nullptr) << name;
            EXPECT_FALSE(voices->mHead->sound->Is3D()) << name;
        }
        for (const char* name : c.left)
            EXPECT_EQ(sounds.FindSounds(name), nullptr) << name;
        // One hit sound plus the voices of the case: 2 with a language and 1 without. This also
        // catches a load that the list of names to be left out does not mention.
        EXPECT_EQ(sounds.mInstanceCount, 1 + int32_t(c.loaded.size()));
        EXPECT_GT(sounds.mLoadedBytes, 0);
        // Each case ends without a manager, so the counts of the next one start from its own fresh
        // manager.
        gTestGame.mSoundManager.reset();
    }
    gTestGame.mSoundManager = std::move(silent);
}

// A vehicle's score is a base value for its class plus an amount for each equipment bit, while its
// category is a single choice in which some bits outrank others. Damage doubles the score.
TEST_F(ActorTest, CategoriesAndScoresFollowClassAndEquipment)
{
    struct Case {
        const char* name;
        std::function<Actor*()> make;
        uint32_t equipment;
        int32_t category;
        uint32_t score;
    };
    // The amounts can be read off the rows: bit 0 adds 200, 0x2 adds 90, 0x4 adds 40, 0x8 adds 55,
    // 0x10 adds 60, 0x20 adds 20 and 0x40 adds 100. The engineer tank is 1 + 200 + 55 = 256, and
    // its category 5 wins over the 0 that bit 0 alone would give. On wheels 0x20 wins over 0x2 in
    // the same way. Classes without a category answer -1.
    const Case cases[] = {
        {"plain tank", [this] { return Place<Tracked>(Vector3()); }, 0, 1, 1},
        {"tank, bit 0", [this] { return Place<Tracked>(Vector3()); }, 1, 0, 201},
        {"engineer tank", [this] { return Place<Tracked>(Vector3()); }, 8 | 1, 5, 256},
        {"tank, bit 5", [this] { return Place<Tracked>(Vector3()); }, 0x20, 7, 21},
        {"artillery tank", [this] { return Place<Tracked>(Vector3()); }, 0x40, 3, 101},
        {"radar tank", [this] { return Place<Tracked>(Vector3()); }, 0x10 | 0x4 | 0x2, 1, 1 + 60 + 40 + 90},
        {"bridge layer", [this] { return Place<Bridgelayer>(Vector3()); }, 0, 1, 46},
        {"bare truck", [this] { return Place<Wheeled>(Vector3()); }, 0, 6, 1},
        {"wheeled, exactly bit 1", [this] { return Place<Wheeled>(Vector3()); }, 2, 1, 91},
        {"wheeled, bit 2", [this] { return Place<Wheeled>(Vector3()); }, 4, 2, 41},
        {"wheeled, bit 5", [this] { return Place<Wheeled>(Vector3()); }, 0x20 | 2, 7, 111},
        {"helicopter", [this] { return Place<RotaryWing>(Vector3()); }, 0, 4, 201},
        {"aircraft", [this] { return Place<FixedWing>(Vector3()); }, 0, -1, 251},
        {"plain actor", [this] { return Place<Actor>(Vector3()); }, 0, -1, 1},
    };
    for (const Case& c : cases) {
        Actor* vehicle = c.make();
        vehicle->mEquipment = c.equipment;
        EXPECT_EQ(vehicle->GetVehicleCategory(), c.category) << c.name;
        EXPECT_EQ(vehicle->GetScoreValue(), c.score) << c.name;
        vehicle->mDamageState = PhysicalObject::kDamaged;
        EXPECT_EQ(vehicle->GetScoreValue(), 2 * c.score) << c.name << ", damaged";
    }
}

// Asks five vehicles about the same list of action codes, first whole and then destroyed, when
// every one of them has to be refused.
TEST_F(ActorTest, ActionsDependOnClassEquipmentAndState)
{
    struct Vehicle {
        const char* name;
        std::function<Actor*()> make;
        uint32_t equipment;
    };
    // The order of the rows is also the order of the flags in each case below. The truck carries
    // the artillery bit to show that the bit alone, without tracks, does not bring the tank's
    // actions.
    const Vehicle vehicles[] = {
        {"tank", [this] { return Place<Tracked>(Vector3()); }, 0},
        {"equipped tank", [this] { return Place<Tracked>(Vector3()); }, 0x4 | 0x8 | 0x10 | 0x40},
        {"bridge layer carrying its bridge", [this] { return Place<Bridgelayer>(Vector3()); }, 0},
        {"truck", [this] { return Place<Wheeled>(Vector3()); }, 0x40},
        {"helicopter", [this] { return Place<RotaryWing>(Vector3()); }, 0},
    };
    // Per code: which of the five vehicles may.
    struct Case {
        int32_t code;
        bool allowed[5];
    };
    // Codes 49 and 52 are open to all five. Code 68 goes to both tanks but not to the bridge
    // layer, although it is tracked too; that one has 53 while it carries its bridge. Code 69
    // belongs to the helicopter alone.
    const Case cases[] = {
        {48, {false, false, false, false, false}}, {49, {true, true, true, true, true}},
        {52, {true, true, true, true, true}},      {53, {false, false, true, false, false}},
        {54, {false, false, false, false, false}}, {55, {false, true, false, false, false}},
        {56, {false, true, false, false, false}},  {57, {false, false, false, false, false}},
        {61, {false, false, false, false, false}}, {62, {false, true, false, false, false}},
        {63, {false, true, false, false, false}},  {64, {false, true, false, false, false}},
        {66, {false, true, false, false, false}},  {67, {false, true, false, false, false}},
        {68, {true, true, false, false, false}},   {69, {false, false, false, false, true}},
        {70, {false, false, false, false, false}},
    };
    for (size_t v = 0; v < 5; ++v) {
        Actor* vehicle = vehicles[v].make();
        vehicle->mEquipment = vehicles[v].equipment;
        for (const Case& c : cases) {
            EXPECT_EQ(vehicle->IsActionAvailable(c.code), c.allowed[v]) << vehicles[v].name << " " << c.code;
        }
        // Destroyed: nothing.
        vehicle->mDamageState = PhysicalObject::kDestroyed;
        for (const Case& c : cases)
            EXPECT_FALSE(vehicle->IsActionAvailable(c.code)) << vehicles[v].name << " destroyed " << c.code;
    }
    // Once its bridge is out, the layer offers the pick-up instead.
    auto* layer = Place<Bridgelayer>(Vector3());
    layer->SetProperty(BridgelayerSymbol::kAnimate, MessageArg(int32_t(1)), MessageArg(int32_t(0)));
    // The pair is now the other way round from the table, where the layer had 53 and not 54.
    EXPECT_FALSE(layer->IsActionAvailable(53));
    EXPECT_TRUE(layer->IsActionAvailable(54));
}

// Records what the vehicle classes receive through their control slots.
class ControlledTank : public Watched<Tracked> {
public:
    // This and the next override only keep the value and do not pass it on to the tank, so the
    // checks see what was handed over and nothing moves because of it.
    void SetLift(float value) override { mLift = value; }
    void ManualCommand(int32_t command) override { mCommand = command; }
    GameObject* Clone() const override { return new ControlledTank(*this); }
    float mLift = 0.0f;
    int32_t mCommand = 0;
};

// The controller the tank is given, recording its messages.
class RecordingController : public VehicleController {
public:
    using VehicleController::VehicleController;
    bool HandleMessage(int32_t symbol, const MessageArg& a, const MessageArg& b) override
    {
        // Noted before it is passed on, so that an outer message stands ahead of any that is sent
        // from within its handling. The real controller still acts on it, which the goal check
        // relies on.
        mSymbols.push_back(symbol);
        return VehicleController::HandleMessage(symbol, a, b);
    }
    std::vector<int32_t> mSymbols;
};

// Sends one message to a fresh tank per case and checks the result of SetProperty and the effect
// on the tank or its controller. The last part sends wrongly tagged arguments, which have to be
// refused.
TEST_F(ActorTest, EachSymbolDoesItsPart)
{
    auto* target = Place<PhysicalObject>(Vector3(50, 0, 0));
    // A case may leave prepare empty. The result is what SetProperty returns for the symbol, and
    // check sees the tank and its recorder after the message.
    struct Case {
        int32_t symbol;
        std::function<void(ControlledTank&)> prepare;
        MessageArg a;
        MessageArg b;
        int result;
        std::function<void(ControlledTank&, RecordingController&)> check;
    };
    const Vector3 point(7, 8, 9);
    MessageArg pointArg;
    pointArg.SetVector3(point);
    MessageArg goalArg;
    goalArg.SetVector2(Vector2(40, 50));
    const Case cases[] = {
        {VehicleSymbol::kCreateWeapons, nullptr, MessageArg(), MessageArg(), 0,
         [](ControlledTank& t, RecordingController&) { EXPECT_TRUE(t.mController->IsActive()); }},
        {ObjectSymbol::kNearMiss, nullptr, MessageArg(int32_t(1)), MessageArg(), 0,
         [](ControlledTank&, RecordingController& c) {
             EXPECT_EQ(c.mSymbols, std::vector<int32_t>{ObjectSymbol::kNearMiss});
         }},
        {VehicleSymbol::kCancel, nullptr, MessageArg(), MessageArg(), 1,
         [](ControlledTank&, RecordingController& c) {
             EXPECT_EQ(c.mSymbols, std::vector<int32_t>{VehicleSymbol::kCancel});
         }},
        // The fire order stops the vehicle where it stands first (45).
        {VehicleSymbol::kFireOrder, nullptr, MessageArg(), MessageArg(), 1,
         [](ControlledTank&, RecordingController& c) {
             // The controller sees the order first and the goal that halts the vehicle second. A
             // change that sends the goal earlier, or leaves it out, fails here.
             EXPECT_EQ(c.mSymbols, (std::vector<int32_t>{VehicleSymbol::kFireOrder, VehicleSymbol::kGoal}));
         }},
        {VehicleSymbol::kSetTarget, nullptr, MessageArg(uint32_t(target->mId)), MessageArg(int32_t(1)), 0,
         [target](ControlledTank& t, RecordingController&) {
             EXPECT_EQ(t.GetTargetId(), target->mId);
             EXPECT_TRUE(t.mTarget.mDesignated);
         }},
        {VehicleSymbol::kTargetPosition, nullptr, pointArg, MessageArg(), 0,
         [point](ControlledTank& t, RecordingController&) {
             EXPECT_TRUE(t.mTarget.mIsPosition);
             EXPECT_EQ(t.mTarget.GetPosition(), point);
         }},
        {VehicleSymbol::kDropTarget, [target](ControlledTank& t) { t.SetTarget(target->mId); }, MessageArg(),
         MessageArg(), 0, [](ControlledTank& t, RecordingController&) { EXPECT_EQ(t.GetTargetId(), kNoObjectId); }},
        {VehicleSymbol::kDesiredHeading, nullptr, MessageArg().SetFloat(1.25f), MessageArg(), 0,
         [](ControlledTank& t, RecordingController&) {
             EXPECT_FLOAT_EQ(t.mDesiredHeading, 1.25f);
             EXPECT_FALSE(t.mAtRest);
         }},
        {VehicleSymbol::kDesiredHeading, nullptr, MessageArg(int32_t(2)), MessageArg(), 0,
         [](ControlledTank& t, RecordingController&) { EXPECT_FLOAT_EQ(t.mDesiredHeading, 2.0f); }},
        {VehicleSymbol::kLift, nullptr, MessageArg().SetFloat(0.5f), MessageArg(), 0,
         [](ControlledTank& t, RecordingController&) { EXPECT_FLOAT_EQ(t.mLift, 0.5f); }},
        {VehicleSymbol::kGoal, nullptr, goalArg, pointArg, 1,
         [point](ControlledTank& t, RecordingController& c) {
             // The message carries two things: the second argument puts the tank at that position
             // at once, while the first becomes the controller's goal.
             EXPECT_EQ(t.mPosition, point);
             EXPECT_EQ(c.mGoal, Vector2(40, 50));
         }},
        {VehicleSymbol::kDrive, nullptr, MessageArg().SetFloat(3.0f), MessageArg().SetFloat(-4.0f), 0,
         [](ControlledTank& t, RecordingController&) {
             // The two floats become x and y of the drive vector, with z left at zero, and the
             // vehicle no longer counts as at rest.
             EXPECT_EQ(t.mDriveVector, Vector3(3, -4, 0));
             EXPECT_FALSE(t.mAtRest);
         }},
        {VehicleSymbol::kManualStop, nullptr, MessageArg(), MessageArg(), 0,
         [](ControlledTank& t, RecordingController&) { EXPECT_EQ(t.mCommand, 8); }},
        {VehicleSymbol::kCamouflage, nullptr, MessageArg(int32_t(1)), MessageArg(), 0,
         [](ControlledTank& t, RecordingController&) {
             EXPECT_TRUE(t.mCamouflaged);
             EXPECT_FLOAT_EQ(t.mPrepTimer, 3.0f);
         }},
        {VehicleSymbol::kCamouflage,
         [](ControlledTank& t) {
             // A preparation partly run down, so that the check can see whether taking the
             // camouflage off touches the timer. Putting it on sets the timer to 3; taking it off
             // leaves the 1.5.
             t.mCamouflaged = true;
             t.mPrepTimer = 1.5f;
         },
         MessageArg(int32_t(0)), MessageArg(), 0,
         [](ControlledTank& t, RecordingController&) {
             EXPECT_FALSE(t.mCamouflaged);
             EXPECT_FLOAT_EQ(t.mPrepTimer, 1.5f);
         }},
        {VehicleSymbol::kFortify, nullptr, MessageArg(int32_t(1)), MessageArg(), 0,
         [](ControlledTank& t, RecordingController&) {
             // Digging in sets the same timer as camouflage, but to 6 instead of 3.
             EXPECT_TRUE(t.mFortified);
             EXPECT_FLOAT_EQ(t.mPrepTimer, 6.0f);
         }},
        {VehicleSymbol::kDisengage,
         [target](ControlledTank& t) {
             // The target is set first and only then marked, so the message has a designation to
             // clear.
             t.SetTarget(target->mId);
             t.mTarget.mDesignated = true;
         },
         MessageArg(), MessageArg(), 0,
         [](ControlledTank& t, RecordingController&) { EXPECT_FALSE(t.mTarget.mDesignated); }},
    };
    for (const Case& c : cases) {
        // A new tank and controller for each case, so that the recorded symbols belong to this one
        // message. The equipment lets the camouflage cases take effect.
        auto* tank = Place<ControlledTank>(Vector3(10, 10, 0));
        tank->mEquipment = Actor::kEquipCamouflage;
        auto controller = std::make_unique<RecordingController>(tank->mId);
        // Kept because the tank takes over the controller in the next line. The tank owns it from
        // then on, so the pointer is good only as long as the tank keeps this controller.
        RecordingController* recorder = controller.get();
        tank->mController = std::move(controller);
        // An empty std::function throws when called, hence the test. Prepare runs with the
        // recorder already in place, so a message it sent to the controller would be recorded too.
        if (c.prepare)
            c.prepare(*tank);
        // The PhysicalObject level adds nothing for these symbols.
        EXPECT_EQ(tank->SetProperty(c.symbol, c.a, c.b), c.result) << c.symbol;
        c.check(*tank, *recorder);
    }
    // Wrong tags change nothing and are logged.
    auto* tank = Place<Tracked>(Vector3(10, 10, 0));
    // Cleared so that the count at the end covers only the three refused messages.
    mLog.Clear();
    // A heading may be a float or a whole number but not a vector. The drive is stricter and takes
    // floats only, and a target position has to be a vector.
    Send(tank, VehicleSymbol::kDesiredHeading, pointArg);
    Send(tank, VehicleSymbol::kDrive, MessageArg(int32_t(3)), MessageArg(int32_t(4)));
    Send(tank, VehicleSymbol::kTargetPosition, MessageArg(int32_t(3)));
    EXPECT_EQ(tank->mDesiredHeading, 0.0f);
    EXPECT_EQ(tank->mDriveVector, Vector3());
    EXPECT_FALSE(tank->mTarget.mValid);
    EXPECT_GE(mLog.Lines().size(), 3u);
}

// When a loss leaves a platoon with one live vehicle, the platoon is sent a position message with
// that vehicle's place, here (90, 10, 0).
TEST_F(ActorTest, TheLastLiveVehicleGathersItsPlatoon)
{
    auto* first = Place<Tracked>(Vector3(10, 10, 0));
    auto* second = Place<Tracked>(Vector3(90, 10, 0));
    auto* platoon = Platoon(first);
    // The second vehicle is linked by hand on both sides, as Platoon only fills slot 0.
    platoon->mVehicles[1] = second->mId;
    second->mUnitId = platoon->mId;
    Send(first, ObjectSymbol::kDamage, MessageArg(uint32_t(10000)));
    // Exactly one message is allowed, and the check is an ASSERT because the following lines read
    // the first entry.
    ASSERT_EQ(platoon->mMessages.size(), 1u);
    EXPECT_EQ(platoon->mMessages[0].mSymbol, ObjectSymbol::kPosition);
    ASSERT_NE(platoon->mMessages[0].mA.GetVector3(), nullptr);
    EXPECT_EQ(*platoon->mMessages[0].mA.GetVector3(), second->mPosition);
}

// Follows weapons from the names on the vehicle to objects of their own: made from templates,
// placed in slots, owned by the vehicle and moved along with it.
TEST_F(ActorTest, WeaponsAreMadeFromTheNamedTemplatesIntoTheFirstSlots)
{
    AddWeaponTemplates();
    auto* tank = Place<Tracked>(Vector3(10, 10, 0));
    tank->mHeading = 0.75f;
    // Only two of the four entries name a template, and the weapons close up over the gap:
    // Launcher is third among the names but lands in slot 1, which gives a count of 2.
    tank->mWeaponNames = {String("Gun"), String("''"), String("Launcher"), String("")};
    Send(tank, VehicleSymbol::kCreateWeapons);
    EXPECT_EQ(tank->mWeaponCount, 2u);
    ASSERT_NE(tank->GetWeapon(0), nullptr);
    ASSERT_NE(tank->GetWeapon(1), nullptr);
    EXPECT_EQ(tank->GetWeapon(2), nullptr);
    EXPECT_EQ(tank->GetWeapon(0)->mTemplateName, "Gun");
    EXPECT_EQ(tank->GetWeapon(1)->mTemplateName, "Launcher");
    for (int slot = 0; slot < 2; ++slot) {
        const Weapon* weapon = tank->GetWeapon(slot);
        // The weapon's id has to lie below the range of local ids. By the end of the message it
        // must also be initialized, turned to the vehicle's heading and no longer pending at the
        // router.
        EXPECT_LT(weapon->mId, kFirstLocalObjectId);
        EXPECT_EQ(weapon->mOwnerId, tank->mId);
        EXPECT_TRUE(weapon->mInitialized);
        EXPECT_FLOAT_EQ(weapon->mTurretTarget, 0.75f);
        EXPECT_FALSE(gTestGame.mBattle.mArbiter->GetRouter()->IsPending(weapon->mId));
    }
    ASSERT_NE(tank->mController, nullptr);
    EXPECT_TRUE(tank->mController->IsActive());
    // Each update tells the weapons where their vehicle is.
    tank->mPosition = Vector3(20, 30, 0);
    Objects().Update(kFrame);
    EXPECT_EQ(tank->GetWeapon(0)->mPosition, tank->mPosition);
    // In range: the default 1000 units.
    EXPECT_TRUE(tank->AnyWeaponInRange(Vector3(500, 30, 0)));
    // The tank stands at x = 20 on the same y, so the first point is 480 away and within 1000,
    // while this one is 1980 away.
    EXPECT_FALSE(tank->AnyWeaponInRange(Vector3(2000, 30, 0)));
    // A client makes no weapons.
    Rules().mGameType = RulesEngine::kMultiplayer;
    // The Gun template is still there, so a count of zero comes from the game type and not from a
    // missing template.
    auto* other = Place<Tracked>(Vector3(10, 10, 0));
    other->mWeaponNames = {String("Gun"), String(""), String(""), String("")};
    Send(other, VehicleSymbol::kCreateWeapons);
    EXPECT_EQ(other->mWeaponCount, 0u);
}

// Covers what can go wrong with an attached weapon: a bad slot or id, a slot already taken, a
// weapon deleted behind the vehicle's back and the removal of the vehicle itself.
TEST_F(ActorTest, BadWeaponSlotsAndIdsChangeNothing)
{
    auto* tank = Place<Tracked>(Vector3(10, 10, 0));
    auto* gun = new Weapon;
    gun->mId = Objects().NextObjectId(true);
    gun->Register();
    auto* crate = Place<PhysicalObject>(Vector3());
    struct Case {
        ObjectId id;
        int32_t slot;
    };
    // Three slots out of range with a real weapon, then a good slot with an object that is no
    // weapon. Each has to be refused with a line in the log and leave the count at zero.
    for (const Case& c : {Case{gun->mId, 7}, Case{gun->mId, -1}, Case{gun->mId, 4}, Case{crate->mId, 0}}) {
        mLog.Clear();
        Send(tank, VehicleSymbol::kAttachWeapon, MessageArg(uint32_t(c.id)), MessageArg(c.slot));
        EXPECT_EQ(tank->mWeaponCount, 0u) << c.slot;
        EXPECT_FALSE(mLog.Lines().empty()) << c.slot;
    }
    for (int slot = 0; slot < Actor::kWeaponSlots; ++slot)
        EXPECT_EQ(tank->mWeapons[size_t(slot)], nullptr);
    // A second weapon into a taken slot removes the first, as the destructor would.
    Send(tank, VehicleSymbol::kAttachWeapon, MessageArg(uint32_t(gun->mId)), MessageArg(int32_t(2)));
    // The count is one past the highest slot in use, so a weapon in slot 2 alone gives 3. Slots
    // below the count may therefore be empty, and GetWeapon answers null for them.
    EXPECT_EQ(tank->mWeaponCount, 3u);
    auto* spare = new Weapon;
    spare->mId = Objects().NextObjectId(true);
    spare->Register();
    Send(tank, VehicleSymbol::kAttachWeapon, MessageArg(uint32_t(spare->mId)), MessageArg(int32_t(2)));
    EXPECT_EQ(tank->GetWeapon(2), spare);
    // The id is copied out while the weapon still exists. Removal only queues it, and after the
    // next update the pointer must not be used.
    const ObjectId gunId = gun->mId;
    EXPECT_TRUE(Objects().IsQueuedForRemoval(gunId));
    Objects().Update(0.0f);
    EXPECT_EQ(Objects().FindObject(gunId), nullptr);
    // A weapon deleted by someone else is not reached through the vehicle.
    Objects().RemoveObject(spare);
    Objects().Update(0.0f);
    EXPECT_EQ(tank->GetWeapon(2), nullptr);
    // Runs the vehicle through a full step with the deleted weapon's slot still counted, which
    // would show any use of the old pointer.
    Objects().Update(kFrame);
    // The vehicle's end takes its weapons with it.
    auto* third = new Weapon;
    third->mId = Objects().NextObjectId(true);
    third->Register();
    const ObjectId thirdId = third->mId;
    Send(tank, VehicleSymbol::kAttachWeapon, MessageArg(uint32_t(thirdId)), MessageArg(int32_t(0)));
    // Two updates follow because the weapon may only be queued once the vehicle itself goes: the
    // first takes the vehicle and the second has room to take the weapon.
    Objects().RemoveObject(tank);
    Objects().Update(0.0f);
    Objects().Update(0.0f);
    EXPECT_EQ(Objects().FindObject(thirdId), nullptr);
}

// The list is an array of slots in which null means free. A vehicle with radar equipment takes the
// first free slot, never a second one, and gives it back on toggling off, destruction or deletion.
TEST_F(ActorTest, TheRadarListTakesEachVehicleOnce)
{
    auto* first = Place<Tracked>(Vector3());
    auto* second = Place<Tracked>(Vector3());
    auto* plain = Place<Tracked>(Vector3());
    first->mEquipment = second->mEquipment = Actor::kEquipRadar;
    DynamicArray<Actor*>& slots = Objects().GetActorSlots();
    // Counts how often a vehicle stands in the whole list, as finding it once would not show a
    // double entry. The size is read on each call because the list can grow.
    auto count = [&](const Actor* actor) {
        int n = 0;
        for (int i = 0; i < slots.GetSize(); ++i)
            n += slots.At(i) == actor ? 1 : 0;
        return n;
    };
    Send(first, VehicleSymbol::kList);
    Send(first, VehicleSymbol::kList);
    EXPECT_EQ(count(first), 1);
    EXPECT_EQ(slots.At(0), first);
    Send(plain, VehicleSymbol::kList);
    EXPECT_EQ(count(plain), 0);
    // 66 toggles; a freed slot is taken again first.
    Send(first, VehicleSymbol::kToggleList);
    EXPECT_EQ(count(first), 0);
    // The flag on the vehicle and the slot in the list have to change together, since the flag is
    // what a later toggle or save goes by.
    EXPECT_FALSE(first->mListed);
    Send(second, VehicleSymbol::kToggleList);
    EXPECT_EQ(slots.At(0), second);
    // Three toggles are on, off and on again, so the vehicle ends up listed. Slot 0 now belongs to
    // the second tank, which leaves slot 1.
    Send(first, VehicleSymbol::kToggleList);
    Send(first, VehicleSymbol::kToggleList);
    Send(first, VehicleSymbol::kToggleList);
    EXPECT_EQ(count(first), 1);
    EXPECT_EQ(slots.At(1), first);
    EXPECT_EQ(slots.GetSize(), ObjectManager::kActorSlotCount);
    // A full list grows by one.
    for (int i = 2; i < slots.GetSize(); ++i)
        slots[i] = plain;
    auto* late = Place<Tracked>(Vector3());
    late->mEquipment = Actor::kEquipRadar;
    Send(late, VehicleSymbol::kList);
    // The index just past the original slots, so this entry is the one the list grew by.
    EXPECT_EQ(slots.At(ObjectManager::kActorSlotCount), late);
    // Takes out the tank that was written in directly as filler. It never listed itself, so
    // nothing else would clear its entries before the final check that every slot is free.
    for (int i = 2; i < ObjectManager::kActorSlotCount; ++i)
        slots[i] = nullptr;
    // A destroyed vehicle leaves the list; so does a deleted one (ASan).
    Send(second, ObjectSymbol::kDamage, MessageArg(uint32_t(10000)));
    EXPECT_EQ(count(second), 0);
    Objects().RemoveObject(first);
    Objects().RemoveObject(late);
    // The two deleted vehicles are only queued until this update, and their slots have to be empty
    // after it. The loop also covers the slot that was added.
    Objects().Update(0.0f);
    for (int i = 0; i < slots.GetSize(); ++i)
        EXPECT_EQ(slots.At(i), nullptr) << i;
}

// Half a second at half a turn a second is a quarter turn, which takes the x axis onto the y axis.
TEST_F(ActorTest, TheRadarDishTurnsHalfATurnASecond)
{
    auto* radar = Place<Tracked>(Vector3());
    radar->mEquipment = Actor::kEquipRadar;
    // Animate turns the part held in this member, so the test looks it up in the model and sets it
    // by hand.
    radar->mRadarDish = radar->mModel->FindPart("Radar Dish");
    ASSERT_NE(radar->mRadarDish, nullptr);
    radar->Animate(0.5f);
    const Vector3 turned = radar->mRadarDish->mOrientation.Rotate(Vector3(1, 0, 0));
    EXPECT_NEAR(turned.x, 0.0f, 1e-5f);
    EXPECT_NEAR(turned.y, 1.0f, 1e-5f);
}

// A game name that holds a path gives no texture, with either kind of slash, even when it begins
// like a plain name as the second one does.
TEST_F(ActorTest, IconsAreLookedUpOnlyForBareNames)
{
    auto* tank = Place<Tracked>(Vector3());
    tank->mGameName = "..\\..\\secret";
    EXPECT_EQ(tank->FindIconTexture(1), nullptr);
    tank->mGameName = "M1/../../x";
    EXPECT_EQ(tank->FindIconTexture(2), nullptr);
}

// A vehicle saved while listed has to be in the list again after a binary load, a text load or a
// copy, once each, and without disturbing the original's entry.
TEST_F(ActorTest, RestoredAndCopiedVehiclesGoBackIntoTheRadarList)
{
    DynamicArray<Actor*>& slots = Objects().GetActorSlots();
    auto count = [&](const Actor* actor) {
        int n = 0;
        for (int i = 0; i < slots.GetSize(); ++i)
            n += slots.At(i) == actor ? 1 : 0;
        return n;
    };
    auto* tank = Place<Tracked>(Vector3(100, 0, 0));
    tank->mEquipment = Actor::kEquipRadar;
    Send(tank, VehicleSymbol::kList);
    ASSERT_EQ(count(tank), 1);
    // Both records are taken while the tank is listed, so they carry that state to the vehicles
    // loaded below.
    const std::string bytes = RecordOf(*tank);
    std::ostringstream text;
    ASSERT_TRUE(tank->WriteText(text));

    auto* restored = Place<Tracked>(Vector3(200, 0, 0));
    for (int pass = 0; pass < 2; ++pass) { // a second load does not list it twice
        std::istringstream in(bytes);
        ASSERT_TRUE(restored->ReadBinary(in));
        EXPECT_EQ(count(restored), 1) << pass;
    }
    auto* fromText = Place<Tracked>(Vector3(300, 0, 0));
    std::istringstream textIn(text.str());
    ASSERT_TRUE(fromText->ReadText(textIn));
    EXPECT_EQ(count(fromText), 1);

    auto* copy = static_cast<Actor*>(tank->Clone());
    // The copy needs an id of its own before it is registered, as the original is still there
    // under the old one.
    copy->mId = Objects().NextObjectId(true);
    copy->Register();
    EXPECT_EQ(count(copy), 1);
    EXPECT_EQ(count(tank), 1);
}

// Destruction takes a vehicle out of the radar list, and loading its record must not put it back.
TEST_F(ActorTest, ARestoredWreckStaysOutOfTheRadarList)
{
    const DynamicArray<Actor*>& slots = Objects().GetActorSlots();
    auto listed = [&](const Actor* actor) {
        for (int i = 0; i < slots.GetSize(); ++i)
            if (slots.At(i) == actor)
                return true;
        return false;
    };
    auto* radar = Place<Tracked>(Vector3(100, 0, 0));
    radar->mEquipment = Actor::kEquipRadar;
    Send(radar, VehicleSymbol::kList);
    Send(radar, ObjectSymbol::kDamage, MessageArg(uint32_t(10000)));
    // These two have to hold before the record is written; otherwise the load below would not be
    // that of an unlisted wreck.
    ASSERT_EQ(radar->mDamageState, PhysicalObject::kDestroyed);
    ASSERT_FALSE(listed(radar));
    const std::string bytes = RecordOf(*radar);
    auto* restored = Place<Tracked>(Vector3(200, 0, 0));
    // With radar equipment on the restored tank, staying out of the list cannot be put down to
    // missing gear.
    restored->mEquipment = Actor::kEquipRadar;
    std::istringstream in(bytes);
    ASSERT_TRUE(restored->ReadBinary(in));
    EXPECT_EQ(restored->mDamageState, PhysicalObject::kDestroyed);
    EXPECT_FALSE(listed(restored)) << "the wreck jams again";
}

// Takes vehicles through the world record, the binary record and the text form, then through
// shortened and spoilt input, which has to be refused.
TEST_F(ActorTest, RecordsRoundTrip)
{
    WorldRecord record;
    record.mVisible = record.mPhysical = record.mActor = true;
    record.mVehicle.mWeapons[1] = "Gun";
    record.mVehicle.mEquipment = 0x14;
    record.mVehicle.mWorldValue2 = -9;
    const std::string world = WorldFileWriter::Record(record);
    // The record is the visible, physical and actor parts one after another. The actor part comes
    // last, which is how its start is found below by counting back from the end.
    EXPECT_EQ(world.size(),
              size_t(VisibleObject::kWorldRecordSize + PhysicalObject::kWorldRecordSize + Actor::kWorldRecordSize));
    {
        std::istringstream in(world);
        Tracked tank;
        ASSERT_TRUE(tank.LoadFromKAZ(in));
        EXPECT_EQ(tank.mWeaponNames[1], "Gun");
        EXPECT_EQ(tank.mEquipment, 0x14u);
        EXPECT_EQ(tank.mWorldValue2, -9);
    }
    // A short weapon name fails with its line; a short rest fails quietly.
    const size_t actorStart = world.size() - size_t(Actor::kWorldRecordSize);
    // The actor part opens with four weapon names of 32 bytes. Cutting after 40 ends 8 bytes into
    // the second name, which is weapon 1; cutting after 136 is past all the names, so the failure
    // comes without that line.
    for (size_t keep : {actorStart + 40, actorStart + 4 * 32 + 8}) {
        std::istringstream in(world.substr(0, keep));
        Tracked tank;
        mLog.Clear();
        EXPECT_FALSE(tank.LoadFromKAZ(in));
        EXPECT_EQ(mLog.Contains("Error reading Weapon 1"), keep == actorStart + 40);
    }
    // A drive figure that is not finite, or is past a float once scaled, is refused with its line.
    float ActorRecord::*const drive[] = {&ActorRecord::mSpeed,           &ActorRecord::mMaxSlope,
                                         &ActorRecord::mMaxAcceleration, &ActorRecord::mAgility,
                                         &ActorRecord::mFactorC,         &ActorRecord::mFactorA};
    for (float ActorRecord::*field : drive)
        for (float value : {std::nanf(""), INFINITY, 3.0e38f}) {
            // Spoils one field in a copy, so every other value stays good and a refusal can only
            // come from this field.
            WorldRecord spoilt = record;
            spoilt.mVehicle.*field = value;
            std::istringstream in(WorldFileWriter::Record(spoilt));
            Tracked tank;
            mLog.Clear();
            const bool scaled =
                field != &ActorRecord::mMaxSlope && field != &ActorRecord::mFactorC && field != &ActorRecord::mFactorA;
            // 3.0e38 is still a finite float, but tripled it is past the largest one, about
            // 3.4e38. It is therefore refused for speed, acceleration and agility and accepted for
            // the slope and the two factors, which are not scaled. NaN and infinity are refused in
            // every field.
            const bool refused = !std::isfinite(value) || scaled;
            EXPECT_EQ(tank.LoadFromKAZ(in), !refused) << value;
            EXPECT_EQ(mLog.Contains("world record with a drive value that is not finite refused"), refused) << value;
        }

    auto* tank = Place<Tracked>(Vector3(300, 200, 0));
    auto* enemy = Place<Tracked>(Vector3(600, 200, 0));
    // Sent here for the controller it creates, since the contacts and the path set below live
    // there.
    Send(tank, VehicleSymbol::kCreateWeapons);
    Send(tank, VehicleSymbol::kSetTarget, MessageArg(uint32_t(enemy->mId)), MessageArg(int32_t(1)));
    tank->GetController()->mContacts[enemy->mId] = 4.5f;
    tank->GetController()->mPath.AddPoint(Vector2(1, 2));
    tank->mListed = true;
    tank->mPrepTimer = 2.5f;
    tank->mMaxSpeed = 17.0f;
    const std::string bytes = RecordOf(*tank);
    Tracked copy;
    std::istringstream in(bytes);
    ASSERT_TRUE(copy.ReadBinary(in));
    // Saving the loaded copy again and comparing the bytes covers whatever the record holds; the
    // checks after it name a few values that matter most.
    EXPECT_EQ(RecordOf(copy), bytes);
    EXPECT_EQ(copy.GetTargetId(), enemy->mId);
    EXPECT_TRUE(copy.mTarget.mDesignated);
    EXPECT_FLOAT_EQ(copy.GetController()->mContacts[enemy->mId], 4.5f);
    // Cuts the record at many lengths, always leaving more than the visible object's part, and
    // expects each load to fail instead of giving a half-read vehicle.
    for (size_t cut = 1; cut < bytes.size() - size_t(VisibleObject::kBinaryRecordSize); cut += 37) {
        std::istringstream shortened(bytes.substr(0, bytes.size() - cut));
        Tracked refused;
        EXPECT_FALSE(refused.ReadBinary(shortened)) << cut;
    }
    // Without a controller the save draws no random number and repeats itself.
    auto* bare = Place<Tracked>(Vector3(300, 200, 0));
    // Moves the generator on, so that the seeding after it really puts it back to its start.
    const uint32_t drawn = gTestGame.mBattle.mRandom->Next();
    *gTestGame.mBattle.mRandom = LaggedFibonacciRandom(kSeed);
    EXPECT_EQ(RecordOf(*bare), RecordOf(*bare));
    // The next number is still the first one of a fresh generator with the same seed, so neither
    // save has drawn any.
    EXPECT_EQ(gTestGame.mBattle.mRandom->Next(), LaggedFibonacciRandom(kSeed).Next());
    static_cast<void>(drawn);

    std::ostringstream text;
    ASSERT_TRUE(tank->WriteText(text));
    Tracked fromText;
    std::istringstream textIn(text.str());
    ASSERT_TRUE(fromText.ReadText(textIn));
    std::ostringstream again;
    ASSERT_TRUE(fromText.WriteText(again));
    // Compared as text against text: loading and writing again must lose nothing that the text
    // form carries.
    EXPECT_EQ(again.str(), text.str());
}

// A copy takes over the weapon names but not the weapons, which stay with the vehicle they were
// made for.
TEST_F(ActorTest, ACopySharesNoWeaponsWithItsOriginal)
{
    AddWeaponTemplates();
    auto* tank = Place<Tracked>(Vector3(10, 10, 0));
    tank->mWeaponNames = {String("Gun"), String(""), String(""), String("")};
    Send(tank, VehicleSymbol::kCreateWeapons);
    ASSERT_NE(tank->GetWeapon(0), nullptr);
    // The clone is never registered, so the test owns it and can destroy it at a chosen moment.
    std::unique_ptr<GameObject> copy(tank->Clone());
    auto* clone = static_cast<Actor*>(copy.get());
    EXPECT_EQ(clone->mWeaponCount, 0u);
    EXPECT_EQ(clone->mWeaponNames[0], "Gun");
    // A vehicle's end takes its weapons with it, so a copy that still pointed at the original's
    // gun would queue it for removal here.
    copy.reset();
    EXPECT_FALSE(Objects().IsQueuedForRemoval(tank->GetWeapon(0)->mId));
}

} // namespace
