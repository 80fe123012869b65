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

#include "platform/EscapedText.h"
#include "platform/PrivateFolder.h"

namespace {

// The caller goes on without a lock: say why, and what that costs.
void ReportNoLock(const std::string& why)
{
    std::fprintf(stderr, "Instance lock: %s; another running copy will not be detected\n",
                 platform::Escaped(why).c_str());
}

// The runtime folder when it is sound, else <cache>/quendril, made on first use. Empty, with a
// line on standard error, when neither can be used.
std::string LockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/') {
        const std::string fault = platform::PrivateFolderFault(runtime);
        if (fault.empty())
            return runtime;
        std::fprintf(stderr,
                     "Instance lock: not using the runtime folder %s (XDG_RUNTIME_DIR): %s; "
                     "using the cache folder\n",
                     platform::Escaped(runtime).c_str(), platform::Escaped(fault).c_str());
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
    std::string why;
    const std::string folder = platform::PrivateSubFolder(cache, "quendril", &why);
    if (folder.empty())
        ReportNoLock(why);
    return folder;
}

} // namespace

namespace platform {

int OpenInstanceLock(const char* name, bool& alreadyHeld)
{
    alreadyHeld = false;
    const std::string folder = LockFolder();
    if (folder.empty())
        return -1;
    std::string safe;
    for (const char* c = name; *c != '\0'; ++c)
        safe += (*c == '/' || *c == '\\') ? '_' : *c;
    const std::string path = folder + "/" + safe + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ReportNoLock("cannot open " + path + ": " + std::strerror(errno));
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            ReportNoLock("cannot lock " + path + ": " + std::strerror(errno));
            close(fd);
            return -1;
        }
        alreadyHeld = true;
    }
    return fd;
}

} // namespace platform
