// The demo data set's driver.
#include "tools/DemoData.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "core/FileName.h"
#include "platform/Process.h"
#include "tools/FontBitmapWriter.h"
#include "tools/HuffmanPacker.h"
#include "tools/ImageWriter.h"
#include "tools/KitWriter.h"
#include "tools/MapImageWriter.h"
#include "tools/MissionFileWriter.h"
#include "tools/ModelRecipe.h"
#include "tools/QuadrantFileWriter.h"
#include "tools/ScriptAssembler.h"
#include "tools/SourceLines.h"
#include "tools/TextFileWriter.h"
#include "tools/VehiclePicture.h"
#include "tools/WorldFileWriter.h"

namespace fs = std::filesystem;

namespace demodata {

namespace {

// Builds a game data tree from a text manifest: Make starts a Maker, whose Run looks up the first
// word of each manifest line and hands the split words to the matching handler. Handlers read
// sources below one folder, write results below another, and record in the report what was written
// and which names refer to which files. Kits, terrain heights and world stamps stay in memory for
// later lines, so a line must follow those it draws on. Synthesised waves are queued and run after
// the last line. The first failure ends the run with its manifest line number.
constexpr int kSampleRate = 22050;
constexpr int kMaxMapQuadrants = 8;
constexpr size_t kMaxSourceBytes = 1 << 20;
// This counts a line without its newline; a carriage return before the newline counts as a
// character.
constexpr size_t kMaxScreenLine = 511;
constexpr size_t kMaxScreenLines = 15000;

using Words = std::vector<std::string>;

std::string Lower(std::string text)
{
    // tolower is undefined for negative values, and a plain char may be negative, hence the detour
    // through unsigned char.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A relative path below a folder: no absolute path, no "..", no backslash (the manifest uses '/').
bool IsInsidePath(const std::string& path)
{
    // The colon is refused too, which keeps drive letters out. An empty path would name the base
    // folder itself.
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos || path.find(':') != std::string::npos)
        return false;
    // Whole components are compared, so "a..b/c" passes while "a/../b" and "a/./b" are refused.
    // Callers with a path that climbs must normalise it first, as World does for its includes.
    for (const fs::path& part : fs::path(path)) {
        if (part == ".." || part == ".")
            return false;
    }
    return true;
}

// A whole decimal word from low to high.
bool ParseNumber(const std::string& word, long long low, long long high, long long& value)
{
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(word.c_str(), &end, 10);
    // The end pointer catches the empty word (nothing read) and trailing text: "12x" stops at the
    // x and is refused. The value is written even when the result is false, so callers must not
    // use it then.
    return errno == 0 && end != word.c_str() && *end == '\0' && value >= low && value <= high;
}

void PutU16(std::vector<unsigned char>& out, uint32_t value)
{
    // Low byte first, whatever the host's byte order: 0x1234 becomes 0x34, 0x12.
    out.push_back(uint8_t(value & 0xFF));
    out.push_back(uint8_t((value >> 8) & 0xFF));
}

void PutU32(std::vector<unsigned char>& out, uint32_t value)
{
    // The low half goes out before the high half, so 0x12345678 is stored as 78 56 34 12.
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

// The state of one run over a manifest. A handler returns false after Fail has stored its message,
// and Run adds the line number to it. The maps below are filled by the model, terrain and world
// lines and read by later ones; they are keyed by names as the manifest gives them or in lower
// case, so writer and reader must form the key alike.
class Maker {
public:
    Maker(const Options& options, Report& report) : mOptions(options), mReport(report) {}

    bool Run(std::string& error);

private:
    using Command = bool (Maker::*)(const Words& words);

    // Returns false so that a handler can write "return Fail(...)". A later call replaces the
    // message of an earlier one.
    bool Fail(const std::string& message)
    {
        mError = message;
        return false;
    }
    fs::path Out(const std::string& relative) const { return fs::path(mOptions.outFolder) / relative; }
    fs::path Source(const std::string& relative) const { return fs::path(mOptions.sourceFolder) / relative; }
    bool ReadSource(const std::string& relative, std::string& text);
    bool WriteBytes(FileKind kind, const std::string& relative, const void* data, size_t size);
    bool WriteText(FileKind kind, const std::string& relative, const std::string& text)
    {
        return WriteBytes(kind, relative, text.data(), text.size());
    }
    // Records the reference without looking at the disk, so a line may name a file that a later
    // line writes. The candidates are paths below the output folder where the name may be found.
    void Refer(const std::string& from, const std::string& name, bool dataTree, std::vector<std::string> candidates)
    {
        mReport.references.push_back(Reference{from, name, dataTree, std::move(candidates)});
    }
    // Every picture folder of the display, for an image base name with either extension.
    std::vector<std::string> PictureCandidates(const std::string& name) const;

    bool Folder(const Words& w);
    bool PictureFile(const Words& w);
    bool Sprite(const Words& w);
    bool Cache(const Words& w);
    bool Fonts(const Words& w);
    bool Strings(const Words& w);
    bool Languages(const Words& w);
    bool Quotes(const Words& w);
    bool ResourceList(const Words& w);
    bool ScreenText(const Words& w);
    bool Model(const Words& w);
    bool VehiclePicture(const Words& w);
    bool Resource(const Words& w);
    bool Materials(const Words& w);
    bool Commanders(const Words& w);
    bool Campaign(const Words& w);
    bool Terrain(const Words& w);
    bool World(const Words& w);
    bool Mission(const Words& w);
    bool MapImage(const Words& w);
    bool Speech(const Words& w);
    bool Sound(const Words& w);
    bool Movie(const Words& w);
    bool WaveFromPrograms(const std::string& relative, const std::vector<Words>& programs, const std::string& scratch);
    // Runs the synthesisers of every wave asked for, several at once, and puts silence where one
    // could not make its wave.
    bool RunWavePrograms();

    // A wave whose programs run after the manifest is read: most of the set's writing time is
    // the start-up of the synthesisers, which need not wait for each other.
    struct WaveJob {
        // The output path as the manifest gives it, relative to the output folder.
        std::string relative;
        // Run in order, each one only if those before it succeeded, since a later program may read
        // what an earlier one wrote.
        std::vector<Words> programs;
        // An intermediate file, with its full path, deleted after the programs whether they
        // succeeded or not.
        std::string scratch;
        // Set by the one worker that takes the job and read after the workers are joined, so it
        // needs no lock.
        bool made = false;
    };
    // Holds at most one job for an output path; two workers would otherwise write the same file at
    // once.
    std::vector<WaveJob> mWaveJobs;

    // Both references belong to the caller of Make and must outlive this object.
    const Options& mOptions;
    Report& mReport;
    std::string mError;
    // Decided once at the start of Run, before the first handler: either the waves of the run are
    // queued for the synthesisers, or they are written as silence straight away.
    bool mSynthesise = false;
    // World files written so far and their stamps: a mission's stamp must match its world's.
    std::map<std::string, uint32_t> mWorldStamps;
    // What a map picture is drawn from: each quadrant file's heights by its base name, and each
    // world file's terrain, size and map objects by its file name.
    struct WorldMap {
        // The lower-case stem of the terrain file, which is the key into mTerrainHeights. The stem
        // has no extension, so a ".tgz" terrain is found by a world that names the ".tgf".
        std::string terrain;
        // The world's width in world units, 16 for each step of its grid.
        float extent = 0.0f;
        std::vector<MapFeature> features;
    };
    // Filled by Terrain with the same clamped bytes that go into the quadrant file.
    std::map<std::string, mapimage::Heights> mTerrainHeights;
    // Keyed by the lower-case file name without its folder. Worlds of the same name in two folders
    // share an entry, and the later one replaces the earlier.
    std::map<std::string, WorldMap> mWorldMaps;
    // The intact kit of every model line so far, by its kit name: what vehicle pictures draw.
    std::map<std::string, kitwriter::Kit> mKits;
    // The first language's folder below text/, where screens find their string tables.
    std::string mLanguage = "English";
};

bool Maker::ReadSource(const std::string& relative, std::string& text)
{
    // The check is made here so that each handler that reads a source gets it, including names
    // that come from inside source files.
    if (!IsInsidePath(relative))
        return Fail("source path refused: " + relative);
    std::ifstream in(Source(relative), std::ios::binary);
    if (!in)
        return Fail("cannot open source " + relative);
    // One byte more than the limit is asked for, which shows an oversized file without asking for
    // its size: 1048576 bytes pass, and a file that yields 1048577 is refused.
    text.assign(kMaxSourceBytes + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // A short read sets the stream's fail state at the end of the file; that is the normal case
    // here, so the count decides and not the stream's state.
    text.resize(size_t(in.gcount()));
    if (text.size() > kMaxSourceBytes)
        return Fail("source too large: " + relative);
    return true;
}

bool Maker::WriteBytes(FileKind kind, const std::string& relative, const void* data, size_t size)
{
    if (!IsInsidePath(relative))
        return Fail("output path refused: " + relative);
    const fs::path path = Out(relative);
    std::error_code code;
    // An error here is not looked at because opening the file below then fails, and that is
    // reported.
    fs::create_directories(path.parent_path(), code);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    // Closing flushes the buffer, so a full disk shows up in the check that follows. Testing
    // before the close could miss it.
    out.close();
    if (!out)
        return Fail("cannot write " + relative);
    // Listed after the write has succeeded, so the report names no file that failed here.
    mReport.files.push_back(WrittenFile{kind, relative});
    return true;
}

std::vector<std::string> Maker::PictureCandidates(const std::string& name) const
{
    std::vector<std::string> candidates;
    // A dot anywhere in the name counts as an extension. With the eleven picture folders,
    // "tank.bmp" gives 11 candidates and "tank" gives 22, a .bmp and a .tga for each folder.
    const bool hasExtension = name.find('.') != std::string::npos;
    for (const std::string& folder : PictureFolders()) {
        if (hasExtension) {
            candidates.push_back(folder + "/" + name);
            continue;
        }
        candidates.push_back(folder + "/" + name + ".bmp");
        candidates.push_back(folder + "/" + name + ".tga");
    }
    return candidates;
}

// A quadrant file is found plain or packed beside the name.
std::vector<std::string> TerrainCandidates(const std::string& name)
{
    // For "hills.tgz" this gives the name itself, then hills.tgf and hills.tgz. The repeated entry
    // does no harm in a list of places to look.
    const std::string stem = fs::path(name).stem().string();
    return {"terrain/" + name, "terrain/" + stem + ".tgf", "terrain/" + stem + ".tgz"};
}

// folder <path>
bool Maker::Folder(const Words& w)
{
    if (w.size() != 2 || !IsInsidePath(w[1]))
        return Fail("folder <path>");
    std::error_code code;
    fs::create_directories(Out(w[1]), code);
    // Making a folder that is already there leaves the code clear, so a repeated line succeeds.
    return !code || Fail("cannot make " + w[1]);
}

// picture <out .bmp|.tga> <kind> <width> <height> <seed> <r> <g> <b> [rle] [frames <columns> <rows>]
// [peak <alpha>]
bool Maker::PictureFile(const Words& w)
{
    const char* const usage = "picture <out> <kind> <width> <height> <seed> <r> <g> <b> [rle] [frames <columns> "
                              "<rows>] [peak <alpha>]";
    imagewriter::PictureKind kind;
    if (w.size() < 9 || !imagewriter::ParsePictureKind(w[2], kind))
        return Fail(usage);
    // In manifest order: width, height, seed, red, green, blue, taken from words 3 to 8.
    int numbers[6];
    for (int i = 0; i < 6; ++i) {
        // The seed's upper limit is the largest int, because the six values share an int array.
        long long value = 0;
        // Sizes 1 to 1024, a seed, channels 0 to 255.
        const long long low = i < 2 ? 1 : 0, high = i < 2 ? 1024 : i == 2 ? 0x7FFFFFFF : 255;
        if (!ParseNumber(w[size_t(3 + i)], low, high, value))
            return Fail("picture: bad number " + w[size_t(3 + i)]);
        numbers[i] = int(value);
    }
    bool runLength = false;
    imagewriter::PictureOptions options;
    // Optional words may come in any order. One that takes numbers moves the index past them, so
    // "frames 4 1 rle" reads 4 and 1 here and goes on at "rle". A missing or bad number falls
    // through to the usage message.
    for (size_t i = 9; i < w.size(); ++i) {
        long long a = 0, b = 0;
        if (w[i] == "rle") {
            runLength = true;
        } else if (w[i] == "frames" && i + 2 < w.size() && ParseNumber(w[i + 1], 1, 16, a) &&
                   ParseNumber(w[i + 2], 1, 16, b)) {
            options.columns = int(a);
            options.rows = int(b);
            i += 2;
        } else if (w[i] == "peak" && i + 1 < w.size() && ParseNumber(w[i + 1], 0, 255, a)) {
            options.peak = int(a);
            ++i;
        } else {
            return Fail(usage);
        }
    }
    // A frame must be at least one pixel wide and high, so a picture 8 pixels wide can have at
    // most 8 columns.
    if (options.columns > numbers[0] || options.rows > numbers[1])
        return Fail("picture: more frames than pixels in " + w[1]);
    const imagewriter::Picture picture = imagewriter::MakePicture(kind, numbers[0], numbers[1], uint32_t(numbers[2]),
                                                                  numbers[3], numbers[4], numbers[5], options);
    const std::string extension = Lower(fs::path(w[1]).extension().string());
    // This looks at the last part of the path; the folders before it are checked by WriteBytes.
    if (!FileName::IsBareFileName(fs::path(w[1]).filename().string().c_str()))
        return Fail("picture: bad name " + w[1]);
    if (extension == ".bmp") {
        const std::vector<uint8_t> bytes = imagewriter::WriteBmp24(picture);
        // The writers answer with an empty vector when they refuse a picture, and no file is made
        // then.
        return !bytes.empty() ? WriteBytes(FileKind::Bmp, w[1], bytes.data(), bytes.size()) : Fail("picture refused");
    }
    if (extension == ".tga") {
        const std::vector<uint8_t> bytes = imagewriter::WriteTga32(picture, runLength);
        return !bytes.empty() ? WriteBytes(FileKind::Tga, w[1], bytes.data(), bytes.size()) : Fail("picture refused");
    }
    return Fail("picture: a .bmp or .tga name, not " + w[1]);
}

// sprite <out .bmp or .tga> <source> <name> [size <width> <height>] [states]: a picture drawn as
// text in a source file (imagewriter::ReadSprite), shrunk or stretched to the size when one is
// given, and made a button's strip of its four states (imagewriter::ButtonStates) with "states"; a
// TGA keeps the colours' alpha.
bool Maker::Sprite(const Words& w)
{
    const char* const usage = "sprite <out .bmp or .tga> <source> <name> [size <width> <height>] [states]";
    // The extension is taken only once there are enough words, because w[1] may not exist before
    // that.
    const std::string extension = w.size() >= 4 ? Lower(fs::path(w[1]).extension().string()) : std::string();
    if (w.size() < 4 || (extension != ".bmp" && extension != ".tga") ||
        !FileName::IsBareFileName(fs::path(w[1]).filename().string().c_str()))
        return Fail(usage);
    long long width = 0, height = 0;
    bool sized = false, states = false;
    for (size_t i = 4; i < w.size(); ++i) {
        // A second "size" or "states" fails its condition and ends in the usage message, so no
        // option silently replaces an earlier one.
        if (w[i] == "size" && !sized && i + 2 < w.size() && ParseNumber(w[i + 1], 1, 1024, width) &&
            ParseNumber(w[i + 2], 1, 1024, height)) {
            sized = true;
            i += 2;
        } else if (w[i] == "states" && !states) {
            states = true;
        } else {
            return Fail(usage);
        }
    }
    std::string source, error;
    if (!ReadSource(w[2], source))
        return false;
    imagewriter::Picture picture;
    if (!imagewriter::ReadSprite(source, w[3], picture, error))
        return Fail(w[2] + ": " + error);
    // Scaling comes before the button states, so the size on the line is that of one face and not
    // of the whole strip.
    if (sized)
        picture = imagewriter::ScalePicture(picture, int(width), int(height));
    if (states)
        picture = imagewriter::ButtonStates(picture);
    const bool tga = extension == ".tga";
    // A sprite's TGA is written without run lengths; the picture command has the "rle" word for
    // that.
    const std::vector<uint8_t> bytes = tga ? imagewriter::WriteTga32(picture, false) : imagewriter::WriteBmp24(picture);
    return !bytes.empty() ? WriteBytes(tga ? FileKind::Tga : FileKind::Bmp, w[1], bytes.data(), bytes.size())
                          : Fail("sprite refused");
}

// cache <cache folder> <image> [palette]: the image cache file, written by the image cache itself.
bool Maker::Cache(const Words& w)
{
    if (w.size() < 3 || w.size() > 4 || !IsInsidePath(w[1]) || !IsInsidePath(w[2]))
        return Fail("cache <folder> <image> [palette]");
    std::error_code code;
    fs::create_directories(Out(w[1]), code);
    // The image is read from the output folder, not from the sources, so the line that writes it
    // must come before this one.
    const std::string written = imagewriter::WriteCacheFile(Out(w[2]).string(), Out(w[1]).string(), w.size() == 4);
    if (written.empty())
        return Fail("cache: cannot convert " + w[2]);
    // The image cache chooses the file name, so the report takes it from the path that came back.
    mReport.files.push_back(WrittenFile{FileKind::ImageCache, w[1] + "/" + fs::path(written).filename().string()});
    return true;
}

// fonts <folder>
bool Maker::Fonts(const Words& w)
{
    if (w.size() != 2)
        return Fail("fonts <folder>");
    const std::string faces = fontwriter::FindFaceFolder();
    if (faces.empty())
        return Fail("fonts: the Liberation faces are not installed (fonts-liberation)");
    // One bitmap for each entry of the font table. The first face that cannot be drawn ends the
    // command, and the strips written before it stay on disk.
    for (const fontwriter::FontBitmap& font : fontwriter::FontTable()) {
        imagewriter::Picture strip;
        std::string error;
        if (!fontwriter::DrawStrip(faces + "/" + font.face, font.cellWidth, font.cellHeight, strip, error))
            return Fail("fonts: " + error);
        const std::vector<uint8_t> bytes = imagewriter::WriteBmp24(strip);
        if (!WriteBytes(FileKind::Font, w[1] + "/" + font.file, bytes.data(), bytes.size()))
            return false;
    }
    return true;
}

// Lines of "<key> <text...>" (first word, then the rest of the line), or split at the separator
// when one is given. Without one, a line "<key> | <text>" gives a key with blanks.
bool SplitPairs(const std::string& text, textwriter::Pairs& pairs, const char* separator)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Empty lines and comments are dropped before the split, since a line without a separator
        // is an error.
        if (line.empty() || line[0] == '#')
            continue;
        // The choice is made per line. "Main menu | Start" has the bar with its blanks and gives
        // the key "Main menu"; "title Start here" has none and is cut at its first blank, giving
        // "title" and "Start here".
        const char* cut = separator != nullptr ? separator : line.find(" | ") != std::string::npos ? " | " : nullptr;
        size_t split = cut != nullptr ? line.find(cut) : line.find_first_of(" \t");
        if (split == std::string::npos)
            return false;
        std::string key = line.substr(0, split);
        // The whole separator is skipped, or the single blank. Further blanks fall to the trim.
        std::string value = line.substr(split + (cut != nullptr ? std::strlen(cut) : 1));
        auto trim = [](std::string& s) {
            // On a text of blanks both searches return npos: the first erase then removes
            // everything, and npos + 1 wraps to 0 in the second, which is valid on the empty
            // string.
            s.erase(0, s.find_first_not_of(" \t"));
            s.erase(s.find_last_not_of(" \t") + 1);
        };
        trim(key);
        trim(value);
        // Repeated keys are kept in order; it is left to the table writers to accept or refuse
        // them.
        pairs.emplace_back(key, value);
    }
    return true;
}

// strings <out> <source>
bool Maker::Strings(const Words& w)
{
    std::string text, out, error;
    textwriter::Pairs pairs;
    if (w.size() != 3)
        return Fail("strings <out> <source>");
    if (!ReadSource(w[2], text))
        return false;
    if (!SplitPairs(text, pairs, nullptr))
        return Fail("strings: a line without text in " + w[2]);
    if (!textwriter::WriteStringTable(pairs, out, error))
        return Fail("strings " + w[2] + ": " + error);
    return WriteText(FileKind::StringTable, w[1], out);
}

// languages <out> <name>...
bool Maker::Languages(const Words& w)
{
    std::string out, error;
    // The size is tested first, because the range from word 2 would be invalid on a shorter line.
    if (w.size() < 3 || !textwriter::WriteLanguageList(Words(w.begin() + 2, w.end()), out, error))
        return Fail("languages <out> <name>...: " + error);
    const std::string folder = fs::path(w[1]).parent_path().string();
    for (size_t i = 2; i < w.size(); ++i)
        Refer(w[1], w[i], false, {folder + "/" + w[i]});
    // Text lines after this one look for their string tables below the first language. A languages
    // line placed after them would leave their references on the default folder.
    mLanguage = w[2];
    return WriteText(FileKind::LanguageList, w[1], out);
}

// quotes <out> <source>: lines "quote | attribution"
bool Maker::Quotes(const Words& w)
{
    std::string text, out, error;
    textwriter::Pairs pairs;
    if (w.size() != 3)
        return Fail("quotes <out> <source>");
    if (!ReadSource(w[2], text))
        return false;
    // The bar is passed as the separator, so a quote is cut at its first bar and may contain
    // blanks and tabs.
    if (!SplitPairs(text, pairs, "|") || !textwriter::WriteScreenQuotes(pairs, out, error))
        return Fail("quotes " + w[2] + ": " + error);
    return WriteText(FileKind::ScreenQuotes, w[1], out);
}

// resourcelist <out> <name>...: the screen description files, in the out file's folder.
bool Maker::ResourceList(const Words& w)
{
    std::string out, error;
    if (w.size() < 3 || !textwriter::WriteResourceList(Words(w.begin() + 2, w.end()), out, error))
        return Fail("resourcelist <out> <name>...: " + error);
    const std::string folder = fs::path(w[1]).parent_path().string();
    // An empty folder adds no slash, so a list at the top of the tree does not refer to names that
    // begin with "/".
    for (size_t i = 2; i < w.size(); ++i)
        Refer(w[1], w[i], false, {(folder.empty() ? "" : folder + "/") + w[i]});
    return WriteText(FileKind::ResourceList, w[1], out);
}

// text <out> <source>: a text file copied as written (screen descriptions, line tables), checked
// against the screen reader's limits, which are the strictest.
bool Maker::ScreenText(const Words& w)
{
    std::string text;
    if (w.size() != 3)
        return Fail("text <out> <source>");
    if (!ReadSource(w[2], text))
        return false;
    // Lines are counted by hand so that the length can be tested as well. "a\nb" counts as two
    // lines and "a\n" as one, since the start then stands at the end of the text.
    size_t lines = 0, start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end - start > kMaxScreenLine)
            return Fail("text " + w[2] + ": a line longer than 511 characters");
        ++lines;
        start = end + 1;
    }
    if (lines > kMaxScreenLines)
        return Fail("text " + w[2] + ": more than 15000 lines");
    // The names a screen description gives: pictures, fonts, string tables and sounds.
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        Words words;
        // This pass only gathers references. Lines with an open quote or a single word are passed
        // over, and the text is written unchanged below.
        if (!SourceLines::SplitWords(line, words) || words.size() < 2)
            continue;
        const std::string& name = words[1];
        if (words[0] == ".set_surface" || words[0] == ".wallpaper")
            Refer(w[1], name, true, PictureCandidates(name));
        else if (words[0] == ".set_font")
            Refer(w[1], name, false, {"text/font/" + name});
        else if (words[0] == "Stringtable")
            Refer(w[1], name, false, {"text/" + mLanguage + "/" + name});
        else if (words[0] == ".set_sound")
            Refer(w[1], name, true, {"Sounds/" + name});
    }
    return WriteText(FileKind::Text, w[1], text);
}

