// Shape of the red-black tree under inserts and erases, equal keys, lookups and copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/RBTree.h"
#include "tests/support/AllocationCount.h"

namespace {

using Tree = RBTree<uint32_t, int>;
using Node = Tree::Node;

// Walks the tree and checks every red-black rule, the parent links, the key order and the
// count; the black height of the subtree, or -1 after a failure.
int CheckSubtree(const Tree& tree, const Node* node, const Node* parent, int& count)
{
    const Node* nil = tree.GetNil();
    // The nil node counts as one black level, so an empty subtree has height 1 and stays distinct
    // from the failure value -1.
    if (node == nil)
        return 1;
    ++count;
    EXPECT_EQ(node->mParent, parent) << "key " << node->mKey;
    // Missing children are the nil node, which is black, so a red leaf passes without a separate
    // test.
    if (node->mColour == Node::kRed) {
        EXPECT_EQ(node->mLeft->mColour, Node::kBlack) << "red node " << node->mKey << " has a red child";
        EXPECT_EQ(node->mRight->mColour, Node::kBlack) << "red node " << node->mKey << " has a red child";
    }
    // Equal keys are allowed on both sides: they are inserted after the existing ones, but a
    // rotation can move an older one into the left subtree.
    if (node->mLeft != nil) {
        EXPECT_LE(node->mLeft->mKey, node->mKey);
    }
    if (node->mRight != nil) {
        EXPECT_GE(node->mRight->mKey, node->mKey);
    }
    const int left = CheckSubtree(tree, node->mLeft, node, count);
    const int right = CheckSubtree(tree, node->mRight, node, count);
    EXPECT_EQ(left, right) << "black heights differ below " << node->mKey;
    // A failure on the right alone also ends here, since -1 then differs from the left height.
    if (left < 0 || left != right)
        return -1;
    // Red nodes add nothing to the height. For a black root with two red leaves each leaf returns
    // 1 and the root 1 + 1 = 2.
    return left + (node->mColour == Node::kBlack ? 1 : 0);
}

// Has to return void because the ASSERT macros leave the function with a plain return. They end
// only this function, so a caller that must stop as well has to ask HasFatalFailure.
void CheckTree(const Tree& tree)
{
    // The header is a node outside the contents: its right child is the root, its left child stays
    // nil and its parent is itself. The root's parent link therefore points to a real node, and
    // rotations at the root need no special case.
    const Node* header = tree.GetHeader();
    const Node* nil = tree.GetNil();
    ASSERT_EQ(nil->mColour, Node::kBlack);
    ASSERT_EQ(nil->mParent, nullptr) << "the nil node's parent link was written";
    ASSERT_EQ(nil->mLeft, nullptr);
    ASSERT_EQ(nil->mRight, nullptr);
    ASSERT_EQ(header->mParent, header);
    ASSERT_EQ(header->mLeft, nil);
    ASSERT_EQ(header->mColour, Node::kBlack);
    if (header->mRight != nil) {
        ASSERT_EQ(header->mRight->mColour, Node::kBlack);
    }
    int count = 0;
    // An empty tree passes with height 1. The call also fills count, so it has to come before the
    // comparison with GetCount.
    ASSERT_GE(CheckSubtree(tree, header->mRight, header, count), 1);
    ASSERT_EQ(count, tree.GetCount());
    // Iteration yields the same nodes in order.
    int walked = 0;
    uint32_t previous = 0;
    for (const Node& node : tree) {
        if (walked > 0) {
            ASSERT_LE(previous, node.mKey);
        }
        previous = node.mKey;
        ++walked;
    }
    ASSERT_EQ(walked, tree.GetCount());
}

// Flattens the tree in iteration order, so that comparing two vectors also checks the order of
// values under equal keys.
std::vector<std::pair<uint32_t, int>> Contents(const Tree& tree)
{
    std::vector<std::pair<uint32_t, int>> out;
    for (const Node& node : tree)
        out.emplace_back(node.mKey, node.mValue);
    return out;
}

TEST(RBTree, ThreeAscendingKeysGiveBlackRootWithRedChildren)
{
    Tree tree;
    // Ascending keys would form the chain 1, 2, 3 to the right. The third insert puts a red node
    // under a red one, and a rotation lifts 2 to the root.
    for (uint32_t key : {1u, 2u, 3u})
        tree.Insert(key, int(key) * 10);
    CheckTree(tree);
    const Node* root = tree.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mKey, 2u);
    EXPECT_EQ(root->mColour, Node::kBlack);
    EXPECT_EQ(root->mLeft->mKey, 1u);
    EXPECT_EQ(root->mLeft->mColour, Node::kRed);
    EXPECT_EQ(root->mRight->mKey, 3u);
    EXPECT_EQ(root->mRight->mColour, Node::kRed);
}

TEST(RBTree, EmptyTree)
{
    Tree tree;
    // An empty tree reports nullptr and not its internal nil node, so callers never have to know
    // about the latter.
    EXPECT_EQ(tree.Begin(), nullptr);
    EXPECT_TRUE(tree.begin() == tree.end());
    EXPECT_EQ(tree.Find(7), nullptr);
    EXPECT_FALSE(tree.Erase(7));
    tree.Clear();
    EXPECT_EQ(tree.GetCount(), 0);
    CheckTree(tree);
}

