// One conversation: a socket, the far end's id and the queues of outgoing and received packets.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <vector>

#include "core/DebugLog.h"
#include "net/CommBuffer.h"
#include "net/NetAddress.h"
#include "net/NetMessage.h"
#include "net/NetSocket.h"

class Connection {
public:
    static constexpr uint16_t kDefaultBufferSize = 1024;

    enum Result : int32_t {
        kOk = 0,
        kNoSocket = 4,
        kNotAllowed = 7,
        kWrongAddressKind = 10,
        kOpenFailed = 12,
        kBadMessage = 15,
        // The framed message could never fit the socket's output buffer.
        kTooLarge = 16,
    };

    explicit Connection(NetworkID id);
    // Takes an already connected socket.
    Connection(std::unique_ptr<NetSocket> socket, NetworkID id);
    Connection(const NetAddress& address, NetworkID id, uint16_t inputSize = kDefaultBufferSize,
               uint16_t outputSize = kDefaultBufferSize);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    virtual ~Connection();

    // A TCP/IP address connects to that peer; a UDP address binds there.
    bool Open(const NetAddress& address, uint16_t inputSize = kDefaultBufferSize,
              uint16_t outputSize = kDefaultBufferSize);
    bool Connect(const NetAddress& peer, uint16_t inputSize = kDefaultBufferSize,
                 uint16_t outputSize = kDefaultBufferSize);
    bool Bind(const NetAddress& local, uint16_t inputSize = kDefaultBufferSize,
              uint16_t outputSize = kDefaultBufferSize);
    void Close();
    void FlushQueue();
    void FlushOutputQueue();
    void FlushInputQueue() { mInputQueue.clear(); }
    void SetFilter(const NetAddress& host);

    // Encodes and queues; bytes leave in Poll. The caller keeps the message.
    bool Send(const NetMessage* message);
    bool Send(const NetAddress& to, const NetMessage* message);
    void Poll();
    bool TakePacket(std::unique_ptr<ReceivedPacket>* out);
    void Describe(std::ostream& stream) const;

    bool IsUsable() const;
    // The socket's state; 1 without a socket.
    int32_t GetState() const;
    NetSocket* GetSocket() const { return mSocket.get(); }
    int32_t GetResult() const { return mResult; }
    NetworkID GetId() const { return mId; }
    bool IsInputAllowed() const { return mInputAllowed; }
    bool IsOutputAllowed() const { return mOutputAllowed; }
    void SetInputAllowed(bool allowed) { mInputAllowed = allowed; }
    void SetOutputAllowed(bool allowed) { mOutputAllowed = allowed; }
    size_t OutputQueueSize() const { return mOutputQueue.size() - mOutputHead; }
    size_t InputQueueSize() const { return mInputQueue.size(); }
    // Whether a received packet waiting to be taken passes the test.
    bool HasPacket(const std::function<bool(ReceivedPacket&)>& test);
    // What the far end may make us log; each socket opened gets a fresh one.
    const std::shared_ptr<DebugLog::Budget>& GetLogBudget() const { return mLogBudget; }

private:
    bool Queue(const NetMessage* message, const NetAddress* to);
    void NewLogBudget();
    // A buffer for the next packet queued: one sent before when there is one.
    std::unique_ptr<CommBuffer> TakeSpareBuffer();
    void KeepSpareBuffer(std::unique_ptr<CommBuffer> buffer);

    std::unique_ptr<NetSocket> mSocket;
    int32_t mResult = kOk;
    NetworkID mId;
    bool mInputAllowed = true;
    bool mOutputAllowed = true;
    bool mFiltering = false;
    NetAddress mFilter;
    CommBuffer mEncoding;
    // Packets waiting from mOutputHead on; sent ones go back to mSpareBuffers, so that a steady
    // flow of packets allocates nothing.
    std::vector<std::unique_ptr<CommBuffer>> mOutputQueue;
    size_t mOutputHead = 0;
    std::vector<std::unique_ptr<CommBuffer>> mSpareBuffers;
    std::deque<std::unique_ptr<ReceivedPacket>> mInputQueue;
    std::deque<NetAddress> mDestinations;
    std::shared_ptr<DebugLog::Budget> mLogBudget;
};
