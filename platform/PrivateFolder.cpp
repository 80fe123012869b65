// The program's private folders on the user's runtime or cache folder.
#include "platform/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/EscapedText.h"
#include "platform/Files.h"

namespace platform {

// Finds or makes folders that only the user may enter, and deletes plain files. PrivateFolderFault
// is the common test: PrivateSubFolder makes a folder and then puts it through that test,
// ProgramFolder uses it to choose between the runtime and the cache folder, and
// GetWindowsDirectoryA adds one level below the folder chosen. Failure travels up as an empty
// string, with the reason in `why`. RemoveRegularFile stands apart from this chain.
std::string PrivateFolderFault(const std::string& folder)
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
    // The mask 07777 keeps the set-id and sticky bits in the comparison, so 01700 is refused just
    // as 0755 is.
    if ((st.st_mode & 07777) != 0700) {
        char text[64];
        std::snprintf(text, sizeof text, "its mode is %04o, not 0700", unsigned(st.st_mode & 07777));
        return text;
    }
    return std::string();
}

std::string PrivateSubFolder(const std::string& parent, const char* name, std::string* why)
{
    const std::string folder = parent + "/" + name;
    // The result is not needed: a missing parent shows up in the check as a folder that cannot be
    // examined.
    mkdir(folder.c_str(), 0700); // an existing one is judged below
    const std::string fault = PrivateFolderFault(folder);
    if (!fault.empty()) {
        if (why != nullptr)
            *why = "cannot use the folder " + folder + ": " + fault;
        return std::string();
    }
    return folder;
}

std::string ProgramFolder(std::string* why)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/' && PrivateFolderFault(runtime).empty()) {
        // A failure here still falls through to the cache folder, so `why` may be filled although
        // a folder is returned; go by the result, not by the text.
        const std::string folder = PrivateSubFolder(runtime, "quendril", why);
        if (!folder.empty())
            return folder;
    }
    std::string cache;
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (cacheHome != nullptr && *cacheHome == '/')
        cache = cacheHome;
    else if (home != nullptr && *home == '/')
        cache = std::string(home) + "/.cache";
    if (cache.empty()) {
        if (why != nullptr)
            *why = "no folder for it (XDG_RUNTIME_DIR, XDG_CACHE_HOME and HOME are unset)";
        return std::string();
    }
    mkdir(cache.c_str(), 0700); // a new account may have no cache folder yet
    return PrivateSubFolder(cache, "quendril", why);
}

bool RemoveRegularFile(const char* gamePath)
{
    const std::string host = HostPath(gamePath);
    struct stat st {};
    if (host.empty() || lstat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return unlink(host.c_str()) == 0;
}

} // namespace platform

UINT GetWindowsDirectoryA(char* buffer, UINT size)
{
    std::string why;
    std::string folder = platform::ProgramFolder(&why);
    if (!folder.empty())
        folder = platform::PrivateSubFolder(folder, "windows", &why);
    if (folder.empty()) {
        std::fprintf(stderr, "No private folder for temporary files: %s\n", platform::Escaped(why).c_str());
        return 0;
    }
    const UINT length = UINT(folder.size());
    // A folder of 20 characters needs a size of 21: with 20 the answer is 21 and the buffer stays
    // untouched.
    if (buffer == nullptr || size <= length)
        return length + 1;
    std::memcpy(buffer, folder.c_str(), length + 1);
    return length;
}
