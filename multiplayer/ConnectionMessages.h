// The connection and set-up kinds: versions, join, password, entry, disconnect, the game set-up
// record, the datestamp check, the phase switch and the server's answer to a browsing client.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"
#include "multiplayer/RoutedMessage.h"
#include "net/SystemMessages.h"
#include "world/MissionDescription.h"

class BattleParts;
class NetworkNode;

// Major, minor (unsigned), then the letter (signed): <0, 0, >0.
int CompareVersions(const NetVersion& a, const NetVersion& b);
// A text from another machine without its control characters, cut to at most maxBytes bytes.
String CleanPeerText(const String& text, int maxBytes);
// A name from another machine as the rules may hold it: at most 31 bytes, no control characters.
String CleanPlayerName(const String& name);
// The node whose handler set received a message; null for any other port.
NetworkNode* NodeOfPort(NetPort* port);

class GameVersionMessage : public VersionMessage {
public:
    using VersionMessage::VersionMessage;
    GameVersionMessage(NetworkID sender, CommBuffer* packet) : VersionMessage(sender, nullptr, packet) {}
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<GameVersionMessage>(*this); }
    void Execute(NetPort* receiver) override;
    static void Register(NetPort& port);
};

// The answer to a browsing client's time stamp, with the game's details when the status is 7.
class GameServerInfo : public ServerStatusMessage {
public:
    static constexpr uint8_t kGameStatus = 7;
    static constexpr int kMaxNames = 4;

    GameServerInfo(const NetVersion& version, const NetVersion& oldest, uint32_t timeStamp);
    GameServerInfo(NetworkID sender, std::unique_ptr<NetAddress> from, CommBuffer* packet);
    bool Encode(CommBuffer* buffer) const override;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<GameServerInfo>(*this); }
    void Execute(NetPort* receiver) override;
    // Only answers that came from an address.
    static std::unique_ptr<NetMessage> Create(NetworkID sender, std::unique_ptr<NetAddress> from, CommBuffer* packet);
    // The host's answer from the battle's rules, the settings and the node's phase.
    static std::unique_ptr<GameServerInfo> Build(const BattleParts& battle, uint32_t timeStamp, int32_t phase);

    String mGameName;
    String mMissionName;
    String mDescription;
    uint8_t mInProgress = 0;
    uint8_t mPasswordRequired = 0;
    uint8_t mOpenSlots = 0;
    std::vector<String> mPlayers;
    std::vector<String> mForceSlots;
};

class JoinRequestMessage : public NetMessage {
public:
    static constexpr uint8_t kClientKind = 7;
    JoinRequestMessage(uint8_t kind, const NetVersion& version);
    JoinRequestMessage(NetworkID sender, CommBuffer* packet);
    bool Encode(CommBuffer* buffer) const override;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<JoinRequestMessage>(*this); }
    void Execute(NetPort* receiver) override;

    uint8_t mKind = 0;
    NetVersion mVersion;
};

// One String field: the password or the player's name.
class TextMessage : public NetMessage {
public:
    TextMessage(uint16_t type, const String& text);
    TextMessage(NetworkID sender, CommBuffer* packet);
    bool Encode(CommBuffer* buffer) const override;

    String mText;
};

class PasswordMessage : public TextMessage {
public:
    explicit PasswordMessage(const String& password) : TextMessage(kPasswordMessage, password) {}
    using TextMessage::TextMessage;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<PasswordMessage>(*this); }
    void Execute(NetPort* receiver) override;
};

class PlayerEntryMessage : public TextMessage {
public:
    explicit PlayerEntryMessage(const String& name) : TextMessage(kPlayerEntryMessage, name) {}
    using TextMessage::TextMessage;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<PlayerEntryMessage>(*this); }
    void Execute(NetPort* receiver) override;
};

// No payload: the password request and the datestamp query.
class EmptyGameMessage : public NetMessage {
public:
    explicit EmptyGameMessage(uint16_t type) : NetMessage(type, kLocalMachineId) {}
    EmptyGameMessage(NetworkID sender, CommBuffer* packet) : NetMessage(sender, packet) {}
    bool Encode(CommBuffer* buffer) const override { return mValid && WriteHeader(buffer); }
};

class PasswordRequestMessage : public EmptyGameMessage {
public:
    PasswordRequestMessage() : EmptyGameMessage(kPasswordRequestMessage) {}
    using EmptyGameMessage::EmptyGameMessage;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<PasswordRequestMessage>(*this); }
    void Execute(NetPort* receiver) override;
};

class DatestampQueryMessage : public EmptyGameMessage {
public:
    DatestampQueryMessage() : EmptyGameMessage(kDatestampQueryMessage) {}
    using EmptyGameMessage::EmptyGameMessage;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<DatestampQueryMessage>(*this); }
    void Execute(NetPort* receiver) override;
};

// One byte: the id given to the client, the disconnect reason or the phase.
class ByteMessage : public NetMessage {
public:
    ByteMessage(uint16_t type, int32_t value) : NetMessage(type, kLocalMachineId), mValue(value) {}
    // A missing byte reads as `missing` and the message is invalid.
    ByteMessage(NetworkID sender, CommBuffer* packet, bool signExtend, int32_t missing);
    bool Encode(CommBuffer* buffer) const override;

    int32_t mValue = 0;
};

class JoinAcceptMessage : public ByteMessage {
public:
    explicit JoinAcceptMessage(NetworkID id) : ByteMessage(kJoinAcceptMessage, uint8_t(id)) {}
    JoinAcceptMessage(NetworkID sender, CommBuffer* packet) : ByteMessage(sender, packet, false, 250) {}
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<JoinAcceptMessage>(*this); }
    void Execute(NetPort* receiver) override;
};

class DisconnectMessage : public ByteMessage {
public:
    explicit DisconnectMessage(int32_t reason) : ByteMessage(kDisconnectMessage, reason) {}
    DisconnectMessage(NetworkID sender, CommBuffer* packet) : ByteMessage(sender, packet, true, -1) {}
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<DisconnectMessage>(*this); }
    void Execute(NetPort* receiver) override;
};

class PhaseChangeMessage : public ByteMessage {
public:
    explicit PhaseChangeMessage(int32_t phase) : ByteMessage(kPhaseChangeMessage, phase) {}
    PhaseChangeMessage(NetworkID sender, CommBuffer* packet);
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<PhaseChangeMessage>(*this); }
    void Execute(NetPort* receiver) override;
};

class GameSetupMessage : public NetMessage {
public:
    explicit GameSetupMessage(const MissionDescription& mission)
        : NetMessage(kGameSetupMessage, kLocalMachineId), mMission(mission)
    {
    }
    GameSetupMessage(NetworkID sender, CommBuffer* packet);
    bool Encode(CommBuffer* buffer) const override;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<GameSetupMessage>(*this); }
    void Execute(NetPort* receiver) override;

    MissionDescription mMission;
};

class DatestampReportMessage : public NetMessage {
public:
    explicit DatestampReportMessage(uint32_t stamp)
        : NetMessage(kDatestampReportMessage, kLocalMachineId), mStamp(stamp)
    {
    }
    DatestampReportMessage(NetworkID sender, CommBuffer* packet);
    bool Encode(CommBuffer* buffer) const override;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<DatestampReportMessage>(*this); }
    void Execute(NetPort* receiver) override;

    uint32_t mStamp = 0;
};

// Registers the creator of one connection or set-up kind (not the routed ones) on a port.
void RegisterConnectionMessage(NetPort& port, uint16_t type);
