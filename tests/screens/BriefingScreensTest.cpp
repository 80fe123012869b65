// The briefing screens: tab bar and keys, the speech once per mission, the platoon bar, commander
// cycling, vehicle inspection, the placement map, the objectives, refused data names, screen files
// without any one child, and quitting while a brief speaks.
#include <functional>
#include <memory>
#include <sstream>

#include "common/renderer/Drawable.h"
#include "common/renderer/Mesh.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "common/renderer/Texture.h"
#include "tests/screens/BriefingWorld.h"
#include "tests/support/OutsideNames.h"
#include "battle/RunningBattle.h"

namespace screentest {
namespace {

// Drives the briefing screens as a player would, through keys, clicks, mouse messages and frames,
// and checks the results in widgets, recorded sounds, routed messages and log lines. The tests
// work on the global gGameApp, which the base fixture's SetUp prepares before this one adds icons
// and an objective text. A speech starts in a frame and not in the screen switch, so tests call
// Frame before they look at sounds. Tests that change the campaign, the objectives or the data
// mostly go back to the main menu first, so that the next switch shows the briefing screen anew.
class BriefingScreensTest : public BriefingWorld {
protected:
    void SetUp() override
    {
        // The base goes first because it makes the platoons and objective 1, which the lines below
        // use.
        BriefingWorld::SetUp();
        // Every vehicle has its icon, so that a picture on a button tells which vehicle it is.
        for (Unit* platoon : {mTanks, mHelicopters})
            for (int slot = 0; slot < Unit::kMaxVehicles; ++slot)
                if (auto* vehicle = dynamic_cast<Actor*>(platoon->GetVehicle(slot))) {
                    // Held through unique_ptr so that a texture keeps its address when the vector
                    // grows. The vehicles store the raw pointer, which a vector of plain textures
                    // would leave dangling.
                    mIcons.push_back(std::make_unique<Texture>());
                    vehicle->mIconTexture = mIcons.back().get();
                }
        gGameApp.mBattle.mRulesEngine->GetObjective(1)->mText = "Take the bridge";
    }
    void TearDown() override
    {
        // The vehicles point at the icons without owning them, so the base takes its world down
        // while the textures still exist.
        BriefingWorld::TearDown();
        mIcons.clear();
    }

    // The commanders sent with message 105 since the last call.
    std::vector<int32_t> SentCommanders()
    {
        // Reads the router's log and then empties it, the messages with other symbols included.
        // Tests therefore also call this just to discard what came before the step they check. The
        // commander index is the message's first argument.
        std::vector<int32_t> sent;
        for (const SentMessage& message : mRouter->mSent)
            if (message.mSymbol == ForceConfig::kSetCommanderSymbol) {
                sent.push_back(message.mArg1.GetInt());
                EXPECT_EQ(message.mTargetKind, 0);
            }
        mRouter->mSent.clear();
        return sent;
    }
    bool Playing(const BriefingScreen& screen) const
    {
        // A screen that has stopped its speech gives null here, so null counts as not playing.
        return screen.GetSpeech() != nullptr && screen.GetSpeech()->IsPlaying();
    }

    std::vector<std::unique_ptr<Texture>> mIcons;
};

TEST_F(BriefingScreensTest, TabsKeysAndButtonsMoveBetweenTheScreens)
{
    // Starting from the brief, three presses of Tab go to the configuration, to the placement and
    // round to the brief again.
    Screens().SwitchTo(ScreenManager::kMissionBrief);
    for (int next : {ScreenManager::kForceConfig, ScreenManager::kForcePlacement, ScreenManager::kMissionBrief}) {
        Key(VK_TAB);
        EXPECT_EQ(Screens().GetCurrentScreen(), next);
    }
    Key(VK_ESCAPE);
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMainMenu);
    // The tab buttons: the pressed one is released again, the own tab stays pressed.
    Screens().SwitchTo(ScreenManager::kMissionBrief);
    ClickOn(Brief(), "ForcePlacementBtn");
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kForcePlacement);
    // Each screen has its own copy of the tab buttons under the same names. The copy on the brief
    // was the one clicked and must not stay down for the next visit, while the placement's own
    // copy shows which tab is open.
    EXPECT_FALSE(Child<VButton>(Brief(), "ForcePlacementBtn")->IsOn());
    EXPECT_TRUE(Child<VButton>(Placement(), "ForcePlacementBtn")->IsOn());
    ClickOn(Placement(), "ForceConfigBtn");
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kForceConfig);
    ClickOn(Config(), "ReturnToMM");
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMainMenu);
    // Entering the mission stops the brief and asks for the mission.
    Screens().SwitchTo(ScreenManager::kMissionBrief);
    Frame();
    ASSERT_TRUE(Playing(Brief()));
    // Kept before the click because the screen drops its pointer when it stops the speech. The
    // sound itself must still exist afterwards, since its state is read through this pointer.
    Sound* speech = Brief().GetSpeech();
    ClickOn(Brief(), "EnterMission");
    EXPECT_EQ(Brief().GetSpeech(), nullptr);
    EXPECT_FALSE(speech->IsPlaying());
    EXPECT_EQ(gGameApp.mStartGameRequest, 1);
}

