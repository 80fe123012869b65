// The packet buffer: field encodings byte for byte, growth, limits and the read checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/String.h"
#include "net/CommBuffer.h"

namespace {

// Copies the written bytes from the start up to the length, wherever the read cursor stands.
std::vector<uint8_t> Bytes(const CommBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

// Builds a buffer as if the bytes had arrived from a peer. With tagged set, the bytes are taken to
// carry a type code before each field. A refused SetData is recorded as a failure, but the buffer
// is still returned.
CommBuffer FromBytes(const std::vector<uint8_t>& bytes, bool tagged = false)
{
    CommBuffer buffer;
    EXPECT_TRUE(buffer.SetData(uint32_t(bytes.size()), bytes.data(), tagged));
    return buffer;
}

TEST(CommBufferTest, IntegersAreLittleEndianAndReadBack)
{
    CommBuffer buffer;
    ASSERT_TRUE(buffer.WriteBool(true));
    ASSERT_TRUE(buffer.WriteUInt8(0xAB));
    ASSERT_TRUE(buffer.WriteInt8(-2));
    ASSERT_TRUE(buffer.WriteUInt16(0x1234));
    ASSERT_TRUE(buffer.WriteInt16(-2));
    ASSERT_TRUE(buffer.WriteUInt32(0x89ABCDEF));
    ASSERT_TRUE(buffer.WriteInt32(-3));
    // Fields lie back to back with no padding or type codes, 15 bytes in all. For example 0x1234
    // becomes 34 12, and -2 is FE as one byte but FE FF as two.
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{0x01, 0xAB, 0xFE, 0x34, 0x12, 0xFE, 0xFF, 0xEF, 0xCD, 0xAB, 0x89,
                                                   0xFD, 0xFF, 0xFF, 0xFF}));
    bool b = false;
    uint8_t u8 = 0;
    int8_t i8 = 0;
    uint16_t u16 = 0;
    int16_t i16 = 0;
    uint32_t u32 = 0;
    int32_t i32 = 0;
    // Nothing in an untagged buffer names its fields, so the reads must repeat the order of the
    // writes. The chain stops at the first one that fails.
    EXPECT_TRUE(buffer.ReadBool(&b) && buffer.ReadUInt8(&u8) && buffer.ReadInt8(&i8) && buffer.ReadUInt16(&u16) &&
                buffer.ReadInt16(&i16) && buffer.ReadUInt32(&u32) && buffer.ReadInt32(&i32));
    EXPECT_TRUE(b);
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(i8, -2);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u32, 0x89ABCDEFu);
    EXPECT_EQ(i32, -3);
    // The normal end of the data is not an error.
    EXPECT_FALSE(buffer.ReadUInt8(&u8));
    // Contrast with StickyErrorAndShortFields, where a field cut off halfway does set the error.
    EXPECT_FALSE(buffer.HasError());
}

TEST(CommBufferTest, StringsAndNestedBuffers)
{
    CommBuffer nested;
    ASSERT_TRUE(nested.WriteUInt8(7));
    CommBuffer buffer;
    ASSERT_TRUE(buffer.WriteCString("abc"));
    ASSERT_TRUE(buffer.WriteCString(nullptr));
    ASSERT_TRUE(buffer.WriteString(String("xy")));
    ASSERT_TRUE(buffer.WriteBuffer(nested));
    ASSERT_TRUE(buffer.WriteBuffer(CommBuffer()));
    // Strings are a length word and the text, without a terminator; a null pointer is written as
    // length 0. A nested buffer has a three-byte header: the length word, then a byte that is 0
    // for these untagged ones.
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{3, 0, 'a', 'b', 'c', 0, 0, 2, 0, 'x', 'y', 1, 0, 0, 7, 0, 0, 0}));

    char* text = nullptr;
    ASSERT_TRUE(buffer.ReadCString(&text));
    EXPECT_STREQ(text, "abc");
    // ReadCString hands over an array made with new[], which the caller must free.
    delete[] text;
    // Starts with text so that reading the length 0 left by the null pointer has to clear it.
    String empty("something");
    ASSERT_TRUE(buffer.ReadString(&empty));
    EXPECT_TRUE(empty == "");
    String xy;
    ASSERT_TRUE(buffer.ReadString(&xy));
    EXPECT_TRUE(xy == "xy");
    CommBuffer inner;
    ASSERT_TRUE(buffer.ReadBuffer(&inner));
    uint8_t value = 0;
    EXPECT_TRUE(inner.ReadUInt8(&value));
    EXPECT_EQ(value, 7);
    // An empty nested buffer leaves the target empty and untagged.
    CommBuffer target = FromBytes({1, 2, 3}, true);
    ASSERT_TRUE(buffer.ReadBuffer(&target));
    EXPECT_EQ(target.GetLength(), 0);
    EXPECT_FALSE(target.IsTagged());
}

