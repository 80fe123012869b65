// Builds a world file (".KAZ") from its text source: WorldFileWriter source.txt out.KAZ [scripts.txt]
// With a third file, or the source's "script" line, its script text is assembled into the script layers.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/EscapedText.h"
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
        std::cerr << "cannot open " << platform::Escaped(argv[1]) << '\n';
        return 1;
    }
    std::ostringstream text;
    text << source.rdbuf();
    WorldFileContents contents;
    std::string error;
    const auto readBeside = [&](const std::string& name, std::string& included) {
        std::ifstream file(std::filesystem::path(argv[1]).parent_path() / name);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        included = bytes.str();
        return bool(file);
    };
    std::string expanded;
    if (!WorldFileWriter::ExpandIncludes(text.str(), readBeside, expanded, error) ||
        !WorldFileWriter::ParseSource(expanded, contents, error)) {
        std::cerr << platform::Escaped(argv[1]) << ": " << platform::Escaped(error) << '\n';
        return 1;
    }
    // Without a third file, the source's own script line (a file beside the source's folder).
    std::string scriptPath = argc == 4 ? std::string(argv[3]) : std::string();
    if (argc == 3 && !contents.mScriptSource.empty())
        scriptPath = (std::filesystem::path(argv[1]).parent_path() / contents.mScriptSource).string();
    if (!scriptPath.empty()) {
        const char* scriptName = scriptPath.c_str();
        std::ifstream scripts(scriptName);
        std::ostringstream scriptText;
        scriptText << scripts.rdbuf();
        if (!scripts || !scriptassembler::Assemble(scriptText.str(), contents.mScriptLayer, error)) {
            std::cerr << platform::Escaped(scriptName) << ": "
                      << (scripts ? platform::Escaped(error) : std::string("cannot open")) << '\n';
            return 1;
        }
    }
    if (!WorldFileWriter::WriteFile(argv[2], WorldFileWriter::Write(contents))) {
        std::cerr << "cannot write " << platform::Escaped(argv[2]) << '\n';
        return 1;
    }
    return 0;
}
