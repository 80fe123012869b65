// The hosting machine's end: the listening port, the client slots and the unreliable data port.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"
#include "net/NetEndpoint.h"
#include "net/TcpIpSocket.h"

class ServerEndpoint : public NetEndpoint {
public:
    static constexpr int kSlots = 31;
    // Connections turned away or set aside wait this long at most for their peer to close them.
    static constexpr int64_t kLeavingSeconds = 6;
    static constexpr size_t kMostLeaving = 8;

    ServerEndpoint(const NetHost& host, NetworkID id);
    ~ServerEndpoint() override;

    bool Listen(const NetAddress& address);
    void OpenListeningPort();
    void RemoveClient(NetworkID id);
    // Turns the client in the slot away before it ever joined: the reason goes out, the slot is
    // free at once, and the connection goes when the peer has closed it or kLeavingSeconds passed.
    void RefuseClient(NetworkID id, const NetMessage& reason);
    // The same without a word: the peer hears nothing, and sees its connection end only then.
    void SetClientAside(NetworkID id);
    // The same for a client already told why it goes: what was queued for it still goes out.
    void LetClientGo(NetworkID id);
    size_t GetLeavingCount() const { return mLeaving.size(); }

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

protected:
    // Called for every new connection before it takes a slot, the closed ones already released and
    // what each client sent taken in: may free a slot for it (a client that has not entered), and
    // says whether it may have one. When every slot is taken (full), it is refused by default.
    virtual bool Admit(const NetAddress& peer, bool full);

private:
    struct Slot {
        bool inUse = false;
        std::unique_ptr<Connection> connection;
        NetAddress unreliableAddress;
        bool hasUnreliableAddress = false;
    };

    struct Leaving {
        std::unique_ptr<Connection> connection;
        int64_t since = 0;
    };

    bool IsUsableSlot(NetworkID id);
    void ReleaseSlot(int index);
    void Accept();
    // A slot whose connection has closed raises its disconnect and is released; true when it was.
    bool ReleaseIfClosed(int index);
    // Pumps every client's connection and releases the closed ones.
    void FreeClosedSlots();
    // The first slot not in use, or -1.
    int FindFreeSlot();
    // What a connection let go still says: nothing, its queued messages, or a reason sent now.
    enum class Farewell { kNothing, kQueued, kReason };
    // Keeps the connection among the leaving, taking nothing more, with its farewell; closes it at
    // once unless it may linger.
    void LetGo(std::unique_ptr<Connection> connection, Farewell farewell, const NetMessage* reason, bool linger);
    // Takes the client out of its slot and lets its connection go.
    void TakeOut(NetworkID id, Farewell farewell, const NetMessage* reason);
    void PollLeaving();
    int SlotLimit() { return GetMaxClients() < kSlots ? GetMaxClients() : kSlots; }

    NetAddress mListenAddress;
    std::unique_ptr<TcpIpListeningPort> mListeningPort;
    std::unique_ptr<Connection> mUnreliablePort;
    Slot mSlots[kSlots];
    std::vector<Leaving> mLeaving;
    uint16_t mClientCount = 0;
    uint16_t mStartIndex = 0;
    bool mListening = false;
};
