// The debug console: word lookup and replies, number arguments, file names, the enemy's vehicles.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/DebugConsole.h"
#include "app/Display.h"
#include "core/GameSettings.h"
#include "core/MessageList.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "screens/ControlPanel.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/JournalManager.h"
#include "session/RulesEngine.h"
#include "tests/session/RecordingRouter.h"
#include "ui/VTextComponent.h"
#include "units/Unit.h"
#include "world/TerrainEngine.h"

namespace {

namespace fs = std::filesystem;

// These tests type lines into the debug console and check what they do to the running game. The
// fixture starts the application with a single-player battle between force 1, the local one, and
// force 2, and gives the arbiter a router that records sent messages. Run passes a line to the
// dispatcher and Replies takes the lines the console has written, emptying the list, so a test has
// to drain old replies before it compares new ones. Because the commands change global state,
// tests set their starting values first and some put them back at the end.
class DebugConsoleTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        StartApp();
        gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
        auto router = std::make_unique<RecordingRouter>();
        // The raw pointer is taken before the move, since the arbiter owns the router afterwards.
        // mRouter only observes it and must not delete it.
        mRouter = router.get();
        gGameApp.mBattle.mArbiter->SetRouter(std::move(router));
        RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        rules.SetGameType(RulesEngine::kSinglePlayer, false);
        rules.SetForceCount(2);
        rules.CreateForce(1, 1, "Blue", false);
        rules.CreateForce(2, 2, "Red", false);
        rules.mLocalForce = 1;
        // The objects, terrain and journal are created only if the started application has none,
        // so existing ones are kept. The tests below dereference all three without checking.
        if (gGameApp.mBattle.mObjectManager == nullptr)
            gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        if (gGameApp.mBattle.mTerrain == nullptr)
            gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>(gGameApp.mMainCamera.get());
        if (gGameApp.mJournal == nullptr)
            gGameApp.mJournal = std::make_unique<JournalManager>();
        // Drops whatever the start-up wrote, so the first call of Replies sees only lines of the
        // test.
        Texts().Clear();
    }

    static MessageList& Texts() { return *gGameApp.mDisplay->GetTextList(); }

    static bool Run(const std::string& text)
    {
        // The dispatcher gets a writable, nul-terminated copy that lasts for this call only. Empty
        // text still gives one byte, the terminator, so the pointer is valid.
        std::vector<char> line(text.begin(), text.end());
        line.push_back('\0');
        return DispatchDebugCommand(line.data());
    }

    static std::vector<std::string> Replies()
    {
        std::vector<std::string> lines;
        for (int i = 0; i < Texts().GetLineCount(); ++i)
            lines.emplace_back(Texts().GetLine(i).GetText());
        // Reading empties the list, so each call returns only what was written since the one
        // before.
        Texts().Clear();
        return lines;
    }

    // A registered platoon of the owner with `vehicles` vehicles, in its force's list.
    std::vector<Actor*> AddPlatoon(int owner, int vehicles)
    {
        // The owner must be a force made in SetUp, because its list is used without a null check.
        // The loop does not compare the vehicle count with the slots of mVehicles, so callers keep
        // it small.
        ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
        auto* platoon = new Unit;
        platoon->mId = objects.NextObjectId(false);
        platoon->mOwner = owner;
        platoon->Register();
        std::vector<Actor*> made;
        for (int i = 0; i < vehicles; ++i) {
            auto* vehicle = new Actor;
            vehicle->mId = objects.NextObjectId(false);
            vehicle->mOwner = owner;
            vehicle->mUnitId = platoon->mId;
            vehicle->Register();
            // The link goes both ways: the vehicle holds the platoon's id and the platoon holds
            // the vehicle's. The force reaches its vehicles through its platoon list, so the
            // platoon is added there once it is filled.
            platoon->mVehicles[size_t(i)] = vehicle->mId;
            made.push_back(vehicle);
        }
        gGameApp.mBattle.mRulesEngine->GetForce(owner)->AddPlatoon(platoon->mId);
        return made;
    }

    RecordingRouter* mRouter = nullptr;
};

