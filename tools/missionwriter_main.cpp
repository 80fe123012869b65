// MissionFileWriter out.IDX world.KAZ stamp terrain [forces [cut]]: writes a mission description file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/EscapedText.h"
#include "tools/MissionFileWriter.h"

namespace {

// True only if the whole text is a number no larger than limit, the limit itself included. The
// value is overwritten even on failure.
bool Number(const char* text, unsigned long limit, unsigned long& value)
{
    char* end = nullptr;
    value = std::strtoul(text, &end, 10);
    return end != text && *end == '\0' && value <= limit;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5 || argc > 7) {
        std::fprintf(stderr, "usage: MissionFileWriter out.IDX world.KAZ stamp terrain [forces [cut]]\n");
        return 2;
    }
    MissionFileSpec spec;
    spec.mWorldFile = argv[2];
    spec.mTerrainFile = argv[4];
    // The optional arguments start from the spec's own force count and the full file size, so
    // leaving them out writes an uncut file.
    unsigned long stamp = 0, forces = spec.mForceCount, cut = missionfile::kFileSize;
    // The argc tests come first in each pair, so an absent argument is never read and its default
    // stays.
    if (!Number(argv[3], 0xffffffffUL, stamp) || (argc > 5 && !Number(argv[5], 0xffffffffUL, forces)) ||
        (argc > 6 && !Number(argv[6], missionfile::kFileSize, cut))) {
        std::fprintf(stderr, "MissionFileWriter: bad number\n");
        return 2;
    }
    spec.mTimeStamp = uint32_t(stamp);
    spec.mForceCount = uint32_t(forces);
    if (!missionfile::Write(argv[1], spec, size_t(cut))) {
        std::fprintf(stderr, "MissionFileWriter: cannot write %s\n", platform::Escaped(argv[1]).c_str());
        return 1;
    }
    return 0;
}
