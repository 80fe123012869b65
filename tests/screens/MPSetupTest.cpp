// The multiplayer set-up screen: address-book entries and where they lead, scrolling the book,
// a server's details, the server list's selection, the rows that answered, and the two ways out
// to outside matchmaking (nothing real is started: the spawn hook stands in).
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/GameSettings.h"
#include "core/PathManager.h"
#include "multiplayer/ConnectionMessages.h"
#include "net/ServerBrowser.h"
#include "platform/Process.h"
#include "platform/Sockets.h"
#include "screens/BriefingScreen.h"
#include "screens/MPSetup.h"
#include "screens/WidgetCalls.h"
#include "tests/screens/ScreensWorld.h"
#include "tests/support/ProcessPair.h"
#include "ui/VSlider.h"
#include "ui/VStaticText.h"
#include "ui/VTextBtnBox.h"
#include "ui/VTextComponent.h"

namespace screentest {
namespace {

// Drives the multiplayer set-up screen through events that name its child widgets as their source,
// then reads the result back from labels, getters and settings. Servers enter through the screen's
// browser, and StepGameList carries them from there into the visible list and the address-book
// rows. Switching to the screen creates that browser and leaving drops it, so ports must be set
// before a switch and servers added after it. Programs the screen would launch end up in mSpawned
// instead of running.
class MPSetupTest : public ScreensWorld {
protected:
    void SetUp() override
    {
        ScreensWorld::SetUp();
        gGameApp.SetState(GameApp::kStateShell);
        GameSettings& settings = Settings();
        // The browser takes any free port: test programs run side by side.
        settings.mAnnouncePort = 0;
        // Entries are emptied so that a test sees just the addresses it writes itself.
        for (String& entry : settings.mIpAddress)
            entry = "";
        ASSERT_TRUE(Ui().LoadScreenDescription((std::string(QUENDRIL_FIXTURES) + "/ui/mp_setup.txt").c_str()));
        gGameApp.mScreenManager = std::make_unique<ScreenManager>();
        ASSERT_TRUE(gGameApp.mScreenManager->IsInitialized());
        // The switch brings up the browser, which is why the announce port is settled before this
        // point.
        gGameApp.mScreenManager->SwitchTo(MultiplayerSetup::kScreenId);
        ASSERT_NE(Mp(), nullptr);
        ASSERT_NE(Mp()->GetBrowser(), nullptr);
        // Records the request and hands back a made-up process id, which the screen takes as a
        // successful start. The hook holds a pointer to this fixture.
        platform::SetSpawnHook([this](const platform::SpawnRequest& request) {
            mSpawned.push_back(request);
            return 4242;
        });
    }
    void TearDown() override
    {
        // The hook captured this fixture, so it is removed before the fixture goes away; a later
        // launch would otherwise write into a dead object.
        platform::SetSpawnHook({});
        ScreensWorld::TearDown();
    }

