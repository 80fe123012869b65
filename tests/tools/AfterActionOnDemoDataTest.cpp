// Leaving a single-player battle and the after-action report it ends in, and the question before a
// mission's saved game is loaded, played on a fresh copy of the demo data set through the window's
// own messages: what the battle's text list and the log say when the player leaves (the defeat,
// once, and no word of a network), that every number of the report has a caption beside it, that
// every platoon toggle shows its letter and that "More" shows the other eight platoons' toggles,
// that the load question shows the set's text as it stands, and that the report of a battle loaded
// from a saved game names that game's battlefield. The pictures are kept in the artefacts folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/Display.h"
#include "core/MessageList.h"
#include "platform/GlContext.h"
#include "platform/Time.h"
#include "screens/DialogOkPopup.h"
#include "screens/ScreenManager.h"
#include "screens/UIManager.h"
#include "screens/WidgetCalls.h"
#include "session/Campaign.h"
#include "session/RulesEngine.h"
#include "tests/support/ScreenReading.h"
#include "tests/tools/ShellDriver.h"
#include "ui/VButton.h"
#include "ui/VStaticText.h"
#include "ui/VTextBtnBox.h"

// Named, not anonymous: the unity build puts this file beside others with helpers of their own.
namespace afteraction {

namespace fs = std::filesystem;
using screenreading::Rgb;

// The lines of one of the set's text files.
std::vector<std::string> TextLines(const char* name)
{
    std::vector<std::string> lines;
    std::ifstream in(std::string(QUENDRIL_FIXTURES) + "/../../data/text/" + name);
    EXPECT_TRUE(in.good()) << name;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// The text a label or a button shows.
std::string TextOn(const VComponent* widget)
{
    const char* text = nullptr;
    if (const auto* label = dynamic_cast<const VStaticText*>(widget))
        text = label->GetText().GetText();
    else if (const auto* button = dynamic_cast<const VButton*>(widget))
        text = button->GetText().GetText();
    return text != nullptr ? text : "";
}

bool HasInk(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
}

bool NoDigits(const std::string& text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Pixels of a widget's rectangle on the visible surface that stand out from the rectangle's
// commonest colour: the ink of what it shows.
int InkOf(const VComponent* widget)
{
    if (widget == nullptr)
        return 0;
    POINT origin{0, 0};
    ClientToScreen(gGameApp.GetMainWindow(), &origin);
    const RECT area{widget->GetX() + origin.x, widget->GetY() + origin.y,
                    widget->GetX() + widget->GetWidth() + origin.x, widget->GetY() + widget->GetHeight() + origin.y};
    const screenreading::Picture picture = screenreading::Take(platform::GetPrimarySurface(), area);
    if (picture.pixels.empty())
        return 0;
    std::map<int, int> counts;
    for (const Rgb& c : picture.pixels)
        ++counts[(c.red << 16) | (c.green << 8) | c.blue];
    const int common =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    const Rgb back{common >> 16, (common >> 8) & 255, common & 255};
    int ink = 0;
    for (const Rgb& c : picture.pixels)
        ink += screenreading::Contrast(c, back) >= 2.0;
    return ink;
}

class AfterActionOnDemoDataTest : public demodatatest::ShellDriver {
protected:
    void TearDown() override
    {
        ShellDriver::TearDown();
        platform::SetHardwareDevice(platform::HardwareDevice::Automatic);
    }

    static constexpr int kMessageBox = 0;

    // The message box's text, its wrapped rows joined again.
    static std::string MessageBoxText()
    {
        const auto* box = dynamic_cast<const VTextBtnBox*>(InDialog(kMessageBox, "DialogText"));
        if (box == nullptr)
            return "";
        std::string text;
        for (int i = 0; i < box->GetChildCount(); ++i) {
            const std::string row = TextOn(box->GetChild(i));
            if (!HasInk(row))
                continue;
            text += (text.empty() ? "" : " ") + row;
        }
        return text;
    }

    // The console's win, typed as a player types it, and the frames until the report shows.
    void WinAtTheConsoleUntilTheReport()
    {
        KeyWithCharacter(VK_OEM_3, '`');
        TypeKeys("FlintHarrow");
        Key(VK_RETURN);
        for (int i = 0; i < 400 && !(gGameApp.GetState() == GameApp::kStateShell && Current() == kAfterActionReport);
             ++i)
            Frame(50);
    }

    static bool MessageBoxUp()
    {
        const VComponent* box = gGameApp.mDisplay->GetUIManager()->GetDialog(kMessageBox);
        return box != nullptr && box->IsVisible();
    }

    // Esc in the battle and Yes: the battle plays on to its end and the shell's report.
    void LeaveTheBattle(const std::string& picture)
    {
        Key(VK_ESCAPE);
        ASSERT_TRUE(MessageBoxUp()) << "Esc asks nothing";
        EXPECT_EQ(MessageBoxText(), "Leave this battle and return to the menu?");
        Frame();
        KeepPicture(picture + "Question");
        EXPECT_GT(InkOf(InDialog(kMessageBox, "DialogText")), 40) << "the question is not drawn";
        Click(InDialog(kMessageBox, "OkBtn"));
        for (int i = 0; i < 10; ++i)
            Frame(50);
        KeepPicture(picture + "Said");
        mBattleLines.clear();
        if (MessageList* lines = gGameApp.mDisplay->GetTextList())
            for (int i = 0; i < lines->GetLineCount(); ++i)
                mBattleLines.emplace_back(lines->GetLine(i).GetText());
        for (int i = 0; i < 400 && !(gGameApp.GetState() == GameApp::kStateShell && Current() == kAfterActionReport);
             ++i)
            Frame(50);
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateShell) << LogTail();
        ASSERT_EQ(Current(), kAfterActionReport) << LogTail();
        for (int i = 0; i < 3; ++i)
            Frame();
    }

    std::vector<std::string> mBattleLines;
};

// The presses a player makes while the end picture holds the screen, posted the moment the game's
// clock passes through the hold (the game reads no message then): each a click at a point, or a key
// pressed and let go; a click's release may come after the hold instead.
struct HeldPress {
    int x = -1, y = -1; // a click there, or
    UINT key = 0;       // that key
    bool releasedAfter = false;
};

std::vector<HeldPress>& PressesForTheHold()
{
    static std::vector<HeldPress> presses;
    return presses;
}

// A clock listener (added once for the program): while the end picture's timer runs, the waiting
// presses go into the window's queue.
void PressDuringTheHold(DWORD)
{
    if (PressesForTheHold().empty() || !gGameApp.IsBlitTimerRunning())
        return;
    HWND window = gGameApp.GetMainWindow();
    for (const HeldPress& press : PressesForTheHold()) {
        if (press.key != 0) {
            PostMessageA(window, WM_KEYDOWN, press.key, 1);
            PostMessageA(window, WM_KEYUP, press.key, LPARAM(0xC0000001u));
            continue;
        }
        const LPARAM at = MakeLParam(press.x, press.y);
        PostMessageA(window, WM_MOUSEMOVE, 0, at);
        PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
        if (!press.releasedAfter)
            PostMessageA(window, WM_LBUTTONUP, 0, at);
    }
    PressesForTheHold().clear();
}

TEST_F(AfterActionOnDemoDataTest, LeavingTheBattleSaysDefeatOnceAndTheReportCaptionsWhatItShows)
{
    demodatatest::StartAlike();
    StartOnSet("window");
    StartCampaign("leave");
    EnterBattle();
    for (int i = 0; i < 20; ++i)
        Frame();
    LeaveTheBattle("Leave");
    ASSERT_FALSE(HasFatalFailure());

    // The battle said it was ended and lost, once each, in the set's own words; nothing else of
    // the network texts was said or logged.
    const std::vector<std::string> network = TextLines("NetworkDisconnectText.txt");
    ASSERT_FALSE(network.empty());
    EXPECT_EQ(network[0], "The battle was ended.");
    const std::string defeat = gGameApp.mDisplay->GetUIManager()->mDefeatText.GetText();
    EXPECT_EQ(std::count(mBattleLines.begin(), mBattleLines.end(), defeat), 1)
        << "the battle's lines: " << ::testing::PrintToString(mBattleLines);
    EXPECT_EQ(std::count(mBattleLines.begin(), mBattleLines.end(), network[0]), 1)
        << "the battle's lines: " << ::testing::PrintToString(mBattleLines);
    for (const std::string& text : network) {
        if (text != network[0])
            EXPECT_EQ(std::count(mBattleLines.begin(), mBattleLines.end(), text), 0) << text;
        for (const std::string& line : mLog)
            EXPECT_EQ(line.find(text), std::string::npos) << line;
    }
    EXPECT_FALSE(MessageBoxUp()) << MessageBoxText();

    // The report of the lost battle.
    KeepPicture("ReportAfterLeaving");
    EXPECT_TRUE(On(kAfterActionReport, "LostBanner")->IsVisible());
    EXPECT_FALSE(On(kAfterActionReport, "WonBanner")->IsVisible());

    // Each number has a caption on its row just before it, which the picture shows.
    for (const char* count : {"NumberLostText", "LostTotalText", "NumberKilledText", "KilledTotalText"}) {
        SCOPED_TRACE(count);
        const VComponent* number = On(kAfterActionReport, count);
        ASSERT_NE(number, nullptr);
        EXPECT_TRUE(HasInk(TextOn(number)));
        EXPECT_GT(InkOf(number), 4);
        const auto* report = dynamic_cast<const VContainer*>(gGameApp.mScreenManager->GetScreen(kAfterActionReport));
        const VComponent* caption = nullptr;
        for (int i = 0; i < report->GetChildCount() && caption == nullptr; ++i) {
            const VComponent* other = report->GetChild(i);
            const bool sameRow = other->GetY() < number->GetY() + number->GetHeight() &&
                                 number->GetY() < other->GetY() + other->GetHeight();
            const int gap = number->GetX() - (other->GetX() + other->GetWidth());
            if (other != number && other->IsVisible() && dynamic_cast<const VStaticText*>(other) != nullptr &&
                sameRow && gap >= 0 && gap <= 8 && HasInk(TextOn(other)) && NoDigits(TextOn(other)))
                caption = other;
        }
        ASSERT_NE(caption, nullptr) << "no caption just before the number";
        EXPECT_GT(InkOf(caption), 8) << TextOn(caption);
    }

    // Every platoon toggle shows its letter; the first eight are shown, "More" shows the other
    // eight in their place, and again the first.
    for (const bool lost : {true, false}) {
        const std::string side = lost ? "PlatoonToggleLost" : "PlatoonToggleKilled";
        SCOPED_TRACE(side);
        for (char letter = 'A'; letter <= 'P'; ++letter) {
            const VComponent* toggle = On(kAfterActionReport, (side + letter).c_str());
            ASSERT_NE(toggle, nullptr) << letter;
            EXPECT_EQ(TextOn(toggle), std::string(1, letter));
            EXPECT_EQ(toggle->IsVisible(), letter < 'I') << letter;
            if (toggle->IsVisible())
                EXPECT_GT(InkOf(toggle), 4) << letter;
        }
        const VComponent* more = On(kAfterActionReport, lost ? "NextPlatoonLost" : "NextPlatoonKills");
        EXPECT_EQ(TextOn(more), "More");
        Click(more);
        for (char letter = 'A'; letter <= 'P'; ++letter) {
            const VComponent* toggle = On(kAfterActionReport, (side + letter).c_str());
            EXPECT_EQ(toggle->IsVisible(), letter >= 'I') << letter;
        }
        // The same places show other letters.
        const VComponent* first = On(kAfterActionReport, (side + "A").c_str());
        const VComponent* ninth = On(kAfterActionReport, (side + "I").c_str());
        EXPECT_EQ(first->GetX(), ninth->GetX());
        EXPECT_GT(InkOf(ninth), 4);
        KeepPicture(lost ? "ReportMoreOwnPlatoons" : "ReportMoreEnemyPlatoons");
        Click(more);
        EXPECT_TRUE(first->IsVisible());
        EXPECT_FALSE(ninth->IsVisible());
    }
}

// However the battle ends, presses made while its end picture holds the screen do not reach the
// report the player has not seen yet: a click where its Replay comes (two clicks went on to the
// briefing and on from there), Esc (which leaves the report), a press let go only once the report
// shows. The report then takes the player's clicks.
TEST_F(AfterActionOnDemoDataTest, PressesDuringTheEndPictureDoNotReachTheReport)
{
    // Replay's middle, where the report puts it.
    constexpr int kReplayX = 65, kReplayY = 450;
    struct Case {
        const char* ending;
        std::vector<HeldPress> presses;
        bool won;
    };
    const Case cases[] = {
        {"aborted", {{kReplayX, kReplayY}}, false},
        {"aborted", {{kReplayX, kReplayY}, {kReplayX, kReplayY}}, false},
        {"aborted", {{kReplayX, kReplayY, 0, true}}, false},
        {"won", {{kReplayX, kReplayY}}, true},
        {"lost", {{kReplayX, kReplayY}}, false},
        {"lost", {{-1, -1, VK_ESCAPE}}, false},
    };
    platform::AddClockListener(PressDuringTheHold);
    demodatatest::StartAlike();
    StartOnSet("window");
    StartCampaign("hold");
    Click(On(kMissionBrief, "ReturnToMM"));
    ASSERT_EQ(Current(), kMainMenu);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ending << ", " << c.presses.size() << " press(es)"
                                          << (c.presses[0].releasedAfter ? ", let go after the hold" : ""));
        // The campaign's first mission again, from the campaign screen.
        Click(On(kMainMenu, "SinglePlayer"));
        ASSERT_EQ(Current(), kSinglePlayerSetup);
        Click(On(kSinglePlayerSetup, "Resume Campaign"));
        ASSERT_EQ(Current(), kMissionBrief) << LogTail();
        EnterBattle();
        for (int i = 0; i < 10; ++i)
            Frame();
        if (std::string(c.ending) == "aborted") {
            // F10, Abort, Yes.
            Key(VK_F10);
            Click(InDialog(kPauseMenu, "AbortBtn"));
            ASSERT_TRUE(MessageBoxUp());
            Click(InDialog(kMessageBox, "OkBtn"));
        } else {
            KeyWithCharacter(VK_OEM_3, '`');
            TypeKeys(c.won ? "FlintHarrow" : "Mirrowdale");
            Key(VK_RETURN);
        }
        PressesForTheHold() = c.presses;
        for (int i = 0; i < 400 && gGameApp.GetState() == GameApp::kStateGame; ++i)
            Frame(50);
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateShell) << LogTail();
        EXPECT_TRUE(PressesForTheHold().empty()) << "the end picture was not held";
        PressesForTheHold().clear();
        // The player looks at the report for a while.
        for (int i = 0; i < 20; ++i)
            Frame(50);
        ASSERT_EQ(Current(), kAfterActionReport) << LogTail();
        if (c.presses[0].releasedAfter) {
            const LPARAM at = MakeLParam(kReplayX, kReplayY);
            ASSERT_TRUE(PostMessageA(gGameApp.GetMainWindow(), WM_LBUTTONUP, 0, at));
            Frame();
            ASSERT_EQ(Current(), kAfterActionReport) << "the release of a press made in the hold pressed Replay";
        }
        EXPECT_EQ(On(kAfterActionReport, "WonBanner")->IsVisible(), c.won);
        EXPECT_EQ(On(kAfterActionReport, "LostBanner")->IsVisible(), !c.won);
        // Now the player's own click.
        Click(On(kAfterActionReport, "ReturnMMBtn"));
        ASSERT_EQ(Current(), kMainMenu);
    }
}