TEST_F(BriefingScreensTest, EachBriefingSpeaksOncePerMissionAndTheFaceStopsOrRestartsIt)
{
    Screens().SwitchTo(ScreenManager::kMissionBrief);
    Frame();
    ASSERT_EQ(mSounds->mPlayed.size(), 1u);
    // The reference points into the list of played sounds, so it is read only before the next
    // sound is recorded. An added entry could move the ones before it.
    const RecordingSounds::Played& first = mSounds->mPlayed[0];
    EXPECT_EQ(first.mName, "English\\brief.wav");
    EXPECT_EQ(first.mFlags, 0u);
    EXPECT_FALSE(first.m3D);
    EXPECT_TRUE(first.mStreaming);
    EXPECT_FALSE(first.mLazy);
    ASSERT_EQ(mSounds->mVolumes.size(), 1u);
    EXPECT_FLOAT_EQ(mSounds->mVolumes[0], 80.0f);
    // Recorded as played is not enough: the screen must also hold the sound, or a click on the
    // face could not stop it.
    EXPECT_TRUE(Playing(Brief()));
    // Away and back: the other screen speaks its own once, the brief not again; hiding stopped it.
    Screens().SwitchTo(ScreenManager::kForceConfig);
    Frame();
    EXPECT_EQ(Brief().GetSpeech(), nullptr);
    Screens().SwitchTo(ScreenManager::kMissionBrief);
    Frame();
    // Two sounds after three frames: the brief's from the first visit and the configuration's. The
    // second visit to the brief added none.
    ASSERT_EQ(mSounds->mPlayed.size(), 2u);
    EXPECT_EQ(mSounds->mPlayed[1].mName, "English\\config.wav");
    EXPECT_FALSE(Playing(Brief()));
    // The face starts it, and stops it while it plays.
    ClickOn(Brief(), "SpeakersFaceUS");
    Frame();
    // A click on the face plays the brief although it has already had its one automatic turn,
    // which brings the count to three.
    EXPECT_EQ(mSounds->mPlayed.size(), 3u);
    EXPECT_TRUE(Playing(Brief()));
    ClickOn(Brief(), "SpeakersFaceUS");
    EXPECT_EQ(Brief().GetSpeech(), nullptr);
    // Another frame after the stop shows that the stopped speech does not start again by itself.
    Frame();
    EXPECT_EQ(mSounds->mPlayed.size(), 3u);
    // After the main menu the mission's briefings speak again.
    Screens().SwitchTo(ScreenManager::kMainMenu);
    Screens().SwitchTo(ScreenManager::kMissionBrief);
    Frame();
    // The four are the brief, the configuration, the brief by its face, and the brief again after
    // the main menu.
    EXPECT_EQ(mSounds->mPlayed.size(), 4u);
    EXPECT_EQ(mSounds->mPlayed[3].mName, "English\\brief.wav");
    // Without a campaign nothing is said and the text stays.
    Screens().SwitchTo(ScreenManager::kMainMenu);
    // Taken away while the main menu is open, so that the brief meets the missing campaign when it
    // is shown and not in the middle of a speech.
    gGameApp.mBattle.mRulesEngine->SetCampaign(nullptr);
    Screens().SwitchTo(ScreenManager::kMissionBrief);
    Frame();
    EXPECT_EQ(mSounds->mPlayed.size(), 4u);
    EXPECT_EQ(Text(Child(Brief(), "SpokenText")), "Brief text");
    // A speech that cannot be found must not stay pending, or later frames would go on waiting for
    // it.
    EXPECT_FALSE(Brief().IsSpeechPending());
}

TEST_F(BriefingScreensTest, ThePlatoonBarShowsThePlatoonsVehiclesAndPlacementLeadsIt)
{
    // Both screens share the platoon bar, so the same steps run on each. They differ in how they
    // treat a slot without a vehicle.
    for (int id : {ScreenManager::kForceConfig, ScreenManager::kForcePlacement}) {
        SCOPED_TRACE(id);
        auto* screen = ScreenOf<PlatoonBarScreen>(id);
        Screens().SwitchTo(id);
        ClickOn(*screen, "PlatoonToggleB");
        EXPECT_EQ(screen->GetSelectedPlatoon(), 1);
        EXPECT_FALSE(Child<VButton>(*screen, "PlatoonToggleA")->IsOn());
        for (int slot = 0; slot < 5; ++slot) {
            // Slots count from 0 and the widgets from 1, so slot 0 is Tank1 and slot 4 is Tank5.
            const auto* tank = Child<VButton>(*screen, ("Tank" + std::to_string(slot + 1)).c_str());
            const GameObject* vehicle = mHelicopters->GetVehicle(slot);
            // The icons are separate textures, so equal pointers prove that the button shows this
            // very vehicle. For an empty slot the picture must be null, or the one of the platoon
            // shown before would remain.
            EXPECT_EQ(tank->GetSurface(),
                      vehicle != nullptr ? dynamic_cast<const Actor*>(vehicle)->mIconTexture : nullptr)
                << slot;
            // The helicopters fill slots 0 to 2. For slots 3 and 4 the configuration hides the
            // button, while the placement keeps it in view but disabled.
            if (id == ScreenManager::kForceConfig)
                EXPECT_EQ(tank->TestAttributes(VComponent::kVisible), slot < 3) << slot;
            else
                EXPECT_EQ(tank->TestAttributes(VComponent::kEnabled), slot < 3) << slot;
        }
        // The other group and back.
        const auto* first = Child<VContainer>(*screen, "AtoH");
        // The two containers share one place on the bar, so after each switch one is visible and
        // the other is not.
        const auto* second = Child<VContainer>(*screen, "ItoP");
        ClickOn(*screen, "SwitchPlatoons");
        EXPECT_FALSE(first->TestAttributes(VComponent::kVisible));
        EXPECT_TRUE(second->TestAttributes(VComponent::kVisible));
        // Platoon P of a force with two: nothing selected, the list not grown.
        ClickOn(*screen, "PlatoonToggleP");
        EXPECT_EQ(screen->GetSelectedUnit(), nullptr);
        EXPECT_EQ(LocalForce().GetPlatoonCount(), 2);
        // The face of the platoon selected before must go as well, since no commander belongs to
        // an empty selection.
        EXPECT_EQ(Child(*screen, "CommanderFace")->GetSurface(), nullptr);
        ClickOn(*screen, "SwitchPlatoons");
        EXPECT_TRUE(first->TestAttributes(VComponent::kVisible));
        EXPECT_FALSE(second->TestAttributes(VComponent::kVisible));
        // The selection stood on P, so this shows that Reset moves it back to A and releases the
        // button pressed last.
        screen->Reset();
        EXPECT_TRUE(Child<VButton>(*screen, "PlatoonToggleA")->IsOn());
        EXPECT_FALSE(Child<VButton>(*screen, "PlatoonToggleP")->IsOn());
    }
    // Placement: the chosen platoon is the one the player leads; an empty slot changes nothing.
    Screens().SwitchTo(ScreenManager::kForcePlacement);
    ClickOn(Placement(), "PlatoonToggleB");
    EXPECT_EQ(LocalForce().GetPlayerUnit(), mHelicopters);
    // Index 9 has no platoon in a force of two. The bar follows the selection and disables its
    // five vehicle buttons, but the player goes on leading the helicopters.
    Placement().SelectPlatoon(9);
    EXPECT_EQ(LocalForce().GetPlayerUnit(), mHelicopters);
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_FALSE(
            Child(Placement(), ("Tank" + std::to_string(slot + 1)).c_str())->TestAttributes(VComponent::kEnabled));
    Placement().SelectPlatoon(0);
    EXPECT_EQ(LocalForce().GetPlayerUnit(), mTanks);
    // Ten names after "set_vehicle_graphics": the first eight are kept.
    EXPECT_EQ(Placement().GetGraphicsName(0), "a");
    EXPECT_EQ(Placement().GetGraphicsName(7), "h");
    // A second line starts again at name 0 and does not append to the eight names already held.
    // The return value tells whether the property was recognized, so the unknown one below gives
    // false.
    EXPECT_TRUE(Placement().ParsePropertyLine(".set_vehicle_graphics x"));
    EXPECT_EQ(Placement().GetGraphicsName(0), "x");
    EXPECT_FALSE(Placement().ParsePropertyLine(".set_nothing_known 1"));
}

