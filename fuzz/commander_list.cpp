// Commander list files with their profile files, from an in-memory folder tree: the input is the
// list, then any number of files, each starting with a line "@@ <path>". Any bytes fill at most
// the 22 profiles of a side, and only bare names of at most 64 characters reach the profile
// folder.
#include <cstdint>
#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "objects/CommanderProfiles.h"

namespace {

constexpr const char* kFolder = "Data\\English\\Commanders\\";

bool IsBare(const std::string& name)
{
    if (name.empty() || name.size() > size_t(CommanderProfiles::kMaxProfileName) || name == "." ||
        name.find("..") != std::string::npos)
        return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Split into the list and the tree's files.
    std::map<std::string, std::string> tree;
    size_t at = input.find("\n@@ ");
    const std::string list = input.substr(0, at);
    while (at != std::string::npos) {
        const size_t nameStart = at + 4;
        const size_t nameEnd = input.find('\n', nameStart);
        const size_t next = nameEnd == std::string::npos ? std::string::npos : input.find("\n@@ ", nameEnd);
        const std::string name =
            input.substr(nameStart, nameEnd == std::string::npos ? std::string::npos : nameEnd - nameStart);
        std::string text;
        if (nameEnd != std::string::npos)
            text = input.substr(nameEnd + 1, next == std::string::npos ? std::string::npos : next - nameEnd - 1);
        tree[name] = text;
        at = next;
    }
    const CommanderProfiles::ProfileReader reader = [&tree](const String& bareName, CommanderProfile& profile) {
        const std::string name(bareName.GetText());
        if (!IsBare(name))
            __builtin_trap();
        const auto found = tree.find(std::string(kFolder) + name + ".txt");
        if (found == tree.end())
            return;
        std::istringstream file(found->second);
        CommanderProfiles::ReadProfile(profile, file);
    };
    std::istringstream in(list);
    SideRecord side;
    side.mProfiles[SideRecord::kProfileCount - 1].mName = "stale";
    CommanderProfiles::ReadList(side, in, reader, "Data\\USCommanders.txt");
    if (side.mProfileCount < 0 || side.mProfileCount > SideRecord::kProfileCount)
        __builtin_trap();
    for (int i = 0; i < SideRecord::kProfileCount; ++i) {
        const CommanderProfile& profile = side.mProfiles[size_t(i)];
        const bool listed = i < side.mProfileCount;
        if (profile.mIndex != (listed ? i : -1) || profile.mKind < 0 || profile.mKind > 4)
            __builtin_trap();
        if (!std::isfinite(profile.mRating1) || !std::isfinite(profile.mRating2) || !std::isfinite(profile.mRating3))
            __builtin_trap();
        if (!listed && (profile.mName.Length() != 0 || profile.mListText.Length() != 0))
            __builtin_trap();
    }
    return 0;
}
