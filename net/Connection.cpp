// Queues messages into a socket and received packets out of it.
#include "net/Connection.h"

#include <ostream>
#include <sstream>

#include "core/DebugLog.h"
#include "net/TcpIpSocket.h"
#include "net/UdpSocket.h"

Connection::Connection(NetworkID id) : Connection(nullptr, id) {}

// The log budget is named after the peer, so it is made once the socket is held.
Connection::Connection(std::unique_ptr<NetSocket> socket, NetworkID id) : mSocket(std::move(socket)), mId(id)
{
    // With this id, Poll discards whatever data arrives instead of queueing it.
    mInputAllowed = id != kOutputOnlyPortId;
    NewLogBudget();
}

// Open calls this again because a new socket can mean a new peer in the name. Without a
// connection-based socket the name holds only the id.
void Connection::NewLogBudget()
{
    std::ostringstream source;
    source << "Connection (" << int(mId) << ")";
    NetAddress peer;
    if (mSocket && mSocket->IsConnectionBased() && mSocket->CopyPeerAddress(&peer))
        source << " with " << peer;
    mLogBudget = std::make_shared<DebugLog::Budget>(source.str());
}

Connection::Connection(const NetAddress& address, NetworkID id, uint16_t inputSize, uint16_t outputSize)
    : Connection(id)
{
    Open(address, inputSize, outputSize);
}

Connection::~Connection()
{
    if (IsUsable())
        Close();
}

// Having no socket still counts as usable, otherwise a fresh connection could never get through
// Connect or Bind. A socket that is held must be valid.
bool Connection::IsUsable() const
{
    return mEncoding.IsValid() && (!mSocket || mSocket->IsValid());
}

int32_t Connection::GetState() const
{
    return mSocket ? mSocket->GetState() : NetSocket::kCreated;
}

// The address kind picks the socket class, and any other kind leaves the connection without a
// socket. True means the socket is open, not that the peer has answered: a TCP connection may
// still be connecting.
bool Connection::Open(const NetAddress& address, uint16_t inputSize, uint16_t outputSize)
{
    if (!mEncoding.IsValid())
        return false;
    mSocket.reset();
    if (address.GetKind() == NetAddress::kTcpIp)
        mSocket = std::make_unique<TcpIpSocket>(address, inputSize, outputSize);
    else if (address.GetKind() == NetAddress::kUdp)
        mSocket = std::make_unique<UdpSocket>(address, inputSize, outputSize);
    NewLogBudget();
    return mSocket && mSocket->IsValid() && mSocket->IsOpen();
}

bool Connection::Connect(const NetAddress& peer, uint16_t inputSize, uint16_t outputSize)
{
    if (!IsUsable())
        return false;
    // Checked before the current socket is closed, so a wrong address kind leaves an existing
    // connection running.
    if (peer.GetKind() != NetAddress::kTcpIp) {
        mResult = kWrongAddressKind;
        return false;
    }
    if (mSocket)
        mSocket->Close();
    const bool ok = Open(peer, inputSize, outputSize);
    mResult = ok ? kOk : kOpenFailed;
    return ok;
}

bool Connection::Bind(const NetAddress& local, uint16_t inputSize, uint16_t outputSize)
{
    if (!IsUsable())
        return false;
    // The mirror of Connect: only UDP addresses can be bound, and a refusal keeps the current
    // socket.
    if (local.GetKind() != NetAddress::kUdp) {
        mResult = kWrongAddressKind;
        return false;
    }
    if (mSocket)
        mSocket->Close();
    const bool ok = Open(local, inputSize, outputSize);
    mResult = ok ? kOk : kOpenFailed;
    return ok;
}

// Gives up the socket and flushes both queues. Without a socket, GetState returns kCreated, not
// kClosed.
void Connection::Close()
{
    if (IsUsable() && mSocket) {
        mSocket->Close();
        mSocket.reset();
    }
    FlushQueue();
}

