// A network game between two copies of the game on the demo data set, as two players meet it. The
// host runs in the test program, the client in a second start of it (tests/support/ProcessPair.h)
// with the role argument "--demo-client <join port> <announce port> <info port>". Each makes its own
// copy of the set in its own folder, with its own Quendril.ini, lock folder (XDG_RUNTIME_DIR) and
// address (127.0.0.2 and 127.0.0.3, picked by the settings from the machine's addresses); both use
// the same ports, as games on one network do.
//
// Everything the players do is posted mouse input on the set's own buttons: main menu ->
// Multiplayer -> the host creates a game on the skirmish map, the client finds it and joins, the
// host seats the client and starts the briefing; both go to the force placement and say they are
// ready; the battle runs until the skirmish script decides it, and both show the report. The step
// pipes are only a barrier; their lines, in order:
//   client -> host: "seated"        it shows its slot;
//                   "battle"        it is in the battle;
//                   "report <text>" its report is up, and what it shows;
//   host -> client: "quit"          after the last step.
// The games run on driven clocks (the battle's faster than the set-up's), but their network
// time-outs are real. Both runs are audited for files the game could not open.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/GameSettings.h"
#include "multiplayer/NetworkNode.h"
#include "net/NetHost.h"
#include "platform/Files.h"
#include "platform/Sockets.h"
#include "screens/BriefingScreen.h"
#include "screens/MPAAR.h"
#include "screens/MPPreGameScreen.h"
#include "screens/MPSetupOptions.h"
#include "screens/GameSetupScreen.h"
#include "screens/ScreenManager.h"
#include "core/Clock.h"
#include "screens/WidgetCalls.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/GamePair.h"
#include "tests/support/TestFolder.h"
#include "tests/tools/DemoDataSupport.h"
#include "ui/VButton.h"
#include "ui/VContainer.h"
#include "ui/VDropDownListBox.h"
#include "ui/VStaticText.h"
#include "ui/VTextBtnBox.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRoleFlag = "--demo-client";
constexpr const char* kGameName = "Demo game";
constexpr const char* kMapName = "Skirmish";
constexpr int kMainMenu = ScreenManager::kMainMenu;
constexpr int kMultiplayerSetup = 5;
constexpr int kMultiplayerClient = 6;
constexpr int kSetupOptions = 7;
// A frame of the set-up and the briefing, and one of the battle: the skirmish script decides by
// its own timer, minutes of game time.
constexpr int kShellFrameMs = 10;
constexpr int kBattleFrameMs = 100;
// Both programs' start-up, set making and battle under the sanitizers: about a minute on two
// cores, more on a loaded machine; the limit only ends a run that hangs, inside ctest's 300 s.
constexpr auto kTestLimit = std::chrono::seconds(240);

class NetworkGameOnDemoDataTest : public AppTest, public processpair::GamePair {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(BeginPair(kRoleFlag, kTestLimit));
        UseLoopbackAddresses();

