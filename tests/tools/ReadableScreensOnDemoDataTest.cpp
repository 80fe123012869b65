// Every screen description of the demo set, read as a player reads it: each text a screen can show
// (static texts, button labels in every state, entries with text typed, list rows) stands out from
// what is drawn under it, and no two texts of one screen overlap. The shell's confirmation box and
// a long campaign name are checked on the visible surface, driven as a player drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/Display.h"
#include "common/renderer/BitmapFont.h"
#include "core/GameSettings.h"
#include "core/ResourceFileList.h"
#include "platform/EscapedText.h"
#include "platform/Files.h"
#include "platform/GlContext.h"
#include "screens/ScreenManager.h"
#include "screens/SinglePlayerSetup.h"
#include "screens/UIManager.h"
#include "session/Campaign.h"
#include "tests/support/ScreenReading.h"
#include "tests/tools/DemoDataSupport.h"
#include "tests/tools/ShellDriver.h"
#include "ui/VButton.h"
#include "ui/VContainer.h"
#include "ui/VDropDownListBox.h"
#include "ui/VStaticText.h"
#include "ui/VTextBtnBox.h"
#include "ui/VTextComponent.h"

namespace {

namespace sr = screenreading;

// One widget that draws a text, reached through its own class.
struct Text {
    VComponent* widget = nullptr;
    VButton* button = nullptr;
    VStaticText* label = nullptr;
    VTextComponent* entry = nullptr;
    BitmapFont* font = nullptr;
    std::vector<VComponent*> hidden; // the hidden widgets from it up to its screen
    std::vector<VComponent*> chain;  // the widgets from the screen down to it
    bool inPopUpList = false;        // a drop-down's list, shown over what is under it
    std::string path;
    std::string second; // a toggle's words while it is on (and disabled), when it has them

    std::string Get() const
    {
        const String& text = button != nullptr  ? button->GetText()
                             : label != nullptr ? label->GetText()
                                                : entry->GetText();
        return text.GetText() != nullptr ? text.GetText() : "";
    }
    void Set(const std::string& text) const
    {
        if (button != nullptr) {
            button->SetText(text.c_str());
            if (!second.empty())
                button->SetText2(text.c_str());
        } else if (label != nullptr)
            label->SetText(text.c_str());
        else
            entry->SetText(text.c_str());
    }
};

struct State {
    const char* name;
    uint32_t bit;
    bool on;
};

constexpr State kNormal{"normal", 0, false};
constexpr State kButtonStates[] = {kNormal,
                                   {"highlighted", VComponent::kHighlighted, true},
                                   {"pressed", VComponent::kPressed, true},
                                   {"disabled", VComponent::kEnabled, false}};
constexpr State kEntryStates[] = {kNormal, {"disabled", VComponent::kEnabled, false}};

class ReadableScreensOnDemoDataTest : public demodatatest::ShellDriver {
protected:
    void TearDown() override
    {
        ShellDriver::TearDown();
        platform::SetHardwareDevice(platform::HardwareDevice::Automatic);
    }

    static bool IsNewCampaignOpenOnSetup()
    {
        const auto* setup =
            dynamic_cast<const SinglePlayerSetup*>(gGameApp.mScreenManager->GetScreen(kSinglePlayerSetup));
        return setup != nullptr && setup->IsNewCampaignOpen();
    }

