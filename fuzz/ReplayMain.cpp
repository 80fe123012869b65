// Replays every file of a corpus folder through a fuzz harness, so that inputs that once
// broke a decoder are checked in every normal build.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/ReplayHarnesses.h"

// Finds the harness named by the first argument and runs it in this one process on each regular
// file under the folder, subfolders included. Wrong arguments, an unknown name or a missing folder
// end with 2. The harness's return value is not looked at, so a broken input shows only by
// stopping the process before the final count is printed.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <harness> <corpus folder>\n", argv[0]);
        return 2;
    }
    const ReplayHarness* harness = nullptr;
    for (size_t i = 0; i < kReplayHarnessCount; ++i) {
        if (std::strcmp(kReplayHarnesses[i].name, argv[1]) == 0)
            harness = &kReplayHarnesses[i];
    }
    if (harness == nullptr) {
        std::fprintf(stderr, "no harness %s\n", argv[1]);
        return 2;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(argv[2], ec)) {
        std::fprintf(stderr, "no corpus folder %s\n", argv[2]);
        return 2;
    }
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[2])) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration. An empty
        // file gives size 0, and data() may then be null.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        harness->run(bytes.data(), bytes.size());
        ++count;
    }
    std::printf("replayed %d inputs\n", count);
    return 0;
}
