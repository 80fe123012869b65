// The command line: display flags, start mode, server address and world file, and what is refused.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "core/DebugLog.h"

namespace {

// Checks CommandLine::Parse against a table of lines. Each Case gives a line and the flags, start
// mode, server address and world file expected from it, and whether anything is logged. The
// fixture collects log lines through the debug log's callback, and one parameterised test runs
// every case from the same preset options, so both what a line sets and what it leaves alone show.
// Two plain tests cover lowering in place and a null line.
constexpr uint32_t kFullScreen = CommandLine::kFullScreenFlag;
constexpr uint32_t kSoftware = CommandLine::kSoftwareFlag;
// Bits the line never touches must survive it.
constexpr uint32_t kOtherFlags = 8 | 32 | 64;

// The flags leave out kOtherFlags, which the test adds itself. Host and port are compared only
// when host is not null, so refused addresses carry port 0.
struct Case {
    const char* line;
    uint32_t flags;
    int32_t startMode;
    const char* host; // null: no server address
    uint16_t port;
    const char* worldFile;
    bool logged;
};

// GoogleTest finds this by its name and argument type and uses it to show a case. The cut to 40
// characters keeps the lines with 250-letter hosts readable.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << '"' << std::string(c.line).substr(0, 40) << '"';
}

class CommandLineTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        // The callback holds this fixture, so TearDown must take it out before the fixture is
        // destroyed.
        gDebugLog.SetCallback([this](const char* text) { mLog.push_back(text); });
    }
    void TearDown() override { gDebugLog.SetCallback({}); }

    std::vector<std::string> mLog;
};

TEST_P(CommandLineTest, SetsWhatTheLineAsks)
{
    const Case& c = GetParam();
    // A writable copy, because Parse lowers the text in place and the table's literals are
    // constant.
    std::string text = c.line;
    CommandLineOptions options;
    // The software flag starts set and full screen clear, the opposite of what an empty line
    // gives, so Parse has to change both to pass.
    options.mFlags = kOtherFlags | kSoftware;
    options.mWorldFileName = "previous.kaz";
    ASSERT_TRUE(CommandLine::Parse(text.data(), options));

    EXPECT_EQ(options.mFlags, kOtherFlags | c.flags);
    EXPECT_EQ(options.mStartMode, c.startMode);
    if (c.host == nullptr) {
        EXPECT_FALSE(options.mServerAddress.IsValid());
    } else {
        // An assertion that ends the test here, so host and port are not read from an invalid
        // address.
        ASSERT_TRUE(options.mServerAddress.IsValid());
        EXPECT_EQ(options.mServerAddress.GetKind(), NetAddress::kTcpIp);
        EXPECT_STREQ(options.mServerAddress.GetHost(), c.host);
        EXPECT_EQ(options.mServerAddress.GetPort(), c.port);
    }
    EXPECT_STREQ(options.mWorldFileName.GetText(), c.worldFile);
    // The first logged line explains a failure; front() on an empty list is undefined, hence the
    // test before it.
    EXPECT_EQ(!mLog.empty(), c.logged) << (mLog.empty() ? "" : mLog.front());
}

// The two lengths straddle the limit: a host of 250 letters is accepted and one of 251 refused.
// Case keeps bare pointers, so these strings stand at file scope to outlive the parameters.
const std::string kLongHost(251, 'a');
const std::string kLongestHost(250, 'b');
const std::string kLongLine = "-client=" + kLongHost + ":3000";
const std::string kLongestLine = "-client=" + kLongestHost;

