// Encoding, decoding and execution of the layer's own messages.
#include "net/SystemMessages.h"

#include <cstdio>

#include "net/NetEndpoint.h"
#include "net/ServerBrowser.h"

// Turns the layer's own messages into packet fields and back, and carries out those that act on a
// port. Encode writes the base part and then the message's own fields; the decoding constructor
// must read them in the same order, and clears mValid when a read fails. The Register functions
// tie a message type to a factory, which first checks which way the message came: as a datagram
// with an address, or over a connection without one. Execute finds out by dynamic_cast whether the
// receiving port can do the work, and does nothing when it cannot.
NetVersion::NetVersion(const char* text)
{
    ReadText(text);
}

// The fields are zeroed first and set only once the whole text has passed, so a failure never
// leaves half a version. The letter is optional, as two converted fields are enough: "1.5b" gives
// 1, 5 and 'b', while "1.5" gives letter 0.
bool NetVersion::ReadText(const char* text)
{
    mMajor = mMinor = mLetter = 0;
    unsigned major = 0;
    unsigned minor = 0;
    char letter = 0;
    // The widths alone do not keep the values in range: "300.1" converts but does not fit a byte,
    // and sscanf takes a minus sign for %u, so "1.-1" yields a huge minor that only the last test
    // stops.
    if (text == nullptr || std::sscanf(text, "%3u.%2u%c", &major, &minor, &letter) < 2 || major > 255 || minor >= 100)
        return false;
    mMajor = uint8_t(major);
    mMinor = uint8_t(minor);
    mLetter = uint8_t(letter);
    return true;
}

// 1.5b comes out as "001.05b". Without a letter the %c writes a zero byte, which ends the text
// after the minor. The next call, on any version, overwrites the buffer, so use or copy the text
// before then.
const char* NetVersion::ToText() const
{
    static char text[16];
    std::snprintf(text, sizeof(text), "%.3u.%.2u%c", unsigned(mMajor), unsigned(mMinor), char(mLetter));
    return text;
}

bool NetVersion::Write(CommBuffer* buffer) const
{
    return buffer->WriteUInt8(mMajor) && buffer->WriteUInt8(mMinor) && buffer->WriteUInt8(mLetter);
}

// Reads into locals first, so a packet that ends early leaves this version as it was. Unlike
// ReadText it sets no limit on the minor: values from 100 to 255 are accepted here.
bool NetVersion::Read(CommBuffer* buffer)
{
    int8_t major = 0;
    int8_t minor = 0;
    int8_t letter = 0;
    if (!buffer->ReadInt8(&major) || !buffer->ReadInt8(&minor) || !buffer->ReadInt8(&letter))
        return false;
    // The buffer reads signed bytes; the cast restores the value written, so 200 arrives as -56
    // and becomes 200 again.
    mMajor = uint8_t(major);
    mMinor = uint8_t(minor);
    mLetter = uint8_t(letter);
    return true;
}

namespace {

// Browsing messages only count when they came as datagrams from an address.
template <typename T>
std::unique_ptr<NetMessage> FromAddress(NetworkID sender, std::unique_ptr<NetAddress> address, CommBuffer* packet)
{
    // A datagram has no client slot, so its sender must be the unknown machine; a null result
    // means no message was made.
    if (!address || sender != kUnknownMachineId)
        return nullptr;
    return std::make_unique<T>(sender, std::move(address), packet);
}

// The counterpart for messages that belong to a connection: one that arrives with a datagram
// address is turned down.
template <typename T>
std::unique_ptr<NetMessage> FromConnection(NetworkID sender, std::unique_ptr<NetAddress> address, CommBuffer* packet)
{
    if (address)
        return nullptr;
    return std::make_unique<T>(sender, nullptr, packet);
}

std::unique_ptr<NetMessage> FromClient(NetworkID sender, std::unique_ptr<NetAddress> address, CommBuffer* packet)
{
    // Only a sender numbered 1 or higher counts, since the address is later stored under that
    // number.
    if (address || sender < 1)
        return nullptr;
    return std::make_unique<ClientAddressMessage>(sender, nullptr, packet);
}

} // namespace

ClientAddressMessage::ClientAddressMessage(const NetAddress& address)
    : NetMessage(kClientAddressMessage, kLocalMachineId), mAddress(address)
{
}

ClientAddressMessage::ClientAddressMessage(NetworkID sender, std::unique_ptr<NetAddress> from, CommBuffer* packet)
    : NetMessage(sender, std::move(from), packet)
{
    // mValid already tells how the base constructor fared; after a failure there the address is
    // not read at all.
    if (mValid && !mAddress.Read(packet))
        mValid = false;
}

