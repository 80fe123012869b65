// The battle's pop-up dialogs as the player meets them: the pause they hold, the objectives, the
// options written into the settings, saving from the pause menu, the host's server dialog and the
// mission-end banner.
#include <filesystem>

#include "core/Clock.h"
#include "platform/Time.h"
#include "core/GameSettings.h"
#include "core/LanguageManager.h"
#include "core/PathManager.h"
#include "screens/InGameDialogs.h"
#include "screens/MPServerDialog.h"
#include "session/Campaign.h"
#include "session/JournalManager.h"
#include "tests/screens/ScreensWorld.h"
#include "ui/VSlider.h"
#include "ui/VStaticText.h"
#include "ui/VTextBtnBox.h"
#include "ui/VTextComponent.h"
#include "battle/RunningBattle.h"

namespace screentest {
namespace {

// Places in UIManager::kDialogNames.
constexpr int kActionDialog = 1, kObjectivesDialog = 2, kOptionsDialog = 3, kServerDialog = 4, kEndDialog = 5;

// Dialogs are addressed by their place in the UIManager's table; place 0 is the pop-up. A test
// shows, clicks or types, then checks the pause count, which the dialogs and the pop-up share.
class InGameDialogsTest : public ScreensWorld {
protected:
    void SetUp() override
    {
        ScreensWorld::SetUp();
        WriteFont();
        // The standard pop-up texts "Text0" to "Text9".
        WriteLanguage();
        // The language is loaded and chosen before LoadDialogTexts, because the texts written
        // below belong to the English folder.
        gGameApp.mLanguageManager->Load(gGameApp.mPathManager->GetTextFolder());
        gGameApp.mSettings->mLanguage = 0;
        // Each line names its own number, so a pop-up reading "Text4" shows that text 4 was
        // picked.
        WriteFile(mFolder / "text" / "English" / "DialogText.txt",
                  "Text0\nText1\nText2\nText3\nText4\nText5\nText6\nText7\nText8\nText9\n");
        Ui().LoadDialogTexts();
        ASSERT_TRUE(Ui().LoadScreenDescription((std::string(QUENDRIL_FIXTURES) + "/ui/ingame_dialogs.txt").c_str()));
        gGameApp.mScreenManager.reset();
        gGameApp.SetState(GameApp::kStateGame);
        Ui().EnterGameInterface();
        ASSERT_NE(gGameApp.mControlPanel, nullptr);
        // Dialog() dereferences what it finds without a check, so a missing dialog has to end the
        // test here. The loop starts at 1 because the pop-up at 0 is reached through Popup().
        for (int i = 1; i < UIManager::kDialogCount; ++i)
            ASSERT_NE(Ui().GetDialog(i), nullptr) << i;
    }

    // The place must hold a container: a failed cast would be a null dereference here. Steps that
    // may name the pop-up therefore go through GetDialog() instead.
    VContainer& Dialog(int index) const { return *dynamic_cast<VContainer*>(Ui().GetDialog(index)); }
    template <typename Widget = VComponent>
    Widget* In(int dialog, const char* name) const
    {
        // Gives null when the child is of another type, which lets a caller ask whether a control
        // is a button at all.
        return dynamic_cast<Widget*>(Dialog(dialog).FindChild(name));
    }
    void ClickIn(int dialog, const char* name) { ClickOn(In(dialog, name)); }
    // Esc typed while the dialog holds the keys.
    void Escape(int dialog)
    {
        // The focus is moved first, so the key reaches this dialog even when another was opened
        // after it.
        Ui().SetSlot(&Dialog(dialog), WidgetManager::kSlotFocus);
        Post(WM_CHAR, 0, 0, 27);
    }
    // What the OK pop-up says.
    std::string PopupText() const
    {
        // Joins the box's entries with single spaces, so a text spread over several entries
        // compares as one string: "a" and "b" give "a b". Without a text box the result is empty.
        const auto* box = dynamic_cast<const VTextBtnBox*>(Popup()->FindChild("DialogText"));
        std::string all;
        for (int i = 0; box != nullptr && i < box->GetEntryCount(); ++i)
            all += (i > 0 ? " " : "") + std::string(box->GetEntry(i).GetText());
        return all;
    }
    // The pause is kept in three places that must agree: the count, the 0-or-1 flag and the clock.
    // With two holders the count is 2 while the flag stays 1.
    void ExpectPaused(int count)
    {
        EXPECT_EQ(gGameApp.mPauseCount, count);
        EXPECT_EQ(gGameApp.mPaused, count > 0 ? 1 : 0);
        EXPECT_EQ(gGameApp.mBattle.mClock->IsPaused(), count > 0);
    }
};

// The second round is what exposes a pause left over from the first: the menu would then open at 2
// instead of 1.
TEST_F(InGameDialogsTest, OptionsOpenedTwiceThroughThePauseMenuTakeAndGiveBackOnePauseEachTime)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Dialog(kActionDialog).Show(true);
        ExpectPaused(1);
        ClickIn(kActionDialog, "OptionsBtn");
        EXPECT_FALSE(Dialog(kActionDialog).IsVisible());
        EXPECT_TRUE(Dialog(kOptionsDialog).IsVisible());
        // The menu gave its pause back and the options took their own, so the count stays 1,
        // neither 2 nor 0.
        ExpectPaused(1);
        ClickIn(kOptionsDialog, "OkBtn");
        EXPECT_FALSE(Dialog(kOptionsDialog).IsVisible());
        ExpectPaused(0);
        // The panel has the keys again.
        EXPECT_EQ(Ui().GetSlot(WidgetManager::kSlotFocus), gGameApp.mControlPanel);
    }
}

