// Accepting clients into slots, polling them in turn, and sending to one or many.
#include "net/ServerEndpoint.h"

#include <sstream>

#include "net/SystemMessages.h"
#include "platform/Sockets.h"

// Serves clients from a fixed table of slots, where the client with id n sits in slot n - 1.
// Listen stores the address and binds the optional UDP port, OpenListeningPort starts accepting,
// and Poll then admits newcomers, runs each client's messages and frees slots that have closed.
// Clients taken out on purpose move to mLeaving, where their last output is pumped for a limited
// time while the slot is already free. mClientCount changes beside the slots, not inside
// ReleaseSlot, so code that frees a slot must keep the two in step. HandOver moves all of this to
// another ServerEndpoint.
ServerEndpoint::ServerEndpoint(const NetHost& host, NetworkID id) : NetEndpoint(host, id)
{
    if (mValid && mHost->IsUnreliableAllowed())
        ClientAddressMessage::Register(*this);
}

ServerEndpoint::~ServerEndpoint()
{
    mLeaving.clear();
    mListeningPort.reset();
    mUnreliablePort.reset();
    for (int i = 0; i < kSlots; ++i)
        if (mSlots[i].inUse)
            ReleaseSlot(i);
    mListenAddress.Clear();
}

bool ServerEndpoint::IsOpen()
{
    // Clients alone keep the endpoint open after listening has ended; listening alone counts only
    // once the port exists.
    return mValid && ((mListening && mListeningPort) || mClientCount > 0);
}

bool ServerEndpoint::IsUsableSlot(NetworkID id)
{
    // The id is checked against both the configured maximum and the table size before it becomes
    // an index; id 3 reads slot 2.
    if (id < 1 || id - 1 >= GetMaxClients() || id - 1 >= kSlots)
        return false;
    const Slot& slot = mSlots[id - 1];
    return slot.inUse && slot.connection && slot.connection->GetState() == NetSocket::kConnected;
}

Connection* ServerEndpoint::GetClientConnection(NetworkID id)
{
    return id >= 1 && id <= kSlots ? mSlots[id - 1].connection.get() : nullptr;
}

bool ServerEndpoint::HasUnreliableAddress(NetworkID id) const
{
    return id >= 1 && id <= kSlots && mSlots[id - 1].hasUnreliableAddress;
}

// Closes and empties the slot, but neither lowers mClientCount nor calls OnDisconnected; that is
// left to the caller. A connection that was moved out beforehand is null here and so stays open.
void ServerEndpoint::ReleaseSlot(int index)
{
    Slot& slot = mSlots[index];
    if (slot.connection)
        slot.connection->Close();
    slot.inUse = false;
    slot.connection.reset();
    slot.unreliableAddress.Clear();
    slot.hasUnreliableAddress = false;
}

// Opens no TCP/IP port yet. If the UDP bind fails, mListening stays false, so Listen can be called
// again.
bool ServerEndpoint::Listen(const NetAddress& address)
{
    if (!mValid || mListening || !address.IsValid() || address.GetKind() != mHost->GetKind())
        return false;
    mListenAddress = address;
    if (mHost->IsUnreliableAllowed()) {
        mUnreliablePort = std::make_unique<Connection>(kOutputOnlyPortId);
        const NetAddress udp = mHost->GetUdpAddressOf(mListenAddress);
        if (!mUnreliablePort->Bind(udp, InputSize(), InputSize())) {
            mUnreliablePort.reset();
            return false;
        }
    }
    mListening = true;
    return true;
}

void ServerEndpoint::OpenListeningPort()
{
    if (!mValid || !mListening || mListeningPort)
        return;
    mListeningPort = mHost->CreateListeningPort(mListenAddress);
    // An invalid port is dropped rather than kept, so a later call tries again.
    if (mListeningPort && !mListeningPort->IsValid())
        mListeningPort.reset();
}

void ServerEndpoint::RemoveClient(NetworkID id)
{
    if (IsUsableSlot(id)) {
        mSlots[id - 1].connection->Close();
        // The callback runs with the connection closed but the slot still in use and the client
        // still counted.
        OnDisconnected(id);
        --mClientCount;
    }
    if (id >= 1 && id <= SlotLimit())
        ReleaseSlot(id - 1);
}

void ServerEndpoint::RefuseClient(NetworkID id, const NetMessage& reason)
{
    // The reason replaces whatever was queued for the client: LetGo flushes the queue before
    // sending it.
    TakeOut(id, Farewell::kReason, &reason);
}