// A campaign's win that the disk does not take (a full disk, something standing where the status is
// written) is said once the report shows, in the shell's box, naming the file and the write's own
// reason; the report shows the win, the status on disk stays whole (the first mission), and Next
// goes on to the second mission. In each display mode, its picture kept.
TEST_F(AfterActionOnDemoDataTest, AWinWhoseProgressCannotBeSavedIsSaidOverTheReport)
{
    struct Mode {
        const char* label;
        const char* commandLine;
        platform::HardwareDevice device;
        bool fullDisk; // else a folder where the new status is written first
    };
    const Mode modes[] = {
        {"software", "window software", platform::HardwareDevice::Automatic, false},
        {"emulated", "window", platform::HardwareDevice::Emulated, true},
        {"opengl", "window", platform::HardwareDevice::OpenGl, false},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.label);
        if (!demodatatest::UseDevice(mode.device))
            continue;
        const std::string name = std::string("Unsaved ") + mode.label;
        demodatatest::StartAlike();
        StartOnSet(mode.commandLine);
        StartCampaign(name);
        const fs::path status = CampaignFolder(name) / "campaign.svc";
        std::ifstream in(status);
        const std::string before{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_EQ(before.substr(0, 4), "1\n0\n");
        EnterBattle();
        for (int i = 0; i < 10; ++i)
            Frame();
        // During the battle the status stops being writable.
        fs::path failedAt = status;
        if (mode.fullDisk)
            platform::InjectFailure("MoveFileExA", ENOSPC);
        else
            fs::create_directories(failedAt = CampaignFolder(name) / "campaign.svc.new");
        WinAtTheConsoleUntilTheReport();
        ASSERT_EQ(Current(), kAfterActionReport) << LogTail();
        platform::ClearInjectedFailures();
        Frame();
        EXPECT_TRUE(On(kAfterActionReport, "WonBanner")->IsVisible());
        ASSERT_TRUE(MessageBoxUp()) << "the lost progress is not said";
        // The rows of the box wrap a long path where they must: read without the blanks.
        const auto unbroken = [](std::string text) {
            text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
            return text;
        };
        EXPECT_EQ(unbroken(MessageBoxText()),
                  unbroken("The campaign's progress could not be saved: " + failedAt.string() +
                           " could not be written (" + (mode.fullDisk ? "No space left on device" : "Is a directory") +
                           ")."));
        // In the shell's place for it, the middle of the screen, its words drawn.
        const VComponent* box = gGameApp.mDisplay->GetUIManager()->GetDialog(kMessageBox);
        EXPECT_EQ(box->GetX(), (640 - box->GetWidth()) / 2);
        EXPECT_EQ(box->GetY(), (480 - box->GetHeight()) / 2);
        EXPECT_GT(InkOf(InDialog(kMessageBox, "DialogText")), 400) << "the notice is not drawn";
        KeepPicture(std::string("ReportNotSaved-") + mode.label);
        std::ifstream after(status);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), std::istreambuf_iterator<char>()), before);
        // The log names the file as the system names it.
        std::string logged = std::string(gGameApp.mPathManager->GetSaveFolder().GetText()) + name + "\\campaign.svc";
        std::replace(logged.begin(), logged.end(), '\\', '/');
        EXPECT_TRUE(mLog.end() != std::find(mLog.begin(), mLog.end(),
                                            "ERROR saving file " + logged + " in Campaign::SaveCampaignStatus!\n"))
            << LogTail();

        // OK takes the box away and nothing else; the win holds in this game: Next goes on.
        Click(InDialog(kMessageBox, "OkBtn2"));
        EXPECT_FALSE(MessageBoxUp());
        ASSERT_EQ(Current(), kAfterActionReport);
        Click(On(kAfterActionReport, "NextBtn"));
        for (int i = 0; i < 200 && Current() != kMissionBrief; ++i)
            Frame();
        ASSERT_EQ(Current(), kMissionBrief) << LogTail();
        EXPECT_EQ(std::string(gGameApp.mBattle.mRulesEngine->mWorldFileName.GetText()), "pass.KAZ");
        ResetWorld();
        gRenderer.Release();
    }
}