// model <recipe> <kit base name> [levels]: one kit per damage state, Models/<name>.kit,
// Models/<name>_d.kit (damaged) and Models/<name>_x.kit (the wreck); with "levels" the same for
// the lower levels of detail besides, Models/<name>_1.kit, <name>_1_d.kit, ..., <name>_2_x.kit.
bool Maker::Model(const Words& w)
{
    std::string text, error;
    // The kit name may stand in a folder below Models/ (the debris kits the game asks for by path).
    if (w.size() < 3 || w.size() > 4 || (w.size() == 4 && w[3] != "levels") ||
        !FileName::IsDataTreeName(w[2].c_str()) || !IsInsidePath(w[2]))
        return Fail("model <recipe> <kit name> [levels]");
    if (!ReadSource(w[1], text))
        return false;
    using kitwriter::Damage;
    const int levels = w.size() == 4 ? kitwriter::kDetailLevels : 1;
    // The recipe text is parsed afresh for each level and damage state, and a failure at one of
    // them ends the command with the earlier kits already written.
    for (int level = 0; level < levels; ++level)
        for (const Damage damage : {Damage::Intact, Damage::Damaged, Damage::Wreck}) {
            kitwriter::Kit kit;
            if (!kitwriter::ParseModelRecipe(text, damage, kit, error, level))
                return Fail("model " + w[1] + ": " + error);
            // Vehicle pictures draw the undamaged model in full detail, so the other variants are
            // not kept. A later model line with the same kit name replaces the entry.
            if (damage == Damage::Intact && level == 0)
                mKits[w[2]] = kit;
            const std::vector<uint8_t> bytes = kitwriter::Write(kit);
            // The level comes before the damage in the name: level 0 intact has no suffix, level 0
            // wrecked gives "_x", and level 2 damaged gives "_2_d".
            const std::string suffix =
                (level > 0 ? "_" + std::to_string(level) : std::string()) + (damage == Damage::Damaged ? "_d"
                                                                             : damage == Damage::Wreck ? "_x"
                                                                                                       : "");
            if (!WriteBytes(FileKind::Kit, "Models/" + w[2] + suffix + ".kit", bytes.data(), bytes.size()))
                return false;
        }
    return true;
}