void ServerEndpoint::SetClientAside(NetworkID id)
{
    // Output still queued for the client is flushed, and no message takes its place.
    TakeOut(id, Farewell::kNothing, nullptr);
}

void ServerEndpoint::LetClientGo(NetworkID id)
{
    // Output already queued is kept and still goes out; only the input queue is flushed.
    TakeOut(id, Farewell::kQueued, nullptr);
}

// Frees the slot at once while the connection may linger in mLeaving. OnDisconnected is not called
// here, so a caller that needs that work done must do it itself.
void ServerEndpoint::TakeOut(NetworkID id, Farewell farewell, const NetMessage* reason)
{
    if (id < 1 || id > SlotLimit() || !mSlots[id - 1].inUse)
        return;
    if (IsUsableSlot(id)) {
        --mClientCount;
        // The move must come before ReleaseSlot, which would otherwise close the connection before
        // its farewell is out.
        LetGo(std::move(mSlots[id - 1].connection), farewell, reason, true);
    }
    ReleaseSlot(id - 1);
}

void ServerEndpoint::LetGo(std::unique_ptr<Connection> connection, Farewell farewell, const NetMessage* reason,
                           bool linger)
{
    if (!connection)
        return;
    // Without lingering, or with a connection that is no longer up, there is no farewell to wait
    // for.
    if (!linger || !connection->IsUsable() || connection->GetState() != NetSocket::kConnected) {
        connection->Close();
        return;
    }
    // Nothing it says is taken any more; only its farewell goes out.
    connection->SetInputAllowed(false);
    connection->SetOutputAllowed(true);
    // The flush must come before the reason is sent, or it would take the reason with it.
    if (farewell == Farewell::kQueued)
        connection->FlushInputQueue();
    else
        connection->FlushQueue();
    if (farewell == Farewell::kReason && (reason == nullptr || !connection->Send(reason))) {
        connection->Close();
        return;
    }
    // When the list is full, the entry at its front is closed early to make room, whether or not
    // its farewell is out.
    if (mLeaving.size() >= kMostLeaving) {
        mLeaving.front().connection->Close();
        mLeaving.erase(mLeaving.begin());
    }
    mLeaving.push_back(Leaving{std::move(connection), platform::time(nullptr)});
    // Pumped at once, so the farewell can start on its way before the next PollLeaving.
    ProcessConnection(mLeaving.back().connection, false);
}

// Keeps each leaving connection until it stops being connected or kLeavingSeconds have passed. The
// index moves on only past a kept entry: when entry 1 of three is erased, the old entry 2 becomes
// entry 1 and is looked at next.
void ServerEndpoint::PollLeaving()
{
    const int64_t now = platform::time(nullptr);
    for (size_t i = 0; i < mLeaving.size();) {
        std::unique_ptr<Connection>& connection = mLeaving[i].connection;
        ProcessConnection(connection, false);
        // ProcessConnection is handed the owning pointer itself and could empty it, hence the null
        // test after the call.
        if (connection && connection->IsUsable() && connection->GetState() == NetSocket::kConnected &&
            now - mLeaving[i].since < kLeavingSeconds) {
            ++i;
            continue;
        }
        if (connection)
            connection->Close();
        mLeaving.erase(mLeaving.begin() + std::ptrdiff_t(i));
    }
}

bool ServerEndpoint::ReleaseIfClosed(int index)
{
    Slot& slot = mSlots[index];
    // A used slot without a connection counts as closed. A slot already freed, for example by a
    // handler that took the client out, returns false and is not counted down twice.
    if (!slot.inUse || (slot.connection && slot.connection->GetState() != NetSocket::kClosed))
        return false;
    OnDisconnected(NetworkID(index + 1));
    --mClientCount;
    ReleaseSlot(index);
    return true;
}

void ServerEndpoint::FreeClosedSlots()
{
    // Pumped without running what came: that waits for its turn in the poll.
    for (int index = 0; index < kSlots; ++index)
        if (mSlots[index].inUse) {
            ProcessConnection(mSlots[index].connection, false);
            ReleaseIfClosed(index);
        }
}

// Gives the lowest free index below SlotLimit, so ids are reused from the bottom, or -1 when none
// is free.
int ServerEndpoint::FindFreeSlot()
{
    for (int i = 0; i < SlotLimit(); ++i)
        if (!mSlots[i].inUse)
            return i;
    return -1;
}

// The plain rule: a newcomer is let in whenever a slot is free.
bool ServerEndpoint::Admit(const NetAddress&, bool full)
{
    return !full;
}

