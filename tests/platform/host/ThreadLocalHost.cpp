// Loads ThreadLocalLibrary and makes the main thread's block of its thread-local storage start 16
// bytes into a page of the heap, where the OpenGL driver's compiler may find its own by chance: the
// leak check at exit must then end cleanly.
//   ThreadLocalHost <library>
// Exits 0 when the block sits there, 2 when it could not be put there, 1 when the library is
// missing; the leak check's failure at exit shows in the exit status and the output.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kOffset = 16;
constexpr int kMostBlocks = 1 << 16;
// The blocks laid down before the thread-local one: out of the heap, so that keeping them takes
// none of the same size, and reachable until they are freed.
void* gBlocks[kMostBlocks];

std::uintptr_t Address(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

} // namespace

int main(int argc, char** argv)
{
    void* library = argc > 1 ? dlopen(argv[1], RTLD_NOW) : nullptr;
    auto* block = library != nullptr ? reinterpret_cast<long* (*)()>(dlsym(library, "ThreadLocalBlock")) : nullptr;
    if (block == nullptr) {
        std::fprintf(stderr, "no ThreadLocalBlock in %s\n", argc > 1 ? argv[1] : "(no library named)");
        return 1;
    }
    // Blocks of the size of the thread-local one come one after the other at a fixed step: lay
    // them down until the next one starts at the offset, and let the loader take that one.
    const std::size_t size = 3 * sizeof(long);
    int count = 0;
    gBlocks[count++] = std::malloc(size);
    gBlocks[count++] = std::malloc(size);
    const std::uintptr_t step = Address(gBlocks[1]) - Address(gBlocks[0]);
    while (count < kMostBlocks && (Address(gBlocks[count - 1]) + step) % kPage != kOffset)
        gBlocks[count++] = std::malloc(size);
    long* mine = block();
    for (int i = 0; i < count; ++i)
        std::free(gBlocks[i]);
    if (Address(mine) % kPage != kOffset) {
        std::fprintf(stderr, "the thread-local block is at %p, not %zu bytes into a page\n", static_cast<void*>(mine),
                     static_cast<std::size_t>(kOffset));
        return 2;
    }
    std::printf("the thread-local block is at %p\n", static_cast<void*>(mine));
    return 0;
}