// vehiclepicture <out .bmp> <kit> <side|top> <face width> <face height> <frames> <r g b>: the kit's model
// (written by a model line before it) drawn on a background of that colour, one button face a frame.
bool Maker::VehiclePicture(const Words& w)
{
    const char* const usage = "vehiclepicture <out .bmp> <kit> <side|top> <width> <height> <frames> <r> <g> <b>";
    vehiclepicture::Options options;
    if (w.size() != 10 || !vehiclepicture::ParseView(w[3], options.view))
        return Fail(usage);
    if (Lower(fs::path(w[1]).extension().string()) != ".bmp" ||
        !FileName::IsBareFileName(fs::path(w[1]).filename().string().c_str()) || !IsInsidePath(w[1]))
        return Fail("vehiclepicture: bad name " + w[1]);
    // The name must match the model line's kit name exactly, upper and lower case included,
    // because mKits is keyed by the word as written.
    const auto kit = mKits.find(w[2]);
    if (kit == mKits.end())
        return Fail("vehiclepicture: kit " + w[2] + " not written before it");
    long long numbers[6] = {};
    for (size_t i = 0; i < 6; ++i) {
        // The index picks the range: 0 and 1 are the sides of a face, 2 is the frame count from 1,
        // and 3 to 5 are colour channels from 0 to 255.
        const long long low = i < 2 ? vehiclepicture::kMinSide : i == 2 ? 1 : 0;
        const long long high = i < 2 ? vehiclepicture::kMaxSide : i == 2 ? vehiclepicture::kMaxFrames : 255;
        if (!ParseNumber(w[4 + i], low, high, numbers[i]))
            return Fail("vehiclepicture: bad number " + w[4 + i] + " (sizes " +
                        std::to_string(vehiclepicture::kMinSide) + " to " + std::to_string(vehiclepicture::kMaxSide) +
                        ", 1 to " + std::to_string(vehiclepicture::kMaxFrames) + " frames, channels 0 to 255)");
    }
    options.width = int(numbers[0]);
    options.height = int(numbers[1]);
    options.frames = int(numbers[2]);
    options.back = {int(numbers[3]), int(numbers[4]), int(numbers[5])};
    imagewriter::Picture picture;
    std::string error;
    if (!vehiclepicture::Draw(kit->second, options, picture, error))
        return Fail("vehiclepicture " + w[1] + ": " + error);
    const std::vector<uint8_t> bytes = imagewriter::WriteBmp24(picture);
    return !bytes.empty() ? WriteBytes(FileKind::Bmp, w[1], bytes.data(), bytes.size())
                          : Fail("vehiclepicture refused");
}

