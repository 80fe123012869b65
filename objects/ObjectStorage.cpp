// Kept object storage: a list of free blocks for each size, in 16-byte steps.
#include "objects/ObjectStorage.h"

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

std::size_t Rounded(std::size_t size)
{
    return (size + kStep - 1) / kStep * kStep;
}

// The kept blocks of each size, never destroyed: an object in a static may be deleted at exit.
// The lists are outside the blocks, which are poisoned under the address checker; the leak
// checker finds the blocks through them.
struct Kept {
    std::mutex mutex;
    std::vector<void*> blocks[kSizes];
};

Kept& TheKept()
{
    static Kept* kept = new Kept();
    return *kept;
}

} // namespace

void* Take(std::size_t size) noexcept
{
    const std::size_t rounded = Rounded(size == 0 ? 1 : size);
    if (rounded <= kLargestKept) {
        Kept& kept = TheKept();
        const std::lock_guard<std::mutex> lock(kept.mutex);
        std::vector<void*>& blocks = kept.blocks[rounded / kStep - 1];
        if (!blocks.empty()) {
            void* block = blocks.back();
            blocks.pop_back();
            // A kept block is poisoned under the address checker, so that a use after delete is
            // caught as it would be on the heap.
            QUENDRIL_POOL_UNPOISON(block, rounded);
            return block;
        }
    }
    return ::operator new(rounded, std::nothrow);
}

void Give(void* p, std::size_t size) noexcept
{
    if (p == nullptr)
        return;
    const std::size_t rounded = Rounded(size == 0 ? 1 : size);
    if (rounded <= kLargestKept) {
        Kept& kept = TheKept();
        const std::lock_guard<std::mutex> lock(kept.mutex);
        std::vector<void*>& blocks = kept.blocks[rounded / kStep - 1];
        try {
            // The list grows only when more objects of the size have lived at once than before.
            blocks.push_back(p);
            QUENDRIL_POOL_POISON(p, rounded);
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    ::operator delete(p);
}

void ReleaseKept() noexcept
{
    Kept& kept = TheKept();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    for (std::size_t i = 0; i < kSizes; ++i) {
        for (void* block : kept.blocks[i]) {
            QUENDRIL_POOL_UNPOISON(block, (i + 1) * kStep);
            ::operator delete(block);
        }
        std::vector<void*>().swap(kept.blocks[i]);
    }
}

} // namespace objectstorage
