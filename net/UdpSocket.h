// The unreliable transport: one signed, framed packet per datagram.
#pragma once

#include <cstdint>
#include <deque>

#include "net/NetSocket.h"

// The four bytes in front of every datagram, as a NUL-terminated text.
const char* GetPacketSignature();
constexpr uint32_t kPacketSignatureLength = 4;

// Holds one datagram at a time, signature first.
class UdpOutputBuffer : public StreamOutputBuffer {
public:
    using StreamOutputBuffer::StreamOutputBuffer;
    bool AppendPacket(uint8_t flag, const uint8_t* data, uint32_t length) override;
    uint32_t PacketSize(uint8_t flag, uint32_t length) const override;
    bool CanAppend(uint8_t flag, uint32_t length) const override;
};

// Checks and strips the signature of each datagram and keeps at most its one data packet.
class UdpInputBuffer : public StreamInputBuffer {
public:
    using StreamInputBuffer::StreamInputBuffer;
    int CountCompletePackets(uint32_t n) override;
};

class UdpSocket : public NetSocket {
public:
    // Datagrams handled per update at most, so that a flood cannot hold up a frame.
    static constexpr int kMaxDatagramsPerUpdate = 256;

    UdpSocket(const NetAddress& local, uint16_t inputSize, uint16_t outputSize);
    ~UdpSocket() override;

    bool Open(const NetAddress& local);
    void Update() override;
    void Close() override;
    bool SendPacketTo(uint8_t flag, uint16_t length, const uint8_t* data, const NetAddress& to) override;
    void PopPacket() override;
    const NetAddress& GetPeerAddress() override { return GetSenderAddress(); }
    bool CopyPeerAddress(NetAddress*) const override { return false; }
    bool IsConnectionless() const override { return true; }
    // The front packet's sender; read it before popping.
    NetAddress& GetSenderAddress();

private:
    void Flush();
    void CloseHandle();

    platform::SOCKET mHandle = platform::INVALID_SOCKET;
    NetAddress mDestination;
    platform::sockaddr_in mDestinationAddress;
    std::deque<platform::sockaddr_in> mSenders;
    NetAddress mSender;
};
