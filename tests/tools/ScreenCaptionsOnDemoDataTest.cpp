// Every control of every screen description of the demo set says what it sets: a button by its own
// text, any other control by a caption beside or above it. The lists a player chooses a map from
// offer no benchmark battle, and the host's list names each mission once, by its own name. The
// options, the host's set-up and the password prompt are kept as pictures and read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/Display.h"
#include "common/renderer/BitmapFont.h"
#include "common/renderer/ImageCache.h"
#include "common/renderer/Renderer.h"
#include "core/GameSettings.h"
#include "core/ResourceFileList.h"
#include "multiplayer/NetworkNode.h"
#include "objects/MessageSymbols.h"
#include "screens/GameOptions.h"
#include "screens/JoiningScreens.h"
#include "screens/GameSetupScreen.h"
#include "screens/MPPreGameScreen.h"
#include "screens/GameSetupScreen.h"
#include "screens/MPAAR.h"
#include "screens/MPPreGameScreen.h"
#include "screens/MPSetupOptions.h"
#include "screens/ScreenManager.h"
#include "screens/UIManager.h"
#include "session/Objective.h"
#include "session/RulesEngine.h"
#include "objects/MessageArg.h"
#include "tests/support/ScreenReading.h"
#include "tests/tools/ShellDriver.h"
#include "ui/VButton.h"
#include "ui/VContainer.h"
#include "ui/VDropDownListBox.h"
#include "ui/VSlider.h"
#include "ui/VStaticText.h"
#include "ui/VTextBtnBox.h"
#include "ui/VTextComponent.h"

