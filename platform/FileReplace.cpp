#include "platform/FileReplace.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/CallHook.h"
#include "platform/Files.h"

BOOL MoveFileExA(const char* existing, const char* newName, DWORD flags)
{
    if (existing == nullptr || newName == nullptr || platform::EnterCall("MoveFileExA") != DD_OK)
        return FALSE;
    const std::string from = platform::HostPath(existing);
    const std::string to = platform::HostPath(newName);
    if (from.empty() || to.empty())
        return FALSE;
    struct stat info {};
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0 && lstat(to.c_str(), &info) == 0)
        return FALSE;
    return std::rename(from.c_str(), to.c_str()) == 0 ? TRUE : FALSE;
}