TEST(DebugConsoleTable, WordsAreUniqueAndEndWithTheEndRow)
{
    std::set<std::string> words;
    for (size_t i = 0; i < DebugCommandCount(); ++i)
        EXPECT_TRUE(words.insert(DebugCommandWord(i)).second) << DebugCommandWord(i);
    // That makes 82 rows: the end row has index 81, JournalPlay 80, and index 82 is already
    // outside and gives null.
    EXPECT_EQ(DebugCommandCount(), 79u + 2u + 1u); // the commands, the two journal words, the end row
    EXPECT_STREQ(DebugCommandWord(DebugCommandCount() - 1), "DontUseMeAsACommand");
    EXPECT_STREQ(DebugCommandWord(DebugCommandCount() - 2), "JournalPlay");
    EXPECT_EQ(DebugCommandWord(DebugCommandCount()), nullptr);
}

TEST_F(DebugConsoleTest, ALineEnteredInTheControlPanelsTextLineReachesTheConsoleOutsideANetworkGame)
{
    struct Case {
        const char* what;
        bool chatKey; // opened by the chat command (its own entry is dropped), else by the backquote
        int32_t gameType;
        float scale; // the speed scale after the line
    };
    // The same text is entered in all three cases, and only the first may change the speed. In a
    // network game the line is chat, and after the chat command the first entry is dropped.
    const Case cases[] = {
        {"single player", false, RulesEngine::kSinglePlayer, 2.5f},
        {"opened by the chat command", true, RulesEngine::kSinglePlayer, 1.0f},
        {"network game: chat", false, RulesEngine::kMultiplayer, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset in each round, or the 2.5 left by the first case would hide whether the later ones
        // left the scale alone.
        gGameApp.mSpeedScale = 1.0f;
        gGameApp.mBattle.mRulesEngine->SetGameType(c.gameType, false);
        ControlPanel panel;
        auto* field = new VTextComponent;
        field->Init();
        field->SetName("Command");
        ASSERT_GE(panel.AddChild(field), 0);
        field->AddStyle(VTextComponent::kEditable | VTextComponent::kReturnFinishes);
        panel.Reset();
        panel.OpenTextLine(c.chatKey);
        field->SetText("ScaleSpeed 2.5");
        // What the field sends its parent when Return is typed.
        EXPECT_TRUE(panel.HandleEvent(ui::Event(ui::kEventEditFinished, 0, 0, field)));
        EXPECT_EQ(gGameApp.mSpeedScale, c.scale);
        // Finishing the line hides the field, except after the chat command, where the dropped
        // entry leaves it open for the real text.
        EXPECT_EQ(field->TestAttributes(VComponent::kVisible), c.chatKey);
    }
    gGameApp.mSpeedScale = 1.0f;
    gGameApp.mBattle.mRulesEngine->SetGameType(RulesEngine::kSinglePlayer, false);
}

TEST_F(DebugConsoleTest, WordsMatchInAnyCaseAndTheReplyRepeatsTheLine)
{
    // The reply uses the table's spelling of the word and keeps the rest of the line as typed: "
    // hcull\tx" becomes "HCull\tx", without the leading blanks but with the tab. The end row's
    // word is refused like an unknown one.
    struct Case {
        const char* line;
        bool result;
        std::vector<std::string> replies;
    } cases[] = {
        {"hcull", true, {"HCull"}},
        {"HCULL one two", true, {"HCull one two"}},
        {"  hcull\tx", true, {"HCull\tx"}},
        {"DontUseMeAsACommand", false, {}},
        {"", false, {}},
        {" \t ", false, {}},
        {"NoSuchWord 1", false, {}},
    };
    for (const Case& c : cases) {
        const uint8_t before = gGameApp.mSettings->mHorizonCullOn;
        // 7 is a marker: an accepted command sets the level to -1, so a 7 that survives shows that
        // a refused line touched nothing.
        gGameApp.mSettings->mDetailLevel = 7;
        EXPECT_EQ(Run(c.line), c.result) << c.line;
        EXPECT_EQ(Replies(), c.replies) << c.line;
        // The command toggles the flag, so the test compares it with its earlier value instead of
        // a fixed one.
        EXPECT_EQ(gGameApp.mSettings->mHorizonCullOn != before, c.result) << c.line;
        EXPECT_EQ(gGameApp.mSettings->mDetailLevel, c.result ? -1 : 7) << c.line;
    }
}

TEST_F(DebugConsoleTest, GrubShowsTheActorsGoalsAndRoutesAndHidesThemAgain)
{
    ASSERT_FALSE(Actor::mShowRoutes);
    EXPECT_TRUE(Run("Grub"));
    EXPECT_TRUE(Actor::mShowRoutes);
    // The second call checks the way back and also leaves the static flag off for later tests.
    EXPECT_TRUE(Run("grub"));
    EXPECT_FALSE(Actor::mShowRoutes);
}

TEST_F(DebugConsoleTest, NumbersMustBeFiniteAndClipPlanesOrdered)
{
    gRenderer.SetNearPlane(1.0f);
    gRenderer.SetFarPlane(500.0f);
    struct Case {
        const char* line;
        bool result;
        float nearPlane;
        float farPlane;
    } cases[] = {
        {"NearClip", false, 1.0f, 500.0f},     {"NearClip nan", false, 1.0f, 500.0f},
        {"NearClip inf", false, 1.0f, 500.0f}, {"NearClip 1e400", false, 1.0f, 500.0f},
        {"NearClip 600", false, 1.0f, 500.0f}, // beyond the far plane
        {"FarClip 0.5", false, 1.0f, 500.0f},  {"NearClip 2.5", true, 2.5f, 500.0f},
        {"FarClip 800", true, 2.5f, 800.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.line), c.result) << c.line;
        EXPECT_EQ(gRenderer.mNear, c.nearPlane) << c.line;
        EXPECT_EQ(gRenderer.mFar, c.farPlane) << c.line;
    }
    // A missing number changes nothing, yet the light command still shows the colour.
    const float ambient[3] = {0.25f, gGameApp.mBattle.mTerrain->GetAmbient()[1],
                              gGameApp.mBattle.mTerrain->GetAmbient()[2]};
    gGameApp.mBattle.mTerrain->SetLightColours(ambient, gGameApp.mBattle.mTerrain->GetDirectional());
    // Discards the replies of the clip commands, so the two lines counted below belong to Amb
    // alone.
    Replies();
    EXPECT_FALSE(Run("Amb"));
    const std::vector<std::string> replies = Replies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1], "Ambient light RGB: (0.250000,180.000000,180.000000)"); // the terrain's own green and blue
    EXPECT_TRUE(Run("AmbG 0.5"));
    EXPECT_EQ(gGameApp.mBattle.mTerrain->GetAmbient()[1], 0.5f);
}