// The same notice for a game in a folder 200 characters deep and a campaign of the longest name:
// the box's rows cannot hold the whole path, so the path gives up its middle ("..."), and the
// reason is read whole, with the campaign's folder and the file. In each display mode at 640x480,
// its picture kept.
TEST_F(AfterActionOnDemoDataTest, TheUnsavedProgressNoticeShowsItsReasonWholeForALongFolderAndName)
{
    const fs::path top = mFolder;
    // Whatever happens, the test's own folder is the one removed at its end.
    struct Back {
        fs::path& folder;
        fs::path top;
        ~Back()
        {
            std::error_code ignored;
            fs::current_path(top, ignored);
            folder = top;
        }
    } back{mFolder, top};
    const std::string name = "The longest campaign of the ridge and the pass played by Harrows";
    ASSERT_EQ(name.size(), size_t(Campaign::kMaxNameLength));
    const auto unbroken = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return text;
    };
    for (const demodatatest::WindowMode& mode : demodatatest::kWindowModes) {
        SCOPED_TRACE(mode.label);
        if (!demodatatest::UseDevice(mode.device))
            continue;
        // A game folder of 200 characters.
        mFolder = top / mode.label;
        while (mFolder.string().size() < 150)
            mFolder /= "the_game_folder_of_a_player_who_keeps_things_deep";
        mFolder /= std::string(199 - mFolder.string().size(), 'q');
        ASSERT_EQ(mFolder.string().size(), 200u);
        fs::create_directories(mFolder);
        fs::current_path(mFolder);
        demodatatest::StartAlike();
        StartOnSet(mode.commandLine);
        StartCampaign(name);
        EnterBattle();
        for (int i = 0; i < 10; ++i)
            Frame();
        platform::InjectFailure("MoveFileExA", ENOSPC);
        WinAtTheConsoleUntilTheReport();
        platform::ClearInjectedFailures();
        ASSERT_EQ(Current(), kAfterActionReport) << LogTail();
        Frame();
        ASSERT_TRUE(MessageBoxUp()) << "the lost progress is not said";
        const auto* rows = dynamic_cast<const VTextBtnBox*>(InDialog(kMessageBox, "DialogText"));
        ASSERT_NE(rows, nullptr);
        EXPECT_LE(rows->GetEntryCount(), rows->GetButtonCount()) << "rows beyond the box";
        const std::string said = unbroken(MessageBoxText());
        const std::string opening = unbroken("The campaign's progress could not be saved: ");
        const std::string reason = unbroken(" could not be written (No space left on device).");
        EXPECT_EQ(said.substr(0, opening.size()), opening) << said;
        ASSERT_GE(said.size(), reason.size());
        EXPECT_EQ(said.substr(said.size() - reason.size()), reason) << said;
        EXPECT_NE(said.find(unbroken("/save/" + name + "/campaign.svc")), std::string::npos) << said;
        EXPECT_NE(said.find(DialogOkPopup::kCut), std::string::npos) << said;
        EXPECT_GT(InkOf(InDialog(kMessageBox, "DialogText")), 400) << "the notice is not drawn";
        KeepPicture(std::string("ReportNotSavedLongFolder-") + mode.label);
        Click(InDialog(kMessageBox, "OkBtn2"));
        EXPECT_FALSE(MessageBoxUp());
        ResetWorld();
        gRenderer.Release();
        fs::current_path(top);
    }
}

