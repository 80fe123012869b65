// Named mappings as lock files held with flock in a folder only the user can reach.
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Threads.h"
#include "platform/Window.h"

namespace {

constexpr uint32_t kMappingTag = 0x4D415050;

struct Mapping {
    uint32_t tag = kMappingTag; // CloseHandle refuses what is not a mapping
    int fd = -1;
};

// What keeps `folder` from holding our locks, or empty when it is the user's own private folder.
// Anyone else who could make or replace it could hold the lock and keep the game from starting.
std::string FolderFault(const std::string& folder)
{
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0)
        return std::string("it cannot be examined (") + std::strerror(errno) + ")";
    if (S_ISLNK(st.st_mode))
        return "it is a symbolic link, not a folder";
    if (!S_ISDIR(st.st_mode))
        return "it is not a folder";
    if (st.st_uid != geteuid())
        return "it belongs to user " + std::to_string(st.st_uid) + ", not to user " + std::to_string(geteuid());
    if ((st.st_mode & 07777) != 0700) {
        char text[64];
        std::snprintf(text, sizeof text, "its mode is %04o, not 0700", unsigned(st.st_mode & 07777));
        return text;
    }
    return std::string();
}

// The caller goes on without a lock: say why, and what that costs.
void ReportNoLock(const std::string& why)
{
    std::fprintf(stderr, "Instance lock: %s; another running copy will not be detected\n", why.c_str());
}

// The runtime folder when it is sound, else <cache>/quendril, made on first use. Empty, with a
// line on standard error, when neither can be used.
std::string LockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/') {
        const std::string fault = FolderFault(runtime);
        if (fault.empty())
            return runtime;
        std::fprintf(stderr, "Instance lock: not using the runtime folder %s (XDG_RUNTIME_DIR): %s; "
                             "using the cache folder\n", runtime, fault.c_str());
    }
    std::string cache;
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (cacheHome != nullptr && *cacheHome == '/')
        cache = cacheHome;
    else if (home != nullptr && *home == '/')
        cache = std::string(home) + "/.cache";
    if (cache.empty()) {
        ReportNoLock("no folder for it (XDG_RUNTIME_DIR, XDG_CACHE_HOME and HOME are unset)");
        return std::string();
    }
    mkdir(cache.c_str(), 0700); // a new account may have no cache folder yet
    const std::string folder = cache + "/quendril";
    mkdir(folder.c_str(), 0700); // an existing one is judged below
    const std::string fault = FolderFault(folder);
    if (!fault.empty()) {
        ReportNoLock("cannot use the folder " + folder + ": " + fault);
        return std::string();
    }
    return folder;
}

} // namespace

HANDLE CreateFileMappingA(HANDLE, void*, DWORD, DWORD, DWORD, const char* name)
{
    SetLastError(ERROR_SUCCESS);
    if (name == nullptr)
        return new Mapping;
    const std::string folder = LockFolder();
    if (folder.empty())
        return nullptr;
    std::string safe;
    for (const char* c = name; *c != '\0'; ++c)
        safe += (*c == '/' || *c == '\\') ? '_' : *c;
    const std::string path = folder + "/" + safe + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ReportNoLock("cannot open " + path + ": " + std::strerror(errno));
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            ReportNoLock("cannot lock " + path + ": " + std::strerror(errno));
            close(fd);
            return nullptr;
        }
        SetLastError(ERROR_ALREADY_EXISTS);
    }
    auto* mapping = new Mapping;
    mapping->fd = fd;
    return mapping;
}

BOOL CloseHandle(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return FALSE;
    if (platform::CloseSyncHandle(handle))
        return TRUE; // an event or a thread
    if ((reinterpret_cast<uintptr_t>(handle) & 1u) != 0)
        return FALSE; // one closed before: never an address to read
    auto* mapping = static_cast<Mapping*>(handle);
    if (mapping->tag != kMappingTag)
        return FALSE;
    mapping->tag = 0;
    if (mapping->fd >= 0)
        close(mapping->fd); // releases the lock when we held it
    delete mapping;
    return TRUE;
}
