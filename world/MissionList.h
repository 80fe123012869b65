// The mission descriptions found for a screen, in order of display name.
#pragma once

#include <cstdint>
#include <vector>

#include "core/String.h"
#include "world/MissionDescription.h"

class MissionList {
public:
    // A copy goes before the first record whose display name orders after it.
    void InsertByName(const MissionDescription& description);
    // The i-th valid record; null past the end.
    const MissionDescription* GetValid(int32_t index) const;
    int32_t GetValidCount() const;
    void Clear();

    // Every "*.idx" file of the folder that reads.
    void ReadFolder(const String& folder);
    // A description file of the list, or a world file one of them names (any case).
    bool IsKnownName(const char* name) const;

    std::vector<MissionDescription> mMissions;
};
