// The set of network ids the endpoints send to: ascending order over the whole id range (the
// order in which a message reaches its machines), membership, and equality.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "net/NetEndpoint.h"

namespace {

// Checks NetworkIDSet against std::set<int> as the model: both get the same inserts, then order,
// size and membership must agree for every id from -128 to 127. Listed copies the ids out in
// iteration order as ints, so that order can be compared directly.
std::vector<int> Listed(const NetworkIDSet& ids)
{
    std::vector<int> listed;
    for (NetworkID id : ids)
        listed.push_back(id);
    return listed;
}

TEST(NetworkIDSetTest, GivesItsIdsInAscendingOrderOverTheWholeRange)
{
    struct Case {
        const char* what;
        std::vector<int> inserted;
    };
    // Rows are inserted out of order on purpose. The word-edge row must come out as -128, -65,
    // -64, -1, 0, 63, 64, 127, negative ids first.
    const Case cases[] = {
        {"none", {}},
        {"players in reverse", {3, 2, 1}},
        {"the server and this machine before the players", {2, kServerId, 0, kLocalMachineId, 1}},
        {"the ends of the range", {127, -128, 0}},
        {"either side of each word's edge", {64, 63, -1, 0, -65, -64, 127, -128}},
        {"repeated ids", {5, 5, -5, 5, -5}},
    };
    for (const Case& c : cases) {
        NetworkIDSet ids;
        std::set<int> sorted;
        for (int id : c.inserted) {
            // Insert reports whether the id was new, as the model does: the first 5 gives true,
            // later ones false.
            EXPECT_EQ(ids.insert(NetworkID(id)), sorted.insert(id).second) << c.what << ": " << id;
        }
        EXPECT_EQ(Listed(ids), std::vector<int>(sorted.begin(), sorted.end())) << c.what;
        EXPECT_EQ(ids.size(), sorted.size()) << c.what;
        EXPECT_EQ(ids.empty(), sorted.empty()) << c.what;
        // The counter is an int because 128, which ends the loop, is outside the id range.
        for (int id = -128; id < 128; ++id)
            ASSERT_EQ(ids.count(NetworkID(id)), sorted.count(id)) << c.what << ": " << id;
    }
}

TEST(NetworkIDSetTest, ErasesAndComparesByMembers)
{
    NetworkIDSet ids{1, 2, 3, kServerId};
    EXPECT_EQ(ids.erase(2), 1u);
    EXPECT_EQ(ids.erase(2), 0u);
    EXPECT_EQ(ids, (NetworkIDSet{kServerId, 3, 1}));
    EXPECT_NE(ids, (NetworkIDSet{kServerId, 3}));
    NetworkIDSet copied(ids.begin(), ids.end());
    EXPECT_EQ(copied, ids);
    copied.clear();
    EXPECT_TRUE(copied.empty());
    EXPECT_EQ(copied.begin(), copied.end());
}

} // namespace
