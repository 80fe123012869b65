// The rules engine's part of a saved game: any bytes are read into a mission of forces and
// objectives chosen by the first byte; a section that reads must write and read back unchanged.
// Input: one byte (bits 0-3: forces 1-4 present, bits 4-5: objectives), then the section.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/GameApp.h"
#include "core/PathManager.h"
#include "fuzz/Check.h"
#include "session/RulesEngine.h"

namespace {

// A missions folder holding "m.kaz", so that a saved mission name can be known.
void PrepareRulesFolders()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static std::string folder =
        std::filesystem::temp_directory_path() / ("quendril-rules-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder + "/scenarios");
    std::ofstream(folder + "/scenarios/m.kaz") << "world";
    gGameApp.mPathManager = std::make_unique<PathManager>();
    gGameApp.mPathManager->SetFolders(folder.c_str());
    std::atexit([] {
        gGameApp.mPathManager.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
}

std::unique_ptr<RulesEngine> MakeRules(uint8_t shape)
{
    auto rules = std::make_unique<RulesEngine>();
    rules->mGameType = RulesEngine::kSinglePlayer;
    rules->mLocalForce = 1;
    rules->mForces[0] = std::make_unique<Force>("Neutral", 0, false);
    for (int i = 1; i <= 4; ++i)
        if (shape & (1u << (i - 1))) {
            rules->mForces[size_t(i)] = std::make_unique<Force>("Force", i, i != 1);
            rules->mForceCount = i;
        }
    for (int id = 0; id < ((shape >> 4) & 3); ++id)
        rules->AddObjective("Key", id % 5, id * 7 - 3);
    return rules;
}

std::string WriteRules(const RulesEngine& rules)
{
    std::ostringstream out;
    Check(rules.WriteBinary(out));
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    PrepareRulesFolders();
    const uint8_t shape = data[0];
    std::unique_ptr<RulesEngine> rules = MakeRules(shape);
    const std::string before = WriteRules(*rules);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!rules->ReadBinary(in)) {
        Check(WriteRules(*rules) == before); // refused whole
        return 0;
    }
    const std::string written = WriteRules(*rules);
    std::unique_ptr<RulesEngine> again = MakeRules(shape);
    std::istringstream back(written);
    Check(again->ReadBinary(back));
    Check(WriteRules(*again) == written);
    return 0;
}
