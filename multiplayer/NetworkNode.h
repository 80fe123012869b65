// The network nodes: the client's and the host's end of a multiplayer game, with the user
// connection states, their time-outs and the session phases.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "core/DebugLog.h"
#include "core/String.h"
#include "net/NetAddress.h"
#include "net/NetEndpoint.h"
#include "net/NetHost.h"
#include "objects/BattleRules.h"
#include "objects/MessageArg.h"
#include "session/NetworkLink.h"

class AnnouncePort;
class BattleParts;
class ClientGameEndpoint;
class ClientInGameEndpoint;
class ServerGameEndpoint;
class ServerInGameEndpoint;
class ServerInfo;

class NetworkNode : public NetworkLink {
public:
    enum UserState : int32_t {
        kUserUnconnected = 0,
        kUserPendingVersion = 1,
        kUserPendingInfo = 2,
        kUserPendingPassword = 3,
        kUserPendingEntry = 4,
        kUserConnected = 5,
        kUserDisconnecting = 6,
        kUserDisconnected = 7,
        kUserRejecting = 8,
    };
    static constexpr int32_t kNoPhase = -1;
    static constexpr int32_t kPhaseCount = 4;
    static constexpr int64_t kPasswordTimeout = 91;
    static constexpr int64_t kDisconnectTimeout = 6;
    static constexpr int64_t kStateTimeout = 31;

    // The node works for the battle it is made for: the one the program runs, or the one given.
    NetworkNode(const char* hostText, bool useUnreliable);
    NetworkNode(BattleParts& battle, const char* hostText, bool useUnreliable);
    NetworkNode(const NetworkNode&) = delete;
    NetworkNode& operator=(const NetworkNode&) = delete;
    virtual ~NetworkNode();

    virtual bool IsActive() = 0;
    virtual int32_t GetState(NetworkID user) const = 0;
    virtual int64_t GetStateTime(NetworkID user) const = 0;
    virtual NetEndpoint* GetPhaseHandler0() = 0;
    virtual NetEndpoint* GetPhaseHandler1() = 0;
    virtual NetEndpoint* GetPhaseHandler2() = 0;
    virtual NetEndpoint* GetPhaseHandler3() = 0;
    // Receives and runs what arrived, then the time-outs (and on the host the game's flow).
    virtual void Poll();
    void Shutdown() override;
    virtual void SetConnectionState(NetworkID user, int32_t state, const MessageArg& info) = 0;
    virtual void Disconnect(NetworkID user, int32_t reason) = 0;
    virtual bool IsHost() const = 0;

    // A step the user's state does not allow: logged as an illegal change, then a disconnect.
    void RefuseChange(NetworkID user, int32_t to);

    bool SetPhase(int32_t phase) override;
    void Flush() override;

    BattleParts& GetBattle() const { return mBattle; }
    bool IsValid() const { return mValid; }
    bool IsClosing() const { return mClosing; }
    int32_t GetPhase() const { return mPhase; }
    NetEndpoint* GetHandler() { return mHandler; }
    const NetHost& GetHost() const { return *mHost; }
    // The platoon state messages' last sequence number per platoon.
    std::map<uint32_t, uint16_t>& GetSequences() { return mSequences; }

protected:
    NetEndpoint* GetPhaseHandler(int32_t phase);
    // Phase 2's host step and the mission load that every machine runs.
    void BeginBriefing();
    static const char* StateName(int32_t state);
    void LogIllegalChange(int32_t from, int32_t to, NetworkID user);
    static int64_t Now();

    BattleParts& mBattle;
    bool mValid = true;
    NetEndpoint* mHandler = nullptr; // one of the derived node's sets
    bool mClosing = false;
    int32_t mPhase = kNoPhase;
    std::unique_ptr<NetHost> mHost;
    std::map<uint32_t, uint16_t> mSequences;
};

class ClientNode : public NetworkNode {
public:
    // The node of the battle the program runs, or of the one given.
    ClientNode(const char* hostText, bool useUnreliable);
    ClientNode(BattleParts& battle, const char* hostText, bool useUnreliable);
    ~ClientNode() override;

    bool Connect(const NetAddress& server);

    bool IsActive() override { return mValid && mConnecting; }
    int32_t GetState(NetworkID) const override { return mState; }
    int64_t GetStateTime(NetworkID) const override { return mStateTime; }
    NetEndpoint* GetPhaseHandler0() override;
    NetEndpoint* GetPhaseHandler1() override;
    NetEndpoint* GetPhaseHandler2() override;
    NetEndpoint* GetPhaseHandler3() override;
    void Poll() override;
    void SetConnectionState(NetworkID user, int32_t state, const MessageArg& info) override;
    void Disconnect(NetworkID user, int32_t reason) override;
    void EnterGame(int32_t mode) override;
    int32_t GetGameMode() const override;
    bool IsHost() const override { return false; }

    int32_t GetDisconnectReason() const { return mReason; }

private:
    ClientGameEndpoint* Handler();

    bool mConnecting = false;
    int32_t mState = kUserUnconnected;
    int64_t mStateTime = 0;
    int32_t mReason = 1;
    std::unique_ptr<ClientGameEndpoint> mHandlers[kPhaseCount];
};