    // Every text-drawing widget under the screen, in drawing order.
    static void Collect(VComponent* widget, const std::string& path, std::vector<VComponent*> hidden,
                        std::vector<VComponent*> chain, bool inPopUp, std::vector<Text>& texts)
    {
        if (!widget->TestAttributes(VComponent::kVisible))
            hidden.push_back(widget);
        chain.push_back(widget);
        const std::string here = path + "/" + widget->GetName().GetText();
        Text text;
        text.widget = widget;
        text.button = dynamic_cast<VButton*>(widget);
        text.label = dynamic_cast<VStaticText*>(widget);
        text.entry = dynamic_cast<VTextComponent*>(widget);
        text.font = text.button != nullptr  ? text.button->GetFont()
                    : text.label != nullptr ? text.label->GetFont()
                    : text.entry != nullptr ? text.entry->GetFont()
                                            : nullptr;
        // What the toolkit's own widgets show when the game fills them in; a face button shows its
        // picture, and the game's own widget classes draw what they hold.
        const std::string className = widget->GetClassName().GetText();
        const bool filled = className == "VButton" ? widget->GetSurface() == nullptr
                                                   : className == "VStaticText" || className == "VTextComponent";
        // A widget lower than a line of its font shows no text: the damage bars, the labels that
        // only carry a text for the game.
        if (text.font != nullptr && (text.button == nullptr || (text.button->GetStyle() & VButton::kEmpty) == 0) &&
            (text.entry == nullptr || (text.entry->GetStyle() & VTextComponent::kHtml) == 0) &&
            widget->GetHeight() >= text.font->GetCellHeight() && (filled || !text.Get().empty())) {
            text.hidden = hidden;
            text.chain = chain;
            text.inPopUpList = inPopUp;
            text.path = here;
            if (text.button != nullptr && (text.button->GetStyle() & VButton::kToggle) != 0)
                text.second = text.button->GetText2().GetText() != nullptr ? text.button->GetText2().GetText() : "";
            texts.push_back(text);
        }
        auto* container = dynamic_cast<VContainer*>(widget);
        if (container == nullptr)
            return;
        for (int i = 0; i < container->GetChildCount(); ++i)
            if (VComponent* child = container->GetChild(i))
                // A drop-down's list opens over the widgets under it.
                Collect(child, here, hidden, chain,
                        inPopUp || (dynamic_cast<VDropDownListBox*>(widget) != nullptr &&
                                    dynamic_cast<VContainer*>(child) != nullptr),
                        texts);
    }

    // A text that fits the widget, for one the game fills in at run time.
    static std::string Sample(const Text& text)
    {
        std::string sample = "Sample 1234";
        const int room = text.widget->GetWidth() - 4;
        while (sample.size() > 1 && text.font->GetStringWidth(sample.c_str()) > room)
            sample.pop_back();
        return sample;
    }

    static RECT Area(const VComponent* widget)
    {
        return RECT{widget->GetX(), widget->GetY(), widget->GetX() + widget->GetWidth(),
                    widget->GetY() + widget->GetHeight()};
    }

    static bool Stacked(const VComponent* one, const VComponent* other)
    {
        return one != other && one->GetX() == other->GetX() && one->GetY() == other->GetY() &&
               one->GetWidth() == other->GetWidth() && one->GetHeight() == other->GetHeight();
    }

    // The shown widgets stacked in the place of a widget of the text's chain: the screen shows one
    // of them at a time.
    static std::vector<VComponent*> ShownAlternatives(const Text& text)
    {
        std::vector<VComponent*> alternatives;
        for (size_t i = 1; i < text.chain.size(); ++i) {
            const VContainer* parent = text.chain[i]->GetParent();
            for (int k = 0; parent != nullptr && k < parent->GetChildCount(); ++k) {
                VComponent* sibling = parent->GetChild(k);
                if (sibling != nullptr && Stacked(sibling, text.chain[i]) &&
                    sibling->TestAttributes(VComponent::kVisible))
                    alternatives.push_back(sibling);
            }
        }
        return alternatives;
    }