namespace {

namespace fs = std::filesystem;
namespace sr = screenreading;

// How far a caption may stand from its control: to its left, or above it.
constexpr int kCaptionGap = 16;

// Widgets that are pictures by design and say what they do by what they show: the speaking
// officers' portraits, the vehicles of a platoon with their damage bars, the picture that says a
// force cannot be planned and the single-player report's flags; and the few whose words the game
// writes in. Names are "file:/screen/.../widget".
std::set<std::string> Pictures()
{
    std::set<std::string> pictures = {"shell:/MPSetupForces/PlanningInvalidControl"};
    for (const char* flag : {"FlagTop", "FlagBottom", "FlagUs", "FlagCh"})
        pictures.insert(std::string("shell:/AAR/") + flag);
    for (const char* screen : {"MissionBrief", "ForceConfig", "ForcePlacement"})
        for (const char* face : {"SpeakersFaceUS", "SpeakersFaceChina"})
            pictures.insert(std::string("shell:/") + screen + "/" + face);
    for (const char* bar :
         {"shell:/MPSetupForces/PlatoonBar", "shell:/ForceConfig/PlatoonBar", "shell:/ForcePlacement/PlatoonBar",
          "shell:/MPForcePlacement/PlatoonBar", "shell:/MPAAR/PlatoonBar", "interface_us.txt:/ControlPanel/Platoon",
          "interface_cn.txt:/ControlPanel/Platoon"})
        for (int vehicle = 1; vehicle <= 5; ++vehicle) {
            pictures.insert(std::string(bar) + "/Tank" + std::to_string(vehicle));
            if (std::string(bar).find("ControlPanel") != std::string::npos)
                pictures.insert(std::string(bar) + "/TankDam" + std::to_string(vehicle));
        }
    // The chat's player tags carry the names of the players in the game, which the game writes in.
    for (const char* screen :
         {"MultiplayerClient", "MPSetupOptions", "MPSetupForces", "MPGameInfo", "MPForcePlacement", "MPAAR"})
        for (int player = 1; player <= 4; ++player)
            pictures.insert(std::string("shell:/") + screen + "/Chat/PlayerBtn" + std::to_string(player));
    // The vehicle list's caption above it is the name of the category it lists, which the game
    // writes in.
    pictures.insert("shell:/MPSetupForces/ForceStructureControl/UnitTextContainer");
    // The console's line, opened by its key, is the debug console's own prompt.
    pictures.insert("interface_us.txt:/ControlPanel/Command");
    pictures.insert("interface_cn.txt:/ControlPanel/Command");
    return pictures;
}

bool Excepted(const std::string& path)
{
    static const std::set<std::string> pictures = Pictures();
    return pictures.count(path) != 0;
}

// A widget with its place in the files and its rectangle on the screen.
struct Placed {
    VComponent* widget = nullptr;
    std::string path;
    RECT area{0, 0, 0, 0};
};

RECT AreaOf(const VComponent* widget)
{
    return RECT{widget->GetX(), widget->GetY(), widget->GetX() + widget->GetWidth(),
                widget->GetY() + widget->GetHeight()};
}

bool Overlap(LONG a0, LONG a1, LONG b0, LONG b1)
{
    return a0 < b1 && b0 < a1;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

using demodatatest::TextOf;

// What a player sets or chooses with: buttons, entries, sliders, drop-downs and lists. A drop-down
// and a list are one control with their parts.
bool IsControl(const VComponent* widget)
{
    const std::string kind = widget->GetClassName().GetText();
    if (dynamic_cast<const VDropDownListBox*>(widget) != nullptr)
        return true;
    // A list to choose from scrolls or keeps its choice; one that only shows lines of text does
    // neither.
    if (const auto* list = dynamic_cast<const VTextBtnBox*>(widget)) {
        for (int i = 0; i < list->GetChildCount(); ++i) {
            const VComponent* part = list->GetChild(i);
            const auto* row = dynamic_cast<const VButton*>(part);
            if (dynamic_cast<const VSlider*>(part) != nullptr ||
                (row != nullptr && (row->GetStyle() & VButton::kToggle) != 0))
                return true;
        }
        return false;
    }
    if (dynamic_cast<const VSlider*>(widget) != nullptr)
        return true;
    if (const auto* entry = dynamic_cast<const VTextComponent*>(widget))
        return (entry->GetStyle() & VTextComponent::kEditable) != 0;
    if (const auto* button = dynamic_cast<const VButton*>(widget))
        return (button->GetStyle() & VButton::kNoMouseClick) == 0;
    return false;
}

// A static text that carries words of its own in the screen description.
bool IsCaption(const VComponent* widget)
{
    const auto* label = dynamic_cast<const VStaticText*>(widget);
    if (label == nullptr || label->GetFont() == nullptr)
        return false;
    const std::string text = TextOf(label->GetText());
    return std::any_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

void Collect(VComponent* widget, const std::string& path, std::vector<Placed>& controls, std::vector<Placed>& captions)
{
    const std::string here = path + "/" + TextOf(widget->GetName());
    if (IsCaption(widget))
        captions.push_back({widget, here, AreaOf(widget)});
    if (IsControl(widget))
        controls.push_back({widget, here, AreaOf(widget)});
    // A drop-down's, a list's and a slider's rows and buttons are its own parts.
    if (dynamic_cast<VDropDownListBox*>(widget) != nullptr || dynamic_cast<VTextBtnBox*>(widget) != nullptr ||
        dynamic_cast<VSlider*>(widget) != nullptr)
        return;
    auto* container = dynamic_cast<VContainer*>(widget);
    if (container == nullptr)
        return;
    for (int i = 0; i < container->GetChildCount(); ++i)
        if (VComponent* child = container->GetChild(i))
            Collect(child, here, controls, captions);
}

bool OwnWords(const VComponent* widget)
{
    const auto* button = dynamic_cast<const VButton*>(widget);
    if (button == nullptr)
        return false;
    for (const std::string& text : {TextOf(button->GetText()), TextOf(button->GetText2())})
        if (std::any_of(text.begin(), text.end(), [](char c) { return std::isgraph(static_cast<unsigned char>(c)); }))
            return true;
    return false;
}

// A caption to the control's left on its line, or just above it over its width.
bool CaptionBeside(const Placed& control, const std::vector<Placed>& captions)
{
    const RECT& c = control.area;
    return std::any_of(captions.begin(), captions.end(), [&](const Placed& caption) {
        const RECT& s = caption.area;
        const bool left =
            s.right <= c.left + 2 && c.left - s.right <= kCaptionGap && Overlap(s.top, s.bottom, c.top, c.bottom);
        const bool above =
            s.bottom <= c.top + 2 && c.top - s.bottom <= kCaptionGap && Overlap(s.left, s.right, c.left, c.right);
        return left || above;
    });
}

// The screen's controls that say nothing about what they set. A control in a column of its kind
// (the same left edge and width, one row under the other) shares the caption of the column's head;
// an upright slider beside a control scrolls it and shares its caption.
std::vector<std::string> Uncaptioned(const std::string& file, VComponent* screen)
{
    std::vector<Placed> controls, captions;
    Collect(screen, file + ":", controls, captions);
    std::stable_sort(controls.begin(), controls.end(),
                     [](const Placed& a, const Placed& b) { return a.area.top < b.area.top; });
    std::vector<bool> said(controls.size(), false);
    for (size_t i = 0; i < controls.size(); ++i) {
        const Placed& control = controls[i];
        const RECT& c = control.area;
        bool ok = OwnWords(control.widget) || CaptionBeside(control, captions) || Excepted(control.path);
        for (size_t k = 0; k < i && !ok; ++k) {
            const RECT& above = controls[k].area;
            const bool sameKind = controls[k].widget->GetClassName() == control.widget->GetClassName();
            const bool column = sameKind && above.left == c.left && above.right == c.right && above.bottom <= c.top &&
                                c.top - above.bottom <= std::max<LONG>(kCaptionGap, 2 * (c.bottom - c.top));
            ok = said[k] && column;
        }
        if (!ok && dynamic_cast<VSlider*>(control.widget) != nullptr && c.bottom - c.top > c.right - c.left)
            for (size_t k = 0; k < controls.size() && !ok; ++k) {
                const RECT& beside = controls[k].area;
                ok = k != i && said[k] && beside.right <= c.left && c.left - beside.right <= kCaptionGap &&
                     Overlap(beside.top, beside.bottom, c.top, c.bottom);
            }
        said[i] = ok;
    }
    std::vector<std::string> missing;
    for (size_t i = 0; i < controls.size(); ++i)
        if (!said[i])
            missing.push_back(controls[i].path + " (" + controls[i].widget->GetClassName().GetText() + ")");
    return missing;
}

// A text that reads as the name a string table files words under rather than as words: one run of
// letters and digits that runs a word into a capital or a number ("Slot1", "SelectPlayer1Btn",
// "AARMap"). Words, names, numbers, times and letters do not.
bool LooksLikeAKey(const std::string& text)
{
    if (text.size() < 3 ||
        !std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }) ||
        !std::any_of(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
        return false;
    if (text.find('_') != std::string::npos)
        return true;
    auto is = [](char c, int (*test)(int)) { return test(static_cast<unsigned char>(c)) != 0; };
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const char a = text[i], b = text[i + 1];
        if (is(a, std::islower) && (is(b, std::isupper) || is(b, std::isdigit)))
            return true;
        if (is(a, std::isupper) && is(b, std::isupper) && i + 2 < text.size() && is(text[i + 2], std::islower))
            return true;
    }
    return false;
}

// Every text a widget under this one holds for the player to read: labels, both words of buttons
// and the rows of lists, each with its widget's path.
using Texts = std::vector<std::pair<std::string, std::string>>;
void CollectTexts(const VComponent* widget, const std::string& path, Texts& texts)
{
    const std::string here = path + "/" + TextOf(widget->GetName());
    std::vector<std::string> own;
    if (const auto* button = dynamic_cast<const VButton*>(widget))
        own = {TextOf(button->GetText()), TextOf(button->GetText2())};
    else if (const auto* label = dynamic_cast<const VStaticText*>(widget))
        own = {TextOf(label->GetText())};
    else if (const auto* list = dynamic_cast<const VTextBtnBox*>(widget))
        for (int i = 0; i < list->GetEntryCount(); ++i)
            own.push_back(TextOf(list->GetEntry(i)));
    for (const std::string& text : own)
        if (!text.empty())
            texts.emplace_back(here, text);
    if (const auto* container = dynamic_cast<const VContainer*>(widget))
        for (int i = 0; i < container->GetChildCount(); ++i)
            if (const VComponent* child = container->GetChild(i))
                CollectTexts(child, here, texts);
}

// Every widget under this one of one of the names, with its path.
void CollectNamed(VComponent* widget, const std::string& path, const std::set<std::string>& names,
                  std::vector<Placed>& found)
{
    const std::string here = path + "/" + TextOf(widget->GetName());
    if (names.count(TextOf(widget->GetName())) != 0)
        found.push_back({widget, here, AreaOf(widget)});
    if (auto* container = dynamic_cast<VContainer*>(widget))
        for (int i = 0; i < container->GetChildCount(); ++i)
            if (VComponent* child = container->GetChild(i))
                CollectNamed(child, here, names, found);
}

class ScreenCaptionsOnDemoDataTest : public demodatatest::ShellDriver {
protected:
    static constexpr int kMultiplayerSetup = ScreenManager::kMultiplayerSetup;
    static constexpr int kJoining = ScreenManager::kJoiningMPGame;

    // The rows of a list, every entry it holds.
    static std::vector<std::string> Entries(const VTextBtnBox* list)
    {
        std::vector<std::string> entries;
        for (int i = 0; list != nullptr && i < list->GetEntryCount(); ++i)
            entries.push_back(TextOf(list->GetEntry(i)));
        return entries;
    }

    static std::string Joined(const std::vector<std::string>& entries)
    {
        std::string all;
        for (const std::string& entry : entries)
            all += "\n  " + entry;
        return all;
    }

    // Entries that name a benchmark battle: its file or its title.
    static std::vector<std::string> BenchEntries(const std::vector<std::string>& entries)
    {
        std::vector<std::string> bench;
        for (const std::string& entry : entries)
            if (Lower(entry).find("bench") != std::string::npos)
                bench.push_back(entry);
        return bench;
    }

    // The missions folder's description files.
    static std::vector<std::string> PlayableDescriptions()
    {
        std::vector<std::string> names;
        const fs::path folder = platform::HostPath(gGameApp.mPathManager->GetScenariosFolder());
        for (const auto& file : fs::directory_iterator(folder))
            if (Lower(file.path().extension().string()) == ".idx")
                names.push_back(file.path().filename().string());
        return names;
    }

    // Main menu -> multiplayer -> host a game: the host's set-up screen.
    void HostAGame()
    {
        // Any free ports, not the set's own: a copy of this test or another game on the machine may
        // hold those just now.
        ASSERT_NE(gGameApp.mSettings, nullptr);
        gGameApp.mSettings->mJoinPort = 0;
        gGameApp.mSettings->mAnnouncePort = 0;
        gGameApp.mSettings->mInfoPort = 0;
        Click(On(kMainMenu, "MultiPlayer"));
        ASSERT_EQ(Current(), kMultiplayerSetup);
        Click(On(kMultiplayerSetup, "CreateGame"));
        ASSERT_NE(gGameApp.mBattle.mNetworkNode, nullptr) << LogTail();
        ASSERT_EQ(Current(), MPSetupOptions::kScreenId) << LogTail();
        Frame();
    }

    // The host alone in a game with commanders: seated in a force (its player list's second row,
    // after the open place), the first unless said, on the mission chosen from the list or the one
    // the list starts with, on to the briefing's game information.
    void IntoTheBriefingAlone(int force = 1, const std::string& mission = "")
    {
        HostAGame();
        ASSERT_FALSE(HasFatalFailure());
        if (!mission.empty()) {
            auto* maps = dynamic_cast<VTextBtnBox*>(On(MPSetupOptions::kScreenId, "MapBox"));
            ASSERT_NE(maps, nullptr);
            const std::vector<std::string> rows = Entries(maps);
            const auto row = std::find(rows.begin(), rows.end(), mission);
            ASSERT_NE(row, rows.end()) << Joined(rows);
            const int index = int(row - rows.begin());
            // Rows below the shown ones come up with clicks on the scroll bar below its thumb.
            const VComponent* scroll = maps->FindChild("TextSlider");
            ASSERT_NE(scroll, nullptr);
            for (int i = 0; i < 10 && index >= maps->GetTop() + maps->GetButtonCount(); ++i)
                ClickAt(scroll->GetX() + scroll->GetWidth() / 2, scroll->GetY() + scroll->GetHeight() - 3);
            ASSERT_GE(index, maps->GetTop());
            Click(maps->FindChild(("TextBtn" + std::to_string(index - maps->GetTop() + 1)).c_str()));
            ASSERT_EQ(TextOf(gGameApp.mBattle.mRulesEngine->mMission.GetDisplayName()), mission);
        }
        auto* seat = dynamic_cast<VDropDownListBox*>(
            On(MPSetupOptions::kScreenId, ("PlayerAss" + std::to_string(force) + "DD").c_str()));
        ASSERT_NE(seat, nullptr);
        Click(seat->GetArrow());
        ASSERT_TRUE(seat->IsOpen());
        Click(seat->GetBox()->FindChild("TextBtn2"));
        if (!GameSetupScreen::CommandersOn(*gGameApp.mBattle.mRulesEngine))
            Click(On(MPSetupOptions::kScreenId, "ChooseCommandersBtn"));
        const VComponent* next = On(MPSetupOptions::kScreenId, "ContinueBtn");
        ASSERT_NE(next, nullptr);
        for (int i = 0; i < 50 && !next->TestAttributes(VComponent::kEnabled); ++i)
            Frame();
        Click(next);
        for (int i = 0; i < 200 && Current() != MPPreGameScreen::kGameInfoId; ++i)
            Frame();
        ASSERT_EQ(Current(), MPPreGameScreen::kGameInfoId) << LogTail();
    }

    // The shell's screens and the battle interfaces, the texts each holds.
    static Texts AllTexts()
    {
        UIManager* ui = gGameApp.mDisplay->GetUIManager();
        Texts texts;
        CollectTexts(ui->GetRoot(), "shell:", texts);
        for (int file = 1; file <= 3; ++file) {
            const std::string path = gGameApp.mResourceList->GetPath(file).GetText();
            EXPECT_TRUE(ui->LoadScreenDescription(path.c_str())) << path;
            CollectTexts(ui->GetRoot(), path.substr(path.find_last_of("/\\") + 1) + ":", texts);
        }
        return texts;
    }

    // A part of the window as it shows now.
    static sr::Picture Shown(const RECT& area)
    {
        POINT origin{0, 0};
        ClientToScreen(gGameApp.GetMainWindow(), &origin);
        return sr::Take(platform::GetPrimarySurface(),
                        RECT{area.left + origin.x, area.top + origin.y, area.right + origin.x, area.bottom + origin.y});
    }

    // A shown widget's words on the visible surface stand out from what is drawn under them: the
    // screen taken with its words and without them.
    static void ExpectReadableOnScreen(VComponent* widget)
    {
        ASSERT_NE(widget, nullptr);
        SCOPED_TRACE(TextOf(widget->GetName()));
        ASSERT_TRUE(widget->IsVisible());
        auto* button = dynamic_cast<VButton*>(widget);
        auto* label = dynamic_cast<VStaticText*>(widget);
        ASSERT_TRUE(button != nullptr || label != nullptr);
        const std::string text = TextOf(button != nullptr ? button->GetText() : label->GetText());
        const std::string second = button != nullptr ? TextOf(button->GetText2()) : "";
        auto words = [&](bool on) {
            if (button != nullptr) {
                button->SetText(on ? text.c_str() : "");
                button->SetText2(on ? second.c_str() : "");
            } else {
                label->SetText(on ? text.c_str() : "");
            }
            widget->Invalidate();
            Frame();
            return sr::Take(platform::GetPrimarySurface(), AreaOf(widget));
        };
        gGameApp.mDisplay->GetUIManager()->SetFullRedraw(true);
        const sr::Picture without = words(false);
        const sr::Picture with = words(true);
        ASSERT_FALSE(with.pixels.empty());
        const sr::Reading reading = sr::ReadText(without, with);
        EXPECT_TRUE(reading.Readable()) << reading.Describe();
    }
};

TEST_F(ScreenCaptionsOnDemoDataTest, EveryControlOfEveryScreenSaysWhatItSets)
{
    StartOnSet("window");
    UIManager* ui = gGameApp.mDisplay->GetUIManager();
    ASSERT_NE(ui, nullptr);
    std::vector<std::string> missing;
    auto walk = [&](const std::string& file) {
        VContainer* root = ui->GetRoot();
        ASSERT_NE(root, nullptr);
        for (int i = 0; i < root->GetChildCount(); ++i)
            if (VComponent* screen = root->GetChild(i)) {
                const std::vector<std::string> found = Uncaptioned(file, screen);
                missing.insert(missing.end(), found.begin(), found.end());
            }
    };
    // The shell as the game loaded it, then the two battle interfaces and the loading screen.
    walk("shell");
    ASSERT_NE(gGameApp.mResourceList, nullptr);
    for (int file = 1; file <= 3; ++file) {
        const std::string path = gGameApp.mResourceList->GetPath(file).GetText();
        ASSERT_TRUE(ui->LoadScreenDescription(path.c_str()));
        walk(path.substr(path.find_last_of("/\\") + 1));
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " controls without a caption:" << Joined(missing);
}

TEST_F(ScreenCaptionsOnDemoDataTest, NoListAPlayerChoosesFromOffersABenchmarkBattle)
{
    StartOnSet("window");
    // The options' map list: the world files a player may load, and no benchmark's.
    Click(On(kMainMenu, "GameOptions"));
    ASSERT_EQ(Current(), kGameOptions);
    const std::vector<std::string> maps = Entries(dynamic_cast<VTextBtnBox*>(On(kGameOptions, "ScenarioList")));
    EXPECT_NE(std::find(maps.begin(), maps.end(), "ridge.KAZ"), maps.end()) << Joined(maps);
    EXPECT_TRUE(BenchEntries(maps).empty()) << Joined(maps);
    Key(VK_ESCAPE);
    ASSERT_EQ(Current(), kMainMenu);

    // A campaign's missions.
    StartCampaign("Listed");
    Click(On(kMissionBrief, "ReturnToMM"));
    ASSERT_EQ(Current(), kMainMenu);
    Click(On(kMainMenu, "SinglePlayer"));
    ASSERT_EQ(Current(), kSinglePlayerSetup);
    for (const char* name : {"AvailCamps", "CurrMission"}) {
        const std::vector<std::string> rows = Entries(dynamic_cast<VTextBtnBox*>(On(kSinglePlayerSetup, name)));
        EXPECT_TRUE(BenchEntries(rows).empty()) << name << Joined(rows);
    }
    Click(On(kSinglePlayerSetup, "ToMainMenu"));
    ASSERT_EQ(Current(), kMainMenu);

    // The host's missions.
    HostAGame();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::string> missions =
        Entries(dynamic_cast<VTextBtnBox*>(On(MPSetupOptions::kScreenId, "MapBox")));
    EXPECT_FALSE(missions.empty());
    EXPECT_TRUE(BenchEntries(missions).empty()) << Joined(missions);
    // Nor is one loaded for the host to start with.
    EXPECT_FALSE(Lower(TextOf(gGameApp.mBattle.mRulesEngine->mWorldFileName)).find("bench") != std::string::npos)
        << gGameApp.mBattle.mRulesEngine->mWorldFileName.GetText();
}

TEST_F(ScreenCaptionsOnDemoDataTest, TheHostsMissionListHasOneRowPerMissionEachByItsOwnName)
{
    StartOnSet("window");
    HostAGame();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::string> missions =
        Entries(dynamic_cast<VTextBtnBox*>(On(MPSetupOptions::kScreenId, "MapBox")));
    EXPECT_EQ(missions.size(), PlayableDescriptions().size()) << Joined(missions);
    const std::set<std::string> names(missions.begin(), missions.end());
    EXPECT_EQ(names.size(), missions.size()) << "a name stands for two missions:" << Joined(missions);
}

TEST_F(ScreenCaptionsOnDemoDataTest, TheOptionsTheHostsSetUpAndThePasswordPromptReadAsAPlayerSeesThem)
{
    StartOnSet("window software");
    Click(On(kMainMenu, "GameOptions"));
    ASSERT_EQ(Current(), kGameOptions);
    Frame();
    KeepPicture("captions-options");
    // Each switch says its state in words.
    for (const char* name : {"Hardware", "Fog", "Clouds", "Music", "Movies", "PasswordBtn", "Behindfirewall"}) {
        auto* toggle = dynamic_cast<VButton*>(On(kGameOptions, name));
        ASSERT_NE(toggle, nullptr) << name;
        EXPECT_NE(TextOf(toggle->GetText()), TextOf(toggle->GetText2())) << name;
        ExpectReadableOnScreen(toggle);
    }
    // Switching the fog changes the words drawn on its button.
    auto* fog = On(kGameOptions, "Fog");
    const sr::Picture before = sr::Take(platform::GetPrimarySurface(), AreaOf(fog));
    Click(fog);
    Frame();
    const sr::Picture after = sr::Take(platform::GetPrimarySurface(), AreaOf(fog));
    EXPECT_NE(before.pixels, after.pixels);
    Click(fog);
    // The host address shows the address in use even where it cannot be chosen.
    auto* address = dynamic_cast<VButton*>(On(kGameOptions, "TextAreaBtn"));
    ASSERT_NE(address, nullptr);
    EXPECT_FALSE(TextOf(address->GetText()).empty());
    ExpectReadableOnScreen(address);
    for (const char* name : {"Slider3Caption", "PlayerNameCaption", "HostAddressCaption", "ScenarioListCaption"})
        ExpectReadableOnScreen(On(kGameOptions, name));
    Key(VK_ESCAPE);
    ASSERT_EQ(Current(), kMainMenu);

    HostAGame();
    ASSERT_FALSE(HasFatalFailure());
    Frame();
    KeepPicture("captions-host");
    for (const char* name : {"MapBoxCaption", "PlayerColumnCaption", "PointsColumnCaption", "BriefLimitCaption"})
        ExpectReadableOnScreen(On(MPSetupOptions::kScreenId, name));

    // The password prompt as a joining player meets it when the host asks.
    gGameApp.mScreenManager->SwitchTo(kJoining);
    auto* joining = dynamic_cast<JoiningMPGame*>(gGameApp.mScreenManager->GetScreen(kJoining));
    ASSERT_NE(joining, nullptr);
    joining->OnGameMessage(0, MessageArg(), GameSymbol::kPasswordPrompt, MessageArg(), MessageArg());
    Frame();
    KeepPicture("captions-password");
    const VComponent* entry = On(kJoining, "PassEntry");
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->IsVisible());
    ExpectReadableOnScreen(On(kJoining, "PassCaption"));
}

// No screen shows the name its words are filed under in place of the words: neither a screen
// description's text nor what the game writes in, such as the names of the host's forces once a
// mission is loaded.
TEST_F(ScreenCaptionsOnDemoDataTest, NoScreenShowsATextKeyInPlaceOfItsWords)
{
    StartOnSet("window");
    HostAGame();
    ASSERT_FALSE(HasFatalFailure());
    const VComponent* force = On(MPSetupOptions::kScreenId, "ForceSlot1Text");
    ASSERT_NE(force, nullptr);
    ASSERT_FALSE(TextOf(dynamic_cast<const VStaticText*>(force)->GetText()).empty());
    const Texts texts = AllTexts();
    ASSERT_GT(texts.size(), 500u);
    std::vector<std::string> keys;
    for (const auto& [path, text] : texts)
        if (LooksLikeAKey(text))
            keys.push_back(path + " \"" + text + "\"");
    EXPECT_TRUE(keys.empty()) << keys.size() << " texts read as keys:" << Joined(keys);
}

// Every vehicle button shows the whole of the vehicle its picture draws: as wide as the widest
// vehicle drawn on a picture's plain face, and as high as that face.
TEST_F(ScreenCaptionsOnDemoDataTest, EveryVehicleButtonIsAsWideAsTheVehiclePictureItShows)
{
    StartOnSet("window");
    constexpr int kFaceHeight = 20; // the pictures hold their plain, highlighted and pressed faces 20 rows apart
    int drawn = 0;
    int pictures = 0;
    for (const auto& file : fs::directory_iterator(mFolder / "Bitmaps/VehicleIcons")) {
        CachedImage image;
        ASSERT_TRUE(LoadImageFile(file.path().c_str(), false, image)) << file.path();
        const int width = image.GetWidth();
        const std::vector<uint16_t>& pixels = image.GetPixels16();
        const uint16_t back = pixels.front();
        for (int y = 0; y < kFaceHeight && y < image.GetHeight(); ++y)
            for (int x = 0; x < width; ++x)
                if (pixels[size_t(y) * size_t(width) + size_t(x)] != back)
                    drawn = std::max(drawn, x + 1);
        ++pictures;
    }
    ASSERT_GT(pictures, 0);
    ASSERT_GT(drawn, 0);
    std::vector<Placed> buttons;
    const std::set<std::string> names = {"Tank1", "Tank2", "Tank3", "Tank4", "Tank5"};
    UIManager* ui = gGameApp.mDisplay->GetUIManager();
    CollectNamed(ui->GetRoot(), "shell:", names, buttons);
    for (int file = 1; file <= 3; ++file) {
        const std::string path = gGameApp.mResourceList->GetPath(file).GetText();
        ASSERT_TRUE(ui->LoadScreenDescription(path.c_str()));
        CollectNamed(ui->GetRoot(), path.substr(path.find_last_of("/\\") + 1) + ":", names, buttons);
    }
    ASSERT_GE(buttons.size(), 6u * names.size());
    for (const Placed& button : buttons) {
        SCOPED_TRACE(button.path);
        ASSERT_NE(dynamic_cast<VButton*>(button.widget), nullptr);
        EXPECT_GE(button.widget->GetWidth(), drawn);
        EXPECT_EQ(button.widget->GetHeight(), kFaceHeight);
    }
}

// What the after-action reports show has its caption: each text the game writes in has words of
// its own beside it or above it.
TEST_F(ScreenCaptionsOnDemoDataTest, EveryValueTheReportsShowHasACaption)
{
    StartOnSet("window");
    std::vector<std::string> bare;
    for (int id : {kAfterActionReport, MPAAR::kScreenId}) {
        auto* screen = dynamic_cast<VContainer*>(gGameApp.mScreenManager->GetScreen(id));
        ASSERT_NE(screen, nullptr);
        std::vector<Placed> controls, captions;
        Collect(screen, "", controls, captions);
        std::function<void(VComponent*, const std::string&)> values = [&](VComponent* widget, const std::string& path) {
            const std::string here = path + "/" + TextOf(widget->GetName());
            const auto* label = dynamic_cast<const VStaticText*>(widget);
            if (label != nullptr && label->GetFont() != nullptr && !IsCaption(widget) && !Excepted("shell:" + here) &&
                !CaptionBeside({widget, here, AreaOf(widget)}, captions))
                bare.push_back(here);
            if (auto* container = dynamic_cast<VContainer*>(widget))
                for (int i = 0; i < container->GetChildCount(); ++i)
                    if (VComponent* child = container->GetChild(i))
                        values(child, here);
        };
        values(screen, "");
    }
    EXPECT_TRUE(bare.empty()) << bare.size() << " values without a caption:" << Joined(bare);
}

// The commander's face on the network force screens is drawn while the mouse holds it down, as it
// is when the mouse lets it be.
TEST_F(ScreenCaptionsOnDemoDataTest, TheCommandersFaceStaysDrawnWhileTheMouseHoldsIt)
{
    StartOnSet("window software");
    IntoTheBriefingAlone();
    ASSERT_FALSE(HasFatalFailure());
    // Every widget draws in each frame, not only where something changed.
    gGameApp.mDisplay->GetUIManager()->SetFullRedraw(true);
    HWND window = gGameApp.GetMainWindow();
    for (const char* tab : {"ForceCreationBtn", "ForcePlacementBtn"}) {
        SCOPED_TRACE(tab);
        Click(On(Current(), tab));
        VComponent* face = On(Current(), "CommanderFace");
        ASSERT_NE(face, nullptr);
        ASSERT_TRUE(face->IsVisible());
        ASSERT_NE(face->GetSurface(), nullptr) << "no commander shown";
        const RECT area = AreaOf(face);
        // What lies under the face.
        face->SetAttributes(VComponent::kVisible, false);
        Frame();
        const sr::Picture without = Shown(area);
        face->SetAttributes(VComponent::kVisible, true);
        const LPARAM at = MakeLParam(area.left + face->GetWidth() / 2, area.top + face->GetHeight() / 2);
        ASSERT_TRUE(PostMessageA(window, WM_MOUSEMOVE, 0, at));
        ASSERT_TRUE(PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at));
        // The press is taken before the frame draws.
        Dispatch();
        Frame();
        const sr::Picture held = Shown(area);
        KeepPicture(std::string("captions-face-held-") + tab);
        ASSERT_TRUE(PostMessageA(window, WM_LBUTTONUP, 0, at));
        Dispatch();
        ASSERT_EQ(held.pixels.size(), without.pixels.size());
        ASSERT_FALSE(held.pixels.empty());
        size_t drawn = 0;
        for (size_t i = 0; i < held.pixels.size(); ++i)
            drawn += held.pixels[i] == without.pixels[i] ? 0 : 1;
        EXPECT_GT(drawn * 4, held.pixels.size() * 3) << "the held face is not drawn";
    }
}

// The mission's line, on the host's set-up screen and on a joining player's, shows all its words.
TEST_F(ScreenCaptionsOnDemoDataTest, TheSetUpScreensShowTheMissionsWholeLine)
{
    StartOnSet("window software");
    HostAGame();
    ASSERT_FALSE(HasFatalFailure());
    const std::string line = TextOf(gGameApp.mBattle.mRulesEngine->mMission.GetDescription());
    ASSERT_GT(line.size(), 60u);
    KeepPicture("captions-host-mission-line");
    demodatatest::ExpectWholeLine(On(MPSetupOptions::kScreenId, "GameTypeBox"), line);
    gGameApp.mScreenManager->SwitchTo(ScreenManager::kMultiplayerClient);
    Frame();
    KeepPicture("captions-client-mission-line");
    demodatatest::ExpectWholeLine(On(ScreenManager::kMultiplayerClient, "ClientGameTypeText"), line);
}

// The briefing's game information shows the mission's name, the time limit and the first
// objective where the map drawn over the whole screen leaves them to be read.
TEST_F(ScreenCaptionsOnDemoDataTest, TheGameInformationShowsTheMissionTheTimeLimitAndTheObjectives)
{
    StartOnSet("window software");
    IntoTheBriefingAlone();
    ASSERT_FALSE(HasFatalFailure());
    const int info = MPPreGameScreen::kGameInfoId;
    Frame();
    KeepPicture("captions-game-information");
    const auto* map = dynamic_cast<VStaticText*>(On(info, "MapText"));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(TextOf(map->GetText()), TextOf(gGameApp.mBattle.mRulesEngine->mMission.GetDisplayName()));
    auto* objective = dynamic_cast<VTextBtnBox*>(On(info, "ObjectiveText"));
    ASSERT_NE(objective, nullptr);
    ASSERT_GT(objective->GetEntryCount(), 0);
    for (VComponent* widget : {On(info, "MapText"), On(info, "GameTimeLimitText"), On(info, "Objective1Btn"),
                               objective->FindOptionalChild("TextBtn1")})
        ExpectReadableOnScreen(widget);
}

// A side that had no objective: the skirmish's first force, the host alone seated in it (the first
// force of every mission takes a player; the others may be left to nobody). The
// briefing's game information shows its objective, the chat names the host in the force's colour,
// both readable, and in the battle the objectives dialog (the O key) shows the same objective.
TEST_F(ScreenCaptionsOnDemoDataTest, ASideWithoutObjectivesBeforeReadsItsObjectiveOnTheBriefingAndInTheBattle)
{
    StartOnSet("window software");
    IntoTheBriefingAlone(1, "Skirmish");
    ASSERT_FALSE(HasFatalFailure());
    const RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    ASSERT_EQ(rules.mLocalForce, 1);
    ASSERT_EQ(rules.GetObjectiveList(1).size(), 1u);
    const std::string objective = TextOf(rules.GetObjectiveList(1)[0]->GetText());
    const int info = MPPreGameScreen::kGameInfoId;
    Frame();
    KeepPicture("captions-game-information-skirmish");
    EXPECT_TRUE(On(info, "Objective1Btn")->IsVisible());
    EXPECT_FALSE(On(info, "Objective2Btn")->IsVisible());
    auto* text = dynamic_cast<VTextBtnBox*>(On(info, "ObjectiveText"));
    ASSERT_NE(text, nullptr);
    demodatatest::ExpectWholeLine(text, objective);
    ExpectReadableOnScreen(text->FindOptionalChild("TextBtn1"));
    auto* host = dynamic_cast<VButton*>(On(info, "PlayerBtn1"));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(TextOf(host->GetText()), TextOf(gGameApp.mSettings->mPlayerName));
    EXPECT_EQ(host->GetTextColor(), gGameApp.mForceColours[1]);
    ExpectReadableOnScreen(host);

    // Ready with the force as the mission places it: the battle starts.
    Click(On(info, "ForcePlacementBtn"));
    Click(On(MPPreGameScreen::kForcePlacementId, "ReadyBtn"));
    for (int i = 0; i < 500 && gGameApp.GetState() != GameApp::kStateGame; ++i)
        Frame();
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
    for (int i = 0; i < 5; ++i)
        Frame();
    Key('O');
    UIManager* ui = gGameApp.mDisplay->GetUIManager();
    VContainer* dialog = dynamic_cast<VContainer*>(ui->GetDialog(UIManager::kObjectivesDialog));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->IsVisible());
    Frame();
    KeepPicture("captions-objectives-dialog-skirmish");
    auto* shown = dynamic_cast<VTextBtnBox*>(screens::FindOptionalNamed(dialog, "ObjectiveText"));
    ASSERT_NE(shown, nullptr);
    demodatatest::ExpectWholeLine(shown, objective);
    auto* first = dynamic_cast<VButton*>(screens::FindOptionalNamed(dialog, "ObjBtn1"));
    auto* second = dynamic_cast<VButton*>(screens::FindOptionalNamed(dialog, "ObjBtn2"));
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_TRUE(first->TestAttributes(VComponent::kEnabled));
    EXPECT_FALSE(second->TestAttributes(VComponent::kEnabled));
    ExpectReadableOnScreen(shown->FindOptionalChild("TextBtn1"));
}

} // namespace
