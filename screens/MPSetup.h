// The multiplayer set-up screen (shell screen 5): the games on the local network or the address
// book, a server's details and ping, creating or joining a game, and the outside lobby program
// and gaming-service page.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/GameSettings.h"
#include "net/NetAddress.h"
#include "screens/ProcessContainer.h"
#include "screens/ScreenManager.h"

class GameServerInfo;
class InfoPort;
class ServerBrowser;
class VSlider;
class VTextBtnBox;
class VTextComponent;

// One address-book entry: a host made of "a-z", "." and digits, then ":" and a port.
struct AddressBookEntry {
    static constexpr int kMaxHost = 255;
    char host[kMaxHost + 1] = {};
    int32_t port = 0; // 0: none given
};

// The fields read from the entry's text: 2 host and port, 1 the host alone (no ":" and number
// after it), 0 nothing usable. A host longer than kMaxHost, or a port of 0, a negative one or
// one above 65535, reads as 0.
int ParseAddressBookEntry(const char* text, AddressBookEntry* out);

class MultiplayerSetup : public ProcessContainer {
public:
    static constexpr int kScreenId = ScreenManager::kMultiplayerSetup;
    static constexpr int kRows = 7;
    static constexpr int kEntries = GameSettings::kAddressBookSize;
    // The first row never shows an entry that would put the last row past the book.
    static constexpr int kMaxFirstRow = kEntries - kRows;
    static constexpr int kMaxShownNames = 4;
    // Texts from other machines are shown at most this long.
    static constexpr int kMaxPeerText = 64;
    // The mission's line, wrapped over the rows of its box, may run longer.
    static constexpr int kMaxPeerLine = 256;
    static constexpr uint32_t kAnsweredColor = 0x008C00;
    static constexpr uint32_t kSilentColor = 0x808080;
    // The question of the pop-up after a failed create or join.
    static constexpr int32_t kQuestionNetworkFailed = 5;
    static constexpr int32_t kKeyEscape = 27;
    static constexpr const char* kLobbyProgram = "/MPLAYnow.exe";

    MultiplayerSetup();
    ~MultiplayerSetup() override;

    const String& GetClassName() const override;
    // The toolkit's step, then the children are bound and the local-network list is chosen.
    void ApplyColorKey() override;
    // Shown: no network, then the browser and the info port; hidden: both are deleted.
    void Show(bool on) override;
    bool HandleEvent(const ui::Event& event) override;
    bool OnKeyDown(const ui::Event& event) override;
    // The game-list step, then the info port's own.
    void Tick(float dt) override;

    // A server's answer to the info port: shown only when it came from the selected server.
    void ShowGameDetails(const NetAddress* sender, const GameServerInfo& info, uint32_t ping);

    // The steps of the screen, in the order they are described.
    void Browse();
    void Refresh();
    void StepGameList();
    void ShowRows();
    void Ask();
    void ClearDetails();
    void SetAddressBookMode(bool on);
    void Join();
    void Create();
    // The join address and the info address of the selected server; false without a usable one.
    bool GetSelectedAddress(NetAddress* join, NetAddress* info) const;

    int GetFirstRow() const { return mFirstRow; }
    int GetSelectedRow() const { return mSelectedRow; }
    bool IsAddressBookMode() const { return mAddressBookMode; }
    bool HasAnswered(int entry) const { return entry >= 0 && entry < kEntries && mAnswered[size_t(entry)]; }
    ServerBrowser* GetBrowser() const { return mBrowser.get(); }
    InfoPort* GetInfoPort() const { return mInfoPort.get(); }

    // Only "http://" or "https://" and no blank or control character.
    static bool IsWebAddress(const String& address);

private:
    void BindChildren();
    void DeleteNetworking();
    // Stores a row's text into its entry (line breaks and control characters left out).
    void StoreRow(int row);
    void StoreSelectedRow();
    // The row of an "Ip1".."Ip7" widget, or -1.
    int RowOf(const VComponent* widget) const;
    void StartLobbyProgram();
    void OpenZone();
    // The pop-up after a failed create or join.
    void ShowFailure(const String& text);
    // Sends what waited for a name to be looked up: book queries and the pending ask.
    void SendResolved();
    // Notes which server the list's selection names.
    void RememberSelected();
    // Entry k answers a server's reply.
    void MatchBookEntries();

    VComponent* mGameMapName = nullptr; // children, bound by name
    VComponent* mGameTypeName = nullptr;
    VComponent* mAddressName = nullptr;
    VComponent* mIpText = nullptr;
    VTextBtnBox* mGamesList = nullptr;
    VComponent* mLockedLock = nullptr;
    VComponent* mUnlockedLock = nullptr;
    VComponent* mInProgressBar = nullptr;
    VComponent* mInProgressText = nullptr;
    VComponent* mAddressBookText = nullptr;
    VComponent* mLocalNetGames = nullptr;
    VComponent* mPingText = nullptr;
    VComponent* mServerVersion = nullptr;
    VComponent* mJoinButton = nullptr;
    std::array<VComponent*, kMaxShownNames> mPlayerNames{};
    std::array<VComponent*, kMaxShownNames> mLocationNames{};
    VContainer* mIpContainer = nullptr;
    std::array<VTextComponent*, kRows> mRows{};
    VSlider* mSlider = nullptr;

    int mFirstRow = 0;
    int mSelectedRow = 0;
    bool mAddressBookMode = false;
    std::array<bool, kEntries> mAnswered{};
    // Book entries whose query waits for the host's name to be looked up, and the addresses
    // their answers come from once it is.
    std::array<NetAddress, kEntries> mQueryAddress;
    std::array<bool, kEntries> mQueryPending{};
    std::array<bool, kEntries> mQueried{};
    // The join port each queried entry names (the JoinPort setting when it names none).
    std::array<uint16_t, kEntries> mBookPort{};
    NetAddress mAskAddress;
    bool mAskPending = false;
    // The selected server of the list, kept across its rebuilds by the address its answer came from.
    uint32_t mSelectedIpv4 = 0;
    uint16_t mSelectedPort = 0;
    bool mHasSelected = false;
    std::unique_ptr<ServerBrowser> mBrowser;
    std::unique_ptr<InfoPort> mInfoPort;
};