TEST(RBTree, EqualKeysFollowInInsertionOrder)
{
    Tree tree;
    tree.Insert(5, 1);
    tree.Insert(5, 2);
    EXPECT_EQ(tree.GetCount(), 2);
    EXPECT_EQ(Contents(tree), (std::vector<std::pair<uint32_t, int>>{{5, 1}, {5, 2}}));

    // Many duplicates mixed with other keys: each key's values stay in insertion order,
    // also after rotations, and lookups and erases take the oldest first.
    Tree mixed;
    // The seed is fixed and the output of std::mt19937 is laid down by the standard, so each run
    // builds the same tree.
    std::mt19937 rng(7);
    std::map<uint32_t, std::vector<int>> expected;
    for (int i = 0; i < 2000; ++i) {
        const uint32_t key = rng() % 50;
        mixed.Insert(key, i);
        expected[key].push_back(i);
    }
    CheckTree(mixed);
    std::vector<std::pair<uint32_t, int>> want;
    for (const auto& [key, values] : expected)
        for (int v : values)
            want.emplace_back(key, v);
    EXPECT_EQ(Contents(mixed), want);
    ASSERT_NE(mixed.Find(10), nullptr);
    EXPECT_EQ(mixed.Find(10)->mValue, expected[10].front());
    ASSERT_TRUE(mixed.Erase(10));
    // The oldest value went with the erase, so the second one inserted is now the first found.
    EXPECT_EQ(mixed.Find(10)->mValue, expected[10][1]);
    CheckTree(mixed);
}

TEST(RBTree, InsertUniqueKeepsTheOldEntry)
{
    Tree tree;
    EXPECT_TRUE(tree.InsertUnique(9, 1));
    EXPECT_FALSE(tree.InsertUnique(9, 2));
    EXPECT_EQ(tree.GetCount(), 1);
    ASSERT_NE(tree.Find(9), nullptr);
    EXPECT_EQ(tree.Find(9)->mValue, 1);
}

TEST(RBTree, RandomInsertsAndErasesKeepTheInvariants)
{
    Tree tree;
    // A multimap also places a new equal key after the existing ones, so its iteration order can
    // be compared directly with the tree's.
    std::multimap<uint32_t, int> model;
    std::mt19937 rng(12345);
    for (int step = 0; step < 20000; ++step) {
        // Small key range: many duplicates and many erases of present keys.
        const uint32_t key = rng() % 1500;
        // About two steps in three insert, so the tree grows over the run while erases keep
        // hitting present keys.
        if (rng() % 3 != 0) {
            tree.Insert(key, step);
            model.emplace(key, step);
        } else {
            const auto found = model.find(key);
            const bool present = found != model.end();
            ASSERT_EQ(tree.Erase(key), present);
            if (present)
                model.erase(found);
        }
        if (step % 997 == 0) {
            CheckTree(tree);
            // A failed ASSERT inside CheckTree returns only from there. Without this the loop
            // would go on with a broken tree.
            if (HasFatalFailure())
                return;
        }
    }
    CheckTree(tree);
    std::vector<std::pair<uint32_t, int>> want(model.begin(), model.end());
    EXPECT_EQ(Contents(tree), want);

    // Drain completely, checking the shape as it shrinks.
    while (!model.empty()) {
        // The pick is by position among the entries, so a key with many duplicates is drawn more
        // often. Both sides then erase one entry of that key.
        const auto it = std::next(model.begin(), long(rng() % model.size()));
        ASSERT_TRUE(tree.Erase(it->first));
        model.erase(model.find(it->first));
        // The remainder is also 0 at size 0, so the emptied tree is checked too.
        if (model.size() % 101 == 0) {
            CheckTree(tree);
        }
    }
    EXPECT_EQ(tree.GetCount(), 0);
    EXPECT_EQ(tree.GetRoot(), nullptr);
    CheckTree(tree);
}

TEST(RBTree, SortedAndReverseInsertsStayBalanced)
{
    for (bool ascending : {true, false}) {
        Tree tree;
        for (uint32_t i = 0; i < 4096; ++i)
            tree.Insert(ascending ? i : 0xFFFFFFFFu - i, int(i));
        CheckTree(tree);
        // A red-black tree of n nodes is at most 2 log2(n + 1) deep.
        int depth = 0;
        for (const Node* n = tree.Begin(); n != nullptr; n = tree.Next(n)) {
            int d = 0;
            // The walk up stops at the header, so the root has depth 1.
            for (const Node* up = n; up != tree.GetHeader(); up = up->mParent)
                ++d;
            depth = std::max(depth, d);
        }
        // For 4096 nodes the bound is 2 log2(4097), just over 24, so 26 leaves a little slack. An
        // unbalanced tree would be 4096 deep.
        EXPECT_LE(depth, 26) << (ascending ? "ascending" : "descending");
    }
}

