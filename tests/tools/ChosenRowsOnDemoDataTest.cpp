// The row a player chooses in a list stays shown as chosen once the click is over and the pointer
// has gone, and the list gives it as its choice: the campaign and mission lists of the single
// player screen, the host's mission list and seat lists, and every other list of the demo set's
// screens, whose rows latch for it. Lists that only show lines of text keep plain rows, which a
// click does not mark. A list holding more than its rows scrolls, with its chosen entry in view; a
// row that shows nothing chooses nothing; a press outside an open drop-down list closes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/GameSettings.h"
#include "core/ResourceFileList.h"
#include "net/NetHost.h"
#include "net/NetResolver.h"
#include "platform/Sockets.h"
#include "screens/GameSetupScreen.h"
#include "screens/MPSetupForces.h"
#include "screens/MPSetupOptions.h"
#include "screens/MultiplayerClient.h"
#include "screens/UnitCategoryList.h"
#include "session/Campaign.h"
#include "session/RulesEngine.h"
#include "tests/support/ScreenReading.h"
#include "tests/tools/ShellDriver.h"
#include "ui/VButton.h"
#include "ui/VDropDownListBox.h"
#include "ui/VSlider.h"
#include "ui/VTextBtnBox.h"

namespace chosenrows {

namespace sr = screenreading;

// The lists that only show lines of text (quotes, briefings, objectives, descriptions, messages):
// nothing is chosen in them.
const std::set<std::string> kTextLists = {"QuoteText",   "ObjectiveText",        "DialogText",
                                          "SpokenText",  "GameTypeName",         "ClientGameTypeText",
                                          "GameTypeBox", "CommanderDescription", "VehicleDescriptionText"};

using demodatatest::TextOf;

// Every list under a widget, with its path.
void CollectLists(VComponent* widget, const std::string& path, std::vector<std::pair<std::string, VTextBtnBox*>>& lists)
{
    const std::string here = path + "/" + TextOf(widget->GetName());
    if (auto* list = dynamic_cast<VTextBtnBox*>(widget))
        lists.emplace_back(here, list);
    if (auto* container = dynamic_cast<VContainer*>(widget))
        for (int i = 0; i < container->GetChildCount(); ++i)
            if (VComponent* child = container->GetChild(i))
                CollectLists(child, here, lists);
}

// Each list of every screen file of the set, with its path: the shell's as started, then each
// battle interface's, loaded in turn (each load replaces the screens, and with them the lists).
void ForEveryListOfTheScreenFiles(const std::function<void(const std::string& path, VTextBtnBox* list)>& check)
{
    UIManager* ui = gGameApp.mDisplay->GetUIManager();
    const auto checkAll = [&](const std::string& file) {
        std::vector<std::pair<std::string, VTextBtnBox*>> lists;
        CollectLists(ui->GetRoot(), file + ":", lists);
        for (const auto& [path, list] : lists)
            check(path, list);
    };
    checkAll("shell");
    for (int file = 1; file <= 3; ++file) {
        const std::string path = TextOf(gGameApp.mResourceList->GetPath(file));
        if (path.find("interface_") == std::string::npos)
            continue;
        ASSERT_TRUE(ui->LoadScreenDescription(path.c_str())) << path;
        checkAll(path.substr(path.find_last_of("/\\") + 1));
    }
}

// The names of the campaigns a player makes.
const char* const kCampaignNames[] = {"Alpha", "Bravo", "Charlie", "Delta",  "Echo", "Foxtrot",
                                      "Golf",  "Hotel", "India",   "Juliet", "Kilo", "Lima"};

class ChosenRowsOnDemoDataTest : public demodatatest::ShellDriver {
protected:
    // A player's click on the widget, then the pointer taken away to a corner of the screen where
    // nothing is, a look.
    static void ClickAndLookAway(const VComponent* widget)
    {
        ASSERT_NO_FATAL_FAILURE(PlayerClick(widget));
        PointAt(1, gGameApp.GetScreenHeight() - 2);
        Wait(kLookFrames);
    }

    // The row's face on the screen, in the colour of the chosen row or of the others.
    static void ExpectShownChosen(const VButton* row, bool chosen)
    {
        ASSERT_NE(row, nullptr);
        SCOPED_TRACE(TextOf(row->GetText()));
        const RECT area =
            OnScreen({row->GetX(), row->GetY(), row->GetX() + row->GetWidth(), row->GetY() + row->GetHeight()});
        const sr::Picture shown = sr::Take(platform::GetPrimarySurface(), area);
        ASSERT_EQ(shown.pixels.size(), size_t(row->GetWidth()) * size_t(row->GetHeight()));
        const sr::Rgb face = sr::OfWidgetColour(chosen ? row->GetPressedColor() : row->GetBackgroundColor());
        for (const POINT& corner : {POINT{area.left + 1, area.top + 1}, POINT{area.right - 2, area.bottom - 2}})
            EXPECT_TRUE(sr::Near(shown.At(corner.x, corner.y), face))
                << (chosen ? "not shown chosen" : "shown chosen") << " at " << corner.x << "," << corner.y;
    }