// The three are cleared together: the head is an index into the queue, and the destinations pair
// up with its unsent packets.
void Connection::FlushOutputQueue()
{
    mOutputQueue.clear();
    mOutputHead = 0;
    mDestinations.clear();
}

// A reused buffer keeps the array that an earlier packet made it grow, which saves allocations on
// the next message.
std::unique_ptr<CommBuffer> Connection::TakeSpareBuffer()
{
    if (mSpareBuffers.empty())
        return std::make_unique<CommBuffer>();
    std::unique_ptr<CommBuffer> buffer = std::move(mSpareBuffers.back());
    mSpareBuffers.pop_back();
    return buffer;
}

void Connection::KeepSpareBuffer(std::unique_ptr<CommBuffer> buffer)
{
    // Enough for a busy frame; more would only hold memory.
    constexpr size_t kMaxSpareBuffers = 64;
    // A buffer that is not kept is freed when the parameter goes out of scope.
    if (buffer != nullptr && mSpareBuffers.size() < kMaxSpareBuffers)
        mSpareBuffers.push_back(std::move(buffer));
}

void Connection::FlushQueue()
{
    FlushOutputQueue();
    FlushInputQueue();
}

// Poll compares hosts with SameHost and drops data packets from other senders.
void Connection::SetFilter(const NetAddress& host)
{
    mFilter = host;
    mFiltering = true;
}

// Encodes the message now, but leaves the sending to Poll. Each outcome is recorded in mResult,
// and a refused message leaves the queue unchanged.
bool Connection::Queue(const NetMessage* message, const NetAddress* to)
{
    if (!IsUsable()) {
        mResult = kNoSocket;
        return false;
    }
    if (!mOutputAllowed) {
        mResult = kNotAllowed;
        return false;
    }
    if (message == nullptr) {
        mResult = kBadMessage;
        return false;
    }
    if (!mSocket) {
        mResult = kNoSocket;
        return false;
    }
    // A destination must be given for a connectionless socket and must be absent for a connected
    // one.
    if (mSocket->IsConnectionless() != (to != nullptr)) {
        mResult = kNotAllowed;
        return false;
    }
    std::unique_ptr<CommBuffer> packet = TakeSpareBuffer();
    if (!message->Encode(packet.get())) {
        gDebugLog << "Connection::Send: Unable to convert message to CommBuffer\n";
        gDebugLog.Flush();
        KeepSpareBuffer(std::move(packet));
        mResult = kBadMessage;
        return false;
    }
    // A frame the socket's buffer cannot hold would wait at the front of the queue for ever.
    const StreamOutputBuffer* output = mSocket->GetOutput();
    if (output == nullptr || output->PacketSize(kDataPacketFlag, packet->GetLength()) > output->GetCapacity()) {
        gDebugLog << "Brannock: Connection::Send: message type " << message->GetType() << " of " << packet->GetLength()
                  << " bytes does not fit the socket's output buffer\n";
        gDebugLog.Flush();
        KeepSpareBuffer(std::move(packet));
        mResult = kTooLarge;
        return false;
    }
    mOutputQueue.push_back(std::move(packet));
    // Added in the same order as the packets, so the front destination belongs to the first unsent
    // packet.
    if (to != nullptr)
        mDestinations.push_back(*to);
    mResult = kOk;
    return true;
}

bool Connection::Send(const NetMessage* message)
{
    return Queue(message, nullptr);
}

bool Connection::Send(const NetAddress& to, const NetMessage* message)
{
    return Queue(message, &to);
}

