// The demo data set: reads the manifest of data/ and calls every writer, writing the folder the
// game runs in. Outputs go only below the output folder; programs (speech and sound synthesis)
// are started with an argument vector.
#pragma once

#include <string>
#include <vector>

namespace demodata {

struct Options {
    std::string sourceFolder; // data/
    std::string outFolder;    // build/data/
    // Speech and effects from espeak-ng and sox, the intro movie from ffmpeg. Without them (or
    // when they are missing) every sound is a short silent wave of the same format, so that every
    // name still resolves, and there is no intro movie (the shell then opens at once).
    bool runPrograms = true;
};

// What the reader of a written file is.
enum class FileKind {
    Bmp,
    Tga,
    ImageCache,
    Font,
    StringTable,
    LanguageList,
    ScreenQuotes,
    ResourceList,
    ResourceFile,
    Kit,
    MaterialFile,
    CommanderList,
    CommanderProfile,
    ScenarioList,
    BriefFile,
    Terrain,
    World,
    Mission,
    Wave,
    Text,
    Movie,
};
const char* KindName(FileKind kind);

struct WrittenFile {
    FileKind kind;
    std::string path; // relative to the output folder, '/' separated
};

// A name one written file gives for another, as the game will look it up.
struct Reference {
    std::string from;                    // the file that holds the name
    std::string name;                    // the name as written
    bool dataTreeName;                   // checked as a data-tree path (else as a bare file name)
    std::vector<std::string> candidates; // where the game looks, relative to the output folder
};

struct Report {
    std::vector<WrittenFile> files;
    std::vector<Reference> references;
    int synthesised = 0; // sounds made by the synthesisers
};

// The manifest is <sourceFolder>/manifest.txt. False with a message naming the manifest line.
bool Make(const Options& options, Report& report, std::string& error);

// A 22050 Hz, 16-bit, mono PCM wave of silence.
std::vector<unsigned char> SilentWave(int samples);

// The picture search folders of the display, relative to the base folder, in search order.
const std::vector<std::string>& PictureFolders();

} // namespace demodata
