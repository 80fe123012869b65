// Builds a world file (".KAZ") from its text source: WorldFileWriter source.txt out.KAZ
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/WorldFileWriter.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: WorldFileWriter source.txt out.KAZ\n";
        return 2;
    }
    std::ifstream source(argv[1]);
    if (!source) {
        std::cerr << "cannot open " << argv[1] << '\n';
        return 1;
    }
    std::ostringstream text;
    text << source.rdbuf();
    WorldFileContents contents;
    std::string error;
    if (!WorldFileWriter::ParseSource(text.str(), contents, error)) {
        std::cerr << argv[1] << ": " << error << '\n';
        return 1;
    }
    if (!WorldFileWriter::WriteFile(argv[2], WorldFileWriter::Write(contents))) {
        std::cerr << "cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
