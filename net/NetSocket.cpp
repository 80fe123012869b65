// Framing of packets in a byte stream, and the socket operations both kinds share.
#include "net/NetSocket.h"

#include <cstring>
#include <new>

#include "core/DebugLog.h"
#include "net/CommBuffer.h"
#include "platform/Sockets.h"

// Builds packets into an outgoing byte stream and cuts them out of an incoming one. A frame is a
// flag byte, followed, when kPacketHasLength is set, by a two-byte length, low byte first, and the
// payload. The output buffer adds frames at its end and drops consumed bytes from its front. In
// the input buffer the complete packets lie from mFront to mScanned and a packet still arriving
// from mScanned to mLength. ReceivePacket hands out the front data packet's payload and then pops
// it.
void LogSocketError(const char* text)
{
    gDebugLog << text << platform::WSAGetLastError() << '\n';
    gDebugLog.Flush();
}

// A failed allocation does not throw: it leaves mValid false and the capacity 0, so CanAppend
// refuses everything.
StreamOutputBuffer::StreamOutputBuffer(uint16_t capacity)
{
    mBytes = new (std::nothrow) uint8_t[capacity > 0 ? capacity : 1];
    mValid = mBytes != nullptr;
    mCapacity = mValid ? capacity : 0;
}

StreamOutputBuffer::~StreamOutputBuffer()
{
    delete[] mBytes;
}

// Three bytes of header come before a payload, so 10 bytes take 13; without a length field the
// flag byte is the whole packet.
uint32_t StreamOutputBuffer::PacketSize(uint8_t flag, uint32_t length) const
{
    return (flag & kPacketHasLength) != 0 ? length + 3 : 1;
}

bool StreamOutputBuffer::CanAppend(uint8_t flag, uint32_t length) const
{
    return mValid && uint32_t(mUsed) + PacketSize(flag, length) <= mCapacity;
}

void StreamOutputBuffer::Put(const uint8_t* data, uint32_t length)
{
    if (length > 0)
        std::memcpy(mBytes + mUsed, data, length);
    mUsed = uint16_t(mUsed + length);
}

bool StreamOutputBuffer::AppendPacket(uint8_t flag, const uint8_t* data, uint32_t length)
{
    if (!CanAppend(flag, length))
        return false;
    return AppendFrame(flag, data, length);
}

// Does not check for room: the caller must have done so, as AppendPacket does through CanAppend.
// Its own refusals come before the first write, so a refused frame leaves no partial bytes.
bool StreamOutputBuffer::AppendFrame(uint8_t flag, const uint8_t* data, uint32_t length)
{
    const bool hasLength = (flag & kPacketHasLength) != 0;
    if ((hasLength && length > 0xFFFF) || (hasLength && data == nullptr && length > 0))
        return false;
    mBytes[mUsed++] = flag;
    if (hasLength) {
        // Low byte first, as ParsePacketHeader reads it: 300 is sent as 2C 01.
        const uint8_t header[2] = {uint8_t(length), uint8_t(length >> 8)};
        Put(header, 2);
        Put(data, length);
    }
    return true;
}

// Moves the unsent rest to the front: with 100 bytes used, consuming 30 leaves 70 at offset 0.
// Consuming more than is held just empties the buffer.
void StreamOutputBuffer::Consume(uint32_t n)
{
    if (n >= mUsed) {
        mUsed = 0;
        return;
    }
    std::memmove(mBytes, mBytes + n, mUsed - n);
    mUsed = uint16_t(mUsed - n);
}

StreamInputBuffer::StreamInputBuffer(uint16_t capacity)
{
    mBytes = new (std::nothrow) uint8_t[capacity > 0 ? capacity : 1];
    mValid = mBytes != nullptr;
    mCapacity = mValid ? capacity : 0;
}

StreamInputBuffer::~StreamInputBuffer()
{
    delete[] mBytes;
}

// Leaves mBroken as it is, so a refused stream stays marked after its bytes are dropped.
void StreamInputBuffer::Clear()
{
    mFront = 0;
    mScanned = 0;
    mLength = 0;
    mComplete = 0;
}

void StreamInputBuffer::MarkBroken(const char* why)
{
    gDebugLog << "Brannock: stream input refused: " << why << '\n';
    gDebugLog.Flush();
    mBroken = true;
    Clear();
}

// complete says only that the size can be known, not that the whole packet is here;
// CountCompletePackets compares the size with the bytes present.
bool StreamInputBuffer::ParsePacketHeader(uint32_t offset, uint32_t* size, bool* complete) const
{
    if (!mValid || offset >= mLength)
        return false;
    const uint8_t flag = mBytes[offset];
    const uint32_t present = uint32_t(mLength) - offset;
    if ((flag & kPacketRestOfData) != 0) {
        *size = present;
        *complete = true;
    } else if ((flag & kPacketHasLength) != 0) {
        // A data packet carries at least its message type, so the header alone is not enough.
        if (present <= 3) {
            *size = 3;
            *complete = false;
        } else {
            const uint32_t length = uint32_t(mBytes[offset + 1]) | (uint32_t(mBytes[offset + 2]) << 8);
            *size = length + 3 + TrailerSize(flag);
            *complete = true;
        }
    } else {
        *size = 1;
        *complete = true;
    }
    return true;
}