// A usable client option (2) wins over -server (3), which wins over gogogo (1). Without a port, or
// with nothing after the colon, 2346 is expected; "12x" gives 12, while 0 and 65536 are refused
// along with the whole address. A refused world file leaves the previous name in place.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    ::testing::Values(
        // Display flags.
        Case{"", kFullScreen, 0, nullptr, 0, "previous.kaz", false},
        Case{"window", 0, 0, nullptr, 0, "previous.kaz", false},
        Case{"WINDOWED", 0, 0, nullptr, 0, "previous.kaz", false},
        Case{"software", kFullScreen | kSoftware, 0, nullptr, 0, "previous.kaz", false},
        Case{"window Software", kSoftware, 0, nullptr, 0, "previous.kaz", false},
        // Start modes and their precedence.
        Case{"gogogo", kFullScreen, 1, nullptr, 0, "previous.kaz", false},
        Case{"-server gogogo", kFullScreen, 3, nullptr, 0, "previous.kaz", false},
        Case{"-server -client=host.example", kFullScreen, 2, "host.example", 2346, "previous.kaz", false},
        Case{"-client=10.0.0.7", kFullScreen, 2, "10.0.0.7", 2346, "previous.kaz", false},
        Case{"-client=Host.Example:3000 window", 0, 2, "host.example", 3000, "previous.kaz", false},
        Case{"-CLIENT = x", kFullScreen, 0, nullptr, 0, "previous.kaz", true},
        Case{"-client somewhere =abc:65535", kFullScreen, 2, "abc", 65535, "previous.kaz", false},
        Case{"-client=abc:", kFullScreen, 2, "abc", 2346, "previous.kaz", false},
        Case{"-client=abc:12x", kFullScreen, 2, "abc", 12, "previous.kaz", false},
        // A client option that cannot be used leaves the start mode as it was, and says so.
        Case{"-client", kFullScreen, 0, nullptr, 0, "previous.kaz", true},
        Case{"-client=", kFullScreen, 0, nullptr, 0, "previous.kaz", true},
        Case{"-client= window", 0, 0, nullptr, 0, "previous.kaz", true},
        Case{"-server -client=_bad", kFullScreen, 3, nullptr, 0, "previous.kaz", true},
        Case{"-client=:3000", kFullScreen, 0, nullptr, 0, "previous.kaz", true},
        Case{"-client=abc:0", kFullScreen, 0, nullptr, 0, "previous.kaz", true},
        Case{"-client=abc:65536", kFullScreen, 0, nullptr, 0, "previous.kaz", true},
        Case{"-client=abc:99999999999999999999", kFullScreen, 0, nullptr, 0, "previous.kaz", true},
        Case{"-client=abc:-5", kFullScreen, 0, nullptr, 0, "previous.kaz", true},
        Case{kLongLine.c_str(), kFullScreen, 0, nullptr, 0, "previous.kaz", true},
        Case{kLongestLine.c_str(), kFullScreen, 2, kLongestHost.c_str(), 2346, "previous.kaz", false},
        // World file.
        Case{"kazfile=Desert.KAZ more text", kFullScreen, 0, nullptr, 0, "desert.kaz", false},
        Case{"gogogo kazfile=m1.kaz", kFullScreen, 1, nullptr, 0, "m1.kaz", false},
        Case{"kazfile", kFullScreen, 0, nullptr, 0, "previous.kaz", false},
        Case{"kazfile=..\\..\\secret.kaz", kFullScreen, 0, nullptr, 0, "previous.kaz", true},
        Case{"kazfile=/etc/passwd", kFullScreen, 0, nullptr, 0, "previous.kaz", true},
        Case{"kazfile=c:map.kaz", kFullScreen, 0, nullptr, 0, "previous.kaz", true},
        Case{"kazfile=..", kFullScreen, 0, nullptr, 0, "previous.kaz", true},
        Case{"kazfile= m1.kaz", kFullScreen, 0, nullptr, 0, "previous.kaz", true}));

TEST(CommandLine, LowersTheLineInPlace)
{
    // An array rather than a pointer to a literal, since Parse writes to it.
    char text[] = "KazFile=Map.KAZ WINDOW";
    CommandLineOptions options;
    CommandLine::Parse(text, options);
    EXPECT_STREQ(text, "kazfile=map.kaz window");
}

TEST(CommandLine, NullLineIsAnEmptyLine)
{
    CommandLineOptions options;
    options.mFlags = kSoftware;
    EXPECT_TRUE(CommandLine::Parse(nullptr, options));
    // The software flag set above is gone, just as after an empty line.
    EXPECT_EQ(options.mFlags, kFullScreen);
    EXPECT_EQ(options.mStartMode, CommandLine::kStartMenus);
}

} // namespace
