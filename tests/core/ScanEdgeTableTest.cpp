// Edges entered at a row centre, removal by id, sorting by x and the fixed capacity.
#include <gtest/gtest.h>

#include <string>

#include "core/DebugLog.h"
#include "core/ScanEdgeTable.h"

namespace {

// Checks ScanEdgeTable, which turns two end points, an id and a row into an edge with a slope and
// an x taken at row + 0.5. Edges stay in the order they were added until SortByX runs, and Remove
// closes the gap without reordering. Add returns false and leaves the count alone when the table
// is full or the edge is flat.
TEST(ScanEdgeTable, AddEvaluatesAtTheRowCentreWhicheverWayRound)
{
    struct Case {
        Vector2 p0;
        Vector2 p1;
        int row;
        float dxdy;
        float x;
    };
    // The first two rows are one segment with its ends swapped; both give x = 0 + (1.5 - 0) * 1 =
    // 1.5.
    const Case cases[] = {
        {{0.0f, 0.0f}, {4.0f, 4.0f}, 1, 1.0f, 1.5f},
        {{4.0f, 4.0f}, {0.0f, 0.0f}, 1, 1.0f, 1.5f},
        {{10.0f, 2.0f}, {2.0f, 6.0f}, 3, -2.0f, 7.0f}, // x = 10 + (3.5 - 2) * -2
        {{5.0f, -1.0f}, {5.0f, 9.0f}, 0, 0.0f, 5.0f},  // vertical
    };
    for (const Case& c : cases) {
        ScanEdgeTable table(2);
        ASSERT_TRUE(table.IsValid());
        ASSERT_TRUE(table.Add(c.p0, c.p1, 7, c.row));
        ASSERT_EQ(table.GetCount(), 1);
        EXPECT_FLOAT_EQ(table.GetEdge(0).dxdy, c.dxdy);
        EXPECT_FLOAT_EQ(table.GetEdge(0).x, c.x);
        EXPECT_EQ(table.GetEdge(0).id, 7);
    }
}

TEST(ScanEdgeTable, RemoveTakesTheFirstMatchAndKeepsTheOrder)
{
    ScanEdgeTable table(4);
    ASSERT_TRUE(table.Add({0, 0}, {0, 10}, 1, 0));
    ASSERT_TRUE(table.Add({1, 0}, {1, 10}, 2, 0));
    ASSERT_TRUE(table.Add({2, 0}, {2, 10}, 1, 0));
    ASSERT_TRUE(table.Add({3, 0}, {3, 10}, 3, 0));
    EXPECT_FALSE(table.Remove(9));
    EXPECT_EQ(table.GetCount(), 4);
    EXPECT_TRUE(table.Remove(1));
    ASSERT_EQ(table.GetCount(), 3);
    EXPECT_EQ(table.GetEdge(0).id, 2);
    EXPECT_EQ(table.GetEdge(1).id, 1);
    // Ids may repeat: edges at x 0 and x 2 both had id 1, and the x left behind shows that the
    // earlier one went.
    EXPECT_FLOAT_EQ(table.GetEdge(1).x, 2.0f);
    EXPECT_EQ(table.GetEdge(2).id, 3);
}

TEST(ScanEdgeTable, SortByXIsAscendingAndKeepsEqualXInOrder)
{
    // Ids follow the order of adding, so among the five edges at x 5 rising ids prove the sort
    // stable. The 0 sits at index 6 and the 9 at index 7.
    const float xs[] = {5, 1, 5, 3, 5, 1, 0, 9, 5, 3, 2, 5};
    ScanEdgeTable table(12);
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(table.Add({xs[i], 0.0f}, {xs[i], 8.0f}, i, 2));
    table.SortByX();
    for (int i = 1; i < table.GetCount(); ++i) {
        const ScanEdge& a = table.GetEdge(i - 1);
        const ScanEdge& b = table.GetEdge(i);
        ASSERT_LE(a.x, b.x);
        if (a.x == b.x) {
            EXPECT_LT(a.id, b.id);
        }
    }
    EXPECT_EQ(table.GetEdge(0).id, 6);
    EXPECT_EQ(table.GetEdge(11).id, 7);
}

TEST(ScanEdgeTable, HoldsMoreEdgesThanItsOwnRoom)
{
    const int capacity = ScanEdgeTable::kInlineCapacity + 9;
    ScanEdgeTable table(capacity);
    ASSERT_TRUE(table.IsValid());
    EXPECT_EQ(table.GetCapacity(), capacity);
    // The x values fall from capacity to 1, so sorting has to reverse the whole table, including
    // the edges past kInlineCapacity.
    for (int i = 0; i < capacity; ++i)
        ASSERT_TRUE(table.Add({float(capacity - i), 0.0f}, {float(capacity - i), 8.0f}, i, 2));
    EXPECT_FALSE(table.Add({0, 0}, {0, 8}, capacity, 2));
    table.SortByX();
    for (int i = 0; i < capacity; ++i)
        EXPECT_EQ(table.GetEdge(i).id, capacity - 1 - i);
}

TEST(ScanEdgeTable, RefusesBeyondCapacityAndFlatEdges)
{
    std::string logged;
    // The callback writes to a local string, so it has to be cleared before this test returns.
    gDebugLog.SetCallback([&](const char* text) { logged += text; });
    ScanEdgeTable table(2);
    EXPECT_TRUE(table.Add({0, 0}, {1, 5}, 0, 0));
    EXPECT_TRUE(table.Add({2, 0}, {3, 5}, 1, 0));
    EXPECT_FALSE(table.Add({4, 0}, {5, 5}, 2, 0));
    EXPECT_EQ(table.GetCount(), 2);
    EXPECT_NE(logged.find("no room"), std::string::npos);
    EXPECT_TRUE(table.Remove(0));
    // One of two places is free here, so it is the equal y of both ends that refuses this edge:
    // its slope would divide by zero.
    EXPECT_FALSE(table.Add({0, 3}, {9, 3}, 4, 3));
    EXPECT_EQ(table.GetCount(), 1);
    EXPECT_TRUE(table.Add({4, 0}, {5, 5}, 2, 0));

    ScanEdgeTable empty(0);
    EXPECT_FALSE(empty.Add({0, 0}, {1, 1}, 0, 0));
    // A negative capacity counts as 0, and sorting the empty table must do no harm.
    ScanEdgeTable negative(-5);
    EXPECT_EQ(negative.GetCapacity(), 0);
    EXPECT_FALSE(negative.Add({0, 0}, {1, 1}, 0, 0));
    negative.SortByX();
    gDebugLog.SetCallback(nullptr);
}

} // namespace
