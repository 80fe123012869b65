// The networking layer's own messages: client address, version, server query and answer, time stamps.
#pragma once

#include <cstdint>
#include <memory>

#include "core/String.h"
#include "net/NetMessage.h"

// Three bytes: major, minor and a letter.
class NetVersion {
public:
    // Gives 0.0 without a letter, the same value a failed ReadText leaves, so the two cannot be
    // told apart afterwards.
    NetVersion() = default;
    // Takes the numbers as they are; the limit of 99 on the minor is applied only when reading
    // text.
    NetVersion(uint8_t major, uint8_t minor, uint8_t letter) : mMajor(major), mMinor(minor), mLetter(letter) {}
    // "%3u.%2u%c"; a text out of range leaves 0.0 and no letter.
    explicit NetVersion(const char* text);
    // With a virtual destructor the object holds more than its three fields, so it must go through
    // Write and Read, never into a packet as raw memory.
    virtual ~NetVersion() = default;

    bool ReadText(const char* text);
    // "%.3u.%.2u%c", in one buffer shared by every version.
    const char* ToText() const;
    // Writes major, minor and letter in that order, one byte each; Read expects the same.
    bool Write(CommBuffer* buffer) const;
    bool Read(CommBuffer* buffer);
    // The letter counts too: 1.5 and 1.5a are different versions.
    bool operator==(const NetVersion& other) const
    {
        return mMajor == other.mMajor && mMinor == other.mMinor && mLetter == other.mLetter;
    }

    uint8_t mMajor = 0;
    uint8_t mMinor = 0;
    // The character's code, or 0 for none.
    uint8_t mLetter = 0;
};

// These numbers select the factory on the receiving side, so both ends must agree on them;
// changing one cuts off peers that still use the old value.
enum SystemMessageType : uint16_t {
    kClientAddressMessage = 1,
    kServerQueryMessage = 1001,
    kServerInfoMessage = 1002,
    kServerGoneMessage = 1003,
    kVersionMessage = 1008,
    kServerStatusMessage = 1012,
    kTimeStampMessage = 1013,
};

// Client to server over TCP/IP: the client's UDP address.
class ClientAddressMessage : public NetMessage {
public:
    explicit ClientAddressMessage(const NetAddress& address);
    ClientAddressMessage(NetworkID sender, std::unique_ptr<NetAddress> from, CommBuffer* packet);
    bool Encode(CommBuffer* buffer) const override;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<ClientAddressMessage>(*this); }
    void Execute(NetPort* receiver) override;
    static void Register(NetPort& port);

    NetAddress mAddress;
};

// Asks servers to describe themselves; one whose kind passes the filter answers to the address the
// query came from.
class ServerQueryMessage : public NetMessage {
public:
    explicit ServerQueryMessage(uint8_t kindFilter);
    ServerQueryMessage(NetworkID sender, std::unique_ptr<NetAddress> from, CommBuffer* packet);
    bool Encode(CommBuffer* buffer) const override;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<ServerQueryMessage>(*this); }
    void Execute(NetPort* receiver) override;
    static void Register(NetPort& port);

    // 0 lets every kind answer.
    uint8_t mKindFilter = 0;
};

// A server's description of itself for the browser's list; accepted only as a datagram.
class ServerInfoMessage : public NetMessage {
public:
    // Written ahead of the other fields and compared on arrival. Raise it when the layout changes,
    // so that older readers drop the message instead of misreading it.
    static constexpr int16_t kFormat = 2;
    ServerInfoMessage(uint8_t kind, const String& name, const NetAddress addresses[3]);
    ServerInfoMessage(NetworkID sender, std::unique_ptr<NetAddress> from, CommBuffer* packet);
    bool Encode(CommBuffer* buffer) const override;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<ServerInfoMessage>(*this); }
    void Execute(NetPort* receiver) override;
    static void Register(NetPort& port);

    uint8_t mKind = 0;
    String mName;
    NetAddress mAddresses[3];
};

// Tells a browser to drop the sender from its list. It adds no fields, hence no Encode of its own.
class ServerGoneMessage : public NetMessage {
public:
    ServerGoneMessage();
    ServerGoneMessage(NetworkID sender, std::unique_ptr<NetAddress> from, CommBuffer* packet);
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<ServerGoneMessage>(*this); }
    void Execute(NetPort* receiver) override;
    static void Register(NetPort& port);
};

// Carries a pair of versions over an established connection; a copy that comes with a datagram
// address is refused.
class VersionMessage : public NetMessage {
public:
    VersionMessage(const NetVersion& first, const NetVersion& second);
    VersionMessage(NetworkID sender, std::unique_ptr<NetAddress> from, CommBuffer* packet);
    bool Encode(CommBuffer* buffer) const override;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<VersionMessage>(*this); }
    // Executing has no effect, so whoever wants the versions must read mVersions from the message.
    void Execute(NetPort*) override {}
    static void Register(NetPort& port);

    NetVersion mVersions[2];
};

// The server's answer to a time stamp; what its fields mean is up to the game.
class ServerStatusMessage : public NetMessage {
public:
    // Status must not be 0, or the message is invalid and cannot be encoded.
    ServerStatusMessage(uint8_t status, const NetVersion& first, const NetVersion& second, uint32_t value);
    ServerStatusMessage(NetworkID sender, std::unique_ptr<NetAddress> from, CommBuffer* packet);
    bool Encode(CommBuffer* buffer) const override;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<ServerStatusMessage>(*this); }
    void Execute(NetPort*) override {}

    uint8_t mStatus = 0;
    NetVersion mVersions[2];
    // No constructor argument sets this: it is sent as false unless the sender changes it before
    // Encode.
    bool mFlag = false;
    uint32_t mValue = 0;
};

// A datagram carrying a time in milliseconds, which the receiving AnnouncePort gets back together
// with the sender's address.
class TimeStampMessage : public NetMessage {
public:
    explicit TimeStampMessage(uint32_t milliseconds);
    TimeStampMessage(NetworkID sender, std::unique_ptr<NetAddress> from, CommBuffer* packet);
    bool Encode(CommBuffer* buffer) const override;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<TimeStampMessage>(*this); }
    void Execute(NetPort* receiver) override;
    static void Register(NetPort& port);

    uint32_t mTime = 0;
};