    // A list after a click on its row: that row the list's choice and shown chosen, no other.
    static void ExpectChosen(const VTextBtnBox* list, int row)
    {
        ASSERT_NE(list, nullptr);
        const auto* button = dynamic_cast<const VButton*>(list->GetChild(row));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(list->GetSelectedIndex(), row);
        EXPECT_EQ(TextOf(list->GetSelectedText()), TextOf(button->GetText()));
        for (int other = 0; other < list->GetButtonCount(); ++other)
            if (const auto* shown = dynamic_cast<const VButton*>(list->GetChild(other));
                shown != nullptr && TextOf(shown->GetText()) != "")
                ExpectShownChosen(shown, other == row);
    }

    static VButton* Row(const VTextBtnBox* list, int row)
    {
        return list != nullptr ? dynamic_cast<VButton*>(list->GetChild(row)) : nullptr;
    }

    // A list's entry chosen and in view: its row the list's choice and shown chosen in the picture.
    static void ExpectChosenInView(const VTextBtnBox* list, int entry)
    {
        ASSERT_NE(list, nullptr);
        SCOPED_TRACE(TextOf(list->GetEntry(entry)));
        EXPECT_EQ(list->GetSelectedEntry(), entry);
        const int row = entry - list->GetTop();
        ASSERT_GE(row, 0) << "scrolled out of view above";
        ASSERT_LT(row, list->GetButtonCount()) << "scrolled out of view below";
        EXPECT_EQ(TextOf(list->GetButtonText(row)), TextOf(list->GetEntry(entry)));
        ExpectChosen(list, row);
    }

    // The campaign the screen shows (its side and missions): the rules' campaign.
    static std::string ShownCampaign()
    {
        const Campaign* campaign = gGameApp.mBattle.mRulesEngine->GetCampaign();
        return campaign != nullptr ? TextOf(campaign->GetName()) : "";
    }

    // The slider's arrow clicked until the list's first row shows the entry, or until it moves no
    // more; the first row's entry then.
    static int ScrollWithArrow(const VTextBtnBox* list, bool down, int until)
    {
        VSlider* slider = list->GetSlider();
        EXPECT_NE(slider, nullptr);
        if (slider == nullptr)
            return list->GetTop();
        for (int i = 0; i < 100 && list->GetTop() != until; ++i) {
            const int before = list->GetTop();
            PlayerClick(down ? static_cast<VComponent*>(slider->GetNext()) : slider->GetPrevious());
            if (list->GetTop() == before)
                break;
        }
        return list->GetTop();
    }

    // A player's campaigns in the saved-games folder: the first made with New campaign (its first
    // briefing left for the main menu), the others copies of its folder under their own names.
    void MakeCampaigns(const std::vector<std::string>& names)
    {
        namespace fs = std::filesystem;
        // Those of an earlier start in the same folder go first.
        for (const char* name : kCampaignNames)
            fs::remove_all(CampaignFolder(name));
        StartCampaign(names[0]);
        ASSERT_FALSE(HasFatalFailure());
        Click(On(kMissionBrief, "ReturnToMM"));
        ASSERT_EQ(Current(), kMainMenu);
        for (size_t i = 1; i < names.size(); ++i)
            fs::copy(CampaignFolder(names[0]), CampaignFolder(names[i]), fs::copy_options::recursive);
    }

    // The host's set-up of a new network game, on any free ports.
    static void OpenHostSetUp()
    {
        // Any free ports, not the set's own: another game on the machine may hold those just now.
        gGameApp.mSettings->mJoinPort = 0;
        gGameApp.mSettings->mAnnouncePort = 0;
        gGameApp.mSettings->mInfoPort = 0;
        Click(On(kMainMenu, "MultiPlayer"));
        Click(On(ScreenManager::kMultiplayerSetup, "CreateGame"));
        ASSERT_EQ(Current(), MPSetupOptions::kScreenId);
        Frame();
    }