bool ClientAddressMessage::Encode(CommBuffer* buffer) const
{
    return NetMessage::Encode(buffer) && mAddress.Write(buffer);
}

// The address is filed under the sender's own id, not under one named in the packet, so a client
// can only set its own.
void ClientAddressMessage::Execute(NetPort* receiver)
{
    if (auto* endpoint = dynamic_cast<NetEndpoint*>(receiver))
        endpoint->SetClientUnreliableAddress(mSender, mAddress);
}

void ClientAddressMessage::Register(NetPort& port)
{
    port.RegisterMessage(kClientAddressMessage, FromClient);
}

ServerQueryMessage::ServerQueryMessage(uint8_t kindFilter)
    : NetMessage(kServerQueryMessage, kLocalMachineId), mKindFilter(kindFilter)
{
}

ServerQueryMessage::ServerQueryMessage(NetworkID sender, std::unique_ptr<NetAddress> from, CommBuffer* packet)
    : NetMessage(sender, std::move(from), packet)
{
    // A failed read leaves the filter at 0, which would match every kind, so mValid must be
    // checked before the message is used.
    int8_t filter = 0;
    if (mValid && !packet->ReadInt8(&filter))
        mValid = false;
    mKindFilter = uint8_t(filter);
}

bool ServerQueryMessage::Encode(CommBuffer* buffer) const
{
    return NetMessage::Encode(buffer) && buffer->WriteUInt8(mKindFilter);
}

void ServerQueryMessage::Execute(NetPort* receiver)
{
    auto* info = dynamic_cast<ServerInfo*>(receiver);
    if (info == nullptr || mSenderAddress == nullptr)
        return;
    // Filter 0 asks for every kind. Otherwise a server of another kind stays silent: with filter
    // 3, one of kind 2 sends no answer.
    if (mKindFilter != 0 && mKindFilter != info->GetKind())
        return;
    info->AnswerQuery(*mSenderAddress);
}

void ServerQueryMessage::Register(NetPort& port)
{
    port.RegisterMessage(kServerQueryMessage, FromAddress<ServerQueryMessage>);
}

// The array parameter is really a pointer, so the caller must supply three addresses; nothing
// checks the count.
ServerInfoMessage::ServerInfoMessage(uint8_t kind, const String& name, const NetAddress addresses[3])
    : NetMessage(kServerInfoMessage, kLocalMachineId), mKind(kind), mName(name)
{
    for (int i = 0; i < 3; ++i)
        mAddresses[i] = addresses[i];
}

ServerInfoMessage::ServerInfoMessage(NetworkID sender, std::unique_ptr<NetAddress> from, CommBuffer* packet)
    : NetMessage(sender, std::move(from), packet)
{
    int16_t format = 0;
    int8_t kind = 0;
    // The format comes first, so a packet in another layout is rejected before its remaining
    // fields are misread. The order of the tests is the order of the fields in the packet.
    if (!mValid || !packet->ReadInt16(&format) || format != kFormat || !packet->ReadInt8(&kind) ||
        !packet->ReadString(&mName)) {
        mValid = false;
        return;
    }
    mKind = uint8_t(kind);
    for (NetAddress& address : mAddresses)
        if (!address.Read(packet)) {
            mValid = false;
            return;
        }
}

bool ServerInfoMessage::Encode(CommBuffer* buffer) const
{
    if (!NetMessage::Encode(buffer) || !buffer->WriteUInt16(kFormat) || !buffer->WriteUInt8(mKind) ||
        !buffer->WriteString(mName))
        return false;
    for (const NetAddress& address : mAddresses)
        if (!address.Write(buffer))
            return false;
    return true;
}

void ServerInfoMessage::Execute(NetPort* receiver)
{
    auto* browser = dynamic_cast<ServerBrowser*>(receiver);
    if (browser == nullptr || mSenderAddress == nullptr)
        return;
    // The query carried a filter too, but the answer is tested again here, so a server of an
    // unwanted kind is not listed whatever made it answer.
    if (browser->GetKindFilter() != 0 && browser->GetKindFilter() != mKind)
        return;
    // The address the datagram came from is passed apart from the three the server wrote into the
    // message.
    browser->AddServer(*mSenderAddress, mKind, mName, mAddresses);
}

void ServerInfoMessage::Register(NetPort& port)
{
    port.RegisterMessage(kServerInfoMessage, FromAddress<ServerInfoMessage>);
}

