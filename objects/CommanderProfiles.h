// The commanders of a side: 22 profiles read from the side's commander list and their profile files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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
    // Written by the campaign set-up when a mission loads: the commander was lost in a scenario
    // before the one being played.
    bool mLostEarlier = false;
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

// The force set-up's limit for a unit type 0-21 (the first or the second table) is at most
// count + 1; a type outside 0-21 has reached its limit. The single-player set-up asks the same
// tables whether a commander (type) is available in a scenario (count).
bool IsUnitTypeLimitReached(int32_t type, uint32_t count, bool useFirstTable);

namespace CommanderProfiles {

// Longest commander file name a list may give.
constexpr int kMaxProfileName = 64;

// Reads a commander's profile for the bare file name of a list record (without ".txt").
using ProfileReader = std::function<void(const String& bareName, CommanderProfile& profile)>;

// Reads the list file into the side's profiles; false, with the record unchanged, when the file
// is missing. Each profile's own file lies in the list's folder, below the current language's
// folder, in "Commanders\".
bool Read(SideRecord& side, const char* listFileName);
// The list itself from an open stream: every profile is reset first, then up to 22 records are
// read and the side's profile count set. A record's first token names the commander's file and
// becomes a path only as a bare name of at most kMaxProfileName characters; the files are looked
// for in profileFolder, or read by readProfile. A rating that is not a finite number reads as 0,
// and a list without a record leaves no commander, each with a log line naming listName.
void ReadList(SideRecord& side, std::istream& list, const String& profileFolder, const char* listName = "");
void ReadList(SideRecord& side, std::istream& list, const ProfileReader& readProfile, const char* listName);
// First token the name, second the profile text; a missing file leaves both empty.
void ReadProfileFile(CommanderProfile& profile, const char* path);
void ReadProfile(CommanderProfile& profile, std::istream& in);
// A list token that may name a profile file.
bool IsProfileName(const String& token);
// Profile i for i in 0-21, the first one for any other i.
const CommanderProfile& GetProfile(const SideRecord& side, int32_t index);
CommanderProfile& GetProfile(SideRecord& side, int32_t index);

} // namespace CommanderProfiles