TEST_F(DebugConsoleTest, FilesTakeABareNameOnly)
{
    const std::string longName(65, 'a');
    // The escape target is named after this run's folder, so nothing else in the temporary folder matters.
    const std::string outside = mFolder.filename().string() + "-outside";
    // The names cover a step up, both kinds of slash, a drive prefix, the parent folder itself and
    // a name of 65 characters. Both commands that write files must refuse each of them.
    for (const std::string& name : std::vector<std::string>{"../" + outside, "a/b", "a\\b", "c:x", "..", longName}) {
        EXPECT_FALSE(Run("Save " + name)) << name;
        EXPECT_FALSE(Run("DumpRoads " + name)) << name;
        EXPECT_FALSE(Logged("saved games are not written")) << name;
    }
    EXPECT_FALSE(fs::exists(mFolder / "b"));
    EXPECT_FALSE(fs::exists(mFolder.parent_path() / outside));
    // A bare name is written in the game's folder; a link there is not followed.
    EXPECT_TRUE(Run("DumpRoads roads.txt"));
    EXPECT_TRUE(fs::is_regular_file(mFolder / "roads.txt"));
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // link is made and the command runs.
    std::ofstream(mFolder / "target.txt") << "keep";
    fs::create_symlink(mFolder / "target.txt", mFolder / "link.txt");
    EXPECT_FALSE(Run("DumpRoads link.txt"));
    std::ifstream kept(mFolder / "target.txt");
    std::string text;
    kept >> text;
    // A false result alone would not prove that the link was left alone, so the content of the
    // file behind it is checked too.
    EXPECT_EQ(text, "keep");
}