TEST_F(InGameDialogsTest, ThePauseMenuFromTheKeyboardStopsTheClockSavesAndResumes)
{
    gGameApp.mJournal = std::make_unique<JournalManager>();
    // The campaign names the folder and the world file names the saved game: "Spring" and
    // "Ridge.kaz" become Spring/Ridge.Sav.
    gGameApp.mBattle.mRulesEngine->SetCampaign(std::make_unique<Campaign>("Spring"));
    gGameApp.mBattle.mRulesEngine->mWorldFileName = "Ridge.kaz";
    Clock& clock = *gGameApp.mBattle.mClock;
    // Moves the platform's time on by 100 ms, lets the clock take it in and returns the game time
    // gained, which is 0 while the game is paused.
    auto advance = [&clock] {
        const uint64_t before = clock.GetGameTimeMilliseconds();
        platform::AdvanceClock(100);
        clock.Update();
        return clock.GetGameTimeMilliseconds() - before;
    };
    // Shows that the clock runs before the menu opens; without this the zeros below would prove
    // nothing.
    EXPECT_GT(advance(), 0u);
    Post(WM_KEYDOWN, 0, 0, VK_F10);
    ASSERT_TRUE(Dialog(kActionDialog).IsVisible());
    EXPECT_EQ(advance(), 0u);
    ClickIn(kActionDialog, "SaveBtn");
    EXPECT_TRUE(std::filesystem::exists(mFolder / "save" / "Spring" / "Ridge.Sav"));
    // The menu has closed, but the pop-up reporting the save now holds the pause, so time still
    // stands until it is answered.
    EXPECT_EQ(advance(), 0u);
    ClickOn(Popup()->FindChild("OkBtn2"));
    ExpectPaused(0);
    EXPECT_GT(advance(), 0u);
    // The objectives key opens and closes its dialog with its pause.
    Post(WM_KEYDOWN, 0, 0, 'O');
    ExpectPaused(1);
    Post(WM_KEYDOWN, 0, 0, 'O');
    ExpectPaused(0);
}

TEST_F(InGameDialogsTest, AnySequenceOfShowsHidesAndEscapesEndsWithTheGameRunning)
{
    struct Step {
        int dialog;
        char what; // 's' show, 'h' hide, 'e' Esc, 'c' click the named button
        const char* button;
        int count; // the pause count after the step
    };
    // Each sequence starts and ends at a count of 0, so the next one can run in the same battle.
    // In the third, two dialogs are open at once: the count goes to 2, and each Esc takes off one.
    const std::vector<std::vector<Step>> sequences = {
        // A second show adds nothing; a hide without a show gives nothing back.
        {{kActionDialog, 's', nullptr, 1},
         {kActionDialog, 's', nullptr, 1},
         {kObjectivesDialog, 'h', nullptr, 1},
         {kActionDialog, 'h', nullptr, 0},
         {kActionDialog, 'h', nullptr, 0}},
        // Objectives read from the pause menu keep the game paused, and closing them resumes it.
        {{kActionDialog, 's', nullptr, 1},
         {kActionDialog, 'c', "ObjectivesBtn", 1},
         {kObjectivesDialog, 'c', "OkBtn", 0}},
        // Objectives on their own pause too, and Esc closes every pausing dialog.
        {{kObjectivesDialog, 's', nullptr, 1},
         {kOptionsDialog, 's', nullptr, 2},
         {kObjectivesDialog, 'e', nullptr, 1},
         {kOptionsDialog, 'e', nullptr, 0},
         {kActionDialog, 's', nullptr, 1},
         {kActionDialog, 'e', nullptr, 0}},
        // Resume, and the pop-up's pause beside a dialog's.
        {{kActionDialog, 's', nullptr, 1},
         {0, 's', nullptr, 2},
         {0, 'h', nullptr, 1},
         {kActionDialog, 'c', "ResumeBtn", 0}},
    };
    for (size_t i = 0; i < sequences.size(); ++i) {
        SCOPED_TRACE(i);
        for (const Step& step : sequences[i]) {
            // Marks a failure with the step's letter and dialog, such as "s1" for showing the
            // pause menu.
            SCOPED_TRACE(std::string(1, step.what) + std::to_string(step.dialog));
            switch (step.what) {
            case 's': Ui().GetDialog(step.dialog)->Show(true); break;
            case 'h': Ui().GetDialog(step.dialog)->Show(false); break;
            case 'e': Escape(step.dialog); break;
            default: ClickIn(step.dialog, step.button); break;
            }
            ExpectPaused(step.count);
        }
        // A count of 0 alone would not tell that a dialog had stayed on the screen without its
        // pause.
        EXPECT_FALSE(Ui().IsDialogOpen());
    }
}

