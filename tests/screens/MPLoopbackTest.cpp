// Two games on loopback play through the multiplayer set-up screens: the host runs in the test
// program, the client in a second start of it (tests/support/ProcessPair.h) with the role argument
// "--mp-client <join port> <announce port> <info port>". Each has its own folder, settings file,
// lock folder (XDG_RUNTIME_DIR), address (127.0.0.2 and 127.0.0.3, picked by the settings from the
// machine's addresses) and broadcast target (the other's address); both use the same ports, as
// games on one network do.
//
// The games talk only through their own network traffic. The step pipes are a barrier where one
// side must have seen something before the other goes on; their lines, in order:
//   client -> host: "seated"  it shows its slot and points;
//                   "battle"  the loading brought it into the battle;
//                   "report"  the battle's end brought its report up;
//                   "back"    it is in the set-up again;
//                   "phase2"  it is in the briefing;
//   host -> client: "quit"    after the last step.
// The host decides the battle (its outcome messages reach every machine, whose end of the battle
// brings up the report). Every wait pumps frames with a driven clock; a step that does not come in
// time fails the test, and the parent reports the child's log with any failure of either side.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/GameSettings.h"
#include "multiplayer/NetworkNode.h"
#include "net/NetHost.h"
#include "platform/Sockets.h"
#include "screens/MPSetup.h"
#include "tests/screens/MPSetupWorld.h"
#include "tests/support/GamePair.h"
#include "ui/VTextBtnBox.h"

namespace screentest {
namespace {

constexpr const char* kRoleFlag = "--mp-client";
constexpr const char* kGameName = "Loop game";
constexpr uint32_t kBasePoints = 200;
constexpr int kFrameMs = 10;
// The whole exchange, both programs' start-up under the sanitizers included.
constexpr auto kTestLimit = std::chrono::seconds(150);

class MPLoopbackTest : public MPSetupWorld, public processpair::GamePair {
protected:
    void SetUp() override
    {
        MPSetupWorld::SetUp();
        ASSERT_NO_FATAL_FAILURE(BeginPair(kRoleFlag, kTestLimit));
        WriteLoopMission();
        // The end of a battle reloads the shell from the program's description.
        WriteFile(mFolder / "tollamer.rsf", LoopShellText());
        LoadShell(LoopShellText());
        WriteSettings();

        UseLoopbackAddresses();
        gGameApp.SetState(GameApp::kStateShell);
    }

    void TearDown() override
    {
        EndPair(HasFailure(), mLog);
        MPSetupWorld::TearDown();
    }