TEST_F(DebugConsoleTest, SaveWritesTheNamedGameInTheSavedGamesFolder)
{
    ASSERT_NE(gGameApp.mBattle.mArbiter->CreateObserver(), nullptr);
    // The command does not create this folder; the second failure case below removes it to show
    // that saving then fails.
    fs::create_directories(mFolder / "save");
    EXPECT_TRUE(Run("Save quick"));
    EXPECT_TRUE(fs::is_regular_file(mFolder / "save" / "quick"));
    std::ifstream saved(mFolder / "save" / "quick", std::ios::binary);
    // The tag is 13 characters and its terminating nul, 14 bytes in all, and the nul is compared
    // as well.
    std::string tag(14, ' ');
    saved.read(tag.data(), std::streamsize(tag.size()));
    EXPECT_EQ(tag, std::string("[KAZFilename]") + '\0');

    // A save that cannot be written says so on the console, as the pause menu's save does.
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"a folder in the name's place", [&] { fs::create_directories(mFolder / "save" / "taken"); }},
        {"no saved-games folder", [&] { fs::remove_all(mFolder / "save"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        // Clears the replies of earlier commands, so that the comparison sees just the repeated
        // line and the failure message.
        Replies();
        EXPECT_FALSE(Run("Save taken"));
        EXPECT_EQ(Replies(), (std::vector<std::string>{"Save taken", "The game was not saved."}));
    }
}

TEST_F(DebugConsoleTest, KillEnemyReachesEveryEnemyVehicleOfAShortList)
{
    const std::vector<Actor*> own = AddPlatoon(1, 2);
    std::vector<Actor*> enemy = AddPlatoon(2, 3);
    const std::vector<Actor*> second = AddPlatoon(2, 1);
    enemy.insert(enemy.end(), second.begin(), second.end());
    ASSERT_EQ(gGameApp.mBattle.mRulesEngine->GetForce(2)->GetPlatoonCount(), 2);
    EXPECT_TRUE(Run("KillEnemy"));
    // A multiset keeps duplicates, so a vehicle hit twice fails the comparison just as a missed
    // one does. The expected ids are the 3 + 1 vehicles of force 2, and a hit on one of force 1's
    // own would also show up as a difference.
    std::multiset<uint32_t> hit;
    for (const SentMessage& sent : mRouter->mSent) {
        // The router records everything that is sent, including the answers of the vehicles that
        // were hit, so only messages with symbol 9 are counted.
        if (sent.mSymbol != 9)
            continue; // what the damaged vehicles answer
        EXPECT_EQ(sent.mArg1.GetUnsigned(), 1000u);
        hit.insert(sent.mTarget.GetUnsigned());
    }
    std::multiset<uint32_t> expected;
    for (const Actor* vehicle : enemy)
        expected.insert(vehicle->mId);
    EXPECT_EQ(hit, expected);
    EXPECT_EQ(gGameApp.mBattle.mRulesEngine->GetForce(2)->GetPlatoonCount(), 2); // the list did not grow
}

TEST_F(DebugConsoleTest, JournalWordsStartRecordingAndPlayback)
{
    EXPECT_TRUE(Run("journalrecord"));
    EXPECT_TRUE(gGameApp.mJournal->IsRecording());
    // Playback is started while recording is still on, and it has to end the recording: the two
    // states must not hold at once.
    EXPECT_TRUE(Run("JournalPlay"));
    EXPECT_TRUE(gGameApp.mJournal->IsPlayingBack());
    EXPECT_FALSE(gGameApp.mJournal->IsRecording());
}

} // namespace
