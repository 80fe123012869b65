// The single-player campaign set-up: listing, creating, overwriting and deleting campaigns on disk,
// the name rules, and starting a mission with its loading frames.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "session/JournalManager.h"
#include "tests/screens/CampaignWorld.h"

namespace screentest {
namespace {

namespace fs = std::filesystem;

class SinglePlayerSetupTest : public CampaignWorld {
protected:
    // The pop-up wraps its text by the widths of its rows' font: the shell with the test font on them.
    void LoadShellWithPopupFont()
    {
        std::string shell = CampaignShellText();
        const std::string row = "VButton TextBtn1 0 0 280 20\n{\n";
        const size_t at = shell.find(row);
        ASSERT_NE(at, std::string::npos);
        shell.insert(at + row.size(), ".set_font default.bmp\n");
        LoadShell(shell);
    }
    // A text without its blanks: a word wider than the pop-up's row (a path) is cut over two rows.
    static std::string Unbroken(std::string text)
    {
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return text;
    }
};

TEST_F(SinglePlayerSetupTest, WithoutCampaignsTheNewCampaignPanelOpensAndStrayEntriesAreNeverListed)
{
    // A folder without a status file, a plain file, and a link to a real campaign elsewhere.
    fs::create_directories(SaveFolder() / "NoStatus");
    WriteFile(SaveFolder() / "plain", "x");
    fs::create_directories(mFolder / "elsewhere" / "Real");
    WriteFile(mFolder / "elsewhere" / "Real" / "campaign.svc", Status(1, 0));
    fs::create_directory_symlink(mFolder / "elsewhere" / "Real", SaveFolder() / "Linked");

    Screens().SwitchTo(ScreenManager::kSinglePlayerSetup);
    EXPECT_TRUE(Entries(CampaignList()).empty());
    EXPECT_TRUE(SetupScreen().IsNewCampaignOpen());
    EXPECT_EQ(Ui().GetSlot(WidgetManager::kSlotFocus), &NameEntry());
    for (const char* name : {"New Campaign", "Resume Campaign", "Delete Campaign", "Mission Briefing"})
        EXPECT_FALSE(SetupChild(name)->TestAttributes(VComponent::kEnabled)) << name;
    EXPECT_TRUE(SetupChild("DisabledSurface")->IsVisible());
    EXPECT_EQ(gGameApp.mBattle.mRulesEngine->GetCampaign(), nullptr);

    // Ok with no name makes nothing (it says a name is wanted).
    const std::vector<std::string> before = SaveEntries();
    ClickOn(SetupScreen(), "Ok");
    EXPECT_EQ(SaveEntries(), before);
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kSinglePlayerSetup);

