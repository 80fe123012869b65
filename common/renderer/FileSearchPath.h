// The list of folders in which images, material descriptions and model kits are found by bare name.
#pragma once

#include <map>
#include <set>
#include <string>

#include "core/SinglyLinkedList.h"
#include "core/String.h"

class FileSearchPath {
public:
    // Longest full folder path accepted, as the directory calls allow.
    static constexpr int kMaxPathLength = 256;

    FileSearchPath() = default;
    FileSearchPath(const FileSearchPath&) = delete;
    FileSearchPath& operator=(const FileSearchPath&) = delete;
    ~FileSearchPath() { Clear(); }

    // Appends a folder (made absolute, lower case); a folder already listed is not added again.
    bool AddDirectory(const char* path);
    // True with the full path when the file is found. Only the file part of the name is looked
    // up in the folders; a relative name inside the data tree that exists as given is kept. A name
    // found on disk is answered from memory afterwards (a file found is taken to stay where it was)
    // until the folders, the mode or the working folder change, or ForgetFound; a name not found
    // is looked for again at every call.
    bool FindFile(String& fullPath, const char* name) const;
    // Forgets the names found: they are looked for on disk again.
    void ForgetFound() const { mFound.clear(); }
    void Clear();

    // The indexed mode answers from the folder listings taken when the folders were added
    // (switching it on lists the folders already added), never touching the disk again.
    void SetIndexed(bool indexed);
    bool IsIndexed() const { return mIndexed; }
    int GetDirectoryCount() const { return mDirectories.GetCount(); }
    // How often a search went to the disk (a name looked for in the folders, or a folder listed);
    // a name answered from memory costs none.
    int GetDiskSearchCount() const { return mDiskSearches; }

    // The text after the last "\" or "/" (and after a drive).
    static String GetFilePart(const char* name);
    // A folder path made absolute and normalised, "\" separated, like the directory calls give it;
    // empty when it is too long.
    static String GetFullPath(const char* path);

private:
    struct Directory {
        String mPath;                 // full path, lower case, no closing "\"
        std::set<std::string> mIndex; // file names in lower case, indexed mode only
    };

    void ListDirectory(Directory& directory) const;

    bool mIndexed = false;
    SinglyLinkedList<Directory*> mDirectories;
    // The names found on disk, as given, and their full paths; and the working folder they were
    // found from (a relative name depends on it).
    mutable std::map<std::string, String, std::less<>> mFound;
    mutable std::string mFoundFrom;
    mutable int mDiskSearches = 0;
};

// The process-wide search path the display creates; null until then. Not owned here.
inline FileSearchPath* gFileSearchPath = nullptr;