// Hands queued packets to the socket, updates it, then moves received packets into the input
// queue. While the socket is still connecting, queued messages wait.
void Connection::Poll()
{
    if (!IsUsable() || !mSocket || !mSocket->IsOpen())
        return;
    NetSocket& socket = *mSocket;
    const bool connectionless = socket.IsConnectionless();
    while (mOutputHead < mOutputQueue.size() && socket.IsValid() && socket.IsOpen() &&
           (socket.GetState() == NetSocket::kConnected || socket.GetState() == NetSocket::kReady)) {
        const CommBuffer& front = *mOutputQueue[mOutputHead];
        const uint8_t flag = NetSocket::PacketFlags(front.GetLength(), front.GetData());
        // Stopping at the first packet that does not fit keeps the messages in order. The rest
        // wait for a later Poll.
        if (!socket.GetOutput()->CanAppend(flag, front.GetLength()))
            break;
        if (connectionless) {
            socket.SendPacketTo(flag, front.GetLength(), front.GetData(), mDestinations.front());
            mDestinations.pop_front();
        } else {
            socket.SendPacket(flag, front.GetLength(), front.GetData());
        }
        // Moving the buffer out leaves a null entry, so entries before mOutputHead must not be
        // used again.
        KeepSpareBuffer(std::move(mOutputQueue[mOutputHead++]));
    }
    // The sent part of the queue is dropped without giving up its room.
    if (mOutputHead == mOutputQueue.size()) {
        mOutputQueue.clear();
        mOutputHead = 0;
    } else if (mOutputHead * 2 >= mOutputQueue.size()) {
        mOutputQueue.erase(mOutputQueue.begin(), mOutputQueue.begin() + std::ptrdiff_t(mOutputHead));
        mOutputHead = 0;
    }
    socket.Update();
    // The update can change the socket's state, so it is checked again before reading.
    if (!IsUsable() || !socket.IsOpen())
        return;
    for (;;) {
        socket.DropNonDataPackets();
        if (!socket.HasDataPacket())
            break;
        const NetAddress& sender = socket.GetPeerAddress();
        if (!mInputAllowed || (mFiltering && !mFilter.SameHost(sender))) {
            // An unwanted packet has to be removed, or the loop would meet it again and never
            // reach those behind it.
            socket.PopPacket();
            continue;
        }
        // Copied because the reference comes from the socket, which is about to take the packet
        // out.
        const NetAddress senderCopy = sender;
        if (!socket.ReceivePacket(&mEncoding))
            break;
        // Without a known machine id, the sender's address is what identifies the packet's origin.
        if (mId == kUnknownMachineId)
            mInputQueue.push_back(ReceivedPacket::ReceivedPacketFromAddress(senderCopy, mEncoding));
        else
            mInputQueue.push_back(std::make_unique<ReceivedPacket>(mId, mEncoding));
    }
}

// Passes ownership of the oldest packet to the caller. On failure the target is left untouched.
bool Connection::TakePacket(std::unique_ptr<ReceivedPacket>* out)
{
    if (out == nullptr || !IsUsable() || mInputQueue.empty())
        return false;
    *out = std::move(mInputQueue.front());
    mInputQueue.pop_front();
    return true;
}

// Tests packets from oldest to newest, stops at the first match and leaves them queued. The test
// must not change the input queue, which would invalidate the loop.
bool Connection::HasPacket(const std::function<bool(ReceivedPacket&)>& test)
{
    for (const auto& packet : mInputQueue)
        if (test(*packet))
            return true;
    return false;
}

// Restrictions are named only while they apply, so a description without them means both
// directions are allowed and no filter is set.
void Connection::Describe(std::ostream& stream) const
{
    if (!IsUsable()) {
        stream << "Uninitialized Connection Object";
        return;
    }
    stream << "Connection (" << int(mId) << ")";
    NetAddress peer;
    if (mSocket && mSocket->GetState() != NetSocket::kReady && mSocket->CopyPeerAddress(&peer))
        stream << (mSocket->GetState() == NetSocket::kConnecting ? ", Connecting to " : ", Connected to ") << peer
               << '\n';
    if (!mOutputAllowed)
        stream << ", [No Output Allowed]";
    if (!mInputAllowed)
        stream << ", [No Input Allowed]";
    if (mFiltering)
        stream << ", Filtering to only allow messages from " << mFilter;
    if (!mInputQueue.empty())
        stream << ", (At least one message pending)";
}