    static GameSettings& Settings() { return *gGameApp.mSettings; }
    static ScreenManager& Screens() { return *gGameApp.mScreenManager; }
    // Looks the screen up afresh at each call and gives null if the manager has no such screen. It
    // also works while another screen is shown, because hiding the screen does not destroy it.
    static MultiplayerSetup* Mp()
    {
        return dynamic_cast<MultiplayerSetup*>(gGameApp.mScreenManager->GetScreen(MultiplayerSetup::kScreenId));
    }
    // Gives null both when the name is not found and when the widget has another type, so a wrong
    // type argument looks like a missing child.
    template <typename Widget = VComponent>
    static Widget* Child(const char* name)
    {
        return dynamic_cast<Widget*>(screens::FindNamed(Mp(), name));
    }
    // A missing label, a widget of another type and a null text all read as the empty string. A
    // check against "" therefore does not prove that the label exists.
    static std::string Label(const char* name)
    {
        const auto* label = Child<VStaticText>(name);
        return label != nullptr && label->GetText().GetText() != nullptr ? label->GetText().GetText() : "";
    }
    static std::string RowText(int row)
    {
        const auto* edit = Child<VTextComponent>(("Ip" + std::to_string(row + 1)).c_str());
        return edit != nullptr && edit->GetText().GetText() != nullptr ? edit->GetText().GetText() : "<none>";
    }
    // Hands the event straight to the screen, without the window queue or any hit test, so a
    // disabled or hidden child can still be the source.
    static void Send(int32_t type, const char* source, int32_t a = 0)
    {
        Mp()->HandleEvent(ui::Event(type, a, 0, Child(source)));
    }
    // The event carries no on or off value, so the button's state is set before it is sent. A
    // failed assertion in here ends this helper but not the test that called it.
    static void UseAddressBook(bool on)
    {
        auto* toggle = Child<VButton>("AddressBook");
        ASSERT_NE(toggle, nullptr);
        toggle->SetPressed(on);
        Send(ui::kEventPressed, "AddressBook");
        ASSERT_EQ(Mp()->IsAddressBookMode(), on);
    }
    // A server's answer as the browser keeps it: from `source`, advertising another host.
    static void AddServer(const char* source, const char* name, uint16_t joinPort = 2346)
    {
        NetAddress addresses[3];
        addresses[ServerBrowser::kInfoAddress] = NetAddress(NetAddress::kUdp, "10.9.9.9", 2348);
        addresses[ServerBrowser::kGameAddress] = NetAddress(NetAddress::kTcpIp, "10.9.9.9", joinPort);
        ASSERT_TRUE(
            Mp()->GetBrowser()->AddServer(NetAddress(NetAddress::kUdp, source, 2347), 7, String(name), addresses));
    }
    static std::string Address(const NetAddress& address)
    {
        return std::string(address.GetKind() == NetAddress::kTcpIp ? "tcp " : "udp ") +
               (address.GetHost() != nullptr ? address.GetHost() : "") + ":" + std::to_string(address.GetPort());
    }

