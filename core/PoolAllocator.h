// An allocator for node containers (std::map, std::set, std::list) whose entries come and go all
// the time: single nodes are cut from blocks of kBlockNodes and kept for reuse once freed, so
// such a container takes the heap once per block rather than once per entry. Arrays go to the
// heap as usual.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QUENDRIL_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QUENDRIL_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QUENDRIL_POOL_POISON(p, n) ((void)(p), (void)(n))
#define QUENDRIL_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace poolalloc {

// The blocks taken from the heap so far by the pools of every size.
inline std::atomic<size_t> gBlocksTaken{0};

// The free nodes of one size and alignment, shared by every container of it. It is never
// destroyed: a container that lives in a static object may free its nodes at exit.
template <size_t kSize, size_t kAlign>
class NodePool {
public:
    static constexpr size_t kBlockNodes = 64;

    static NodePool& Get()
    {
        static NodePool* pool = new NodePool();
        return *pool;
    }

    void* Take()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        if (mFree == nullptr && !Grow())
            throw std::bad_alloc();
        FreeNode* node = mFree;
        // A free node is poisoned under the address checker, so that a use after free is caught
        // as it would be on the heap.
        QUENDRIL_POOL_UNPOISON(node, kStride);
        mFree = node->next;
        return node;
    }

    void Give(void* p) noexcept
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        auto* node = static_cast<FreeNode*>(p);
        node->next = mFree;
        mFree = node;
        QUENDRIL_POOL_POISON(node, kStride);
    }

private:
    struct FreeNode {
        FreeNode* next;
    };
    static constexpr size_t kAlignment = kAlign > alignof(FreeNode) ? kAlign : alignof(FreeNode);
    static constexpr size_t kStride =
        (((kSize > sizeof(FreeNode) ? kSize : sizeof(FreeNode)) + kAlignment - 1) / kAlignment) * kAlignment;

    bool Grow()
    {
        auto* block = static_cast<std::byte*>(::operator new(kStride* kBlockNodes, std::align_val_t(kAlignment)));
        mBlocks.push_back(block);
        gBlocksTaken.fetch_add(1, std::memory_order_relaxed);
        for (size_t i = kBlockNodes; i-- > 0;) {
            auto* node = reinterpret_cast<FreeNode*>(block + i * kStride);
            node->next = mFree;
            mFree = node;
        }
        QUENDRIL_POOL_POISON(block, kStride * kBlockNodes);
        return true;
    }

    std::mutex mMutex;
    FreeNode* mFree = nullptr;
    std::vector<std::byte*> mBlocks; // kept reachable: the pool owns them for the process's life
};

} // namespace poolalloc

template <typename T>
class PoolAllocator {
public:
    using value_type = T;

    PoolAllocator() noexcept = default;
    template <typename U>
    PoolAllocator(const PoolAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t n)
    {
        if (n == 1)
            return static_cast<T*>(poolalloc::NodePool<sizeof(T), alignof(T)>::Get().Take());
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (n == 1)
            poolalloc::NodePool<sizeof(T), alignof(T)>::Get().Give(p);
        else
            std::allocator<T>().deallocate(p, n);
    }

    template <typename U>
    bool operator==(const PoolAllocator<U>&) const noexcept
    {
        return true;
    }
};
