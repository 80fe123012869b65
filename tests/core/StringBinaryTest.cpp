// String's binary form: the capacity travels, and hostile counts are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "core/String.h"

namespace {

// Checks String's binary form, a four-byte little-endian capacity followed by that many bytes,
// with Count building the prefix by hand: 7 becomes 07 00 00 00. Reads that succeed may reuse,
// enlarge or leave out the buffer, depending on the count and on what the String held. Refused
// reads must fail the stream, keep the old text and log one line, whether or not the stream can
// seek. The fixture gathers those lines for each test.
std::string Count(uint32_t n)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += char((n >> (8 * i)) & 0xFF);
    return bytes;
}

// A stream that cannot seek, as a network buffer or pipe would be.
class OneWayBuffer : public std::streambuf {
public:
    explicit OneWayBuffer(std::string bytes) : mBytes(std::move(bytes))
    {
        // The get area points into the member, so mBytes must not change while a stream reads.
        // Seeks fail because std::streambuf refuses them unless overridden.
        setg(mBytes.data(), mBytes.data(), mBytes.data() + mBytes.size());
    }

private:
    std::string mBytes;
};

class StringBinaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gDebugLog.SetCallback([this](const char* text) { mLog.push_back(text); });
    }
    // The callback holds this, so it has to go before the fixture does.
    void TearDown() override { gDebugLog.SetCallback({}); }
    std::vector<std::string> mLog;
};

TEST_F(StringBinaryTest, WritesTheWholeBufferBehindItsCapacity)
{
    String s("abcdef");
    s = "ab";
    std::ostringstream out;
    ASSERT_TRUE(WriteBinary(out, s));
    // "abcdef" took 7 bytes and the shorter text kept them, so two letters and five zeros follow.
    // The explicit length stops the literal from ending at its first zero.
    EXPECT_EQ(out.str(), Count(7) + std::string("ab\0\0\0\0\0", 7));

    std::ostringstream none;
    WriteBinary(none, String());
    // No buffer writes a bare count of 0, while "" writes a count of 1 and its terminator, so a
    // reader can tell the two apart.
    EXPECT_EQ(none.str(), Count(0));

    std::ostringstream empty;
    String("").WriteBinary(empty);
    EXPECT_EQ(empty.str(), Count(1) + std::string(1, '\0'));
}

TEST_F(StringBinaryTest, RoundTripKeepsTextAndCapacity)
{
    String original("Platoon 3");
    original = "Hq";
    std::stringstream data;
    WriteBinary(data, original);
    // A second text in the same stream shows whether the first read took exactly its own bytes.
    WriteBinary(data, String("next"));

    String read;
    String next;
    ASSERT_TRUE(ReadBinary(data, read));
    ASSERT_TRUE(ReadBinary(data, next));
    EXPECT_TRUE(read == "Hq");
    // "Platoon 3" needs 9 bytes and a terminator; the shorter "Hq" kept that buffer, and its size
    // survives the trip.
    EXPECT_EQ(read.GetCapacity(), 10u);
    EXPECT_TRUE(next == "next");
    EXPECT_TRUE(mLog.empty());
}

TEST_F(StringBinaryTest, CountZeroClearsButKeepsTheState)
{
    // Two counts, one for each read below. A count of 0 empties a buffer that exists but does not
    // create one.
    std::istringstream zeros(Count(0) + Count(0));
    String text("abc");
    ASSERT_TRUE(text.ReadBinary(zeros));
    EXPECT_TRUE(text.HasBuffer());
    EXPECT_EQ(text.GetCapacity(), 4u);
    EXPECT_TRUE(text == "");

    String none;
    ASSERT_TRUE(none.ReadBinary(zeros));
    EXPECT_FALSE(none.HasBuffer());
}