// Before the battle a platoon holds only its vehicles' template names: the bar shows the templates.
TEST_F(BriefingScreensTest, BeforeTheBattleAPlatoonsVehiclesAreShownByTheirTemplates)
{
    ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
    for (const char* type : {"M1A1", "AH64"}) {
        auto tank = std::make_unique<Actor>();
        tank->mTemplateName = type;
        // The std::string on the right makes this a comparison of contents. Two plain pointers
        // would be compared by address.
        GameObject::NameToField(type == std::string("M1A1") ? "m1a1" : "ah64", tank->mResourceName);
        objects.AddTemplate(std::move(tank));
    }
    auto* platoon = new Unit;
    // Passing false asks for an ordinary id, unlike the local ids from 0x80000000 on that the
    // commander test asks for.
    platoon->mId = objects.NextObjectId(false);
    platoon->mOwner = 1;
    platoon->Register();
    // The unit gets names but no vehicles, the state that the bar must fill from the templates.
    platoon->mPendingTemplates = {String("M1A1"), String("AH64")};
    // The force already has the tanks and the helicopters at 0 and 1, so this platoon is selected
    // as index 2 below.
    LocalForce().AddPlatoon(platoon->mId);
    for (int id : {ScreenManager::kForceConfig, ScreenManager::kForcePlacement}) {
        SCOPED_TRACE(id);
        auto* screen = ScreenOf<PlatoonBarScreen>(id);
        Screens().SwitchTo(id);
        screen->SelectPlatoon(2);
        ASSERT_EQ(screen->GetSelectedUnit(), platoon);
        for (int slot = 0; slot < 5; ++slot) {
            const GameObject* vehicle = screen->GetPlatoonVehicle(slot);
            // The condition guards the index: the list has two names, and slots 2 to 4 take the
            // null branch without reading past its end.
            EXPECT_EQ(vehicle, slot < 2 ? objects.FindTemplate(platoon->mPendingTemplates[size_t(slot)]) : nullptr)
                << slot;
            const auto* tank = Child<VButton>(*screen, ("Tank" + std::to_string(slot + 1)).c_str());
            EXPECT_EQ(
                tank->TestAttributes(id == ScreenManager::kForceConfig ? VComponent::kVisible : VComponent::kEnabled),
                slot < 2)
                << slot;
        }
    }
    // The first template's description and model.
    ForceConfig& config = Config();
    Screens().SwitchTo(ScreenManager::kForceConfig);
    config.SelectPlatoon(2);
    EXPECT_EQ(Text(Child(config, "VehicleDescriptionText")), "Main battle tank");
    // The manager hands out the same kit for the same path, so comparing pointers is enough to
    // tell which model is shown.
    EXPECT_EQ(config.GetModelKit(), gGameApp.mModelKitManager->GetKit("Models\\m5f0.kit"));
    // Once the battle makes the vehicles, they are shown.
    Actor* made = AddVehicle(*platoon, 0, "AH64", "ah64", true);
    platoon->mPendingTemplates.clear();
    // Selected again because the bar has to look the vehicles up anew after the change.
    config.SelectPlatoon(2);
    EXPECT_EQ(config.GetPlatoonVehicle(0), made);
    EXPECT_EQ(config.GetPlatoonVehicle(1), nullptr);
    // 0.2 is the scale at which the AH64 is shown, against 0.4 for the M1A1, so the model view has
    // followed the change of vehicle too.
    EXPECT_FLOAT_EQ(config.GetModelScale(), 0.2f);
}