        demodata::Report report;
        std::string error;
        ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
        fs::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
        WriteSettings();
        mLog.clear();
        platform::ClearOpenFailures();
        StartApp("window");
        ASSERT_NE(gGameApp.mScreenManager, nullptr);
        for (int i = 0; i < 50 && !(gGameApp.GetState() == GameApp::kStateShell && Current() == kMainMenu); ++i)
            Frame();
        ASSERT_EQ(Current(), kMainMenu);
        ASSERT_EQ(gGameApp.mSettings->mJoinPort, mPorts[0]);
        ASSERT_EQ(gGameApp.mSettings->mInfoPort, mPorts[2]);
    }

    void TearDown() override
    {
        EndPair(HasFailure(), mLog);
        AppTest::TearDown();
    }

    void WriteSettings() { WriteFile(mFolder / GameSettings::kFileName, SettingsText(kGameName)); }

    // One frame as WinMain runs it: the clock on, the game's tick, then every queued message.
    static void FrameOf(int milliseconds)
    {
        platform::AdvanceClock(milliseconds);
        gGameApp.Tick();
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    static void Frame() { FrameOf(kShellFrameMs); }
    static void BattleFrame() { FrameOf(InBattle() ? kBattleFrameMs : kShellFrameMs); }

    bool Until(const std::function<bool()>& done, const std::function<void()>& frame = Frame)
    {
        return PumpFrames(done, frame);
    }
    bool Await(const std::string& step) { return AwaitFrames(step, Frame); }

    static VContainer* Screen(int id)
    {
        return gGameApp.mScreenManager != nullptr ? dynamic_cast<VContainer*>(gGameApp.mScreenManager->GetScreen(id))
                                                  : nullptr;
    }
    static VComponent* On(int screen, const char* name) { return screens::FindOptionalNamed(Screen(screen), name); }
    template <typename Widget>
    static Widget* OnAs(int screen, const char* name)
    {
        return dynamic_cast<Widget*>(On(screen, name));
    }

    // A left click posted at the middle of a shown widget, then a frame.
    static void Click(const VComponent* widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->IsVisible()) << widget->GetName().GetText();
        ClickAt(widget->GetX() + widget->GetWidth() / 2, widget->GetY() + widget->GetHeight() / 2);
    }
    // A left click posted at a point of the window, then a frame.
    static void ClickAt(int x, int y)
    {
        const LPARAM at = MakeLParam(x, y);
        HWND window = gGameApp.GetMainWindow();
        ASSERT_TRUE(PostMessageA(window, WM_MOUSEMOVE, 0, at));
        ASSERT_TRUE(PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at));
        ASSERT_TRUE(PostMessageA(window, WM_LBUTTONUP, 0, at));
        Frame();
    }
    // A row's button of a list box (TextBtn1 is row 0).
    static VComponent* Row(const VTextBtnBox* box, int row)
    {
        return box != nullptr ? box->FindChild(("TextBtn" + std::to_string(row + 1)).c_str()) : nullptr;
    }
    static int RowOf(const VTextBtnBox* box, const std::string& text)
    {
        for (int row = 0; box != nullptr && row < box->GetEntryCount(); ++row)
            if (std::string(box->GetEntry(row).GetText()) == text)
                return row;
        return -1;
    }
    static std::string RowsOf(const VTextBtnBox* box)
    {
        std::string rows;
        for (int row = 0; box != nullptr && row < box->GetEntryCount(); ++row)
            rows += std::string(box->GetEntry(row).GetText()) + ";";
        return rows;
    }
    static std::vector<std::string> Entries(const VDropDownListBox* box)
    {
        std::vector<std::string> texts;
        for (int row = 0; box != nullptr && box->GetBox() != nullptr && row < box->GetBox()->GetButtonCount(); ++row)
            if (box->GetBox()->GetButtonText(row).Length() > 0)
                texts.emplace_back(box->GetBox()->GetButtonText(row).GetText());
        return texts;
    }
    static std::string Shown(const VDropDownListBox* box)
    {
        return box != nullptr && box->GetTextArea() != nullptr ? box->GetTextArea()->GetText().GetText() : "<none>";
    }
    // Opens a drop-down with its arrow and clicks the row of that text.
    static void Choose(VDropDownListBox* box, const std::string& text)
    {
        ASSERT_NE(box, nullptr);
        const std::vector<std::string> rows = Entries(box);
        const auto found = std::find(rows.begin(), rows.end(), text);
        ASSERT_NE(found, rows.end()) << text;
        Click(box->GetArrow());
        ASSERT_TRUE(box->IsOpen());
        Click(box->GetBox()->FindChild(("TextBtn" + std::to_string(found - rows.begin() + 1)).c_str()));
        ASSERT_EQ(Shown(box), text);
    }
    static std::string TextOf(const VComponent* widget)
    {
        if (const auto* label = dynamic_cast<const VStaticText*>(widget))
            return label->GetText().GetText();
        if (const auto* button = dynamic_cast<const VButton*>(widget))
            return button->GetText().GetText();
        return "<none>";
    }

    // The force planning: the placement tab, then Ready.
    void PlaceAndReady(const std::function<std::string()>& otherLog)
    {
        ASSERT_EQ(Current(), MPPreGameScreen::kGameInfoId);
        Click(On(MPPreGameScreen::kGameInfoId, "ForcePlacementBtn"));
        ASSERT_EQ(Current(), MPPreGameScreen::kForcePlacementId);
        Click(On(MPPreGameScreen::kForcePlacementId, "ReadyBtn"));
        // The ready state comes back from the host.
        ASSERT_TRUE(Until(MPPreGameScreen::IsLocalPlayerReady)) << otherLog();
    }

    // What the report shows of the battle, the same on every machine: the map, and player by player
    // the name, the outcome of the side and its losses and kills.
    static std::string ReportSummary()
    {
        auto* report = dynamic_cast<MPAAR*>(Screen(MPAAR::kScreenId));
        if (report == nullptr)
            return "<no report>";
        std::string summary = TextOf(On(MPAAR::kScreenId, "MapName"));
        const RulesEngine& rules = *gGameApp.mRulesEngine;
        for (int player = 1; player <= MPAAR::PlayerCount(rules); ++player) {
            report->ShowPlayer(player);
            const Force* force = rules.GetForce(player);
            summary += "|" + TextOf(On(MPAAR::kScreenId, "PlayerNameText")) + ":" +
                       std::to_string(force != nullptr ? int(force->mOutcome) : -1);
            for (const char* name : {"NumberLostText", "LostTotalText", "NumberKilledText", "KilledTotalText"})
                summary += " " + TextOf(On(MPAAR::kScreenId, name));
        }
        return summary;
    }
    // The banner this machine shows agrees with its own side's outcome.
    static void ExpectOwnBanner(int side)
    {
        const Force* force = gGameApp.mRulesEngine->GetForce(side);
        ASSERT_NE(force, nullptr);
        EXPECT_NE(force->mOutcome, Force::kUndecided);
        const bool won = force->mOutcome == Force::kWon;
        EXPECT_EQ(On(MPAAR::kScreenId, "WonBanner")->IsVisible(), won);
        EXPECT_EQ(On(MPAAR::kScreenId, "LostBanner")->IsVisible(), !won);
    }

    static void ExpectNothingMissing() { demodatatest::ExpectNothingMissing(); }
    void ExpectCleanLog() const
    {
        EXPECT_FALSE(Logged("Discarding")) << "a network message was thrown away";
        EXPECT_FALSE(Logged("[ERROR]"));
    }

    // The battle's state, for a failure's message.
    static std::string BattleState()
    {
        const RulesEngine& rules = *gGameApp.mRulesEngine;
        std::string state = "\ngame time " + std::to_string(gGameApp.mClock->GetGameTime()) + " s, outcomes";
        for (int index = 1; index <= rules.mForceCount; ++index)
            state += " " + std::to_string(rules.GetForce(index) != nullptr ? rules.GetForce(index)->mOutcome : -1);
        return state;
    }
    void RunHost();
    void RunClient();
};

