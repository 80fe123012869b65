// Finding data files by bare name in the folders of the search path.
#include "common/renderer/FileSearchPath.h"

#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/DebugLog.h"
#include "core/FileName.h"
#include "platform/Files.h"

namespace {

std::string Lower(const char* text)
{
    // A null name counts as empty text, so callers may pass one unchecked.
    std::string result(text == nullptr ? "" : text);
    for (char& c : result)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

bool IsPathSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool HasDrive(const char* name)
{
    // Reading the second character needs no length check: the first is a letter by then, so at
    // least the terminator follows it.
    return std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

bool FindsFile(const char* path)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

} // namespace

// Moves the start of the result past each separator it meets, so "a/b\c.tga" gives "c.tga" and
// "C:c.tga" gives "c.tga". A name that ends in a separator gives an empty part, which FindFile
// refuses.
String FileSearchPath::GetFilePart(const char* name)
{
    if (name == nullptr)
        return String("");
    const char* part = HasDrive(name) ? name + 2 : name;
    for (const char* at = part; *at != '\0'; ++at)
        if (IsPathSeparator(*at))
            part = at + 1;
    return String(part);
}

// Works on the text alone, apart from asking for the working folder when the path is relative, so
// the folder need not exist. "\data\.\maps\..\kits/" becomes "\data\kits".
String FileSearchPath::GetFullPath(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return String("");
    std::string text(path);
    if (HasDrive(path))
        text.erase(0, 2);
    if (text.empty() || !IsPathSeparator(text[0])) {
        char current[4096];
        const DWORD length = GetCurrentDirectoryA(sizeof(current), current);
        if (length == 0 || length >= sizeof(current))
            return String("");
        text = std::string(current) + "\\" + text;
    }
    // "." and ".." are resolved in the text, as the directory calls do.
    std::vector<std::string> parts;
    std::string part;
    // The loop runs one step past the last character, so that the last part is closed like those
    // followed by a separator.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsPathSeparator(text[i])) {
            if (part == "..") {
                // A ".." with nothing left to remove is dropped, so a path cannot climb above the
                // root.
                if (!parts.empty())
                    parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += text[i];
        }
    }
    std::string full;
    for (const std::string& each : parts) {
        full.push_back('\\');
        full.append(each);
    }
    // The root leaves no parts and is written as a single "\", since an empty result means
    // failure.
    if (full.empty())
        full.assign(1, '\\');
    // The longest path let through is 255 characters.
    if (int(full.size()) >= kMaxPathLength)
        return String("");
    return String(full.c_str());
}

bool FileSearchPath::AddDirectory(const char* path)
{
    // An empty result covers a null or empty path, one that is too long and an unreadable working
    // folder.
    const String full = GetFullPath(Lower(path).c_str());
    if (full.Length() == 0) {
        gDebugLog << "FileSearchPath: folder refused [" << LogEscapedPath(path) << "]" << '\n';
        gDebugLog.Flush();
        return false;
    }
    // A folder already listed counts as success. It keeps its place in the search order, and the
    // remembered names stay valid.
    for (Directory* directory : mDirectories)
        if (directory->mPath == full)
            return true;
    auto* directory = new Directory{full, {}};
    // In indexed mode FindFile looks only at the listings, so a new folder has to be listed here
    // or its files would not be found.
    if (mIndexed)
        ListDirectory(*directory);
    mDirectories.Append(directory);
    // A name found in a later folder may now be found in this one.
    mFound.clear();
    return true;
}

void FileSearchPath::ListDirectory(Directory& directory) const
{
    // Counted before the folder is opened, so a folder that cannot be listed counts too; its index
    // stays empty.
    ++mDiskSearches;
    directory.mIndex.clear();
    // Only the root ends in "\" already, and must not get a second one.
    const String pattern = directory.mPath + (directory.mPath.EndsWith("\\") ? "*.*" : "\\*.*");
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        directory.mIndex.insert(Lower(found.cFileName));
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

void FileSearchPath::SetIndexed(bool indexed)
{
    // Asking for indexed mode while it is on does not list anything again. To pick up files added
    // since, switch it off and then on.
    if (indexed && !mIndexed)
        for (Directory* directory : mDirectories)
            ListDirectory(*directory);
    mIndexed = indexed;
    mFound.clear();
}

// The folders are tried in the order they were added and the first match wins. On failure fullPath
// is left as it was.
bool FileSearchPath::FindFile(String& fullPath, const char* name) const
{
    if (name == nullptr || name[0] == '\0')
        return false;
    const String part = GetFilePart(name);
    if (part.Length() == 0 || !FileName::IsDataTreeName(part)) {
        gDebugLog << "FileSearchPath: file name refused [" << LogEscapedPath(name) << "]" << '\n';
        gDebugLog.Flush();
        return false;
    }
    if (mIndexed) {
        // The listings hold lower-case names, so the key is lowered too, and the path returned
        // carries the lower-case file name.
        const std::string key = Lower(part);
        for (Directory* directory : mDirectories) {
            if (directory->mIndex.count(key) != 0) {
                fullPath = directory->mPath + "\\" + key.c_str();
                return true;
            }
        }
        return false;
    }
    char current[4096];
    const DWORD length = GetCurrentDirectoryA(sizeof(current), current);
    // Without a known working folder nothing is remembered or answered from memory, because a
    // relative name could then mean another file.
    const bool remembers = length != 0 && length < sizeof(current);
    if (remembers) {
        if (mFoundFrom != current) {
            mFound.clear();
            mFoundFrom = current;
        }
        // The key is the whole name as given, not its file part: "a/x.tga" and "x.tga" are
        // remembered apart.
        if (const auto found = mFound.find(std::string_view(name)); found != mFound.end()) {
            fullPath = found->second;
            return true;
        }
    }
    const auto remember = [&](const String& path) {
        fullPath = path;
        if (remembers)
            mFound.emplace(name, path);
        return true;
    };
    // One call counts once, however many folders are then tried.
    ++mDiskSearches;
    // A name outside the data tree is never opened as given: only its file part is looked up.
    if (FileName::IsDataTreeName(name) && FindsFile(name))
        return remember(String(name));
    for (Directory* directory : mDirectories) {
        const String candidate = directory->mPath + "\\" + part;
        if (FindsFile(candidate))
            return remember(candidate);
    }
    return false;
}

void FileSearchPath::Clear()
{
    // The list holds plain pointers to folders made by AddDirectory, so they are deleted before it
    // is emptied.
    for (Directory* directory : mDirectories)
        delete directory;
    mDirectories.RemoveAll();
    mFound.clear();
}