TEST_F(BriefingScreensTest, CommandersCycleWithinTheLimitsAndTheDisplayFollowsTheMessage)
{
    // Without a campaign every index in turn, but never the helicopters' commander 3.
    gGameApp.mBattle.mRulesEngine->SetCampaign(nullptr);
    Screens().SwitchTo(ScreenManager::kForceConfig);
    ASSERT_EQ(Config().GetSelectedUnit(), mTanks);
    // Throws away the messages from opening the screen, so that each click below can be held to
    // exactly one.
    SentCommanders();
    std::vector<int32_t> sent;
    // 21 clicks cover one round and one step more: 1 to 20 without 3 makes 19, then 0 and 1 again
    // show the wrap at the top.
    for (int i = 0; i < 21; ++i) {
        ClickOn(Config(), "TabUp");
        const std::vector<int32_t> one = SentCommanders();
        ASSERT_EQ(one.size(), 1u);
        sent.push_back(one[0]);
    }
    std::vector<int32_t> expected;
    for (int32_t index = 1; index <= 20; ++index)
        if (index != 3)
            expected.push_back(index);
    expected.push_back(0);
    expected.push_back(1);
    EXPECT_EQ(sent, expected);
    // The message came back through the router and the display followed it.
    EXPECT_EQ(mTanks->mCommanderIndex, 1);
    EXPECT_EQ(Label(Child(Config(), "NameText")), "Commander1");
    EXPECT_EQ(Label(Child(Config(), "MovementStat")), "1");
    EXPECT_EQ(Label(Child(Config(), "CombatStat")), "2");
    EXPECT_EQ(Label(Child(Config(), "DetectionStat")), "7");
    EXPECT_EQ(Label(Child(Config(), "SpecialtyType")), "Armor");
    EXPECT_EQ(Text(Child(Config(), "CommanderDescription")), "Leads platoon 1");
    // A message for another platoon leaves the display; one that names this platoon by its plain
    // id refreshes it.
    mRouter->SendMessage(0, MessageArg(static_cast<GameObject*>(mHelicopters)), ForceConfig::kSetCommanderSymbol,
                         MessageArg(int32_t(7)), MessageArg());
    EXPECT_EQ(mHelicopters->mCommanderIndex, 7);
    EXPECT_EQ(Label(Child(Config(), "NameText")), "Commander1");
    // The index is set by hand because the message below goes straight to the screen and not
    // through the router. The display reads the platoon, so it would otherwise show commander 1
    // again.
    mTanks->mCommanderIndex = 9;
    Config().OnGameMessage(0, MessageArg(uint32_t(mTanks->mId)), ForceConfig::kSetCommanderSymbol,
                           MessageArg(int32_t(9)), MessageArg());
    EXPECT_EQ(Label(Child(Config(), "NameText")), "Commander9");

    // Starts from anywhere, with and without the campaign's limits: scenario 1, commander 5 lost
    // in scenario 0, and faction 1's first table (index 4 from scenario 0 on, index 3 from 7 on).
    struct Case {
        const char* what;
        bool campaign;
        int32_t start;
        bool up;
        int32_t sent;
    };
    // Valid indices run from 0 to 20. A start at 21 behaves like 0, giving 1 upwards and 20
    // downwards, and -4 downwards gives 20. With the campaign, 0 goes up to 4 because index 3
    // opens in scenario 7 and the current one is 1. From 4 the lost commander 5 is passed over and
    // 8 comes next. Down from 0 wraps to 13, the highest one on offer there.
    const Case cases[] = {
        {"21 up", false, 21, true, 1},
        {"21 down", false, 21, false, 20},
        {"-4 down", false, -4, false, 20},
        {"0 down", false, 0, false, 20},
        {"20 up", false, 20, true, 0},
        {"campaign from 0 up", true, 0, true, 4},
        {"campaign past the lost", true, 4, true, 8},
        {"campaign down from 4", true, 4, false, 0},
        {"campaign down from 0", true, 0, false, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The campaign and the starting index are changed while the configuration is closed, so
        // that it reads them when it is shown again.
        Screens().SwitchTo(ScreenManager::kMainMenu);
        if (c.campaign) {
            UseCampaign();
            gGameApp.mBattle.mRulesEngine->mCurrentScenario = 1;
            gGameApp.mBattle.mRulesEngine->GetCampaign()->mCommanderStatus[5] = 0;
        } else {
            gGameApp.mBattle.mRulesEngine->SetCampaign(nullptr);
        }
        mTanks->mCommanderIndex = c.start;
        // 21 is outside the range, so the helicopters hold no commander that the tanks would have
        // to skip.
        mHelicopters->mCommanderIndex = 21;
        Screens().SwitchTo(ScreenManager::kForceConfig);
        SentCommanders();
        ClickOn(Config(), c.up ? "TabUp" : "TabDown");
        EXPECT_EQ(SentCommanders(), std::vector<int32_t>{c.sent});
    }

    // A platoon with a local id hears the message straight away, without the router.
    Screens().SwitchTo(ScreenManager::kMainMenu);
    gGameApp.mBattle.mRulesEngine->SetCampaign(nullptr);
    // The cases above left another index here. With the tanks on 0 and the helicopters still on
    // 21, commander 1 is free for the new platoon.
    mTanks->mCommanderIndex = 0;
    auto* local = new Unit;
    local->mId = gGameApp.mBattle.mObjectManager->NextObjectId(true);
    // Ids with the top bit set are the local ones. An ordinary id would send the click through the
    // router and make the check below meaningless.
    ASSERT_GE(local->mId, 0x80000000u);
    local->mOwner = 1;
    local->Register();
    LocalForce().AddPlatoon(local->mId);
    Screens().SwitchTo(ScreenManager::kForceConfig);
    Config().SelectPlatoon(2);
    ClickOn(Config(), "TabUp");
    EXPECT_TRUE(SentCommanders().empty());
    EXPECT_EQ(local->mCommanderIndex, 1);
}

TEST_F(BriefingScreensTest, VehiclesShowTheirDescriptionAndTurningModel)
{
    Screens().SwitchTo(ScreenManager::kForceConfig);
    ForceConfig& config = Config();
    const VComponent* description = Child(config, "VehicleDescriptionText");
    EXPECT_EQ(Text(description), "Main battle tank");
    EXPECT_EQ(Label(Child(config, "VehicleText")), "M1A1");
    ASSERT_NE(config.GetModelKit(), nullptr);
    EXPECT_EQ(config.GetModelKit(), gGameApp.mModelKitManager->GetKit("Models\\m5f0.kit"));
    EXPECT_FLOAT_EQ(config.GetModelScale(), 0.4f);
    // The model turns a step each frame.
    Frame();
    // A step is 1/64 of a half turn, so 128 frames make a full one. The angle was 0 before this
    // frame.
    EXPECT_NEAR(config.GetModelAngle(), 3.14159265f / 64.0f, 1e-6f);
    ClickOn(config, "PlatoonToggleB");
    EXPECT_EQ(Text(description), "Gunship");
    EXPECT_NE(config.GetModelKit(), nullptr);
    EXPECT_FLOAT_EQ(config.GetModelScale(), 0.2f);

    // The description file of the tanks again, in each form.
    struct Case {
        const char* what;
        const char* file; // null: no file
        std::string shown;
        bool logged;
    };
    // The order of the cases matters. "plain" puts "Tank" on the screen, and the three after it
    // expect that same text, because a description that is missing or cannot be read leaves the
    // old one. A readable but empty file does clear it. Without quotes the description ends at the
    // first space, so "Tank tracked" shows "Tank".
    const Case cases[] = {
        {"quoted", "\"Two words\" three", "Two words", false},
        {"empty", "", "", false},
        {"plain", "Tank tracked", "Tank", false},
        {"missing", nullptr, "Tank", false},
        {"unterminated quote", "\"no end", "Tank", true},
        {"line too long", nullptr, "Tank", true},
    };
    const auto path = mFolder / "text" / "English" / "VehicleDesc" / "M1A1.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mLog.clear();
        // Removed first so that "missing" does not find the file of the case before it. "line too
        // long" also has a null file, but its logged flag selects the branch that writes 2000
        // characters on one line.
        std::filesystem::remove(path);
        if (c.file != nullptr)
            WriteFile(path, c.file);
        else if (c.logged)
            WriteFile(path, std::string(2000, 'x') + "\n");
        config.SelectPlatoon(0);
        config.SelectVehicle(0);
        EXPECT_EQ(Text(description), c.shown);
        // A missing file is no error and must stay out of the log, while a file that cannot be
        // read is named there.
        EXPECT_EQ(Logged("cannot read the vehicle description"), c.logged);
        if (c.logged)
            EXPECT_TRUE(Logged("M1A1.txt"));
    }
    // A slot without a vehicle: no description and no model.
    config.SelectVehicle(4);
    config.SelectPlatoon(1);
    // The helicopters stop at slot 2, so slot 4 is empty. Selecting the platoon has just shown a
    // vehicle, whose text and model must now both be cleared.
    config.SelectVehicle(4);
    EXPECT_EQ(Text(description), "");
    EXPECT_EQ(config.GetModelKit(), nullptr);
}

