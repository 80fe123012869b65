// A joining machine's end: the reliable connection to the server and an optional unreliable one.
#pragma once

#include <memory>

#include "net/NetEndpoint.h"

class ClientEndpoint : public NetEndpoint {
public:
    ClientEndpoint(const NetHost& host, NetworkID id);
    ~ClientEndpoint() override;

    bool Connect(const NetAddress& server);
    void Close() override;
    void CloseQuietly() override;
    void Poll() override;
    bool IsOpen() override;
    void Flush() override;
    NetEndpoint* HandOver(NetEndpoint* next) override;
    bool Send(const NetMessage* message, NetworkID destination) override;

    // The reliable connection's state; 1 without one.
    int32_t GetState() const;
    Connection* GetReliable() { return mReliable.get(); }
    Connection* GetUnreliable() { return mUnreliable.get(); }

private:
    void OpenUnreliable();
    void CloseConnections();

    std::unique_ptr<Connection> mReliable;
    std::unique_ptr<Connection> mUnreliable;
};
