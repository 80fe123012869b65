// Connecting to the server, turning connection changes into events, and handing over.
#include "net/ClientEndpoint.h"

#include "core/DebugLog.h"
#include "net/SystemMessages.h"

ClientEndpoint::ClientEndpoint(const NetHost& host, NetworkID id) : NetEndpoint(host, id) {}

ClientEndpoint::~ClientEndpoint()
{
    CloseConnections();
}

int32_t ClientEndpoint::GetState() const
{
    return mReliable ? mReliable->GetState() : NetSocket::kCreated;
}

bool ClientEndpoint::IsOpen()
{
    const int32_t state = GetState();
    return mValid && mReliable && (state == NetSocket::kConnecting || state == NetSocket::kConnected);
}

void ClientEndpoint::CloseConnections()
{
    if (mReliable)
        mReliable->Close();
    if (mUnreliable)
        mUnreliable->Close();
    mReliable.reset();
    mUnreliable.reset();
}

bool ClientEndpoint::Connect(const NetAddress& server)
{
    if (!mValid || IsOpen())
        return false;
    mReliable = std::make_unique<Connection>(kServerId);
    if (!mReliable->IsUsable()) {
        mReliable.reset();
        return false;
    }
    if (!server.IsValid() || server.GetKind() != mHost->GetKind()) {
        mReliable.reset();
        return false;
    }
    return mReliable->Connect(server, InputSize(), InputSize());
}

void ClientEndpoint::Close()
{
    if (!IsOpen())
        return;
    const bool wasConnected = GetState() == NetSocket::kConnected;
    CloseConnections();
    if (wasConnected)
        OnDisconnected(kServerId);
    else
        OnConnectionClosed(kServerId);
}

void ClientEndpoint::CloseQuietly()
{
    if (IsOpen())
        CloseConnections();
}

void ClientEndpoint::Poll()
{
    if (!IsOpen())
        return;
    const int32_t before = GetState();
    // While connecting, only pump: what arrives with the completed connect runs after the
    // connected event, so the server's first message meets a client that knows it is connected.
    ProcessConnection(mReliable, before == NetSocket::kConnected);
    if (before != NetSocket::kConnected && GetState() == NetSocket::kConnected) {
        if (mValid && mHost->IsUnreliableAllowed())
            OpenUnreliable();
        OnConnected(kServerId);
        if (IsOpen() && GetState() == NetSocket::kConnected)
            ProcessConnection(mReliable, true);
    }
    // The end is reported however it came: also when the server closed between the completed
    // connect and the first read after the connected event. A connection the handlers closed or
    // handed over is gone already and reports nothing more.
    const int32_t after = GetState();
    if (after == NetSocket::kClosed) {
        CloseConnections();
        OnDisconnected(kServerId);
    } else if (after == NetSocket::kFailed) {
        CloseConnections();
        OnConnectionClosed(kServerId);
    }
    if (IsOpen() && GetState() == NetSocket::kConnected && mUnreliable)
        ProcessConnection(mUnreliable, true);
}

void ClientEndpoint::Flush()
{
    if (!IsOpen() || GetState() != NetSocket::kConnected)
        return;
    ProcessConnection(mReliable, false);
    if (GetState() == NetSocket::kClosed) {
        CloseConnections();
        OnDisconnected(kServerId);
    }
}

void ClientEndpoint::OpenUnreliable()
{
    bool ok = false;
    mUnreliable = std::make_unique<Connection>(kServerId);
    if (mUnreliable->IsUsable() && mReliable->GetSocket() != nullptr) {
        // It only receives: the server sends state batches over it.
        mUnreliable->SetOutputAllowed(false);
        mUnreliable->SetInputAllowed(true);
        mUnreliable->FlushOutputQueue();
        const NetAddress local = mReliable->GetSocket()->GetLocalAddress();
        const NetAddress udp = mHost->GetUdpAddressOf(local);
        ok = mUnreliable->Bind(udp, InputSize(), InputSize());
    }
    if (!ok) {
        gDebugLog << "Client: Unable to create an unreliable data port, defaulting to reliable mode\n";
        gDebugLog.Flush();
        mUnreliable.reset();
        return;
    }
    const ClientAddressMessage message(mUnreliable->GetSocket()->GetLocalAddress());
    mReliable->Send(&message);
    NetAddress server;
    if (mReliable->GetSocket()->CopyPeerAddress(&server))
        mUnreliable->SetFilter(server);
}

NetEndpoint* ClientEndpoint::HandOver(NetEndpoint* next)
{
    auto* other = dynamic_cast<ClientEndpoint*>(next);
    if (other == nullptr || other == this || !other->IsValid())
        return this;
    OnHandOverBegin(other);
    other->OnHandOverBegin(this);
    CopySettings(*other);
    other->CloseConnections();
    other->mReliable = std::move(mReliable);
    other->mUnreliable = std::move(mUnreliable);
    OnHandOverEnd(other);
    other->OnHandOverNotice(this);
    if (other->IsOpen() && other->GetState() == NetSocket::kConnected)
        other->OnConnected(kServerId);
    return other;
}

bool ClientEndpoint::Send(const NetMessage* message, NetworkID destination)
{
    if (!IsOpen() || GetState() != NetSocket::kConnected || destination != kServerId || message == nullptr)
        return false;
    return mReliable->Send(message);
}