TEST_F(AfterActionOnDemoDataTest, TheLoadQuestionShowsTheSetsTextBeforeTheSavedGameLoads)
{
    demodatatest::StartAlike();
    StartOnSet("window");
    StartCampaign("prompt");
    EnterBattle();
    for (int i = 0; i < 10; ++i)
        Frame();
    bool saved = false;
    SaveThroughThePauseMenu(CampaignFolder("prompt") / "ridge.Sav");
    for (const auto& entry : fs::directory_iterator(CampaignFolder("prompt")))
        saved = saved || entry.path().extension() == ".Sav" || entry.path().extension() == ".sav";
    ASSERT_TRUE(saved) << LogTail();
    // The "saved" notice's single button.
    Frame();
    if (MessageBoxUp()) {
        const VComponent* ok = InDialog(kMessageBox, "OkBtn2");
        Click(ok != nullptr && ok->IsVisible() ? ok : InDialog(kMessageBox, "OkBtn"));
    }
    ASSERT_FALSE(MessageBoxUp());
    LeaveTheBattle("LeaveSaved");
    ASSERT_FALSE(HasFatalFailure());
    Click(On(kAfterActionReport, "ReturnMMBtn"));
    ASSERT_EQ(Current(), kMainMenu);

    Click(On(kMainMenu, "SinglePlayer"));
    ASSERT_EQ(Current(), kSinglePlayerSetup);
    Click(On(kSinglePlayerSetup, "Mission Briefing"));
    ASSERT_TRUE(MessageBoxUp()) << "no question before the saved game is loaded";
    KeepPicture("LoadSavedGameQuestion");
    const std::string question = MessageBoxText();
    // The set's fourth dialog text, after its comment, as it stands in its quotes.
    std::vector<std::string> texts = TextLines("DialogText.txt");
    texts.erase(
        std::remove_if(texts.begin(), texts.end(), [](const std::string& line) { return line.rfind("//", 0) == 0; }),
        texts.end());
    ASSERT_GT(texts.size(), 3u);
    EXPECT_EQ('"' + question + '"', texts[3]);
    EXPECT_GT(InkOf(InDialog(kMessageBox, "DialogText")), 40);
    // No plays the mission from its start: its brief.
    Click(InDialog(kMessageBox, "CancelBtn"));
    for (int i = 0; i < 20 && Current() != kMissionBrief; ++i)
        Frame();
    EXPECT_EQ(Current(), kMissionBrief);
}