TEST_F(InGameDialogsTest, ANetworkGameIsNeverPausedByTheDialogs)
{
    gGameApp.mBattle.mRulesEngine->SetGameType(RulesEngine::kMultiplayer, true);
    // The check after hiding matters as much as the one after showing: giving back a pause that
    // was never taken would leave the count at -1.
    for (int dialog : {kActionDialog, kObjectivesDialog, kOptionsDialog}) {
        Ui().GetDialog(dialog)->Show(true);
        ExpectPaused(0);
        Ui().GetDialog(dialog)->Show(false);
        ExpectPaused(0);
    }
    // Nor is anything saved from the pause menu of a network game.
    Dialog(kActionDialog).Show(true);
    EXPECT_FALSE(In(kActionDialog, "SaveBtn")->TestAttributes(VComponent::kEnabled));
}

TEST_F(InGameDialogsTest, TheObjectiveButtonsActAsOneChoiceOverTheObjectivesThereAre)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    ASSERT_TRUE(rules.AddObjective("Take the bridge", 1, 1));
    ASSERT_TRUE(rules.AddObjective("Hold the village", 1, 2));
    // This objective carries 2 where the others carry 1, so it is not listed: only two buttons get
    // an objective, and the third stays off and disabled.
    ASSERT_TRUE(rules.AddObjective("Not ours", 2, 3));
    Dialog(kObjectivesDialog).Show(true);
    auto* first = In<VButton>(kObjectivesDialog, "ObjBtn1");
    auto* second = In<VButton>(kObjectivesDialog, "ObjBtn2");
    auto* third = In<VButton>(kObjectivesDialog, "ObjBtn3");
    auto* text = In<VTextBtnBox>(kObjectivesDialog, "ObjectiveText");
    EXPECT_TRUE(first->IsOn());
    EXPECT_EQ(text->GetEntry(0), "Take the bridge");
    EXPECT_FALSE(third->IsOn());
    EXPECT_FALSE(third->TestAttributes(VComponent::kEnabled));
    // Turning one button on turns the other off and changes the text with it.
    ClickOn(second);
    EXPECT_TRUE(second->IsOn());
    EXPECT_FALSE(first->IsOn());
    EXPECT_EQ(text->GetEntry(0), "Hold the village");
    // A disabled button takes no click.
    ClickOn(third);
    EXPECT_EQ(text->GetEntry(0), "Hold the village");
}

