// Registry reads over the key file; the file is read at each open, so that a changed file is seen.
#include "platform/Registry.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "platform/Profile.h"

namespace {

struct OpenKey {
    std::string section;
    platform::ProfileFile file;
};

// The set owns the objects whose raw pointers are handed out as HKEY: being in it is what makes a
// handle valid, and RegCloseKey deletes what it takes out.
struct Keys {
    std::mutex mutex;
    std::set<OpenKey*> open;
};

Keys& TheKeys()
{
    static Keys keys;
    return keys;
}

const char* RootName(HKEY root)
{
    if (root == HKEY_LOCAL_MACHINE)
        return "HKEY_LOCAL_MACHINE";
    if (root == HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    return nullptr;
}

} // namespace

namespace platform {

// An empty or relative XDG_CONFIG_HOME is passed over in favour of HOME, so the result is either
// absolute or empty.
std::string RegistryKeyFilePath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config != nullptr && config[0] == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/')
            return std::string();
        folder = std::string(home) + "/.config";
    }
    return folder + "/Quendril/Registry.ini";
}

} // namespace platform

LSTATUS RegOpenKeyExA(HKEY parent, const char* subKey, DWORD, REGSAM access, HKEY* key)
{
    if (key == nullptr)
        return ERROR_REG_INVALID_PARAMETER;
    *key = nullptr;
    const char* root = RootName(parent);
    if (root == nullptr || subKey == nullptr)
        return ERROR_REG_INVALID_PARAMETER;
    // Masks out the one right granted: 0x1 passes, while 0x3 leaves 0x2 and is refused.
    if ((access & ~KEY_QUERY_VALUE) != 0)
        return ERROR_REG_ACCESS_DENIED;
    const std::string path = platform::RegistryKeyFilePath();
    if (path.empty())
        return ERROR_REG_FILE_NOT_FOUND;
    auto opened = std::make_unique<OpenKey>();
    opened->section = std::string(root) + "\\" + subKey;
    // An absolute host path: the key file is outside the game's folders.
    // Only read here: a key file the user keeps read-only serves as well.
    if (const auto status = opened->file.Load(path.c_str());
        status != platform::ProfileFile::Status::Read && status != platform::ProfileFile::Status::ReadOnly)
        return ERROR_REG_FILE_NOT_FOUND;
    // The lock is taken only after the file is loaded, so a slow disk does not hold up queries on
    // other threads.
    Keys& keys = TheKeys();
    std::lock_guard<std::mutex> lock(keys.mutex);
    *key = opened.get();
    keys.open.insert(opened.release());
    return ERROR_REG_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size)
{
    if (reserved != nullptr || valueName == nullptr || (data != nullptr && size == nullptr))
        return ERROR_REG_INVALID_PARAMETER;
    Keys& keys = TheKeys();
    // Held to the end of the query, so that RegCloseKey on another thread cannot delete the key
    // while its file is being searched.
    std::lock_guard<std::mutex> lock(keys.mutex);
    // The pointer is only looked up in the set, not followed, until it is found there.
    auto* opened = static_cast<OpenKey*>(key);
    if (keys.open.count(opened) == 0)
        return ERROR_REG_INVALID_HANDLE;
    std::string value;
    if (!opened->file.Find(opened->section.c_str(), valueName, &value))
        return ERROR_REG_FILE_NOT_FOUND;
    if (type != nullptr)
        *type = REG_SZ;
    // The terminator counts: "abc" needs 4, so a buffer of 3 gets ERROR_MORE_DATA with *size set
    // to 4 and no bytes copied.
    const size_t needed = value.size() + 1;
    if (needed > 0xFFFFFFFFu)
        return ERROR_MORE_DATA;
    if (size == nullptr)
        return ERROR_REG_SUCCESS;
    if (data == nullptr) {
        *size = DWORD(needed);
        return ERROR_REG_SUCCESS;
    }
    if (*size < needed) {
        *size = DWORD(needed);
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, value.data(), value.size());
    data[value.size()] = 0;
    *size = DWORD(needed);
    return ERROR_REG_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key)
{
    Keys& keys = TheKeys();
    std::lock_guard<std::mutex> lock(keys.mutex);
    auto* opened = static_cast<OpenKey*>(key);
    // Erasing comes first, so a second close of the same handle finds nothing and returns an error
    // instead of deleting twice.
    if (keys.open.erase(opened) == 0)
        return ERROR_REG_INVALID_HANDLE;
    delete opened;
    return ERROR_REG_SUCCESS;
}