    // A real campaign beside them is the only one listed, and shown.
    MakeCampaign("Real", Status(2, 1));
    Screens().SwitchTo(ScreenManager::kMainMenu);
    Screens().SwitchTo(ScreenManager::kSinglePlayerSetup);
    EXPECT_EQ(Entries(CampaignList()), std::vector<std::string>{"Real"});
    EXPECT_FALSE(SetupScreen().IsNewCampaignOpen());
    EXPECT_FALSE(SetupChild("DisabledSurface")->IsVisible());
    EXPECT_EQ(Label(SetupChild("AllUSChina")), "China");
    EXPECT_EQ(Entries(MissionList()), (std::vector<std::string>{"CH mission 0", "CH mission 1"}));
    EXPECT_EQ(gGameApp.mBattle.mRulesEngine->mCurrentScenario, 1);
}

TEST_F(SinglePlayerSetupTest, ANewCampaignIsMadeOwnerOnlyAndItsFirstMissionLoadsOnceWithThreeFrames)
{
    CreateCampaign("Alpha");
    struct stat st {};
    ASSERT_EQ(lstat((SaveFolder() / "Alpha").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(Read(SaveFolder() / "Alpha" / "campaign.svc"), Status(1, 0));
    EXPECT_FALSE(fs::exists(SaveFolder() / "Alpha" / "campaign.svc.new"));
    EXPECT_EQ(KazReads(), 1);
    EXPECT_EQ(DrawnFrames(), (std::vector<DrawnFrame>{{ScreenManager::kEnterBriefing, 1.0f},
                                                      {ScreenManager::kEnterBriefing, 2.0f},
                                                      {ScreenManager::kEnterBriefing, 3.0f}}));
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMissionBrief);
    EXPECT_EQ(gGameApp.mDisplay->mMissionReady, 1);
    EXPECT_EQ(Done(), 0.0f); // the loading screen gave it back when it was hidden
    ASSERT_NE(gGameApp.mBattle.mRulesEngine->GetCampaign(), nullptr);
    EXPECT_EQ(gGameApp.mBattle.mRulesEngine->GetCampaign()->GetName(), "Alpha");
    EXPECT_EQ(gGameApp.mBattle.mRulesEngine->mReplay, 0);
}

TEST_F(SinglePlayerSetupTest, AnExistingNameInAnyCaseAsksAndAcceptingStartsAFreshCampaign)
{
    for (const char* again : {"Alpha", "alpha"}) {
        SCOPED_TRACE(again);
        MakeCampaign("Alpha", Status(1, 2, 1, 4));
        WriteFile(SaveFolder() / "Alpha" / "tiny.Sav", "save");
        WriteFile(SaveFolder() / "Alpha" / "Other.Sav", "stale");
        Screens().SwitchTo(ScreenManager::kMainMenu);
        CreateCampaign(again);
        EXPECT_EQ(Question(), SinglePlayerSetup::kAskOverwrite);
        EXPECT_TRUE(Popup()->IsVisible());
        EXPECT_EQ(Read(SaveFolder() / "Alpha" / "campaign.svc"), Status(1, 2, 1, 4));
        EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kSinglePlayerSetup);
        const int reads = KazReads();
        Answer(true);
        EXPECT_FALSE(fs::exists(SaveFolder() / "Alpha" / "Other.Sav"));
        EXPECT_FALSE(fs::exists(SaveFolder() / "Alpha" / "tiny.Sav"));
        EXPECT_EQ(SaveEntries().size(), 1u);
        EXPECT_EQ(Read(SaveFolder() / SaveEntries()[0] / "campaign.svc"), Status(1, 0));
        EXPECT_EQ(KazReads(), reads + 1);
        EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMissionBrief);
        fs::remove_all(SaveFolder() / SaveEntries()[0]);
    }
}

TEST_F(SinglePlayerSetupTest, RefusedNamesCreateAndDeleteNothingAndKeepThePanelWithTheText)
{
    LoadShellWithPopupFont();
    MakeCampaign("Keep", Status(1, 0));
    gGameApp.mSettings->mLanguage = 1; // only the always-refused characters are filtered
    for (const std::string& name :
         {std::string("."), std::string(".."), std::string("a."), std::string("a "), std::string("..\\x")}) {
        SCOPED_TRACE(name);
        Screens().SwitchTo(ScreenManager::kMainMenu);
        Screens().SwitchTo(ScreenManager::kSinglePlayerSetup);
        ClickOn(SetupScreen(), "New Campaign");
        mLog.clear();
        // Pasted: one edit of many characters, not reported character by character.
        NameEntry().InsertText(name.c_str(), -1);
        ClickOn(SetupScreen(), "Ok");
        EXPECT_EQ(SaveEntries(), std::vector<std::string>{"Keep"});
        EXPECT_TRUE(SetupScreen().IsNewCampaignOpen());
        EXPECT_EQ(std::string(NameEntry().GetText().GetText()), name);
        EXPECT_TRUE(Logged("cannot name a campaign"));
        EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kSinglePlayerSetup);
        // The player is told why, and gets the name back to mend it: the box has the keys, and
        // Return answers it.
        ASSERT_TRUE(Popup()->IsVisible());
        EXPECT_EQ(PopupText(), SinglePlayerSetup::RefusedNameText());
        Post(WM_CHAR, 0, 0, VK_RETURN);
        EXPECT_FALSE(Popup()->IsVisible());
        EXPECT_EQ(Ui().GetSlot(WidgetManager::kSlotFocus), &NameEntry());
    }
}