TEST_F(StringBinaryTest, ALargerBufferIsKept)
{
    String text("long old text");
    std::istringstream in(Count(3) + std::string("hi\0", 3));
    ASSERT_TRUE(text.ReadBinary(in));
    EXPECT_TRUE(text == "hi");
    // 13 characters and the terminator made 14 bytes; the 3 bytes read fit, so nothing is
    // reallocated.
    EXPECT_EQ(text.GetCapacity(), 14u);
}

TEST_F(StringBinaryTest, BytesWithoutTerminatorStillGiveATerminatedText)
{
    // Into no buffer: one extra byte holds the terminator.
    std::istringstream in(Count(3) + "abc" + Count(2) + "xy");
    String text;
    ASSERT_TRUE(text.ReadBinary(in));
    EXPECT_STREQ(text.GetText(), "abc");
    EXPECT_EQ(text.GetCapacity(), 4u);

    // Into a larger buffer: the old text behind must not show through.
    String old("wxyz12");
    // The stream now stands at the second count. Overwriting just two bytes of "wxyz12" would have
    // left "xyyz12".
    ASSERT_TRUE(old.ReadBinary(in));
    EXPECT_STREQ(old.GetText(), "xy");
    EXPECT_EQ(old.GetCapacity(), 7u);

    // Exactly as large: grows by the terminator.
    String exact("ab");
    std::istringstream three(Count(3) + "pqr");
    ASSERT_TRUE(exact.ReadBinary(three));
    EXPECT_STREQ(exact.GetText(), "pqr");
    EXPECT_EQ(exact.GetCapacity(), 4u);
}

TEST_F(StringBinaryTest, RefusesCountsTheDataCannotHold)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool seekable;
    };
    // Adding a C literal stops at its first zero, so five bytes follow the count of 100. The
    // truncated count has two of its four bytes.
    const Case cases[] = {
        {"count beyond the data", Count(100) + "short\0", true},
        {"count beyond the data, unseekable", Count(100) + "short\0", false},
        {"huge count", Count(0xFFFFFFFFu) + "abc", true},
        {"huge count, unseekable", Count(0xFFFFFFFFu) + "abc", false},
        {"truncated count", std::string("\x05\x00", 2), true},
        {"nothing", std::string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mLog.clear();
        String text("kept");
        OneWayBuffer oneWay(c.bytes);
        std::istringstream seekable(c.bytes);
        std::istream oneWayStream(&oneWay);
        // Both streams hold the same bytes. A seekable one can reveal its size up front, while the
        // other shows the shortage only as it is read.
        std::istream& in = c.seekable ? static_cast<std::istream&>(seekable) : oneWayStream;
        EXPECT_FALSE(text.ReadBinary(in));
        EXPECT_TRUE(in.fail());
        // The old text has to survive, so the bytes cannot go straight into its buffer before the
        // read is known to succeed.
        EXPECT_STREQ(text.GetText(), "kept");
        EXPECT_EQ(text.GetCapacity(), 5u);
        ASSERT_EQ(mLog.size(), 1u);
        EXPECT_NE(mLog[0].find("String::ReadBinary"), std::string::npos);
    }
}

TEST_F(StringBinaryTest, RefusesACountAboveTheCapEvenWhenTheBytesAreThere)
{
    // All the announced bytes are present, so the cap alone can refuse this one.
    const uint32_t count = String::kMaxBinaryCount + 1;
    std::string bytes = Count(count) + std::string(count, 'a');
    std::istringstream in(bytes);
    String text;
    EXPECT_FALSE(ReadBinary(in, text));
    EXPECT_FALSE(text.HasBuffer());
    EXPECT_EQ(mLog.size(), 1u);

    // Right at the cap is accepted.
    std::istringstream atCap(Count(String::kMaxBinaryCount) + std::string(String::kMaxBinaryCount, 'b'));
    ASSERT_TRUE(text.ReadBinary(atCap));
    // The data has no terminator, so every byte counts as text and the buffer needs one more.
    EXPECT_EQ(text.Length(), int(String::kMaxBinaryCount));
}

} // namespace
