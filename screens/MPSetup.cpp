// The multiplayer set-up screen.
#include "screens/MPSetup.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "app/Display.h"
#include "app/GameApp.h"
#include "app/InputHandler.h"
#include "core/DebugLog.h"
#include "core/PathManager.h"
#include "multiplayer/ConnectionMessages.h"
#include "multiplayer/NetworkNode.h"
#include "net/NetHost.h"
#include "net/ServerBrowser.h"
#include "platform/Process.h"
#include "screens/BriefingScreen.h"
#include "screens/GameLinks.h"
#include "screens/MainMenu.h"
#include "screens/ScreenManager.h"
#include "screens/UIManager.h"
#include "screens/WidgetCalls.h"
#include "session/Arbiter.h"
#include "ui/VButton.h"
#include "ui/VSlider.h"
#include "ui/VTextBtnBox.h"
#include "ui/VTextComponent.h"
#include "ui/WidgetManager.h"

namespace {

// A name's place here is the row's index in mRows: Ip1 is row 0 and shows the entry at mFirstRow.
constexpr const char* kRowNames[MultiplayerSetup::kRows] = {"Ip1", "Ip2", "Ip3", "Ip4", "Ip5", "Ip6", "Ip7"};
constexpr const char* kPlayerNames[MultiplayerSetup::kMaxShownNames] = {"PlayerName1", "PlayerName2", "PlayerName3",
                                                                        "PlayerName4"};
constexpr const char* kLocationNames[MultiplayerSetup::kMaxShownNames] = {"LocationName1", "LocationName2",
                                                                          "LocationName3", "LocationName4"};
constexpr int32_t kMaxPort = 65535;
// An entry of the book is kept no longer than the settings file reads it back.
constexpr int kMaxEntryLength = 255;

// Decides where the host part of an entry ends: ParseAddressBookEntry stops at the first character
// outside this set, and a capital letter is outside it.
bool IsHostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
}

// The six characters isspace accepts in the C locale, tested without depending on the current
// locale.
bool IsScanBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// This port and the two below are read from the settings at each use, so a changed setting counts
// from the next query or join. The fixed numbers apply when there are no settings.
uint16_t JoinPortNumber()
{
    return CurrentSettings() != nullptr ? CurrentSettings()->mJoinPort : 2346;
}

uint16_t AnnouncePortNumber()
{
    return CurrentSettings() != nullptr ? CurrentSettings()->mAnnouncePort : 2347;
}

uint16_t InfoPortNumber()
{
    return CurrentSettings() != nullptr ? CurrentSettings()->mInfoPort : 2348;
}

// Gives "" for a missing text or an index outside the book, which the parser reports as no
// address. The pointer belongs to the settings' string, so it must not be kept across a change of
// that entry.
const char* EntryText(int entry)
{
    if (CurrentSettings() == nullptr || entry < 0 || entry >= MultiplayerSetup::kEntries)
        return "";
    const char* text = CurrentSettings()->mIpAddress[entry].GetText();
    return text != nullptr ? text : "";
}

using screens::ShowWidget;

// The state the screen starts from in Show, and the way back after a failed Join or Create.
void SetNoNetwork()
{
    if (gGameApp.mBattle.mArbiter != nullptr)
        gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeNone, false);
}

// The entry of the server list at that index, or the end.
std::map<NetAddress, ServerBrowser::Entry>::const_iterator ServerAt(const ServerBrowser& browser, int index)
{
    const auto& servers = browser.GetServers();
    // The index is checked first because std::next must not run past the end. It counts in the
    // map's address order, the same order in which StepGameList fills the list, so a list position
    // and a map position agree until the map changes.
    if (index < 0 || size_t(index) >= servers.size())
        return servers.end();
    return std::next(servers.begin(), index);
}

} // namespace

