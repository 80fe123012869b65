// The reliable transport: a TCP/IP stream of framed packets and the port that accepts them.
#pragma once

#include <cstdint>
#include <memory>

#include "net/NetSocket.h"

class TcpIpSocket : public NetSocket {
public:
    static constexpr int64_t kKeepAliveSeconds = 10;
    static constexpr int64_t kTimeoutSeconds = 300;

    // Outgoing: connecting starts at once. A peer given by name stays connecting while the name
    // is looked up (on the resolver's thread) and connects at the first update after the answer.
    TcpIpSocket(const NetAddress& peer, uint16_t inputSize, uint16_t outputSize);
    // Accepted: takes the handle and starts connected.
    static std::unique_ptr<TcpIpSocket> TcpIpSocketAccepted(platform::SOCKET handle, uint16_t inputSize,
                                                            uint16_t outputSize);
    ~TcpIpSocket() override;

    void Update() override;
    void Close() override;
    bool SendPacket(uint8_t flag, uint16_t length, const uint8_t* data) override;
    const NetAddress& GetPeerAddress() override { return mPeer; }
    bool CopyPeerAddress(NetAddress* out) const override;
    bool IsConnectionless() const override { return false; }

    platform::SOCKET GetHandle() const { return mHandle; }

private:
    TcpIpSocket(uint16_t inputSize, uint16_t outputSize);
    bool AllocateBuffers(uint16_t inputSize, uint16_t outputSize);
    bool Open();
    void Connect();
    void SendPending();
    void ReceiveInput();
    void CheckLiveness();
    void CloseHandle();

    int64_t mLastSend = 0;
    int64_t mLastReceive = 0;
    platform::SOCKET mHandle = platform::INVALID_SOCKET;
    NetAddress mPeer;
};

class TcpIpListeningPort {
public:
    static constexpr int kBacklog = 5;

    explicit TcpIpListeningPort(const NetAddress& local);
    ~TcpIpListeningPort();
    TcpIpListeningPort(const TcpIpListeningPort&) = delete;
    TcpIpListeningPort& operator=(const TcpIpListeningPort&) = delete;

    // The pending connection, after one non-blocking accept when there is none yet.
    platform::SOCKET PollAccept();
    bool TakeAccepted(std::unique_ptr<TcpIpSocket>* out, uint16_t inputSize, uint16_t outputSize);

    bool IsValid() const { return mValid; }
    int32_t GetState() const { return mState; }
    int32_t GetResult() const { return mResult; }
    bool HasPending() const { return mPending; }
    const NetAddress& GetLocalAddress() const { return mLocal; }

private:
    bool Open(const NetAddress& local);

    bool mValid = false;
    NetAddress mLocal;
    int32_t mState = NetSocket::kCreated;
    int32_t mResult = NetSocket::kOk;
    bool mPending = false;
    platform::SOCKET mHandle = platform::INVALID_SOCKET;
    platform::SOCKET mAccepted = platform::INVALID_SOCKET;
};
