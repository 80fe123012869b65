// Node containers on the pool: the same contents as on the heap, and entries that come and go
// take no further blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "core/PoolAllocator.h"
#include "core/Random.h"

namespace {

using PooledMap = std::map<uint32_t, float, std::less<uint32_t>, PoolAllocator<std::pair<const uint32_t, float>>>;

TEST(PoolAllocator, EntriesThatComeAndGoTakeNoFurtherBlocks)
{
    LaggedFibonacciRandom random(7);
    PooledMap pooled;
    std::map<uint32_t, float> plain;
    for (uint32_t key = 0; key < 200; ++key) {
        pooled[key] = float(key);
        plain[key] = float(key);
    }
    const size_t blocks = poolalloc::gBlocksTaken.load();
    std::vector<uint32_t> gone;
    for (int round = 0; round < 50; ++round) {
        // About half the entries go, and as many new ones come.
        gone.clear();
        for (const auto& [key, value] : plain)
            if (random.RangeInt(0, 1) == 0)
                gone.push_back(key);
        for (uint32_t key : gone) {
            pooled.erase(key);
            plain.erase(key);
        }
        while (plain.size() < 200) {
            const uint32_t key = uint32_t(random.RangeInt(0, 100000));
            pooled.emplace(key, float(round));
            plain.emplace(key, float(round));
        }
        ASSERT_TRUE(std::equal(pooled.begin(), pooled.end(), plain.begin(), plain.end())) << round;
    }
    EXPECT_EQ(poolalloc::gBlocksTaken.load(), blocks);
    // A copy and a move keep the entries; the emptied map takes new ones.
    PooledMap copy = pooled;
    PooledMap moved = std::move(pooled);
    EXPECT_TRUE(copy == moved);
    pooled = {{1, 2.0f}, {3, 4.0f}};
    EXPECT_EQ(pooled.size(), 2u);
    // Arrays are taken from the heap as usual.
    std::vector<float, PoolAllocator<float>> array(1000, 1.0f);
    EXPECT_EQ(array[999], 1.0f);
}

} // namespace
