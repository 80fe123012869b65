// The look-up thread: nothing is looked up on the caller's thread, answers come by polling,
// the queue is bounded and shutting down never waits for the name service.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "core/String.h"
#include "net/NetAddress.h"
#include "net/NetHost.h"
#include "net/NetResolver.h"
#include "tests/net/NetTestSupport.h"

namespace {

using nettest::NetTest;

class NetResolverTest : public NetTest {};

TEST_F(NetResolverTest, LookUpsNeverRunOnTheCallingThread)
{
    struct Case {
        const char* what;
        std::function<bool()> ask;
    };
    NetAddress byName(NetAddress::kTcpIp, "testbox", 1);
    NetAddress dotted(NetAddress::kTcpIp, "127.0.0.1", 1);
    const NetAddress destination(NetAddress::kUdp, "otherbox", 2347);
    const Case cases[] = {
        {"resolving a name", [&] { return byName.Resolve(); }},
        {"the name of an address", [&] { return std::strcmp(dotted.GetName(), "loopback.test") == 0; }},
        {"a destination by name",
         [&] {
             platform::sockaddr_in out;
             return destination.ToSockaddr(&out) && out.sin_addr.s_addr == platform::inet_addr("10.9.9.9");
         }},
        {"the local address", [] { return NetHost::GetLocalAddress() == "127.0.0.1"; }},
        {"the local address list",
         [] {
             std::set<String> all;
             return NetHost::ListLocalAddresses(&all) == 2 && all.count(String("10.1.2.3")) == 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetResolver::Shutdown();
        NetHost::ForgetLocalAddress();
        const auto gated = nettest::InstallGatedResolver();
        EXPECT_FALSE(c.ask()) << "answered before the look-up thread could";
        EXPECT_TRUE(nettest::Settled(c.ask));
        const auto threads = gated->Threads();
        EXPECT_FALSE(threads.empty());
        for (const std::thread::id& id : threads)
            EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST_F(NetResolverTest, PendingLookUpCompletesWhenPolled)
{
    const auto gated = nettest::InstallGatedResolver();
    NetAddress address(NetAddress::kUdp, "slowbox", 2347);
    EXPECT_FALSE(address.Resolve());
    // However often it is asked, nothing is known before the name service answers.
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(address.Resolve());
        EXPECT_TRUE(address.IsLookUpPending());
    }
    EXPECT_EQ(address.GetIpText(), nullptr);
    gated->Open();
    NetResolver::WaitUntilIdle();
    ASSERT_TRUE(address.Resolve());
    EXPECT_FALSE(address.IsLookUpPending());
    EXPECT_TRUE(address.IsAddressCached());
    EXPECT_STREQ(address.GetIpText(), "127.0.0.1");
}

TEST_F(NetResolverTest, ShutdownWithALookUpUnderWayNeitherWaitsNorLeaks)
{
    const auto gated = nettest::InstallGatedResolver();
    NetAddress address(NetAddress::kTcpIp, "slowbox", 1);
    EXPECT_FALSE(address.Resolve());
    gated->entered.get_future().wait();
    // The worker is inside the name service now; this must return without it.
    NetResolver::Shutdown();
    EXPECT_FALSE(address.IsLookUpPending());
    gated->Open();
    NetResolver::JoinAbandoned();
    // The abandoned answer was dropped; asking again starts afresh on a new thread.
    EXPECT_FALSE(address.Resolve());
    EXPECT_TRUE(nettest::Settled([&] { return address.Resolve(); }));
}

TEST_F(NetResolverTest, WaitingLookUpsAreBounded)
{
    const auto gated = nettest::InstallGatedResolver();
    // The first keeps the worker busy; the queue then takes kMaxQueued more.
    std::vector<NetAddress> addresses;
    for (size_t i = 0; i < NetResolver::kMaxQueued + 3; ++i)
        addresses.emplace_back(NetAddress::kUdp, ("slow" + std::to_string(i)).c_str(), 1);
    addresses.front().Resolve();
    gated->entered.get_future().wait();
    size_t pending = 0;
    for (NetAddress& address : addresses) {
        EXPECT_FALSE(address.Resolve());
        pending += address.IsLookUpPending() ? 1 : 0;
    }
    EXPECT_EQ(pending, NetResolver::kMaxQueued + 1);
    EXPECT_TRUE(Logged("Brannock: Too many name look-ups waiting"));
    gated->Open();
    NetResolver::WaitUntilIdle();
    EXPECT_TRUE(addresses[NetResolver::kMaxQueued].Resolve());
    // A refused one is asked for again by its next poll.
    EXPECT_TRUE(nettest::Settled([&] { return addresses.back().Resolve(); }));
}

TEST_F(NetResolverTest, AnswersAreAskedForAgainAfterAMinute)
{
    NetAddress first(NetAddress::kUdp, "testbox", 1);
    ASSERT_TRUE(nettest::Settled([&] { return first.Resolve(); }));
    const int lookups = platform::NameLookupCount();
    NetAddress second(NetAddress::kUdp, "testbox", 1);
    EXPECT_TRUE(second.Resolve());
    EXPECT_EQ(platform::NameLookupCount(), lookups);
    platform::AdvanceClock(NetResolver::kAnswerLifeMs);
    NetAddress third(NetAddress::kUdp, "testbox", 1);
    EXPECT_TRUE(nettest::Settled([&] { return third.Resolve(); }));
    EXPECT_EQ(platform::NameLookupCount(), lookups + 1);
}

} // namespace
