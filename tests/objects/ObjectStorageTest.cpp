// The storage of game objects: blocks cut from chunks that double, kept for reuse, and handed back
// at a mission's end only where no object still lives. The sizes are far from any game class's, so
// that the blocks of the game's objects made by other tests do not mix in.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "objects/ObjectStorage.h"
#include "tests/support/AllocationCount.h"

namespace {

// A battle's rounds and effects reach new highs of objects alive at once: the heap is taken only
// as their number doubles, and once they are deleted, neither keeping their storage nor making
// them again takes it.
TEST(ObjectStorageTest, NewHighsOfLiveObjectsTakeTheHeapOnlyAsTheirNumberDoubles)
{
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    constexpr std::size_t kSize = 47000;
    constexpr int kObjects = 64;
    std::vector<void*> live;
    live.reserve(kObjects);
    long taken = 0;
    for (int i = 0; i < kObjects; ++i) {
        const AllocationCount allocations;
        live.push_back(objectstorage::Take(kSize));
        taken += allocations.Count();
        ASSERT_NE(live.back(), nullptr);
        std::memset(live.back(), i, kSize);
    }
    // Seven chunks (1, 1, 2, 4, 8, 16 and 32 blocks), with their lists.
    EXPECT_LE(taken, 3 * 7);
    for (int round = 0; round < 2; ++round) {
        {
            const AllocationCount allocations;
            for (void* block : live)
                objectstorage::Give(block, kSize);
            EXPECT_EQ(allocations.Count(), 0) << "round " << round;
        }
        const AllocationCount allocations;
        for (void*& block : live)
            block = objectstorage::Take(kSize);
        EXPECT_EQ(allocations.Count(), 0) << "round " << round;
    }
    for (void* block : live)
        objectstorage::Give(block, kSize);
    objectstorage::ReleaseKept();
}

// The chunk of an object still alive at a mission's end stays, with its free blocks; the others go
// back to the heap. (Under the address checker a use of a chunk handed back is caught.)
TEST(ObjectStorageTest, TheEndOfAMissionKeepsTheChunksOfObjectsStillAlive)
{
    constexpr std::size_t kSize = 46000;
    // Chunks of 1, 1 and 2 blocks: the third object's chunk has a free block beside it.
    void* first = objectstorage::Take(kSize);
    void* second = objectstorage::Take(kSize);
    void* alive = objectstorage::Take(kSize);
    ASSERT_TRUE(first != nullptr && second != nullptr && alive != nullptr);
    std::memset(alive, 7, kSize);
    objectstorage::Give(first, kSize);
    objectstorage::Give(second, kSize);
    objectstorage::ReleaseKept();
    EXPECT_EQ(static_cast<unsigned char*>(alive)[kSize - 1], 7);
    void* beside = objectstorage::Take(kSize);
    ASSERT_NE(beside, nullptr);
    std::memset(beside, 8, kSize);
    EXPECT_EQ(static_cast<unsigned char*>(alive)[0], 7);
    objectstorage::Give(beside, kSize);
    objectstorage::Give(alive, kSize);
    objectstorage::ReleaseKept();
    // Taken again after all went back: new storage, whole.
    void* again = objectstorage::Take(kSize);
    ASSERT_NE(again, nullptr);
    std::memset(again, 9, kSize);
    objectstorage::Give(again, kSize);
    objectstorage::ReleaseKept();
}

} // namespace
