// Datagrams: the signature, one packet each, and the queue of their senders.
#include "net/UdpSocket.h"

#include <cstring>
#include <new>

#include "core/DebugLog.h"

namespace {

// The casts are needed because 0xC0, 0xDE and 0xF1 do not fit a signed char and braces refuse a
// narrowing. Copies and comparisons take kPacketSignatureLength, 4 bytes, so the closing 0 is not
// sent.
const char kSignature[] = {char(0xC0), char(0xDE), char(0xF1), char(0x11), 0};

} // namespace

const char* GetPacketSignature()
{
    return kSignature;
}

uint32_t UdpOutputBuffer::PacketSize(uint8_t flag, uint32_t length) const
{
    return StreamOutputBuffer::PacketSize(flag, length) + kPacketSignatureLength;
}

bool UdpOutputBuffer::CanAppend(uint8_t flag, uint32_t length) const
{
    // mUsed must be 0 because the buffer holds a single datagram: one that Flush could not send
    // yet blocks the next until it has gone.
    return mValid && mUsed == 0 && PacketSize(flag, length) <= mCapacity;
}

bool UdpOutputBuffer::AppendPacket(uint8_t flag, const uint8_t* data, uint32_t length)
{
    if (!CanAppend(flag, length))
        return false;
    Put(reinterpret_cast<const uint8_t*>(GetPacketSignature()), kPacketSignatureLength);
    if (AppendFrame(flag, data, length))
        return true;
    // A refused frame would leave the bare signature behind, and the next Flush would send it.
    mUsed = 0;
    return false;
}

// Expects the n new bytes at mScanned, the end of the packets already kept, and returns 1 if a
// packet is kept, otherwise 0. Example: 24 bytes arrive in an empty buffer; without the signature
// 20 are left, a header that gives size 16 sets mLength and mScanned to 16, and the last 4 bytes
// are dropped.
int UdpInputBuffer::CountCompletePackets(uint32_t n)
{
    if (!mValid)
        return 0;
    // Whatever follows the last complete packet was dropped with its datagram.
    const uint32_t start = mScanned;
    mLength = uint16_t(start);
    // A length of 4 or less has no flag byte after the signature. The room test comes before the
    // memcmp, so that only bytes inside the buffer are compared.
    if (n <= kPacketSignatureLength || n > uint32_t(mCapacity) - start ||
        std::memcmp(mBytes + start, GetPacketSignature(), kPacketSignatureLength) != 0)
        return 0;
    const uint32_t available = n - kPacketSignatureLength;
    std::memmove(mBytes + start, mBytes + start + kPacketSignatureLength, available);
    mLength = uint16_t(start + available);
    uint32_t size = 0;
    bool complete = false;
    const uint8_t flag = mBytes[start];
    // Only a whole data packet is kept: anything else would stall the packets behind it, and a
    // second packet in the same datagram would have no sender of its own.
    if (!ParsePacketHeader(start, &size, &complete) || !complete || size > available ||
        (flag & kPacketRestOfData) != 0 || (flag & kPacketData) == 0) {
        mLength = uint16_t(start);
        return 0;
    }
    mLength = uint16_t(start + size);
    mScanned = mLength;
    ++mComplete;
    return 1;
}

UdpSocket::UdpSocket(const NetAddress& local, uint16_t inputSize, uint16_t outputSize)
{
    mInput.reset(new (std::nothrow) UdpInputBuffer(inputSize));
    mOutput.reset(new (std::nothrow) UdpOutputBuffer(outputSize));
    if (!mInput || !mOutput || !mInput->IsValid() || !mOutput->IsValid()) {
        mInput.reset();
        mOutput.reset();
        return;
    }
    mState = kReady;
    mValid = Open(local);
    mOpen = mValid;
}

UdpSocket::~UdpSocket()
{
    CloseHandle();
}

void UdpSocket::CloseHandle()
{
    if (mHandle != platform::INVALID_SOCKET)
        platform::closesocket(mHandle);
    mHandle = platform::INVALID_SOCKET;
}