    // Readability of each text of the screen in each of its states, and the ink of each in its
    // normal state, for the overlap check.
    void ReadScreen(VComponent* screen, const std::string& name, int width, int height)
    {
        std::vector<Text> texts;
        Collect(screen, "", {}, {}, false, texts);
        Surface base(width, height), work(width, height);
        ASSERT_TRUE(base.IsLoaded());
        std::vector<RECT> inks(texts.size(), RECT{0, 0, 0, 0});
        // What is under each text: the screen drawn without its texts, again for each set of
        // widgets shown with it.
        std::vector<std::string> owns;
        for (const Text& text : texts) {
            owns.push_back(text.Get());
            text.Set("");
        }
        std::vector<VComponent*> drawnWith{nullptr};
        for (size_t t = 0; t < texts.size(); ++t) {
            const Text& text = texts[t];
            SCOPED_TRACE(name + text.path);
            const std::string& own = owns[t];
            const std::string shown = own.empty() ? Sample(text) : own;
            const std::vector<VComponent*> alternatives = ShownAlternatives(text);
            for (VComponent* widget : alternatives)
                widget->SetAttributes(VComponent::kVisible, false);
            for (VComponent* widget : text.hidden)
                widget->SetAttributes(VComponent::kVisible, true);
            screen->SetAttributes(VComponent::kVisible, true);
            const uint32_t attributes = text.widget->GetAttributes();
            const int32_t state = text.widget->GetState();
            std::vector<VComponent*> with = alternatives;
            with.insert(with.end(), text.hidden.begin(), text.hidden.end());
            if (with != drawnWith) {
                ASSERT_TRUE(base.Fill(nullptr, 0));
                screen->Draw(&base);
                drawnWith = with;
            }
            // The widget and what a text running out of it would reach.
            const RECT near{text.widget->GetX() - 64, text.widget->GetY() - 8,
                            text.widget->GetX() + text.widget->GetWidth() + 64,
                            text.widget->GetY() + text.widget->GetHeight() + 8};
            const auto* states = text.button != nullptr  ? kButtonStates
                                 : text.entry != nullptr ? kEntryStates
                                                         : &kNormal;
            const size_t count = text.button != nullptr  ? std::size(kButtonStates)
                                 : text.entry != nullptr ? std::size(kEntryStates)
                                                         : 1;
            for (size_t s = 0; s < count; ++s) {
                if (states[s].bit != 0)
                    text.widget->SetAttributes(states[s].bit, states[s].on);
                auto drawn = [&](const std::string& words) {
                    text.Set(words);
                    RECT part = sr::Clip(near, width, height);
                    EXPECT_TRUE(base.BlitFastClip(&work, part.left, part.top, &part));
                    text.widget->Draw(&work);
                    return sr::Take(work, near);
                };
                // A toggle on or disabled shows its second words.
                const bool on = std::string(states[s].name) == "pressed" || std::string(states[s].name) == "disabled";
                const std::string words = on && !text.second.empty() ? text.second : shown;
                const sr::Picture without = drawn("");
                const sr::Reading reading = sr::ReadText(without, drawn(words));
                EXPECT_TRUE(reading.Readable()) << states[s].name << " \"" << words << "\": " << reading.Describe();
                if (s == 0)
                    inks[t] = reading.box;
                text.widget->SetAttributes(attributes, true);
                text.widget->SetAttributes(~attributes, false);
                text.widget->SetState(state);
            }
            text.Set("");
            screen->SetAttributes(VComponent::kVisible, false);
            for (VComponent* widget : text.hidden)
                widget->SetAttributes(VComponent::kVisible, false);
            for (VComponent* widget : alternatives)
                widget->SetAttributes(VComponent::kVisible, true);
        }
        for (size_t t = 0; t < texts.size(); ++t) {
            texts[t].Set(owns[t]);
            if (!texts[t].second.empty())
                texts[t].button->SetText2(texts[t].second.c_str());
        }
        // Texts shown together: one's hidden widgets are all among the other's, neither is in a
        // drop-down's list, and they are not alternatives, stacked in the same place for the screen
        // to show one of them. Two texts a pixel apart run into one.
        auto alternatives = [](const Text& a, const Text& b) {
            size_t k = 0;
            while (k < a.chain.size() && k < b.chain.size() && a.chain[k] == b.chain[k])
                ++k;
            if (k >= a.chain.size() || k >= b.chain.size())
                return false;
            return Stacked(a.chain[k], b.chain[k]);
        };
        auto spaced = [](RECT box) {
            if (box.right > box.left)
                box.left -= 1, box.right += 1;
            return box;
        };
        auto within = [](const std::vector<VComponent*>& few, const std::vector<VComponent*>& many) {
            return std::all_of(few.begin(), few.end(), [&many](VComponent* widget) {
                return std::find(many.begin(), many.end(), widget) != many.end();
            });
        };
        for (size_t a = 0; a < texts.size(); ++a)
            for (size_t b = a + 1; b < texts.size(); ++b) {
                if (texts[a].inPopUpList || texts[b].inPopUpList)
                    continue;
                if (!within(texts[a].hidden, texts[b].hidden) && !within(texts[b].hidden, texts[a].hidden))
                    continue;
                if (alternatives(texts[a], texts[b]))
                    continue;
                EXPECT_FALSE(sr::Intersect(spaced(inks[a]), spaced(inks[b])))
                    << name << ": " << texts[a].path << " overlaps " << texts[b].path;
                // Nor does one text run into the other's widget.
                EXPECT_FALSE(sr::Intersect(inks[a], Area(texts[b].widget)))
                    << name << ": " << texts[a].path << " runs into " << texts[b].path;
                EXPECT_FALSE(sr::Intersect(inks[b], Area(texts[a].widget)))
                    << name << ": " << texts[b].path << " runs into " << texts[a].path;
            }
    }
};

TEST_F(ReadableScreensOnDemoDataTest, EveryTextOfEveryScreenStandsOutAndNoTwoTextsOfAScreenOverlap)
{
    StartOnSet("window");
    UIManager* ui = gGameApp.mDisplay->GetUIManager();
    ASSERT_NE(ui, nullptr);
    // Each widget draws whenever it is asked to, not only where the screen changed.
    ui->SetFullRedraw(true);
    auto readAll = [&](const std::string& file) {
        VContainer* root = ui->GetRoot();
        ASSERT_NE(root, nullptr);
        const int width = std::clamp(root->GetX() + root->GetWidth(), 640, 2048);
        const int height = std::clamp(root->GetY() + root->GetHeight(), 480, 2048);
        for (int i = 0; i < root->GetChildCount(); ++i)
            if (VComponent* screen = root->GetChild(i)) {
                const bool shown = screen->TestAttributes(VComponent::kVisible);
                ReadScreen(screen, file + ":" + screen->GetName().GetText(), width, height);
                screen->SetAttributes(VComponent::kVisible, shown);
            }
    };
    readAll("shell");
    // The two battle interfaces and the loading screen, each read the way the game reads it.
    ASSERT_NE(gGameApp.mResourceList, nullptr);
    for (int file = 1; file <= 3; ++file) {
        const std::string path = gGameApp.mResourceList->GetPath(file).GetText();
        ASSERT_TRUE(ui->LoadScreenDescription(path.c_str()));
        readAll(path.substr(path.find_last_of("/\\") + 1));
    }
}

// Every briefing screen's text of both campaigns' missions, wrapped into the screen's own box as the
// screen wraps it, shows whole: no line falls below the box's last row, which no slider scrolls to.
TEST_F(ReadableScreensOnDemoDataTest, EveryMissionsBriefingTextsShowWholeInTheirBoxes)
{
    StartOnSet("window");
    struct Box {
        int screen;
        String (Scenario::*text)() const;
    };
    const Box boxes[] = {{kMissionBrief, &Scenario::GetMissionBriefText},
                         {kForceConfig, &Scenario::GetForceConfigText},
                         {kForcePlacement, &Scenario::GetForcePlacementText}};
    for (const char* list : {"Scenarios/Demous.mis", "Scenarios/Demochina.mis"}) {
        std::ifstream in(mFolder / list, std::ios::binary);
        std::vector<Scenario> scenarios;
        ASSERT_TRUE(Campaign::ParseScenarioList(in, list, &scenarios)) << list;
        ASSERT_FALSE(scenarios.empty()) << list;
        for (const Scenario& scenario : scenarios)
            for (const Box& box : boxes) {
                auto* spoken = dynamic_cast<VTextBtnBox*>(On(box.screen, "SpokenText"));
                ASSERT_NE(spoken, nullptr) << box.screen;
                const String text = (scenario.*box.text)();
                spoken->SetWrappedText(text.GetText());
                EXPECT_LE(spoken->GetEntryCount(), spoken->GetButtonCount())
                    << list << " " << scenario.GetMissionFileName().GetText() << " on screen " << box.screen << ": "
                    << text.GetText();
            }
    }
}

// The visible surface's part under a widget, and its readings against the widget's own fill.
sr::Reading ReadOnScreen(const VComponent* widget)
{
    const RECT part{widget->GetX(), widget->GetY(), widget->GetX() + widget->GetWidth(),
                    widget->GetY() + widget->GetHeight()};
    const sr::Picture shown = sr::Take(platform::GetPrimarySurface(), part);
    if (shown.pixels.empty())
        return sr::Reading{};
    return sr::ReadText(sr::Plain(shown, shown.At(part.left + 1, part.top + 1)), shown);
}

TEST_F(ReadableScreensOnDemoDataTest, TheShellsConfirmationBoxCaptionsBothOfItsButtons)
{
    StartOnSet("window software");
    StartCampaign("Asked");
    Click(On(kMissionBrief, "ReturnToMM"));
    ASSERT_EQ(Current(), kMainMenu);
    Click(On(kMainMenu, "SinglePlayer"));
    ASSERT_EQ(Current(), kSinglePlayerSetup);
    auto* campaigns = dynamic_cast<VContainer*>(On(kSinglePlayerSetup, "AvailCamps"));
    ASSERT_NE(campaigns, nullptr);
    Click(campaigns->FindOptionalChild("TextBtn1"));
    // The question before a campaign is deleted, the same two-button box that asks before a save
    // is loaded.
    Click(On(kSinglePlayerSetup, "Delete Campaign"));
    UIManager* ui = gGameApp.mDisplay->GetUIManager();
    auto* box = dynamic_cast<VContainer*>(ui->GetDialog(0));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->IsVisible());
    Frame();
    for (const char* name : {"OkBtn", "CancelBtn"}) {
        SCOPED_TRACE(name);
        VComponent* button = box->FindOptionalChild(name);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->IsVisible());
        const sr::Reading caption = ReadOnScreen(button);
        EXPECT_TRUE(caption.Readable()) << caption.Describe();
    }
    Click(box->FindOptionalChild("CancelBtn"));
    EXPECT_FALSE(box->IsVisible());
}