int ParseAddressBookEntry(const char* text, AddressBookEntry* out)
{
    if (text == nullptr || out == nullptr)
        return 0;
    *out = AddressBookEntry();
    int length = 0;
    while (IsHostChar(text[length])) {
        // A host of exactly kMaxHost characters passes. One more rejects the entry, since a
        // shortened name would stand for a different host.
        if (length == AddressBookEntry::kMaxHost) {
            out->host[0] = '\0';
            return 0;
        }
        out->host[length] = text[length];
        ++length;
    }
    if (length == 0)
        return 0;
    out->host[length] = '\0';
    const char* at = text + length;
    if (*at != ':')
        return 1;
    ++at;
    // As a scanned decimal: blanks, a sign, then digits; no digit leaves the host alone.
    while (IsScanBlank(*at))
        ++at;
    bool negative = false;
    if (*at == '+' || *at == '-')
        negative = *at++ == '-';
    if (*at < '0' || *at > '9')
        return 1;
    int64_t value = 0;
    // The value sticks at 65536, one above the highest port: 99999 becomes 65536 at its last
    // digit, and so does any longer number. A long row of digits therefore cannot overflow and
    // still fails the range test below.
    for (; *at >= '0' && *at <= '9'; ++at)
        value = std::min<int64_t>(value * 10 + (*at - '0'), int64_t(kMaxPort) + 1);
    if (negative || value == 0 || value > kMaxPort) {
        out->host[0] = '\0';
        return 0;
    }
    out->port = int32_t(value);
    return 2;
}

MultiplayerSetup::MultiplayerSetup() = default;

// Covers a screen destroyed while still shown, for which Show(false) has not released the browser
// and the info port.
MultiplayerSetup::~MultiplayerSetup()
{
    DeleteNetworking();
}

const String& MultiplayerSetup::GetClassName() const
{
    static const String kName("MultiplayerSetup");
    return kName;
}