void NetworkGameOnDemoDataTest::RunHost()
{
    // The game is created before the client looks for it.
    Click(On(kMainMenu, "MultiPlayer"));
    ASSERT_EQ(Current(), kMultiplayerSetup);
    Click(On(kMultiplayerSetup, "CreateGame"));
    ASSERT_EQ(Phase(), 1);
    ASSERT_EQ(Current(), kSetupOptions);
    auto* maps = OnAs<VTextBtnBox>(kSetupOptions, "MapBox");
    ASSERT_NE(maps, nullptr);
    const int skirmish = RowOf(maps, kMapName);
    ASSERT_GE(skirmish, 0) << RowsOf(maps);
    // The list shows six maps at a time: clicks on its scroll bar below the thumb bring the row up.
    const VComponent* scroll = maps->FindChild("TextSlider");
    ASSERT_NE(scroll, nullptr);
    for (int i = 0; i < 10 && skirmish >= maps->GetTop() + maps->GetButtonCount(); ++i)
        ClickAt(scroll->GetX() + scroll->GetWidth() / 2, scroll->GetY() + scroll->GetHeight() - 3);
    ASSERT_GE(skirmish, maps->GetTop());
    ASSERT_LT(skirmish, maps->GetTop() + maps->GetButtonCount());
    EXPECT_EQ(TextOf(Row(maps, skirmish - maps->GetTop())), kMapName);
    Click(Row(maps, skirmish - maps->GetTop()));
    ASSERT_EQ(std::string(gGameApp.mRulesEngine->mWorldFileName.GetText()), "skirmish.KAZ");

    std::string error;
    const std::string log = (mFolder / "client.log").string();
    ASSERT_TRUE(StartClient("NetworkGameOnDemoDataTest", kRoleFlag, log, &error)) << error;
    const auto childLog = [this] { return ClientLog(); };

    // The client joins and is offered for every slot; the host takes slot 1 and seats it in 2.
    auto* slot1 = OnAs<VDropDownListBox>(kSetupOptions, "PlayerAss1DD");
    auto* slot2 = OnAs<VDropDownListBox>(kSetupOptions, "PlayerAss2DD");
    ASSERT_TRUE(Until([&] {
        const std::vector<std::string> players = Entries(slot2);
        return std::find(players.begin(), players.end(), "Guest") != players.end();
    })) << childLog();
    Choose(slot1, "Host");
    Choose(slot2, "Guest");
    ASSERT_TRUE(Await("seated")) << childLog();

    // With commanders the set-up goes on into the briefing.
    if (!GameSetupScreen::CommandersOn(*gGameApp.mRulesEngine))
        Click(On(kSetupOptions, "ChooseCommandersBtn"));
    ASSERT_TRUE(GameSetupScreen::CommandersOn(*gGameApp.mRulesEngine));
    ASSERT_TRUE(Until([] { return On(kSetupOptions, "ContinueBtn")->TestAttributes(VComponent::kEnabled); }))
        << childLog();
    Click(On(kSetupOptions, "ContinueBtn"));
    ASSERT_EQ(Phase(), MPSetupOptions::kPhaseBriefing);
    ASSERT_TRUE(Until([] { return Current() == MPPreGameScreen::kGameInfoId; })) << childLog();
    PlaceAndReady(childLog);

    // Both ready and placed: the battle runs until the mission's script decides it.
    ASSERT_TRUE(Until(InBattle)) << childLog();
    ASSERT_TRUE(Await("battle")) << childLog();
    ASSERT_TRUE(Until([] { return Current() == MPAAR::kScreenId; }, BattleFrame)) << childLog() << BattleState();
    ExpectOwnBanner(1);
    // The script decided every force: one won.
    const RulesEngine& rules = *gGameApp.mRulesEngine;
    ASSERT_EQ(rules.mForceCount, 4);
    int winners = 0;
    for (int index = 1; index <= rules.mForceCount; ++index) {
        EXPECT_NE(rules.GetForce(index)->mOutcome, Force::kUndecided) << index;
        winners += rules.GetForce(index)->mOutcome == Force::kWon ? 1 : 0;
    }
    EXPECT_EQ(winners, 1);
    const std::string shown = ReportSummary();
    EXPECT_EQ(shown.rfind(kMapName, 0), 0u) << shown;
    EXPECT_NE(shown.find("|Host:"), std::string::npos) << shown;
    EXPECT_NE(shown.find("|Guest:"), std::string::npos) << shown;
    std::string clientShown;
    ASSERT_TRUE(Until([&] {
        // The client's line carries what its report shows.
        return Channel().TakePrefixed("report ", clientShown);
    })) << childLog();
    EXPECT_EQ(clientShown, shown);

    ExpectCleanLog();
    ExpectNothingMissing();
    ASSERT_TRUE(Channel().Send("quit"));
    EXPECT_EQ(mChild.Finish(mDeadline), 0) << childLog();
}

