// make_demo_data <data folder> <output folder> [--silent] [--list <file>]: writes the demo data set.
// --silent runs no other program: every sound is a short silent wave instead of the work of
// espeak-ng and sox, and there is no intro movie. --list writes the files of the set to <file>, one
// a line: the kind name, a tab, the path relative to the output folder.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/EscapedText.h"
#include "tools/DemoData.h"

int main(int argc, char** argv)
{
    demodata::Options options;
    std::string list;
    bool usage = argc < 3;
    for (int i = 3; i < argc && !usage; ++i) {
        if (std::strcmp(argv[i], "--silent") == 0)
            options.runPrograms = false;
        else if (std::strcmp(argv[i], "--list") == 0 && i + 1 < argc && list.empty())
            list = argv[++i];
        else
            usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: make_demo_data <data folder> <output folder> [--silent] [--list <file>]\n");
        return 2;
    }
    options.sourceFolder = argv[1];
    options.outFolder = argv[2];
    const auto start = std::chrono::steady_clock::now();
    demodata::Report report;
    std::string error;
    if (!demodata::Make(options, report, error)) {
        std::fprintf(stderr, "make_demo_data: %s\n", platform::Escaped(error).c_str());
        return 1;
    }
    if (!list.empty()) {
        std::ofstream out(list, std::ios::binary | std::ios::trunc);
        for (const demodata::WrittenFile& file : report.files)
            out << demodata::KindName(file.kind) << '\t' << file.path << '\n';
        out.close();
        if (!out) {
            std::fprintf(stderr, "make_demo_data: cannot write the list %s\n", platform::Escaped(list).c_str());
            return 1;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("make_demo_data: %zu files (%d sounds synthesised) in %.1f s\n", report.files.size(),
                report.synthesised, seconds);
    return 0;
}