// Ok, or Return, with no name in the field (nothing typed, or only what the field takes out again)
// says that a name is wanted, as a refused name is said: the panel stays, nothing is made, and the
// box's OK gives the field its keys back. Typed and pressed through the window.
TEST_F(SinglePlayerSetupTest, OkWithoutANameSaysOneIsWantedAndKeepsThePanel)
{
    LoadShellWithPopupFont();
    struct Case {
        const char* typed;
        bool byReturn;
    };
    for (const Case& c : {Case{"", false}, Case{"..", false}, Case{"  ", false}, Case{"", true}, Case{"..", true}}) {
        SCOPED_TRACE(::testing::Message() << '"' << c.typed << '"' << (c.byReturn ? ", Return" : ", Ok"));
        Screens().SwitchTo(ScreenManager::kMainMenu);
        Screens().SwitchTo(ScreenManager::kSinglePlayerSetup);
        ASSERT_TRUE(SetupScreen().IsNewCampaignOpen());
        ClickOn(&NameEntry());
        for (const char ch : std::string(c.typed))
            Post(WM_CHAR, 0, 0, WPARAM(static_cast<unsigned char>(ch)));
        ASSERT_EQ(NameEntry().GetText().Length(), 0);
        if (c.byReturn)
            Post(WM_CHAR, 0, 0, VK_RETURN);
        else
            ClickOn(SetupScreen(), "Ok");
        EXPECT_TRUE(SaveEntries().empty());
        EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kSinglePlayerSetup);
        EXPECT_TRUE(SetupScreen().IsNewCampaignOpen());
        ASSERT_TRUE(Popup()->IsVisible());
        EXPECT_EQ(PopupText(), "A campaign needs a name. Type one, then OK.");
        EXPECT_EQ(Question(), SinglePlayerSetup::kToldNotDone);
        // Return answers the box, not the panel behind it; then the field has the keys.
        Post(WM_CHAR, 0, 0, VK_RETURN);
        EXPECT_FALSE(Popup()->IsVisible());
        EXPECT_EQ(Ui().GetSlot(WidgetManager::kSlotFocus), &NameEntry());
        Post(WM_CHAR, 0, 0, WPARAM('B'));
        EXPECT_EQ(std::string(NameEntry().GetText().GetText()), "B");
        NameEntry().Clear();
    }
}

// Typed as a player types, through the window: the field stops at the longest name a campaign may
// have, and that name makes a campaign.
TEST_F(SinglePlayerSetupTest, TheNameFieldTakesNoMoreThanANameHolds)
{
    Screens().SwitchTo(ScreenManager::kSinglePlayerSetup);
    ASSERT_TRUE(SetupScreen().IsNewCampaignOpen());
    ClickOn(&NameEntry());
    for (int i = 0; i < 300; ++i)
        Post(WM_CHAR, 0, 0, WPARAM('a' + i % 26));
    const std::string kept = NameEntry().GetText().GetText();
    ASSERT_EQ(kept.size(), size_t(Campaign::kMaxNameLength));
    ClickOn(SetupScreen(), "Ok");
    EXPECT_EQ(SaveEntries(), std::vector<std::string>{kept});
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMissionBrief);
}

// What stands on the disk in the way of a new campaign is said, and nothing of it is left behind:
// a file of the name in the saved-games folder, a status file that cannot be written.
TEST_F(SinglePlayerSetupTest, ACampaignTheDiskRefusesIsSaidAndTheNameKept)
{
    LoadShellWithPopupFont();
    const std::string folder = platform::HostPath((gGameApp.mPathManager->GetSaveFolder() + "Alpha").GetText());
    struct Case {
        const char* what;
        bool file; // else the status file's write fails
        std::string said;
    };
    const Case cases[] = {
        {"a file of the name", true, SinglePlayerSetup::NameTakenText("Alpha", folder.c_str())},
        {"a status that cannot be written", false,
         SinglePlayerSetup::NotMadeText("Alpha", (folder + "/campaign.svc").c_str(), "No space left on device")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(SaveFolder());
        fs::create_directories(SaveFolder());
        if (c.file)
            WriteFile(SaveFolder() / "Alpha", "mine");
        else
            platform::InjectFailure("MoveFileExA", ENOSPC); // a full disk
        Screens().SwitchTo(ScreenManager::kMainMenu);
        CreateCampaign("Alpha");
        platform::ClearInjectedFailures();
        EXPECT_EQ(SaveEntries(), c.file ? std::vector<std::string>{"Alpha"} : std::vector<std::string>{});
        EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kSinglePlayerSetup);
        EXPECT_TRUE(SetupScreen().IsNewCampaignOpen());
        EXPECT_TRUE(Entries(CampaignList()).empty());
        EXPECT_EQ(KazReads(), 0);
        EXPECT_EQ(std::string(NameEntry().GetText().GetText()), "Alpha");
        ASSERT_TRUE(Popup()->IsVisible());
        EXPECT_EQ(Unbroken(PopupText()), Unbroken(c.said));
        ClickOn(*Popup(), "OkBtn2");
        EXPECT_EQ(Ui().GetSlot(WidgetManager::kSlotFocus), &NameEntry());
        if (c.file)
            EXPECT_EQ(Read(SaveFolder() / "Alpha"), "mine");
    }
}

