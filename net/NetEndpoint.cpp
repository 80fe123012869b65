// Settings and send helpers shared by the endpoints.
#include "net/NetEndpoint.h"

// Clones the given host, a null clone leaving the endpoint invalid, and routes the releasing sends
// through the virtual Send and SendToSet.
NetEndpoint::NetEndpoint(const NetHost& host, NetworkID id) : NetPort(id), mHost(host.Clone())
{
    mValid = mHost != nullptr;
}

bool NetEndpoint::SendAndRelease(std::unique_ptr<NetMessage> message, NetworkID destination)
{
    if (!message)
        return false;
    // The message is deleted when this returns, so an override of Send must not keep the pointer.
    return Send(message.get(), destination);
}

bool NetEndpoint::SendToAllAndRelease(std::unique_ptr<NetMessage> message, const NetworkIDSet& recipients)
{
    if (!message)
        return false;
    return SendToSet(message.get(), recipients);
}

std::unique_ptr<Connection> NetEndpoint::CreateConnection(const NetAddress& address, NetworkID id)
{
    // One size serves both directions, input and output.
    return std::make_unique<Connection>(address, id, InputSize(), InputSize());
}

void NetEndpoint::CopySettings(NetEndpoint& other) const
{
    // An invalid target keeps its own settings.
    if (!other.IsValid())
        return;
    other.mCustomBuffers = mCustomBuffers;
    other.mBufferSize = mBufferSize;
    other.SetStop(mStop);
}
