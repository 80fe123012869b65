// Kept object storage: for each size, in 16-byte steps, the blocks are cut from chunks taken from
// the heap, each chunk as large as all the blocks of that size made before it, and the free blocks
// are kept on a list.
#include "objects/ObjectStorage.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <mutex>
#include <new>
#include <vector>

#include "core/PoolAllocator.h"

namespace objectstorage {

namespace {

constexpr std::size_t kStep = 16;
// Objects of up to this size are kept: every game class is far smaller.
constexpr std::size_t kLargestKept = 64 * 1024;
constexpr std::size_t kSizes = kLargestKept / kStep;
#if defined(__SANITIZE_ADDRESS__)
// Under the address checker a poisoned gap follows each block of a chunk, so that an overrun into
// the next block is caught as it would be on the heap.
constexpr std::size_t kGap = kStep;
#else
constexpr std::size_t kGap = 0;
#endif

std::size_t Rounded(std::size_t size)
{
    return (size + kStep - 1) / kStep * kStep;
}

// Blocks of one size cut from one piece of the heap.
struct Chunk {
    char* base;
    std::size_t count;
};

// The chunks and the free blocks of each size, never destroyed: an object in a static may be
// deleted at exit. The lists are outside the blocks, which are poisoned under the address checker;
// the leak checker finds the chunks through them.
struct Kept {
    std::mutex mutex;
    std::vector<void*> blocks[kSizes];
    std::vector<Chunk> chunks[kSizes];
    // The blocks of each size in its chunks, live or free.
    std::size_t made[kSizes] = {};
    // What the classes keep outside the blocks, given back with them.
    void (*releases[8])() noexcept = {};
    std::size_t releaseCount = 0;
};

Kept& TheKept()
{
    static Kept* kept = new Kept();
    return *kept;
}

// The first chunk of a size holds at least this many bytes of blocks.
constexpr std::size_t kFirstChunkBytes = 4096;
// Chunks of a size before its list of chunks grows: blocks enough for any battle.
constexpr std::size_t kUsualChunks = 24;

// A new chunk of the size's blocks, onto its free list: as many blocks as were made before it
// (at first one, or as many small ones as fill kFirstChunkBytes), so that the heap is taken once
// each time the number of blocks doubles. The free list can then hold every block made, and giving
// a block back never takes the heap.
bool AddChunk(Kept& kept, std::size_t index, std::size_t rounded)
{
    const std::size_t count = std::max({kept.made[index], kFirstChunkBytes / rounded, std::size_t(1)});
    const std::size_t stride = rounded + kGap;
    auto* base = static_cast<char*>(::operator new(stride* count, std::nothrow));
    if (base == nullptr)
        return false;
    std::vector<void*>& blocks = kept.blocks[index];
    std::vector<Chunk>& chunks = kept.chunks[index];
    try {
        blocks.reserve(kept.made[index] + count);
        if (chunks.empty())
            chunks.reserve(kUsualChunks);
        chunks.push_back(Chunk{base, count});
    } catch (const std::bad_alloc&) {
        ::operator delete(base);
        return false;
    }
    kept.made[index] += count;
    QUENDRIL_POOL_POISON(base, stride * count);
    // The chunk's first block is handed out first.
    for (std::size_t i = count; i-- > 0;)
        blocks.push_back(base + i * stride);
    return true;
}

} // namespace

void* Take(std::size_t size) noexcept
{
    const std::size_t rounded = Rounded(size == 0 ? 1 : size);
    if (rounded > kLargestKept)
        return ::operator new(rounded, std::nothrow);
    Kept& kept = TheKept();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    const std::size_t index = rounded / kStep - 1;
    std::vector<void*>& blocks = kept.blocks[index];
    if (blocks.empty() && !AddChunk(kept, index, rounded))
        return nullptr;
    void* block = blocks.back();
    blocks.pop_back();
    // A kept block is poisoned under the address checker, so that a use after delete is caught as
    // it would be on the heap.
    QUENDRIL_POOL_UNPOISON(block, rounded);
    return block;
}

void Give(void* p, std::size_t size) noexcept
{
    if (p == nullptr)
        return;
    const std::size_t rounded = Rounded(size == 0 ? 1 : size);
    if (rounded > kLargestKept) {
        ::operator delete(p);
        return;
    }
    Kept& kept = TheKept();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    // Within the capacity reserved for every block of the size: only a block that storage of
    // another size made could fail, and it is then left where it is.
    try {
        kept.blocks[rounded / kStep - 1].push_back(p);
    } catch (const std::bad_alloc&) {
        return;
    }
    QUENDRIL_POOL_POISON(p, rounded);
}

void AlsoReleaseKept(void (*release)() noexcept) noexcept
{
    Kept& kept = TheKept();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    const auto end = kept.releases + kept.releaseCount;
    if (release != nullptr && std::find(kept.releases, end, release) == end &&
        kept.releaseCount < std::size(kept.releases))
        kept.releases[kept.releaseCount++] = release;
}

void ReleaseKept() noexcept
{
    Kept& kept = TheKept();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    for (std::size_t i = 0; i < kept.releaseCount; ++i)
        kept.releases[i]();
    const std::less<> before;
    for (std::size_t index = 0; index < kSizes; ++index) {
        std::vector<void*>& blocks = kept.blocks[index];
        std::vector<Chunk>& chunks = kept.chunks[index];
        if (chunks.empty())
            continue;
        const std::size_t stride = (index + 1) * kStep + kGap;
        // A chunk all of whose blocks are free goes back to the heap; one with a block still in
        // use stays, with its free blocks.
        std::sort(blocks.begin(), blocks.end(), before);
        for (auto chunk = chunks.begin(); chunk != chunks.end();) {
            const auto first = std::lower_bound(blocks.begin(), blocks.end(), chunk->base, before);
            const auto last = std::lower_bound(first, blocks.end(), chunk->base + chunk->count * stride, before);
            if (std::size_t(last - first) != chunk->count) {
                ++chunk;
                continue;
            }
            blocks.erase(first, last);
            QUENDRIL_POOL_UNPOISON(chunk->base, chunk->count * stride);
            ::operator delete(chunk->base);
            kept.made[index] -= chunk->count;
            chunk = chunks.erase(chunk);
        }
        if (chunks.empty()) {
            std::vector<void*>().swap(blocks);
            std::vector<Chunk>().swap(chunks);
        }
    }
}

} // namespace objectstorage