TEST_F(SinglePlayerSetupTest, TheNameFilterKeepsWhatTheFieldTakes)
{
    struct Case {
        const char* text;
        int language;
        const char* kept;
    };
    const Case cases[] = {
        {" a b!", 0, "a b"},
        {"A\\/:*?\"<>|1", 0, "A1"},
        {"x\xE9y\xFF", 0, "x\xE9y"},
        {"  ", 0, ""},
        {"..\\x", 1, "..x"},
        {"a b.c", 1, "a b.c"},
        {"\xE9 e", 0,
         "\xE9"
         "e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(std::string(SinglePlayerSetup::FilterName(c.text, c.language).GetText() != nullptr
                                  ? SinglePlayerSetup::FilterName(c.text, c.language).GetText()
                                  : ""),
                  c.kept);
    }
    // Typed one at a time (each an edit the screen filters), in language 0.
    Screens().SwitchTo(ScreenManager::kSinglePlayerSetup);
    Type(" Al/pha 1!");
    EXPECT_EQ(std::string(NameEntry().GetText().GetText()), "Alpha 1");
}

TEST_F(SinglePlayerSetupTest, DeleteRemovesTheCampaignsOwnFilesOnlyAndNeverThroughALink)
{
    MakeCampaign("Gone", Status(1, 1));
    WriteFile(SaveFolder() / "Gone" / "tiny.Sav", "save");
    fs::create_directories(mFolder / "outside");
    WriteFile(mFolder / "outside" / "keep.Sav", "keep");
    fs::create_symlink(mFolder / "outside" / "keep.Sav", SaveFolder() / "Gone" / "link.Sav");
    MakeCampaign("Busy", Status(1, 0));
    WriteFile(SaveFolder() / "Busy" / "notes.txt", "mine");
    fs::create_directories(mFolder / "elsewhere" / "Real");
    WriteFile(mFolder / "elsewhere" / "Real" / "campaign.svc", Status(1, 0));
    fs::create_directory_symlink(mFolder / "elsewhere" / "Real", SaveFolder() / "Linked");

    Screens().SwitchTo(ScreenManager::kSinglePlayerSetup);
    ASSERT_EQ(Entries(CampaignList()), (std::vector<std::string>{"Busy", "Gone"}));
    // Without a selection nothing is asked.
    CampaignList().ClearSelection();
    ClickOn(SetupScreen(), "Delete Campaign");
    EXPECT_FALSE(Popup()->IsVisible());

    for (const char* name : {"Gone", "Busy"}) {
        SCOPED_TRACE(name);
        SetupScreen().ShowCampaignNamed(name);
        ClickOn(SetupScreen(), "Delete Campaign");
        EXPECT_EQ(Question(), SinglePlayerSetup::kAskDelete);
        Answer(true);
    }
    EXPECT_FALSE(fs::exists(SaveFolder() / "Gone"));
    EXPECT_EQ(Read(mFolder / "outside" / "keep.Sav"), "keep");
    // Another file keeps its folder, which is no longer a campaign.
    EXPECT_EQ(Read(SaveFolder() / "Busy" / "notes.txt"), "mine");
    EXPECT_FALSE(fs::exists(SaveFolder() / "Busy" / "campaign.svc"));
    EXPECT_TRUE(Entries(CampaignList()).empty());
    EXPECT_TRUE(SetupScreen().IsNewCampaignOpen());
    // A link in the saved-games folder is never followed, whatever asks.
    EXPECT_FALSE(Campaign::DeleteFiles("Linked"));
    EXPECT_FALSE(Campaign::DeleteFiles(".."));
    EXPECT_TRUE(fs::exists(mFolder / "elsewhere" / "Real" / "campaign.svc"));
    EXPECT_TRUE(fs::is_symlink(SaveFolder() / "Linked"));
}