// Needs mListeningPort to be set, which Poll checks before each call.
void ServerEndpoint::Accept()
{
    std::unique_ptr<TcpIpSocket> socket;
    if (!mListeningPort->TakeAccepted(&socket, InputSize(), InputSize()))
        return;
    // Connections that closed since the last poll, even within this one's accepts, are gone, and
    // what every client has sent so far is in: the newcomer is weighed against that, not against
    // what the poll has run.
    FreeClosedSlots();
    NetAddress peer;
    socket->CopyPeerAddress(&peer);
    int free = -1;
    // The table is searched again after Admit says yes, so a slot freed during Admit is found. A
    // yes with no free slot still ends in refusal.
    if (Admit(peer, FindFreeSlot() < 0))
        free = FindFreeSlot();
    if (free < 0) {
        // No slot for it: the caller is refused, its socket closed.
        LetGo(std::make_unique<Connection>(std::move(socket), kIllegalNetworkId), Farewell::kNothing, nullptr, false);
        return;
    }
    auto connection = std::make_unique<Connection>(std::move(socket), NetworkID(free + 1));
    // The slot has not been touched yet, so returning here just drops the connection.
    if (!connection->IsUsable() || connection->GetState() != NetSocket::kConnected)
        return;
    Slot& slot = mSlots[free];
    slot.connection = std::move(connection);
    slot.unreliableAddress.Clear();
    slot.hasUnreliableAddress = false;
    slot.inUse = true;
    ++mClientCount;
    // Called last, when the slot is filled and counted, so the callback can already send to the
    // new id.
    OnConnected(NetworkID(free + 1));
}

void ServerEndpoint::Poll()
{
    if (!IsOpen())
        return;
    if (mValid && mListening && mListeningPort)
        while (mListeningPort && mListeningPort->PollAccept() != platform::INVALID_SOCKET)
            Accept();
    int nextStart = -1;
    // Goes once round the table from mStartIndex. With slots 0, 2 and 5 in use and a start of 2,
    // the order is 2, 5, 0, and the next poll starts at 5. IsOpen is asked at each step because a
    // handler may close the endpoint.
    for (int step = 0; step < kSlots && IsOpen(); ++step) {
        const int index = (mStartIndex + step) % kSlots;
        Slot& slot = mSlots[index];
        if (!slot.inUse)
            continue;
        // Chosen before the client is processed. Should that client leave meanwhile, the next poll
        // merely starts at an empty slot.
        if (nextStart < 0 && step > 0)
            nextStart = index;
        ProcessConnection(slot.connection, true);
        ReleaseIfClosed(index);
    }
    if (!IsOpen())
        return;
    PollLeaving();
    // A different client goes first next time.
    if (nextStart >= 0)
        mStartIndex = uint16_t(nextStart);
    if (mUnreliablePort && mHost->IsUnreliableAllowed())
        ProcessConnection(mUnreliablePort, true);
}

// Pumps the connections without accepting anyone or running received messages, and leaves
// mStartIndex alone. Closed clients are still released here, so OnDisconnected can be called.
void ServerEndpoint::Flush()
{
    for (int step = 0; step < kSlots; ++step) {
        const int index = (mStartIndex + step) % kSlots;
        Slot& slot = mSlots[index];
        if (!slot.inUse)
            continue;
        ProcessConnection(slot.connection, false);
        ReleaseIfClosed(index);
    }
    PollLeaving();
    if (mUnreliablePort)
        ProcessConnection(mUnreliablePort, false);
}

void ServerEndpoint::SetClientUnreliableAddress(NetworkID id, const NetAddress& address)
{
    if (!IsUsableSlot(id) || !mValid || !mHost->IsUnreliableAllowed() || !address.IsValid() ||
        address.GetKind() != NetAddress::kUdp)
        return;
    // Only the machine at the other end of the TCP/IP connection may receive our datagrams.
    NetAddress peer;
    uint32_t peerIpv4 = 0;
    uint32_t claimed = 0;
    Slot& slot = mSlots[id - 1];
    // Only the hosts are compared; the UDP port is the client's to choose. On a mismatch an
    // address stored earlier stays in force.
    if (!slot.connection->GetSocket()->CopyPeerAddress(&peer) || !peer.FindIpv4(&peerIpv4) ||
        !address.FindIpv4(&claimed) || peerIpv4 != claimed)
        return;
    slot.unreliableAddress = address;
    slot.hasUnreliableAddress = true;
}

bool ServerEndpoint::Send(const NetMessage* message, NetworkID id)
{
    if (message == nullptr)
        return false;
    if (IsUsableSlot(id))
        return mSlots[id - 1].connection->Send(message);
    // Id 0 names no slot: nothing is sent, yet it counts as success, while any other unusable id
    // fails.
    return id == 0;
}