// One value, its exact encoding and what comes back. The two floats differ where the encoding
// rounds, saturates or flushes to zero.
struct FloatCase {
    float value;
    std::vector<uint8_t> bytes;
    float readBack;
};

TEST(CommBufferTest, FloatEncoding)
{
    // The biggest value the encoding holds: the word -1 gives the fraction 1 - 1/65534, and 127 is
    // the top of a signed exponent byte.
    const float largest = std::ldexp(1.0f - 1.0f / 65534.0f, 127);
    // A value is split into a fraction of 0.5 up to 1 and a power of two. The fraction is stored
    // as a signed word, (fraction - 1) * 65534 when positive and the negated word when negative;
    // the exponent byte follows. So 1.0 is 0.5 * 2^1: word -32767, bytes 01 80, exponent 1. Zero
    // is only two bytes. 2^127 would need exponent 128 and saturates; 1e-39 would need -129 and
    // becomes zero.
    const FloatCase cases[] = {
        {1.0f, {0x01, 0x80, 0x01}, 1.0f},
        {-1.0f, {0xFF, 0x7F, 0x01}, -1.0f},
        {0.0f, {0x00, 0x00}, 0.0f},
        {1e-39f, {0x00, 0x00}, 0.0f},
        // NaN travels as zero; infinities and huge values saturate with their sign.
        {std::numeric_limits<float>::quiet_NaN(), {0x00, 0x00}, 0.0f},
        {std::numeric_limits<float>::infinity(), {0xFF, 0xFF, 0x7F}, largest},
        {-std::numeric_limits<float>::infinity(), {0x01, 0x00, 0x7F}, -largest},
        {std::numeric_limits<float>::max(), {0xFF, 0xFF, 0x7F}, largest},
        {std::ldexp(1.0f, 127), {0xFF, 0xFF, 0x7F}, largest},
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(c.value);
        CommBuffer buffer;
        ASSERT_TRUE(buffer.WriteFloat(c.value));
        EXPECT_EQ(Bytes(buffer), c.bytes);
        // Starts at a value no case expects, so a read that leaves it alone is noticed.
        float out = 123.0f;
        ASSERT_TRUE(buffer.ReadFloat(&out));
        EXPECT_FLOAT_EQ(out, c.readBack);
        EXPECT_FALSE(std::isnan(out));
    }
}

TEST(CommBufferTest, FloatsKeepAboutFourDecimalDigits)
{
    for (float value : {0.1f, -3.75f, 1234.5f, 1.0e20f, -7.0e-20f, 16384.0f}) {
        CommBuffer buffer;
        ASSERT_TRUE(buffer.WriteFloat(value));
        float out = 0;
        ASSERT_TRUE(buffer.ReadFloat(&out));
        // The fraction moves in steps of 1/65534 and is at least 0.5, so one whole step is about
        // 3.1e-5 of the value, just inside the tolerance.
        EXPECT_NEAR(out, value, std::fabs(value) * 4e-5) << value;
    }
}

// The server relays what it reads: every encoding, read and written again, keeps its bytes.
TEST(CommBufferTest, FloatsReadAndWrittenAgainKeepTheirBytes)
{
    // Counts mismatches over some 56,000 encodings, so a broken encoding gives one failure with a
    // total instead of thousands.
    int changed = 0;
    for (int exponent : {-100, -3, 0, 1, 14, 100}) {
        // Steps of 7 from -32767 land exactly on 0 and on 32767, so zero and both ends are
        // covered.
        for (int word = -32767; word <= 32767; word += 7) {
            const uint8_t bytes[3] = {uint8_t(word), uint8_t(word >> 8), uint8_t(int8_t(exponent))};
            CommBuffer in;
            ASSERT_TRUE(in.SetData(3, bytes, false));
            float value = 0;
            ASSERT_TRUE(in.ReadFloat(&value));
            CommBuffer first;
            ASSERT_TRUE(first.WriteFloat(value));
            float again = 0;
            ASSERT_TRUE(first.ReadFloat(&again));
            CommBuffer second;
            ASSERT_TRUE(second.WriteFloat(again));
            // Compares the first rewriting with the second, not with the input: word 0 comes in as
            // three bytes here, while a zero is written as two.
            changed += again != value || Bytes(first) != Bytes(second) ? 1 : 0;
        }
    }
    EXPECT_EQ(changed, 0);
}

