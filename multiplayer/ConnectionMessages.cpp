// Reading, writing and acting on the connection and set-up kinds.
#include "multiplayer/ConnectionMessages.h"

#include <string>

#include "core/DebugLog.h"
#include "core/GameSettings.h"
#include "multiplayer/HandlerSets.h"
#include "multiplayer/NetworkNode.h"
#include "platform/Time.h"
#include "session/Arbiter.h"
#include "world/GameServices.h"
#include "session/RulesEngine.h"
#include "world/InterfaceObserver.h"

namespace {

// Counts the bytes that are kept, not characters, and leaves out the closing zero.
constexpr int kMaxNameBytes = 31;

} // namespace

// Orders by major, then minor, then letter, and gives -1, 0 or 1. The first difference decides:
// major 1, minor 9 comes before major 2, minor 0 whatever the letters are.
int CompareVersions(const NetVersion& a, const NetVersion& b)
{
    if (a.mMajor != b.mMajor)
        return a.mMajor < b.mMajor ? -1 : 1;
    if (a.mMinor != b.mMinor)
        return a.mMinor < b.mMinor ? -1 : 1;
    // Letters are compared as signed bytes, so 0xFF becomes -1 and sorts before 0.
    const int8_t la = int8_t(a.mLetter);
    const int8_t lb = int8_t(b.mLetter);
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

// Drops control bytes and stops once maxBytes have been kept. Dropped bytes do not count: an A, a
// tab and a B with a limit of 2 give AB. A null text or a limit of 0 gives an empty string.
String CleanPeerText(const String& text, int maxBytes)
{
    std::string clean;
    const char* chars = text.GetText();
    for (int i = 0; chars != nullptr && chars[i] != '\0' && int(clean.size()) < maxBytes; ++i) {
        // Made unsigned before the comparison: where char is signed, bytes from 0x80 up would be
        // negative, fall below 0x20 and be lost from the name.
        const unsigned char c = static_cast<unsigned char>(chars[i]);
        if (c < 0x20 || c == 0x7F)
            continue;
        clean.push_back(char(c));
    }
    return String(clean.c_str());
}

// The one rule for names from peers, used for the lists in a server's status and for the name a
// joining player sends.
String CleanPlayerName(const String& name)
{
    return CleanPeerText(name, kMaxNameBytes);
}

// ---- 1008 ----

void GameVersionMessage::Execute(NetPort* receiver)
{
    NetworkNode* node = NodeOfPort(receiver);
    const RulesEngine* rules = BattleOfPort(receiver).Rules();
    if (node == nullptr || rules == nullptr)
        return;
    // Each side is tested against the oldest version the other takes. mVersions[1] is the lowest
    // version the host accepts and mVersions[0] is matched against our own lowest. If we run 1.2
    // and accept 1.0 and up, a host asking for 1.3 ends the connection as client too old, and a
    // host at 0.9 asking for 1.1 ends it as host too old. Equal versions pass, and the connection
    // then waits for information.
    if (CompareVersions(rules->mVersion, mVersions[1]) < 0)
        node->Disconnect(mSender, NetworkNode::kReasonClientTooOld);
    else if (CompareVersions(rules->mOldestVersion, mVersions[0]) > 0)
        node->Disconnect(mSender, NetworkNode::kReasonHostTooOld);
    else
        node->SetConnectionState(kServerId, NetworkNode::kUserPendingInfo, MessageArg());
}

// RegisterConnectionMessage hands this type over whole and returns, because it is the one type
// there that needs an existing creator removed first.
void GameVersionMessage::Register(NetPort& port)
{
    // Takes the place of the layer's own version creator.
    port.UnregisterMessage(kVersionMessage);
    port.RegisterMessage(kVersionMessage, CreateGameMessage<GameVersionMessage>);
}

// ---- 1012 ----

GameServerInfo::GameServerInfo(const NetVersion& version, const NetVersion& oldest, uint32_t timeStamp)
    : ServerStatusMessage(kGameStatus, version, oldest, timeStamp)
{
}

GameServerInfo::GameServerInfo(NetworkID sender, std::unique_ptr<NetAddress> from, CommBuffer* packet)
    : ServerStatusMessage(sender, std::move(from), packet)
{
    // A status other than kGameStatus carries none of the fields below. The object then keeps its
    // defaults and stays as valid as the base class left it.
    if (!mValid || mStatus != kGameStatus)
        return;
    uint8_t count = 0;
    // The reads must keep the order in which Encode writes. The chain stops at the first failure,
    // and a count above kMaxNames is refused before any name is read.
    bool ok = packet->ReadString(&mGameName) && packet->ReadString(&mMissionName) &&
              packet->ReadString(&mDescription) && packet->ReadUInt8(&mInProgress) &&
              packet->ReadUInt8(&mPasswordRequired) && packet->ReadUInt8(&mOpenSlots) && packet->ReadUInt8(&count) &&
              count <= kMaxNames;
    for (int i = 0; ok && i < count; ++i) {
        String name;
        ok = packet->ReadString(&name);
        mPlayers.push_back(CleanPlayerName(name));
    }
    // The same variable is used again, now for the number of force slots; the && keeps it from
    // being read after a failure in the player list.
    ok = ok && packet->ReadUInt8(&count) && count <= kMaxNames;
    for (int i = 0; ok && i < count; ++i) {
        String name;
        ok = packet->ReadString(&name);
        mForceSlots.push_back(CleanPlayerName(name));
    }
    // One flag gathers every step, so a packet cut short anywhere leaves the whole message invalid
    // even though some fields are filled.
    mValid = ok;
}

// Writes in the order the receiving constructor reads: the base part, the fixed fields, then each
// list after its one-byte count. A change here needs the same change there.
bool GameServerInfo::Encode(CommBuffer* buffer) const
{
    if (!ServerStatusMessage::Encode(buffer))
        return false;
    if (mStatus != kGameStatus)
        return true;
    // The reader refuses lists longer than kMaxNames, so such a message is not completed here.
    if (mPlayers.size() > size_t(kMaxNames) || mForceSlots.size() > size_t(kMaxNames))
        return false;
    bool ok = buffer->WriteString(mGameName) && buffer->WriteString(mMissionName) &&
              buffer->WriteString(mDescription) && buffer->WriteUInt8(mInProgress) &&
              buffer->WriteUInt8(mPasswordRequired) && buffer->WriteUInt8(mOpenSlots) &&
              buffer->WriteUInt8(uint8_t(mPlayers.size()));
    for (size_t i = 0; ok && i < mPlayers.size(); ++i)
        ok = buffer->WriteString(mPlayers[i]);
    ok = ok && buffer->WriteUInt8(uint8_t(mForceSlots.size()));
    for (size_t i = 0; ok && i < mForceSlots.size(); ++i)
        ok = buffer->WriteString(mForceSlots[i]);
    return ok;
}

void GameServerInfo::Execute(NetPort*)
{
    if (mStatus != kGameStatus)
        return;
    if (InterfaceObserver* ui = GetInterfaceObserver())
        ui->OnServerInfo(*this, timeGetTime() - mValue);
}

std::unique_ptr<NetMessage> GameServerInfo::Create(NetworkID sender, std::unique_ptr<NetAddress> from,
                                                   CommBuffer* packet)
{
    // The constructor reads from the packet without testing it, so a missing packet or address has
    // to be stopped here.
    if (!from || packet == nullptr)
        return nullptr;
    return std::make_unique<GameServerInfo>(sender, std::move(from), packet);
}

// Fills a status from the running battle. Without rules it still returns a message, with default
// versions, the game name if there are settings, and the progress flag.
std::unique_ptr<GameServerInfo> GameServerInfo::Build(const BattleParts& battle, uint32_t timeStamp, int32_t phase)
{
    const RulesEngine* rules = battle.Rules();
    NetVersion version;
    NetVersion oldest;
    if (rules != nullptr) {
        version = rules->mVersion;
        oldest = rules->mOldestVersion;
    }
    auto info = std::make_unique<GameServerInfo>(version, oldest, timeStamp);
    if (CurrentSettings() != nullptr)
        info->mGameName = CurrentSettings()->mGameName;
    // Phase 1 is the only one reported as not in progress.
    info->mInProgress = phase != 1 ? 1 : 0;
    if (rules == nullptr)
        return info;
    const MissionDescription& mission = rules->mMission;
    info->mMissionName = mission.GetDisplayName();
    info->mDescription = mission.GetDescription();
    info->mPasswordRequired = rules->mPasswordRequired != 0 ? 1 : 0;
    // A count above kSlotCount is taken as 0 and not cut down to the limit. This keeps the index
    // into mSlotFlags2 in range, and the status then shows no open slots and no force names.
    const uint32_t slots = mission.mForceCount <= uint32_t(MissionDescription::kSlotCount) ? mission.mForceCount : 0;
    int open = 0;
    for (uint32_t slot = 0; slot < slots; ++slot) {
        // With mMissionFlag at 0 only the first slot counts, so the total is 1 if there are slots
        // at all. Otherwise every slot whose flag is 0 counts: flags 0, 1, 0 give 2.
        if (mission.mMissionFlag == 0)
            open += slot == 0 ? 1 : 0;
        else
            open += mission.mSlotFlags2[slot] == 0 ? 1 : 0;
    }
    info->mOpenSlots = uint8_t(open);
    for (const auto& entry : rules->mPlayerMap)
        if (entry.second != nullptr && info->mPlayers.size() < size_t(kMaxNames))
            info->mPlayers.push_back(entry.second->mName);
    for (uint32_t slot = 0; slot < slots; ++slot)
        info->mForceSlots.push_back(mission.GetForceName(int32_t(slot + 1)));
    return info;
}

// ---- 3001 ----

JoinRequestMessage::JoinRequestMessage(uint8_t kind, const NetVersion& version)
    : NetMessage(kJoinRequestMessage, kLocalMachineId), mKind(kind), mVersion(version)
{
}

JoinRequestMessage::JoinRequestMessage(NetworkID sender, CommBuffer* packet) : NetMessage(sender, packet)
{
    // Reads kind, major, minor and letter in the order Encode writes them; the first failed read
    // leaves the message invalid.
    mValid = mValid && packet->ReadUInt8(&mKind) && packet->ReadUInt8(&mVersion.mMajor) &&
             packet->ReadUInt8(&mVersion.mMinor) && packet->ReadUInt8(&mVersion.mLetter);
}

bool JoinRequestMessage::Encode(CommBuffer* buffer) const
{
    return mValid && WriteHeader(buffer) && buffer->WriteUInt8(mKind) && buffer->WriteUInt8(mVersion.mMajor) &&
           buffer->WriteUInt8(mVersion.mMinor) && buffer->WriteUInt8(mVersion.mLetter);
}

void JoinRequestMessage::Execute(NetPort* receiver)
{
    NetworkNode* node = NodeOfPort(receiver);
    const RulesEngine* rules = BattleOfPort(receiver).Rules();
    if (node == nullptr || rules == nullptr)
        return;
    // A kind other than kClientKind is turned away with the same reason as an old version. If the
    // oldest accepted version is 1.2, a request from 1.1 is disconnected and one from 1.2 goes on.
    if (mKind != kClientKind || CompareVersions(mVersion, rules->mOldestVersion) < 0) {
        node->Disconnect(mSender, NetworkNode::kReasonClientTooOld);
        return;
    }
    // The state chosen here decides what the sender may send next: PasswordMessage::Execute takes
    // a password only from a sender in kUserPendingPassword.
    node->SetConnectionState(
        mSender, rules->mPasswordRequired != 0 ? NetworkNode::kUserPendingPassword : NetworkNode::kUserPendingEntry,
        MessageArg());
}

// ---- 3002, 3003 ----

TextMessage::TextMessage(uint16_t type, const String& text) : NetMessage(type, kLocalMachineId), mText(text) {}

TextMessage::TextMessage(NetworkID sender, CommBuffer* packet) : NetMessage(sender, packet)
{
    // The text is kept just as it arrived. PlayerEntryMessage cleans it when used, while
    // PasswordMessage compares it unchanged.
    mValid = mValid && packet->ReadString(&mText);
}

bool TextMessage::Encode(CommBuffer* buffer) const
{
    return mValid && WriteHeader(buffer) && buffer->WriteString(mText);
}

void PasswordMessage::Execute(NetPort* receiver)
{
    // The cast leaves a null pointer on a node that is not a ServerNode, so a password sent to a
    // client has no effect.
    auto* node = dynamic_cast<ServerNode*>(NodeOfPort(receiver));
    const RulesEngine* rules = BattleOfPort(receiver).Rules();
    if (node == nullptr || rules == nullptr)
        return;
    // Only an asked password counts: elsewhere it would step past the version check.
    if (node->GetState(mSender) != NetworkNode::kUserPendingPassword) {
        node->RefuseChange(mSender, NetworkNode::kUserPendingEntry);
        return;
    }
    if (mText == rules->mPassword) {
        node->SetConnectionState(mSender, NetworkNode::kUserPendingEntry, MessageArg());
    } else {
        // Counted before the disconnect, while the sender still has its connection.
        node->CountWrongPassword(mSender);
        node->Disconnect(mSender, NetworkNode::kReasonWrongPassword);
    }
}

void PlayerEntryMessage::Execute(NetPort* receiver)
{
    NetworkNode* node = NodeOfPort(receiver);
    // The name is cleaned before it goes into the state change, so the node receives at most
    // kMaxNameBytes bytes of it.
    if (node != nullptr)
        node->SetConnectionState(mSender, NetworkNode::kUserConnected, MessageArg(CleanPlayerName(mText)));
}

// ---- 4001, 10006 ----

void PasswordRequestMessage::Execute(NetPort* receiver)
{
    // The receiving side of a password demand: it marks the connection to the sender as waiting
    // for a password.
    if (NetworkNode* node = NodeOfPort(receiver))
        node->SetConnectionState(mSender, NetworkNode::kUserPendingPassword, MessageArg());
}

void DatestampQueryMessage::Execute(NetPort* receiver)
{
    // Answering needs only an endpoint to send through, so the cast is to NetEndpoint and not to a
    // node. The reply goes back to whoever asked and is judged in DatestampReportMessage::Execute.
    auto* endpoint = dynamic_cast<NetEndpoint*>(receiver);
    const RulesEngine* rules = BattleOfPort(receiver).Rules();
    if (endpoint == nullptr || rules == nullptr)
        return;
    endpoint->SendAndRelease(std::make_unique<DatestampReportMessage>(rules->mLoadedDatestamp), mSender);
}

// ---- 4002, 4003, 12002 ----

ByteMessage::ByteMessage(NetworkID sender, CommBuffer* packet, bool signExtend, int32_t missing)
    : NetMessage(sender, packet)
{
    uint8_t byte = 0;
    // When the byte cannot be read, mValue takes the caller's missing value, so a derived
    // constructor can still test it.
    if (!mValid || !packet->ReadUInt8(&byte)) {
        mValid = false;
        mValue = missing;
        return;
    }
    // The byte 0xFF becomes -1 with signExtend and 255 without it.
    mValue = signExtend ? int32_t(int8_t(byte)) : int32_t(byte);
}

bool ByteMessage::Encode(CommBuffer* buffer) const
{
    // Only the low eight bits are sent: -1 travels as 0xFF and comes back as -1 only where the
    // reader extends the sign.
    return mValid && WriteHeader(buffer) && buffer->WriteUInt8(uint8_t(mValue));
}

void JoinAcceptMessage::Execute(NetPort* receiver)
{
    NetworkNode* node = NodeOfPort(receiver);
    if (node == nullptr)
        return;
    // Client slots are 1-31: any other id would make this machine pose as the host or nobody.
    if (mValue < 1 || mValue > 31) {
        gDebugLog << "[ERROR] Join accepted with the network id " << mValue << '\n';
        gDebugLog.Flush();
        node->Disconnect(kServerId, NetworkNode::kReasonClientTooOld);
        return;
    }
    MessageArg id;
    // The range check above ensures that the value fits a signed byte. The id travels as the
    // argument of the state change that marks the server connection as connected.
    id.SetNetworkId(int8_t(mValue));
    node->SetConnectionState(kServerId, NetworkNode::kUserConnected, id);
}

void DisconnectMessage::Execute(NetPort* receiver)
{
    NetworkNode* node = NodeOfPort(receiver);
    if (node == nullptr)
        return;
    // The reason picks a text: one we do not know is the plain time-out text.
    const int32_t reason =
        mValue >= 0 && mValue <= NetworkNode::kHighestReason ? mValue : int32_t(NetworkNode::kReasonNoAnswer);
    node->Disconnect(mSender, reason);
}

PhaseChangeMessage::PhaseChangeMessage(NetworkID sender, CommBuffer* packet) : ByteMessage(sender, packet, true, -1)
{
    // Both kinds of bad input meet in this test: a missing byte is -1, and a byte from 128 up
    // turns negative through the sign, as 200 becomes -56. Execute can therefore pass mValue to
    // SetPhase without checking it.
    if (mValue < 0 || mValue >= NetworkNode::kPhaseCount)
        mValid = false;
}

void PhaseChangeMessage::Execute(NetPort* receiver)
{
    if (NetworkNode* node = NodeOfPort(receiver))
        node->SetPhase(mValue);
}

// ---- 6002 ----

GameSetupMessage::GameSetupMessage(NetworkID sender, CommBuffer* packet) : NetMessage(sender, packet)
{
    if (!mValid)
        return;
    // A failed read may have filled part of the mission, so it is reset as well as marked invalid.
    if (!mMission.Read(*packet)) {
        mMission.Reset();
        mValid = false;
    }
}

bool GameSetupMessage::Encode(CommBuffer* buffer) const
{
    return mValid && WriteHeader(buffer) && mMission.Write(*buffer);
}

void GameSetupMessage::Execute(NetPort* receiver)
{
    // Starting the mission is the arbiter's work; in a battle without one the message does
    // nothing.
    if (Arbiter* arbiter = BattleOfPort(receiver).GetArbiter())
        arbiter->StartMission(mMission);
}

// ---- 9004 ----

DatestampReportMessage::DatestampReportMessage(NetworkID sender, CommBuffer* packet) : NetMessage(sender, packet)
{
    mValid = mValid && packet->ReadUInt32(&mStamp);
}

bool DatestampReportMessage::Encode(CommBuffer* buffer) const
{
    return mValid && WriteHeader(buffer) && buffer->WriteUInt32(mStamp);
}

void DatestampReportMessage::Execute(NetPort* receiver)
{
    auto* node = dynamic_cast<ServerNode*>(NodeOfPort(receiver));
    const RulesEngine* rules = BattleOfPort(receiver).Rules();
    if (node == nullptr || rules == nullptr)
        return;
    // The stamp has to match both the expected and the loaded one. With both at 10, a report of 9
    // is disconnected; if the server's own two differ, no report can match.
    if (mStamp != rules->mExpectedDatestamp || mStamp != rules->mLoadedDatestamp)
        node->Disconnect(mSender, NetworkNode::kReasonMapDiffers);
    node->PlayerReady(mSender);
}

// ---- Registration ----

void RegisterConnectionMessage(NetPort& port, uint16_t type)
{
    // Registers one type for each call, so each port gets just the kinds asked for. A type not
    // listed returns from the switch, and so creator is set whenever the registration below is
    // reached.
    MessageCreator creator = nullptr;
    switch (type) {
    case kVersionMessage: GameVersionMessage::Register(port); return;
    case kJoinRequestMessage: creator = CreateGameMessage<JoinRequestMessage>; break;
    case kPasswordMessage: creator = CreateGameMessage<PasswordMessage>; break;
    case kPlayerEntryMessage: creator = CreateGameMessage<PlayerEntryMessage>; break;
    case kPasswordRequestMessage: creator = CreateGameMessage<PasswordRequestMessage>; break;
    case kJoinAcceptMessage: creator = CreateGameMessage<JoinAcceptMessage>; break;
    case kDisconnectMessage: creator = CreateGameMessage<DisconnectMessage>; break;
    case kGameSetupMessage: creator = CreateGameMessage<GameSetupMessage>; break;
    case kDatestampReportMessage: creator = CreateGameMessage<DatestampReportMessage>; break;
    case kDatestampQueryMessage: creator = CreateGameMessage<DatestampQueryMessage>; break;
    case kPhaseChangeMessage: creator = CreateGameMessage<PhaseChangeMessage>; break;
    default: return;
    }
    port.RegisterMessage(type, creator);
}
