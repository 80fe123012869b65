// ScriptAssembler: assembles the text form of mission scripts into script layer bytes.
//   ScriptAssembler <in.txt> <out>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/EscapedText.h"
#include "tools/ScriptAssembler.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ScriptAssembler <in.txt> <out>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "ScriptAssembler: cannot read %s\n", platform::Escaped(argv[1]).c_str());
        return 1;
    }
    // The text is taken byte for byte, line endings included, because the stream is binary. The
    // extra parentheses keep the line from declaring a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string bytes;
    std::string error;
    // Assembly finishes before the output is opened, since opening truncates it; a script with an
    // error leaves the earlier output untouched.
    if (!scriptassembler::Assemble(text, bytes, error)) {
        std::fprintf(stderr, "ScriptAssembler: %s: %s\n", platform::Escaped(argv[1]).c_str(),
                     platform::Escaped(error).c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // One test covers both a failed open and a failed write, as a stream that did not open also
    // fails the write.
    if (!out) {
        std::fprintf(stderr, "ScriptAssembler: cannot write %s\n", platform::Escaped(argv[2]).c_str());
        return 1;
    }
    return 0;
}
