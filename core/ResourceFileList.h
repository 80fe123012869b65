// The short list of resource archive names that start-up reads from "\resourcefiles.txt".
#pragma once

#include <iosfwd>

#include "core/String.h"

class ResourceFileList {
public:
    static constexpr int kMaxEntries = 4;
    static constexpr const char* kDefaultArchive = "tollamer.rsf";
    // The list's name in the game's base folder.
    static constexpr const char* kListFile = "resourcefiles.txt";

    // The folder holds what the shell's screens are read from: the list, or without it the default
    // archive. A folder without either is no data folder of the game.
    static bool IsDataFolder(const String& folder);

    // directory = path + "\".
    void SetDirectory(const String& path);
    // Reads up to four names; false when the file cannot be opened (nothing changed) or holds
    // fewer than four names (the names read are kept).
    bool Load(const char* fileName);
    bool Load(std::istream& stream);

    // directory + entry, or directory + the default archive for an index outside the names
    // read. The result is overwritten by the next call.
    const String& GetPath(int index);

    int GetCount() const { return mCount; }
    const String& GetDirectory() const { return mDirectory; }

private:
    int mCount = 0;
    String mDirectory;
    String mResult;
    String mEntries[kMaxEntries];
};