class ServerNode : public NetworkNode {
public:
    static constexpr int kUsers = 4;
    static constexpr int64_t kPlayerWaitLimit = 180;
    // Wrong passwords from one IPv4 address that close it for a while.
    static constexpr int kPasswordTries = 5;
    static constexpr int64_t kPasswordWindow = 60;
    // A connection must say who it is (its join request) within this many seconds, counted in
    // milliseconds from its arrival, or it is closed: a machine answers the host's version at
    // once, and a silent socket must not hold a player's slot.
    static constexpr int64_t kIntroductionTimeout = 5;
    // A connection that has not entered gives its place to a newcomer, when every place is taken,
    // once it has had this long to answer the host's last message and nothing of its answer has
    // come: a machine answers at once, a player typing the password takes longer. Turned away, it
    // gives its place at once.
    static constexpr uint32_t kAnswerMilliseconds = 1000;
    static constexpr uint32_t kPasswordAnswerMilliseconds = 30000;
    // Against a newcomer of its own address a connection has less time: both come over one
    // machine's way to the host, on which the newcomer's answers take a few milliseconds.
    static constexpr uint32_t kSameAddressAnswerMilliseconds = 300;
    // The places that connections of one IPv4 address that have not entered may hold: one machine
    // cannot keep the game closed, and two players of one machine join side by side.
    static constexpr int kMostUnenteredPerAddress = 2;
    // The bytes of log that the lines of connections giving way or refused may take in each window
    // of that many seconds.
    static constexpr size_t kMakeRoomLogBytes = 8 * 1024;
    static constexpr int64_t kMakeRoomLogWindow = 60;

    // The node of the battle the program runs, or of the one given.
    ServerNode(const char* hostText, bool useUnreliable);
    ServerNode(BattleParts& battle, const char* hostText, bool useUnreliable);
    ~ServerNode() override;

    bool Start();

    bool IsActive() override;
    int32_t GetState(NetworkID user) const override;
    int64_t GetStateTime(NetworkID user) const override;
    NetEndpoint* GetPhaseHandler0() override { return nullptr; }
    NetEndpoint* GetPhaseHandler1() override;
    NetEndpoint* GetPhaseHandler2() override;
    NetEndpoint* GetPhaseHandler3() override;
    void Poll() override;
    void Shutdown() override;
    void SetConnectionState(NetworkID user, int32_t state, const MessageArg& info) override;
    void Disconnect(NetworkID user, int32_t reason) override;
    // Leaving the set-up keeps which sides it gave to players.
    bool SetPhase(int32_t phase) override;
    void EnterGame(int32_t mode) override;
    int32_t GetGameMode() const override;
    bool IsHost() const override { return true; }

    // Whether side 1-4 had a player when the set-up ended. Such a side that no player holds when
    // the battle begins was left by its player; the sides the set-up left empty are the computer's.
    bool WasSeated(int32_t side) const;
    void BeginPlayerWait();
    void PlayerReady(NetworkID user);
    bool IsWaitingForPlayers() const { return mWaiting; }
    const std::set<int8_t>& GetAwaitedPlayers() const { return mAwaited; }

    // A wrong password from the user's address; enough of them close the address for a while.
    void CountWrongPassword(NetworkID user);
    // Whether a new connection from this user's address is refused now (logged).
    bool IsRefused(NetworkID user);
    // Whether the user is a connection that has not entered: between its arrival and its name,
    // or turned away before it.
    bool HasNotEntered(NetworkID user) const;
    // Whether the user has not entered, has had its time to answer the host's last message (a
    // machine's answer taking at most the given milliseconds), and nothing of its answer has come
    // in, run or not.
    bool IsOverdue(NetworkID user, uint32_t answerMilliseconds = kAnswerMilliseconds);
    // The overdue user that gives way first, of the given address only when there is one, or 0:
    // the one turned away, then the one that came least far (silent, asked for the password,
    // admitted), then the one waiting longest. Against a newcomer of its own address a machine's
    // answer has less time.
    NetworkID FindGivingWay(const uint32_t* ipv4);
    // Whether a new connection from the peer may take a place, after making one for it: an overdue
    // connection of its address gives way when that address holds its most places, an overdue one
    // of any address when every place is taken (full).
    bool Admit(const NetAddress& peer, bool full);

private:
    ServerGameEndpoint* Handler();
    bool IsUser(NetworkID user) const { return user >= 0 && user < kUsers; }
    void PollBriefing();
    void PollTimeLimit();
    void PollTimeOuts();
    bool UserAddress(NetworkID user, uint32_t* ipv4);
    bool IsLockedOut(uint32_t ipv4) const;
    // Takes out a user that has not entered, its slot free at once: closed, or set aside until its
    // peer closes it or the endpoint lets it go (one turned away keeps its reason, the others are
    // unheard).
    void DropUnentered(NetworkID user, const char* why, bool setAside);
    void GiveWay(NetworkID user);
    // The lines of connections giving way or refused share this budget.
    std::shared_ptr<DebugLog::Budget> MakeRoomBudget();

    struct AddressRecord {
        int64_t windowStart = 0;
        int tries = 0;
        int64_t refusedUntil = 0;
    };

    // By force index (sides 1-4): a player held it as the set-up ended.
    std::array<bool, BattleRules::kForceCount> mSeated{};
    bool mWaiting = false;
    std::set<int8_t> mAwaited;
    int64_t mWaitStart = 0;
    int64_t mWaitLimit = kPlayerWaitLimit;
    bool mTimeLimitFired = false;
    std::unique_ptr<ServerInfo> mServerInfo;
    std::unique_ptr<AnnouncePort> mAnnouncePort;
    std::unique_ptr<ServerGameEndpoint> mHandlers[kPhaseCount];
    int32_t mStates[kUsers]{};
    int64_t mStateTimes[kUsers]{};
    // When each user's state last changed, on the millisecond clock and counted: the time it has
    // had to answer the host.
    uint32_t mStateTicks[kUsers]{};
    uint64_t mStateOrder[kUsers]{};
    uint64_t mStateCount = 0;
    std::map<uint32_t, AddressRecord> mAddresses;
    std::shared_ptr<DebugLog::Budget> mMakeRoomBudget;
    int64_t mMakeRoomBudgetStart = 0;
};
