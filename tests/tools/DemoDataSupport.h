// The demo data set made for a test (no outside programs: silent sounds, no intro movie), and the
// test for a debug-log line that reports a fault.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/GameApp.h"
#include "common/renderer/BitmapFont.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "ui/VButton.h"
#include "ui/VStaticText.h"
#include "ui/VTextBtnBox.h"
#include "units/Unit.h"

#include "core/Random.h"
#include "platform/Files.h"
#include "platform/GlContext.h"
#include "platform/Time.h"
#include "tools/DemoData.h"
#include "tools/ScriptAssembler.h"
#include "tools/WorldFileWriter.h"

namespace demodatatest {

// The 3-D device a display mode draws with, chosen for the next start; false, and said on the
// output, for OpenGL where this machine can make no context: that mode is left out.
inline bool UseDevice(platform::HardwareDevice device)
{
    platform::SetHardwareDevice(device);
    if (device != platform::HardwareDevice::OpenGl || platform::HardwareDeviceIsOpenGl())
        return true;
    std::printf("no OpenGL context (%s): the OpenGL mode is left out\n", platform::gl::Problem().c_str());
    return false;
}

// The three display modes a player can pick, each in a window: its name (for traces and picture
// names), the start words and the 3-D device it draws with.
struct WindowMode {
    const char* label;
    const char* commandLine;
    platform::HardwareDevice device;
};
inline constexpr WindowMode kWindowModes[] = {{"software", "window software", platform::HardwareDevice::Automatic},
                                              {"emulated", "window", platform::HardwareDevice::Emulated},
                                              {"opengl", "window", platform::HardwareDevice::OpenGl}};

// A line of words as a widget shows it: all of them, a text's rows each within its width and cut
// only where the words are.
inline void ExpectWholeLine(VComponent* widget, const std::string& line)
{
    ASSERT_NE(widget, nullptr);
    SCOPED_TRACE(widget->GetName().GetText());
    std::vector<VComponent*> rows{widget};
    if (auto* box = dynamic_cast<VTextBtnBox*>(widget)) {
        rows.clear();
        for (int row = 1; VComponent* button = box->FindOptionalChild(("TextBtn" + std::to_string(row)).c_str()); ++row)
            rows.push_back(button);
    }
    std::string shown;
    for (VComponent* row : rows) {
        auto* button = dynamic_cast<VButton*>(row);
        auto* label = dynamic_cast<VStaticText*>(row);
        ASSERT_TRUE(button != nullptr || label != nullptr);
        const String& text = button != nullptr ? button->GetText() : label->GetText();
        const std::string words = text.GetText() != nullptr ? text.GetText() : "";
        const BitmapFont* font = button != nullptr ? button->GetFont() : label->GetFont();
        ASSERT_NE(font, nullptr);
        EXPECT_LE(font->GetStringWidth(words.c_str()), row->GetWidth()) << words;
        if (!words.empty())
            shown += (shown.empty() ? "" : " ") + words;
    }
    EXPECT_EQ(shown, line);
}

// Writes the set with the writers (the tests of the writers themselves).
inline bool WriteSet(const std::string& folder, demodata::Report& report, std::string& error)
{
    demodata::Options options;
    options.sourceFolder = std::string(QUENDRIL_FIXTURES) + "/../../data";
    options.outFolder = folder;
    options.runPrograms = false;
    return demodata::Make(options, report, error);
}

// The set that ctest's step demo_set writes once per run with make_demo_data --silent (the same
// options as WriteSet), named by QUENDRIL_DEMO_SET, and its list of files (<set>.files: a kind name,
// a tab and the path on each line). Empty when the variable is not set (a test program run by hand).
inline std::string ReadySet()
{
    const char* set = std::getenv("QUENDRIL_DEMO_SET");
    return set != nullptr ? std::string(set) : std::string();
}

inline bool ReadFileList(const std::string& list, demodata::Report& report)
{
    std::ifstream in(list, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            return false;
        const std::string name = line.substr(0, tab);
        bool known = false;
        for (int kind = 0; kind <= int(demodata::FileKind::Movie) && !known; ++kind)
            if (name == demodata::KindName(demodata::FileKind(kind))) {
                report.files.push_back({demodata::FileKind(kind), line.substr(tab + 1)});
                known = true;
            }
        if (!known)
            return false;
    }
    return !report.files.empty();
}

// The demo set in the folder: a copy of the set written once for the run when there is one (every
// file a real copy, as tests rewrite and save into theirs), else written here.
inline bool MakeSet(const std::string& folder, demodata::Report& report, std::string& error)
{
    namespace fs = std::filesystem;
    const std::string ready = ReadySet();
    if (ready.empty() || !fs::is_directory(ready))
        return WriteSet(folder, report, error);
    demodata::Report listed;
    if (!ReadFileList(ready + ".files", listed)) {
        error = "cannot read the file list " + ready + ".files";
        return false;
    }
    // Each copy keeps its file's time: the game's image cache is read only when it is not older
    // than its picture.
    std::error_code code;
    fs::create_directories(folder, code);
    for (fs::recursive_directory_iterator at(ready, code), end; !code && at != end; at.increment(code)) {
        const fs::path to = fs::path(folder) / fs::relative(at->path(), ready);
        if (at->is_directory())
            fs::create_directories(to, code);
        else if (fs::copy_file(at->path(), to, fs::copy_options::overwrite_existing, code))
            fs::last_write_time(to, fs::last_write_time(at->path()), code);
    }
    if (code) {
        error = "cannot copy " + ready + " to " + folder + ": " + code.message();
        return false;
    }
    report = std::move(listed);
    return true;
}

// The benchmark's missions (the ridge and the valley with 100 and more vehicles, and the ridge's
// battle at 10 to 200 vehicles) stand in a folder of the set that no mission list reads; a test or
// a benchmark that plays one by name copies them into its own set's Scenarios first.
inline constexpr const char* kBenchMissionFolder = "Benchmarks";

inline bool UseBenchMissions(const std::string& folder, std::string& error)
{
    namespace fs = std::filesystem;
    const fs::path from = fs::path(folder) / kBenchMissionFolder;
    std::error_code code;
    int copied = 0;
    for (fs::directory_iterator at(from, code), end; !code && at != end; at.increment(code))
        if (at->is_regular_file() && fs::copy_file(at->path(), fs::path(folder) / "Scenarios" / at->path().filename(),
                                                   fs::copy_options::overwrite_existing, code))
            ++copied;
    if (code || copied == 0) {
        error = "cannot copy the benchmark's missions from " + from.string() + (code ? ": " + code.message() : "");
        return false;
    }
    return true;
}

// Writes the set's world file of the map again from its source (data/maps/<name>.txt) with the
// lines added at its end, and with the script given (assembler text) in place of its own when
// that is not empty.
inline bool RewriteWorld(const std::string& folder, const demodata::Report& report, const std::string& name,
                         const std::string& lines, const std::string& script, std::string& error)
{
    namespace fs = std::filesystem;
    fs::path world;
    for (const demodata::WrittenFile& file : report.files)
        if (file.kind == demodata::FileKind::World && fs::path(file.path).filename() == name + ".KAZ")
            world = fs::path(folder) / file.path;
    if (world.empty()) {
        error = "no world file " + name + ".KAZ in the set";
        return false;
    }
    const fs::path maps = fs::path(QUENDRIL_FIXTURES) / ".." / ".." / "data" / "maps";
    const auto read = [&maps](const std::string& file, std::string& text) {
        std::ifstream in(maps / file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return bool(in) || in.eof();
    };
    std::string source;
    std::string expanded;
    WorldFileContents contents;
    if (!read(name + ".txt", source) || !WorldFileWriter::ExpandIncludes(source, read, expanded, error) ||
        !WorldFileWriter::ParseSource(expanded + lines, contents, error))
        return false;
    if (!script.empty() && !scriptassembler::Assemble(script, contents.mScriptLayer, error))
        return false;
    return WorldFileWriter::WriteFile(world.string(), WorldFileWriter::Write(contents));
}

// The generators start from the real clock: with the clock set and the process-wide ones seeded
// before the game starts, a battle of the set plays the same way at every run.
inline void StartAlike(uint32_t seed = 4242, DWORD clock = 500000)
{
    platform::SetClock(clock);
    FastRandom::Seed(seed);
    gRandom.Seed(seed);
    LocalRandom().Seed(seed);
}

// The readers log their progress too (the world file and the terrain); a line that reports a
// fault carries one of these words.
// Every vehicle of one force's platoons.
inline std::vector<Actor*> ForceVehicles(int force)
{
    std::vector<Actor*> found;
    const Force* side = gGameApp.mBattle.mRulesEngine->GetForce(force);
    if (side == nullptr)
        return found;
    for (int slot = 0; slot < side->GetPlatoonCount(); ++slot)
        if (const Unit* platoon = gGameApp.mBattle.mObjectManager->FindUnit(side->GetUnitAt(slot)))
            for (int member = 0; member < Unit::kMaxVehicles; ++member)
                if (auto* vehicle = dynamic_cast<Actor*>(platoon->GetVehicle(member)))
                    found.push_back(vehicle);
    return found;
}

// Every vehicle of each side is set on one across from it: the i-th on the other side's i-th,
// round that side's list.
inline void SetOnEachOther(const std::vector<Actor*>& us, const std::vector<Actor*>& them)
{
    for (size_t i = 0; i < us.size(); ++i)
        us[i]->SetProperty(VehicleSymbol::kSetTarget, MessageArg(uint32_t(them[i % them.size()]->mId)),
                           MessageArg(int32_t(1)));
    for (size_t i = 0; i < them.size(); ++i)
        them[i]->SetProperty(VehicleSymbol::kSetTarget, MessageArg(uint32_t(us[i % us.size()]->mId)),
                             MessageArg(int32_t(1)));
}

inline bool IsErrorLine(std::string line)
{
    for (char& c : line)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    static const char* const kWords[] = {"error",   "fail",      "could not", "cannot",    "can't",
                                         "refused", "not found", "missing",   "invalid",   "not a valid",
                                         "bad ",    "unknown",   "too many",  "truncated", "not a plain",
                                         "ignored", "dropped",   "no screen"};
    for (const char* word : kWords)
        if (line.find(word) != std::string::npos)
            return true;
    return false;
}

// The missing-file audit of a run on the set: nothing the game asked for failed to open but the
// CD player (no drive) and the intro movie (the test's set makes none).
inline void ExpectNothingMissing()
{
    for (const std::string& name : platform::OpenFailures()) {
        std::string file = name.substr(name.find_last_of("\\/") + 1); // either separator
        for (char& c : file)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(name == "cdaudio" || file == "intro.mpg") << name;
    }
}

} // namespace demodatatest