TEST(CommBufferTest, RangedFloats)
{
    CommBuffer buffer;
    ASSERT_TRUE(buffer.WriteRangedFloat(100.5f, 0, 16384));
    ASSERT_TRUE(buffer.WriteRangedFloat(16384.0f, 0, 16384));
    // The scale is the whole number 65535 / 16384 = 3, and the product is cut down: 100.5 * 3 =
    // 301.5 gives 301, or 0x012D. The top value gives 49152, or 0xC000. Bounds are not sent, so
    // the reader must pass the same ones.
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{0x2D, 0x01, 0x00, 0xC0}));
    float out = 0;
    ASSERT_TRUE(buffer.ReadRangedFloat(&out, 0, 16384));
    EXPECT_FLOAT_EQ(out, 301.0f / 3.0f);
    ASSERT_TRUE(buffer.ReadRangedFloat(&out, 0, 16384));
    EXPECT_FLOAT_EQ(out, 16384.0f);

    // An empty range has no scale, and one wider than 65535 would get the scale 0. Values outside
    // the range and NaN are refused too, and none of these calls leaves a byte behind.
    CommBuffer refused;
    EXPECT_FALSE(refused.WriteRangedFloat(5.0f, 5, 5));
    EXPECT_FALSE(refused.WriteRangedFloat(5.0f, 0, 70000));
    EXPECT_FALSE(refused.WriteRangedFloat(-1.0f, 0, 10));
    EXPECT_FALSE(refused.WriteRangedFloat(11.0f, 0, 10));
    EXPECT_FALSE(refused.WriteRangedFloat(std::numeric_limits<float>::quiet_NaN(), 0, 10));
    EXPECT_EQ(refused.GetLength(), 0);
}

TEST(CommBufferTest, RangedFloatsReadInsideTheirRange)
{
    struct Case {
        uint16_t word;
        int32_t min;
        int32_t max;
        double expected;
    };
    // A word is divided by the scale, added to the minimum and held at the maximum. On 0..16384
    // the word 0xC001 gives 49153 / 3, just over 16384, so it is clamped. On -100..100 the scale
    // is 65535 / 200 = 327, and 0xFFFF gives about 100.4, clamped to 100.
    const Case cases[] = {
        {0x0000, 0, 16384, 0.0},
        {0x012D, 0, 16384, 301.0 / 3.0},
        {0xC000, 0, 16384, 16384.0},
        {0xC001, 0, 16384, 16384.0},
        {0xFFFF, 0, 16384, 16384.0},
        {0x0000, -100, 100, -100.0},
        {0x8000, -100, 100, 32768.0 / 327.0 - 100.0},
        {0xFFFF, -100, 100, 100.0},
        {0xFFFF, -32768, 32767, 32767.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word << std::dec << " on " << c.min << ".." << c.max);
        CommBuffer buffer = FromBytes({uint8_t(c.word), uint8_t(c.word >> 8)});
        float out = -1.0f;
        ASSERT_TRUE(buffer.ReadRangedFloat(&out, c.min, c.max));
        EXPECT_FLOAT_EQ(out, float(c.expected));
    }
}

