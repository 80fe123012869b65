// The network node of a multiplayer game: the client's or the server's end of the protocol.
#pragma once

#include "core/String.h"

class NetAddress;

class NetworkNode {
public:
    NetworkNode(const char* localAddress, bool useUnreliable)
        : mLocalAddress(localAddress), mUseUnreliable(useUnreliable)
    {
    }
    virtual ~NetworkNode() = default;

    // One step of the protocol, once a frame while not finished.
    virtual void Poll() { ++mPolls; }
    // Sends what the connection has queued.
    virtual void Flush() { ++mFlushes; }
    virtual void Disconnect() { mFinished = true; }
    virtual void Shutdown() { mFinished = true; }
    void SetState(int state) { mState = state; }
    // Moves the session to phase 0-3 (lobby, planning, battle, end); the protocol answers whether
    // it could.
    virtual bool SetPhase(int phase)
    {
        mPhase = phase;
        return true;
    }

    bool IsConnected() const { return mConnected; }
    bool IsFinished() const { return mFinished; }
    int GetState() const { return mState; }

    bool mConnected = false;
    bool mFinished = false;
    int mState = 0;
    int mPhase = 0;
    int mPolls = 0;
    int mFlushes = 0;
    String mLocalAddress;
    bool mUseUnreliable = true;
};

class ClientNode : public NetworkNode {
public:
    using NetworkNode::NetworkNode;
    // No protocol yet: joining a server always fails.
    bool Connect(const NetAddress&) { return false; }
};

class ServerNode : public NetworkNode {
public:
    using NetworkNode::NetworkNode;
    // No protocol yet: serving always fails.
    bool Start() { return false; }
};