    // Launch requests in the order they came. The list is not cleared within a test, so a later
    // size check also counts earlier launches.
    std::vector<platform::SpawnRequest> mSpawned;
};

TEST_F(MPSetupTest, AddressBookEntriesParseWithinTheirBoundAndLeadToTheSettingsPorts)
{
    struct Case {
        std::string text;
        // The parser's result: 2 for host and port, 1 for a host alone, 0 for a refused entry.
        int fields;
        std::string host;
        int port;
    };
    // A port that is present must lie in 1 to 65535, so "h:0" and "h:70000" refuse the whole
    // entry, while "h:x" has no number and still counts as a host alone. A host may have 255
    // characters; with 256 it is refused, not cut. "Host" fails because its first capital leaves
    // an empty host.
    const Case cases[] = {
        {"10.0.0.5", 1, "10.0.0.5", 0},
        {"host.example:4000", 2, "host.example", 4000},
        {"myHost", 1, "my", 0}, // the host ends at the first capital
        {"h:", 1, "h", 0},
        {"h:x", 1, "h", 0},
        {"h: 42", 2, "h", 42},
        {"h:+65535", 2, "h", 65535},
        {std::string(255, 'a'), 1, std::string(255, 'a'), 0},
        {std::string(256, 'a'), 0, "", 0},
        {std::string(300, 'a') + ":80", 0, "", 0},
        {"h:0", 0, "", 0},
        {"h:70000", 0, "", 0},
        {"h:-5", 0, "", 0},
        {"h:99999999999999999999999", 0, "", 0},
        {"", 0, "", 0},
        {"Host", 0, "", 0},
        {":2346", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AddressBookEntry entry;
        EXPECT_EQ(ParseAddressBookEntry(c.text.c_str(), &entry), c.fields);
        // For a refused entry the contents of the host and port are left unchecked, so callers
        // must look at the result first.
        if (c.fields > 0) {
            EXPECT_EQ(std::string(entry.host), c.host);
            EXPECT_EQ(entry.port, c.port);
        }
    }
    EXPECT_EQ(ParseAddressBookEntry(nullptr, nullptr), 0);

    // The selected entry joins over TCP/IP at its port or the JoinPort setting, and is asked at the
    // InfoPort setting; an entry that does not parse leads nowhere.
    UseAddressBook(true);
    struct Lead {
        const char* entry;
        uint16_t joinPort;
        const char* join;
        const char* info;
    };
    // A port in the entry replaces the JoinPort setting for joining but leaves the info port
    // alone: "host.example:4000" is joined at 4000 and still asked at 2348. A null join marks an
    // entry that must give no address.
    const Lead leads[] = {
        {"10.0.0.5", 2346, "tcp 10.0.0.5:2346", "udp 10.0.0.5:2348"},
        {"host.example:4000", 2346, "tcp host.example:4000", "udp host.example:2348"},
        {"10.0.0.5", 5000, "tcp 10.0.0.5:5000", "udp 10.0.0.5:2348"},
        {"h:70000", 2346, nullptr, nullptr},
    };
    for (const Lead& lead : leads) {
        SCOPED_TRACE(lead.entry);
        // The address is taken from the settings at the time of the call, so no ShowRows is needed
        // between the cases.
        Settings().mIpAddress[0] = lead.entry;
        Settings().mJoinPort = lead.joinPort;
        NetAddress join, info;
        ASSERT_EQ(Mp()->GetSelectedAddress(&join, &info), lead.join != nullptr);
        if (lead.join != nullptr) {
            EXPECT_EQ(Address(join), lead.join);
            EXPECT_EQ(Address(info), lead.info);
        }
    }
}

TEST_F(MPSetupTest, ScrollingKeepsTheSelectedEntryWhileItIsShownAndNeverPassesTheBook)
{
    UseAddressBook(true);
    // The last number of each address is its entry index, so a row's text tells which entry it
    // shows.
    for (int k = 0; k < MultiplayerSetup::kEntries; ++k)
        Settings().mIpAddress[k] = ("127.0.1." + std::to_string(k)).c_str();
    // The rows must take the new entries before the edit below ends: finishing an edit stores the
    // row's text in the settings, and the old text would overwrite entry 5.
    Mp()->ShowRows();
    Send(ui::kEventEditFinished, "Ip6");
    ASSERT_EQ(Mp()->GetSelectedRow(), 5);
    auto* slider = Child<VSlider>("AddressSlider");
    ASSERT_NE(slider, nullptr);
    struct Step {
        int value;
        int firstRow;
        int selectedRow;
    };
    // Entry 5 stays selected at row 3; then it scrolls out above (row 0 sticks); the slider's own
    // range reaches 31, but the first row stops at 25; back at the top the selection sticks to row 6.
    const Step steps[] = {{2, 2, 3}, {10, 10, 0}, {31, 25, 0}, {0, 0, 6}};
    // The steps build on each other. At first row 2, entry 5 sits at row 5 - 2 = 3. At 10 it would
    // sit at -5, so row 0 and with it entry 10 is selected. At 25 row 0 holds entry 25, and back
    // at 0 that entry lies below the last row, 6.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.value);
        // Setting the value is enough to scroll; no event is sent by hand.
        slider->SetValue(step.value);
        EXPECT_EQ(Mp()->GetFirstRow(), step.firstRow);
        EXPECT_EQ(Mp()->GetSelectedRow(), step.selectedRow);
        for (int row = 0; row < MultiplayerSetup::kRows; ++row)
            EXPECT_EQ(RowText(row), "127.0.1." + std::to_string(step.firstRow + row));
        // Keyboard focus has to follow the selection, or typing would go to a row other than the
        // selected one.
        EXPECT_EQ(Ui().GetSlot(WidgetManager::kSlotFocus),
                  Child(("Ip" + std::to_string(step.selectedRow + 1)).c_str()));
    }
}

TEST_F(MPSetupTest, DetailsComeOnlyFromTheSelectedServerAndAGameInProgressCannotBeJoined)
{
    AddServer("127.0.0.9", "Game\x01 One");
    // Nothing is clicked here: the first server to enter the list becomes the selected one.
    Mp()->StepGameList();
    auto* list = Child<VTextBtnBox>("AvailableGamesList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetEntryCount(), 1);
    // The control character is dropped and the space after it stays.
    EXPECT_EQ(std::string(list->GetEntry(0).GetText()), "Game One");
    // Joined and asked at the answer's source with the advertised ports, never at the advertised host.
    NetAddress join, info;
    ASSERT_TRUE(Mp()->GetSelectedAddress(&join, &info));
    EXPECT_EQ(Address(join), "tcp 127.0.0.9:2346");
    EXPECT_EQ(Address(info), "udp 127.0.0.9:2348");

    GameServerInfo answer(NetVersion(1, 2, 'c'), NetVersion(1, 0, 'a'), 0);
    // The escape character is dropped and the rest is cut to 64 characters: "Long[2J" has 7, which
    // leaves room for 57 of the 100 letters.
    answer.mGameName = (std::string("Long\x1b[2J") + std::string(100, 'g')).c_str();
    answer.mMissionName = "Map";
    // The percent signs show that the text is displayed as it is and not used as a format.
    answer.mDescription = "Capture %s%n";
    answer.mInProgress = 1;
    answer.mPasswordRequired = 1;
    // More names than the screen holds: only four are ever read.
    for (int i = 0; i < 6; ++i) {
        answer.mPlayers.push_back(("P" + std::to_string(i)).c_str());
        answer.mForceSlots.push_back(("S" + std::to_string(i)).c_str());
    }
    const NetAddress other(NetAddress::kUdp, "127.0.0.10", 2348);
    // Details from another address, or from none, must change nothing: the ping stays empty and
    // the open lock stays visible.
    Mp()->ShowGameDetails(&other, answer, 37);
    Mp()->ShowGameDetails(nullptr, answer, 37);
    EXPECT_EQ(Label("PingText"), "");
    EXPECT_TRUE(Child("UnlockedLock")->TestAttributes(VComponent::kVisible));

    // The same answer now counts because it comes from the address that GetSelectedAddress gave
    // for asking.
    Mp()->ShowGameDetails(&info, answer, 37);
    EXPECT_EQ(Label("PingText"), "37");
    EXPECT_EQ(Label("IpText"), "Long[2J" + std::string(57, 'g'));
    EXPECT_EQ(Label("GameMapName"), "Map");
    EXPECT_EQ(Label("GameTypeName"), "Capture %s%n");
    EXPECT_EQ(Label("ServerVersionNum"), "v001.02c");
    EXPECT_TRUE(Child("ServerVersionNum")->TestAttributes(VComponent::kVisible));
    EXPECT_TRUE(Child("LockedLock")->TestAttributes(VComponent::kVisible));
    EXPECT_FALSE(Child("UnlockedLock")->TestAttributes(VComponent::kVisible));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Label(("PlayerName" + std::to_string(i + 1)).c_str()), "P" + std::to_string(i));
        EXPECT_EQ(Label(("LocationName" + std::to_string(i + 1)).c_str()), "S" + std::to_string(i));
    }
    EXPECT_TRUE(Child("GameInProgressBar")->TestAttributes(VComponent::kVisible));
    // The game in progress is what disables joining; the password does not, as the second answer
    // below still requires one and can be joined.
    EXPECT_FALSE(Child("JoinGame")->TestAttributes(VComponent::kEnabled));