TEST(RBTree, ExtremeKeysCompareUnsigned)
{
    Tree tree;
    // Compared as signed numbers, 0x80000000 and 0xFFFFFFFF would be negative and sort before 0.
    for (uint32_t key : {0x80000000u, 0u, 0xFFFFFFFFu, 1u, 0x7FFFFFFFu})
        tree.Insert(key, 0);
    std::vector<uint32_t> keys;
    for (const Node& node : tree)
        keys.push_back(node.mKey);
    EXPECT_EQ(keys, (std::vector<uint32_t>{0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}));
}

TEST(RBTree, CopiesAreDeepAndClearEmpties)
{
    RBTree<uint32_t, std::string> tree;
    // 101 is prime, so i * 7 % 101 gives 100 different keys. Key 14 comes from i = 2, hence the
    // value "2" checked below.
    for (uint32_t i = 0; i < 100; ++i)
        tree.Insert(i * 7 % 101, std::to_string(i));
    RBTree<uint32_t, std::string> copy(tree);
    EXPECT_EQ(copy.GetCount(), 100);
    ASSERT_TRUE(tree.Erase(0));
    EXPECT_NE(copy.Find(0), nullptr);
    RBTree<uint32_t, std::string> assigned;
    // An entry present before the assignment shows that assigning replaces the contents and does
    // not merge them.
    assigned.Insert(500, "old");
    assigned = copy;
    EXPECT_EQ(assigned.GetCount(), 100);
    EXPECT_EQ(assigned.Find(500), nullptr);
    ASSERT_NE(assigned.Find(14), nullptr);
    EXPECT_EQ(assigned.Find(14)->mValue, "2");
    assigned.Clear();
    EXPECT_EQ(assigned.GetCount(), 0);
    EXPECT_EQ(assigned.Begin(), nullptr);
    assigned.Insert(3, "again");
    EXPECT_EQ(assigned.GetCount(), 1);
}

TEST(RBTree, EraseDestroysTheNodeNotThePointedValue)
{
    // The value points to a local variable, which the tree does not own; deleting through the
    // pointer would be an error.
    int target = 42;
    RBTree<uint32_t, int*> tree;
    tree.Insert(1, &target);
    EXPECT_TRUE(tree.Erase(1));
    EXPECT_EQ(target, 42);
    EXPECT_EQ(tree.Find(1), nullptr);
}

// Entries that come and go (the contacts a force sees) reuse the erased nodes: once the tree has
// held as many at once, erasing and inserting again takes nothing from the heap, and the tree
// answers as a fresh one would.
TEST(RBTree, ErasedNodesAreReusedWithoutAllocating)
{
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    RBTree<uint32_t, uint32_t> tree;
    // The 64 nodes are made before counting starts. Each round then erases 32 and inserts 32,
    // twice, so no more than 64 are ever live.
    for (uint32_t key = 0; key < 64; ++key)
        tree.Insert(key, key * 10);
    {
        const AllocationCount allocations;
        for (int round = 0; round < 3; ++round) {
            for (uint32_t key = 0; key < 64; key += 2)
                EXPECT_TRUE(tree.Erase(key));
            for (uint32_t key = 0; key < 64; key += 2)
                tree.Insert(key + 1000, key);
            for (uint32_t key = 0; key < 64; key += 2)
                EXPECT_TRUE(tree.Erase(key + 1000));
            for (uint32_t key = 0; key < 64; key += 2)
                tree.Insert(key, key * 10);
        }
        EXPECT_EQ(allocations.Count(), 0);
    }
    ASSERT_EQ(tree.GetCount(), 64);
    uint32_t expected = 0;
    for (const auto& node : tree) {
        EXPECT_EQ(node.GetKey(), expected);
        EXPECT_EQ(node.GetValue(), expected * 10);
        ++expected;
    }
}

// Room made ahead counts the entries and the erased nodes kept: reserving again makes nothing,
// and the tree then takes that many entries without the heap.
TEST(RBTree, ReservedRoomTakesEntriesWithoutAllocating)
{
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    struct Case {
        uint32_t entries;
        uint32_t erased;
        int room;
    };
    // In the third case 5 entries are live and 5 erased nodes are kept, so 40 more make up the
    // room of 50. In the last case the 30 kept nodes already exceed the room of 20.
    for (const Case& c : {Case{0, 0, 50}, Case{10, 0, 50}, Case{10, 5, 50}, Case{30, 30, 20}}) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries, " << c.erased << " erased, room " << c.room);
        Tree tree;
        for (uint32_t key = 0; key < c.entries; ++key)
            tree.Insert(key, int(key));
        for (uint32_t key = 0; key < c.erased; ++key)
            tree.Erase(key);
        tree.Reserve(c.room);
        {
            const AllocationCount allocations;
            tree.Reserve(c.room);
            // New keys start at 1000, clear of those inserted above, and the loop stops once the
            // count equals the room reserved.
            for (uint32_t key = 1000; tree.GetCount() < c.room; ++key)
                tree.Insert(key, int(key));
            EXPECT_EQ(allocations.Count(), 0);
        }
        CheckTree(tree);
        EXPECT_EQ(tree.GetCount(), std::max(c.room, int(c.entries - c.erased)));
    }
}

} // namespace
