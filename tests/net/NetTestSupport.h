// Shared set-up for the network tests: started sockets, a fake name service, driven clocks.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/DebugLog.h"
#include "net/NetHost.h"
#include "net/NetResolver.h"
#include "platform/Sockets.h"
#include "platform/Time.h"

namespace nettest {

// The only names the fake name service knows.
inline platform::NameResolver FakeResolver()
{
    platform::NameResolver resolver;
    resolver.hostName = [] { return std::string("testbox"); };
    resolver.byName = [](const std::string& name) {
        std::vector<platform::u_long> found;
        if (name == "testbox") {
            found.push_back(platform::inet_addr("127.0.0.1"));
            found.push_back(platform::inet_addr("10.1.2.3"));
        } else if (name == "otherbox") {
            found.push_back(platform::inet_addr("10.9.9.9"));
        }
        return found;
    };
    resolver.byAddress = [](platform::u_long address) {
        return address == platform::inet_addr("127.0.0.1") ? std::string("loopback.test") : std::string();
    };
    return resolver;
}

// The fake name service behind a gate: names starting with "slow" are answered only once the
// gate opens ("slowbox" is 127.0.0.1). It notes the thread of every look-up.
struct GatedResolver {
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::promise<void> entered;
    bool enteredSet = false;
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    bool gateOpen = false;

    void Note()
    {
        std::lock_guard<std::mutex> lock(mutex);
        threads.push_back(std::this_thread::get_id());
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!gateOpen)
            gate.set_value();
        gateOpen = true;
    }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return threads;
    }
};

// Installs a gated fake name service; the gate is shared with the look-ups that may outlive the test.
inline std::shared_ptr<GatedResolver> InstallGatedResolver()
{
    auto gated = std::make_shared<GatedResolver>();
    platform::NameResolver resolver = FakeResolver();
    const auto byName = resolver.byName;
    const auto byAddress = resolver.byAddress;
    resolver.byName = [gated, byName](const std::string& name) {
        gated->Note();
        if (name.rfind("slow", 0) != 0)
            return byName(name);
        {
            std::lock_guard<std::mutex> lock(gated->mutex);
            if (!gated->enteredSet)
                gated->entered.set_value();
            gated->enteredSet = true;
        }
        gated->opened.wait();
        return std::vector<platform::u_long>(1, platform::inet_addr("127.0.0.1"));
    };
    resolver.byAddress = [gated, byAddress](platform::u_long address) {
        gated->Note();
        return byAddress(address);
    };
    platform::SetNameResolver(resolver);
    return gated;
}

// Asks, lets the resolver's thread answer everything queued, then asks again (the poll that
// picks the answer up).
template <class Step>
auto Settled(Step step)
{
    step();
    NetResolver::WaitUntilIdle();
    return step();
}

class NetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WinsockStartup());
        platform::SetNameResolver(FakeResolver());
        platform::SetBroadcastTarget(platform::inet_addr("127.0.0.1"));
        platform::SetDialUpConnectionsForTest(false, {});
        NetHost::ForgetLocalAddress();
        platform::UseManualClock(true);
        platform::SetClock(5000);
        gDebugLog.SetDebuggerOutput(false);
        gDebugLog.SetCallback([this](const char* text) { mLog.push_back(text); });
    }
    void TearDown() override
    {
        gDebugLog.SetCallback({});
        gDebugLog.SetDebuggerOutput(true);
        platform::UseManualClock(false);
        platform::ResetNameResolver();
        platform::SetBroadcastTarget(platform::INADDR_BROADCAST);
        NetHost::ForgetLocalAddress();
        WinsockCleanup();
    }
    bool Logged(const std::string& part) const
    {
        for (const std::string& line : mLog)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Repeats step until done holds; sockets are non-blocking, so this never sleeps.
    static bool PollUntil(const std::function<void()>& step, const std::function<bool()>& done, int rounds = 20000)
    {
        for (int i = 0; i < rounds; ++i) {
            step();
            if (done())
                return true;
            std::this_thread::yield();
        }
        return false;
    }

    std::vector<std::string> mLog;
};

inline NetAddress Loopback(int32_t kind, uint16_t port = 0)
{
    return NetAddress(kind, "127.0.0.1", port);
}

// A bare TCP socket connected to a port of 127.0.0.1, from a chosen loopback address (any, when
// null), as another machine's connection comes in; INVALID_SOCKET when it could not be had.
inline platform::SOCKET ConnectLoopback(uint16_t port, const char* source = nullptr)
{
    const platform::SOCKET handle = platform::socket(platform::AF_INET, platform::SOCK_STREAM, platform::IPPROTO_TCP);
    if (handle == platform::INVALID_SOCKET)
        return handle;
    platform::sockaddr_in local;
    local.sin_family = platform::AF_INET;
    local.sin_addr.s_addr = source != nullptr ? platform::inet_addr(source) : platform::INADDR_ANY;
    platform::sockaddr_in host;
    host.sin_family = platform::AF_INET;
    host.sin_port = platform::htons(port);
    host.sin_addr.s_addr = platform::inet_addr("127.0.0.1");
    if ((source != nullptr && platform::bind(handle, &local, sizeof(local)) != 0) ||
        platform::connect(handle, &host, sizeof(host)) != 0) {
        platform::closesocket(handle);
        return platform::INVALID_SOCKET;
    }
    return handle;
}

} // namespace nettest
