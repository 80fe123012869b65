// Finding servers on the local network: the server's info and announce ports, the client's browser and info port.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "core/String.h"
#include "net/Connection.h"
#include "net/NetMessage.h"

// Answers per source address are limited so that forged datagrams cannot turn a server into
// a reflector; the table of sources is bounded too.
class ReplyLimiter {
public:
    static constexpr int kRepliesPerWindow = 4;
    static constexpr uint32_t kWindowMilliseconds = 1000;
    static constexpr size_t kMaxSources = 256;

    bool Allow(const NetAddress& source);

private:
    struct Window {
        uint32_t start = 0;
        int replies = 0;
    };
    std::map<uint32_t, Window> mSources;
};

// A UDP port with one connection that keeps every sender's address.
class BrowsingPort : public NetPort {
public:
    void Close() override;
    void Update() override;
    bool IsReady() override;
    Connection* GetConnection() { return mConnection.get(); }

protected:
    explicit BrowsingPort(NetworkID id) : NetPort(id) {}
    bool Bind(const NetAddress& local);
    bool SendTo(const NetAddress& to, const NetMessage& message);

    std::unique_ptr<Connection> mConnection;
};

// The server's side of browsing: answers queries and says hello and goodbye.
class ServerInfo : public BrowsingPort {
public:
    ServerInfo(uint8_t kind, const String& name, const NetAddress addresses[3], const NetAddress& announce,
               const NetAddress& local);
    ~ServerInfo() override;

    bool Answer(const NetAddress& to);
    // Answers a query unless that source has asked too often.
    bool AnswerQuery(const NetAddress& to);
    bool SayGoodbye(const NetAddress& to);
    void Close() override;
    uint8_t GetKind() const { return mKind; }

private:
    uint8_t mKind;
    String mName;
    NetAddress mAddresses[3];
    NetAddress mAnnounce;
    ReplyLimiter mLimiter;
};

// The client's list of servers found, keyed by the address each answer came from.
class ServerBrowser : public BrowsingPort {
public:
    static constexpr size_t kMaxServers = 64;
    // Where each advertised address sits in a server's answer.
    static constexpr int kInfoAddress = 0;
    static constexpr int kGameAddress = 1;

    struct Entry {
        uint8_t kind = 0;
        String name;
        NetAddress addresses[3];
    };

    ServerBrowser(uint8_t kindFilter, const NetAddress& query, const NetAddress& local, bool queryNow);
    ~ServerBrowser() override;

    bool SendQuery(const NetAddress& to);
    bool Refresh();
    void Clear();
    bool AddServer(const NetAddress& sender, uint8_t kind, const String& name, const NetAddress addresses[3]);
    void RemoveServer(const NetAddress& sender);
    void Close() override;

    // Where to join or ask a listed server: the address its answer came from, with the port it
    // advertised. The advertised host itself is not trusted.
    static bool GetTrustedAddress(const NetAddress& sender, const Entry& entry, int which, int32_t kind,
                                  NetAddress* out);

    uint8_t GetKindFilter() const { return mKindFilter; }
    const std::map<NetAddress, Entry>& GetServers() const { return mServers; }
    bool HasChanged() const { return mChanged; }
    void ClearChanged() { mChanged = false; }

private:
    uint8_t mKindFilter;
    std::map<NetAddress, Entry> mServers;
    bool mChanged = false;
    NetAddress mQuery;
};

// The client's port for time stamps and the status answers to them.
class InfoPort : public BrowsingPort {
public:
    InfoPort(const NetAddress& local, MessageCreator statusCreator, NetworkID id);
    bool SendTimeStamp(const NetAddress& to);
};

// The server's port that answers time stamps through the owner's callback.
class AnnouncePort : public BrowsingPort {
public:
    using Callback = std::function<std::unique_ptr<NetMessage>(uint32_t milliseconds)>;

    AnnouncePort(const NetAddress& local, Callback callback);
    bool Respond(const NetAddress& to, uint32_t milliseconds);

private:
    Callback mCallback;
    ReplyLimiter mLimiter;
};
