// Counts the heap allocations this thread makes while a counter lives, through the sanitizer's
// allocation hooks: the test programs are built with them. Available() is false in a build
// without them, and a test then skips.
#pragma once

#include <cstddef>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*)) __attribute__((weak));

class AllocationCount {
public:
    AllocationCount()
    {
        Install();
        Made() = 0;
        Counting() = true;
    }
    ~AllocationCount() { Counting() = false; }
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    static bool Available() { return __sanitizer_install_malloc_and_free_hooks != nullptr; }
    long Count() const { return Made(); }

private:
    static long& Made()
    {
        static thread_local long made = 0;
        return made;
    }
    static bool& Counting()
    {
        static thread_local bool counting = false;
        return counting;
    }
    static void OnAllocate(const volatile void*, size_t)
    {
        if (Counting())
            ++Made();
    }
    static void OnFree(const volatile void*) {}
    static void Install()
    {
        // The hooks cannot be taken out again: installed once for the program.
        static const bool installed =
            Available() && __sanitizer_install_malloc_and_free_hooks(&OnAllocate, &OnFree) != 0;
        (void)installed;
    }
};
