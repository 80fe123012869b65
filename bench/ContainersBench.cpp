// The ordered map against std::map, and DynamicArray against std::vector.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "core/DynamicArray.h"
#include "core/RBTree.h"

namespace {

// Times the same work on two pairs of containers, so each benchmark of this project's containers
// has a standard one to be read against. This function seeds its generator with the count itself,
// so both sides of a pair get identical keys in an identical order, run after run. The map
// benchmarks take those keys; the array ones append the loop index. Find, iterate and read fill
// their container before the timed loop, while insert and append build a fresh one in each
// iteration and so also time its destruction.
std::vector<uint32_t> Keys(int count)
{
    std::mt19937 rng{uint32_t(count)};
    std::vector<uint32_t> keys(static_cast<size_t>(count));
    for (uint32_t& key : keys)
        key = rng();
    return keys;
}

void BM_RBTreeInsert(benchmark::State& state)
{
    const std::vector<uint32_t> keys = Keys(int(state.range(0)));
    for (auto _ : state) {
        // A new tree in each iteration, since inserting into a filled one would time a growing
        // tree. Its destruction at the end of the loop body falls inside the timing too, as it
        // does for the multimap below.
        RBTree<uint32_t, int> tree;
        for (uint32_t key : keys)
            tree.Insert(key, 1);
        benchmark::DoNotOptimize(tree.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdMapInsert(benchmark::State& state)
{
    const std::vector<uint32_t> keys = Keys(int(state.range(0)));
    for (auto _ : state) {
        // A multimap keeps equal keys where a std::map would drop the second. Among 100,000 random
        // 32-bit keys about one equal pair is to be expected, so with a std::map the size could
        // fall just short of the item count reported below.
        std::multimap<uint32_t, int> map;
        for (uint32_t key : keys)
            map.emplace(key, 1);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RBTreeFind(benchmark::State& state)
{
    const std::vector<uint32_t> keys = Keys(int(state.range(0)));
    RBTree<uint32_t, int> tree;
    for (uint32_t key : keys)
        tree.Insert(key, 1);
    for (auto _ : state) {
        // The keys looked up are the ones inserted, in insertion order, so these are hits at
        // scattered places; the cost of a miss isn't measured.
        for (uint32_t key : keys)
            benchmark::DoNotOptimize(tree.Find(key));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdMapFind(benchmark::State& state)
{
    const std::vector<uint32_t> keys = Keys(int(state.range(0)));
    std::multimap<uint32_t, int> map;
    for (uint32_t key : keys)
        map.emplace(key, 1);
    for (auto _ : state) {
        for (uint32_t key : keys)
            benchmark::DoNotOptimize(map.find(key));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RBTreeIterate(benchmark::State& state)
{
    RBTree<uint32_t, int> tree;
    // The range-for keeps the temporary vector alive until its loop ends, so it needs no name. It
    // is gone before the timed loop starts.
    for (uint32_t key : Keys(int(state.range(0))))
        tree.Insert(key, 1);
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& node : tree)
            sum += node.mValue;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdMapIterate(benchmark::State& state)
{
    std::multimap<uint32_t, int> map;
    for (uint32_t key : Keys(int(state.range(0))))
        map.emplace(key, 1);
    for (auto _ : state) {
        int64_t sum = 0;
        // Summing the values makes the walk read each entry, and handing the sum to DoNotOptimize
        // stops the compiler from dropping the loop. Each value is 1, so the sum comes to the
        // number of entries.
        for (const auto& entry : map)
            sum += entry.second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Arguments: element count, growth step.
void BM_DynamicArrayAppend(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        // The array is built inside the loop so that each iteration pays for all the growth from
        // empty again.
        DynamicArray<int> array(int(state.range(1)));
        for (int i = 0; i < count; ++i)
            array.Append(i);
        benchmark::DoNotOptimize(array.GetData());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The vector grown by the same fixed step (reserve when full), to compare like with like.
void BM_VectorAppendFixedStep(benchmark::State& state)
{
    const int count = int(state.range(0));
    const size_t step = size_t(state.range(1));
    for (auto _ : state) {
        std::vector<int> vector;
        // Capacity starts at 1 and then rises by the step. If reserve gives just what it's asked
        // for, a step of 1024 goes 1, 1025, 2049 and so on, and 10,000 elements take ten more
        // reserves, ending at 10,241. A step of 1 takes 9,999 and moves about 50 million elements
        // on the way.
        vector.reserve(1);
        for (int i = 0; i < count; ++i) {
            if (vector.size() == vector.capacity())
                vector.reserve(vector.capacity() + step);
            vector.push_back(i);
        }
        benchmark::DoNotOptimize(vector.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_VectorAppend(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        // No reserve here: this is the library's own growth policy, the yardstick for both
        // fixed-step runs.
        std::vector<int> vector;
        for (int i = 0; i < count; ++i)
            vector.push_back(i);
        benchmark::DoNotOptimize(vector.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_DynamicArrayRead(benchmark::State& state)
{
    const int count = int(state.range(0));
    // The step only affects the filling, which happens before the timing starts; the timed loop
    // just indexes.
    DynamicArray<int> array(int(state.range(1)));
    for (int i = 0; i < count; ++i)
        array.Append(i);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < count; ++i)
            sum += array[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_VectorRead(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<int> vector;
    for (int i = 0; i < count; ++i)
        vector.push_back(i);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < count; ++i)
            sum += vector[size_t(i)];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

// Both halves of a pair run with the same arguments, so their rows compare directly. Change them
// together.
BENCHMARK(BM_RBTreeInsert)->Arg(10000)->Arg(100000);
BENCHMARK(BM_StdMapInsert)->Arg(10000)->Arg(100000);
BENCHMARK(BM_RBTreeFind)->Arg(10000)->Arg(100000);
BENCHMARK(BM_StdMapFind)->Arg(10000)->Arg(100000);
BENCHMARK(BM_RBTreeIterate)->Arg(10000)->Arg(100000);
BENCHMARK(BM_StdMapIterate)->Arg(10000)->Arg(100000);
// A step of 1 reallocates on every append, so those runs stay small.
BENCHMARK(BM_DynamicArrayAppend)->Args({10000, 1})->Args({10000, 1024})->Args({100000, 1024});
BENCHMARK(BM_VectorAppendFixedStep)->Args({10000, 1})->Args({10000, 1024})->Args({100000, 1024});
BENCHMARK(BM_VectorAppend)->Arg(10000)->Arg(100000);
BENCHMARK(BM_DynamicArrayRead)->Args({10000, 1})->Args({10000, 1024})->Args({100000, 1024});
BENCHMARK(BM_VectorRead)->Arg(10000)->Arg(100000);