bool UdpSocket::Open(const NetAddress& local)
{
    if (local.GetKind() != NetAddress::kUdp)
        return false;
    mHandle = platform::socket(platform::AF_INET, platform::SOCK_DGRAM, platform::IPPROTO_UDP);
    if (mHandle == platform::INVALID_SOCKET) {
        LogSocketError("Brannock: UDP socket() call fails with error ");
        return false;
    }
    const int broadcast = 1;
    // recvfrom in Update must return at once when nothing is queued; a blocking handle would hold
    // up the frame there.
    platform::u_long nonBlocking = 1;
    platform::sockaddr_in address;
    bool ok = false;
    if (platform::setsockopt(mHandle, platform::SOL_SOCKET, platform::SO_BROADCAST,
                             reinterpret_cast<const char*>(&broadcast), sizeof(broadcast)) != 0) {
        LogSocketError("Brannock: UDP setsockopt() error ");
    } else if (platform::ioctlsocket(mHandle, platform::FIONBIO, &nonBlocking) != 0) {
        LogSocketError("Brannock: UDP ioctlsocket() ");
    } else if (!local.ToSockaddr(&address)) {
        gDebugLog << "Brannock: UDP illegal local address\n";
        gDebugLog.Flush();
    } else if (platform::bind(mHandle, &address, sizeof(address)) != 0) {
        gDebugLog << "Brannock: UDP bind() error " << platform::WSAGetLastError() << " binding to " << local << '\n';
        gDebugLog.Flush();
    } else {
        // Read back from the bound handle: when a socket is bound to port 0 the system picks the
        // port, and only the socket knows it.
        ok = mLocal.SetFromSocket(NetAddress::kUdp, mHandle);
    }
    if (!ok)
        CloseHandle();
    return ok;
}

void UdpSocket::Close()
{
    mOpen = false;
    if (mInput)
        mInput->Clear();
    if (mOutput)
        mOutput->Clear();
    mSenders.clear();
    CloseHandle();
    mState = kClosed;
}

bool UdpSocket::SendPacketTo(uint8_t flag, uint16_t length, const uint8_t* data, const NetAddress& to)
{
    if (!mValid || !mOpen || (mState != kReady && mState != kConnected) || !mOutput->CanAppend(flag, length)) {
        mResult = kNoRoom;
        return false;
    }
    if (to.GetKind() != NetAddress::kUdp || to.GetPort() == 0) {
        mResult = kNotUdpDestination;
        return false;
    }
    platform::sockaddr_in address;
    if (!to.ToSockaddr(&address)) {
        mResult = kBadDestination;
        return false;
    }
    // CanAppend above has shown that no datagram is waiting, so the new destination cannot
    // redirect an older one. A true result means that the datagram was taken, not that it arrived.
    mDestination = to;
    mDestinationAddress = address;
    if (!mOutput->AppendPacket(flag, data, length)) {
        mResult = kAppendFailed;
        return false;
    }
    Flush();
    mResult = kOk;
    return true;
}

void UdpSocket::Flush()
{
    if (mOutput->GetUsed() == 0)
        return;
    const int sent = platform::sendto(mHandle, reinterpret_cast<const char*>(mOutput->GetData()), mOutput->GetUsed(), 0,
                                      &mDestinationAddress, sizeof(mDestinationAddress));
    // The datagram stays in the buffer, with its address in mDestinationAddress, for the Flush at
    // the start of the next Update.
    if (sent < 0 && platform::WSAGetLastError() == platform::WSAEWOULDBLOCK)
        return;
    // Sent, partly sent or failed: a datagram is never sent twice.
    mOutput->Clear();
}

void UdpSocket::Update()
{
    if (!mValid || !mOpen)
        return;
    Flush();
    for (int i = 0; i < kMaxDatagramsPerUpdate && mInput->GetFreeSpace() > 0; ++i) {
        platform::sockaddr_in from;
        int fromLength = sizeof(from);
        // An empty buffer offers all the room there is, so the datagram is taken off the queue at
        // once: one too long even now would otherwise block the queue for good.
        const bool empty = mInput->GetLength() == 0;
        // With packets waiting, peek first: a datagram that does not fit now stays queued.
        const int got =
            platform::recvfrom(mHandle, reinterpret_cast<char*>(mInput->GetWritePointer()), int(mInput->GetFreeSpace()),
                               empty ? 0 : platform::MSG_PEEK, &from, &fromLength);
        if (got < 0)
            break;
        // The peek left the datagram queued; this read takes it off, or the next pass would find
        // it again.
        if (!empty) {
            fromLength = sizeof(from);
            if (platform::recvfrom(mHandle, reinterpret_cast<char*>(mInput->GetWritePointer()),
                                   int(mInput->GetFreeSpace()), 0, &from, &fromLength) != got)
                break;
        }
        // mSenders holds one address per kept packet, in the same order; a rejected datagram adds
        // neither. PopPacket drops both fronts together to keep the pairs matched.
        if (mInput->CountCompletePackets(uint32_t(got)) > 0)
            mSenders.push_back(from);
    }
}

void UdpSocket::PopPacket()
{
    if (!mInput || mInput->GetCompleteCount() == 0)
        return;
    mInput->PopPacket();
    if (!mSenders.empty())
        mSenders.pop_front();
}

// Each call rewrites mSender, so the returned reference holds this address only until the next
// call. With no packet waiting it is cleared.
NetAddress& UdpSocket::GetSenderAddress()
{
    if (mSenders.empty())
        mSender.Clear();
    else
        mSender.SetFromSockaddr(NetAddress::kUdp, mSenders.front());
    return mSender;
}
