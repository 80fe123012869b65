// Named mappings as lock files held with flock in the user's runtime folder.
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/Window.h"

namespace {

constexpr uint32_t kMappingTag = 0x4D415050;

struct Mapping {
    uint32_t tag = kMappingTag; // CloseHandle refuses what is not a mapping
    int fd = -1;
};

std::string LockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/')
        return runtime;
    const std::string folder = "/tmp/quendril-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);
    return folder;
}

} // namespace

HANDLE CreateFileMappingA(HANDLE, void*, DWORD, DWORD, DWORD, const char* name)
{
    SetLastError(ERROR_SUCCESS);
    if (name == nullptr)
        return new Mapping;
    std::string safe;
    for (const char* c = name; *c != '\0'; ++c)
        safe += (*c == '/' || *c == '\\') ? '_' : *c;
    const std::string path = LockFolder() + "/" + safe + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    auto* mapping = new Mapping;
    mapping->fd = fd;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        SetLastError(ERROR_ALREADY_EXISTS);
    return mapping;
}

BOOL CloseHandle(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return FALSE;
    auto* mapping = static_cast<Mapping*>(handle);
    if (mapping->tag != kMappingTag)
        return FALSE;
    mapping->tag = 0;
    if (mapping->fd >= 0)
        close(mapping->fd); // releases the lock when we held it
    delete mapping;
    return TRUE;
}