// OpenZone hands the address to ShellExecuteA, which would open a program or a document just as
// well. So the scheme must be http or https in lower case, with at least one character after it
// and no blank or control character anywhere.
bool MultiplayerSetup::IsWebAddress(const String& address)
{
    const char* text = address.GetText();
    if (text == nullptr)
        return false;
    size_t scheme = 0;
    if (std::strncmp(text, "https://", 8) == 0)
        scheme = 8;
    else if (std::strncmp(text, "http://", 7) == 0)
        scheme = 7;
    if (scheme == 0 || text[scheme] == '\0')
        return false;
    for (const char* at = text; *at != '\0'; ++at) {
        // Without the cast, a byte above 0x7F would be negative where char is signed and would be
        // rejected as a control character.
        const unsigned char c = static_cast<unsigned char>(*at);
        if (c <= 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

void MultiplayerSetup::BindChildren()
{
    auto find = [this](const char* name) { return screens::FindNamed(this, name); };
    mGameMapName = find("GameMapName");
    mGameTypeName = find("GameTypeName");
    mAddressName = find("AddressName");
    mIpText = find("IpText");
    mGamesList = dynamic_cast<VTextBtnBox*>(find("AvailableGamesList"));
    mLockedLock = find("LockedLock");
    mUnlockedLock = find("UnlockedLock");
    mInProgressBar = find("GameInProgressBar");
    mInProgressText = find("GameInProgressText");
    mAddressBookText = find("AddressBookText");
    mLocalNetGames = find("LocalNetGames");
    mPingText = find("PingText");
    mServerVersion = find("ServerVersionNum");
    mJoinButton = find("JoinGame");
    for (int i = 0; i < kMaxShownNames; ++i) {
        mPlayerNames[size_t(i)] = find(kPlayerNames[i]);
        mLocationNames[size_t(i)] = find(kLocationNames[i]);
    }
    mIpContainer = dynamic_cast<VContainer*>(find("IPContainer"));
    // Cleared first, so that binding again without the container leaves no pointers from an
    // earlier binding behind.
    mRows.fill(nullptr);
    mSlider = nullptr;
    if (mIpContainer != nullptr) {
        for (int i = 0; i < kRows; ++i)
            mRows[size_t(i)] = dynamic_cast<VTextComponent*>(mIpContainer->FindChild(kRowNames[i]));
        mSlider = dynamic_cast<VSlider*>(mIpContainer->FindChild("AddressSlider"));
    }
}

void MultiplayerSetup::ApplyColorKey()
{
    ProcessContainer::ApplyColorKey();
    BindChildren();
    screens::ShowText(screens::FindNamed(this, "VersionNum"), MainMenu::VersionText());
    ShowWidget(mServerVersion, false);
    if (mIpContainer != nullptr)
        mIpContainer->SetEventsToParentFirst(true);
    for (VTextComponent* row : mRows)
        if (row != nullptr)
            row->SetReportKeys(true);
    ShowRows();
    // Puts the widgets into the state for the local list. The Refresh inside it returns at once as
    // long as Browse has made no browser.
    SetAddressBookMode(false);
}

void MultiplayerSetup::Show(bool on)
{
    const bool wasVisible = TestAttributes(kVisible);
    ProcessContainer::Show(on);
    // Acts on a real change; a repeated Show(true) would otherwise set the arbiter to no network
    // and wipe the details again.
    if (on && !wasVisible) {
        if (gGameApp.mScreenManager != nullptr)
            gGameApp.mScreenManager->mPendingChat = "";
        SetNoNetwork();
        ClearDetails();
        Browse();
    } else if (!on && wasVisible) {
        DeleteNetworking();
    }
}

// May be called repeatedly. The pending marks go together with the objects, so SendResolved finds
// nothing left to send. The answered marks stay, and the book's rows keep their colours.
void MultiplayerSetup::DeleteNetworking()
{
    mBrowser.reset();
    mInfoPort.reset();
    mQueryPending.fill(false);
    mAskPending = false;
}

void MultiplayerSetup::Browse()
{
    // Nothing is made while either object is still there, so the callers need not know whether
    // networking was released before.
    if (mBrowser != nullptr || mInfoPort != nullptr)
        return;
    if (mGamesList != nullptr)
        mGamesList->Clear();
    const GameSettings* settings = CurrentSettings();
    const uint8_t flag = settings == nullptr || settings->mBehindFirewall == 0 ? 1 : 0;
    const String address = Arbiter::ChooseNodeAddress();
    NetHost host(address.GetText() != nullptr ? address.GetText() : "", flag);
    // Each maker rewrites the host's one address: copies are taken at once.
    const NetAddress query = host.GetBroadcastAddress(AnnouncePortNumber());
    const NetAddress local = host.GetUdpAddressUnresolved(AnnouncePortNumber());
    mBrowser = std::make_unique<ServerBrowser>(GameServerInfo::kGameStatus, query, local, !mAddressBookMode);
    // Any free port of the same address: the answers come back to where the question left.
    const NetAddress info = host.GetUdpAddressUnresolved(0);
    mInfoPort = std::make_unique<InfoPort>(info, GameServerInfo::Create, NetworkID(0));
}

// Starts the search over. For the local list the browser asks by itself; for the address book each
// entry that parses is marked pending, and SendResolved sends its query now or in a later tick,
// once the name is known.
void MultiplayerSetup::Refresh()
{
    if (mBrowser == nullptr)
        return;
    mBrowser->Clear();
    if (mGamesList != nullptr)
        mGamesList->Clear();
    ClearDetails();
    if (!mAddressBookMode) {
        mBrowser->Refresh();
        return;
    }
    for (int k = 0; k < kEntries; ++k) {
        // The marks are reset before the entry is parsed, so an entry that has been emptied loses
        // its answered colour and is not matched by its old address.
        mAnswered[size_t(k)] = false;
        mQueried[size_t(k)] = false;
        mQueryPending[size_t(k)] = false;
        AddressBookEntry entry;
        if (ParseAddressBookEntry(EntryText(k), &entry) == 0)
            continue;
        // The query goes to the announce port whatever port the entry names.
        mQueryAddress[size_t(k)].Set(NetAddress::kUdp, entry.host, AnnouncePortNumber());
        // This is the port MatchBookEntries expects the server to advertise: an entry ending in
        // ":2400" counts as answered by a server whose game port is 2400, one without a port by a
        // server on the join port.
        mBookPort[size_t(k)] = entry.port != 0 ? uint16_t(entry.port) : JoinPortNumber();
        mQueryPending[size_t(k)] = true;
    }
    SendResolved();
    ShowRows();
}

// Runs from StepGameList each tick and directly from Refresh and Ask. A pending name that has been
// found is sent and its mark removed, so its query leaves once; one still being looked up waits
// for a later call; one that failed is dropped.
void MultiplayerSetup::SendResolved()
{
    uint32_t ipv4 = 0;
    for (int k = 0; k < kEntries; ++k) {
        if (!mQueryPending[size_t(k)])
            continue;
        const NetAddress& address = mQueryAddress[size_t(k)];
        if (address.FindIpv4(&ipv4)) {
            mQueryPending[size_t(k)] = false;
            mQueried[size_t(k)] = true;
            if (mBrowser != nullptr)
                mBrowser->SendQuery(address);
        } else if (!address.IsLookUpPending()) {
            // No such name: the entry stays grey.
            mQueryPending[size_t(k)] = false;
        }
    }
    // There is one such question at a time: a new Ask overwrites mAskAddress, so a server chosen
    // earlier whose name is still being looked up is no longer asked.
    if (mAskPending) {
        if (mAskAddress.FindIpv4(&ipv4)) {
            mAskPending = false;
            if (mInfoPort != nullptr)
                mInfoPort->SendTimeStamp(mAskAddress);
        } else if (!mAskAddress.IsLookUpPending()) {
            mAskPending = false;
        }
    }
}

void MultiplayerSetup::StepGameList()
{
    if (mBrowser == nullptr)
        return;
    SendResolved();
    if (mAddressBookMode) {
        mBrowser->Update();
        if (mBrowser->HasChanged()) {
            mBrowser->ClearChanged();
            MatchBookEntries();
        }
        return;
    }
    // While the list shows the browser's servers as they are, its selection names one of them.
    if (!mBrowser->HasChanged())
        RememberSelected();
    // Update may add or drop servers and so shift the map's positions under the list. The
    // selection therefore had to be remembered by address before this call.
    mBrowser->Update();
    if (!mBrowser->HasChanged())
        return;
    mBrowser->ClearChanged();
    if (mGamesList == nullptr)
        return;
    mGamesList->Clear();
    mGamesList->ClearSelection();
    // If a new server sorts ahead of the selected one at position 1, the loop finds the selected
    // address at 2 and keeps that. If the server has gone, keep stays 0 and the list returns to
    // its first entry.
    int index = 0;
    int keep = 0;
    for (const auto& [sender, entry] : mBrowser->GetServers()) {
        mGamesList->AddEntry(CleanPeerText(entry.name, kMaxPeerText).GetText());
        uint32_t ipv4 = 0;
        if (mHasSelected && sender.GetPort() == mSelectedPort && sender.FindIpv4(&ipv4) && ipv4 == mSelectedIpv4)
            keep = index;
        ++index;
    }
    if (index > 0)
        mGamesList->ScrollTo(keep);
    // Taken again from the rebuilt list, whose positions agree with the map once more.
    RememberSelected();
}

void MultiplayerSetup::RememberSelected()
{
    // By the address its answer came from: nothing is copied each frame.
    mHasSelected = false;
    if (mBrowser == nullptr || mGamesList == nullptr)
        return;
    const auto selected = ServerAt(*mBrowser, mGamesList->GetSelectedEntry());
    // FindIpv4 writes straight into mSelectedIpv4, so the address and the port count only when
    // mHasSelected is true, which is set last.
    if (selected != mBrowser->GetServers().end() && selected->first.FindIpv4(&mSelectedIpv4)) {
        mSelectedPort = selected->first.GetPort();
        mHasSelected = true;
    }
}

// Needs a browser, which StepGameList has checked. There is no early exit after a match, so two
// entries naming the same server are both marked.
void MultiplayerSetup::MatchBookEntries()
{
    bool newlyAnswered = false;
    for (const auto& [sender, entry] : mBrowser->GetServers()) {
        uint32_t serverIpv4 = 0;
        if (!sender.FindIpv4(&serverIpv4))
            continue;
        // The port compared is the advertised game port, not the one the answer came from, so two
        // servers on one machine are told apart.
        const uint16_t port = entry.addresses[ServerBrowser::kGameAddress].GetPort();
        for (int k = 0; k < kEntries; ++k) {
            uint32_t bookIpv4 = 0;
            // Entries already answered are skipped, so the rows are redrawn for a first answer and
            // not at every change in the browser.
            if (mAnswered[size_t(k)] || !mQueried[size_t(k)] || mBookPort[size_t(k)] != port)
                continue;
            // The book's own names were looked up before their query left; the sender's
            // address is compared, never looked up.
            if (mQueryAddress[size_t(k)].FindIpv4(&bookIpv4) && bookIpv4 == serverIpv4) {
                mAnswered[size_t(k)] = true;
                newlyAnswered = true;
            }
        }
    }
    if (newlyAnswered)
        ShowRows();
}

void MultiplayerSetup::ShowRows()
{
    for (int i = 0; i < kRows; ++i) {
        VTextComponent* row = mRows[size_t(i)];
        if (row == nullptr)
            continue;
        // Rows are a window on the book: with mFirstRow at 3, row 2 shows entry 5.
        const int entry = mFirstRow + i;
        row->SetText(EntryText(entry));
        row->SetTextColor(HasAnswered(entry) ? kAnsweredColor : kSilentColor);
        row->Invalidate();
    }
    // The index is used unchecked because HandleEvent sets mSelectedRow either to a row found by
    // RowOf or to a value clamped to the rows.
    if (VTextComponent* row = mRows[size_t(mSelectedRow)]; row != nullptr && gWidgetManager != nullptr)
        gWidgetManager->SetSlot(row, WidgetManager::kSlotFocus);
}

// Either pointer may be null when the caller needs one address: Join asks for the game's address,
// Ask for the information address.
bool MultiplayerSetup::GetSelectedAddress(NetAddress* join, NetAddress* info) const
{
    if (!mAddressBookMode) {
        if (mBrowser == nullptr || mGamesList == nullptr)
            return false;
        const auto server = ServerAt(*mBrowser, mGamesList->GetSelectedEntry());
        if (server == mBrowser->GetServers().end())
            return false;
        // The answer's source with the advertised ports: the advertised host is not trusted.
        NetAddress joinAddress;
        NetAddress infoAddress;
        // Both addresses are worked out even when one is wanted, so a server lacking either counts
        // as no selection, and neither output is written before both have succeeded.
        if (!ServerBrowser::GetTrustedAddress(server->first, server->second, ServerBrowser::kGameAddress,
                                              NetAddress::kTcpIp, &joinAddress) ||
            !ServerBrowser::GetTrustedAddress(server->first, server->second, ServerBrowser::kInfoAddress,
                                              NetAddress::kUdp, &infoAddress))
            return false;
        if (join != nullptr)
            *join = joinAddress;
        if (info != nullptr)
            *info = infoAddress;
        return true;
    }
    AddressBookEntry entry;
    // The entry's port applies to joining alone. With ":2400" the game is joined at 2400, while
    // the information request goes to the port from InfoPortNumber.
    if (ParseAddressBookEntry(EntryText(mFirstRow + mSelectedRow), &entry) == 0)
        return false;
    if (join != nullptr &&
        !join->Set(NetAddress::kTcpIp, entry.host, entry.port != 0 ? uint16_t(entry.port) : JoinPortNumber()))
        return false;
    return info == nullptr || info->Set(NetAddress::kUdp, entry.host, InfoPortNumber());
}

// The details are emptied first, so that those of the previous server do not stand beside the new
// selection until an answer comes, or for good if none does.
void MultiplayerSetup::Ask()
{
    ClearDetails();
    mAskPending = false;
    if (mInfoPort == nullptr || !GetSelectedAddress(nullptr, &mAskAddress))
        return;
    // A book name is asked once it has been looked up, never waited for.
    mAskPending = true;
    // An address already known is asked at once; otherwise the pending mark lets a later tick do
    // it.
    SendResolved();
}

void MultiplayerSetup::ShowGameDetails(const NetAddress* sender, const GameServerInfo& info, uint32_t ping)
{
    NetAddress join;
    uint32_t senderIpv4 = 0;
    uint32_t joinIpv4 = 0;
    // An answer may arrive after the selection has moved on, so it is shown only if it comes from
    // the selected machine. The IPv4 addresses alone are compared, because the join address
    // carries the game's port and not the one that was asked.
    if (sender == nullptr || !GetSelectedAddress(&join, nullptr) || !sender->FindIpv4(&senderIpv4) ||
        !join.FindIpv4(&joinIpv4) || senderIpv4 != joinIpv4)
        return;
    const bool locked = info.mPasswordRequired != 0;
    ShowWidget(mUnlockedLock, !locked);
    ShowWidget(mLockedLock, locked);
    screens::ShowText(mServerVersion, String("v") + info.mVersions[0].ToText());
    ShowWidget(mServerVersion, true);
    screens::ShowText(mIpText, CleanPeerText(info.mGameName, kMaxPeerText));
    screens::ShowText(mGameMapName, CleanPeerText(info.mMissionName, kMaxPeerText));
    screens::ShowText(mGameTypeName, CleanPeerText(info.mDescription, kMaxPeerLine));
    screens::ShowText(mPingText, String(std::to_string(ping).c_str()));
    // Limited by both the lists received and the widgets present. With two players, the third and
    // fourth names are set to empty text, so that no name from an earlier answer remains.
    const size_t players = std::min(info.mPlayers.size(), size_t(kMaxShownNames));
    const size_t slots = std::min(info.mForceSlots.size(), size_t(kMaxShownNames));
    for (size_t i = 0; i < size_t(kMaxShownNames); ++i) {
        screens::ShowText(mPlayerNames[i], i < players ? CleanPeerText(info.mPlayers[i], kMaxPeerText) : String(""));
        screens::ShowText(mLocationNames[i], i < slots ? CleanPeerText(info.mForceSlots[i], kMaxPeerText) : String(""));
    }
    const bool inProgress = info.mInProgress != 0;
    ShowWidget(mInProgressBar, inProgress);
    ShowWidget(mInProgressText, inProgress);
    if (mJoinButton != nullptr)
        mJoinButton->Enable(!inProgress);
}

void MultiplayerSetup::ClearDetails()
{
    ShowWidget(mUnlockedLock, true);
    ShowWidget(mLockedLock, false);
    ShowWidget(mServerVersion, false);
    const String empty("");
    for (VComponent* widget : {mIpText, mGameMapName, mGameTypeName, mPingText})
        screens::ShowText(widget, empty);
    for (size_t i = 0; i < size_t(kMaxShownNames); ++i) {
        screens::ShowText(mPlayerNames[i], empty);
        screens::ShowText(mLocationNames[i], empty);
    }
    ShowWidget(mInProgressBar, false);
    ShowWidget(mInProgressText, false);
    // A server that was under way must not keep the next one from being joined.
    if (mJoinButton != nullptr)
        mJoinButton->Enable(true);
}

void MultiplayerSetup::SetAddressBookMode(bool on)
{
    if (mIpContainer != nullptr)
        mIpContainer->Show(on);
    if (mGamesList != nullptr)
        mGamesList->Show(!on);
    // The two captions change places only when both exist; with one missing, the other is left as
    // it is.
    if (mAddressBookText != nullptr && mLocalNetGames != nullptr) {
        mAddressBookText->Show(on);
        mLocalNetGames->Show(!on);
    }
    // Must be set before Refresh, which chooses between the browser's own search and the book's
    // queries by it.
    mAddressBookMode = on;
    ClearDetails();
    Refresh();
}

void MultiplayerSetup::Join()
{
    NetAddress join;
    if (!GetSelectedAddress(&join, nullptr) || gGameApp.mBattle.mArbiter == nullptr)
        return;
    gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeNetwork, false);
    // The node is fetched after SetMode, which has to put it in place. A missing node or one of
    // another type gives null and is treated like a failed connection.
    auto* client = dynamic_cast<ClientNode*>(gGameApp.mBattle.mNetworkNode.get());
    if (client != nullptr && client->Connect(join))
        return;
    SetNoNetwork();
    ShowFailure(gGameApp.GetMiscText(0));
}

void MultiplayerSetup::Create()
{
    // The browser was made with the announce port in its local address, and it is released before
    // the server starts. If the start fails, HandleEvent lets Browse make it anew once the message
    // is closed.
    DeleteNetworking();
    if (gGameApp.mBattle.mArbiter == nullptr)
        return;
    gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeNetwork, true);
    auto* server = dynamic_cast<ServerNode*>(gGameApp.mBattle.mNetworkNode.get());
    if (server != nullptr && server->Start())
        return;
    SetNoNetwork();
    ShowFailure(gGameApp.GetErrorText(3));
}

void MultiplayerSetup::ShowFailure(const String& text)
{
    // Marks the message as this failure's; HandleEvent checks the mark when the popup reports
    // back, before it resets the mode and browses again.
    if (gGameApp.mInputHandler != nullptr)
        gGameApp.mInputHandler->mPendingAction = kQuestionNetworkFailed;
    if (UIManager* ui = gGameApp.mDisplay != nullptr ? gGameApp.mDisplay->GetUIManager() : nullptr)
        ui->ShowMessage(true, text.GetText() != nullptr ? text.GetText() : "", 0);
}

void MultiplayerSetup::StartLobbyProgram()
{
    // The conditional yields a temporary String, which the reference keeps alive until the
    // function ends.
    const String& folder = gGameApp.mPathManager != nullptr ? gGameApp.mPathManager->GetProgramFolder() : String();
    if (folder.Length() == 0) {
        gDebugLog << "MultiplayerSetup: the program's folder is not known, no lobby program" << '\n';
        gDebugLog.Flush();
        return;
    }
    // One argument, the whole path: a folder with blanks still names the program.
    const String path = folder + kLobbyProgram;
    // CreateProcessA takes the command line as a non-const pointer, so it gets a writable copy of
    // the path.
    std::string commandLine = path.GetText();
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    // The game quits when the program has started; if it could not be started, the screen stays as
    // it was.
    if (CreateProcessA(path.GetText(), commandLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                       nullptr, &startup, &process) != FALSE)
        gGameApp.SetState(GameApp::kStateQuit);
}

void MultiplayerSetup::OpenZone()
{
    const String address = CurrentSettings() != nullptr ? CurrentSettings()->mZoneAddress : String("");
    if (!IsWebAddress(address)) {
        gDebugLog << "MultiplayerSetup: no http or https ZoneAddress in the settings, nothing opened" << '\n';
        gDebugLog.Flush();
        return;
    }
    const intptr_t result = reinterpret_cast<intptr_t>(
        ShellExecuteA(gGameApp.GetMainWindow(), "open", address.GetText(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteA reports success with a value above 32 and an error with a lower one, so the
    // game keeps running when nothing was opened.
    if (result > 32)
        gGameApp.SetState(GameApp::kStateQuit);
}

int MultiplayerSetup::RowOf(const VComponent* widget) const
{
    // Rows that were not found are null in mRows, so a null widget would otherwise match the first
    // of them.
    if (widget == nullptr)
        return -1;
    for (int i = 0; i < kRows; ++i)
        if (mRows[size_t(i)] == widget)
            return i;
    return -1;
}

void MultiplayerSetup::StoreRow(int row)
{
    if (row < 0 || row >= kRows || mRows[size_t(row)] == nullptr || gGameApp.mSettings == nullptr)
        return;
    const int entry = mFirstRow + row;
    // Guards the settings' array on its own, since the row check above says nothing about where
    // mFirstRow stands.
    if (entry < 0 || entry >= kEntries)
        return;
    // Written back to the settings file: a line break there would start another key.
    gGameApp.mSettings->mIpAddress[entry] = CleanPeerText(mRows[size_t(row)]->GetText(), kMaxEntryLength);
}

// Refresh and a change of mode fill the rows from the settings again, which would overwrite text
// still being typed; their callers store it first. With the container hidden there is nothing
// being edited.
void MultiplayerSetup::StoreSelectedRow()
{
    if (mIpContainer != nullptr && mIpContainer->IsVisible())
        StoreRow(mSelectedRow);
}

bool MultiplayerSetup::HandleEvent(const ui::Event& event)
{
    VComponent* source = event.mSource;
    UIManager* ui = gGameApp.mDisplay != nullptr ? gGameApp.mDisplay->GetUIManager() : nullptr;
    const bool fromPopup = source != nullptr && ui != nullptr && source == ui->GetDialog(0);
    const int row = RowOf(source);
    // Events of the popup end here whatever was asked. After a failed Create, Browse makes the
    // browser anew; after a failed Join the old one is still there and Browse returns at once.
    if ((event.mType == ui::kEventClicked || event.mType == ui::kEventEditFinished) && fromPopup) {
        if (gGameApp.mInputHandler != nullptr && gGameApp.mInputHandler->mPendingAction == kQuestionNetworkFailed) {
            SetNoNetwork();
            Browse();
        }
        return true;
    }
    if (event.mType == ui::kEventClicked && source != nullptr) {
        if (row >= 0) {
            // Every click reported by a row stores its text, but only one with mA 0 also selects
            // the row and asks its server.
            StoreRow(row);
            if (event.mA == 0) {
                mSelectedRow = row;
                Ask();
            }
            return true;
        }
        const String& name = source->GetName();
        if (name == "JoinGame") {
            Join();
            return true;
        }
        if (name == "CreateGame") {
            Create();
            return true;
        }
        if (name == "Refresh") {
            StoreSelectedRow();
            Refresh();
            return true;
        }
        if (name == "MPLAYER") {
            StartLobbyProgram();
            return true;
        }
        if (name == "ZONE") {
            OpenZone();
            return true;
        }
        if (name == "MainMenu") {
            screens::SwitchTo(ScreenManager::kMainMenu);
            return true;
        }
    }
    if (event.mType == ui::kEventEditFinished && row >= 0) {
        // Stored before Ask, because GetSelectedAddress reads the entry from the settings and not
        // from the widget.
        StoreRow(row);
        mSelectedRow = row;
        Ask();
        return true;
    }
    if (event.mType == ui::kEventPressed && source != nullptr) {
        if (source == mGamesList) {
            Ask();
            return true;
        }
        if (source->GetName() == "AddressBook") {
            StoreSelectedRow();
            const auto* toggle = dynamic_cast<const VButton*>(source);
            // The mode follows the button's own state instead of being flipped, so the two cannot
            // drift apart; a source that is no VButton gives the local list.
            SetAddressBookMode(toggle != nullptr && toggle->IsOn());
            return true;
        }
    }
    if (event.mType == ui::kEventValueChanged && source != nullptr && source == mSlider) {
        const int oldFirst = mFirstRow;
        // Whatever range the screen file gives the slider, the last row stays inside the book.
        mFirstRow = std::clamp(mSlider->GetValue(), 0, kMaxFirstRow);
        // Moves the selection against the scrolling so that it stays on the same entry: going from
        // first row 0 to 2, row 3 becomes row 1, and both show entry 3. A selection scrolled out
        // of view stops at the edge: row 1 would become -1 and is set to 0, which is entry 2.
        mSelectedRow = std::clamp(mSelectedRow + oldFirst - mFirstRow, 0, kRows - 1);
        ShowRows();
    }
    return ProcessContainer::HandleEvent(event);
}

bool MultiplayerSetup::OnKeyDown(const ui::Event& event)
{
    // Keys other than Esc are reported as unhandled without being passed to ProcessContainer.
    if (event.mA == kKeyEscape) {
        screens::SwitchTo(ScreenManager::kMainMenu);
        return true;
    }
    return false;
}

void MultiplayerSetup::Tick(float dt)
{
    ProcessContainer::Tick(dt);
    StepGameList();
    // Stepped here and not in StepGameList, which returns early when the list has not changed;
    // answers to Ask must be fetched regardless of that.
    if (mInfoPort != nullptr)
        mInfoPort->Update();
}
