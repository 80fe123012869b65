// The row a player chooses in a list stays shown as chosen once the click is over and the pointer
// has gone, and the list gives it as its choice: the campaign and mission lists of the single
// player screen, the host's mission list and seat lists, and every other list of the demo set's
// screens, whose rows latch for it. Lists that only show lines of text keep plain rows, which a
// click does not mark.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/GameSettings.h"
#include "core/ResourceFileList.h"
#include "screens/MPSetupOptions.h"
#include "session/Campaign.h"
#include "session/RulesEngine.h"
#include "tests/support/ScreenReading.h"
#include "tests/tools/ShellDriver.h"
#include "ui/VButton.h"
#include "ui/VDropDownListBox.h"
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
        const RECT area{row->GetX(), row->GetY(), row->GetX() + row->GetWidth(), row->GetY() + row->GetHeight()};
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
};

// The rule over every screen file of the set: the rows of a list to choose from latch, so that a
// click leaves its row pressed (a plain row lets go with the button, and the pointer leaving it
// would too); the rows of a list of text do not.
TEST_F(ChosenRowsOnDemoDataTest, EveryListToChooseFromHasRowsThatLatch)
{
    StartOnSet("window");
    UIManager* ui = gGameApp.mDisplay->GetUIManager();
    std::vector<std::pair<std::string, VTextBtnBox*>> lists;
    CollectLists(ui->GetRoot(), "shell:", lists);
    std::set<std::string> textLists;
    int choiceLists = 0;
    auto check = [&] {
        for (const auto& [path, list] : lists) {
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
        }
        lists.clear();
    };
    check();
    for (int file = 1; file <= 3; ++file) {
        const std::string path = TextOf(gGameApp.mResourceList->GetPath(file));
        if (path.find("interface_") == std::string::npos)
            continue;
        ASSERT_TRUE(ui->LoadScreenDescription(path.c_str())) << path;
        CollectLists(ui->GetRoot(), path.substr(path.find_last_of("/\\") + 1) + ":", lists);
        check();
    }
    EXPECT_EQ(textLists, kTextLists) << "a text list of the table is in no screen file";
    EXPECT_GE(choiceLists, 20);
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
    // Any free ports, not the set's own: another game on the machine may hold those just now.
    gGameApp.mSettings->mJoinPort = 0;
    gGameApp.mSettings->mAnnouncePort = 0;
    gGameApp.mSettings->mInfoPort = 0;
    Click(On(kMainMenu, "MultiPlayer"));
    Click(On(ScreenManager::kMultiplayerSetup, "CreateGame"));
    ASSERT_EQ(Current(), MPSetupOptions::kScreenId) << LogTail();
    Frame();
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

} // namespace chosenrows