// resource <base> <source>: <base>-Fall.rsc and <base>-Winter.rsc. Source lines "kit <lod> <damage>
// <file>" form the kit index; every other line is a description line kept as written.
bool Maker::Resource(const Words& w)
{
    std::string text, out, error;
    if (w.size() != 3 || !IsInsidePath(w[1]))
        return Fail("resource <base> <source>");
    if (!ReadSource(w[2], text))
        return false;
    std::vector<std::string> description;
    std::vector<kitwriter::IndexLine> kits;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Description lines are kept as they are, so a carriage return from the source would
        // otherwise reach the output.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream in(line);
        std::string first;
        in >> first;
        // The first word must be exactly "kit". An empty line leaves the word empty and so stays
        // in the description.
        if (first != "kit") {
            description.push_back(line);
            continue;
        }
        kitwriter::IndexLine kit;
        // The file name is read as one word and so cannot contain blanks.
        if (!(in >> kit.lod >> kit.damage >> kit.file))
            return Fail("resource " + w[2] + ": kit <lod> <damage> <file>");
        kits.push_back(kit);
    }
    if (!textwriter::WriteResourceFile(description, kits, out, error))
        return Fail("resource " + w[2] + ": " + error);
    // Both seasons get the same text, and the kit references are recorded for each of the two
    // files because each one names them.
    for (const char* season : {"-Fall.rsc", "-Winter.rsc"}) {
        const std::string name = w[1] + season;
        if (!WriteText(FileKind::ResourceFile, name, out))
            return false;
        for (const kitwriter::IndexLine& kit : kits)
            Refer(name, kit.file, true, {"Models/" + kit.file});
    }
    return true;
}

// materials <out.cxp> <source>: lines "<name> [colorkey r g b] [light r g b] [illuminate f]
// [transparent n] [mipmap n] [textureformat p r g b a] [noflip] [noblow] [animated <time> <frame>...]"
bool Maker::Materials(const Words& w)
{
    std::string text, out, error;
    if (w.size() != 3)
        return Fail("materials <out> <source>");
    if (!ReadSource(w[2], text))
        return false;
    std::vector<textwriter::MaterialEntry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        textwriter::MaterialEntry entry;
        // Reading the name fails on a line of blanks, which is how blank lines are skipped.
        if (!(in >> entry.name) || entry.name[0] == '#')
            continue;
        std::string word;
        bool ok = true;
        // A keyword takes its numbers from the same stream, so what follows them is the next
        // keyword. A missing or malformed number clears ok and the whole entry is refused, as is
        // an unknown word.
        while (ok && in >> word) {
            if (word == "colorkey")
                ok = bool(in >> entry.key[0] >> entry.key[1] >> entry.key[2]), entry.colorKey = true;
            else if (word == "light")
                ok = bool(in >> entry.lightColor[0] >> entry.lightColor[1] >> entry.lightColor[2]), entry.light = true;
            else if (word == "illuminate")
                ok = bool(in >> entry.illuminate);
            else if (word == "transparent")
                ok = bool(in >> entry.transparent) && entry.transparent >= 0;
            else if (word == "mipmap")
                ok = bool(in >> entry.mipMaps);
            else if (word == "textureformat") {
                // Five values are expected, and reading stops at the first one that fails.
                for (int& value : entry.format)
                    ok = ok && bool(in >> value);
                entry.textureFormat = true;
            } else if (word == "noflip")
                entry.noFlip = true;
            else if (word == "noblow")
                entry.noBlow = true;
            else if (word == "animated") {
                ok = bool(in >> entry.frameTime);
                std::string frame;
                // The frames take the rest of the line, so "animated" has to come last: a "noflip"
                // after it would be read as a frame name.
                while (ok && in >> frame)
                    entry.frames.push_back(frame);
                ok = ok && !entry.frames.empty();
            } else
                ok = false;
        }
        if (!ok)
            return Fail("materials " + w[2] + ": bad entry " + entry.name);
        entries.push_back(entry);
    }
    if (!textwriter::WriteMaterialFile(entries, out, error))
        return Fail("materials " + w[2] + ": " + error);
    // References are gathered after the writer has accepted the entries, so a refused file leaves
    // none behind.
    for (const textwriter::MaterialEntry& entry : entries) {
        // An animated material is drawn from its frames alone.
        if (entry.frames.empty())
            Refer(w[1], entry.name, false, PictureCandidates(entry.name));
        for (const std::string& frame : entry.frames)
            Refer(w[1], frame, true, PictureCandidates(frame));
    }
    return WriteText(FileKind::MaterialFile, w[1], out);
}

std::vector<std::string> SplitBars(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    // getline gives no field after a bar that ends the line: "a|b|" yields two fields and "a||b"
    // yields three, the middle one empty. Commanders counts the fields and so refuses a line whose
    // last field is missing altogether.
    while (std::getline(in, field, '|')) {
        field.erase(0, field.find_first_not_of(" \t"));
        field.erase(field.find_last_not_of(" \t\r") + 1);
        fields.push_back(field);
    }
    return fields;
}

// commanders <list out> <profile folder> <source>: lines
// "file | list text | kind r1 r2 r3 flag | name | profile text"
bool Maker::Commanders(const Words& w)
{
    std::string text, out, error;
    if (w.size() != 4 || !IsInsidePath(w[2]))
        return Fail("commanders <list> <profile folder> <source>");
    if (!ReadSource(w[3], text))
        return false;
    std::vector<textwriter::CommanderEntry> commanders;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // A line of blanks is skipped here, because it would otherwise split into one empty field
        // and be refused.
        if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        const std::vector<std::string> f = SplitBars(line);
        textwriter::CommanderEntry c;
        // Without exactly five fields the stream stays empty and f[2] is not touched; the test
        // below then refuses the line.
        std::istringstream numbers(f.size() == 5 ? f[2] : "");
        if (f.size() != 5 || !(numbers >> c.kind >> c.ratings[0] >> c.ratings[1] >> c.ratings[2] >> c.flag))
            return Fail("commanders " + w[3] + ": file | face picture | kind r1 r2 r3 flag | name | profile text");
        c.file = f[0];
        c.listText = f[1];
        c.name = f[3];
        c.profileText = f[4];
        commanders.push_back(c);
    }
    // The list gets all the entries, repeats included. Only the profiles below are written once
    // per file name.
    if (!textwriter::WriteCommanderList(commanders, out, error))
        return Fail("commanders " + w[3] + ": " + error);
    if (!WriteText(FileKind::CommanderList, w[1], out))
        return false;
    // A profile named by several places of the list (no commander) is written once.
    std::set<std::string> written;
    for (const textwriter::CommanderEntry& c : commanders) {
        // insert reports whether the name was new. The first entry with a file name supplies its
        // profile, and later ones add neither a file nor references.
        if (!written.insert(c.file).second)
            continue;
        if (!textwriter::WriteCommanderProfile(c, out, error))
            return Fail("commanders " + w[3] + ": " + error);
        const std::string profile = w[2] + "/" + c.file + ".txt";
        if (!WriteText(FileKind::CommanderProfile, profile, out))
            return false;
        Refer(w[1], c.file, false, {profile});
        // The list's second text is the commander's face picture.
        Refer(w[1], c.listText, true, PictureCandidates(c.listText));
    }
    return true;
}