// A campaign whose status file cannot be removed stays listed, and the player hears why.
TEST_F(SinglePlayerSetupTest, ACampaignThatCannotBeDeletedIsSaid)
{
    LoadShellWithPopupFont();
    fs::create_directories(SaveFolder() / "Stuck" / "campaign.svc" / "inside");
    Screens().SwitchTo(ScreenManager::kSinglePlayerSetup);
    ASSERT_EQ(Entries(CampaignList()), std::vector<std::string>{"Stuck"});
    ClickOn(*Popup(), "OkBtn2"); // it could not be read
    ClickOn(SetupScreen(), "Delete Campaign");
    ASSERT_EQ(Question(), SinglePlayerSetup::kAskDelete);
    Answer(true);
    EXPECT_TRUE(fs::is_directory(SaveFolder() / "Stuck" / "campaign.svc"));
    EXPECT_EQ(Entries(CampaignList()), std::vector<std::string>{"Stuck"});
    ASSERT_TRUE(Popup()->IsVisible());
    const std::string status =
        platform::HostPath((gGameApp.mPathManager->GetSaveFolder() + "Stuck\\campaign.svc").GetText());
    EXPECT_EQ(Unbroken(PopupText()), Unbroken(SinglePlayerSetup::NotDeletedText("Stuck", status.c_str())));
}

// The saved-games folder of a player with many campaigns: "Camp000", "Camp001", ... and, listed before
// them, entries that are no campaigns: a file, a folder without a status, a link to a campaign
// elsewhere and a folder whose name no campaign may have.
class CampaignLimitTest : public SinglePlayerSetupTest {
protected:
    static constexpr int kLimit = SinglePlayerSetup::kMaxListed;

    // Three digits: byte order is the order of their numbers.
    static std::string CampaignName(int i)
    {
        const std::string number = std::to_string(i);
        return "Camp" + std::string(3 - std::min<size_t>(number.size(), 3), '0') + number;
    }
    static std::vector<std::string> CampaignNames(int count)
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back(CampaignName(i));
        return names;
    }
    // A fresh folder of that many campaigns and that many of the entries that are none.
    void MakeFolder(int campaigns, int others)
    {
        fs::remove_all(SaveFolder());
        fs::create_directories(SaveFolder());
        for (int i = 0; i < campaigns; ++i)
            MakeCampaign(CampaignName(i), Status(1, 0));
        const std::function<void()> strays[] = {
            [&] { WriteFile(SaveFolder() / "A file", "x"); },
            [&] { fs::create_directories(SaveFolder() / "B no status"); },
            [&] {
                fs::create_directories(mFolder / "elsewhere" / "Real");
                WriteFile(mFolder / "elsewhere" / "Real" / "campaign.svc", Status(1, 0));
                fs::create_directory_symlink(mFolder / "elsewhere" / "Real", SaveFolder() / "B linked");
            },
            [&] { MakeCampaign("B refused.", Status(1, 0)); },
        };
        ASSERT_LE(others, int(std::size(strays)));
        for (int i = 0; i < others; ++i)
            strays[i]();
    }
    // The screen shown anew, from the main menu.
    void ShowSetup()
    {
        Screens().SwitchTo(ScreenManager::kMainMenu);
        Screens().SwitchTo(ScreenManager::kSinglePlayerSetup);
    }
    // The list's choice: the campaign shown, in view among the list's rows.
    void ExpectChosenInView(const std::string& name)
    {
        const VTextBtnBox& list = CampaignList();
        EXPECT_EQ(SelectedEntryOf(list), name);
        EXPECT_GE(list.GetSelectedEntry(), list.GetTop());
        EXPECT_LT(list.GetSelectedEntry(), list.GetTop() + list.GetButtonCount());
        ASSERT_NE(gGameApp.mBattle.mRulesEngine->GetCampaign(), nullptr);
        EXPECT_EQ(std::string(gGameApp.mBattle.mRulesEngine->GetCampaign()->GetName().GetText()), name);
    }
    // New campaign with the list full: the box says so, nothing is made or loaded, and its OK
    // leaves the list as it was.
    void ExpectNewCampaignRefused()
    {
        const std::vector<std::string> before = SaveEntries();
        const std::vector<std::string> listed = Entries(CampaignList());
        const int reads = KazReads();
        ClickOn(SetupScreen(), "New Campaign");
        EXPECT_FALSE(SetupScreen().IsNewCampaignOpen());
        ASSERT_TRUE(Popup()->IsVisible());
        EXPECT_EQ(PopupText(), SinglePlayerSetup::ListFullText());
        EXPECT_EQ(Question(), SinglePlayerSetup::kToldNotDone);
        Post(WM_CHAR, 0, 0, VK_RETURN);
        EXPECT_FALSE(Popup()->IsVisible());
        EXPECT_FALSE(SetupScreen().IsNewCampaignOpen());
        EXPECT_EQ(SaveEntries(), before);
        EXPECT_EQ(Entries(CampaignList()), listed);
        EXPECT_EQ(KazReads(), reads);
        EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kSinglePlayerSetup);
    }
};

