// Which missions of the missions folder the lists a player chooses from offer.
#pragma once

#include <cctype>
#include <string>

namespace screens {

// The benchmark's battles are named after it: the word "bench" in a world or description file's
// name, alone or between underscores (bench.KAZ, bench_25.IDX, valley_bench.KAZ). The benchmark
// and the tests load them by name; the options' map list and the host's mission list leave them
// out.
inline bool IsBenchMission(const char* fileName)
{
    if (fileName == nullptr)
        return false;
    std::string name(fileName);
    const size_t folder = name.find_last_of("/\\");
    if (folder != std::string::npos)
        name.erase(0, folder + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // The words of the name, between underscores.
    for (size_t start = 0; start <= name.size();) {
        size_t end = name.find('_', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "bench") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace screens