// campaign <list out> <brief folder> <speech folder> <source>: blocks of lines
//   scenario <brief file> <mission file>
//   title|briefing|setup|placement <text>
//   speech <brief speech> <set-up speech> <placement speech>
bool Maker::Campaign(const Words& w)
{
    std::string text, out, error;
    if (w.size() != 5 || !IsInsidePath(w[2]) || !IsInsidePath(w[3]))
        return Fail("campaign <list> <brief folder> <speech folder> <source>");
    if (!ReadSource(w[4], text))
        return false;
    std::vector<textwriter::ScenarioEntry> scenarios;
    std::istringstream lines(text);
    std::string line;
    // The position of a word here is its index in briefTexts: "title" fills entry 0 and
    // "placement" entry 3. Reordering the words would put texts in the wrong place of the brief.
    static const char* const kBriefWords[] = {"title", "briefing", "setup", "placement"};
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream in(line);
        std::string key;
        if (!(in >> key) || key[0] == '#')
            continue;
        if (key == "scenario") {
            textwriter::ScenarioEntry s;
            if (!(in >> s.briefFile >> s.missionFile))
                return Fail("campaign " + w[4] + ": scenario <brief> <mission>");
            scenarios.push_back(s);
            continue;
        }
        // The lines that follow fill in the last scenario, so there has to be one; back() on an
        // empty vector is undefined.
        if (scenarios.empty())
            return Fail("campaign " + w[4] + ": " + key + " before the first scenario");
        textwriter::ScenarioEntry& s = scenarios.back();
        if (key == "speech") {
            if (!(in >> s.listTexts[0] >> s.listTexts[1] >> s.listTexts[2]))
                return Fail("campaign " + w[4] + ": speech <brief> <set-up> <placement>");
            continue;
        }
        const auto word = std::find(std::begin(kBriefWords), std::end(kBriefWords), key);
        if (word == std::end(kBriefWords))
            return Fail("campaign " + w[4] + ": unknown word " + key);
        std::string rest;
        // The rest of the line is taken whole, so blanks inside the text survive and just those
        // before it are removed. A second line with the same word replaces the first.
        std::getline(in, rest);
        rest.erase(0, rest.find_first_not_of(" \t"));
        s.briefTexts[size_t(word - std::begin(kBriefWords))] = rest;
    }
    // The list is written once the whole source has been read, because a scenario's speech names
    // stand on lines after the one that opens it.
    if (!textwriter::WriteScenarioList(scenarios, out, error))
        return Fail("campaign " + w[4] + ": " + error);
    if (!WriteText(FileKind::ScenarioList, w[1], out))
        return false;
    for (const textwriter::ScenarioEntry& s : scenarios) {
        if (!textwriter::WriteBriefFile(s, out, error))
            return Fail("campaign " + w[4] + ": " + error);
        if (!WriteText(FileKind::BriefFile, w[2] + "/" + s.briefFile, out))
            return false;
        Refer(w[1], s.briefFile, false, {w[2] + "/" + s.briefFile});
        Refer(w[1], s.missionFile, false, {"Scenarios/" + s.missionFile});
        for (int i = 0; i < 3; ++i)
            Refer(w[1], s.listTexts[size_t(i)], false, {w[3] + "/" + s.listTexts[size_t(i)]});
    }
    return true;
}

// terrain <out.tgf or .tgz> <quadrants a side> <seed> <base height byte> <hills> [water level
//         [road <width> <x y>...]... [river <width> <depth> <x y>...]]
// Round hills of seeded places, sizes and heights on a base level; integer arithmetic only. A
// ".tgz" name writes the file packed (the terrain unpacks it when the ".tgf" is not there).
// A road flattens the ground along its line (world units) back to the base level: its width
// wholly, as much again on each side in a slope. A river (one a map) is a channel from the south
// edge (y 0) to the north edge (the map's side) along a line whose y rise: width is the channel
// between its bank tops, its middle two thirds a bed depth units below the water level, its banks
// rising to the base level; the hills beside it sink to the base level over three widths, so that
// it runs in a valley. The land set then holds two regions, the banks, each 8 units back from the
// channel; water patches cover every square with ground under the water level.
bool Maker::Terrain(const Words& w)
{
    // The water level is optional but keeps its position: a road or river needs word 6 to be a
    // number, since the clauses are read from word 7.
    if (w.size() < 6)
        return Fail("terrain <out> <quadrants> <seed> <base> <hills> [water [road|river ...]]");
    long long quadrants = 0, seed = 0, base = 0, hills = 0, water = -1;
    // The height limits differ by a factor of two because a height byte stands for two world
    // units: a base of 200 lies at 400 units, and a water level of 510 matches byte 255.
    if (!ParseNumber(w[2], 3, kMaxMapQuadrants, quadrants) || !ParseNumber(w[3], 0, 0xFFFFFFFF, seed) ||
        !ParseNumber(w[4], 0, 200, base) || !ParseNumber(w[5], 0, 64, hills) ||
        (w.size() >= 7 && !ParseNumber(w[6], 0, 510, water)))
        return Fail("terrain: 3 to 8 quadrants, a seed, base 0 to 200, at most 64 hills, water 0 to 510");
    // A quadrant is 1024 world units on a side and a sample step is 16, so three quadrants give a
    // map of 3072 units.
    const int worldSize = int(quadrants) * 1024;
    // The clauses: a word, its numbers.
    struct Line {
        long long width = 0;
        long long depth = 0;
        std::vector<quadrantwriter::RiverPoint> points;
    };
    std::vector<Line> roads;
    std::optional<Line> river;
    // Each pass takes one clause and leaves the index at the next clause word or at the end. The
    // size is tested before each read because a clause may break off anywhere.
    for (size_t at = 7; at < w.size();) {
        const std::string& word = w[at++];
        if (word != "road" && word != "river")
            return Fail("terrain: road or river, not " + word);
        if (word == "river" && river)
            return Fail("terrain: one river a map");
        Line line;
        if (at >= w.size() || !ParseNumber(w[at++], 16, 1024, line.width) ||
            (word == "river" && (at >= w.size() || !ParseNumber(w[at++], 2, 510, line.depth))))
            return Fail("terrain: " + word + " width 16 to 1024" + (word == "river" ? ", depth 2 to 510" : ""));
        // Stops at the next clause word or when fewer than two words remain. The test after the
        // loop then finds a coordinate left without its partner.
        while (at + 1 < w.size() && w[at] != "road" && w[at] != "river") {
            long long x = 0, y = 0;
            if (!ParseNumber(w[at], 0, worldSize, x) || !ParseNumber(w[at + 1], 0, worldSize, y))
                return Fail("terrain: " + word + " point off the map: " + w[at] + " " + w[at + 1]);
            line.points.push_back({int(x), int(y)});
            at += 2;
        }
        if (at < w.size() && w[at] != "road" && w[at] != "river")
            return Fail("terrain: " + word + " points come in pairs");
        // Two points are the least that make a segment, and the distance loop below relies on
        // having one.
        if (line.points.size() < 2 || line.points.size() > 16)
            return Fail("terrain: " + word + " of 2 to 16 points");
        if (word == "road") {
            roads.push_back(line);
            continue;
        }
        bool rising = line.points.front().y == 0 && line.points.back().y == worldSize;
        // Strictly rising y gives the river a single centre for each row of samples, which the
        // carving below depends on.
        for (size_t i = 1; i < line.points.size(); ++i)
            rising = rising && line.points[i].y > line.points[i - 1].y;
        for (const quadrantwriter::RiverPoint& point : line.points)
            rising = rising && point.x - line.width > 64 && point.x + line.width < worldSize - 64;
        // Twice the base byte is the ground in world units. With water at 60 a base of 30 is
        // refused and 31 accepted, so the land beside the river starts above the water. A depth up
        // to the water level keeps the bed from going below byte 0.
        if (!rising || water < 0 || line.depth > water || base * 2 <= water)
            return Fail("terrain: a river runs from y 0 to y " + std::to_string(worldSize) +
                        " with rising y, clear of the map's sides, under a water level below the base");
        // The river is held back and carved after the roads, wherever it stands on the line, so
        // the channel cuts through a road that crosses it.
        river = line;
    }
    // One sample more than the steps, so that both edges of the map have samples.
    const int side = int(quadrants) * quadrantwriter::kQuadrantSamples + 1;
    // Plain ints, because overlapping hills can add up past 255. Clamping waits until the heights
    // are read for the file, so the slopes are worked out from the full sums.
    std::vector<int> heights(size_t(side) * size_t(side), int(base));
    imagewriter::SeededRandom random{uint32_t(seed)};
    for (int h = 0; h < hills; ++h) {
        // The draws follow one fixed order per hill: centre x, centre y, radius, height. Another
        // order, or an extra draw, would change the terrain that a given seed makes.
        const int cx = random.Below(side), cy = random.Below(side);
        const int radius = 8 + random.Below(side / 4);
        const int top = 10 + random.Below(40);
        // The loops are cut to the grid, so a hill near an edge loses the part that lies outside.
        for (int y = std::max(0, cy - radius); y <= std::min(side - 1, cy + radius); ++y)
            for (int x = std::max(0, cx - radius); x <= std::min(side - 1, cx + radius); ++x) {
                const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (d2 < radius * radius)
                    heights[size_t(y) * size_t(side) + size_t(x)] += top * (radius * radius - d2) / (radius * radius);
            }
    }
    const auto sample = [&](int x, int y) -> int& { return heights[size_t(y) * size_t(side) + size_t(x)]; };
    // Roads: the squared distance of each sample (world units) to the nearest segment.
    for (const Line& road : roads) {
        // A road 100 wide is flat up to 50 units from its line and slopes up to 150, where the old
        // ground takes over.
        const long long half = road.width / 2, outer = half + road.width;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                long long best = -1;
                for (size_t i = 1; i < road.points.size(); ++i) {
                    const long long ax = road.points[i - 1].x, ay = road.points[i - 1].y;
                    const long long dx = road.points[i].x - ax, dy = road.points[i].y - ay;
                    const long long px = x * 16LL - ax, py = y * 16LL - ay;
                    const long long length2 = dx * dx + dy * dy;
                    // The position along the segment stays multiplied by the squared length, which
                    // avoids fractions. The clamp keeps the foot between the two ends. Two equal
                    // points make a length of zero, and the distance is then measured to that
                    // point without a division.
                    long long t = length2 > 0 ? std::clamp(px * dx + py * dy, 0LL, length2) : 0;
                    // The foot of the sample on the segment, to the nearest unit.
                    const long long fx = length2 > 0 ? (dx * t + length2 / 2) / length2 : 0;
                    const long long fy = length2 > 0 ? (dy * t + length2 / 2) / length2 : 0;
                    const long long d2 = (px - fx) * (px - fx) + (py - fy) * (py - fy);
                    // The nearest segment counts, so bends and crossings of one road do not
                    // flatten twice. The start value -1 means that no segment has been measured
                    // yet.
                    best = best < 0 ? d2 : std::min(best, d2);
                }
                if (best < 0 || best >= outer * outer)
                    continue;
                int& h = sample(x, y);
                long long d = 0;
                // A whole-number square root, rounded down, found by counting up. Samples beyond
                // the outer edge have been skipped, so the count stays below the outer distance.
                while ((d + 1) * (d + 1) <= best)
                    ++d;
                // For the road of width 100 above, a sample 100 units away keeps (100 - 50) / 100
                // of its height over the base: a hill 30 above it sinks to 15. Several roads work
                // in turn on what the earlier ones left.
                h = d <= half ? int(base) : int(base + (h - base) * (d - half) / (outer - half));
            }
    }
    quadrantwriter::Options options;
    options.quadrantsPerRow = int32_t(quadrants);
    options.rows = int32_t(quadrants);
    options.waterLevel = float(water);
    const float worldSide = float(worldSize);
    options.air = quadrantwriter::RegionWithHoles(worldSide, 64.0f, {});
    // Without a river the land region is the same as the air region; the river case below replaces
    // it.
    options.land = options.air;
    if (river) {
        // The bed across the middle two thirds, the banks rising from it to the ground outside.
        const int half = int(river->width / 2), bedHalf = half * 2 / 3, valley = int(river->width) * 3;
        // Halved from world units to height bytes: water 60 and depth 20 put the bed at byte 20.
        const int bedByte = int((water - river->depth) / 2);
        for (int y = 0; y < side; ++y) {
            // Found once per row, since it depends on y alone. The distance is taken along x, so
            // the channel keeps its width along each row even where the river runs at a slant.
            const int centre = quadrantwriter::RiverCentreAt(river->points, y * 16);
            for (int x = 0; x < side; ++x) {
                const int d = std::abs(x * 16 - centre);
                int& h = sample(x, y);
                if (d >= half + valley)
                    continue;
                // Hills sink to the base level towards the banks.
                if (d > half) {
                    // Scales the hill by its distance from the bank top. With half 48 and valley
                    // 288, a sample 192 units out keeps 144 / 288, half of its height over the
                    // base.
                    h = int(base) + (h - int(base)) * (d - half) / valley;
                    continue;
                }
                // Inside the channel the old height is replaced outright, roads and hills
                // included. With bed byte 20, base 50, bed 32 and half 48, a distance of 40 gives
                // 20 + 30 * 8 / 16 = 35.
                h = d <= bedHalf ? bedByte : bedByte + (int(base) - bedByte) * (d - bedHalf) / (half - bedHalf);
            }
        }
        options.land = quadrantwriter::BanksOfRiver(worldSize, 64, river->points, half + 8);
    }
    // The grid is captured by value, so the function in the options keeps its own copy and does
    // not depend on this method's local.
    options.heights = [heights, side](int column, int row) {
        // Positions beyond the grid take the nearest edge sample, and heights outside a byte are
        // cut to 0 or 255.
        const int x = std::clamp(column, 0, side - 1), y = std::clamp(row, 0, side - 1);
        return uint8_t(std::clamp(heights[size_t(y) * size_t(side) + size_t(x)], 0, 255));
    };
    // The patches are worked out from the finished heights, so this has to follow the hills, roads
    // and river.
    options.patches = quadrantwriter::WaterPatches(options.heights, int(quadrants), int(quadrants), options.waterLevel);
    // Kept under the lower-case stem for a later mapimage line, which reaches it through the
    // world's terrain name.
    mapimage::Heights& kept = mTerrainHeights[Lower(fs::path(w[1]).stem().string())];
    kept = mapimage::Heights{side, std::vector<uint8_t>(size_t(side) * size_t(side)), options.waterLevel};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            kept.bytes[size_t(y) * size_t(side) + size_t(x)] = options.heights(x, y);
    const std::vector<uint8_t> bytes = quadrantwriter::Write(options);
    if (Lower(fs::path(w[1]).extension().string()) != ".tgz")
        return WriteBytes(FileKind::Terrain, w[1], bytes.data(), bytes.size());
    std::vector<uint8_t> packed;
    std::string error;
    if (!huffmanpacker::PackHuffman(bytes, huffmanpacker::Options(), packed, error))
        return Fail("terrain: cannot pack " + w[1] + ": " + error);
    return WriteBytes(FileKind::Terrain, w[1], packed.data(), packed.size());
}