// The list holds as many campaigns as its limit, whatever else the folder holds ("." and "..",
// files, folders that are no campaigns, listed before them); below the limit New campaign makes one
// that the list shows the next time, at it New campaign says so and makes nothing.
TEST_F(CampaignLimitTest, TheListCountsCampaignsOnlyAndNewCampaignStopsAtItsLimit)
{
    LoadShellWithPopupFont();
    struct Case {
        int campaigns;
        int others;
        int entries; // of the folder, "." and ".." counted
    };
    const Case cases[] = {
        {kLimit - 2, 0, 99},  {kLimit - 1, 0, 100}, {kLimit - 2, 2, 101}, {kLimit - 1, 4, 104},
        {kLimit - 3, 4, 102}, {kLimit, 0, 101},     {kLimit, 4, 105},     {kLimit + 1, 0, 102},
        {kLimit - 1, 1, 101}, {kLimit - 1, 2, 102}, {kLimit, 1, 102},     {kLimit + 2, 3, 106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.campaigns << " campaigns, " << c.others << " other entries");
        MakeFolder(c.campaigns, c.others);
        ASSERT_EQ(int(SaveEntries().size()) + 2, c.entries);
        ShowSetup();
        const int listed = std::min(c.campaigns, kLimit);
        EXPECT_EQ(Entries(CampaignList()), CampaignNames(listed));
        ExpectChosenInView(CampaignName(listed - 1));
        if (c.campaigns >= kLimit) {
            ExpectNewCampaignRefused();
            continue;
        }
        CreateCampaign("Zulu"); // New campaign opens the panel
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMissionBrief);
        EXPECT_TRUE(fs::exists(SaveFolder() / "Zulu" / "campaign.svc"));
        ShowSetup();
        std::vector<std::string> names = CampaignNames(listed);
        names.push_back("Zulu");
        EXPECT_EQ(Entries(CampaignList()), names);
        ExpectChosenInView("Zulu");
        if (listed + 1 == kLimit)
            ExpectNewCampaignRefused();
    }
}

// Delete at the limit and below it: the campaign chosen after it is one the list shows, in view,
// and the campaign shown; below the limit again, New campaign opens its panel.
TEST_F(CampaignLimitTest, AfterADeleteTheListChoosesACampaignItShows)
{
    LoadShellWithPopupFont();
    struct Case {
        int campaigns;
        int others;
        const char* chosenAfter; // the last listed once the last one is deleted
        bool fullAfter;
    };
    const Case cases[] = {
        {kLimit - 1, 0, "Camp096", false},
        {kLimit, 4, "Camp097", false},
        {kLimit, 0, "Camp097", false},
        // One past the limit (a folder copied in): the one not listed before takes the place.
        {kLimit + 1, 2, "Camp099", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.campaigns << " campaigns, " << c.others << " other entries");
        MakeFolder(c.campaigns, c.others);
        ShowSetup();
        const int listed = std::min(c.campaigns, kLimit);
        ASSERT_EQ(CampaignList().GetEntryCount(), listed);
        const std::string last = CampaignName(listed - 1);
        ExpectChosenInView(last);
        ClickOn(SetupScreen(), "Delete Campaign");
        ASSERT_EQ(Question(), SinglePlayerSetup::kAskDelete);
        Answer(true);
        EXPECT_FALSE(fs::exists(SaveFolder() / last));
        EXPECT_EQ(CampaignList().GetEntryCount(), std::min(c.campaigns - 1, kLimit));
        EXPECT_FALSE(CampaignList().ContainsEntry(last.c_str()));
        ExpectChosenInView(c.chosenAfter);
        if (c.fullAfter) {
            ExpectNewCampaignRefused();
        } else {
            ClickOn(SetupScreen(), "New Campaign");
            EXPECT_TRUE(SetupScreen().IsNewCampaignOpen());
            EXPECT_FALSE(Popup()->IsVisible());
        }
    }
}

