// Shared set-up for the network tests: started sockets, a fake name service, driven clocks.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/DebugLog.h"
#include "net/NetHost.h"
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

} // namespace nettest
