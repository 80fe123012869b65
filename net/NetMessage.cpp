// Message headers, the port's registry, decoding once and draining a connection.
#include "net/NetMessage.h"

#include "core/DebugLog.h"
#include "net/Connection.h"

// Turns received bytes into typed messages and runs them on a port. A packet begins with a
// two-byte type; the port's registry maps that type to a creator, which Decode calls with the
// packet's buffer and sender. ProcessConnection drives this path: it polls a connection, takes
// packets one at a time, decodes them and executes the results. In the other direction WriteHeader
// puts the type first, and EncodedMessage passes on bytes that were built before. A sender known
// only by its address carries kUnknownMachineId, and the address travels with the packet and then
// the message.
const char* NetworkIDName(NetworkID id)
{
    switch (id) {
    case kServerId: return "Server";
    case kLocalMachineId: return "Local Machine";
    case kUnknownMachineId: return "Unknown Machine";
    case kOutputOnlyPortId: return "Output Only Port";
    case kDiagnosticPortId: return "Diagnostic Port";
    case kIllegalNetworkId: return "Illegal Network ID";
    default: return nullptr;
    }
}

NetMessage::NetMessage(uint16_t type, NetworkID sender) : mType(type), mSender(sender) {}

// Leaves the read position just behind the type, where a subclass goes on reading its fields.
// kUnknownMachineId is refused because this form has no address to tell who sent the packet.
NetMessage::NetMessage(NetworkID sender, CommBuffer* packet) : mSender(sender)
{
    if (sender == kUnknownMachineId || packet == nullptr) {
        mValid = false;
        return;
    }
    packet->Rewind();
    int16_t type = 0;
    mValid = packet->ReadInt16(&type);
    mType = uint16_t(type);
}

NetMessage::NetMessage(std::unique_ptr<NetAddress> address, CommBuffer* packet)
    : mSender(kUnknownMachineId), mSenderAddress(std::move(address))
{
    if (!mSenderAddress || packet == nullptr) {
        mValid = false;
        return;
    }
    packet->Rewind();
    int16_t type = 0;
    mValid = packet->ReadInt16(&type);
    mType = uint16_t(type);
}

// The address wins over the id: sender 5 with an address becomes kUnknownMachineId. Without an
// address the id must be a known one.
NetMessage::NetMessage(NetworkID sender, std::unique_ptr<NetAddress> address, CommBuffer* packet) : mSender(sender)
{
    if (address) {
        mSender = kUnknownMachineId;
        mSenderAddress = std::move(address);
    } else if (sender == kUnknownMachineId) {
        mValid = false;
        return;
    }
    if (packet == nullptr) {
        mValid = false;
        return;
    }
    packet->Rewind();
    int16_t type = 0;
    mValid = packet->ReadInt16(&type);
    mType = uint16_t(type);
}

// The address is duplicated, since each message owns its own. A copy of an invalid message also
// loses its type and sender, so neither can be mistaken for real ones.
NetMessage::NetMessage(const NetMessage& other) : mValid(other.mValid), mType(other.mType), mSender(other.mSender)
{
    if (other.mSenderAddress)
        mSenderAddress = std::make_unique<NetAddress>(*other.mSenderAddress);
    if (!mValid) {
        mSender = kIllegalNetworkId;
        mType = 0;
    }
}

// Resets the buffer first, so anything written before this call is lost; fields must follow it.
bool NetMessage::WriteHeader(CommBuffer* buffer) const
{
    if (buffer == nullptr)
        return false;
    buffer->Reset();
    return buffer->WriteUInt16(mType);
}

bool NetMessage::Encode(CommBuffer* buffer) const
{
    return WriteHeader(buffer);
}

// Takes the type from the first two bytes, low byte first: 34 12 gives 0x1234. The length test has
// to stand in the initializer, because the bytes are read before mValid is worked out.
EncodedMessage::EncodedMessage(const CommBuffer& encoded)
    : NetMessage(encoded.GetLength() >= 2 ? uint16_t(encoded.GetData()[0] | (encoded.GetData()[1] << 8)) : 0,
                 kLocalMachineId),
      mEncoded(encoded)
{
    // Encode passes the bytes on as untagged, so a tagged buffer cannot be represented here.
    mValid = encoded.IsValid() && !encoded.IsTagged() && encoded.GetLength() >= 2;
}

bool EncodedMessage::Encode(CommBuffer* buffer) const
{
    if (!mValid || buffer == nullptr)
        return false;
    return buffer->SetData(mEncoded.GetLength(), mEncoded.GetData(), false);
}

ReceivedPacket::ReceivedPacket(NetworkID sender, const CommBuffer& packet) : mSender(sender), mBuffer(packet) {}