// world <out.KAZ> <source> [script source]
bool Maker::World(const Words& w)
{
    std::string text, scripts, error;
    if (w.size() < 3 || w.size() > 4)
        return Fail("world <out> <source> [scripts]");
    if (!ReadSource(w[2], text) || (w.size() == 4 && !ReadSource(w[3], scripts)))
        return false;
    // Included files (the shared templates) stand beside the map source.
    const auto readBeside = [&](const std::string& name, std::string& included) {
        return ReadSource((fs::path(w[2]).parent_path() / name).lexically_normal().generic_string(), included);
    };
    std::string expanded;
    if (!WorldFileWriter::ExpandIncludes(text, readBeside, expanded, error))
        return Fail("world " + w[2] + ": " + error);
    WorldFileContents contents;
    if (!WorldFileWriter::ParseSource(expanded, contents, error))
        return Fail("world " + w[2] + ": " + error);
    // A script source on the manifest line takes precedence; the map's own script line is looked
    // at only when the manifest names none.
    if (w.size() == 4 && !scriptassembler::Assemble(scripts, contents.mScriptLayer, error))
        return Fail("world " + w[3] + ": " + error);
    // The map's own script line names its mission script, beside the map source's folder.
    if (w.size() == 3 && !contents.mScriptSource.empty()) {
        const std::string script =
            (fs::path(w[2]).parent_path() / contents.mScriptSource).lexically_normal().generic_string();
        if (!ReadSource(script, scripts))
            return false;
        if (!scriptassembler::Assemble(scripts, contents.mScriptLayer, error))
            return Fail("world " + script + ": " + error);
    }
    // The terrain is referred to and not checked here. A world may therefore be written before its
    // terrain, though a map picture of it needs both.
    Refer(w[1], contents.mTerrainName, false, TerrainCandidates(contents.mTerrainName));
    for (const GroundMaterialEntry& ground : contents.mGroundMaterials)
        Refer(w[1], ground.mBase, false, PictureCandidates(ground.mBase + ".bmp"));
    // These sounds are optional, and an empty name makes no reference. A name may be given with or
    // without its extension, hence the two candidates.
    for (const std::string* sound :
         {&contents.mEnvironment.mAmbientSound, &contents.mEnvironment.mSoundA, &contents.mEnvironment.mSoundB})
        if (!sound->empty())
            Refer(w[1], *sound, false, {"Sounds/Environmental/" + *sound, "Sounds/Environmental/" + *sound + ".wav"});
    // The stamp comes from the parsed source. A mission line has to repeat the same number and is
    // refused if the two differ.
    mWorldStamps[Lower(fs::path(w[1]).filename().string())] = contents.mTimeStamp;
    mWorldMaps[Lower(fs::path(w[1]).filename().string())] = WorldMap{
        Lower(fs::path(contents.mTerrainName).stem().string()), float(contents.mWidth) * 16.0f, contents.mMapFeatures};
    const std::string bytes = WorldFileWriter::Write(contents);
    return WriteBytes(FileKind::World, w[1], bytes.data(), bytes.size());
}