    // Each player drop-down of a set-up screen opened by its arrow, then a press elsewhere: the
    // list is closed. `elsewhere` names a widget of the screen, at any depth.
    static void ExpectPlayerListsCloseOnAPressOn(int screen, const char* elsewhere)
    {
        SCOPED_TRACE(elsewhere);
        auto* setup = dynamic_cast<GameSetupScreen*>(gGameApp.mScreenManager->GetScreen(screen));
        ASSERT_NE(setup, nullptr);
        const VComponent* target = On(screen, elsewhere);
        ASSERT_NE(target, nullptr);
        int opened = 0;
        for (int slot = 1; slot <= GameSetupScreen::kSlots; ++slot) {
            VDropDownListBox* list = setup->GetPlayerDropDown(slot);
            ASSERT_NE(list, nullptr);
            if (!list->TestAttributes(VComponent::kEnabled))
                continue;
            SCOPED_TRACE(TextOf(list->GetName()));
            ClickAndLookAway(list->GetArrow());
            ASSERT_TRUE(list->IsOpen());
            ++opened;
            ClickAndLookAway(target);
            EXPECT_FALSE(list->IsOpen());
            EXPECT_FALSE(list->GetBox()->IsVisible());
        }
        EXPECT_GT(opened, 0) << "no player list could be opened";
    }
};

// The rule over every screen file of the set: the rows of a list to choose from latch, so that a
// click leaves its row pressed (a plain row lets go with the button, and the pointer leaving it
// would too); the rows of a list of text do not.
TEST_F(ChosenRowsOnDemoDataTest, EveryListToChooseFromHasRowsThatLatch)
{
    StartOnSet("window");
    std::set<std::string> textLists;
    int choiceLists = 0;
    ForEveryListOfTheScreenFiles([&](const std::string& path, VTextBtnBox* list) {
        SCOPED_TRACE(path);
        const std::string name = TextOf(list->GetName());
        const bool text = kTextLists.count(name) != 0;
        if (text)
            textLists.insert(name);
        else
            ++choiceLists;
        ASSERT_GT(list->GetButtonCount(), 0);
        for (int row = 0; row < list->GetButtonCount(); ++row) {
            const VButton* button = Row(list, row);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ((button->GetStyle() & VButton::kToggle) != 0, !text) << TextOf(button->GetName());
            EXPECT_EQ(button->GetStyle() & VButton::kRadio, 0u) << "a second click would let the row go";
        }
    });
    EXPECT_EQ(textLists, kTextLists) << "a text list of the table is in no screen file";
    EXPECT_GE(choiceLists, 20);
}

// The rule over every screen file of the set: a list to choose from that the game fills with more
// entries than it may have rows scrolls (it has a slider); every other holds as many as the game
// ever puts in it. A list of the table that no file holds fails too.
TEST_F(ChosenRowsOnDemoDataTest, EveryListToChooseFromShowsAllItCanHold)
{
    // The lists a slider scrolls, by the list or its drop-down: those filled from outside the game's
    // own tables, which hold any number of entries: campaigns and missions on the disk, servers
    // found, saved missions, the machine's own addresses. A list of the table below says the most
    // the game ever puts in it, by the game's own constant; a list filled from outside belongs here.
    const std::set<std::string> kScrolled = {"AvailCamps",   "CurrMission", "AvailableGamesList",
                                             "ScenarioList", "MapBox",      "HostAddressDD"};
    // The others, by the list or its drop-down, with the most entries the game puts in them; -1:
    // the screen file writes every row's text itself.
    const std::vector<std::pair<std::string, int>> kFixed = {
        {"PlayerAss", GameSetupScreen::kPlayerEntries},
        {"PtsSlot", int(GameSetupScreen::kPointsPercentages.size())},
        {"BriefLimitDD", MPSetupOptions::kLimitEntries},
        {"GameLimitDD", MPSetupOptions::kLimitEntries},
        {"RemovePlayerBox", RulesEngine::kPlayerCount},
        {"PlatoonTextContainer", MPSetupForces::kVehicleSlots},
        {"UnitTextContainer", UnitCategoryList::kEntriesPerCategory},
        {"RoeDD", -1},
        {"FormationDD", -1}};
    StartOnSet("window");
    std::set<std::string> seen;
    ForEveryListOfTheScreenFiles([&](const std::string& path, VTextBtnBox* list) {
        const std::string name = TextOf(list->GetName());
        if (kTextLists.count(name) != 0)
            return;
        SCOPED_TRACE(path);
        auto* dropDown = dynamic_cast<VDropDownListBox*>(list->GetParent());
        const std::string owner = dropDown != nullptr ? TextOf(dropDown->GetName()) : name;
        if (kScrolled.count(owner) != 0) {
            seen.insert(owner);
            // A drop-down takes more items than its rows, the slider bringing each into view.
            if (dropDown != nullptr) {
                const int items = list->GetButtonCount() + 4;
                for (int item = 0; item < items; ++item)
                    EXPECT_TRUE(dropDown->AddItem(("Item " + std::to_string(item)).c_str())) << item;
                EXPECT_EQ(dropDown->GetItemCount(), items);
                dropDown->SelectEntry(items - 1);
                EXPECT_EQ(dropDown->GetSelectedIndex(), items - 1);
                EXPECT_EQ(TextOf(dropDown->GetTextArea()->GetText()), "Item " + std::to_string(items - 1));
                dropDown->ClearItems();
            }
            const VSlider* slider = list->GetSlider();
            ASSERT_NE(slider, nullptr) << "holds more than its rows, and cannot scroll";
            EXPECT_TRUE(slider->TestAttributes(VComponent::kVisible));
            EXPECT_NE(slider->GetPrevious(), nullptr);
            EXPECT_NE(slider->GetNext(), nullptr);
            // Beside the rows, inside the list.
            EXPECT_GE(slider->GetX(), Row(list, 0)->GetX() + Row(list, 0)->GetWidth());
            EXPECT_LE(slider->GetX() + slider->GetWidth(), list->GetX() + list->GetWidth());
            return;
        }
        const auto fixed = std::find_if(kFixed.begin(), kFixed.end(), [&](const auto& entry) {
            return path.find("/" + entry.first) != std::string::npos;
        });
        ASSERT_NE(fixed, kFixed.end()) << "a list to choose from of no kind known here";
        seen.insert(fixed->first);
        if (fixed->second < 0)
            EXPECT_EQ(list->CountFilledRows(), list->GetButtonCount()) << "a row the file leaves empty";
        else
            EXPECT_GE(list->GetButtonCount(), fixed->second) << "rows for fewer than the game puts in";
    });
    for (const std::string& name : kScrolled)
        EXPECT_EQ(seen.count(name), 1u) << name << " is in no screen file";
    for (const auto& [name, most] : kFixed)
        EXPECT_EQ(seen.count(name), 1u) << name << " is in no screen file";
}

// Six campaigns, then twelve, in each display mode, more than the four rows of the campaign list:
// the one chosen on showing the screen is in view and shown chosen, and it is the one whose side and
// missions are shown; every campaign is reached with the slider's arrows and chosen with a click;
// the empty rows at the list's end choose nothing; and Delete, with the chosen campaign scrolled out
// of view, brings it back in view before it asks, and Yes removes that campaign's folder alone;
// deleted down to as many as its rows, the list shows them all.
TEST_F(ChosenRowsOnDemoDataTest, EveryCampaignIsReachedAndDeleteRemovesTheOneShownChosen)
{
    namespace fs = std::filesystem;
    for (const demodatatest::WindowMode& mode : demodatatest::kWindowModes) {
        if (!demodatatest::UseDevice(mode.device))
            continue;
        for (const int count : {6, 12}) {
            SCOPED_TRACE(std::string(mode.label) + ", " + std::to_string(count) + " campaigns");
            StartOnSet(mode.commandLine);
            MakeCampaigns(std::vector<std::string>(kCampaignNames, kCampaignNames + count));
            ASSERT_FALSE(HasFatalFailure());
            PlayerClick(On(kMainMenu, "SinglePlayer"));
            ASSERT_EQ(Current(), kSinglePlayerSetup);
            auto* campaigns = dynamic_cast<VTextBtnBox*>(On(kSinglePlayerSetup, "AvailCamps"));
            ASSERT_NE(campaigns, nullptr);
            ASSERT_EQ(campaigns->GetEntryCount(), count);
            const int rows = campaigns->GetButtonCount();
            ASSERT_LT(rows, count);
            PointAt(1, gGameApp.GetScreenHeight() - 2);
            Wait(kLookFrames);

            // Shown: the last listed, in view and chosen, is the campaign whose side and missions show.
            ExpectChosenInView(campaigns, count - 1);
            EXPECT_EQ(ShownCampaign(), TextOf(campaigns->GetEntry(count - 1)));
            KeepPicture("ChosenRows-" + std::to_string(count) + "-campaigns-" + mode.label);

            // Up to the first with the arrow, then every one down the list, each clicked.
            ASSERT_EQ(ScrollWithArrow(campaigns, false, 0), 0);
            for (int entry = 0; entry < count; ++entry) {
                if (entry >= campaigns->GetTop() + rows)
                    ScrollWithArrow(campaigns, true, entry - rows + 1);
                ASSERT_LT(entry - campaigns->GetTop(), rows);
                ClickAndLookAway(Row(campaigns, entry - campaigns->GetTop()));
                ExpectChosenInView(campaigns, entry);
                EXPECT_EQ(ShownCampaign(), TextOf(campaigns->GetEntry(entry)));
            }

            // At the list's end its last rows are empty: a click there leaves the last one chosen.
            ScrollWithArrow(campaigns, true, count);
            const int empty = rows - 1;
            ASSERT_EQ(TextOf(campaigns->GetButtonText(empty)), "") << "no empty row at the list's end";
            ClickAndLookAway(Row(campaigns, empty));
            ExpectChosenInView(campaigns, count - 1);
            EXPECT_EQ(ShownCampaign(), TextOf(campaigns->GetEntry(count - 1)));
            KeepPicture("ChosenRows-" + std::to_string(count) + "-end-" + mode.label);

            // The third chosen, then scrolled out of view; Delete shows it chosen again, Yes deletes it.
            const int doomed = 2;
            const std::string name = TextOf(campaigns->GetEntry(doomed));
            ScrollWithArrow(campaigns, false, doomed);
            ClickAndLookAway(Row(campaigns, doomed - campaigns->GetTop()));
            ExpectChosenInView(campaigns, doomed);
            ScrollWithArrow(campaigns, true, count);
            ASSERT_GT(campaigns->GetTop(), doomed) << "still in view";
            PlayerClick(On(kSinglePlayerSetup, "Delete Campaign"));
            ASSERT_EQ(gGameApp.mInputHandler->mPendingAction, SinglePlayerSetup::kAskDelete);
            ExpectChosenInView(campaigns, doomed);
            EXPECT_EQ(ShownCampaign(), name);
            KeepPicture("ChosenRows-" + std::to_string(count) + "-delete-" + mode.label);
            PlayerClick(InDialog(0, "OkBtn"));
            EXPECT_FALSE(fs::exists(CampaignFolder(name)));
            for (int i = 0; i < count; ++i)
                if (kCampaignNames[i] != name)
                    EXPECT_TRUE(fs::exists(CampaignFolder(kCampaignNames[i]) / "campaign.svc")) << kCampaignNames[i];
            EXPECT_EQ(campaigns->GetEntryCount(), count - 1);
            EXPECT_FALSE(campaigns->ContainsEntry(name.c_str()));
            // The campaign shown after it is again the one shown chosen.
            ExpectChosenInView(campaigns, campaigns->GetSelectedEntry());
            EXPECT_EQ(ShownCampaign(), TextOf(campaigns->GetEntry(campaigns->GetSelectedEntry())));
            // Deleting on, the one shown each time, down to as many as the rows: each one shown.
            for (int left = count - 1; left > rows && campaigns->GetEntryCount() == left; --left) {
                PlayerClick(On(kSinglePlayerSetup, "Delete Campaign"));
                PlayerClick(InDialog(0, "OkBtn"));
            }
            ASSERT_EQ(campaigns->GetEntryCount(), rows);
            EXPECT_EQ(campaigns->GetTop(), 0);
            EXPECT_EQ(campaigns->CountFilledRows(), rows);
            ExpectChosenInView(campaigns, rows - 1);
            KeepPicture("ChosenRows-" + std::to_string(count) + "-four-left-" + mode.label);
            ResetWorld();
            gRenderer.Release();
        }
    }
}

// A machine of many addresses, twelve and then thirty, in each display mode: the options' host
// address list offers the default and every one of them, in text order, more than its rows; its
// slider's arrow brings the last into view, a click chooses it, and leaving the options saves it
// as the preferred address.
TEST_F(ChosenRowsOnDemoDataTest, EveryAddressOfTheMachineCanBeChosenInTheHostList)
{
    // The machine's name resolves to its addresses through the test's name resolver, whatever
    // the test's end.
    struct Resolver {
        ~Resolver() { platform::ResetNameResolver(); }
    } resolver;
    for (const demodatatest::WindowMode& mode : demodatatest::kWindowModes) {
        if (!demodatatest::UseDevice(mode.device))
            continue;
        for (const int count : {12, 30}) {
            SCOPED_TRACE(std::string(mode.label) + ", " + std::to_string(count) + " addresses");
            // The settings of the case before, with the address it chose, go.
            std::filesystem::remove(mFolder / "Quendril.ini");
            StartOnSet(mode.commandLine);
            std::vector<std::string> texts;
            std::vector<platform::u_long> addresses;
            for (int i = 1; i <= count; ++i) {
                texts.push_back("10.0.0." + std::to_string(i));
                addresses.push_back(platform::inet_addr(texts.back().c_str()));
            }
            std::sort(texts.begin(), texts.end());
            const std::string machine = "many" + std::to_string(count);
            platform::NameResolver names;
            names.hostName = [machine] { return machine; };
            names.byName = [machine, addresses](const std::string& name) {
                return name == machine ? addresses : std::vector<platform::u_long>();
            };
            platform::SetNameResolver(names);
            // Looked up in the background: answered before the options are shown.
            NetHost::ListLocalAddresses(nullptr);
            NetResolver::WaitUntilIdle();

            PlayerClick(On(kMainMenu, "GameOptions"));
            ASSERT_EQ(Current(), kGameOptions);
            auto* host = dynamic_cast<VDropDownListBox*>(On(kGameOptions, "HostAddressDD"));
            ASSERT_NE(host, nullptr);
            VTextBtnBox* box = host->GetBox();
            const int rows = box->GetButtonCount();
            ASSERT_EQ(host->GetItemCount(), count + 1);
            ASSERT_LT(rows, count + 1);
            EXPECT_TRUE(host->TestAttributes(VComponent::kEnabled));
            EXPECT_EQ(host->GetSelectedIndex(), 0);
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(TextOf(box->GetEntry(i + 1)), texts[size_t(i)]);
            ClickAndLookAway(host->GetArrow());
            ASSERT_TRUE(host->IsOpen());
            ExpectChosenInView(box, 0);
            KeepPicture("HostAddresses-" + std::to_string(count) + "-open-" + mode.label);

            // Down with the slider's arrow until the last address shows, then a click on it.
            ScrollWithArrow(box, true, count + 1 - rows);
            const int last = count - box->GetTop();
            ASSERT_GE(last, 0);
            ASSERT_LT(last, rows) << "the last address is not reached";
            EXPECT_EQ(TextOf(box->GetButtonText(last)), texts.back());
            KeepPicture("HostAddresses-" + std::to_string(count) + "-end-" + mode.label);
            ClickAndLookAway(Row(box, last));
            EXPECT_FALSE(host->IsOpen());
            EXPECT_EQ(host->GetSelectedIndex(), count);
            EXPECT_EQ(TextOf(host->GetTextArea()->GetText()), texts.back());
            EXPECT_EQ(gGameApp.mSettings->mUseDefaultNetworkAddress, 0);
            EXPECT_EQ(TextOf(gGameApp.mSettings->mPreferredNetworkAddress), texts.back());
            // Opened again, the list shows it chosen.
            ClickAndLookAway(host->GetArrow());
            ASSERT_TRUE(host->IsOpen());
            ExpectChosenInView(box, count);
            KeepPicture("HostAddresses-" + std::to_string(count) + "-chosen-" + mode.label);
            ClickAndLookAway(host->GetArrow());
            EXPECT_FALSE(host->IsOpen());

            // Leaving the options writes it into the settings file.
            PlayerClick(On(kGameOptions, "ExitBtn"));
            ASSERT_EQ(Current(), kMainMenu);
            std::ifstream file(platform::HostPath(gGameApp.mSettings->mFileName.GetText()));
            const std::string saved{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            const auto value = [&saved](const std::string& key) {
                const size_t at = saved.find("\n" + key + "=");
                return at == std::string::npos ? std::string("<missing>")
                                               : saved.substr(at + key.size() + 2, saved.find_first_of("\r\n", at + 1) -
                                                                                       at - key.size() - 2);
            };
            EXPECT_EQ(value("PreferredNetworkAddress"), texts.back());
            EXPECT_EQ(value("UseDefaultNetworkAddress"), "0");
            ResetWorld();
            gRenderer.Release();
        }
    }
}

// Two campaigns, the second a mission further on: a click on a campaign and on a mission leaves
// each shown chosen, and the briefing plays the mission chosen.
TEST_F(ChosenRowsOnDemoDataTest, TheCampaignAndTheMissionChosenStayShownChosen)
{
    StartOnSet("window");
    for (const char* name : {"First", "Second"}) {
        StartCampaign(name);
        ASSERT_FALSE(HasFatalFailure());
        if (std::string(name) == "Second") {
            Campaign* campaign = gGameApp.mBattle.mRulesEngine->GetCampaign();
            ASSERT_NE(campaign, nullptr);
            campaign->AdvanceScenario(); // as its first battle won
            ASSERT_TRUE(campaign->SaveCampaignStatus());
        }
        Click(On(kMissionBrief, "ReturnToMM"));
        ASSERT_EQ(Current(), kMainMenu);
    }
    Click(On(kMainMenu, "SinglePlayer"));
    ASSERT_EQ(Current(), kSinglePlayerSetup);
    auto* campaigns = dynamic_cast<VTextBtnBox*>(On(kSinglePlayerSetup, "AvailCamps"));
    auto* missions = dynamic_cast<VTextBtnBox*>(On(kSinglePlayerSetup, "CurrMission"));
    ASSERT_NE(campaigns, nullptr);
    ASSERT_NE(missions, nullptr);
    ASSERT_EQ(campaigns->GetEntryCount(), 2);
    const int first = TextOf(campaigns->GetEntry(0)) == "First" ? 0 : 1;

    ClickAndLookAway(Row(campaigns, first));
    ExpectChosen(campaigns, first);
    EXPECT_EQ(missions->GetEntryCount(), 1);
    KeepPicture("ChosenRows-campaign");

    ClickAndLookAway(Row(campaigns, 1 - first));
    ExpectChosen(campaigns, 1 - first);
    ASSERT_EQ(missions->GetEntryCount(), 2);
    ClickAndLookAway(Row(missions, 0));
    ExpectChosen(missions, 0);
    ExpectChosen(campaigns, 1 - first);
    KeepPicture("ChosenRows-mission");
    // A second click on the chosen row keeps it.
    ClickAndLookAway(Row(missions, 0));
    ExpectChosen(missions, 0);

    Click(On(kSinglePlayerSetup, "Mission Briefing"));
    ASSERT_EQ(Current(), kMissionBrief);
    EXPECT_EQ(TextOf(gGameApp.mBattle.mRulesEngine->mWorldFileName), "ridge.KAZ");
}

// The host's set-up: the mission clicked in its list stays shown chosen, and a seat list opened
// again shows the player chosen there before.
TEST_F(ChosenRowsOnDemoDataTest, TheHostsMissionAndSeatChosenStayShownChosen)
{
    StartOnSet("window");
    OpenHostSetUp();
    ASSERT_EQ(Current(), MPSetupOptions::kScreenId) << LogTail();
    auto* maps = dynamic_cast<VTextBtnBox*>(On(MPSetupOptions::kScreenId, "MapBox"));
    ASSERT_NE(maps, nullptr);
    ASSERT_GE(maps->GetEntryCount(), 2);
    const int row = maps->GetSelectedIndex() == 1 ? 0 : 1;
    const std::string mission = TextOf(maps->GetButtonText(row));
    ClickAndLookAway(Row(maps, row));
    ExpectChosen(maps, row);
    EXPECT_EQ(TextOf(gGameApp.mBattle.mRulesEngine->mMission.GetDisplayName()), mission);
    KeepPicture("ChosenRows-host");

    auto* seat = dynamic_cast<VDropDownListBox*>(On(MPSetupOptions::kScreenId, "PlayerAss1DD"));
    ASSERT_NE(seat, nullptr);
    ClickAndLookAway(seat->GetArrow());
    ASSERT_TRUE(seat->IsOpen());
    const std::string player = TextOf(seat->GetBox()->GetButtonText(1));
    ASSERT_FALSE(player.empty());
    ClickAndLookAway(Row(seat->GetBox(), 1));
    EXPECT_FALSE(seat->IsOpen());
    EXPECT_EQ(TextOf(seat->GetTextArea()->GetText()), player);
    ClickAndLookAway(seat->GetArrow());
    ASSERT_TRUE(seat->IsOpen());
    ExpectChosen(seat->GetBox(), 1);
    KeepPicture("ChosenRows-seat");
}

// The host's mission list scrolled to its end: a click on an empty row leaves the mission that
// Continue will play loaded and shown chosen. On the host's and a joining player's set-up a press on
// the chat line, or on the map, closes an open player list.
TEST_F(ChosenRowsOnDemoDataTest, TheHostsEmptyRowsChooseNothingAndAPressOutsideClosesAPlayerList)
{
    StartOnSet("window");
    OpenHostSetUp();
    ASSERT_EQ(Current(), MPSetupOptions::kScreenId) << LogTail();
    auto* maps = dynamic_cast<VTextBtnBox*>(On(MPSetupOptions::kScreenId, "MapBox"));
    ASSERT_NE(maps, nullptr);
    const int count = maps->GetEntryCount();
    ASSERT_GT(count, maps->GetButtonCount());
    // The mission loaded on showing the screen is in view and shown chosen.
    PointAt(1, gGameApp.GetScreenHeight() - 2);
    Wait(kLookFrames);
    ExpectChosenInView(maps, maps->GetSelectedEntry());
    EXPECT_EQ(TextOf(gGameApp.mBattle.mRulesEngine->mMission.GetDisplayName()),
              TextOf(maps->GetEntry(maps->GetSelectedEntry())));

    // The last mission chosen at the list's end, then a click on the empty row below it.
    ScrollWithArrow(maps, true, count);
    const int last = count - 1 - maps->GetTop();
    ASSERT_GE(last, 0);
    ASSERT_LT(last + 1, maps->GetButtonCount()) << "no empty row at the list's end";
    ClickAndLookAway(Row(maps, last));
    ExpectChosenInView(maps, count - 1);
    const std::string mission = TextOf(maps->GetEntry(count - 1));
    EXPECT_EQ(TextOf(gGameApp.mBattle.mRulesEngine->mMission.GetDisplayName()), mission);
    ClickAndLookAway(Row(maps, last + 1));
    ExpectChosenInView(maps, count - 1);
    EXPECT_EQ(TextOf(gGameApp.mBattle.mRulesEngine->mMission.GetDisplayName()), mission);
    KeepPicture("ChosenRows-host-end");

    ExpectPlayerListsCloseOnAPressOn(MPSetupOptions::kScreenId, "MPChatEntry");
    ExpectPlayerListsCloseOnAPressOn(MPSetupOptions::kScreenId, "MiniMapBmp");
    // A joining player's screen shows the set-up its rules hold; here those are the host's own.
    gGameApp.mScreenManager->SwitchTo(MultiplayerClient::kScreenId);
    Frame();
    ExpectPlayerListsCloseOnAPressOn(MultiplayerClient::kScreenId, "MPChatEntry");
    ExpectPlayerListsCloseOnAPressOn(MultiplayerClient::kScreenId, "MiniMapBmp");
    KeepPicture("ChosenRows-client-closed");
}

// The campaign list's limit, played on the set in each display mode.
class CampaignLimitOnDemoDataTest : public ChosenRowsOnDemoDataTest {
protected:
    static constexpr int kLimit = SinglePlayerSetup::kMaxListed;

    static std::string CampaignName(int i) { return (i < 10 ? "Camp0" : "Camp") + std::to_string(i); }

    // The player's folder of campaigns: the first made with New campaign (its briefing left for
    // the main menu), the others copies of it; before them a note and an empty folder, which are
    // no campaigns.
    void MakeCampaignFolder(int count)
    {
        namespace fs = std::filesystem;
        const fs::path save = CampaignFolder("x").parent_path();
        fs::remove_all(save);
        StartCampaign(CampaignName(0));
        ASSERT_FALSE(HasFatalFailure());
        Click(On(kMissionBrief, "ReturnToMM"));
        ASSERT_EQ(Current(), kMainMenu);
        for (int i = 1; i < count; ++i)
            fs::copy(CampaignFolder(CampaignName(0)), CampaignFolder(CampaignName(i)), fs::copy_options::recursive);
        std::ofstream(save / "A note.txt") << "mine";
        fs::create_directories(save / "B old");
    }

    static std::vector<std::string> SaveEntries()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(CampaignFolder("x").parent_path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The slider's thumb dragged as a player drags it: pressed, moved along the track past its
    // end (down or up) with the button held, let go.
    static void DragThumb(const VTextBtnBox* list, bool down)
    {
        ASSERT_NE(list, nullptr);
        VSlider* slider = list->GetSlider();
        ASSERT_NE(slider, nullptr);
        const VComponent* thumb = slider->GetThumb();
        ASSERT_NE(thumb, nullptr);
        const int x = thumb->GetX() + thumb->GetWidth() / 2;
        const int end = down ? slider->GetY() + slider->GetHeight() + 8 : slider->GetY() - 8;
        PlayerDrag(x, thumb->GetY() + thumb->GetHeight() / 2, x, end);
    }

    static bool InView(const VTextBtnBox* list, int entry)
    {
        return entry >= list->GetTop() && entry < list->GetTop() + list->GetButtonCount();
    }
};

// With one campaign fewer than the list's limit (and a note and a folder that are no campaigns
// before them), every one is listed; New campaign makes one more, which the list then shows last
// and chosen, reached again with the slider's thumb after it was dragged away and chosen with a
// click. At the limit New campaign says so in the box and makes nothing. Delete of the last listed
// leaves the one before it chosen and in view, the campaign shown.
TEST_F(CampaignLimitOnDemoDataTest, ACampaignMadeBelowTheLimitIsListedAndNewCampaignStopsAtIt)
{
    namespace fs = std::filesystem;
    for (const demodatatest::WindowMode& mode : demodatatest::kWindowModes) {
        if (!demodatatest::UseDevice(mode.device))
            continue;
        SCOPED_TRACE(mode.label);
        StartOnSet(mode.commandLine);
        MakeCampaignFolder(kLimit - 1);
        ASSERT_FALSE(HasFatalFailure());
        PlayerClick(On(kMainMenu, "SinglePlayer"));
        ASSERT_EQ(Current(), kSinglePlayerSetup);
        auto* campaigns = dynamic_cast<VTextBtnBox*>(On(kSinglePlayerSetup, "AvailCamps"));
        ASSERT_NE(campaigns, nullptr);
        ASSERT_EQ(campaigns->GetEntryCount(), kLimit - 1);
        for (int i = 0; i < kLimit - 1; ++i)
            EXPECT_EQ(TextOf(campaigns->GetEntry(i)), CampaignName(i));

        // One more, through the new-campaign panel; its briefing left for the main menu.
        PlayerClick(On(kSinglePlayerSetup, "New Campaign"));
        auto* setup = dynamic_cast<SinglePlayerSetup*>(gGameApp.mScreenManager->GetScreen(kSinglePlayerSetup));
        ASSERT_NE(setup, nullptr);
        ASSERT_TRUE(setup->IsNewCampaignOpen());
        TypeKeys("Zulu");
        PlayerClick(On(kSinglePlayerSetup, "Ok"));
        ASSERT_EQ(Current(), kMissionBrief);
        ASSERT_TRUE(fs::exists(CampaignFolder("Zulu") / "campaign.svc"));
        PlayerClick(On(kMissionBrief, "ReturnToMM"));
        ASSERT_EQ(Current(), kMainMenu);

        // Listed last, chosen and in view; the thumb dragged to the top takes it out of view, to
        // the bottom brings it back, and a click on its row chooses it.
        PlayerClick(On(kMainMenu, "SinglePlayer"));
        ASSERT_EQ(Current(), kSinglePlayerSetup);
        ASSERT_EQ(campaigns->GetEntryCount(), kLimit);
        const int zulu = kLimit - 1;
        EXPECT_EQ(TextOf(campaigns->GetEntry(zulu)), "Zulu");
        PointAt(1, gGameApp.GetScreenHeight() - 2);
        Wait(kLookFrames);
        ExpectChosenInView(campaigns, zulu);
        EXPECT_EQ(ShownCampaign(), "Zulu");
        DragThumb(campaigns, false);
        EXPECT_EQ(campaigns->GetTop(), 0);
        EXPECT_FALSE(InView(campaigns, zulu));
        DragThumb(campaigns, true);
        ASSERT_TRUE(InView(campaigns, zulu)) << "the slider does not reach it; top " << campaigns->GetTop();
        ClickAndLookAway(Row(campaigns, zulu - campaigns->GetTop()));
        ExpectChosenInView(campaigns, zulu);
        EXPECT_EQ(ShownCampaign(), "Zulu");
        KeepPicture(std::string("CampaignLimit-full-list-") + mode.label);

        // At the limit: the box, and nothing made.
        const std::vector<std::string> before = SaveEntries();
        PlayerClick(On(kSinglePlayerSetup, "New Campaign"));
        EXPECT_FALSE(setup->IsNewCampaignOpen());
        const VComponent* box = gGameApp.mDisplay->GetUIManager()->GetDialog(0);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->IsVisible()) << "New campaign at the limit says nothing";
        demodatatest::ExpectWholeLine(InDialog(0, "DialogText"), SinglePlayerSetup::ListFullText());
        KeepPicture(std::string("CampaignLimit-box-") + mode.label);
        PlayerClick(InDialog(0, "OkBtn2"));
        EXPECT_FALSE(box->IsVisible());
        EXPECT_FALSE(setup->IsNewCampaignOpen());
        EXPECT_EQ(Current(), kSinglePlayerSetup);
        EXPECT_EQ(SaveEntries(), before);
        EXPECT_EQ(campaigns->GetEntryCount(), kLimit);

        // Delete of the last listed: the one before it is chosen, in view, and shown.
        ExpectChosenInView(campaigns, zulu);
        PlayerClick(On(kSinglePlayerSetup, "Delete Campaign"));
        ASSERT_EQ(gGameApp.mInputHandler->mPendingAction, SinglePlayerSetup::kAskDelete);
        PlayerClick(InDialog(0, "OkBtn"));
        EXPECT_FALSE(fs::exists(CampaignFolder("Zulu")));
        ASSERT_EQ(campaigns->GetEntryCount(), kLimit - 1);
        PointAt(1, gGameApp.GetScreenHeight() - 2);
        Wait(kLookFrames);
        ExpectChosenInView(campaigns, kLimit - 2);
        EXPECT_EQ(ShownCampaign(), CampaignName(kLimit - 2));
        KeepPicture(std::string("CampaignLimit-deleted-") + mode.label);
        // Below the limit again, New campaign opens its panel.
        PlayerClick(On(kSinglePlayerSetup, "New Campaign"));
        EXPECT_TRUE(setup->IsNewCampaignOpen());
        ResetWorld();
        gRenderer.Release();
    }
}

} // namespace chosenrows
