// The world file's game-data block: any bytes, read into a single-player session that already
// holds one force. A block that reads takes exactly its 460 bytes and leaves forces 0 to its
// count; one that does not changes nothing. The file and stream readers agree, and the skipper
// passes every block that reads.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "core/DebugLog.h"
#include "fuzz/Check.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// What a read may change: per force slot its presence, faction, team and reinforcement factor.
std::vector<int32_t> GameDataSnapshot(const RulesEngine& rules)
{
    std::vector<int32_t> values{rules.mForceCount, rules.mGameDataValue, rules.mAllDecided};
    for (int i = 0; i < RulesEngine::kForceCount; ++i) {
        const Force* force = rules.GetForce(i);
        values.push_back(force != nullptr);
        if (force != nullptr)
            values.insert(values.end(),
                          {force->mFaction, force->mTeam, force->mReinforcementFactor, force->mComputerControlled});
    }
    return values;
}

// A session as a previous mission left it.
void Prepare()
{
    gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
    gGameApp.mBattle.mArbiter = std::make_unique<Arbiter>();
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    rules.SetGameType(RulesEngine::kSinglePlayer, false);
    rules.mForces[1] = std::make_unique<Force>("Force", 1, false);
    rules.mForces[1]->mFaction = 9;
    rules.mForceCount = 1;
    rules.mAllDecided = 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    Prepare();
    const std::vector<int32_t> before = GameDataSnapshot(*gGameApp.mBattle.mRulesEngine);
    std::istringstream in(bytes);
    const bool read = gGameApp.mBattle.mArbiter->ReadGameData(in);
    const std::vector<int32_t> afterStream = GameDataSnapshot(*gGameApp.mBattle.mRulesEngine);
    const RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    if (!read) {
        Check(afterStream == before);
    } else {
        Check(in.tellg() == std::streamoff(Arbiter::kGameDataSize));
        Check(rules.mForceCount >= 0 && rules.mForceCount <= RulesEngine::kSideCount);
        Check(rules.mAllDecided == 0);
        for (int i = 0; i < RulesEngine::kForceCount; ++i) {
            const Force* force = rules.GetForce(i);
            Check((force != nullptr) == (i <= rules.mForceCount));
            if (force != nullptr)
                Check(force->mTeam >= 0 && force->mTeam <= 4);
        }
    }

    std::istringstream skipped(bytes);
    const bool skippedAll = Arbiter::SkipGameData(skipped);
    Check(skippedAll == (size >= size_t(Arbiter::kGameDataSize)));
    Check(!read || skippedAll);

    // The file reader gives the same answer and the same forces.
    if (size > 0) {
        std::string copy = bytes;
        std::unique_ptr<std::FILE, FileCloser> file(fmemopen(copy.data(), copy.size(), "rb"));
        Check(file != nullptr);
        Prepare();
        Check(gGameApp.mBattle.mArbiter->ReadGameData(file.get()) == read);
        Check(GameDataSnapshot(*gGameApp.mBattle.mRulesEngine) == afterStream);
    }
    gGameApp.mBattle.mArbiter.reset();
    gGameApp.mBattle.mRulesEngine.reset();
    return 0;
}
