// Addresses: setting, text, comparison and order, the packet form; host entries and start-up.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "core/String.h"
#include "net/CommBuffer.h"
#include "net/NetAddress.h"
#include "net/NetHost.h"
#include "net/NetResolver.h"
#include "tests/net/NetTestSupport.h"

namespace {

using nettest::NetTest;

// Drives NetAddress and NetHost against the fixture's fake name service, which knows only a few
// names. Look-ups are answered on another thread, so a test that needs an answer goes through
// Settled: ask, wait until the resolver is idle, ask again. Where no look-up may happen, the test
// compares the look-up count before and after instead. Addresses are also written to a CommBuffer
// and read back, and the last tests vary the dial-up list, the host name and the reported socket
// version that start-up and the local address depend on.
class NetAddressTest : public NetTest {};

// Works on its own copy and hands that back resolved, so it can be used inside a table's
// initializer. A failed look-up fails the test but still returns the address.
NetAddress Resolved(NetAddress address)
{
    EXPECT_TRUE(nettest::Settled([&] { return address.Resolve(); }));
    return address;
}

std::string Text(const NetAddress& address)
{
    // ToText fills a String whose text may be null; that becomes "" here, since a std::string must
    // not be built from a null pointer.
    String text;
    address.ToText(text);
    return text.GetText() ? text.GetText() : "";
}

TEST_F(NetAddressTest, SetAndText)
{
    NetAddress address;
    // A kind outside the known ones is refused, and so is a null host further down. Either way the
    // address stays uninitialized rather than half set.
    EXPECT_FALSE(address.Set(3, "1.2.3.4", 5));
    EXPECT_EQ(address.GetKind(), NetAddress::kUninitialized);
    EXPECT_EQ(Text(address), "Uninitialized Address");
    EXPECT_FALSE(address.Set(NetAddress::kTcpIp, nullptr, 5));
    EXPECT_FALSE(address.IsValid());

    ASSERT_TRUE(address.Set(NetAddress::kTcpIp, "1.2.3.4", 2346));
    EXPECT_EQ(Text(address), "TCP/IP address of 1.2.3.4 Port 2346");
    ASSERT_TRUE(address.Set(NetAddress::kUdp, "testbox", 2347));
    EXPECT_EQ(Text(address), "UDP address of testbox Port 2347");
    std::ostringstream stream;
    stream << address;
    EXPECT_EQ(stream.str(), "UDP address of testbox Port 2347");
}

TEST_F(NetAddressTest, ResolvingFindsAddressAndName)
{
    // A name is looked up away from this thread: pending at first, found when asked again.
    NetAddress byName(NetAddress::kTcpIp, "testbox", 1);
    EXPECT_FALSE(byName.Resolve());
    ASSERT_TRUE(nettest::Settled([&] { return byName.Resolve(); }));
    EXPECT_FALSE(byName.IsLookUpPending());
    EXPECT_STREQ(byName.GetIpText(), "127.0.0.1");

    // A dotted text resolves at once; its name arrives later.
    NetAddress dotted(NetAddress::kTcpIp, "127.0.0.1", 1);
    ASSERT_TRUE(dotted.Resolve());
    EXPECT_TRUE(dotted.IsAddressCached());
    EXPECT_FALSE(dotted.WasNameLookedUp());
    EXPECT_STREQ(nettest::Settled([&] { return dotted.GetName(); }), "loopback.test");
    EXPECT_TRUE(dotted.WasNameLookedUp());
    EXPECT_STREQ(dotted.GetDisplayText(), "loopback.test");

    NetAddress unknown(NetAddress::kTcpIp, "nowhere", 1);
    // A failed look-up and a waiting one both return false from Resolve. IsLookUpPending tells
    // them apart: once the service has answered with nothing, it is false.
    EXPECT_FALSE(nettest::Settled([&] { return unknown.Resolve(); }));
    EXPECT_FALSE(unknown.IsLookUpPending());
    EXPECT_EQ(unknown.GetIpText(), nullptr);

    // The broadcast text is taken as it is, without asking the name service.
    const int lookups = platform::NameLookupCount();
    NetAddress broadcast(NetAddress::kUdp, "255.255.255.255", 2347);
    platform::sockaddr_in out;
    ASSERT_TRUE(broadcast.ToSockaddr(&out));
    EXPECT_EQ(out.sin_addr.s_addr, platform::INADDR_BROADCAST);
    EXPECT_EQ(out.sin_port, platform::htons(2347));
    EXPECT_EQ(platform::NameLookupCount(), lookups);
}

struct EqualityCase {
    NetAddress a;
    NetAddress b;
    bool equal;
};

TEST_F(NetAddressTest, EqualityMatchesPortZeroAndComparesHosts)
{
    // Port 0 matches any port, so equality does not carry over: port 0 equals 2347, yet 2346 does
    // not. Both directions of each pair are checked, because the host with the cached address may
    // stand on either side.
    const EqualityCase cases[] = {
        {NetAddress(NetAddress::kUdp, "127.0.0.1", 0), NetAddress(NetAddress::kUdp, "127.0.0.1", 2347), true},
        {NetAddress(NetAddress::kUdp, "127.0.0.1", 2346), NetAddress(NetAddress::kUdp, "127.0.0.1", 2347), false},
        {Resolved(NetAddress(NetAddress::kUdp, "testbox", 5)), NetAddress(NetAddress::kUdp, "127.0.0.1", 5), true},
        // Comparing never looks a name up: until resolved it counts by its text.
        {NetAddress(NetAddress::kUdp, "testbox", 5), NetAddress(NetAddress::kUdp, "127.0.0.1", 5), false},
        {NetAddress(NetAddress::kTcpIp, "127.0.0.1", 5), NetAddress(NetAddress::kUdp, "127.0.0.1", 5), false},
        {NetAddress(), NetAddress(), true},
        // Unresolvable hosts compare by their texts.
        {NetAddress(NetAddress::kUdp, "nowhere", 5), NetAddress(NetAddress::kUdp, "nowhere", 5), true},
        {NetAddress(NetAddress::kUdp, "nowhere", 5), NetAddress(NetAddress::kUdp, "elsewhere", 5), false},
    };
    // Counted after the table is built, because the Resolved row does a look-up of its own.
    const int lookups = platform::NameLookupCount();
    for (const EqualityCase& c : cases) {
        SCOPED_TRACE(Text(c.a) + " / " + Text(c.b));
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
        // Holds for equal pairs too: an order in which each side came before the other would break
        // sorted containers.
        EXPECT_FALSE(c.a < c.b && c.b < c.a);
    }
    // A look-up queued by a comparison would run later on the resolver's thread. Waiting here lets
    // it be counted before the check.
    NetResolver::WaitUntilIdle();
    EXPECT_EQ(platform::NameLookupCount(), lookups);
}

TEST_F(NetAddressTest, OrderPutsKindsThenPortsThenAddresses)
{
    const NetAddress none;
    const NetAddress tcp(NetAddress::kTcpIp, "10.0.0.9", 9000);
    const NetAddress udp(NetAddress::kUdp, "10.0.0.1", 1);
    EXPECT_TRUE(none < tcp);
    EXPECT_TRUE(tcp < udp);
    EXPECT_FALSE(udp < tcp);
    const NetAddress lowPort(NetAddress::kUdp, "10.0.0.9", 10);
    const NetAddress highPort(NetAddress::kUdp, "10.0.0.1", 20);
    EXPECT_TRUE(lowPort < highPort);
    const NetAddress lowAddress(NetAddress::kUdp, "9.255.0.0", 20);
    const NetAddress highAddress(NetAddress::kUdp, "10.0.0.0", 20);
    EXPECT_TRUE(lowAddress < highAddress);
    EXPECT_FALSE(highAddress < lowAddress);
    EXPECT_FALSE(lowAddress < lowAddress);
    // A host without a known address sorts after one that has it, when kind and port are equal.
    const NetAddress unknown(NetAddress::kUdp, "nowhere", 20);
    EXPECT_TRUE(lowAddress < unknown);
    EXPECT_FALSE(unknown < lowAddress);
}

TEST_F(NetAddressTest, PacketFormRoundTrips)
{
    // Settling also lets the name of the dotted address arrive, so the packet carries the cached
    // address and the name; the reader gets both without asking.
    NetAddress address = Resolved(NetAddress(NetAddress::kTcpIp, "127.0.0.1", 2346));
    CommBuffer buffer;
    ASSERT_TRUE(address.Write(&buffer));
    NetAddress back;
    ASSERT_TRUE(back.Read(&buffer));
    EXPECT_EQ(back.GetKind(), NetAddress::kTcpIp);
    EXPECT_STREQ(back.GetHost(), "127.0.0.1");
    EXPECT_EQ(back.GetPort(), 2346);
    EXPECT_TRUE(back.IsAddressCached());
    EXPECT_TRUE(back.WasNameLookedUp());
    EXPECT_STREQ(back.GetResolvedName(), "loopback.test");
    EXPECT_TRUE(back == address);

    CommBuffer empty;
    // An uninitialized address is written as its kind alone, one byte with no host or port.
    ASSERT_TRUE(NetAddress().Write(&empty));
    EXPECT_EQ(empty.GetLength(), 1);
}

TEST_F(NetAddressTest, BadPacketFormsClearTheAddress)
{
    const std::vector<std::vector<uint8_t>> packets = {
        {3},                     // illegal kind
        {1, 3, 0, 'a', 'b'},     // text cut short
        {1, 1, 0, 'a', 9, 0, 1}, // cached flag without its value
        {2, 1, 0, 'a', 9, 0, 0, 0, 1, 0xFF, 0xFF},
    };
    for (const auto& bytes : packets) {
        CommBuffer buffer;
        ASSERT_TRUE(buffer.SetData(uint32_t(bytes.size()), bytes.data(), false));
        // Starts as a valid address, so the check below shows that a failed read wipes what was
        // there before.
        NetAddress address(NetAddress::kUdp, "x", 1);
        EXPECT_FALSE(address.Read(&buffer));
        EXPECT_EQ(address.GetKind(), NetAddress::kUninitialized);
    }
}

TEST_F(NetAddressTest, NamesFromPacketsAreNeverLookedUp)
{
    NetAddress named(NetAddress::kUdp, "testbox", 2347);
    CommBuffer buffer;
    ASSERT_TRUE(named.Write(&buffer));
    NetAddress back;
    ASSERT_TRUE(back.Read(&buffer));
    const int lookups = platform::NameLookupCount();
    // The same text set directly would be looked up. Having come from a packet is what stops it
    // here, and GetName falls back to the text itself.
    EXPECT_FALSE(back.Resolve());
    EXPECT_EQ(back.GetIpText(), nullptr);
    EXPECT_STREQ(back.GetName(), "testbox");
    EXPECT_EQ(platform::NameLookupCount(), lookups);
}

TEST_F(NetAddressTest, HostEntryMakesAddresses)
{
    // Settled for its effect only: the host made next is expected to show the local address at
    // once, without a poll of its own.
    nettest::Settled([] { return NetHost::GetLocalAddress(); });
    NetHost host(1);
    EXPECT_TRUE(host.GetHostText() == "127.0.0.1");
    EXPECT_TRUE(host.IsUnreliableAllowed());
    EXPECT_EQ(Text(nettest::Settled([&] { return host.GetTcpAddress(2346); })),
              "TCP/IP address of loopback.test Port 2346");
    EXPECT_TRUE(host.GetUdpAddress(2347).IsAddressCached());
    EXPECT_FALSE(host.GetUdpAddressUnresolved(2347).IsAddressCached());
    const NetAddress& broadcast = host.GetBroadcastAddress(2347);
    EXPECT_STREQ(broadcast.GetHost(), "255.255.255.255");
    EXPECT_EQ(broadcast.GetKind(), NetAddress::kUdp);
    const NetAddress peer = Resolved(NetAddress(NetAddress::kTcpIp, "testbox", 99));
    // Takes the peer's resolved address as host text instead of its name, and drops port 99 for 0,
    // which matches any port in a comparison. The peer is resolved first for that reason.
    const NetAddress& udp = host.GetUdpAddressOf(peer);
    EXPECT_STREQ(udp.GetHost(), "127.0.0.1");
    EXPECT_EQ(udp.GetPort(), 0);
    EXPECT_EQ(udp.GetKind(), NetAddress::kUdp);
}

TEST_F(NetAddressTest, LocalAddressPrefersOneDialUpConnection)
{
    struct Case {
        bool library;
        std::vector<std::string> connections;
        const char* expected;
    };
    // Exactly one dial-up connection decides the local address. With none or two, the first
    // address of the machine's own host name is used.
    const Case cases[] = {
        {false, {}, "127.0.0.1"},
        {true, {"192.168.7.7"}, "192.168.7.7"},
        {true, {"192.168.7.7", "192.168.8.8"}, "127.0.0.1"},
        {true, {}, "127.0.0.1"},
    };
    for (const Case& c : cases) {
        platform::SetDialUpConnectionsForTest(c.library, c.connections);
        // The local address is kept once found; without this, each row would get the previous
        // row's answer.
        NetHost::ForgetLocalAddress();
        EXPECT_TRUE(nettest::Settled([] { return NetHost::GetLocalAddress(); }) == c.expected) << c.expected;
    }
    std::set<String> all;
    EXPECT_EQ(nettest::Settled([&] { return NetHost::ListLocalAddresses(&all); }), 2);
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(all.count(String("10.1.2.3")), 1u);
}

TEST_F(NetAddressTest, LocalAddressFailureIsLoggedAndRetried)
{
    platform::NameResolver none = nettest::FakeResolver();
    none.hostName = [] { return std::string(); };
    platform::SetNameResolver(none);
    NetHost::ForgetLocalAddress();
    // Needs no settling: without a host name there is nothing to look up, so the failure shows on
    // the first call.
    EXPECT_EQ(NetHost::GetLocalAddress().Length(), 0);
    EXPECT_TRUE(Logged("Brannock: Unable to find a hostname for the local machine"));
    platform::SetNameResolver(nettest::FakeResolver());
    // ForgetLocalAddress is not called in between, so this passes only if the failure was not kept
    // as an answer. Waiting for the look-up must not be logged as a missing address either.
    EXPECT_TRUE(nettest::Settled([] { return NetHost::GetLocalAddress(); }) == "127.0.0.1");
    EXPECT_FALSE(Logged("Brannock: Unable to find an IP address for the local machine"));
}

TEST_F(NetAddressTest, StartupWantsVersionOneOne)
{
    // The fixture has already started the sockets, so they are closed first to make start-up check
    // the version again. Even the newer 2.2 is refused; the last call leaves the sockets started
    // for TearDown's clean-up.
    WinsockCleanup();
    platform::SetReportedVersion(platform::MakeWord(2, 2));
    EXPECT_FALSE(WinsockStartup());
    platform::SetReportedVersion(platform::MakeWord(1, 1));
    EXPECT_TRUE(WinsockStartup());
}

} // namespace
