// Every control of every screen description of the demo set says what it sets: a button by its own
// text, any other control by a caption beside or above it. The lists a player chooses a map from
// offer no benchmark battle, and the host's list names each mission once, by its own name. The
// options, the host's set-up and the password prompt are kept as pictures and read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/Display.h"
#include "core/ResourceFileList.h"
#include "multiplayer/NetworkNode.h"
#include "objects/MessageSymbols.h"
#include "screens/GameOptions.h"
#include "screens/JoiningScreens.h"
#include "screens/MPSetupOptions.h"
#include "screens/ScreenManager.h"
#include "screens/UIManager.h"
#include "session/MessageArg.h"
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
// officers' and the commanders' portraits, the vehicles of a platoon with their damage bars and the
// picture that says a force cannot be planned; and the few whose words the game writes in. Names are
// "file:/screen/.../widget".
std::set<std::string> Pictures()
{
    std::set<std::string> pictures = {"shell:/MPSetupForces/PlatoonBar/CommanderFace",
                                      "shell:/MPForcePlacement/PlatoonBar/CommanderFace",
                                      "shell:/MPSetupForces/PlanningInvalidControl"};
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

std::string TextOf(const String& text)
{
    return text.GetText() != nullptr ? text.GetText() : "";
}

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

class ScreenCaptionsOnDemoDataTest : public demodatatest::ShellDriver {
protected:
    static constexpr int kMultiplayerSetup = 5;
    static constexpr int kJoining = 11;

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

    // The missions folder's description files that are no benchmark battle.
    static std::vector<std::string> PlayableDescriptions()
    {
        std::vector<std::string> names;
        const fs::path folder = platform::HostPath(gGameApp.mPathManager->GetScenariosFolder());
        for (const auto& file : fs::directory_iterator(folder)) {
            const std::string name = file.path().filename().string();
            if (Lower(file.path().extension().string()) == ".idx" && Lower(name).find("bench") == std::string::npos)
                names.push_back(name);
        }
        return names;
    }

    // Main menu -> multiplayer -> host a game: the host's set-up screen.
    void HostAGame()
    {
        Click(On(kMainMenu, "MultiPlayer"));
        ASSERT_EQ(Current(), kMultiplayerSetup);
        Click(On(kMultiplayerSetup, "CreateGame"));
        ASSERT_NE(gGameApp.mNetworkNode, nullptr) << LogTail();
        ASSERT_EQ(Current(), MPSetupOptions::kScreenId) << LogTail();
        Frame();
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
    EXPECT_FALSE(Lower(TextOf(gGameApp.mRulesEngine->mWorldFileName)).find("bench") != std::string::npos)
        << gGameApp.mRulesEngine->mWorldFileName.GetText();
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

} // namespace