    // The second answer is shorter than the first, with one player and no slots, so labels filled
    // before must be emptied and a player without a slot must be accepted.
    answer.mInProgress = 0;
    answer.mPlayers.resize(1);
    answer.mForceSlots.clear();
    Mp()->ShowGameDetails(&info, answer, 5);
    EXPECT_TRUE(Child("JoinGame")->TestAttributes(VComponent::kEnabled));
    EXPECT_FALSE(Child("GameInProgressText")->TestAttributes(VComponent::kVisible));
    EXPECT_EQ(Label("PlayerName1"), "P0");
    EXPECT_EQ(Label("PlayerName2"), "");
    EXPECT_EQ(Label("LocationName1"), "");
}

TEST_F(MPSetupTest, TheAnswerToTheInfoPortReachesTheScreenOnlyWhileItIsUp)
{
    AddServer("127.0.0.9", "Game");
    Mp()->StepGameList();
    // The message carries the clock's value at sending, from which the ping is worked out on
    // arrival.
    GameServerInfo sent(NetVersion(1, 0, 'a'), NetVersion(1, 0, 'a'), timeGetTime());
    sent.mGameName = "Game";
    CommBuffer buffer;
    ASSERT_TRUE(sent.Encode(&buffer));
    // The clock moves between sending and arrival, so the expected ping is exactly 25.
    platform::AdvanceClock(25);
    // The main menu comes first, so the label is still empty when that pass checks it. The cast
    // gives both list elements the type int.
    for (const int screen : {int(ScreenManager::kMainMenu), MultiplayerSetup::kScreenId}) {
        SCOPED_TRACE(screen);
        Screens().SwitchTo(screen);
        // A fresh packet is filled for each pass, because Create reads from it; the encoded bytes
        // stay in buffer.
        CommBuffer packet;
        packet.SetData(buffer.GetLength(), buffer.GetData(), false);
        std::unique_ptr<NetMessage> received = GameServerInfo::Create(
            kUnknownMachineId, std::make_unique<NetAddress>(NetAddress::kUdp, "127.0.0.9", 2348), &packet);
        ASSERT_NE(received, nullptr);
        ASSERT_TRUE(received->IsValid());
        if (screen == MultiplayerSetup::kScreenId) {
            AddServer("127.0.0.9", "Game"); // the screen's browser is new after the switch
            Mp()->StepGameList();
        }
        // The message is given no target and finds the screen by itself, so whether the screen is
        // up decides if the details arrive.
        received->Execute(nullptr);
        EXPECT_EQ(Label("PingText"), screen == ScreenManager::kMainMenu ? "" : "25");
    }
}

TEST_F(MPSetupTest, ABookServerOnLoopbackTurnsGreenAndAnswersWithItsDetailsAndPing)
{
    // The server's browsing ports on an address of their own, at the ports of the settings.
    const uint16_t announce = processpair::FreePort(true);
    const uint16_t info = processpair::FreePort(true);
    ASSERT_NE(announce, 0);
    ASSERT_NE(info, 0);
    Settings().mAnnouncePort = announce;
    Settings().mInfoPort = info;
    Settings().mIpAddress[0] = "127.0.0.2:4100";
    // The browser made in SetUp does not know the new ports. Leaving and entering again replaces
    // it with one that does.
    Screens().SwitchTo(ScreenManager::kMainMenu);
    Screens().SwitchTo(MultiplayerSetup::kScreenId);
    NetAddress addresses[3] = {NetAddress(NetAddress::kUdp, "127.0.0.2", info),
                               NetAddress(NetAddress::kTcpIp, "127.0.0.2", 4100),
                               NetAddress(NetAddress::kTcpIp, "127.0.0.2", 2349)};
    const NetAddress at(NetAddress::kUdp, "127.0.0.2", announce);
    ServerInfo server(GameServerInfo::kGameStatus, String("Loop game"), addresses, at, at);
    ASSERT_TRUE(server.IsReady());
    // The asker's time is passed back unchanged in the answer, so the asker can measure the round
    // trip with its own clock.
    AnnouncePort details(NetAddress(NetAddress::kUdp, "127.0.0.2", info), [](uint32_t milliseconds) {
        auto answer = std::make_unique<GameServerInfo>(NetVersion(1, 0, 'a'), NetVersion(1, 0, 'a'), milliseconds);
        answer->mGameName = "Loop game";
        answer->mMissionName = "Ridge";
        answer->mPlayers = {String("Host")};
        return std::unique_ptr<NetMessage>(std::move(answer));
    });
    ASSERT_TRUE(details.IsReady());

    UseAddressBook(true);
    // Both ends run in this one thread and take turns. The loop stops at the first answer, and 200
    // frames bound the wait if none comes.
    for (int frame = 0; frame < 200 && !Mp()->HasAnswered(0); ++frame) {
        server.Update();
        Mp()->Tick(0.02f);
    }
    ASSERT_TRUE(Mp()->HasAnswered(0));
    EXPECT_EQ(Child<VTextComponent>("Ip1")->GetTextColor(), MultiplayerSetup::kAnsweredColor);

    // Ending the edit selects the row, and the selected server is the one asked for details.
    Send(ui::kEventEditFinished, "Ip1");
    for (int frame = 0; frame < 200 && Label("IpText").empty(); ++frame) {
        platform::AdvanceClock(3);
        details.Update();
        Mp()->Tick(0.02f);
    }
    EXPECT_EQ(Label("IpText"), "Loop game");
    EXPECT_EQ(Label("GameMapName"), "Ridge");
    EXPECT_EQ(Label("PlayerName1"), "Host");
    // The ping depends on how many frames the answer took, so the test asks for digits and not for
    // a certain number.
    EXPECT_FALSE(Label("PingText").empty());
    EXPECT_EQ(Label("PingText").find_first_not_of("0123456789"), std::string::npos);
}

TEST_F(MPSetupTest, TheListKeepsItsSelectedServerAcrossUpdates)
{
    AddServer("127.0.0.9", "Nine");
    Mp()->StepGameList();
    AddServer("127.0.0.3", "Three");
    AddServer("127.0.0.5", "Five");
    Mp()->StepGameList();
    auto* list = Child<VTextBtnBox>("AvailableGamesList");
    ASSERT_EQ(list->GetEntryCount(), 3);
    // The two new servers may move the selected one to another position, so it is recognised by
    // its text and not by its index.
    EXPECT_EQ(std::string(list->GetEntry(list->GetSelectedEntry()).GetText()), "Nine");
    // The selected server leaves: the first entry is selected.
    Mp()->GetBrowser()->RemoveServer(NetAddress(NetAddress::kUdp, "127.0.0.9", 2347));
    Mp()->StepGameList();
    ASSERT_EQ(list->GetEntryCount(), 2);
    EXPECT_EQ(list->GetSelectedEntry(), 0);
}

TEST_F(MPSetupTest, ABookEntryThatAnswersTurnsGreenARefreshGreyAndEntriesKeepNoLineBreak)
{
    Settings().mIpAddress[0] = "127.0.0.5";
    Settings().mIpAddress[1] = "127.0.0.6";
    Settings().mIpAddress[2] = "127.0.0.5:4001";
    UseAddressBook(true);
    AddServer("127.0.0.5", "Five");
    Mp()->StepGameList();
    EXPECT_TRUE(Mp()->HasAnswered(0));
    EXPECT_FALSE(Mp()->HasAnswered(1)); // another host
    EXPECT_FALSE(Mp()->HasAnswered(2)); // another port
    const auto color = [](int row) {
        return Child<VTextComponent>(("Ip" + std::to_string(row + 1)).c_str())->GetTextColor();
    };
    EXPECT_EQ(color(0), MultiplayerSetup::kAnsweredColor);
    EXPECT_EQ(color(1), MultiplayerSetup::kSilentColor);
    Send(ui::kEventClicked, "Refresh");
    // A refresh forgets the answers at once, without waiting for a server to stay silent.
    EXPECT_FALSE(Mp()->HasAnswered(0));
    EXPECT_EQ(color(0), MultiplayerSetup::kSilentColor);

    // A pasted line break never reaches the settings file, where it would start another key.
    Child<VTextComponent>("Ip2")->SetText("127.0.0.7\r\nJoinPort=1");
    Send(ui::kEventEditFinished, "Ip2");
    // Both line-break characters are removed and nothing takes their place, so the two parts run
    // together.
    EXPECT_STREQ(Settings().mIpAddress[1], "127.0.0.7JoinPort=1");
    EXPECT_EQ(Mp()->GetSelectedRow(), 1);
}

TEST_F(MPSetupTest, AServerThatCannotStartAsksAndTheAnswerBrowsesAgain)
{
    // Another program listens on the join port.
    const platform::SOCKET holder = platform::socket(platform::AF_INET, platform::SOCK_STREAM, 0);
    ASSERT_NE(holder, platform::INVALID_SOCKET);
    platform::sockaddr_in address;
    address.sin_family = platform::AF_INET;
    address.sin_addr.s_addr = platform::INADDR_ANY;
    address.sin_port = 0;
    int length = sizeof(address);
    ASSERT_EQ(platform::bind(holder, &address, sizeof(address)), 0);
    ASSERT_EQ(platform::listen(holder, 1), 0);
    ASSERT_EQ(platform::getsockname(holder, &address, &length), 0);
    Settings().mJoinPort = platform::ntohs(address.sin_port);

    // The browser is dropped for the attempt to host, so after the failure there is neither a
    // network node nor a browser until the question is answered.
    Send(ui::kEventClicked, "CreateGame");
    EXPECT_EQ(gGameApp.mBattle.mNetworkNode, nullptr);
    EXPECT_EQ(Mp()->GetBrowser(), nullptr);
    // The pending action records which question the popup asks, and so what the click on it means.
    EXPECT_EQ(gGameApp.mInputHandler->mPendingAction, MultiplayerSetup::kQuestionNetworkFailed);
    VComponent* popup = Ui().GetDialog(0);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->IsVisible());
    Mp()->HandleEvent(ui::Event(ui::kEventClicked, 0, 0, popup));
    EXPECT_NE(Mp()->GetBrowser(), nullptr);
    EXPECT_NE(Mp()->GetInfoPort(), nullptr);
    platform::closesocket(holder);
}