// mission <out.IDX> <world file> <stamp> <terrain file> <forces> <map picture> <strategic map picture>
//         <name key> <description key>
bool Maker::Mission(const Words& w)
{
    if (w.size() != 10)
        return Fail("mission <out> <world> <stamp> <terrain> <forces> <map> <strategic map> <name key> <text key>");
    MissionFileSpec spec;
    spec.mWorldFile = w[2];
    spec.mTerrainFile = w[4];
    long long stamp = 0, forces = 0;
    if (!ParseNumber(w[3], 0, 0xFFFFFFFF, stamp) || !ParseNumber(w[5], 1, 4, forces))
        return Fail("mission: a stamp and 1 to 4 forces");
    spec.mTimeStamp = uint32_t(stamp);
    spec.mForceCount = uint32_t(forces);
    // A network game on the map: slot 1 is the host's; every other force of the map may take a
    // player or stay empty; slots beyond the map's forces take nobody.
    for (size_t slot = 0; slot < spec.mSlots.size(); ++slot) {
        spec.mSlots[slot].mFlag1 = slot == 0 ? 0 : 1;
        spec.mSlots[slot].mFlag2 = slot < spec.mForceCount ? 0 : 1;
    }
    spec.mMapPicture = w[6];
    spec.mStrategicMapPicture = w[7];
    spec.mNameKey = w[8];
    spec.mDescriptionKey = w[9];
    // These four go into the mission file as names without folders, so a path is refused, and so
    // is a name longer than the writer's limit.
    for (const std::string* name : {&w[2], &w[4], &w[6], &w[7]})
        if (!FileName::IsBareFileName(name->c_str()) || name->size() > textwriter::kMaxNameBytes)
            return Fail("mission: name refused " + *name);
    // The lookup ignores upper and lower case, as the map was filled with lower-case names.
    const auto world = mWorldStamps.find(Lower(w[2]));
    if (world == mWorldStamps.end() || world->second != spec.mTimeStamp)
        return Fail("mission: " + w[2] + " not written before it, or its stamp differs");
    const std::string path = Out(w[1]).string();
    std::error_code code;
    fs::create_directories(Out(w[1]).parent_path(), code);
    if (!IsInsidePath(w[1]) || !missionfile::Write(path, spec, missionfile::kFileSize))
        return Fail("mission: cannot write " + w[1]);
    // This file does not pass through WriteBytes, so it is added to the report by hand.
    mReport.files.push_back(WrittenFile{FileKind::Mission, w[1]});
    const std::string folder = fs::path(w[1]).parent_path().string();
    Refer(w[1], w[2], false, {folder + "/" + w[2]});
    Refer(w[1], w[4], false, TerrainCandidates(w[4]));
    Refer(w[1], w[6], false, PictureCandidates(w[6]));
    Refer(w[1], w[7], false, PictureCandidates(w[7]));
    return true;
}

// mapimage <out.bmp> <world file> <width> <height>: the map picture of a world written before it,
// drawn from the world's objects and its quadrant file's heights (see tools/MapImageWriter.h).
bool Maker::MapImage(const Words& w)
{
    long long width = 0, height = 0;
    if (w.size() != 5 || !ParseNumber(w[3], 1, 1024, width) || !ParseNumber(w[4], 1, 1024, height))
        return Fail("mapimage <out.bmp> <world> <width 1 to 1024> <height 1 to 1024>");
    if (Lower(fs::path(w[1]).extension().string()) != ".bmp" ||
        !FileName::IsBareFileName(fs::path(w[1]).filename().string().c_str()))
        return Fail("mapimage: a .bmp name, not " + w[1]);
    const auto world = mWorldMaps.find(Lower(w[2]));
    if (world == mWorldMaps.end())
        return Fail("mapimage: " + w[2] + " not written before it");
    // The terrain comes from what the world named, not from the manifest line, so the picture and
    // the world cannot use different quadrant files.
    const auto terrain = mTerrainHeights.find(world->second.terrain);
    if (terrain == mTerrainHeights.end())
        return Fail("mapimage: the terrain of " + w[2] + " not written before it");
    // A side of 193 samples spans 192 steps of 16, which is 3072 units, so the world's width has
    // to be 192. A mismatch would put the objects in the wrong places on the picture.
    if (float(terrain->second.side - 1) * 16.0f != world->second.extent)
        return Fail("mapimage: " + w[2] + " and its terrain differ in size");
    const imagewriter::Picture picture = mapimage::Draw(
        mapimage::Sources{terrain->second, world->second.extent, world->second.features}, int(width), int(height));
    const std::vector<uint8_t> bytes = imagewriter::WriteBmp24(picture);
    if (bytes.empty())
        return Fail("mapimage: " + w[1] + " refused");
    Refer(w[1], w[2], false, {fs::path(w[1]).parent_path().string() + "/" + w[2]});
    return WriteBytes(FileKind::Bmp, w[1], bytes.data(), bytes.size());
}

bool Maker::WaveFromPrograms(const std::string& relative, const std::vector<Words>& programs,
                             const std::string& scratch)
{
    // The programs write to the path themselves and bypass WriteBytes, so the check and the making
    // of the folder happen here.
    if (!IsInsidePath(relative))
        return Fail("output path refused: " + relative);
    std::error_code code;
    fs::create_directories(Out(relative).parent_path(), code);
    if (mSynthesise) {
        // A wave named twice is made once, from its last line, as writing it twice in turn did.
        const auto same = std::find_if(mWaveJobs.begin(), mWaveJobs.end(),
                                       [&](const WaveJob& job) { return Out(job.relative) == Out(relative); });
        if (same != mWaveJobs.end())
            *same = WaveJob{relative, programs, scratch};
        else
            mWaveJobs.push_back(WaveJob{relative, programs, scratch});
        // Listed before the wave exists. RunWavePrograms makes this good: it puts silence wherever
        // the programs gave no sound, or fails the run.
        mReport.files.push_back(WrittenFile{FileKind::Wave, relative});
        return true;
    }
    // A tenth of a second, 2205 samples, so that a reference to the wave still finds a playable
    // file.
    const std::vector<unsigned char> silence = SilentWave(kSampleRate / 10);
    return WriteBytes(FileKind::Wave, relative, silence.data(), silence.size());
}

bool Maker::RunWavePrograms()
{
    // A shared counter hands out the jobs. The increment is atomic, so no job is taken twice and
    // no worker touches another's job.
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < mWaveJobs.size(); i = next++) {
            WaveJob& job = mWaveJobs[i];
            bool made = true;
            for (const Words& program : job.programs)
                made = made && platform::RunProgram(program) == 0;
            std::error_code code;
            // Removing a file that is not there is no error, which suits jobs whose scratch file
            // is never made.
            fs::remove(job.scratch, code);
            // A wave of 44 bytes is a header without samples and counts as failed. On an error
            // file_size returns the largest value, which passes the comparison, so the code has to
            // be tested as well.
            job.made = made && fs::file_size(Out(job.relative), code) > 44 && !code;
        }
    };
    // hardware_concurrency may return 0 when the number is unknown, so at least one worker is
    // assumed; eight is the upper limit.
    const size_t workers = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
    std::vector<std::thread> threads;
    // Counting starts at 1 because the calling thread works too. No more threads start than there
    // are jobs, and a single job starts none.
    for (size_t i = 1; i < workers && i < mWaveJobs.size(); ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    // From here on the threads are joined, so the report and the error text are changed by this
    // thread alone.
    const std::vector<unsigned char> silence = SilentWave(kSampleRate / 10);
    for (const WaveJob& job : mWaveJobs) {
        if (job.made) {
            ++mReport.synthesised;
            continue;
        }
        // Truncating removes what a failed program may have left half written.
        std::ofstream out(Out(job.relative), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(silence.data()), std::streamsize(silence.size()));
        out.close();
        if (!out)
            return Fail("cannot write " + job.relative);
    }
    mWaveJobs.clear();
    return true;
}

bool IsSoundRecipeWord(const std::string& word)
{
    static const std::set<std::string> kWords = {
        "synth",     "sine",       "square",    "triangle",  "sawtooth", "trapezium", "exp",      "whitenoise",
        "pinknoise", "brownnoise", "tpdfnoise", "pluck",     "lowpass",  "highpass",  "bandpass", "fade",
        "vol",       "gain",       "tremolo",   "overdrive", "echo",     "reverb",    "pitch",    "speed",
        "trim",      "pad",        "repeat",    "reverse",   "norm",     "bass",      "treble",   "chorus",
        "flanger",   "phaser",     "t",         "q",         "h",        "p",         "l"};
    // Effect and shape names have to match exactly; anything else must look like a number.
    if (kWords.count(word) != 0)
        return true;
    // A number with its unit: digits first, then digits, '.', ':', '%', '+' and unit letters.
    if (word.empty() || !std::isdigit(static_cast<unsigned char>(word[0])))
        return false;
    // So "0.5", "440" and "25%" pass. "3.wav" fails on its letters, and "-3" has failed already
    // because it does not begin with a digit.
    return word.find_first_not_of("0123456789.:%+-kKdBHzqhst") == std::string::npos;
}

