/*
 * Checks the arguments, lets a test inject a failure, turns both game paths into host paths and
 * only then renames, so every refusal leaves the files untouched.
 */
#include "platform/FileReplace.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/CallHook.h"
#include "platform/Files.h"

BOOL MoveFileExA(const char* existing, const char* newName, DWORD flags)
{
    if (existing == nullptr || newName == nullptr) {
        errno = EINVAL;
        return FALSE;
    }
    // An injected failure says why as a real one does.
    if (const HRESULT injected = platform::EnterCall("MoveFileExA"); injected != DD_OK) {
        // An injected 28 becomes errno 28, while a negative HRESULT becomes EIO.
        errno = injected > 0 && injected < 4096 ? int(injected) : EIO;
        return FALSE;
    }
    const std::string from = platform::HostPath(existing);
    const std::string to = platform::HostPath(newName);
    if (from.empty() || to.empty()) {
        errno = ENOENT;
        return FALSE;
    }
    struct stat info {};
    // lstat looks at a symbolic link itself, so even one pointing nowhere counts as an existing
    // newName.
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0 && lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return FALSE;
    }
    return std::rename(from.c_str(), to.c_str()) == 0 ? TRUE : FALSE;
}
