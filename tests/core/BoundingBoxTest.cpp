// The axis-aligned box: empty state, growing, containment and the binary form.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/BoundingBox.h"
#include "core/DebugLog.h"

namespace {

// Builds boxes from corners and points, changes them, and compares mMin and mMax exactly, so the
// inputs are values that come out of the arithmetic unrounded. kBig is the largest finite float.
// An empty box holds it inside out, +kBig in mMin and -kBig in mMax, so the first point grown
// replaces both corners. The last tests watch Grow from a derived class and send a box through a
// stream and back.
const float kBig = 3.4028235e38f;

TEST(BoundingBox, StartsEmptyAndOnePointMakesItThatPoint)
{
    BoundingBox box;
    EXPECT_EQ(box.mMin, Vector3(kBig, kBig, kBig));
    EXPECT_EQ(box.mMax, Vector3(-kBig, -kBig, -kBig));
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_FALSE(box.Contains(Vector3(0, 0, 0)));

    // Filled first, so that Reset has something to undo.
    box.Set(Vector3(5, 5, 5), Vector3(6, 6, 6));
    box.Reset();
    EXPECT_TRUE(box.IsEmpty());
    box.GrowToPoint(Vector3(1, -2, 3));
    Vector3 min, max;
    box.GetCorners(min, max);
    EXPECT_EQ(min, Vector3(1, -2, 3));
    EXPECT_EQ(max, Vector3(1, -2, 3));
    EXPECT_TRUE(box.Contains(Vector3(1, -2, 3)));
}

TEST(BoundingBox, GrowSetExpandAndCentre)
{
    // Sorted per axis: x takes its minimum from the second corner, y from the first.
    BoundingBox box(Vector3(2, -1, 5), Vector3(0, 3, 4)); // corners in any order
    EXPECT_EQ(box.mMin, Vector3(0, -1, 4));
    EXPECT_EQ(box.mMax, Vector3(2, 3, 5));

    box.GrowToPoint(Vector3(1, 7, -2)); // inside on x, beyond on y and z
    EXPECT_EQ(box.mMin, Vector3(0, -1, -2));
    EXPECT_EQ(box.mMax, Vector3(2, 7, 5));

    BoundingBox other(Vector3(-3, 0, 0), Vector3(1, 1, 9));
    box.Grow(other);
    EXPECT_EQ(box.mMin, Vector3(-3, -1, -2));
    EXPECT_EQ(box.mMax, Vector3(2, 7, 9));
    // The amount goes on both sides: x runs from -3 - 1 to 2 + 1.
    box.Expand(Vector3(1, 0.5f, 0));
    EXPECT_EQ(box.mMin, Vector3(-4, -1.5f, -2));
    EXPECT_EQ(box.mMax, Vector3(3, 7.5f, 9));

    // The size is kept: 7, 9 and 11 become half extents of 3.5, 4.5 and 5.5.
    box.CenterAtOrigin();
    EXPECT_EQ(box.mMin, Vector3(-3.5f, -4.5f, -5.5f));
    EXPECT_EQ(box.mMax, Vector3(3.5f, 4.5f, 5.5f));

    // Growing by an empty box takes its extreme corners: callers skip empty boxes themselves.
    box.Grow(BoundingBox());
    EXPECT_EQ(box.mMin, Vector3(-kBig, -kBig, -kBig));
    EXPECT_EQ(box.mMax, Vector3(kBig, kBig, kBig));
}

TEST(BoundingBox, ContainsIncludesTheFaces)
{
    const BoundingBox box(Vector3(0, 0, 0), Vector3(1, 2, 3));
    struct Case {
        Vector3 p;
        bool inside;
    };
    // Each outside point is beyond one face only, so no other axis can reject it.
    const Case cases[] = {
        {{0.5f, 1, 1.5f}, true},  {{1, 1, 1}, true},           {{0, 0, 0}, true},         {{1, 2, 3}, true},
        {{1.0001f, 1, 1}, false}, {{0.5f, -0.001f, 1}, false}, {{0.5f, 1, 3.01f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(box.Contains(c.p), c.inside) << c.p;
}

// Grow goes through GrowToPoint, so a derived box sees every point.
class CountingBox : public BoundingBox {
public:
    void GrowToPoint(const Vector3& p) override
    {
        ++mPoints;
        BoundingBox::GrowToPoint(p);
    }
    int mPoints = 0;
};

TEST(BoundingBox, GrowGoesThroughTheVirtualPointGrowth)
{
    CountingBox box;
    BoundingBox& base = box;
    base.Grow(BoundingBox(Vector3(0, 0, 0), Vector3(1, 1, 1)));
    // One call for each of the argument's two extreme corners.
    EXPECT_EQ(box.mPoints, 2);
    EXPECT_EQ(box.mMax, Vector3(1, 1, 1));
}

TEST(BoundingBox, BinaryFormIsMinThenMax)
{
    const BoundingBox box(Vector3(-1, 2, -3), Vector3(4, 5, 6));
    std::stringstream bytes;
    WriteBinary(bytes, box);
    ASSERT_EQ(bytes.str().size(), 24u);
    // The length is given because the bytes start with zeros, which would otherwise end the
    // string.
    EXPECT_EQ(bytes.str().substr(0, 4), std::string("\x00\x00\x80\xbf", 4));
    EXPECT_EQ(bytes.str().substr(20, 4), std::string("\x00\x00\xc0\x40", 4));
    BoundingBox back;
    ASSERT_TRUE(ReadBinary(bytes, back));
    EXPECT_EQ(back.mMin, box.mMin);
    EXPECT_EQ(back.mMax, box.mMax);

    // A short read is refused and keeps the box.
    std::vector<std::string> lines;
    gDebugLog.SetCallback([&lines](const char* text) { lines.push_back(text); });
    // Twenty bytes hold five of the six floats, so only the last one is missing.
    std::istringstream shortRead(bytes.str().substr(0, 20));
    BoundingBox kept(Vector3(1, 1, 1), Vector3(2, 2, 2));
    EXPECT_FALSE(ReadBinary(shortRead, kept));
    // The callback holds a reference to the local lines, so it must be removed before the test
    // returns.
    gDebugLog.SetCallback({});
    EXPECT_EQ(kept.mMin, Vector3(1, 1, 1));
    EXPECT_EQ(kept.mMax, Vector3(2, 2, 2));
    EXPECT_EQ(lines.size(), 1u);
}

} // namespace