// The colours of a part's corners whose normal is the one given: the vertices' colours as the
// part draws them, beside the records they came from.
struct Corners {
    // The two lists run in parallel: entry i of both comes from the same mesh record.
    std::vector<Color> drawn, records;
};
Corners CornersFacing(const ModelKit& kit, const char* part, const Vector3& normal)
{
    Corners corners;
    const ModelKitPart* found = kit.FindPart(part);
    // Takes the part's first drawable. Any other kind of drawable gives null and ends in the
    // failure below.
    const auto* list = found != nullptr ? dynamic_cast<const MeshTriangleList*>(found->mDrawables[0].get()) : nullptr;
    if (list == nullptr || list->mMesh == nullptr) {
        ADD_FAILURE() << "no drawable of " << part;
        // The empty result makes the callers' loops run zero times. The test has already been
        // marked as failed by then, so this cannot pass unnoticed.
        return corners;
    }
    for (int r = 0; r < list->mMesh->GetRecordCount(); ++r) {
        const MeshVertex& record = list->mMesh->GetRecord(r);
        // Normals are compared with a small tolerance because they are floats. Records that no
        // drawn vertex came from are skipped, which also keeps front() below from reading an empty
        // list.
        if ((record.normal - normal).Length() > 1e-3f || list->GetRecordVertices(r).empty())
            continue;
        corners.drawn.push_back(Color::FromValue(list->GetRecordVertices(r).front()->diffuse));
        corners.records.push_back(record.color);
    }
    // Without this check a wrong part name's normal or an unlit mesh without matching corners
    // would leave the callers nothing to compare, and they would pass.
    EXPECT_FALSE(corners.drawn.empty()) << part;
    return corners;
}

