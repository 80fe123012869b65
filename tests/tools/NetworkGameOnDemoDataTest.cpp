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
// ready; the battle runs until the skirmish script decides it, and both show the report. On the
// set-up screens, the game information, in the battle and on the report both players chat: each
// types a line and both must show both. The step pipes are only a barrier; their lines, in order:
//   client -> host: "said <stage>"  it sent its chat line of the stage (setup, briefing, battle,
//                                   report);
//                   "heard <stage>" it shows both lines of the stage;
//                   "seated"        it shows its slot;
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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Display.h"
#include "core/GameSettings.h"
#include "core/MessageList.h"
#include "common/renderer/BitmapFont.h"
#include "common/renderer/Renderer.h"
#include "multiplayer/ConnectionMessages.h"
#include "multiplayer/NetworkNode.h"
#include "net/Connection.h"
#include "net/TcpIpSocket.h"
#include "net/NetHost.h"
#include "net/ServerEndpoint.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "platform/Files.h"
#include "platform/Sockets.h"
#include "screens/BriefingScreen.h"
#include "screens/JoiningScreens.h"
#include "screens/UIManager.h"
#include "screens/MPAAR.h"
#include "screens/MPChatComponent.h"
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
#include "tests/support/ScreenReading.h"
#include "tests/support/TestFolder.h"
#include "tests/tools/DemoDataSupport.h"
#include "ui/VButton.h"
#include "ui/VContainer.h"
#include "ui/VDropDownListBox.h"
#include "ui/VStaticText.h"
#include "ui/VTextBtnBox.h"
#include "ui/VTextComponent.h"

namespace {

namespace fs = std::filesystem;
namespace sr = screenreading;

constexpr const char* kRoleFlag = "--demo-client";
constexpr const char* kGameName = "Demo game";
constexpr const char* kMapName = "Skirmish";
constexpr const char* kMapLine =
    "Four forces meet on low hills; the last one standing, or the strongest when time runs out, wins.";
constexpr int kMainMenu = ScreenManager::kMainMenu;
constexpr int kMultiplayerSetup = ScreenManager::kMultiplayerSetup;
constexpr int kMultiplayerClient = ScreenManager::kMultiplayerClient;
constexpr int kSetupOptions = ScreenManager::kMPSetupOptions;
constexpr int kJoining = ScreenManager::kJoiningMPGame;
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
    // A battle's frame is not drawn (as while the window is minimized): the battle runs the same.
    static void BattleFrame()
    {
        const bool battle = InBattle();
        gGameApp.mMinimized = battle ? 1 : 0;
        FrameOf(battle ? kBattleFrameMs : kShellFrameMs);
        gGameApp.mMinimized = 0;
    }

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
    // The host's set-up takes the map of that name from its list, scrolled into view first: the
    // list shows six maps at a time, and clicks on its scroll bar below the thumb bring the row up.
    static void ChooseMap(const std::string& name, const char* worldFile)
    {
        auto* maps = OnAs<VTextBtnBox>(kSetupOptions, "MapBox");
        ASSERT_NE(maps, nullptr);
        const int row = RowOf(maps, name);
        ASSERT_GE(row, 0) << RowsOf(maps);
        const VComponent* scroll = maps->FindChild("TextSlider");
        ASSERT_NE(scroll, nullptr);
        for (int i = 0; i < 10 && row >= maps->GetTop() + maps->GetButtonCount(); ++i)
            ClickAt(scroll->GetX() + scroll->GetWidth() / 2, scroll->GetY() + scroll->GetHeight() - 3);
        ASSERT_GE(row, maps->GetTop());
        ASSERT_LT(row, maps->GetTop() + maps->GetButtonCount());
        EXPECT_EQ(TextOf(Row(maps, row - maps->GetTop())), name);
        Click(Row(maps, row - maps->GetTop()));
        ASSERT_EQ(std::string(gGameApp.mBattle.mRulesEngine->mWorldFileName.GetText()), worldFile);
    }

    // The picture on the visible surface, kept in the artefacts folder as <name>.bmp.
    static void KeepPicture(const std::string& name)
    {
        IDirectDrawSurface* screen = platform::GetPrimarySurface();
        ASSERT_NE(screen, nullptr);
        fs::create_directories(QUENDRIL_ARTEFACTS);
        const std::string path = std::string(QUENDRIL_ARTEFACTS) + "/" + name + ".bmp";
        EXPECT_TRUE(SaveSurfaceToBitmap(screen, path.c_str())) << path;
    }

    // A key pressed and let go, as the keyboard sends it; the window makes its character.
    static void Press(UINT code)
    {
        HWND window = gGameApp.GetMainWindow();
        ASSERT_TRUE(PostMessageA(window, WM_KEYDOWN, code, 1));
        ASSERT_TRUE(PostMessageA(window, WM_KEYUP, code, LPARAM(0xC0000001u)));
    }
    // Small letters and blanks typed key by key, then Return, then a frame.
    static void TypeLine(const std::string& text)
    {
        for (const char c : text) {
            ASSERT_TRUE((c >= 'a' && c <= 'z') || c == ' ') << "no key types " << c;
            Press(c == ' ' ? UINT(VK_SPACE) : UINT(c - 'a' + 'A'));
        }
        Press(VK_RETURN);
        Frame();
    }

