// Builds a world file (".KAZ") from its text source: WorldFileWriter source.txt out.KAZ [scripts.txt]
// With a third file, its script text is assembled into the script layers.
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/ScriptAssembler.h"
#include "tools/WorldFileWriter.h"

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: WorldFileWriter source.txt out.KAZ [scripts.txt]\n";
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
    if (argc == 4) {
        std::ifstream scripts(argv[3]);
        std::ostringstream scriptText;
        scriptText << scripts.rdbuf();
        if (!scripts || !scriptassembler::Assemble(scriptText.str(), contents.mScriptLayer, error)) {
            std::cerr << argv[3] << ": " << (scripts ? error : std::string("cannot open")) << '\n';
            return 1;
        }
    }
    if (!WorldFileWriter::WriteFile(argv[2], WorldFileWriter::Write(contents))) {
        std::cerr << "cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
