// The common base of the client and server endpoints.
#pragma once

#include <cstdint>
#include <memory>

#include "net/Connection.h"
#include "net/NetHost.h"
#include "net/NetMessage.h"
#include "net/NetworkIDSet.h"

// Gives endpoints one interface for sending, polling and handing connections over. The NetPort
// calls Close, Update and IsReady are forwarded to CloseQuietly, Poll and IsOpen, which a derived
// class supplies together with Flush and HandOver. Until overridden, the virtual sends report
// false and the event hooks do nothing. The buffer settings kept here size the connections made by
// CreateConnection.
class NetEndpoint : public NetPort {
public:
    NetEndpoint(const NetHost& host, NetworkID id);
    ~NetEndpoint() override = default;

    virtual void CloseQuietly() = 0;
    virtual void Poll() = 0;
    virtual bool IsOpen() = 0;
    virtual void Flush() = 0;
    virtual void SetClientUnreliableAddress(NetworkID, const NetAddress&) {}
    // Gives this endpoint's connections to the next one; returns the endpoint now in charge.
    virtual NetEndpoint* HandOver(NetEndpoint* next) = 0;
    virtual bool SendToSet(const NetMessage*, const NetworkIDSet&) { return false; }
    virtual bool Send(const NetMessage*, NetworkID) { return false; }
    virtual bool SendToSetPreferUnreliable(const NetMessage*, const NetworkIDSet&) { return false; }
    virtual bool SendPreferUnreliable(const NetMessage*, NetworkID) { return false; }

    virtual void OnConnected(NetworkID) {}
    virtual void OnDisconnected(NetworkID) {}
    virtual void OnConnectionClosed(NetworkID) {}
    virtual void OnHandOverBegin(NetEndpoint*) {}
    virtual void OnHandOverEnd(NetEndpoint*) {}
    virtual void OnHandOverNotice(NetEndpoint*) {}
    virtual int GetMaxClients() { return 31; }

    void Close() override { CloseQuietly(); }
    void Update() override { Poll(); }
    bool IsReady() override { return IsOpen(); }

    // Sends and then deletes the message, whatever the result.
    bool SendAndRelease(std::unique_ptr<NetMessage> message, NetworkID destination);
    // The message is deleted on return, whether or not the send succeeded.
    bool SendToAllAndRelease(std::unique_ptr<NetMessage> message, const NetworkIDSet& recipients);
    std::unique_ptr<Connection> CreateConnection(const NetAddress& address, NetworkID id);
    void CopySettings(NetEndpoint& other) const;
    void SetBufferSize(bool custom, uint16_t size)
    {
        mCustomBuffers = custom ? 1 : 0;
        mBufferSize = size;
    }
    // Without custom buffers the stored size is ignored: after SetBufferSize(false, 4096) this
    // still gives the default, 1024.
    uint16_t InputSize() const { return mCustomBuffers ? mBufferSize : Connection::kDefaultBufferSize; }
    NetHost& GetHost() { return *mHost; }

protected:
    // Null when cloning failed; GetHost dereferences it, so check validity first.
    std::unique_ptr<NetHost> mHost;
    uint16_t mCustomBuffers = 0;
    uint16_t mBufferSize = 0;
};