void NetworkGameOnDemoDataTest::RunClient()
{
    const auto none = [] { return std::string(); };
    // The host's game is found on the local network and joined.
    Click(On(kMainMenu, "MultiPlayer"));
    ASSERT_EQ(Current(), kMultiplayerSetup);
    auto* games = OnAs<VTextBtnBox>(kMultiplayerSetup, "AvailableGamesList");
    ASSERT_NE(games, nullptr);
    ASSERT_TRUE(Until([&] { return games->GetEntryCount() > 0; }));
    EXPECT_EQ(std::string(games->GetEntry(0).GetText()), kGameName);
    Click(Row(games, 0));
    ASSERT_TRUE(Until([] { return TextOf(On(kMultiplayerSetup, "GameMapName")) == kMapName; }));
    Click(On(kMultiplayerSetup, "JoinGame"));
    ASSERT_TRUE(Until([] { return Phase() == 1 && Current() == kMultiplayerClient; }));

    // The host's seating reaches this screen.
    const auto* slot2 = OnAs<VDropDownListBox>(kMultiplayerClient, "PlayerAss2DD");
    ASSERT_TRUE(Until([&] { return Shown(slot2) == "Guest"; })) << Shown(slot2);
    ASSERT_TRUE(Channel().Send("seated"));

    ASSERT_TRUE(
        Until([] { return Phase() == MPSetupOptions::kPhaseBriefing && Current() == MPPreGameScreen::kGameInfoId; }));
    PlaceAndReady(none);
    ASSERT_TRUE(Until(InBattle));
    ASSERT_TRUE(Channel().Send("battle"));
    ASSERT_TRUE(Until([] { return Current() == MPAAR::kScreenId; }, BattleFrame));
    ExpectOwnBanner(2);
    ExpectCleanLog();
    ExpectNothingMissing();
    ASSERT_TRUE(Channel().Send("report " + ReportSummary()));
    ASSERT_TRUE(Await("quit"));
}