TEST_F(ReadableScreensOnDemoDataTest, ALongCampaignNameStaysInItsFieldWithTheCaretInView)
{
    StartOnSet("window software");
    OpenNewCampaign();
    ASSERT_FALSE(HasFatalFailure());
    VComponent* entry = On(kSinglePlayerSetup, "CampNameEntry");
    ASSERT_NE(entry, nullptr);
    Frame();
    const RECT screen{0, 0, 640, 480};
    const sr::Picture before = sr::Take(platform::GetPrimarySurface(), screen);
    Type("A campaign whose name is much longer than its entry field is wide");
    Frame();
    const sr::Picture after = sr::Take(platform::GetPrimarySurface(), screen);
    const RECT field{entry->GetX(), entry->GetY(), entry->GetX() + entry->GetWidth(),
                     entry->GetY() + entry->GetHeight()};
    // Everything the typing changed is inside the field and can be read there, the caret at the
    // end of the shown text included.
    const sr::Reading typed = sr::ReadText(before, after);
    EXPECT_TRUE(typed.Readable()) << typed.Describe();
    EXPECT_GE(typed.box.left, field.left) << typed.Describe();
    EXPECT_GE(typed.box.top, field.top) << typed.Describe();
    EXPECT_LE(typed.box.right, field.right) << typed.Describe();
    EXPECT_LE(typed.box.bottom, field.bottom) << typed.Describe();
}