// The model view lights the kit by a white light from above and the camera's right, which stays
// put while the model turns: a face takes its material's colour (the fixture's grey 200) as the
// light falls on it, a face turned from it goes dark, and wheels keep their own colours. The
// battle's kit of the same file, read through a resource file, keeps the colours it was made in.
TEST_F(BriefingScreensTest, TheTurningModelIsLitByALightThatStaysWithTheCamera)
{
    std::istringstream index("model 0 0 m5f0.kit\n");
    const ModelKit* battleKit = gGameApp.mModelKitManager->LoadKitIndex(index, "m1a1", false);
    ASSERT_NE(battleKit, nullptr);
    Screens().SwitchTo(ScreenManager::kForceConfig);
    ForceConfig& config = Config();
    ASSERT_NE(config.GetModelKit(), nullptr);
    // The two must be separate kits although they come from the same file. Lighting writes colours
    // into the vertices, so a shared kit would carry the view's light into the battle.
    ASSERT_NE(config.GetModelKit(), battleKit);
    struct Case {
        const char* part;
        Vector3 normal;
        int level; // the channels' value: the grey 200 times the light's share, or the record's own
    };
    // Drawn at angle 0, when the light falls along (0, -1, -1): on the tops and the left (+y) sides
    // at 45 degrees.
    const Case cases[] = {{"Hull", Vector3(0, 0, 1), 140},    {"Hull", Vector3(0, 1, 0), 140},
                          {"Hull", Vector3(0, -1, 0), 0},     {"Hull", Vector3(1, 0, 0), 0},
                          {"Turret", Vector3(0, 0, 1), 140},  {"Hull", Vector3(0, 0, -1), 0},
                          {"LeftWheel", Vector3(0, 0, 1), -1}};
    // Draws the model at angle 0 and then moves the angle on, so the vertices now hold the colours
    // for angle 0.
    Frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.part) + " facing " + std::to_string(c.normal.x) + " " + std::to_string(c.normal.y) +
                     " " + std::to_string(c.normal.z));
        const Corners lit = CornersFacing(*config.GetModelKit(), c.part, c.normal);
        for (size_t i = 0; i < lit.drawn.size(); ++i) {
            const Color expected = c.level < 0 ? lit.records[i] : Color(c.level, c.level, c.level, 255);
            EXPECT_NEAR(lit.drawn[i].GetRed(), expected.GetRed(), 2);
            EXPECT_NEAR(lit.drawn[i].GetGreen(), expected.GetGreen(), 2);
            EXPECT_NEAR(lit.drawn[i].GetBlue(), expected.GetBlue(), 2);
        }
        const Corners battle = CornersFacing(*battleKit, c.part, c.normal);
        // Compared exactly, without the tolerance used above, since nothing may have touched these
        // colours.
        for (size_t i = 0; i < battle.drawn.size(); ++i)
            EXPECT_EQ(battle.drawn[i].GetValue(), battle.records[i].GetValue()) << "the battle's kit";
    }
    // Drawn a quarter turn on, the light still comes from the camera's right: the model's front
    // (+x), turned to that side now, takes it, and its left side is dark.
    while (config.GetModelAngle() < 3.14159265f / 2.0f + 3.14159265f / 128.0f)
        Frame();
    // After the quarter turn +x points where +y was and takes the same 0.707 of the light. The
    // left side now points along -x, at right angles to the light.
    for (const auto& [normal, level] : {std::pair{Vector3(1, 0, 0), 140}, std::pair{Vector3(0, 1, 0), 0}})
        for (const Color& colour : CornersFacing(*config.GetModelKit(), "Hull", normal).drawn)
            EXPECT_NEAR(colour.GetRed(), level, 2);
}

// The names come from the data, here with a name from outside in them: the log names each escaped.
TEST_F(BriefingScreensTest, DataNamesThatAreNoBareFileNamesOpenNothing)
{
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string logged;
    };
    // The cases capture this pointer and the strings below by reference, so they must stay in
    // scope until the loop has run.
    Actor* tank = dynamic_cast<Actor*>(mTanks->GetVehicle(0));
    const std::string outside = testsupport::kHostileName;
    const std::string shown = testsupport::kHostileNameEscaped;
    const Case cases[] = {
        {"speech",
         [&] { gGameApp.mBattle.mRulesEngine->GetCampaign()->mScenarios[0].mTexts[5] = ("..\\" + outside).c_str(); },
         "refused speech file name \"..\\\\" + shown + "\""},
        {"vehicle type", [&] { tank->mTemplateName = ("../" + outside).c_str(); },
         "refused vehicle type name \"../" + shown + "\""},
        {"model file", [&] { WriteFile(mFolder / "m1a1-Fall.rsc", "model 3 7 Kits\\..\\" + outside + "\n"); },
         "refused model file name \"Kits\\\\..\\\\" + shown + "\""},
        {"resource file", [&] { GameObject::NameToField(("..\\" + outside).c_str(), tank->mResourceName); },
         "refused resource file name \"..\\\\" + shown + "\""},
        {"commander face",
         [&] { gGameApp.mBattle.mRulesEngine->GetSideRecord(1)->mProfiles[0].mListText = ("..\\" + outside).c_str(); },
         "refused commander face \"..\\\\" + shown + "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screens().SwitchTo(ScreenManager::kMainMenu);
        c.spoil();
        // Cleared after the data is spoiled and before the screen opens, so that the messages
        // found below come from this case.
        mLog.clear();
        mSounds->mPlayed.clear();
        Screens().SwitchTo(ScreenManager::kForceConfig);
        // The speech is looked up in a frame, so its refusal would not be in the log without this
        // one.
        Frame();
        // The tanks after the helicopters of the case before.
        const std::string before = Text(Child(Config(), "VehicleDescriptionText"));
        // From the second case on the helicopters are selected here, so going to the tanks forces
        // a fresh look at the spoiled names. The refused vehicle type must leave the text read
        // just before.
        Config().SelectPlatoon(0);
        EXPECT_TRUE(Logged(c.logged)) << c.logged;
        // Applies to every line logged in this case and not just to the expected one: a raw
        // control character from the data could otherwise break up the log.
        for (const std::string& line : mLog)
            EXPECT_EQ(testsupport::RawControlIn(line), "") << line;
        if (std::string(c.what) == "speech")
            EXPECT_TRUE(mSounds->mPlayed.empty());
        if (std::string(c.what) != "speech" && std::string(c.what) != "commander face")
            EXPECT_EQ(Text(Child(Config(), "VehicleDescriptionText")), before);
        // A refused model leaves the one shown before: the helicopters' of the last case.
        if (std::string(c.what) == "resource file" || std::string(c.what) == "model file")
            EXPECT_EQ(Config().GetModelKit(), gGameApp.mModelKitManager->GetKit("Models\\heli.kit"));
        // Puts the helicopters' model and text on the screen, which the next case expects to find
        // unchanged after a refusal.
        Config().SelectPlatoon(1);
    }
}