ServerGoneMessage::ServerGoneMessage() : NetMessage(kServerGoneMessage, kLocalMachineId) {}

ServerGoneMessage::ServerGoneMessage(NetworkID sender, std::unique_ptr<NetAddress> from, CommBuffer* packet)
    : NetMessage(sender, std::move(from), packet)
{
}

// The message has no fields of its own: the server to remove is known only by the address the
// datagram came from.
void ServerGoneMessage::Execute(NetPort* receiver)
{
    auto* browser = dynamic_cast<ServerBrowser*>(receiver);
    if (browser != nullptr && mSenderAddress != nullptr)
        browser->RemoveServer(*mSenderAddress);
}

void ServerGoneMessage::Register(NetPort& port)
{
    port.RegisterMessage(kServerGoneMessage, FromAddress<ServerGoneMessage>);
}

VersionMessage::VersionMessage(const NetVersion& first, const NetVersion& second)
    : NetMessage(kVersionMessage, kLocalMachineId), mVersions{first, second}
{
}

VersionMessage::VersionMessage(NetworkID sender, std::unique_ptr<NetAddress> from, CommBuffer* packet)
    : NetMessage(sender, std::move(from), packet)
{
    // The first version may already be filled when the second fails, so mVersions means something
    // only while mValid holds.
    if (mValid && (!mVersions[0].Read(packet) || !mVersions[1].Read(packet)))
        mValid = false;
}

bool VersionMessage::Encode(CommBuffer* buffer) const
{
    return NetMessage::Encode(buffer) && mVersions[0].Write(buffer) && mVersions[1].Write(buffer);
}

void VersionMessage::Register(NetPort& port)
{
    port.RegisterMessage(kVersionMessage, FromConnection<VersionMessage>);
}

ServerStatusMessage::ServerStatusMessage(uint8_t status, const NetVersion& first, const NetVersion& second,
                                         uint32_t value)
    : NetMessage(kServerStatusMessage, kLocalMachineId), mStatus(status), mVersions{first, second}, mValue(value)
{
    // Status 0 is reserved as "no status": such a message is invalid from the start, and Encode
    // refuses to write it.
    mValid = status != 0;
}

ServerStatusMessage::ServerStatusMessage(NetworkID sender, std::unique_ptr<NetAddress> from, CommBuffer* packet)
    : NetMessage(sender, std::move(from), packet)
{
    int8_t status = 0;
    int32_t value = 0;
    // Status 0 is refused on arrival as well, so both ends keep the same rule. mStatus and mValue
    // are set only after every field was read.
    if (!mValid || !packet->ReadInt8(&status) || status == 0 || !mVersions[0].Read(packet) ||
        !mVersions[1].Read(packet) || !packet->ReadBool(&mFlag) || !packet->ReadInt32(&value)) {
        mValid = false;
        return;
    }
    mStatus = uint8_t(status);
    mValue = uint32_t(value);
}

bool ServerStatusMessage::Encode(CommBuffer* buffer) const
{
    return mValid && NetMessage::Encode(buffer) && buffer->WriteUInt8(mStatus) && mVersions[0].Write(buffer) &&
           mVersions[1].Write(buffer) && buffer->WriteBool(mFlag) && buffer->WriteUInt32(mValue);
}

TimeStampMessage::TimeStampMessage(uint32_t milliseconds)
    : NetMessage(kTimeStampMessage, kLocalMachineId), mTime(milliseconds)
{
}

TimeStampMessage::TimeStampMessage(NetworkID sender, std::unique_ptr<NetAddress> from, CommBuffer* packet)
    : NetMessage(sender, std::move(from), packet)
{
    int32_t time = 0;
    if (mValid && !packet->ReadInt32(&time))
        mValid = false;
    // The cast brings back the upper half of the range: 3000000000 is read as -1294967296 and
    // becomes 3000000000 again.
    mTime = uint32_t(time);
}

bool TimeStampMessage::Encode(CommBuffer* buffer) const
{
    return NetMessage::Encode(buffer) && buffer->WriteUInt32(mTime);
}

// Hands the received time on unchanged with the sender's address; only an AnnouncePort reacts.
void TimeStampMessage::Execute(NetPort* receiver)
{
    auto* port = dynamic_cast<AnnouncePort*>(receiver);
    if (port != nullptr && mSenderAddress != nullptr)
        port->Respond(*mSenderAddress, mTime);
}

void TimeStampMessage::Register(NetPort& port)
{
    port.RegisterMessage(kTimeStampMessage, FromAddress<TimeStampMessage>);
}