    // Where a stage's chat is typed and shown: a shell screen's chat panel, or the battle's text
    // line and message list.
    struct ChatPlace {
        std::function<void()> open;
        std::function<bool(const std::string&)> shows;
    };
    static ChatPlace ShellChat(int screen)
    {
        return {[screen] {
                    const auto* chat = OnAs<MPChatComponent>(screen, "Chat");
                    ASSERT_NE(chat, nullptr) << screen;
                    Click(chat->FindChild("MPChatEntry"));
                },
                [screen](const std::string& line) {
                    const auto* chat = OnAs<MPChatComponent>(screen, "Chat");
                    const auto* display = chat != nullptr
                                              ? dynamic_cast<const VTextComponent*>(chat->FindChild("MPChatDisplay"))
                                              : nullptr;
                    return display != nullptr && ShowsRow(*display, line);
                }};
    }
    // Whether the text component draws the line as a row of its own inside its box.
    static bool ShowsRow(const VTextComponent& text, const std::string& line)
    {
        const std::string all = text.GetText().GetText();
        const std::vector<int32_t>& starts = text.GetLineStarts();
        if (text.GetFont() == nullptr || starts.size() < 2)
            return all == line;
        for (size_t row = 0; row + 1 < starts.size(); ++row) {
            if (text.GetInsetTop() + int(row) * text.GetLineHeight() + text.GetFont()->GetCellHeight() >
                text.GetHeight())
                return false;
            std::string shown = all.substr(size_t(starts[row]), size_t(starts[row + 1] - starts[row]));
            while (!shown.empty() && (shown.back() == '\n' || shown.back() == ' '))
                shown.pop_back();
            if (shown == line)
                return true;
        }
        return false;
    }
    static ChatPlace BattleChat()
    {
        return {[] {
                    // Return opens the line to everyone.
                    Press(VK_RETURN);
                    Frame();
                },
                [](const std::string& line) {
                    const MessageList* list = gGameApp.mDisplay->GetTextList();
                    for (int i = 0; list != nullptr && i < list->GetLineCount(); ++i)
                        if (std::string(list->GetLine(i).GetText()) == line)
                            return true;
                    return false;
                }};
    }
    // Both players chat on the stage: the client types its line and Return first, the host
    // answers; each machine must show both lines under the players' names.
    void ExchangeChat(
        const std::string& stage, const ChatPlace& place,
        const std::function<std::string()>& otherLog = [] { return std::string(); })
    {
        const std::string own = (mClient ? "guest on " : "host on ") + stage;
        const auto both = [&] {
            return place.shows("Guest: guest on " + stage) && place.shows("Host: host on " + stage);
        };
        if (!mClient)
            ASSERT_TRUE(Await("said " + stage)) << otherLog();
        place.open();
        TypeLine(own);
        if (mClient)
            ASSERT_TRUE(Channel().Send("said " + stage));
        ASSERT_TRUE(Until(both)) << stage
                                 << (place.shows("Guest: guest on " + stage) ? " host's line missing"
                                                                             : " guest's line missing")
                                 << otherLog();
        Frame();
        KeepPicture("network-chat-" + stage + (mClient ? "-guest" : "-host"));
        if (mClient)
            ASSERT_TRUE(Channel().Send("heard " + stage));
        else
            ASSERT_TRUE(Await("heard " + stage)) << otherLog();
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

    // What the report shows of the battle: the map and the time, and player by player the name, the
    // outcome of the side and its losses and kills. All but the time is the same on every machine.
    static std::string ReportSummary()
    {
        auto* report = dynamic_cast<MPAAR*>(Screen(MPAAR::kScreenId));
        if (report == nullptr)
            return "<no report>";
        std::string summary = TextOf(On(MPAAR::kScreenId, "MapName")) + " " + TextOf(On(MPAAR::kScreenId, "TimeText"));
        const RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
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
    // Two machines' reports agree in all but the time: each shows its own game time (checked on each
    // machine against its own clock), and the two programs here drive their clocks apart.
    static void ExpectSameReport(const std::string& mine, const std::string& theirs)
    {
        const auto withoutTime = [](const std::string& summary) {
            const size_t bar = summary.find('|');
            const size_t space = summary.rfind(' ', bar);
            return bar == std::string::npos || space == std::string::npos
                       ? summary
                       : summary.substr(0, space) + summary.substr(bar);
        };
        EXPECT_EQ(withoutTime(theirs), withoutTime(mine));
    }
    // The report's time is this machine's game time since the battle began, as the single-player
    // report writes it (read in the frame the report came up in).
    static void ExpectOwnTime()
    {
        const std::string shown = TextOf(On(MPAAR::kScreenId, "TimeText"));
        int hours = 0, minutes = 0, seconds = 0;
        ASSERT_EQ(std::sscanf(shown.c_str(), "%d:%d:%d", &hours, &minutes, &seconds), 3) << shown;
        const float own = gGameApp.mBattle.mClock->GetGameTime() - gGameApp.mMissionStartTime;
        EXPECT_GT(own, 60.0f);
        EXPECT_LE(std::abs(hours * 3600 + minutes * 60 + seconds - int(own)), 1) << shown << " against " << own;
    }
    // A button's caption stands out from the screen under it (the surface taken without and with it).
    static void ExpectReadableCaption(VButton* button)
    {
        SCOPED_TRACE(TextOf(button));
        const RECT part{button->GetX(), button->GetY(), button->GetX() + button->GetWidth(),
                        button->GetY() + button->GetHeight()};
        const std::string caption = TextOf(button);
        button->SetText("");
        button->Invalidate();
        Frame();
        const sr::Picture without = sr::Take(platform::GetPrimarySurface(), part);
        button->SetText(caption.c_str());
        button->Invalidate();
        Frame();
        const sr::Reading reading = sr::ReadText(without, sr::Take(platform::GetPrimarySurface(), part));
        EXPECT_TRUE(reading.Readable()) << reading.Describe();
    }
    // Each player button of the report that is not the shown player's, in the colour of its player,
    // and each seated player's name on the chat panel, in the colour of the player's force.
    static void ExpectReadablePlayerButtons()
    {
        for (int player = 1; player <= MPAAR::kPlayers; ++player) {
            auto* button = OnAs<VButton>(MPAAR::kScreenId, ("SelectPlayer" + std::to_string(player) + "Btn").c_str());
            if (button != nullptr && button->IsVisible() && !button->IsOn())
                ExpectReadableCaption(button);
        }
        int names = 0;
        for (int slot = 1; slot <= MPChatComponent::kPlayerButtons; ++slot) {
            auto* button = OnAs<VButton>(MPAAR::kScreenId, ("PlayerBtn" + std::to_string(slot)).c_str());
            if (button == nullptr || !button->IsVisible() || TextOf(button).empty())
                continue;
            ++names;
            ExpectReadableCaption(button);
        }
        EXPECT_EQ(names, 2);
    }
    // The shown player's platoon row on the report: its letter pressed and its vehicles' pictures; a
    // click on the next letter presses that one alone and shows its platoon.
    static void ExpectPlatoonRow()
    {
        auto* report = dynamic_cast<MPAAR*>(Screen(MPAAR::kScreenId));
        ASSERT_NE(report, nullptr);
        const auto toggle = [](int platoon) {
            return OnAs<VButton>(MPAAR::kScreenId, (std::string("PlatoonToggle") + char('A' + platoon)).c_str());
        };
        const auto pictures = [] {
            int shown = 0;
            for (int slot = 1; slot <= MPAAR::kVehicles; ++slot)
                shown += On(MPAAR::kScreenId, ("Tank" + std::to_string(slot)).c_str())->GetSurface() != nullptr ? 1 : 0;
            return shown;
        };
        const int first = report->GetShownPlatoon();
        ASSERT_TRUE(first >= 0 && first + 1 < MPAAR::kPlatoons / 2) << first;
        EXPECT_TRUE(toggle(first)->IsOn());
        EXPECT_GT(pictures(), 0);
        Click(toggle(first + 1));
        Frame(); // the click is taken after its frame was drawn
        EXPECT_EQ(report->GetShownPlatoon(), first + 1);
        EXPECT_TRUE(toggle(first + 1)->IsOn());
        EXPECT_FALSE(toggle(first)->IsOn());
        EXPECT_GT(pictures(), 0);
        KeepPicture("network-report-platoon-row");
        // On the screen the pressed letter alone is drawn in white, the others in their own colour.
        const auto whiteInk = [](const VComponent* letter) {
            const sr::Picture shown = sr::Take(platform::GetPrimarySurface(),
                                               RECT{letter->GetX(), letter->GetY(), letter->GetX() + letter->GetWidth(),
                                                    letter->GetY() + letter->GetHeight()});
            return std::count_if(shown.pixels.begin(), shown.pixels.end(),
                                 [](const sr::Rgb& c) { return c.red > 240 && c.green > 240 && c.blue > 240; });
        };
        EXPECT_GT(whiteInk(toggle(first + 1)), 0);
        EXPECT_EQ(whiteInk(toggle(first)), 0);
    }
    // The banner this machine shows agrees with its own side's outcome.
    static void ExpectOwnBanner(int side)
    {
        const Force* force = gGameApp.mBattle.mRulesEngine->GetForce(side);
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
        const RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        std::string state = "\ngame time " + std::to_string(gGameApp.mBattle.mClock->GetGameTime()) + " s, outcomes";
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
    ASSERT_NO_FATAL_FAILURE(ChooseMap(kMapName, "skirmish.KAZ"));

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
    ExchangeChat("setup", ShellChat(kSetupOptions), childLog);

    // With commanders the set-up goes on into the briefing.
    if (!GameSetupScreen::CommandersOn(*gGameApp.mBattle.mRulesEngine))
        Click(On(kSetupOptions, "ChooseCommandersBtn"));
    ASSERT_TRUE(GameSetupScreen::CommandersOn(*gGameApp.mBattle.mRulesEngine));
    ASSERT_TRUE(Until([] { return On(kSetupOptions, "ContinueBtn")->TestAttributes(VComponent::kEnabled); }))
        << childLog();
    Click(On(kSetupOptions, "ContinueBtn"));
    ASSERT_EQ(Phase(), MPSetupOptions::kPhaseBriefing);
    ASSERT_TRUE(Until([] { return Current() == MPPreGameScreen::kGameInfoId; })) << childLog();
    ExchangeChat("briefing", ShellChat(MPPreGameScreen::kGameInfoId), childLog);
    PlaceAndReady(childLog);

    // Both ready and placed: the battle runs until the mission's script decides it.
    ASSERT_TRUE(Until(InBattle)) << childLog();
    ASSERT_TRUE(Await("battle")) << childLog();
    ExchangeChat("battle", BattleChat(), childLog);
    ASSERT_TRUE(Until([] { return Current() == MPAAR::kScreenId; }, BattleFrame)) << childLog() << BattleState();
    ExpectOwnTime();
    ExchangeChat("report", ShellChat(MPAAR::kScreenId), childLog);
    ExpectOwnBanner(1);
    // The script decided every force: one won.
    const RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    ASSERT_EQ(rules.mForceCount, 4);
    int winners = 0;
    for (int index = 1; index <= rules.mForceCount; ++index) {
        EXPECT_NE(rules.GetForce(index)->mOutcome, Force::kUndecided) << index;
        winners += rules.GetForce(index)->mOutcome == Force::kWon ? 1 : 0;
    }
    EXPECT_EQ(winners, 1);
    ExpectPlatoonRow();
    ExpectReadablePlayerButtons();
    const std::string shown = ReportSummary();
    ExpectReadablePlayerButtons();
    KeepPicture("network-report-last-player");
    EXPECT_EQ(shown.rfind(kMapName, 0), 0u) << shown;
    EXPECT_NE(shown.find("|Host:"), std::string::npos) << shown;
    EXPECT_NE(shown.find("|Guest:"), std::string::npos) << shown;
    std::string clientShown;
    ASSERT_TRUE(Until([&] {
        // The client's line carries what its report shows.
        return Channel().TakePrefixed("report ", clientShown);
    })) << childLog();
    ExpectSameReport(shown, clientShown);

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
    // The game's details give the mission's whole line.
    demodatatest::ExpectWholeLine(On(kMultiplayerSetup, "GameTypeName"), kMapLine);
    Click(On(kMultiplayerSetup, "JoinGame"));
    ASSERT_TRUE(Until([] { return Phase() == 1 && Current() == kMultiplayerClient; }));

    // The host's seating reaches this screen.
    const auto* slot2 = OnAs<VDropDownListBox>(kMultiplayerClient, "PlayerAss2DD");
    ASSERT_TRUE(Until([&] { return Shown(slot2) == "Guest"; })) << Shown(slot2);
    ASSERT_TRUE(Channel().Send("seated"));
    ExchangeChat("setup", ShellChat(kMultiplayerClient));

    ASSERT_TRUE(
        Until([] { return Phase() == MPSetupOptions::kPhaseBriefing && Current() == MPPreGameScreen::kGameInfoId; }));
    ExchangeChat("briefing", ShellChat(MPPreGameScreen::kGameInfoId));
    PlaceAndReady(none);
    ASSERT_TRUE(Until(InBattle));
    ASSERT_TRUE(Channel().Send("battle"));
    ExchangeChat("battle", BattleChat());
    ASSERT_TRUE(Until([] { return Current() == MPAAR::kScreenId; }, BattleFrame));
    ExpectOwnTime();
    ExchangeChat("report", ShellChat(MPAAR::kScreenId));
    ExpectOwnBanner(2);
    ExpectCleanLog();
    ExpectNothingMissing();
    ASSERT_TRUE(Channel().Send("report " + ReportSummary()));
    ASSERT_TRUE(Await("quit"));
}

// The words a player reads when a game turns it away or goes: the same two games, the client
// joining again and again, the host set up each time to end the join for another reason. Each
// time the client's pop-up says the reason's own sentence of MiscStrings.txt (a full game, which
// simply closes the connection, reads the closed connection's sentence), its Debug.txt says it once, and OK leads back
// to the multiplayer screen. The step lines:
//   host -> client: "join <reason>"  the host is ready to end the next join with the reason;
//   client -> host: "in"             it entered the host's set-up (host gone, not seated);
//                   "shown <reason>" it showed the sentence and is back on the multiplayer screen;
//   host -> client: "quit"           after the last step.
class NetworkRefusalsOnDemoDataTest : public NetworkGameOnDemoDataTest {
protected:
    struct Refusal {
        int32_t reason;
        const char* sentence;
        bool entersFirst; // the player is in the host's set-up before it ends
    };
    static constexpr Refusal kVersions{NetworkNode::kReasonClientTooOld, "The versions of the game differ.", false};
    static constexpr Refusal kPassword{NetworkNode::kReasonWrongPassword, "The password was wrong.", false};
    static constexpr const char* kClosed = "The host closed the connection: it has left, or the game is full.";
    static constexpr Refusal kFull{NetworkNode::kReasonConnectionLost, kClosed, false};
    static constexpr Refusal kHostGone{NetworkNode::kReasonConnectionLost, kClosed, true};
    static constexpr Refusal kNotSeated{NetworkNode::kReasonNotSeated,
                                        "The host started the game without a place for you.", true};
    static constexpr Refusal kStarted{NetworkNode::kReasonLateEntry, "The game has already started.", false};

    void RunHost();
    void RunClient();

    // The host's game created from the multiplayer screen; with a map, the skirmish is chosen.
    void CreateGame(bool withMap);
    // The client's side of one refusal: the host's game joined from the list, then the pop-up.
    void JoinAndRead(const Refusal& refusal);

    static VContainer* Popup() { return dynamic_cast<VContainer*>(gGameApp.mDisplay->GetUIManager()->GetDialog(0)); }
    // The pop-up's text as it stands in its rows, when every row is shown.
    static std::string PopupText()
    {
        const VContainer* popup = Popup();
        const auto* rows =
            popup != nullptr ? dynamic_cast<const VTextBtnBox*>(popup->FindChild("DialogText")) : nullptr;
        if (rows == nullptr || !popup->IsVisible())
            return "<no pop-up>";
        if (rows->GetEntryCount() > rows->GetButtonCount())
            return "<" + std::to_string(rows->GetEntryCount()) + " rows in " + std::to_string(rows->GetButtonCount()) +
                   ">";
        std::string text;
        for (int row = 0; row < rows->GetEntryCount(); ++row)
            text += (row > 0 ? " " : "") + std::string(rows->GetEntry(row).GetText());
        return text;
    }
    // How many lines of this game's log (Debug.txt) say the reason.
    int LoggedTimes(const Refusal& refusal) const
    {
        const std::string said = "[NETWORKING] Reason " + std::to_string(refusal.reason) + ": " + refusal.sentence;
        int times = 0;
        for (const std::string& line : mLog)
            times += line.find(said) != std::string::npos ? 1 : 0;
        return times;
    }
    // A bare connection from one of this machine's loopback addresses to the host's join port, as
    // another machine's comes in.
    static std::unique_ptr<Connection> ConnectFrom(const char* source, uint16_t port)
    {
        const platform::SOCKET handle =
            platform::socket(platform::AF_INET, platform::SOCK_STREAM, platform::IPPROTO_TCP);
        if (handle == platform::INVALID_SOCKET)
            return nullptr;
        platform::sockaddr_in local;
        local.sin_family = platform::AF_INET;
        local.sin_addr.s_addr = platform::inet_addr(source);
        platform::sockaddr_in host;
        host.sin_family = platform::AF_INET;
        host.sin_port = platform::htons(port);
        host.sin_addr.s_addr = platform::inet_addr(kHostAddress);
        if (platform::bind(handle, &local, sizeof(local)) != 0 || platform::connect(handle, &host, sizeof(host)) != 0) {
            platform::closesocket(handle);
            return nullptr;
        }
        std::unique_ptr<TcpIpSocket> socket = TcpIpSocket::TcpIpSocketAccepted(handle, 3096, 3096);
        if (!socket || !socket->IsValid())
            return nullptr;
        return std::make_unique<Connection>(std::move(socket), kServerId);
    }
};

void NetworkRefusalsOnDemoDataTest::CreateGame(bool withMap)
{
    if (Current() == kMainMenu)
        Click(On(kMainMenu, "MultiPlayer"));
    ASSERT_EQ(Current(), kMultiplayerSetup);
    Click(On(kMultiplayerSetup, "CreateGame"));
    ASSERT_EQ(Phase(), 1);
    ASSERT_EQ(Current(), kSetupOptions);
    if (withMap)
        ASSERT_NO_FATAL_FAILURE(ChooseMap(kMapName, "skirmish.KAZ"));
}

void NetworkRefusalsOnDemoDataTest::JoinAndRead(const Refusal& refusal)
{
    const std::string reason = std::to_string(refusal.reason);
    const int loggedBefore = LoggedTimes(refusal);
    ASSERT_TRUE(Await("join " + reason));
    ASSERT_EQ(Current(), kMultiplayerSetup);
    auto* games = OnAs<VTextBtnBox>(kMultiplayerSetup, "AvailableGamesList");
    ASSERT_NE(games, nullptr);
    ASSERT_TRUE(Until([&] { return games->GetEntryCount() > 0; }));
    Click(Row(games, 0));
    Click(On(kMultiplayerSetup, "JoinGame"));
    if (refusal.reason == kPassword.reason) {
        // The host asks; a wrong password goes back.
        const VComponent* dialog = On(kJoining, "PasswordDialog");
        ASSERT_TRUE(Until([&] { return dialog != nullptr && dialog->IsVisible(); }));
        Click(On(kJoining, "PassEntry"));
        TypeLine("wrong");
        if (dialog->IsVisible())
            Click(On(kJoining, "OkBtn"));
    }
    // A full game and a host gone say the same sentence: the pictures keep apart by whether the
    // player was in.
    const std::string picture = reason + (refusal.entersFirst ? "-entered" : "");
    if (refusal.entersFirst) {
        ASSERT_TRUE(Until([] { return Phase() == 1 && Current() == kMultiplayerClient; }));
        Frame();
        KeepPicture("network-in-" + picture);
        ASSERT_TRUE(Channel().Send("in"));
    }
    ASSERT_TRUE(Until([&] { return PopupText() == refusal.sentence; })) << PopupText();
    Frame();
    KeepPicture("network-refusal-" + picture);
    EXPECT_EQ(LoggedTimes(refusal), loggedBefore + 1) << refusal.sentence;
    const VComponent* ok = Popup()->FindChild("OkBtn2");
    Click(ok != nullptr && ok->IsVisible() ? ok : Popup()->FindChild("OkBtn"));
    ASSERT_TRUE(Until([] { return Current() == kMultiplayerSetup; }));
    EXPECT_FALSE(Popup()->IsVisible());
    ASSERT_TRUE(Channel().Send("shown " + reason));
}

void NetworkRefusalsOnDemoDataTest::RunHost()
{
    ASSERT_NO_FATAL_FAILURE(CreateGame(false));
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    std::string error;
    ASSERT_TRUE(StartClient("NetworkRefusalsOnDemoDataTest", kRoleFlag, (mFolder / "client.log").string(), &error))
        << error;
    const auto childLog = [this] { return ClientLog(); };
    const auto turnAway = [&](const Refusal& refusal) {
        const std::string reason = std::to_string(refusal.reason);
        ASSERT_TRUE(Channel().Send("join " + reason));
        ASSERT_TRUE(Await("shown " + reason)) << childLog();
    };

    // This game accepts no game older than 1.01a.
    const NetVersion oldest = rules.mOldestVersion;
    rules.mOldestVersion = NetVersion(1, 1, 'a');
    ASSERT_NO_FATAL_FAILURE(turnAway(kVersions));
    rules.mOldestVersion = oldest;

    rules.mPasswordRequired = 1;
    rules.mPassword = "secret";
    ASSERT_NO_FATAL_FAILURE(turnAway(kPassword));
    rules.mPasswordRequired = 0;

    // Three players from other machines have entered: every place is taken.
    std::vector<std::unique_ptr<Connection>> joining;
    for (const char* address : {"127.0.0.4", "127.0.0.5", "127.0.0.6"}) {
        joining.push_back(ConnectFrom(address, mPorts[0]));
        ASSERT_NE(joining.back(), nullptr);
        const JoinRequestMessage request(JoinRequestMessage::kClientKind, rules.mVersion);
        ASSERT_TRUE(joining.back()->Send(&request));
        const PlayerEntryMessage entry(String("Visitor"));
        ASSERT_TRUE(joining.back()->Send(&entry));
    }
    ASSERT_TRUE(Until([&] {
        for (const auto& connection : joining)
            connection->Poll();
        for (NetworkID user = 1; user < ServerNode::kUsers; ++user)
            if (Node()->GetState(user) != NetworkNode::kUserConnected)
                return false;
        return true;
    })) << childLog();
    ASSERT_NO_FATAL_FAILURE(turnAway(kFull));
    joining.clear();
    ASSERT_TRUE(Until([] {
        for (NetworkID user = 1; user < ServerNode::kUsers; ++user)
            if (Node()->GetState(user) != NetworkNode::kUserUnconnected)
                return false;
        return true;
    }));

    // Three sockets from other machines connect and say nothing, filling every place: once they have
    // had their time to answer, the player joins while they wait, the host's clock standing, in the
    // place of one of them; the other two are closed once their time to say who they are has run
    // out, the player kept.
    const auto inState = [](int32_t state) {
        int count = 0;
        for (NetworkID user = 1; user < ServerNode::kUsers; ++user)
            count += Node()->GetState(user) == state ? 1 : 0;
        return count;
    };
    const auto unintroduced = [&] { return inState(NetworkNode::kUserPendingInfo); };
    const auto still = [] { FrameOf(0); };
    std::vector<std::unique_ptr<Connection>> silent;
    for (const char* address : {"127.0.0.4", "127.0.0.5", "127.0.0.6"}) {
        silent.push_back(ConnectFrom(address, mPorts[0]));
        ASSERT_NE(silent.back(), nullptr);
    }
    ASSERT_TRUE(PumpFrames([&] { return unintroduced() == 3; }, still));
    FrameOf(int(ServerNode::kAnswerMilliseconds));
    // The host leaves while the player is in its set-up.
    ASSERT_TRUE(Channel().Send("join " + std::to_string(kHostGone.reason)));
    ASSERT_TRUE(AwaitFrames("in", still)) << childLog();
    EXPECT_EQ(unintroduced(), 2);
    for (int64_t waited = ServerNode::kAnswerMilliseconds; waited < ServerNode::kIntroductionTimeout * 1000;
         waited += 1000)
        FrameOf(1000);
    EXPECT_EQ(unintroduced(), 0);
    const auto* endpoint = dynamic_cast<const ServerEndpoint*>(Node()->GetHandler());
    ASSERT_NE(endpoint, nullptr);
    EXPECT_EQ(endpoint->GetClientCount(), 1);
    EXPECT_EQ(inState(NetworkNode::kUserConnected), 1);
    silent.clear();
    Click(On(kSetupOptions, "DisconnectBtn"));
    ASSERT_EQ(Current(), kMultiplayerSetup);
    ASSERT_TRUE(Await("shown " + std::to_string(kHostGone.reason))) << childLog();

    // A new game on the map, the host seated alone: Continue sends the player away.
    ASSERT_NO_FATAL_FAILURE(CreateGame(true));
    ASSERT_TRUE(Channel().Send("join " + std::to_string(kNotSeated.reason)));
    ASSERT_TRUE(Await("in")) << childLog();
    auto* slot1 = OnAs<VDropDownListBox>(kSetupOptions, "PlayerAss1DD");
    auto* slot2 = OnAs<VDropDownListBox>(kSetupOptions, "PlayerAss2DD");
    ASSERT_TRUE(Until([&] {
        const std::vector<std::string> players = Entries(slot2);
        return std::find(players.begin(), players.end(), "Guest") != players.end();
    })) << childLog();
    Choose(slot1, "Host");
    ASSERT_TRUE(Until([] { return On(kSetupOptions, "ContinueBtn")->TestAttributes(VComponent::kEnabled); }))
        << childLog();
    Click(On(kSetupOptions, "ContinueBtn"));
    ASSERT_GE(Phase(), MPSetupOptions::kPhaseBriefing);
    ASSERT_TRUE(Await("shown " + std::to_string(kNotSeated.reason))) << childLog();

    // The game has gone past its set-up: a late player is sent away.
    ASSERT_NO_FATAL_FAILURE(turnAway(kStarted));

    EXPECT_FALSE(Logged("[NETWORKING] Reason")) << "the host told itself a reason";
    ASSERT_TRUE(Channel().Send("quit"));
    EXPECT_EQ(mChild.Finish(mDeadline), 0) << childLog();
}

void NetworkRefusalsOnDemoDataTest::RunClient()
{
    // The client gives up first, so that its own failure is what the host reports.
    mDeadline -= std::chrono::seconds(60);
    Click(On(kMainMenu, "MultiPlayer"));
    for (const Refusal& refusal : {kVersions, kPassword, kFull, kHostGone, kNotSeated, kStarted}) {
        SCOPED_TRACE(refusal.sentence);
        ASSERT_NO_FATAL_FAILURE(JoinAndRead(refusal));
    }
    ASSERT_TRUE(Await("quit"));
}

TEST_F(NetworkRefusalsOnDemoDataTest, EachRefusalShowsItsOwnSentenceAndLogsItOnce)
{
    if (mClient)
        RunClient();
    else
        RunHost();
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

// A player who closes his game on the game information screen, as the briefing's load has put it
// up: the host, alone, makes ready, and the battle begins with the player's side as wrecks, played
// by no one; Ridge Crossing's script gives the host the victory within seconds, and its report shows
// it. The step lines:
//   client -> host: "seated"  it shows its slot;
//                   "leaving" it shows the game information and closes its game.
class NetworkLeaverOnDemoDataTest : public NetworkGameOnDemoDataTest {
protected:
    static constexpr const char* kRidge = "Ridge Crossing";
    void RunHost();
    void RunClient();
    // Frames until the condition holds, at most that many: the other game is gone, and no step of
    // its comes to wait on.
    static bool Alone(const std::function<bool()>& done, const std::function<void()>& frame = Frame, int frames = 6000)
    {
        for (int i = 0; i < frames && !done(); ++i)
            frame();
        return done();
    }
};

void NetworkLeaverOnDemoDataTest::RunHost()
{
    Click(On(kMainMenu, "MultiPlayer"));
    Click(On(kMultiplayerSetup, "CreateGame"));
    ASSERT_EQ(Current(), kSetupOptions);
    ASSERT_NO_FATAL_FAILURE(ChooseMap(kRidge, "ridge.KAZ"));
    std::string error;
    ASSERT_TRUE(StartClient("NetworkLeaverOnDemoDataTest", kRoleFlag, (mFolder / "client.log").string(), &error))
        << error;
    const auto childLog = [this] { return ClientLog(); };
    auto* slot2 = OnAs<VDropDownListBox>(kSetupOptions, "PlayerAss2DD");
    ASSERT_TRUE(Until([&] {
        const std::vector<std::string> players = Entries(slot2);
        return std::find(players.begin(), players.end(), "Guest") != players.end();
    })) << childLog();
    Choose(OnAs<VDropDownListBox>(kSetupOptions, "PlayerAss1DD"), "Host");
    Choose(slot2, "Guest");
    ASSERT_TRUE(Await("seated")) << childLog();
    if (!GameSetupScreen::CommandersOn(*gGameApp.mBattle.mRulesEngine))
        Click(On(kSetupOptions, "ChooseCommandersBtn"));
    ASSERT_TRUE(Until([] { return On(kSetupOptions, "ContinueBtn")->TestAttributes(VComponent::kEnabled); }))
        << childLog();
    Click(On(kSetupOptions, "ContinueBtn"));
    ASSERT_TRUE(Until([] { return Current() == MPPreGameScreen::kGameInfoId; })) << childLog();

    // The player's game closes; the host hears him go.
    ASSERT_TRUE(Await("leaving")) << childLog();
    const RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    ASSERT_TRUE(Alone([&] { return rules.GetPlayer(1) == nullptr; })) << childLog();
    EXPECT_EQ(mChild.Finish(mDeadline), 0) << childLog();
    EXPECT_EQ(rules.GetSideMachine(2), RulesEngine::kNoMachine);
    Click(On(MPPreGameScreen::kGameInfoId, "ForcePlacementBtn"));
    ASSERT_EQ(Current(), MPPreGameScreen::kForcePlacementId);
    Click(On(MPPreGameScreen::kForcePlacementId, "ReadyBtn"));

    // The battle begins with every vehicle of his side a wreck, and the host's standing.
    ASSERT_TRUE(Alone(InBattle));
    int his = 0;
    int hostsStanding = 0;
    gGameApp.mBattle.mObjectManager->GetObjectRegistry().ForEach([&](GameObject* object) {
        if (IsLocalObjectId(object->mId) || !object->HasKind(kKindActor))
            return;
        const bool wreck = static_cast<const Actor*>(object)->mDamageState == PhysicalObject::kDestroyed;
        EXPECT_EQ(wreck, object->mOwner == 2) << "#" << object->mId << " of side " << object->mOwner;
        his += object->mOwner == 2 ? 1 : 0;
        hostsStanding += object->mOwner == 1 && !wreck ? 1 : 0;
    });
    EXPECT_GT(his, 0);
    EXPECT_GT(hostsStanding, 0);
    ASSERT_TRUE(Alone([] { return Current() == MPAAR::kScreenId; }, BattleFrame)) << BattleState();
    Frame();
    KeepPicture("network-leaver-report");
    ExpectOwnBanner(1);
    EXPECT_EQ(rules.GetForce(1)->mOutcome, Force::kWon);
    EXPECT_EQ(rules.GetForce(2)->mOutcome, Force::kLost);
    // The report counts his vehicles among those the host destroyed.
    EXPECT_EQ(TextOf(On(MPAAR::kScreenId, "NumberKilledText")), std::to_string(his)) << ReportSummary();
    EXPECT_EQ(TextOf(On(MPAAR::kScreenId, "KilledTotalText")), std::to_string(his)) << ReportSummary();
    EXPECT_EQ(TextOf(On(MPAAR::kScreenId, "NumberLostText")), "0") << ReportSummary();
    ExpectCleanLog();
    ExpectNothingMissing();
}

void NetworkLeaverOnDemoDataTest::RunClient()
{
    Click(On(kMainMenu, "MultiPlayer"));
    auto* games = OnAs<VTextBtnBox>(kMultiplayerSetup, "AvailableGamesList");
    ASSERT_NE(games, nullptr);
    ASSERT_TRUE(Until([&] { return games->GetEntryCount() > 0; }));
    Click(Row(games, 0));
    ASSERT_TRUE(Until([] { return TextOf(On(kMultiplayerSetup, "GameMapName")) == kRidge; }));
    Click(On(kMultiplayerSetup, "JoinGame"));
    ASSERT_TRUE(Until([] { return Phase() == 1 && Current() == kMultiplayerClient; }));
    const auto* slot2 = OnAs<VDropDownListBox>(kMultiplayerClient, "PlayerAss2DD");
    ASSERT_TRUE(Until([&] { return Shown(slot2) == "Guest"; })) << Shown(slot2);
    ASSERT_TRUE(Channel().Send("seated"));
    ASSERT_TRUE(
        Until([] { return Phase() == MPSetupOptions::kPhaseBriefing && Current() == MPPreGameScreen::kGameInfoId; }));
    // A look at the screen, then the game is closed (the program ends with this test).
    for (int frame = 0; frame < 100; ++frame)
        Frame();
    KeepPicture("network-leaver-game-information");
    ASSERT_TRUE(Channel().Send("leaving"));
}

TEST_F(NetworkLeaverOnDemoDataTest, APlayerWhoClosesHisGameBeforeTheBattleLeavesTheHostTheVictory)
{
    if (mClient)
        RunClient();
    else
        RunHost();
}

TEST_F(NetworkGameOnDemoDataTest, TwoGamesGoFromTheMainMenuThroughTheBriefingIntoABattleTheScriptEnds)
{
    if (mClient)
        RunClient();
    else
        RunHost();
}

} // namespace