// Every map of the set can be played over the network: the host's slot must be taken, every other
// force of the map may take a player or stay empty, a slot beyond the map's forces takes nobody.
TEST(NetworkSlotsOnDemoDataTest, EveryMapSeatsTheHostAndMayTakeAPlayerOnEachOfItsOtherForces)
{
    const fs::path folder = testsupport::TestFolderPath("slots");
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::MakeSet(folder.string(), report, error)) << error;
    int missions = 0;
    for (const demodata::WrittenFile& file : report.files) {
        if (file.kind != demodata::FileKind::Mission)
            continue;
        SCOPED_TRACE(file.path);
        ++missions;
        RulesEngine rules;
        std::ifstream in(folder / file.path, std::ios::binary);
        ASSERT_TRUE(rules.mMission.Read(in, fs::path(file.path).filename().c_str()));
        const int forces = int(rules.mMission.mForceCount);
        for (int slot = 1; slot <= 4; ++slot) {
            SCOPED_TRACE(slot);
            EXPECT_EQ(GameSetupScreen::FlagA(rules, slot), slot != 1);
            EXPECT_EQ(GameSetupScreen::FlagB(rules, slot), slot > forces);
        }
    }
    EXPECT_GE(missions, 4);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

TEST_F(NetworkGameOnDemoDataTest, TwoGamesGoFromTheMainMenuThroughTheBriefingIntoABattleTheScriptEnds)
{
    if (mClient)
        RunClient();
    else
        RunHost();
}

} // namespace