TEST_F(MPSetupTest, TheLobbyProgramStartsAsOneArgumentAndAFailedStartKeepsTheGame)
{
    // The space in the folder name shows that the path is passed as one argument and not split.
    const std::filesystem::path folder = mFolder / "a b";
    std::filesystem::create_directories(folder);
    WriteFile(folder / "MPLAYnow.exe", "#!/bin/sh\n");
    std::filesystem::permissions(folder / "MPLAYnow.exe", std::filesystem::perms::owner_all);
    gGameApp.mPathManager->SetProgramFolder(folder.c_str());

    // The injected failure is used up by one start, so the first click fails and the second goes
    // through.
    platform::InjectFailure("CreateProcessA", DDERR_GENERIC);
    Send(ui::kEventClicked, "MPLAYER");
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateShell);
    EXPECT_TRUE(mSpawned.empty());

    Send(ui::kEventClicked, "MPLAYER");
    ASSERT_EQ(mSpawned.size(), 1u);
    const std::string path = (folder / "MPLAYnow.exe").string();
    EXPECT_EQ(mSpawned[0].argv, std::vector<std::string>{path});
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateQuit);

    // No program there, or no folder known: nothing starts and the game goes on.
    for (const char* programFolder : {"/nonexistent-quendril", ""}) {
        // The successful start above left the quit state, so the shell state is put back before
        // each further attempt.
        gGameApp.SetState(GameApp::kStateShell);
        gGameApp.mPathManager->SetProgramFolder(programFolder);
        Send(ui::kEventClicked, "MPLAYER");
        EXPECT_EQ(gGameApp.GetState(), GameApp::kStateShell);
    }
    // The one request is the earlier successful start; neither folder added another.
    EXPECT_EQ(mSpawned.size(), 1u);
}