TEST_F(SinglePlayerSetupTest, AMissionThatDoesNotLoadLeavesTheCampaignShownWithoutProgress)
{
    MakeCampaign("Far", Status(1, 2));
    Screens().SwitchTo(ScreenManager::kSinglePlayerSetup);
    ASSERT_EQ(Entries(MissionList()).size(), 3u);
    ClickOn(SetupScreen(), "Resume Campaign");
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kSinglePlayerSetup);
    EXPECT_EQ(Done(), 0.0f);
    EXPECT_EQ(gGameApp.mDisplay->mMissionReady, 0);
    EXPECT_TRUE(Logged("[MISSION LOAD]: Refused mission name \"missing.KAZ\""));
    EXPECT_EQ(SelectedEntryOf(CampaignList()), "Far");
    ASSERT_NE(gGameApp.mBattle.mRulesEngine->GetCampaign(), nullptr);
    EXPECT_EQ(gGameApp.mBattle.mRulesEngine->GetCampaign()->GetName(), "Far");
}

// A mission that does not load (its world file missing, of another stamp than the one expected,
// cut short, or its terrain missing) is said in the pop-up over the campaign screen, a notice that
// waits for no answer, and nothing of it stays loaded.
TEST_F(SinglePlayerSetupTest, AMissionThatDoesNotLoadIsSaidInThePopUpOverTheCampaign)
{
    LoadShellWithPopupFont();
    WriteDialogTexts();
    const fs::path tiny = mFolder / "scenarios" / "tiny.KAZ";
    const fs::path terrain = mFolder / "terrain" / WorldFileWriter::kTinyTerrain;
    const struct {
        const char* what;
        int scenario;
        std::function<void()> damage;
    } cases[] = {
        {"missing", 2, [] {}},
        {"another stamp", 0, [&] { WriteFile(tiny, WorldFileWriter::PlainWorldFile(7)); }},
        {"cut short", 0, [&] { fs::resize_file(tiny, 600); }},
        {"terrain missing", 0, [&] { fs::remove(terrain); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(tiny, WorldFileWriter::PlainWorldFile());
        ASSERT_TRUE(WorldFileWriter::WriteTinyTerrain(mFolder.string()));
        c.damage();
        Popup()->Show(false);
        MakeCampaign("Far", Status(1, c.scenario));
        Screens().SwitchTo(ScreenManager::kSinglePlayerSetup);
        SetupScreen().ShowCampaignNamed("Far");
        ClickOn(SetupScreen(), "Resume Campaign");
        EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kSinglePlayerSetup);
        ASSERT_TRUE(Popup()->IsVisible());
        EXPECT_EQ(PopupText(), "The mission could not be started.");
        EXPECT_EQ(Question(), 0);
        EXPECT_EQ(gGameApp.mBattle.mObjectManager, nullptr);
        EXPECT_EQ(gGameApp.mBattle.mTerrain, nullptr);
        EXPECT_EQ(gGameApp.mDisplay->mMissionReady, 0);
    }
}

// The campaign's status names a scenario its side's list does not hold: it could not be read.
TEST_F(SinglePlayerSetupTest, WithoutAScenarioListTheMissionListIsEmptyAndResumeOnlyLogs)
{
    fs::remove(mFolder / "scenarios" / "Demochina.mis");
    LoadShellWithPopupFont();
    CreateCampaign("East", false);
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kSinglePlayerSetup);
    EXPECT_TRUE(Entries(MissionList()).empty());
    EXPECT_TRUE(Logged("no scenario to resume"));
    ASSERT_TRUE(Popup()->IsVisible());
    EXPECT_EQ(PopupText(), "The campaign could not be read.");
    ClickOn(*Popup(), "OkBtn2");
    ClickOn(SetupScreen(), "Mission Briefing");
    EXPECT_TRUE(Logged("no scenario for the briefing"));
    EXPECT_EQ(KazReads(), 0);
}

// A listed campaign whose status file cannot be read is not shown as a campaign of some side with
// no missions: the pop-up says it could not be read, and nothing can be started from it.
TEST_F(SinglePlayerSetupTest, AnUnreadableCampaignIsSaidAndNothingOfItIsShown)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make; // the status file's place
    };
    LoadShellWithPopupFont();
    const Case cases[] = {
        {"cut short", [](const fs::path& at) { WriteFile(at, Status(1, 1).substr(0, 9)); }},
        {"a pipe", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& at) { fs::create_directories(at); }},
        {"past its scenarios", [](const fs::path& at) { WriteFile(at, Status(1, 5)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(SaveFolder() / "Torn");
        fs::create_directories(SaveFolder() / "Torn");
        c.make(SaveFolder() / "Torn" / "campaign.svc");
        Screens().SwitchTo(ScreenManager::kMainMenu);
        Screens().SwitchTo(ScreenManager::kSinglePlayerSetup);
        ASSERT_EQ(Entries(CampaignList()), std::vector<std::string>{"Torn"});
        ASSERT_TRUE(Popup()->IsVisible());
        EXPECT_EQ(PopupText(), "The campaign could not be read.");
        EXPECT_TRUE(Popup()->FindChild("OkBtn2")->TestAttributes(VComponent::kVisible));
        EXPECT_EQ(Label(SetupChild("AllUSChina")), "");
        EXPECT_TRUE(Entries(MissionList()).empty());
        EXPECT_EQ(gGameApp.mBattle.mRulesEngine->GetCampaign(), nullptr);
        ClickOn(*Popup(), "OkBtn2");
        EXPECT_FALSE(Popup()->IsVisible());
        ClickOn(SetupScreen(), "Resume Campaign");
        EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kSinglePlayerSetup);
        EXPECT_EQ(KazReads(), 0);
    }
}