// The sliders work in steps of ten volume points, so a setting between two steps can be shown only
// roughly. The test checks that showing it does not round the stored value.
TEST_F(InGameDialogsTest, TheOptionsWriteOnlyWhatTheSlidersAndButtonsChange)
{
    GameSettings& settings = *gGameApp.mSettings;
    settings.mUISoundVolume = 75;
    settings.m2DSoundVolume = 100;
    settings.m3DSoundVolume = 38;
    settings.mScreenSize = 10;
    settings.mFogOn = 1;
    settings.mCloudsOn = 0;
    settings.mDetailLevel = 7;
    Dialog(kOptionsDialog).Show(true);
    auto* ui = In<VSlider>(kOptionsDialog, "UIVolume");
    // 75 / 10 is cut to 7, and the 38 below to 3; rounding to the nearest would give 8 and 4.
    EXPECT_EQ(ui->GetValue(), 7);
    EXPECT_EQ(In<VSlider>(kOptionsDialog, "ActionVolume")->GetValue(), 3);
    EXPECT_TRUE(In<VButton>(kOptionsDialog, "FogBtn")->IsOn());
    EXPECT_FALSE(In<VButton>(kOptionsDialog, "CloudBtn")->IsOn());
    // Down and up again: back at 7, the 75 stays.
    ClickOn(ui->GetPrevious());
    ClickOn(ui->GetNext());
    // Each real move writes the step times ten: down to 6 writes 60, up to 7 writes 70.
    EXPECT_EQ(settings.mUISoundVolume, 70);
    // The slider already stands at 7, so setting 7 is no change and the 75 put back here survives.
    // The next click moves it to 8 and writes 80.
    settings.mUISoundVolume = 75;
    ui->SetValue(7);
    EXPECT_EQ(settings.mUISoundVolume, 75);
    ClickOn(ui->GetNext());
    EXPECT_EQ(settings.mUISoundVolume, 80);
    // The new volume also reaches the interface at once, not only the settings.
    EXPECT_FLOAT_EQ(Ui().GetUISoundVolume(), 80.0f);
    ClickOn(In<VSlider>(kOptionsDialog, "ActionVolume")->GetNext());
    // From step 3 to step 4: the 38 becomes 40, not 48.
    EXPECT_EQ(settings.m3DSoundVolume, 40);
    EXPECT_EQ(settings.mDetailLevel, 7);
    ClickIn(kOptionsDialog, "CloudBtn");
    EXPECT_EQ(settings.mCloudsOn, 1);
    // The volume changes left the detail level at 7; switching a single effect by hand sets it to
    // -1.
    EXPECT_EQ(settings.mDetailLevel, -1);
    ClickOn(In<VSlider>(kOptionsDialog, "ScreenSizeSlider")->GetPrevious());
    // This slider counts in single sizes, so one click takes 10 to 9.
    EXPECT_EQ(settings.mScreenSize, 9);
}

TEST_F(InGameDialogsTest, SavingWritesTheWorldsSavedGameInTheCampaignFolderOrSaysItDidNot)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    gGameApp.mJournal = std::make_unique<JournalManager>();
    const std::filesystem::path saved = mFolder / "save" / "Spring" / "Ridge.Sav";
    struct Case {
        const char* what;
        const char* campaign; // null: none
        const char* world;
        bool saved;
    };
    // The case that saves comes last, because its file stays on the disk and the cases before it
    // check that there is none. In the second, taking the folder and the extension from
    // "scenarios\.kaz" leaves no name.
    const Case cases[] = {
        {"no campaign", nullptr, "Ridge.kaz", false},
        {"a world without a name", "Spring", "scenarios\\.kaz", false},
        {"a campaign save", "Spring", "scenarios\\Ridge.kaz", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rules.SetCampaign(c.campaign != nullptr ? std::make_unique<Campaign>(c.campaign) : nullptr);
        rules.mWorldFileName = c.world;
        mLog.clear();
        // Cleared, like the log, so that the 2 expected below comes from this round's click and
        // not from the round before.
        Input().mPendingAction = 0;
        Dialog(kActionDialog).Show(true);
        ClickIn(kActionDialog, "SaveBtn");
        EXPECT_FALSE(Dialog(kActionDialog).IsVisible());
        EXPECT_TRUE(Popup()->IsVisible());
        EXPECT_EQ(Input().mPendingAction, 2);
        EXPECT_EQ(std::filesystem::exists(saved), c.saved);
        EXPECT_EQ(PopupText(), c.saved ? "Text1" : ActionDialog::kNotSavedText);
        EXPECT_EQ(Logged("the game was not saved"), !c.saved);
        // The pop-up keeps the game paused until it is answered.
        ExpectPaused(1);
        Popup()->Show(false);
        ExpectPaused(0);
    }
    // Both kinds of slash end a folder, and only the last extension is replaced, so the dot within
    // "North.Ridge" stays.
    EXPECT_EQ(ActionDialog::SaveNameFor(String("Spring"), String("C:\\maps/North.Ridge.kaz")),
              "Spring\\North.Ridge.Sav");
}

