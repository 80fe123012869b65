// make_demo_data <data folder> <output folder> [--silent]: writes the demo data set.
// --silent runs no other program: every sound is a short silent wave instead of the work of
// espeak-ng and sox, and there is no intro movie.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/DemoData.h"

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--silent") != 0)) {
        std::fprintf(stderr, "usage: make_demo_data <data folder> <output folder> [--silent]\n");
        return 2;
    }
    demodata::Options options;
    options.sourceFolder = argv[1];
    options.outFolder = argv[2];
    options.runPrograms = argc != 4;
    const auto start = std::chrono::steady_clock::now();
    demodata::Report report;
    std::string error;
    if (!demodata::Make(options, report, error)) {
        std::fprintf(stderr, "make_demo_data: %s\n", error.c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("make_demo_data: %zu files (%d sounds synthesised) in %.1f s\n", report.files.size(),
                report.synthesised, seconds);
    return 0;
}
