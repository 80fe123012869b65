// The socket base shared by TCP/IP and UDP, and the framed-packet stream buffers.
#pragma once

#include <cstdint>
#include <memory>

#include "net/NetAddress.h"

class CommBuffer;

// Flag byte in front of every framed packet.
constexpr uint8_t kPacketTagged = 0x01;
constexpr uint8_t kPacketHasLength = 0x02;
constexpr uint8_t kPacketRestOfData = 0x1C;
constexpr uint8_t kPacketKeepAlive = 0x20;
constexpr uint8_t kPacketData = 0x40;
constexpr uint8_t kDataPacketFlag = kPacketData | kPacketHasLength;

// Framed packets waiting for send; drained from the front.
class StreamOutputBuffer {
public:
    explicit StreamOutputBuffer(uint16_t capacity);
    virtual ~StreamOutputBuffer();
    StreamOutputBuffer(const StreamOutputBuffer&) = delete;
    StreamOutputBuffer& operator=(const StreamOutputBuffer&) = delete;

    virtual bool AppendPacket(uint8_t flag, const uint8_t* data, uint32_t length);
    virtual uint32_t PacketSize(uint8_t flag, uint32_t length) const;
    virtual bool CanAppend(uint8_t flag, uint32_t length) const;
    void Consume(uint32_t n);
    void Clear() { mUsed = 0; }

    bool IsValid() const { return mValid; }
    uint16_t GetCapacity() const { return mCapacity; }
    uint16_t GetUsed() const { return mUsed; }
    const uint8_t* GetData() const { return mBytes; }

protected:
    void Put(const uint8_t* data, uint32_t length);
    // Writes the frame; the caller has checked that it fits.
    bool AppendFrame(uint8_t flag, const uint8_t* data, uint32_t length);

    uint8_t* mBytes = nullptr;
    uint16_t mCapacity = 0;
    uint16_t mUsed = 0;
    bool mValid = false;
};

// Received bytes cut into framed packets: [front, scanned end) holds the complete ones,
// [scanned end, length) a packet still arriving.
class StreamInputBuffer {
public:
    static constexpr int kKindKeepAlive = 5;
    static constexpr int kKindData = 6;
    static constexpr int kKindNone = 8;

    explicit StreamInputBuffer(uint16_t capacity);
    virtual ~StreamInputBuffer();
    StreamInputBuffer(const StreamInputBuffer&) = delete;
    StreamInputBuffer& operator=(const StreamInputBuffer&) = delete;

    // Counts the packets completed by n bytes just written at the write position.
    virtual int CountCompletePackets(uint32_t n);
    // Copies bytes in at the write position and counts; false when they do not fit.
    bool Receive(const uint8_t* data, uint32_t n);
    bool ParsePacketHeader(uint32_t offset, uint32_t* size, bool* complete) const;
    void PopPacket();
    int NextPacketKind() const;
    // The front complete packet's payload.
    bool FrontPayload(const uint8_t** data, uint16_t* length, bool* tagged) const;
    void Clear();

    bool IsValid() const { return mValid; }
    bool IsBroken() const { return mBroken; }
    uint16_t GetCapacity() const { return mCapacity; }
    uint16_t GetLength() const { return mLength; }
    uint16_t GetCompleteCount() const { return mComplete; }
    uint8_t* GetWritePointer() { return mBytes + mLength; }
    uint32_t GetFreeSpace() const { return mValid ? uint32_t(mCapacity) - mLength : 0; }

protected:
    // Bytes that follow the payload of a packet with this flag.
    virtual uint32_t TrailerSize(uint8_t flag) const
    {
        (void)flag;
        return 0;
    }
    // A stream cannot carry "rest of the data" packets: there is no end to the data.
    virtual bool RefusesRestOfData() const { return false; }
    void MarkBroken(const char* why);

    uint8_t* mBytes = nullptr;
    uint16_t mCapacity = 0;
    uint16_t mFront = 0;
    uint16_t mScanned = 0;
    uint16_t mLength = 0;
    uint16_t mComplete = 0;
    bool mValid = false;
    bool mBroken = false;
};

// The TCP/IP stream's form of the input buffer.
class TcpIpInputBuffer : public StreamInputBuffer {
public:
    using StreamInputBuffer::StreamInputBuffer;

protected:
    uint32_t TrailerSize(uint8_t flag) const override
    {
        return (flag & (kPacketData | kPacketTagged)) == (kPacketData | kPacketTagged) ? 4 : 0;
    }
    bool RefusesRestOfData() const override { return true; }
};

// Base of both socket kinds: state, result code, the two buffers and the local address.
// A socket call's failure: the text and the last socket error, as one log line.
void LogSocketError(const char* text);

class NetSocket {
public:
    enum State : int32_t {
        kCreated = 1,
        kConnecting = 2,
        kConnected = 3,
        kClosed = 4,
        kFailed = 5,
        kReady = 6,
    };
    enum Result : int32_t {
        kOk = 0,
        kNoPacket = 2,
        kNotSupported = 7,
        kOutOfMemory = 8,
        kBadDestination = 9,
        kNotUdpDestination = 10,
        kNoRoom = 11,
        kNotCreated = 12,
        kNothingToAccept = 13,
        kAppendFailed = 14,
        kNullArgument = 15,
    };

    NetSocket() = default;
    NetSocket(const NetSocket&) = delete;
    NetSocket& operator=(const NetSocket&) = delete;
    virtual ~NetSocket() = default;

    virtual void Update() = 0;
    virtual void Close() = 0;
    virtual bool SendPacket(uint8_t flag, uint16_t length, const uint8_t* data);
    virtual bool SendPacketTo(uint8_t flag, uint16_t length, const uint8_t* data, const NetAddress& to);
    virtual void PopPacket();
    // The peer (TCP/IP) or the sender of the front packet (UDP).
    virtual const NetAddress& GetPeerAddress() = 0;
    virtual bool CopyPeerAddress(NetAddress* out) const = 0;
    virtual bool IsConnectionless() const = 0;
    bool IsConnectionBased() const { return !IsConnectionless(); }
    uint32_t PendingOutput() const { return mOutput ? mOutput->GetUsed() : 0; }
    static uint8_t PacketFlags(uint16_t length, const uint8_t* data)
    {
        (void)length;
        (void)data;
        return kDataPacketFlag;
    }

    // Takes the front data packet's payload into the buffer and pops it.
    bool ReceivePacket(CommBuffer* out);
    bool HasDataPacket() const { return mInput && mInput->NextPacketKind() == StreamInputBuffer::kKindData; }
    bool HasCompletePacket() const { return mInput && mInput->GetCompleteCount() > 0; }
    // Complete packets at the front that are not data would stall every packet behind them.
    void DropNonDataPackets();

    bool IsValid() const { return mValid; }
    bool IsOpen() const { return mOpen; }
    int32_t GetState() const { return mState; }
    int32_t GetResult() const { return mResult; }
    const NetAddress& GetLocalAddress() const { return mLocal; }
    StreamInputBuffer* GetInput() { return mInput.get(); }
    StreamOutputBuffer* GetOutput() { return mOutput.get(); }

protected:
    bool mValid = false;
    NetAddress mLocal;
    int32_t mState = kCreated;
    int32_t mResult = kOk;
    std::unique_ptr<StreamInputBuffer> mInput;
    std::unique_ptr<StreamOutputBuffer> mOutput;
    bool mOpen = false;
};