// What stands in the way of a new campaign is said in the shell's box, whole (a long path over
// several rows) and readable on the screen, in each display mode: a refused name, a file in the
// campaign's place, no name at all (nothing typed, or only dots, which the field takes out again).
// Return answers the box and gives the name field its keys back, to mend the name; a name then
// makes the campaign.
TEST_F(ReadableScreensOnDemoDataTest, ANewCampaignTheDiskRefusesIsSaidWholeInTheShellsBox)
{
    for (const demodatatest::WindowMode& mode : demodatatest::kWindowModes) {
        SCOPED_TRACE(mode.label);
        if (!demodatatest::UseDevice(mode.device))
            continue;
        StartOnSet(mode.commandLine);
        const std::filesystem::path taken = CampaignFolder("Charlie");
        std::filesystem::create_directories(taken.parent_path());
        std::ofstream(taken) << "mine";
        OpenNewCampaign();
        ASSERT_FALSE(HasFatalFailure());
        auto* entry = dynamic_cast<VTextComponent*>(On(kSinglePlayerSetup, "CampNameEntry"));
        ASSERT_NE(entry, nullptr);
        UIManager* ui = gGameApp.mDisplay->GetUIManager();
        auto* box = dynamic_cast<VContainer*>(ui->GetDialog(0));
        ASSERT_NE(box, nullptr);
        const struct {
            const char* name;
            const char* label;
            std::string said;
        } cases[] = {
            {"Bravo ", "Name", SinglePlayerSetup::RefusedNameText()},
            {"Charlie", "File", SinglePlayerSetup::NameTakenText("Charlie", taken.c_str())},
            {"", "NoName", "A campaign needs a name. Type one, then OK."},
            {"..", "Dots", "A campaign needs a name. Type one, then OK."},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.label);
            Click(entry);
            Type(c.name);
            Click(On(kSinglePlayerSetup, "Ok"));
            ASSERT_TRUE(box->IsVisible());
            EXPECT_TRUE(IsNewCampaignOpenOnSetup());
            Frame();
            KeepPicture(std::string("CampaignRefused-") + c.label + "-" + mode.label);
            // Every row of the box that holds words, read off the screen.
            auto* rows = dynamic_cast<VContainer*>(box->FindOptionalChild("DialogText"));
            ASSERT_NE(rows, nullptr);
            std::string shown;
            for (int i = 0; i < rows->GetChildCount(); ++i) {
                auto* row = dynamic_cast<VButton*>(rows->GetChild(i));
                const std::string words =
                    row != nullptr && row->GetText().GetText() != nullptr ? row->GetText().GetText() : "";
                if (words.empty())
                    continue;
                const sr::Reading read = ReadOnScreen(row);
                EXPECT_TRUE(read.Readable()) << words << ": " << read.Describe();
                shown += words;
            }
            std::string whole = c.said;
            whole.erase(std::remove(whole.begin(), whole.end(), ' '), whole.end());
            shown.erase(std::remove(shown.begin(), shown.end(), ' '), shown.end());
            EXPECT_EQ(shown, whole);
            Type("\r");
            EXPECT_FALSE(box->IsVisible());
            EXPECT_EQ(ui->GetSlot(WidgetManager::kSlotFocus), entry);
            Type(std::string(entry->GetText().Length(), '\b'));
            EXPECT_EQ(entry->GetText().Length(), 0);
        }
        // The saved-games folder stays from mode to mode.
        Type(std::string("Delta ") + mode.label);
        Click(On(kSinglePlayerSetup, "Ok"));
        EXPECT_EQ(Current(), kMissionBrief) << LogTail();
        ResetWorld();
        gRenderer.Release();
    }
}