// speech <out.wav> <text...>: espeak-ng writes a wave, sox makes it 22050 Hz 16-bit mono.
bool Maker::Speech(const Words& w)
{
    if (w.size() < 3)
        return Fail("speech <out> <text>");
    std::string text;
    // The words are joined with single blanks, so runs of blanks in the manifest survive only
    // inside a quoted word.
    for (size_t i = 2; i < w.size(); ++i)
        text += (i > 2 ? " " : "") + w[i];
    const std::string out = Out(w[1]).string();
    // Derived from the output name, so that speech jobs running at the same time use different
    // scratch files.
    const std::string scratch = out + ".voice.wav";
    return WaveFromPrograms(w[1],
                            {{"espeak-ng", "-v", "en", "-s", "160", "-w", scratch, "--", text},
                             {"sox", scratch, "-r", "22050", "-b", "16", "-c", "1", "-e", "signed-integer", out}},
                            scratch);
}

// sound <out.wav> <sox effect words...>: a synthesis from silence, 22050 Hz 16-bit mono.
bool Maker::Sound(const Words& w)
{
    if (w.size() < 3)
        return Fail("sound <out> <sox effects>");
    Words sox = {"sox", "-n", "-r", "22050", "-b", "16", "-c", "1", "-e", "signed-integer", Out(w[1]).string()};
    for (size_t i = 2; i < w.size(); ++i) {
        // Effects that make and shape sound, and their numbers: no word may be an option or name
        // a file to read or write.
        if (!IsSoundRecipeWord(w[i]))
            return Fail("sound: refused word " + w[i]);
        sox.push_back(w[i]);
    }
    // A sound has no intermediate file; this name just fills the job's scratch field.
    return WaveFromPrograms(w[1], {sox}, Out(w[1]).string() + ".none");
}

// movie <out.mpg> <seconds> <size in bytes>: an MPEG-1 movie of a generated pattern and tone,
// padded with zero bytes to exactly that size (the intro plays only at its one size). Nothing is
// written without ffmpeg.
bool Maker::Movie(const Words& w)
{
    if (w.size() != 4 || !IsInsidePath(w[1]))
        return Fail("movie <out> <seconds> <size>");
    long long seconds = 0, size = 0;
    if (!ParseNumber(w[2], 1, 60, seconds) || !ParseNumber(w[3], 1024, 1LL << 30, size))
        return Fail("movie: 1 to 60 seconds, 1 KiB to 1 GiB");
    // Success without a file: the report does not list the movie either, so the rest of the set
    // can be made without ffmpeg.
    if (!mOptions.runPrograms || !platform::HasProgram("ffmpeg"))
        return true;
    const fs::path out = Out(w[1]);
    std::error_code code;
    fs::create_directories(out.parent_path(), code);
    const std::string time = std::to_string(seconds);
    if (platform::RunProgram({"ffmpeg",
                              "-v",
                              "error",
                              "-nostdin",
                              "-y",
                              "-f",
                              "lavfi",
                              "-i",
                              "mandelbrot=rate=25:size=320x240",
                              "-f",
                              "lavfi",
                              "-i",
                              "sine=frequency=220:sample_rate=44100",
                              "-t",
                              time,
                              "-c:v",
                              "mpeg1video",
                              "-b:v",
                              "800k",
                              "-c:a",
                              "mp2",
                              "-f",
                              "mpeg",
                              out.string()}) != 0)
        return Fail("movie: ffmpeg could not make " + w[1]);
    // Larger output is refused and not cut, because resizing down would chop off the end of the
    // stream. The resize below therefore only adds zero bytes.
    const uintmax_t made = fs::file_size(out, code);
    if (code || made > uintmax_t(size))
        return Fail("movie: " + w[1] + " came out larger than " + w[3] + " bytes");
    fs::resize_file(out, uintmax_t(size), code);
    if (code)
        return Fail("movie: cannot pad " + w[1]);
    mReport.files.push_back(WrittenFile{FileKind::Movie, w[1]});
    return true;
}

bool Maker::Run(std::string& error)
{
    static const std::map<std::string, Command> kCommands = {
        {"folder", &Maker::Folder},
        {"picture", &Maker::PictureFile},
        {"cache", &Maker::Cache},
        {"fonts", &Maker::Fonts},
        {"strings", &Maker::Strings},
        {"languages", &Maker::Languages},
        {"quotes", &Maker::Quotes},
        {"resourcelist", &Maker::ResourceList},
        {"text", &Maker::ScreenText},
        {"model", &Maker::Model},
        {"resource", &Maker::Resource},
        {"materials", &Maker::Materials},
        {"commanders", &Maker::Commanders},
        {"campaign", &Maker::Campaign},
        {"terrain", &Maker::Terrain},
        {"world", &Maker::World},
        {"mission", &Maker::Mission},
        {"mapimage", &Maker::MapImage},
        {"speech", &Maker::Speech},
        {"sound", &Maker::Sound},
        {"movie", &Maker::Movie},
        {"sprite", &Maker::Sprite},
        {"vehiclepicture", &Maker::VehiclePicture},
    };
    // Both programs are required even though a sound needs sox alone, so a run is either
    // synthesised or silent as a whole.
    mSynthesise = mOptions.runPrograms && platform::HasProgram("espeak-ng") && platform::HasProgram("sox");
    std::string manifest;
    // The manifest goes through ReadSource like other sources and so has the same size limit.
    if (!ReadSource("manifest.txt", manifest)) {
        error = mError;
        return false;
    }
    std::error_code code;
    fs::create_directories(mOptions.outFolder, code);
    SourceLines lines(manifest);
    std::string line;
    while (lines.Next(line)) {
        // The number is taken before the handler runs, so that its error can be reported against
        // the right line.
        const int number = lines.Number();
        Words words;
        if (!SourceLines::SplitWords(line, words)) {
            error = "manifest.txt line " + std::to_string(number) + ": a quote is not closed";
            return false;
        }
        if (words.empty())
            continue;
        const auto command = kCommands.find(words[0]);
        if (command == kCommands.end()) {
            error = "manifest.txt line " + std::to_string(number) + ": unknown command " + words[0];
            return false;
        }
        // The handler gets the whole line with the command as word 0, which is why the arguments
        // are read from w[1] on. Files written before a failure stay on disk.
        if (!(this->*command->second)(words)) {
            error = "manifest.txt line " + std::to_string(number) + ": " + mError;
            return false;
        }
    }
    // Reached only after the whole manifest has succeeded. A failure here has no line number,
    // because a job does not remember its line.
    if (!RunWavePrograms()) {
        error = mError;
        return false;
    }
    return true;
}

} // namespace

const char* KindName(FileKind kind)
{
    // Indexed by the value of the kind, so the order has to match the enumeration, and a new kind
    // needs its name at the same place.
    static const char* const kNames[] = {"bmp",
                                         "tga",
                                         "image cache",
                                         "font",
                                         "string table",
                                         "language list",
                                         "screen quotes",
                                         "resource list",
                                         "resource file",
                                         "kit",
                                         "material file",
                                         "commander list",
                                         "commander profile",
                                         "scenario list",
                                         "brief file",
                                         "terrain",
                                         "world",
                                         "mission",
                                         "wave",
                                         "text",
                                         "movie"};
    const size_t index = size_t(kind);
    // A value beyond the table gives "?" and does not read past its end.
    return index < sizeof(kNames) / sizeof(kNames[0]) ? kNames[index] : "?";
}

const std::vector<std::string>& PictureFolders()
{
    // The order is that of the candidate lists built from it. The vector is static, so the
    // returned reference stays valid.
    static const std::vector<std::string> kFolders = {"Bitmaps/Shell",
                                                      "Models/Vehicle Textures",
                                                      "Models/Structures",
                                                      "Bitmaps/Interface",
                                                      "Bitmaps/Interface/ForceStructure",
                                                      "Bitmaps",
                                                      "Bitmaps/SpecialFX",
                                                      "Bitmaps/StratView",
                                                      "Scenarios",
                                                      "Bitmaps/Portraits",
                                                      "Bitmaps/VehicleIcons"};
    return kFolders;
}

std::vector<unsigned char> SilentWave(int samples)
{
    // A count of zero or less still gives one sample, so the data part is not empty.
    samples = std::max(samples, 1);
    const uint32_t dataSize = uint32_t(samples) * 2;
    std::vector<unsigned char> out = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own first 8 bytes: 2205 samples make 4410 data bytes, a size
    // field of 4446 and a file of 4454.
    PutU32(out, 36 + dataSize);
    for (const char c : std::string("WAVEfmt "))
        out.push_back(uint8_t(c));
    PutU32(out, 16);
    PutU16(out, 1); // PCM
    PutU16(out, 1); // mono
    PutU32(out, kSampleRate);
    // Bytes per second: one channel of two bytes a sample, 44100 in all. This and the two fields
    // after it have to change together with the sample format.
    PutU32(out, kSampleRate * 2);
    PutU16(out, 2);
    PutU16(out, 16);
    for (const char c : std::string("data"))
        out.push_back(uint8_t(c));
    PutU32(out, dataSize);
    // Zero is silence for signed 16-bit samples.
    out.resize(out.size() + dataSize, 0);
    return out;
}

bool Make(const Options& options, Report& report, std::string& error)
{
    // Clears what an earlier run left in the report. After a failure it still lists the files
    // recorded up to that point.
    report = Report();
    Maker maker(options, report);
    return maker.Run(error);
}

} // namespace demodata