    static std::string LoopShellText()
    {
        std::ifstream in(std::string(QUENDRIL_FIXTURES) + "/ui/mp_loopback.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A mission whose second slot is a human one (the custom flag), each slot worth kBasePoints.
    void WriteLoopMission()
    {
        MissionFileSpec ridge = Mission("ridge", "Ridge");
        ridge.mForceCount = 2;
        ridge.mMissionFlag = 1;
        for (MissionFileSlot& slot : ridge.mSlots)
            slot.mValue1 = kBasePoints;
        WriteMission(ridge, "ridge.idx");
    }

    // This game's Quendril.ini, read as the game reads it.
    void WriteSettings()
    {
        WriteFile(mFolder / GameSettings::kFileName, SettingsText(kGameName));
        GameSettings& settings = *gGameApp.mSettings;
        settings.Read(nullptr);
        ASSERT_EQ(settings.mJoinPort, mPorts[0]);
        ASSERT_EQ(settings.mAnnouncePort, mPorts[1]);
        ASSERT_EQ(settings.mInfoPort, mPorts[2]);
        ASSERT_EQ(settings.mUseDefaultNetworkAddress, 0);
    }

    // One frame of the running game.
    static void Frame()
    {
        platform::AdvanceClock(kFrameMs);
        gGameApp.Tick();
    }
    bool Until(const std::function<bool()>& done) { return PumpFrames(done, Frame); }
    bool Await(const std::string& step) { return AwaitFrames(step, Frame); }
    MultiplayerSetup& SetupScreen() const { return *ScreenOf<MultiplayerSetup>(MultiplayerSetup::kScreenId); }
    static std::string Named(const VContainer& screen, const char* name) { return Label(Child(screen, name)); }

    // Continue on the host's set-up once both players are ready (the client's state comes over the
    // network), with the commander flag as asked.
    void StartGame(bool commanders, const std::function<std::string()>& childLog)
    {
        if (GameSetupScreen::CommandersOn(*gGameApp.mBattle.mRulesEngine) != commanders)
            ClickOn(Host(), "ChooseCommandersBtn");
        ASSERT_EQ(GameSetupScreen::CommandersOn(*gGameApp.mBattle.mRulesEngine), commanders);
        ASSERT_TRUE(Until([&] { return Child(Host(), "ContinueBtn")->TestAttributes(VComponent::kEnabled); }))
            << childLog();
        ClickOn(Host(), "ContinueBtn");
    }

    void RunHost();
    void RunClient();
};

void MPLoopbackTest::RunHost()
{
    // The game is created before the client looks for it.
    Screens().SwitchTo(MultiplayerSetup::kScreenId);
    ClickOn(SetupScreen(), "CreateGame");
    ASSERT_NE(dynamic_cast<ServerNode*>(Node()), nullptr);
    ASSERT_EQ(Phase(), 1);
    ASSERT_EQ(Current(), MPSetupOptions::kScreenId);
    // The host picks the custom mission from its list.
    auto* maps = Part<VTextBtnBox>(Host(), "MapBox");
    ASSERT_NE(maps, nullptr);
    int ridge = -1;
    for (int row = 0; row < maps->GetEntryCount(); ++row)
        if (std::string(maps->GetEntry(row).GetText()) == "Ridge")
            ridge = row;
    ASSERT_GE(ridge, 0) << Text(maps);
    ClickOn(Row(maps, ridge));
    ASSERT_EQ(gGameApp.mBattle.mRulesEngine->mWorldFileName, "ridge.kaz");

    std::string error;
    const std::string log = (mFolder / "client.log").string();
    ASSERT_TRUE(StartClient("MPLoopbackTest", kRoleFlag, log, &error)) << error;
    const auto childLog = [this] { return ClientLog(); };

    // The client joins and is listed for every slot.
    ASSERT_TRUE(Until([&] {
        const std::vector<std::string> players = Entries(Host().GetPlayerDropDown(2));
        return std::find(players.begin(), players.end(), "Guest") != players.end();
    })) << childLog();
    EXPECT_EQ(Entries(Host().GetPlayerDropDown(2)), (std::vector<std::string>{"Open", "Host", "Guest"}));

    // The host takes slot 1, and slot 2 goes to the client at 150 percent (points are chosen with
    // commanders only).
    if (!GameSetupScreen::CommandersOn(*gGameApp.mBattle.mRulesEngine))
        ClickOn(Host(), "ChooseCommandersBtn");
    Choose(Host().GetPlayerDropDown(1), 1);
    Choose(Host().GetPlayerDropDown(2), 2);
    Choose(Part<VDropDownListBox>(Host(), "PtsSlot2DD"), 3);
    ASSERT_TRUE(Await("seated")) << childLog();

    // Without commanders Continue starts the loading on both machines, and the battle begins.
    StartGame(false, childLog);
    EXPECT_EQ(Phase(), MPSetupOptions::kPhaseLoading);
    ASSERT_TRUE(Until(InBattle)) << childLog();
    ASSERT_TRUE(Await("battle")) << childLog();
    // The host decides the battle; every machine counts down to its report.
    gGameApp.mBattle.mArbiter->SendOutcomeWon(1);
    gGameApp.mBattle.mArbiter->SendOutcomeLost(2);
    ASSERT_TRUE(Until([] { return Current() == MPAAR::kScreenId; })) << childLog();
    EXPECT_TRUE(Child(Report(), "ContinueBtn")->IsVisible());
    EXPECT_TRUE(Child(Report(), "WonBanner")->IsVisible());
    ASSERT_TRUE(Await("report")) << childLog();
    // The host's Continue takes every machine back to the set-up.
    ClickOn(Report(), "ContinueBtn");
    EXPECT_EQ(Phase(), 1);
    EXPECT_EQ(Current(), MPSetupOptions::kScreenId);
    ASSERT_TRUE(Await("back")) << childLog();

    // With commanders it starts the briefing: its loading screen, then the game information.
    StartGame(true, childLog);
    EXPECT_EQ(Phase(), MPSetupOptions::kPhaseBriefing);
    EXPECT_EQ(Current(), ScreenManager::kMPGameInfo);
    EXPECT_NE(gGameApp.mBattle.mTerrain, nullptr); // the briefing's loading read the mission
    ASSERT_TRUE(Await("phase2")) << childLog();

    EXPECT_FALSE(Logged("Discarding")) << "a network message was thrown away";
    EXPECT_FALSE(Logged("[ERROR]"));
    ASSERT_TRUE(Channel().Send("quit"));
    const int code = mChild.Finish(mDeadline);
    EXPECT_EQ(code, 0) << childLog();
}

void MPLoopbackTest::RunClient()
{
    // The host's game is found on the local network, with its details and a ping.
    Screens().SwitchTo(MultiplayerSetup::kScreenId);
    auto* games = Part<VTextBtnBox>(SetupScreen(), "AvailableGamesList");
    ASSERT_NE(games, nullptr);
    ASSERT_TRUE(Until([&] { return games->GetEntryCount() > 0; }));
    ASSERT_EQ(games->GetEntryCount(), 1);
    EXPECT_EQ(std::string(games->GetEntry(0).GetText()), kGameName);
    ClickOn(Row(games, 0));
    ASSERT_TRUE(Until([&] { return !Named(SetupScreen(), "PingText").empty(); }));
    EXPECT_EQ(Named(SetupScreen(), "IpText"), kGameName);
    EXPECT_EQ(Named(SetupScreen(), "GameMapName"), "Ridge");
    EXPECT_EQ(Named(SetupScreen(), "PlayerName1"), "Host");
    EXPECT_EQ(Named(SetupScreen(), "PingText").find_first_not_of("0123456789"), std::string::npos);
    EXPECT_TRUE(Child(SetupScreen(), "JoinGame")->TestAttributes(VComponent::kEnabled));

    ClickOn(SetupScreen(), "JoinGame");
    ASSERT_NE(dynamic_cast<ClientNode*>(Node()), nullptr);
    ASSERT_TRUE(Until([&] { return Phase() == 1; }));
    EXPECT_EQ(Current(), MultiplayerClient::kScreenId);

    // The host's choices for slot 2 reach this screen.
    const auto* slot2 = Part<VDropDownListBox>(Client(), "PlayerAss2DD");
    const std::string points = std::to_string(kBasePoints * 150 / 100);
    const auto* slot1 = Part<VDropDownListBox>(Client(), "PlayerAss1DD");
    ASSERT_TRUE(Until([&] {
        return Shown(slot1) == "Host" && Shown(slot2) == "Guest" && Named(Client(), "PtsText2") == points;
    })) << Shown(slot1)
        << " " << Shown(slot2) << " " << Named(Client(), "PtsText2");
    ASSERT_TRUE(Channel().Send("seated"));

    ASSERT_TRUE(Until([] { return Phase() != 1; }));
    EXPECT_EQ(Phase(), MPSetupOptions::kPhaseLoading);
    ASSERT_TRUE(Until(InBattle));
    ASSERT_TRUE(Channel().Send("battle"));
    ASSERT_TRUE(Until([] { return Current() == MPAAR::kScreenId; }));
    // Only the host continues; the client may leave.
    EXPECT_FALSE(Child(Report(), "ContinueBtn")->IsVisible());
    EXPECT_FALSE(Child(Report(), "ContinueBtn")->TestAttributes(VComponent::kEnabled));
    EXPECT_TRUE(Child(Report(), "LostBanner")->IsVisible());
    ASSERT_TRUE(Channel().Send("report"));
    ASSERT_TRUE(Until([] { return Phase() == 1 && Current() == MultiplayerClient::kScreenId; }));
    ASSERT_TRUE(Channel().Send("back"));

    ASSERT_TRUE(Until([] { return Phase() != 1; }));
    EXPECT_EQ(Phase(), MPSetupOptions::kPhaseBriefing);
    EXPECT_EQ(Current(), ScreenManager::kMPGameInfo);
    EXPECT_NE(gGameApp.mBattle.mTerrain, nullptr);
    EXPECT_FALSE(Logged("Discarding")) << "a network message was thrown away";
    EXPECT_FALSE(Logged("[ERROR]"));
    ASSERT_TRUE(Channel().Send("phase2"));
    ASSERT_TRUE(Await("quit"));
}

TEST_F(MPLoopbackTest, TwoGamesPlayThroughTheSetUpScreensOverLoopback)
{
    if (mClient)
        RunClient();
    else
        RunHost();
}

} // namespace
} // namespace screentest