std::unique_ptr<ReceivedPacket> ReceivedPacket::ReceivedPacketFromAddress(const NetAddress& address,
                                                                          const CommBuffer& packet)
{
    auto received = std::make_unique<ReceivedPacket>(kUnknownMachineId, packet);
    received->mSenderAddress = std::make_unique<NetAddress>(address);
    return received;
}

// Rewinds before and after reading, so peeking does not shift where a later reader starts.
bool ReceivedPacket::PeekType(uint16_t* type)
{
    mBuffer.Rewind();
    int16_t read = 0;
    const bool found = mBuffer.ReadInt16(&read);
    mBuffer.Rewind();
    *type = uint16_t(read);
    return found;
}

std::unique_ptr<NetMessage> ReceivedPacket::Decode(const MessageRegistry& registry)
{
    if (!mNotDecoded) {
        gDebugLog << "Brannock: Attempt to decode a packet twice\n";
        gDebugLog.Flush();
        return nullptr;
    }
    // Cleared before the first step that can fail: a packet that fails to decode is used up too.
    // The creator receives the sender address by move, so a second attempt would lack it.
    mNotDecoded = false;
    uint16_t type = 0;
    if (!PeekType(&type)) {
        gDebugLog << "Brannock: Unable to determine packet type\n";
        gDebugLog.Flush();
        return nullptr;
    }
    const auto entry = registry.find(type);
    if (entry == registry.end() || entry->second == nullptr)
        return nullptr;
    std::unique_ptr<NetMessage> message = entry->second(mSender, std::move(mSenderAddress), &mBuffer);
    if (!message || !message->IsValid())
        return nullptr;
    return message;
}

std::unique_ptr<NetMessage> ConflictingMessageCreator(NetworkID, std::unique_ptr<NetAddress>, CommBuffer* packet)
{
    if (packet != nullptr) {
        packet->Rewind();
        int16_t type = 0;
        packet->ReadInt16(&type);
    }
    return nullptr;
}

NetPort::NetPort(NetworkID id) : mId(id) {}

// Registering the same creator again changes nothing. After A and then B the entry is
// ConflictingMessageCreator, and registering A once more keeps it so, as A differs from it too;
// UnregisterMessage clears the conflict.
void NetPort::RegisterMessage(uint16_t type, MessageCreator creator)
{
    const auto entry = mRegistry.find(type);
    if (entry == mRegistry.end())
        mRegistry.emplace(type, creator);
    else if (entry->second != creator)
        entry->second = ConflictingMessageCreator;
}

void NetPort::UnregisterMessage(uint16_t type)
{
    mRegistry.erase(type);
}

bool NetPort::HasPendingMessage(Connection& connection, uint16_t type) const
{
    const auto entry = mRegistry.find(type);
    if (entry == mRegistry.end() || entry->second == nullptr)
        return false;
    // The first packet of the type decides: a peer that streams broken ones gains nothing, and
    // costs one reading.
    bool valid = false;
    connection.HasPacket([&](ReceivedPacket& packet) {
        uint16_t found = 0;
        if (!packet.PeekType(&found) || found != type)
            return false;
        // Read from a copy: the packet itself is decoded once, when it is run.
        CommBuffer bytes(packet.GetBuffer());
        bytes.Rewind();
        // The creator gets no address here, only the sender id, and the message is dropped after
        // the validity test without being executed.
        const std::unique_ptr<NetMessage> message = entry->second(packet.GetSender(), nullptr, &bytes);
        valid = message != nullptr && message->IsValid();
        return true;
    });
    return valid;
}

void NetPort::ProcessConnection(std::unique_ptr<Connection>& connection, bool execute)
{
    if (!connection || !connection->IsUsable() || connection->GetSocket() == nullptr ||
        !connection->GetSocket()->IsValid() || !connection->GetSocket()->IsOpen())
        return;
    // Whatever the far end makes us log, here or in the messages it runs, is charged to it.
    const DebugLog::BudgetScope budget(connection->GetLogBudget());
    connection->Poll();
    while (IsReady()) {
        // Tested anew for each packet: the connection is the owner's own pointer, and an executed
        // message may have emptied it or set mStop. Without execute the connection is polled but
        // its packets stay queued.
        if (!connection || connection->InputQueueSize() == 0 || mStop || !execute)
            break;
        std::unique_ptr<ReceivedPacket> packet;
        if (!connection->TakePacket(&packet))
            break;
        std::unique_ptr<NetMessage> message = packet->Decode(mRegistry);
        // The packet and its buffer are gone before Execute runs, so a message must not keep a
        // pointer into them.
        packet.reset();
        if (message && message->GetSender() != kOutputOnlyPortId)
            message->Execute(this);
    }
}
