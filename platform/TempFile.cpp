// Temporary files through mkstemps: O_CREAT | O_EXCL, mode 0600.
#include "platform/TempFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/CallHook.h"

namespace {

// TMPDIR is taken only as an absolute folder whose path the game's path rules leave as it is
// ('\' would become '/'), so the name handed back deletes exactly this file.
std::string TempFolder()
{
    const char* folder = std::getenv("TMPDIR");
    struct stat st {};
    if (folder != nullptr && folder[0] == '/' && std::strchr(folder, '\\') == nullptr && stat(folder, &st) == 0 &&
        S_ISDIR(st.st_mode))
        return folder;
    return P_tmpdir;
}

} // namespace

namespace platform {

std::FILE* CreateTempFile(const char* suffix, std::string& name)
{
    name.clear();
    if (suffix == nullptr || std::strchr(suffix, '/') != nullptr || std::strchr(suffix, '\\') != nullptr ||
        std::strlen(suffix) > 16)
        return nullptr;
    if (FAILED(EnterCall("CreateTempFile")))
        return nullptr;
    std::string path = TempFolder();
    if (path.empty() || path.back() != '/')
        path += '/';
    path += "quendril-XXXXXX";
    path += suffix;
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    // mkstemps opens with O_CREAT | O_EXCL and mode 0600 (a umask can only narrow it).
    const int fd = mkstemps(buffer.data(), int(std::strlen(suffix)));
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        unlink(buffer.data());
        close(fd);
        return nullptr;
    }
    name.assign(buffer.data());
    return file;
}

} // namespace platform