// Options that cannot be saved when they are left (a fog switched, then Esc) are said in the
// shell's box with what stood in the way and why, read off the screen, in each display mode: a
// folder where the new settings file is written first, a full disk, a folder at the settings file's
// own name. Debug.txt says the same when the options are left and again at the exit.
TEST_F(ReadableScreensOnDemoDataTest, OptionsThatCannotBeSavedAreSaidWithTheFileInTheWayAndWhy)
{
    namespace fs = std::filesystem;
    const char* const obstacles[] = {"temporary folder", "full disk", "folder"};
    int i = 0;
    for (const demodatatest::WindowMode& mode : demodatatest::kWindowModes) {
        const std::string obstacle = obstacles[i++];
        SCOPED_TRACE(std::string(mode.label) + ", " + obstacle);
        if (!demodatatest::UseDevice(mode.device))
            continue;
        StartOnSet(mode.commandLine);
        const fs::path file = platform::HostPath(gGameApp.mSettings->mFileName.GetText());
        fs::path inTheWay = file;
        std::string reason = "Is a directory";
        if (obstacle == "temporary folder") {
            inTheWay += ".tmp";
            fs::create_directories(inTheWay);
        } else if (obstacle == "folder") {
            fs::remove(file);
            fs::create_directories(file / "kept");
        } else {
            reason = "No space left on device";
        }
        PlayerClick(On(kMainMenu, "GameOptions"));
        ASSERT_EQ(Current(), kGameOptions);
        PlayerClick(On(kGameOptions, "Fog"));
        if (obstacle == "full disk")
            platform::InjectFailure("MoveFileExA", HRESULT(ENOSPC));
        mLog.clear();
        KeyWithCharacter(VK_ESCAPE, 27);
        platform::ClearInjectedFailures();
        ASSERT_EQ(Current(), kMainMenu);
        UIManager* ui = gGameApp.mDisplay->GetUIManager();
        auto* box = dynamic_cast<VContainer*>(ui->GetDialog(0));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->IsVisible()) << "the lost options are not said";
        PointAt(1, gGameApp.GetScreenHeight() - 2);
        Wait(kLookFrames);
        KeepPicture(std::string("OptionsNotSaved-") + mode.label);
        // Every row of the box that holds words, read off the screen.
        auto* rows = dynamic_cast<VContainer*>(box->FindOptionalChild("DialogText"));
        ASSERT_NE(rows, nullptr);
        std::string shown;
        for (int r = 0; r < rows->GetChildCount(); ++r) {
            auto* row = dynamic_cast<VButton*>(rows->GetChild(r));
            const std::string words = row != nullptr ? demodatatest::TextOf(row->GetText()) : "";
            if (words.empty())
                continue;
            const sr::Reading read = ReadOnScreen(row);
            EXPECT_TRUE(read.Readable()) << words << ": " << read.Describe();
            shown += words;
        }
        std::string whole =
            "The options could not be saved: " + inTheWay.string() + " cannot be written (" + reason + ").";
        whole.erase(std::remove(whole.begin(), whole.end(), ' '), whole.end());
        shown.erase(std::remove(shown.begin(), shown.end(), ' '), shown.end());
        EXPECT_EQ(shown, whole);
        const auto saidInTheLog = [this, &inTheWay, &reason] {
            return std::count_if(mLog.begin(), mLog.end(), [&](const std::string& line) {
                return line == "GameSettings: cannot write " + platform::Escaped(inTheWay.string()) + " (" + reason +
                                   "): the settings are not saved\n";
            });
        };
        EXPECT_EQ(saidInTheLog(), 1);
        PlayerClick(InDialog(0, "OkBtn2"));
        EXPECT_FALSE(box->IsVisible());
        // The exit saves once more, and says so again where it cannot.
        if (obstacle == "full disk")
            platform::InjectFailure("MoveFileExA", HRESULT(ENOSPC));
        gGameApp.Shutdown();
        EXPECT_EQ(saidInTheLog(), 2);
        ResetWorld();
        gRenderer.Release();
        std::error_code ignored;
        fs::remove_all(inTheWay, ignored);
        fs::remove_all(file, ignored);
    }
}

} // namespace
