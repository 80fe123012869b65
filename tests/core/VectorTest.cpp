// Vector lengths, normalisation and the binary and text stream forms.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "tests/core/CoreTestSupport.h"
#include "core/Vector2.h"
#include "core/Vector3.h"

namespace {

// Checks Vector2 and Vector3 against values worked out by hand, first their arithmetic and then
// their stream forms. The binary output is compared with written-out bytes before it is read back,
// so a mistake shared by writer and reader cannot cancel itself out. The text tests pin the exact
// output and then try the far more lenient reader. Tests of input that ends early hold a
// LogCapture while they read, and count the lines it gathered.
TEST(Vector2, CrossSignIsTheSideOfTheSecondVector)
{
    struct Case {
        Vector2 a, b;
        int sign;
    };
    // Parallel and opposite vectors both give 0, as in 2 x 6 - 3 x 4. The last two rows fix float
    // precision: 1e-60 lies below the smallest float, about 1.4e-45, while 1e-40 is above it. A
    // product kept in double would turn the first of them into 1.
    const Case cases[] = {
        {{1, 0}, {0, 1}, 1},           {{1, 0}, {0, -1}, -1},         {{2, 3}, {4, 6}, 0}, {{2, 3}, {-4, -6}, 0},
        {{0, 0}, {5, 1}, 0},           {{1e-30f, 0}, {0, 1e-30f}, 0}, // the product underflows to zero
        {{1e-20f, 0}, {0, 1e-20f}, 1},                                // a denormal product still counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vector2::CrossSign(c.a, c.b), c.sign) << c.a << " " << c.b;
}

TEST(Vector2, ApproxLengthLengthAndNormalize)
{
    // The larger magnitude counts in full and the smaller by half: 4 + 3 / 2 = 5.5, where the true
    // length is 5.
    EXPECT_FLOAT_EQ(Vector2(3, -4).ApproxLength(), 5.5f);
    EXPECT_FLOAT_EQ(Vector2(-4, 3).ApproxLength(), 5.5f);
    EXPECT_FLOAT_EQ(Vector2(0, -2).ApproxLength(), 2.0f);
    EXPECT_NEAR(Vector2(3, 4).Length(), 5.0f, 1e-5f);

    Vector2 v(3, 4);
    v.Normalize();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    Vector2 zero;
    zero.Normalize();
    EXPECT_EQ(zero, Vector2(0, 0));
}

TEST(Vector3, ApproxLengthWeightsTheLargestFull)
{
    struct Case {
        Vector3 v;
        float expected;
    };
    // Beside the largest magnitude the other two count 11/32 and 1/4, and position decides which
    // gets which: {4, 2, 1} gives 4 + 2 x 11/32 + 1/4 = 4.9375, but {1, 2, 4} gives 4 + 11/32 +
    // 2/4 = 4.84375. Sorting all three would change the second result.
    const Case cases[] = {
        {{3, 0, 4}, 4.75f},    {{3, 4, 0}, 5.03125f}, {{-3, 0, -4}, 4.75f}, {{0, 0, -2}, 2.0f},
        {{1, 2, 4}, 4.84375f}, {{4, 2, 1}, 4.9375f},  {{0, 0, 0}, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.v.ApproxLength(), c.expected) << c.v;
}

TEST(Vector3, LengthNormalizeAndTheUnitVectors)
{
    EXPECT_NEAR(Vector3(2, 3, 6).Length(), 7.0f, 1e-5f);
    EXPECT_EQ(Vector3(0, 0, 0).Length(), 0.0f);
    for (Vector3 v : {Vector3(2, 3, 6), Vector3(-1e-3f, 5e-4f, 0), Vector3(1e6f, -2e6f, 3e5f)}) {
        const Vector3 before = v;
        v.Normalize();
        EXPECT_NEAR(v.LengthSquared(), 1.0f, 1e-5f) << before;
        // For a unit vector this quotient is the squared sine of the angle between the two, so it
        // catches a turned result. A reversed one would pass, which is why the dot product is
        // checked too.
        EXPECT_NEAR(v.Cross(before).LengthSquared() / before.LengthSquared(), 0.0f, 1e-10f) << before;
        EXPECT_GT(v.Dot(before), 0.0f);
    }
    Vector3 zero;
    zero.Normalize();
    EXPECT_EQ(zero, Vector3::Zero);
    EXPECT_EQ(Vector3::UnitX, Vector3(1, 0, 0));
    EXPECT_EQ(Vector3::UnitY, Vector3(0, 1, 0));
    EXPECT_EQ(Vector3::UnitZ, Vector3(0, 0, 1));
    EXPECT_EQ(Vector3::UnitX.Cross(Vector3::UnitY), Vector3::UnitZ);
}

TEST(VectorStream, BinaryIsLittleEndianFieldByField)
{
    std::ostringstream out;
    WriteBinary(out, Vector3(1.0f, -2.0f, 0.5f));
    WriteBinary(out, Vector2(3.0f, 0.0f));
    const std::string bytes = out.str();
    // The explicit length is needed because the text holds zero bytes and would otherwise end at
    // the first. 1.0f is 0x3f800000, so its low byte comes first.
    const std::string expected("\x00\x00\x80\x3f\x00\x00\x00\xc0\x00\x00\x00\x3f"
                               "\x00\x00\x40\x40\x00\x00\x00\x00",
                               20);
    EXPECT_EQ(bytes, expected);

    std::istringstream in(bytes);
    Vector3 v3;
    Vector2 v2;
    EXPECT_TRUE(ReadBinary(in, v3));
    EXPECT_TRUE(ReadBinary(in, v2));
    EXPECT_EQ(v3, Vector3(1.0f, -2.0f, 0.5f));
    EXPECT_EQ(v2, Vector2(3.0f, 0.0f));
}

TEST(VectorStream, ShortBinaryReadIsRefusedAndLeavesTheValue)
{
    LogCapture log;
    // Ten bytes hold x, y and half of z. Even the complete fields must not reach v, unlike in the
    // text reader, which stores each number as it comes.
    std::istringstream in(std::string("\x00\x00\x80\x3f\x00\x00\x00\xc0\x00\x00", 10));
    Vector3 v(7, 8, 9);
    EXPECT_FALSE(ReadBinary(in, v));
    EXPECT_EQ(v, Vector3(7, 8, 9));
    ASSERT_EQ(log.mLines.size(), 1u);
    EXPECT_NE(log.mLines[0].find("Vector3"), std::string::npos);
}

TEST(VectorStream, TextIsWrittenInAngleBrackets)
{
    std::ostringstream out;
    out << Vector3(1, 2.5f, -3) << ' ' << Vector2(0.1f, 1e-7f);
    EXPECT_EQ(out.str(), "<1, 2.5, -3> <0.1, 1e-07>");
}

TEST(VectorStream, TextReaderStopsJustAfterTheClosingBracket)
{
    std::ostringstream out;
    out << Vector3(1, 2, 3) << "rest";
    std::istringstream in(out.str());
    Vector3 v;
    ASSERT_TRUE(in >> v);
    EXPECT_EQ(v, Vector3(1, 2, 3));
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "rest");
}

TEST(VectorStream, TextReaderSkipsAnySeparators)
{
    struct Case {
        const char* text;
        Vector3 expected;
    };
    // Whatever cannot begin a number is passed over, such as "[x=" before -1.5 and ";y=" before
    // 2e2.
    const Case cases[] = {
        {"<1, 2, 3>", {1, 2, 3}},           {"1 2 3", {1, 2, 3}},   {"[x=-1.5;y=2e2;z=.25]", {-1.5f, 200, 0.25f}},
        {"  <  4 ,\n5 ,\t6  >", {4, 5, 6}}, {"7 8 9  ", {7, 8, 9}}, // blanks up to the end, no closing bracket
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        Vector3 v;
        EXPECT_TRUE(in >> v) << c.text;
        EXPECT_EQ(v, c.expected) << c.text;
    }
}

TEST(VectorStream, TextEndingEarlyKeepsTheFieldsNotReached)
{
    LogCapture log;
    std::istringstream in("<1, 2");
    Vector3 v(7, 8, 9);
    EXPECT_FALSE(in >> v);
    EXPECT_EQ(v, Vector3(1, 2, 9));
    EXPECT_EQ(log.mLines.size(), 1u);

    std::istringstream empty("  <");
    Vector2 w(5, 6);
    EXPECT_FALSE(empty >> w);
    EXPECT_EQ(w, Vector2(5, 6));
}

TEST(VectorStream, TextRoundTripKeepsSixDigits)
{
    // -123456.7 is written as -123457, off by 0.3 where the tolerance allows about 1.2. For -0.0f
    // the tolerance is zero, so that field must come back as exactly zero.
    const Vector3 values[] = {{0.1f, -123456.7f, 3.4e38f}, {1e-30f, -0.0f, 7.25f}};
    for (const Vector3& v : values) {
        std::stringstream text;
        text << v;
        Vector3 back;
        ASSERT_TRUE(text >> back);
        EXPECT_NEAR(back.x, v.x, std::fabs(v.x) * 1e-5f);
        EXPECT_NEAR(back.y, v.y, std::fabs(v.y) * 1e-5f);
        EXPECT_NEAR(back.z, v.z, std::fabs(v.z) * 1e-5f);
    }
    std::stringstream text;
    text << Vector2(-4, 0.5f);
    Vector2 back;
    ASSERT_TRUE(text >> back);
    EXPECT_EQ(back, Vector2(-4, 0.5f));
}

} // namespace