bool ServerEndpoint::SendPreferUnreliable(const NetMessage* message, NetworkID id)
{
    if (message == nullptr)
        return false;
    // A client whose UDP address is not yet known gets the message over TCP/IP instead. Once the
    // datagram path is chosen, its result is returned as it is, with no second try over TCP/IP.
    if (IsUsableSlot(id) && mValid && mHost->IsUnreliableAllowed() && mUnreliablePort &&
        mSlots[id - 1].hasUnreliableAddress)
        return mUnreliablePort->Send(mSlots[id - 1].unreliableAddress, message);
    return Send(message, id);
}

bool ServerEndpoint::SendToSet(const NetMessage* message, const NetworkIDSet& ids)
{
    if (!IsOpen() || message == nullptr)
        return false;
    bool all = true;
    // Send stands before && all so that one failure does not stop the rest from being served. An
    // empty set gives true.
    for (NetworkID id : ids)
        all = Send(message, id) && all;
    return all;
}

bool ServerEndpoint::SendToSetPreferUnreliable(const NetMessage* message, const NetworkIDSet& ids)
{
    if (!IsOpen() || message == nullptr)
        return false;
    bool all = true;
    // The order of the operands matters as in SendToSet: every id is tried even after a failure.
    for (NetworkID id : ids)
        all = SendPreferUnreliable(message, id) && all;
    return all;
}

// Drops everything without calling OnDisconnected. The endpoint stays valid, so Listen can be used
// again.
void ServerEndpoint::CloseQuietly()
{
    if (!mValid)
        return;
    mListeningPort.reset();
    mListenAddress.Clear();
    mListening = false;
    mUnreliablePort.reset();
    for (int i = 0; i < kSlots; ++i)
        if (mSlots[i].inUse)
            ReleaseSlot(i);
    mLeaving.clear();
    mClientCount = 0;
    mStartIndex = 0;
}

// Moves the listening state and all clients to next and returns the endpoint that now holds them.
// When next is null, invalid, this same object or not a ServerEndpoint, nothing is moved and this
// is returned.
NetEndpoint* ServerEndpoint::HandOver(NetEndpoint* next)
{
    auto* other = dynamic_cast<ServerEndpoint*>(next);
    if (other == nullptr || other == this || !other->IsValid())
        return this;
    OnHandOverBegin(other);
    other->OnHandOverBegin(this);
    CopySettings(*other);
    // Must come before the moves, since it would wipe whatever had already arrived. Clients the
    // other endpoint had are dropped here.
    other->CloseQuietly();
    other->mListenAddress = mListenAddress;
    other->mListeningPort = std::move(mListeningPort);
    other->mListening = mListening;
    other->mUnreliablePort = std::move(mUnreliablePort);
    mListenAddress.Clear();
    mListening = false;
    // Slots are copied index to index, so each client keeps its id. The source slots are marked
    // unused, so this endpoint no longer releases them.
    for (int i = 0; i < kSlots; ++i) {
        Slot& from = mSlots[i];
        Slot& to = other->mSlots[i];
        to.inUse = from.inUse;
        to.connection = std::move(from.connection);
        to.unreliableAddress = from.unreliableAddress;
        to.hasUnreliableAddress = from.hasUnreliableAddress;
        from.inUse = false;
        from.unreliableAddress.Clear();
        from.hasUnreliableAddress = false;
    }
    // Callbacks start only after all slots have moved, so each can reach the other clients. The
    // count grows along the way: with slots 0 and 3 in use, OnConnected(1) sees a count of 1 and
    // OnConnected(4) sees 2.
    other->mClientCount = 0;
    for (int i = 0; i < kSlots; ++i)
        if (other->mSlots[i].inUse) {
            ++other->mClientCount;
            other->OnConnected(NetworkID(i + 1));
        }
    other->mStartIndex = mStartIndex;
    // Each entry keeps its own start time, so changing endpoints gives a leaving connection no
    // extra seconds.
    for (Leaving& leaving : mLeaving)
        other->mLeaving.push_back(std::move(leaving));
    mLeaving.clear();
    mClientCount = 0;
    OnHandOverEnd(other);
    other->OnHandOverNotice(this);
    return other;
}

String ServerEndpoint::GetClientName(NetworkID id)
{
    // An id without a connected client gets a fixed text, so the result can go straight into a log
    // line.
    if (!IsUsableSlot(id))
        return String("Non-Client ID");
    std::ostringstream text;
    mSlots[id - 1].connection->Describe(text);
    return String(text.str().c_str());
}