TEST_F(MPSetupTest, ZoneOpensOnlyAWebAddressFromTheSettings)
{
    // The scheme must be lower case and stand at the very start, with something after it. Spaces
    // and tabs are refused, and so is a leading dash, which a program could read as an option.
    const char* refused[] = {"",           "file:///etc/passwd",   "javascript:x",
                             "https://",   "https://a b",          "http://a\tb",
                             "-https://x", "HTTPS://upper.invalid"};
    for (const char* address : refused) {
        SCOPED_TRACE(address);
        Settings().mZoneAddress = address;
        Send(ui::kEventClicked, "ZONE");
        EXPECT_TRUE(mSpawned.empty());
        EXPECT_EQ(gGameApp.GetState(), GameApp::kStateShell);
    }
    Settings().mZoneAddress = "https://example.invalid/p";
    // One failed opening must leave the game running; the next click succeeds and quits.
    platform::InjectFailure("ShellExecuteA", DDERR_GENERIC);
    Send(ui::kEventClicked, "ZONE");
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateShell);
    Send(ui::kEventClicked, "ZONE");
    ASSERT_EQ(mSpawned.size(), 1u);
    EXPECT_EQ(mSpawned[0].argv, (std::vector<std::string>{"xdg-open", "https://example.invalid/p"}));
    // The opener is named without a folder, so it has to be looked up on the search path.
    EXPECT_TRUE(mSpawned[0].searchPath);
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateQuit);
}

