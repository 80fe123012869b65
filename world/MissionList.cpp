/*
 * Keeps mission descriptions sorted by display name, filled from a folder's index files and looked
 * up by position among the valid ones or by file name.
 */
#include "world/MissionList.h"

#include <cctype>

#include "core/String.h"
#include "platform/Files.h"

void MissionList::InsertByName(const MissionDescription& description)
{
    const String name = description.GetDisplayName();
    auto at = mMissions.begin();
    // Stops at the first greater name, so equal names keep the order they were added in.
    while (at != mMissions.end() && !(name < at->GetDisplayName()))
        ++at;
    mMissions.insert(at, description);
}

const MissionDescription* MissionList::GetValid(int32_t index) const
{
    if (index < 0)
        return nullptr;
    // The index drops only on valid records: with valid, invalid, valid, index 1 gives the third.
    for (const MissionDescription& mission : mMissions)
        if (mission.IsValid() && index-- == 0)
            return &mission;
    return nullptr;
}

int32_t MissionList::GetValidCount() const
{
    int32_t count = 0;
    for (const MissionDescription& mission : mMissions)
        count += mission.IsValid() ? 1 : 0;
    return count;
}

void MissionList::Clear()
{
    mMissions.clear();
}

// Adds to the records already held; the folder must end in its separator, as the pattern is joined
// straight on.
void MissionList::ReadFolder(const String& folder)
{
    WIN32_FIND_DATAA found{};
    HANDLE handle = FindFirstFileA(folder + "*.idx", &found);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    do {
        MissionDescription mission;
        if (mission.ReadFileFrom(folder, found.cFileName))
            InsertByName(mission);
    } while (FindNextFileA(handle, &found));
    FindClose(handle);
}

bool MissionList::IsKnownName(const char* name) const
{
    if (name == nullptr)
        return false;
    // An invalid record never matches, even when its file names do.
    for (const MissionDescription& mission : mMissions)
        if (mission.IsValid() && (EqualNoCase(mission.mDescriptionFile, name) || EqualNoCase(mission.mWorldFile, name)))
            return true;
    return false;
}