// A single player and the host of a network game are asked with text 0, a player who is not the
// host with text 4. The pending action is 3 in each case.
TEST_F(InGameDialogsTest, AbortAsksAsTheKindOfGameNeeds)
{
    struct Case {
        int32_t gameType;
        bool server;
        int text;
    };
    for (const Case& c : {Case{RulesEngine::kSinglePlayer, false, 0}, Case{RulesEngine::kMultiplayer, true, 0},
                          Case{RulesEngine::kMultiplayer, false, 4}}) {
        gGameApp.mBattle.mRulesEngine->SetGameType(c.gameType, c.server);
        Input().mPendingAction = 0;
        Dialog(kActionDialog).Show(true);
        ClickIn(kActionDialog, "AbortBtn");
        EXPECT_EQ(Input().mPendingAction, 3);
        EXPECT_TRUE(Popup()->IsVisible());
        EXPECT_EQ(PopupText(), "Text" + std::to_string(c.text));
        // A yes-or-no question.
        EXPECT_EQ(dynamic_cast<VButton*>(Popup()->FindChild("OkBtn"))->GetText(), "Yes");
        Popup()->Show(false);
    }
}

TEST_F(InGameDialogsTest, TheServerDialogShowsOneEmptyEntryPerPlayerAndOffersNothingItCannotDo)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    for (int id : {0, 1, 2})
        rules.AddPlayer(id, String("Player"));
    // The password flag is 1 in the rules and 0 in the settings, so the checks at the end would
    // notice either being copied over the other.
    rules.mPasswordRequired = 1;
    GameSettings& settings = *gGameApp.mSettings;
    settings.mPassword = "secret";
    settings.mPasswordRequired = 0;
    VContainer& dialog = Dialog(kServerDialog);
    dialog.Show(true);
    dialog.Show(true); // the list is filled afresh, not grown
    EXPECT_EQ(dialog.GetX(), (gGameApp.GetScreenWidth() - dialog.GetWidth()) / 2);
    auto* players = In<VTextBtnBox>(kServerDialog, "RemovePlayerBox");
    // Three players give three entries even after two shows; a list that grew would hold six.
    ASSERT_EQ(players->GetEntryCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(players->GetEntry(i), "");
    EXPECT_FALSE(players->TestAttributes(VComponent::kEnabled));
    for (const char* name :
         {"LockServerBtn", "MaxPlayerBtn2", "MaxPlayerBtn3", "MaxPlayerBtn4", "RemoveBtn", "PasswordEntry"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(In(kServerDialog, name)->TestAttributes(VComponent::kEnabled));
        // A control that is not a button gives null here and is checked for being disabled only.
        if (auto* button = In<VButton>(kServerDialog, name)) {
            EXPECT_FALSE(button->IsOn());
        }
    }
    // The switch shows the game's setting and stays so.
    auto* inactive = In<VButton>(kServerDialog, "InactiveBtn");
    EXPECT_TRUE(inactive->IsOn());
    // Clicking a switch that is already on must not turn it off.
    ClickOn(inactive);
    EXPECT_TRUE(inactive->IsOn());
    // OK, Esc and F12 close it; no setting changes.
    ClickIn(kServerDialog, "OkBtn");
    EXPECT_FALSE(dialog.IsVisible());
    // The two keys arrive by different messages: Esc as the character 27, F12 as a key press. The
    // focus is set each time so that the dialog receives them.
    for (UINT message : {UINT(WM_CHAR), UINT(WM_KEYDOWN)}) {
        dialog.Show(true);
        Ui().SetSlot(&dialog, WidgetManager::kSlotFocus);
        Post(message, 0, 0, message == WM_CHAR ? 27 : MPServerDialog::kKeyF12);
        EXPECT_FALSE(dialog.IsVisible());
    }
    EXPECT_EQ(settings.mPassword, "secret");
    EXPECT_EQ(settings.mPasswordRequired, 0);
    EXPECT_EQ(rules.mPasswordRequired, 1);
    EXPECT_EQ(Ui().GetSlot(WidgetManager::kSlotFocus), gGameApp.mControlPanel);
}

// There are only two texts, so anything but a win, an undecided battle included, shows the lost
// one. Unlike the other dialogs here, the banner takes no pause even in a game on one machine.
TEST_F(InGameDialogsTest, TheMissionEndBannerShowsTheLocalForcesOutcome)
{
    for (int32_t outcome : {Force::kWon, Force::kLost, Force::kUndecided}) {
        LocalForce().mOutcome = outcome;
        Dialog(kEndDialog).Show(true);
        EXPECT_EQ(In(kEndDialog, "WonText")->IsVisible(), outcome == Force::kWon);
        EXPECT_EQ(In(kEndDialog, "LostText")->IsVisible(), outcome != Force::kWon);
        ExpectPaused(0);
        Dialog(kEndDialog).Show(false);
    }
}

} // namespace
} // namespace screentest