// A saved game of Ridge Crossing loaded after the campaign has moved on to Frozen Pass: the battle
// is the ridge's, and so is the name its report gives.
TEST_F(AfterActionOnDemoDataTest, TheReportAfterALoadedSaveNamesTheSavedBattlefield)
{
    demodatatest::StartAlike();
    StartOnSet("window");
    StartCampaign("later");
    EnterBattle();
    for (int i = 0; i < 10; ++i)
        Frame();
    SaveThroughThePauseMenu(CampaignFolder("later") / "ridge.Sav");
    Frame();
    if (MessageBoxUp()) {
        const VComponent* ok = InDialog(kMessageBox, "OkBtn2");
        Click(ok != nullptr && ok->IsVisible() ? ok : InDialog(kMessageBox, "OkBtn"));
    }
    ASSERT_FALSE(MessageBoxUp());
    // The console's win: the campaign goes on to its second mission.
    WinAtTheConsoleUntilTheReport();
    ASSERT_EQ(Current(), kAfterActionReport) << LogTail();
    EXPECT_EQ(TextOn(On(kAfterActionReport, "MapName")), "Ridge Crossing");
    Click(On(kAfterActionReport, "ReturnMMBtn"));
    ASSERT_EQ(Current(), kMainMenu);
    ASSERT_EQ(gGameApp.mBattle.mRulesEngine->GetCampaign()->GetCurrentScenario(), 1);

    // The ridge's row, marked for its saved game, and its briefing: the saved game is taken.
    Click(On(kMainMenu, "SinglePlayer"));
    ASSERT_EQ(Current(), kSinglePlayerSetup);
    auto* missions = dynamic_cast<VTextBtnBox*>(On(kSinglePlayerSetup, "CurrMission"));
    ASSERT_NE(missions, nullptr);
    ASSERT_EQ(missions->GetEntryCount(), 2);
    EXPECT_EQ(std::string(missions->GetEntry(0).GetText()), "Ridge Crossing *");
    Click(missions->GetChild(0));
    Click(On(kSinglePlayerSetup, "Mission Briefing"));
    ASSERT_TRUE(MessageBoxUp());
    Click(InDialog(kMessageBox, "OkBtn"));
    for (int i = 0; i < 200 && gGameApp.GetState() != GameApp::kStateGame; ++i)
        Frame();
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
    EXPECT_EQ(std::string(gGameApp.mBattle.mRulesEngine->mWorldFileName.GetText()), "ridge.KAZ");

    LeaveTheBattle("LeaveLoaded");
    ASSERT_FALSE(HasFatalFailure());
    KeepPicture("ReportAfterALoadedSave");
    EXPECT_EQ(TextOn(On(kAfterActionReport, "MapName")), "Ridge Crossing");
}

} // namespace afteraction
