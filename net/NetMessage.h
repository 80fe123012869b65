// Network messages, the receiving port with its registry of creators, and received packets.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "net/CommBuffer.h"
#include "net/NetAddress.h"

class Connection;
class NetPort;

// The sender of a message: client slots 1..31 or one of the special values below.
using NetworkID = int8_t;
constexpr NetworkID kServerId = -1;
constexpr NetworkID kLocalMachineId = -2;
constexpr NetworkID kUnknownMachineId = -3;
constexpr NetworkID kOutputOnlyPortId = -4;
constexpr NetworkID kDiagnosticPortId = -5;
constexpr NetworkID kIllegalNetworkId = -6;

// "Server", "Local Machine", ...; null for an ordinary id.
const char* NetworkIDName(NetworkID id);

class NetMessage {
public:
    NetMessage(uint16_t type, NetworkID sender);
    // From a packet that came over a connection: reads the type.
    NetMessage(NetworkID sender, CommBuffer* packet);
    // From a datagram: the sender is known by its address only.
    NetMessage(std::unique_ptr<NetAddress> address, CommBuffer* packet);
    // Either of the two above: from the address when there is one.
    NetMessage(NetworkID sender, std::unique_ptr<NetAddress> address, CommBuffer* packet);
    NetMessage(const NetMessage& other);
    NetMessage& operator=(const NetMessage&) = delete;
    virtual ~NetMessage() = default;

    // The base writes the header; subclasses call it and then write their fields.
    virtual bool Encode(CommBuffer* buffer) const;
    virtual std::unique_ptr<NetMessage> Clone() const = 0;
    virtual void Execute(NetPort* receiver) = 0;
    bool WriteHeader(CommBuffer* buffer) const;

    bool IsValid() const { return mValid; }
    uint16_t GetType() const { return mType; }
    NetworkID GetSender() const { return mSender; }
    const NetAddress* GetSenderAddress() const { return mSenderAddress.get(); }

protected:
    bool mValid = true;
    uint16_t mType = 0;
    NetworkID mSender = kLocalMachineId;
    std::unique_ptr<NetAddress> mSenderAddress;
};

// A message already encoded, sent as its bytes: one encoding queued to many connections. Holds
// the buffer by reference; valid while it holds at least the type.
class EncodedMessage : public NetMessage {
public:
    explicit EncodedMessage(const CommBuffer& encoded);
    bool Encode(CommBuffer* buffer) const override;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<EncodedMessage>(*this); }
    void Execute(NetPort*) override {}

private:
    const CommBuffer& mEncoded;
};

// Makes a message of one type from a received packet; null when it refuses.
using MessageCreator = std::unique_ptr<NetMessage> (*)(NetworkID sender, std::unique_ptr<NetAddress> address,
                                                       CommBuffer* packet);
using MessageRegistry = std::map<uint16_t, MessageCreator>;

// One packet as it came off a socket; decoded into a message exactly once.
class ReceivedPacket {
public:
    ReceivedPacket(NetworkID sender, const CommBuffer& packet);
    static std::unique_ptr<ReceivedPacket> ReceivedPacketFromAddress(const NetAddress& address,
                                                                     const CommBuffer& packet);
    virtual ~ReceivedPacket() = default;

    std::unique_ptr<NetMessage> Decode(const MessageRegistry& registry);
    // The message type the packet carries, read as Decode reads it; false when it has none.
    bool PeekType(uint16_t* type);

    NetworkID GetSender() const { return mSender; }
    const NetAddress* GetSenderAddress() const { return mSenderAddress.get(); }
    const CommBuffer& GetBuffer() const { return mBuffer; }

private:
    bool mNotDecoded = true;
    NetworkID mSender;
    std::unique_ptr<NetAddress> mSenderAddress;
    CommBuffer mBuffer;
};

// Anything that receives and executes messages, with its own registry of message types.
class NetPort {
public:
    explicit NetPort(NetworkID id);
    NetPort(const NetPort&) = delete;
    NetPort& operator=(const NetPort&) = delete;
    virtual ~NetPort() = default;

    virtual void Close() = 0;
    virtual void Update() = 0;
    virtual bool IsReady() = 0;

    // A second, different creator for a type makes that type unreadable on this port.
    void RegisterMessage(uint16_t type, MessageCreator creator);
    void UnregisterMessage(uint16_t type);
    // Pumps the connection and, when execute is set, decodes and executes what it received.
    void ProcessConnection(std::unique_ptr<Connection>& connection, bool execute);

    bool IsValid() const { return mValid; }
    NetworkID GetId() const { return mId; }
    const MessageRegistry& GetRegistry() const { return mRegistry; }
    // Whether the first received packet of the type that waits on the connection, not yet run,
    // makes a valid message here: what its peer has sent so far.
    bool HasPendingMessage(Connection& connection, uint16_t type) const;
    void SetStop(bool stop) { mStop = stop; }
    bool GetStop() const { return mStop; }

protected:
    bool mValid = true;
    NetworkID mId;
    MessageRegistry mRegistry;
    bool mStop = false;
};

// Creator installed for a type claimed by two different creators: reads the type, makes nothing.
std::unique_ptr<NetMessage> ConflictingMessageCreator(NetworkID sender, std::unique_ptr<NetAddress> address,
                                                      CommBuffer* packet);