// The question before a saved game is loaded is the dialog's fourth text as it stands: nothing of the
// mission is put into it, whatever it holds.
TEST_F(SinglePlayerSetupTest, TheLoadQuestionShowsItsDialogTextAsItStands)
{
    const std::string text = "Load the saved game of %s? %d";
    LoadShellWithPopupFont();
    WriteFile(mFolder / "text" / "English" / "DialogText.txt", "Text0\nText1\nText2\n\"" + text + "\"\nText4\n");
    Ui().LoadDialogTexts();
    ASSERT_EQ(std::string(Ui().GetDialogText(3).GetText()), text);
    MakeCampaign("Beta", Status(1, 1));
    WriteFile(SaveFolder() / "Beta" / "tiny.Sav", "save");
    Screens().SwitchTo(ScreenManager::kSinglePlayerSetup);
    ClickOn(MissionList().GetChild(0)); // mission 0, which has a saved game
    ClickOn(SetupScreen(), "Mission Briefing");
    ASSERT_EQ(Question(), SinglePlayerSetup::kAskLoadSavedGame);
    ASSERT_TRUE(Popup()->IsVisible());
    EXPECT_EQ(PopupText(), text);
}

TEST_F(SinglePlayerSetupTest, AMissionWithASavedGameOffersItAndAnEarlierMissionIsReplayed)
{
    MakeCampaign("Beta", Status(1, 1));
    WriteFile(SaveFolder() / "Beta" / "tiny.Sav", "save");
    Screens().SwitchTo(ScreenManager::kSinglePlayerSetup);
    ASSERT_EQ(Entries(MissionList()), (std::vector<std::string>{"US mission 0 *", "US mission 1"}));
    // The current mission has no saved game: its briefing loads.
    ClickOn(SetupScreen(), "Mission Briefing");
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMissionBrief);
    EXPECT_EQ(gGameApp.mBattle.mRulesEngine->mReplay, 0);
    EXPECT_EQ(gGameApp.mBattle.mRulesEngine->mCurrentScenario, 1);

    for (const bool load : {false, true}) {
        SCOPED_TRACE(load);
        Screens().SwitchTo(ScreenManager::kSinglePlayerSetup);
        ClickOn(MissionList().GetChild(0)); // the first row: mission 0, which has a saved game
        EXPECT_EQ(gGameApp.mBattle.mRulesEngine->mCurrentScenario, 0);
        ClickOn(SetupScreen(), "Mission Briefing");
        EXPECT_EQ(Question(), SinglePlayerSetup::kAskLoadSavedGame);
        Answer(load);
        if (load) {
            EXPECT_EQ(gGameApp.mLoadJournalRequest, 1);
            EXPECT_NE(std::string(SetupScreen().GetSavedGamePath().GetText()).find("tiny.Sav"), std::string::npos);
            // The journal finds the file offered under the name it is handed, and reads it.
            const std::string named = JournalManager::SavePath(gGameApp.mJournalFileName.GetText());
            ASSERT_FALSE(named.empty());
            EXPECT_EQ(platform::HostPath(named.c_str()), platform::HostPath(SetupScreen().GetSavedGamePath()));
            mLog.clear();
            gGameApp.TickShell(0.0f);
            EXPECT_TRUE(Logged("JournalManager::ReadSavedGame: reading stopped at [KAZFilename]"));
            EXPECT_EQ(Screens().mFaction, 1);
        } else {
            EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMissionBrief);
            EXPECT_EQ(gGameApp.mBattle.mRulesEngine->mReplay, 1);
            EXPECT_EQ(gGameApp.mBattle.mRulesEngine->mCurrentScenario, 0);
        }
    }
}

} // namespace
} // namespace screentest