TEST_F(BriefingScreensTest, ThePlacementMapTurnsAtTheEdgesAndWithTheArrows)
{
    Screens().SwitchTo(ScreenManager::kForcePlacement);
    const StrategicView& map = *gGameApp.mStrategicView;
    const int width = gGameApp.mDisplay->GetWidth(), height = gGameApp.mDisplay->GetHeight();
    struct Move {
        int x, y;
        float rotation, tilt;
    };
    // The left edge's strip ends between x = 4, which still turns the map, and x = 5, which does
    // not. In a corner both rates apply at once. The last move, to the middle, shows that leaving
    // the edges stops both.
    const Move moves[] = {
        {2, 300, -1.5f, 0.0f},
        {4, 300, -1.5f, 0.0f},
        {5, 300, 0.0f, 0.0f},
        {2, 2, -1.5f, -0.5f},
        {width - 2, height - 2, 1.5f, 0.5f},
        {width / 2, height - 4, 0.0f, 0.5f},
        {width / 2, height / 2, 0.0f, 0.0f},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(std::to_string(m.x) + "," + std::to_string(m.y));
        Post(WM_MOUSEMOVE, m.x, m.y);
        EXPECT_FLOAT_EQ(map.GetRotationRate(), m.rotation);
        EXPECT_FLOAT_EQ(map.GetTiltRate(), m.tilt);
    }
    struct Arrow {
        int key;
        float rotation, tilt;
    };
    // The arrows turn and tilt faster than the edges do: 2.5 against 1.5 and 1.0 against 0.5.
    const Arrow arrows[] = {
        {VK_LEFT, -2.5f, 0.0f}, {VK_RIGHT, 2.5f, 0.0f}, {VK_UP, 0.0f, -1.0f}, {VK_DOWN, 0.0f, 1.0f}};
    HWND window = gGameApp.GetMainWindow();
    for (const Arrow& a : arrows) {
        SCOPED_TRACE(a.key);
        // Sent directly and not through the Key helper, so that the rates can be read between
        // pressing and releasing. The release must bring both back to 0, or the map would go on
        // turning.
        EXPECT_TRUE(gGameApp.HandleWindowMessage(window, WM_KEYDOWN, WPARAM(a.key), 0));
        EXPECT_FLOAT_EQ(map.GetRotationRate(), a.rotation);
        EXPECT_FLOAT_EQ(map.GetTiltRate(), a.tilt);
        EXPECT_TRUE(gGameApp.HandleWindowMessage(window, WM_KEYUP, WPARAM(a.key), 0));
        EXPECT_FLOAT_EQ(map.GetRotationRate(), 0.0f);
        EXPECT_FLOAT_EQ(map.GetTiltRate(), 0.0f);
    }
    // Hiding the screen stops both.
    Post(WM_MOUSEMOVE, 2, 2);
    // Makes sure that the map is turning, as the zero checks below would prove nothing on a map at
    // rest.
    ASSERT_NE(map.GetRotationRate(), 0.0f);
    Screens().SwitchTo(ScreenManager::kMissionBrief);
    EXPECT_EQ(map.GetRotationRate(), 0.0f);
    EXPECT_EQ(map.GetTiltRate(), 0.0f);
}

TEST_F(BriefingScreensTest, TheBriefShowsTheForcesObjectives)
{
    struct Case {
        const char* what;
        int objectives;
    };
    // "none" follows "one" on purpose of the check: the text and the pressed button of the earlier
    // objective must be gone, not merely never set.
    const Case cases[] = {{"one", 1}, {"none", 0}, {"three", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screens().SwitchTo(ScreenManager::kMainMenu);
        RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        rules.ClearObjectives();
        for (int i = 0; i < c.objectives; ++i) {
            // The ids start at 10 while the buttons count from 1, so the buttons must go by an
            // objective's place in the list and not by its id.
            ASSERT_TRUE(rules.AddObjective("key", 1, 10 + i));
            rules.GetObjective(10 + i)->mText = ("Objective " + std::to_string(i + 1)).c_str();
        }
        Screens().SwitchTo(ScreenManager::kMissionBrief);
        for (int i = 0; i < 3; ++i) {
            const auto* button = Child<VButton>(Brief(), ("ObjBtn" + std::to_string(i + 1)).c_str());
            EXPECT_EQ(button->TestAttributes(VComponent::kEnabled), i < c.objectives) << i;
            // The first objective is chosen when the screen opens, and with no objectives no
            // button may be down.
            EXPECT_EQ(button->IsOn(), i == 0 && c.objectives > 0) << i;
        }
        const VComponent* text = Child(Brief(), "ObjectiveText");
        EXPECT_EQ(Text(text), c.objectives > 0 ? "Objective 1" : "");
        // This button has no effect of its own here: the screen and the chosen objective both
        // stay.
        ClickOn(Brief(), "MajorBtn");
        EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMissionBrief);
        EXPECT_EQ(Text(text), c.objectives > 0 ? "Objective 1" : "");
        if (c.objectives == 3) {
            ClickOn(Brief(), "ObjBtn3");
            EXPECT_EQ(Text(text), "Objective 3");
            // The three buttons exclude one another, so choosing the third releases the first.
            EXPECT_FALSE(Child<VButton>(Brief(), "ObjBtn1")->IsOn());
        }
    }
}