// The n new bytes must already stand at the write pointer; this only accounts for them. Scanning
// resumes at mScanned, so packets counted earlier are not counted twice.
int StreamInputBuffer::CountCompletePackets(uint32_t n)
{
    if (!mValid)
        return 0;
    mLength = uint16_t(mLength + n);
    int counted = 0;
    uint32_t offset = mScanned;
    while (offset < mLength) {
        uint32_t size = 0;
        bool complete = false;
        if (!ParsePacketHeader(offset, &size, &complete)) {
            mLength = mScanned;
            mBroken = true;
            return counted;
        }
        if (RefusesRestOfData() && (mBytes[offset] & kPacketRestOfData) != 0) {
            MarkBroken("unframed packet");
            return 0;
        }
        // It could never complete: the whole buffer is smaller than the packet.
        if (size > mCapacity) {
            MarkBroken("packet larger than the input buffer");
            return 0;
        }
        if (!complete || offset + size > mLength)
            break;
        offset += size;
        mScanned = uint16_t(offset);
        ++mComplete;
        ++counted;
    }
    return counted;
}

bool StreamInputBuffer::Receive(const uint8_t* data, uint32_t n)
{
    if (n > GetFreeSpace() || (data == nullptr && n > 0))
        return false;
    if (n > 0)
        std::memcpy(GetWritePointer(), data, n);
    CountCompletePackets(n);
    return true;
}

void StreamInputBuffer::PopPacket()
{
    if (mComplete == 0)
        return;
    uint32_t size = 0;
    bool complete = false;
    if (!ParsePacketHeader(mFront, &size, &complete)) {
        mBroken = true;
        Clear();
        return;
    }
    --mComplete;
    // While complete packets remain only mFront advances, which saves moving bytes for each
    // packet.
    if (mComplete > 0) {
        mFront = uint16_t(mFront + size);
        return;
    }
    // Last complete one gone: the packet still arriving moves to the start.
    const uint32_t rest = uint32_t(mLength) - mScanned;
    // With mScanned 20 and mLength 26, the 6 bytes of the unfinished packet move to offset 0.
    // mScanned returns to 0, so the next count reads its header again.
    if (rest > 0)
        std::memmove(mBytes, mBytes + mScanned, rest);
    mLength = uint16_t(rest);
    mFront = 0;
    mScanned = 0;
}

int StreamInputBuffer::NextPacketKind() const
{
    if (!mValid || mComplete == 0)
        return kKindNone;
    const uint8_t flag = mBytes[mFront];
    if ((flag & kPacketRestOfData) == 0 && (flag & kPacketData) != 0)
        return kKindData;
    // An exact comparison: a keep-alive flag with an extra bit set is reported as kKindNone,
    // though the packet is complete and still has to be popped.
    if (flag == kPacketKeepAlive)
        return kKindKeepAlive;
    return kKindNone;
}

// The data pointer leads into mBytes and holds only until the packet is popped, as PopPacket may
// move other bytes over it.
bool StreamInputBuffer::FrontPayload(const uint8_t** data, uint16_t* length, bool* tagged) const
{
    if (!mValid || mComplete == 0)
        return false;
    const uint8_t flag = mBytes[mFront];
    *tagged = (flag & kPacketTagged) != 0;
    *data = nullptr;
    *length = 0;
    if ((flag & kPacketHasLength) != 0 && uint32_t(mLength) - mFront >= 3) {
        *length = uint16_t(mBytes[mFront + 1] | (mBytes[mFront + 2] << 8));
        *data = mBytes + mFront + 3;
    }
    return true;
}

// The base refuses and records why; a kind of socket that can send this way overrides it.
bool NetSocket::SendPacket(uint8_t, uint16_t, const uint8_t*)
{
    mResult = kNotSupported;
    return false;
}

bool NetSocket::SendPacketTo(uint8_t, uint16_t, const uint8_t*, const NetAddress&)
{
    mResult = kNotSupported;
    return false;
}

void NetSocket::PopPacket()
{
    if (mInput)
        mInput->PopPacket();
}

void NetSocket::DropNonDataPackets()
{
    while (HasCompletePacket() && !HasDataPacket())
        PopPacket();
}

bool NetSocket::ReceivePacket(CommBuffer* out)
{
    if (out == nullptr) {
        mResult = kNullArgument;
        return false;
    }
    if (!mValid || !mOpen || !HasDataPacket()) {
        mResult = kNoPacket;
        return false;
    }
    const uint8_t* data = nullptr;
    uint16_t length = 0;
    bool tagged = false;
    mInput->FrontPayload(&data, &length, &tagged);
    bool ok;
    if (length > 0) {
        ok = out->SetData(length, data, tagged);
    } else {
        ok = out->SetData(0, nullptr, tagged);
    }
    // Popped only after SetData has used the payload, and popped even when SetData failed, so that
    // packet is lost rather than offered again.
    PopPacket();
    mResult = ok ? kOk : kOutOfMemory;
    return ok;
}
