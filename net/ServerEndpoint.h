// The hosting machine's end: the listening port, the client slots and the unreliable data port.
#pragma once

#include <memory>

#include "core/String.h"
#include "net/NetEndpoint.h"
#include "net/TcpIpSocket.h"

class ServerEndpoint : public NetEndpoint {
public:
    static constexpr int kSlots = 31;

    ServerEndpoint(const NetHost& host, NetworkID id);
    ~ServerEndpoint() override;

    bool Listen(const NetAddress& address);
    void OpenListeningPort();
    void RemoveClient(NetworkID id);

    void CloseQuietly() override;
    void Poll() override;
    bool IsOpen() override;
    void Flush() override;
    // Kept only when it names the same IPv4 as the client's TCP/IP peer.
    void SetClientUnreliableAddress(NetworkID id, const NetAddress& address) override;
    NetEndpoint* HandOver(NetEndpoint* next) override;
    bool SendToSet(const NetMessage* message, const NetworkIDSet& ids) override;
    bool Send(const NetMessage* message, NetworkID id) override;
    bool SendToSetPreferUnreliable(const NetMessage* message, const NetworkIDSet& ids) override;
    bool SendPreferUnreliable(const NetMessage* message, NetworkID id) override;
    virtual String GetClientName(NetworkID id);

    int GetClientCount() const { return mClientCount; }
    bool IsListening() const { return mListening; }
    TcpIpListeningPort* GetListeningPort() { return mListeningPort.get(); }
    Connection* GetUnreliablePort() { return mUnreliablePort.get(); }
    Connection* GetClientConnection(NetworkID id);
    bool HasUnreliableAddress(NetworkID id) const;

private:
    struct Slot {
        bool inUse = false;
        std::unique_ptr<Connection> connection;
        NetAddress unreliableAddress;
        bool hasUnreliableAddress = false;
    };

    bool IsUsableSlot(NetworkID id);
    void ReleaseSlot(int index);
    void Accept();
    int SlotLimit() { return GetMaxClients() < kSlots ? GetMaxClients() : kSlots; }

    NetAddress mListenAddress;
    std::unique_ptr<TcpIpListeningPort> mListeningPort;
    std::unique_ptr<Connection> mUnreliablePort;
    Slot mSlots[kSlots];
    uint16_t mClientCount = 0;
    uint16_t mStartIndex = 0;
    bool mListening = false;
};