// The blocks of the named widget in a screen file's text removed, each with what it holds.
std::string WithoutWidget(const std::string& text, const std::string& name)
{
    // Walks the text line by line and counts braces. A brace counts only when it is alone on its
    // line with no indentation, so the screen file's text has to keep to that form.
    std::istringstream in(text);
    std::string out, line;
    int skipping = -1; // depth of the block being dropped
    int depth = 0;
    // Set from the widget's header line until the line after it, which is taken as the block's
    // opening brace.
    bool opening = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string cls, widget;
        words >> cls >> widget;
        // A header is a class followed by the widget's name. Lines that start with a dot are
        // properties, whose first value may equal the name, so they are left alone.
        if (skipping < 0 && widget == name && cls.rfind('.', 0) != 0) {
            skipping = depth;
            opening = true;
            continue;
        }
        if (line == "{")
            ++depth;
        else if (line == "}")
            --depth;
        // For a header at depth 1 the opening brace raises the depth to 2, and nested blocks go to
        // 3 and back. The brace that returns it to 1 ends the block and is dropped too. Later
        // blocks of the same name are then found in the same way.
        if (skipping >= 0) {
            if (opening)
                opening = false;
            else if (line == "}" && depth == skipping)
                skipping = -1;
            continue;
        }
        out += line + "\n";
    }
    return out;
}

TEST_F(BriefingScreensTest, EveryScreenRunsWithAnyOneOfItsChildrenMissing)
{
    const char* const names[] = {"SinglePlayer",
                                 "MultiPlayer",
                                 "GameOptions",
                                 "Credits",
                                 "Exit",
                                 "VersionNum",
                                 "MissionBriefBtn",
                                 "ForceConfigBtn",
                                 "ForcePlacementBtn",
                                 "EnterMission",
                                 "ReturnToMM",
                                 "SpeakersFaceUS",
                                 "SpeakersFaceChina",
                                 "OfficerNameUS",
                                 "OfficerNameChina",
                                 "SpokenText",
                                 "LineStart",
                                 "HorizLine",
                                 "VertLine",
                                 "MajorBtn",
                                 "ObjBtn1",
                                 "ObjBtn2",
                                 "ObjBtn3",
                                 "ObjectiveText",
                                 "CommanderBar",
                                 "TabUp",
                                 "TabDown",
                                 "SpecialtyType",
                                 "MovementStat",
                                 "CombatStat",
                                 "DetectionStat",
                                 "NameText",
                                 "CommanderDescription",
                                 "SpecialtyRecon",
                                 "SpecialtyArmor",
                                 "SpecialtyAirCav",
                                 "SpecialtyEngineer",
                                 "SpecialtyNone",
                                 "PlatoonBar",
                                 "CommanderFace",
                                 "AtoH",
                                 "ItoP",
                                 "PlatoonToggleA",
                                 "PlatoonToggleB",
                                 "PlatoonToggleP",
                                 "SwitchPlatoons",
                                 "Tank1",
                                 "Tank3",
                                 "Tank5",
                                 "VehicleBar",
                                 "VehicleText",
                                 "VehicleDescriptionText"};
    const std::string whole = ShellText();
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string text = WithoutWidget(whole, name);
        // A name that matches no widget would remove nothing and test the whole shell again, so a
        // misspelled entry in the list fails here.
        ASSERT_LT(text.size(), whole.size());
        LoadShell(text);
        // The script: every screen, its buttons, keys and the map.
        for (int id : {ScreenManager::kMainMenu, ScreenManager::kMissionBrief, ScreenManager::kForceConfig,
                       ScreenManager::kForcePlacement}) {
            Screens().SwitchTo(id);
            auto* screen = dynamic_cast<VContainer*>(Screens().GetScreen(id));
            // The list above names children and not the screens themselves, so each screen must
            // still exist.
            ASSERT_NE(screen, nullptr);
            Frame();
            // A button may be absent because it was removed, because it belongs to another screen,
            // or because it is hidden with its group. Those are passed over. None of the buttons
            // listed leads to another screen, which the check after the clicks relies on.
            for (const char* button : {"PlatoonToggleB", "Tank2", "TabUp", "TabDown", "SwitchPlatoons", "ObjBtn2",
                                       "MajorBtn", "SpeakersFaceUS", "VersionNum"})
                if (const VComponent* widget = Child(*screen, button); widget != nullptr && widget->IsVisible())
                    ClickOn(widget);
            Frame();
            Post(WM_MOUSEMOVE, 1, 1);
            Key(VK_LEFT);
            EXPECT_EQ(Screens().GetCurrentScreen(), id);
        }
        // The loop ends on the placement, from where Tab leads to the brief and Escape to the main
        // menu. Both keys must work without the tab buttons.
        Key(VK_TAB);
        Key(VK_ESCAPE);
        EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMainMenu);
    }
}

TEST_F(BriefingScreensTest, QuittingWhileTheBriefsSpeakLeavesTheSoundAlone)
{
    Screens().SwitchTo(ScreenManager::kMissionBrief);
    // Shown directly and not by a switch, since switching hides the screen before and stops its
    // speech. This way all three speak at once.
    Config().Show(true);
    Placement().Show(true);
    Frame();
    for (int id : {ScreenManager::kMissionBrief, ScreenManager::kForceConfig, ScreenManager::kForcePlacement})
        ASSERT_TRUE(Playing(*ScreenOf<BriefingScreen>(id))) << id;
    // The application's own order: the sound manager goes before the display and its screens.
    mSounds = nullptr;
    // The screens still hold their speeches when they are destroyed, with the sound manager
    // already gone. Stopping a speech at that point would reach into sounds that no longer exist.
    gGameApp.Shutdown();
    EXPECT_EQ(gGameApp.mSoundManager, nullptr);
    EXPECT_EQ(gGameApp.mDisplay, nullptr);
}

} // namespace
} // namespace screentest