TEST_F(MPSetupTest, EscAndMainMenuLeaveAndHidingDropsTheNetworkObjects)
{
    for (bool esc : {false, true}) {
        SCOPED_TRACE(esc);
        // The pass before ended on the main menu, so the screen is entered again, which also gives
        // it a new browser to drop.
        Screens().SwitchTo(MultiplayerSetup::kScreenId);
        ASSERT_NE(Mp()->GetBrowser(), nullptr);
        if (esc)
            EXPECT_TRUE(Mp()->OnKeyDown(ui::Event(ui::kEventKeyDown, MultiplayerSetup::kKeyEscape)));
        else
            Send(ui::kEventClicked, "MainMenu");
        EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMainMenu);
        EXPECT_EQ(Mp()->GetBrowser(), nullptr);
        EXPECT_EQ(Mp()->GetInfoPort(), nullptr);
    }
}

TEST_F(MPSetupTest, AScreenWithoutItsChildrenStillRuns)
{
    // Built directly and not from a screen description, so each lookup of a child finds nothing
    // and has to be tolerated.
    MultiplayerSetup bare;
    bare.ApplyColorKey();
    bare.Show(true);
    bare.Tick(0.02f);
    // The strays carry names that the screen reacts to but are not its children, so the handlers
    // run while their own lookups come back empty.
    for (const char* name : {"JoinGame", "Refresh", "MPLAYER", "ZONE", "AddressBook", "Ip1"}) {
        VButton stray;
        stray.SetName(name);
        for (int32_t type : {ui::kEventClicked, ui::kEventPressed, ui::kEventEditFinished, ui::kEventValueChanged})
            bare.HandleEvent(ui::Event(type, 0, 0, &stray));
    }
    bare.SetAddressBookMode(true);
    bare.ShowRows();
    bare.Ask();
    GameServerInfo answer(NetVersion(1, 0, 'a'), NetVersion(1, 0, 'a'), 0);
    const NetAddress from(NetAddress::kUdp, "127.0.0.9", 2348);
    bare.ShowGameDetails(&from, answer, 1);
    // Hiding must release what Show(true) set up, even though the screen has no widgets.
    bare.Show(false);
    EXPECT_EQ(bare.GetBrowser(), nullptr);
    // The clicks on MPLAYER and ZONE can change the game's state, so the shell state is restored
    // before tear-down.
    gGameApp.SetState(GameApp::kStateShell);
}

} // namespace
} // namespace screentest