TEST(CommBufferTest, GrowsByDoublingAndRefusesPast65535Bytes)
{
    CommBuffer buffer;
    EXPECT_EQ(buffer.GetCapacity(), 64);
    // The first 64 bytes fill the initial capacity; the 65th makes it double.
    for (int i = 0; i < 65; ++i)
        ASSERT_TRUE(buffer.WriteUInt8(uint8_t(i)));
    EXPECT_EQ(buffer.GetCapacity(), 128);

    // Leaves room for the 65 bytes already there and the string's length word, so the buffer ends
    // exactly at its limit.
    std::string big(65535 - 2 - 65, 'x');
    ASSERT_TRUE(buffer.WriteCString(big.c_str()));
    EXPECT_EQ(buffer.GetLength(), 65535);
    EXPECT_FALSE(buffer.WriteUInt8(1));
    EXPECT_EQ(buffer.GetLength(), 65535);

    // A text longer than its length word can express is refused before even that word is written.
    CommBuffer tooLongText;
    std::string huge(70000, 'y');
    EXPECT_FALSE(tooLongText.WriteCString(huge.c_str()));
    EXPECT_EQ(tooLongText.GetLength(), 0);
}

TEST(CommBufferTest, StickyErrorAndShortFields)
{
    CommBuffer buffer = FromBytes({0x05});
    uint16_t word = 0;
    uint8_t byte = 0;
    // Only half the word is there. The error then blocks the next read, although one byte remains,
    // until Rewind clears it and returns to the start.
    EXPECT_FALSE(buffer.ReadUInt16(&word));
    EXPECT_TRUE(buffer.HasError());
    EXPECT_FALSE(buffer.ReadUInt8(&byte));
    buffer.Rewind();
    EXPECT_TRUE(buffer.ReadUInt8(&byte));
    EXPECT_EQ(byte, 5);

    CommBuffer empty;
    EXPECT_FALSE(empty.ReadUInt8(&byte));
    EXPECT_FALSE(empty.HasError());
}

TEST(CommBufferTest, LengthWordsNearTheLimitAreNotWrapped)
{
    // A string or buffer header claiming 0xFFFF bytes with a few bytes behind it must fail.
    const std::vector<std::vector<uint8_t>> packets = {
        {0xFF, 0xFF, 'a', 'b'},
        {0xFE, 0xFF, 0x00, 'a'},
        {0xFD, 0xFF, 0x00, 0x00},
    };
    for (const auto& bytes : packets) {
        CommBuffer text = FromBytes(bytes);
        char* out = nullptr;
        EXPECT_FALSE(text.ReadCString(&out));
        EXPECT_TRUE(text.HasError());
        EXPECT_EQ(out, nullptr);
        CommBuffer nested = FromBytes(bytes);
        CommBuffer target;
        EXPECT_FALSE(nested.ReadBuffer(&target));
        EXPECT_TRUE(nested.HasError());
    }
}

TEST(CommBufferTest, TaggedBuffersAreReadOnlyAndCheckEachCode)
{
    // Two fields of five bytes: code 6 marks a signed 32-bit integer and code 5 an unsigned one,
    // both with the value 1. Reading the first as unsigned must fail even though its four bytes
    // would fit.
    CommBuffer tagged = FromBytes({6, 1, 0, 0, 0, 5, 1, 0, 0, 0}, true);
    EXPECT_FALSE(tagged.WriteUInt8(1));
    EXPECT_EQ(tagged.GetLength(), 10);
    uint32_t u32 = 0;
    int32_t i32 = 0;
    EXPECT_FALSE(tagged.ReadUInt32(&u32));
    EXPECT_TRUE(tagged.HasError());
    tagged.Rewind();
    EXPECT_TRUE(tagged.ReadInt32(&i32));
    EXPECT_EQ(i32, 1);
    EXPECT_TRUE(tagged.ReadUInt32(&u32));
    // An unknown code is an error too.
    CommBuffer unknown = FromBytes({12, 0}, true);
    uint8_t byte = 0;
    EXPECT_FALSE(unknown.ReadUInt8(&byte));
    EXPECT_TRUE(unknown.HasError());
}

TEST(CommBufferTest, CopiesKeepCursorAndError)
{
    CommBuffer buffer = FromBytes({1, 2, 3});
    uint8_t byte = 0;
    ASSERT_TRUE(buffer.ReadUInt8(&byte));
    // Copied after one read, so the copy goes on with the second byte.
    CommBuffer copy(buffer);
    ASSERT_TRUE(copy.ReadUInt8(&byte));
    EXPECT_EQ(byte, 2);
    // The reference makes the next line assign the buffer to itself, which must keep its data and
    // cursor.
    CommBuffer& alias = copy;
    copy = alias;
    EXPECT_EQ(copy.GetCursor(), 2);
}

} // namespace
