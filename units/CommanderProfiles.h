// The commanders of a side: 22 profiles read from the side's commander list and their profile files.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>

#include "core/String.h"

struct CommanderProfile {
    void Reset() { *this = CommanderProfile(); }

    String mName{""};
    String mListText{""};
    String mProfileText{""};
    int32_t mIndex = -1;
    // 0 recon, 1 armor, 2 aircav, 3 engineer, 4 none.
    int32_t mKind = 4;
    float mRating1 = 0.0f;
    float mRating2 = 0.0f;
    float mRating3 = 0.0f;
    bool mFlagA = false;
    bool mFlagB = false;
    // A platoon led by this commander was wiped out.
    bool mLost = false;
};

// One side's entry in the rules engine.
struct SideRecord {
    static constexpr int kProfileCount = 22;

    std::array<CommanderProfile, kProfileCount> mProfiles;
    String mText{""};
    int32_t mProfileCount = 0;
};

// "recon" 0, "armor" 1, "aircav" 2, "engineer" 3 (exact case); anything else 4.
int32_t CommanderKindFromWord(const String& word);

namespace CommanderProfiles {

// Reads the list file into the side's profiles; false, with the record unchanged, when the file
// is missing. Each profile's own file lies in the list's folder, below the current language's
// folder, in "Commanders\".
bool Read(SideRecord& side, const char* listFileName);
// The list itself from an open stream; profile files are looked for in profileFolder.
void ReadList(SideRecord& side, std::istream& list, const String& profileFolder);
// First token the name, second the profile text; a missing file leaves both empty.
void ReadProfileFile(CommanderProfile& profile, const char* path);
// Profile i for i in 0-21, the first one for any other i.
const CommanderProfile& GetProfile(const SideRecord& side, int32_t index);
CommanderProfile& GetProfile(SideRecord& side, int32_t index);

} // namespace CommanderProfiles

// Whether the chosen table's entry for type 0-21 is at most count + 1 (false for any other type).
// The briefing asks it whether commander `type` is available in scenario `count` of a campaign,
// with the first table for faction 1.
bool IsUnitTypeLimitReached(int32_t type, uint32_t count, bool useFirstTable);
