// Files and folders over POSIX, with the game's path rules.
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/EscapedText.h"

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDelta = 11644473600ULL;

FILETIME ToFileTime(const struct timespec& ts)
{
    const uint64_t ticks = (uint64_t(ts.tv_sec) + kEpochDelta) * 10000000ULL + uint64_t(ts.tv_nsec) / 100;
    FILETIME ft;
    ft.dwLowDateTime = DWORD(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = DWORD(ticks >> 32);
    return ft;
}

std::vector<std::string> SplitComponents(const std::string& path)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (c == '/') {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        parts.push_back(current);
    return parts;
}

struct Search {
    std::string folder;  // host folder, ending in "/" or empty for the current one
    std::string pattern; // last component of the game pattern
    // The folder's matching names, read whole at the start: "." and ".." first, then the rest in
    // byte order, so that every listing of a folder comes out the same.
    std::vector<std::string> names;
    size_t next = 0;
};

// "." then "..", then byte order.
bool ListedBefore(const std::string& a, const std::string& b)
{
    const int rankA = a == "." ? 0 : a == ".." ? 1 : 2;
    const int rankB = b == "." ? 0 : b == ".." ? 1 : 2;
    if (rankA != rankB)
        return rankA < rankB;
    return std::strcmp(a.c_str(), b.c_str()) < 0;
}

bool MatchPattern(const std::string& pattern, const char* name)
{
    // "*.*" matches every name, with or without a dot, as the game expects.
    if (pattern == "*.*" || pattern == "*")
        return true;
    return fnmatch(pattern.c_str(), name, FNM_CASEFOLD) == 0;
}

bool FillFound(const Search& search, const char* name, WIN32_FIND_DATAA* found)
{
    struct stat st {};
    std::string full = search.folder;
    full.append(name);
    // The entry itself: a symbolic link is told apart from what it names.
    if (lstat(full.c_str(), &st) != 0)
        return false;
    DWORD reparse = 0;
    if (S_ISLNK(st.st_mode)) {
        reparse = FILE_ATTRIBUTE_REPARSE_POINT;
        struct stat target {};
        // A link to nothing lists as a plain file.
        if (stat(full.c_str(), &target) == 0)
            st = target;
        else
            st.st_mode = S_IFREG;
    }
    *found = WIN32_FIND_DATAA{};
    found->dwFileAttributes = (S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL) | reparse;
    found->ftCreationTime = ToFileTime(st.st_ctim);
    found->ftLastAccessTime = ToFileTime(st.st_atim);
    found->ftLastWriteTime = ToFileTime(st.st_mtim);
    const uint64_t size = uint64_t(st.st_size);
    found->nFileSizeHigh = DWORD(size >> 32);
    found->nFileSizeLow = DWORD(size & 0xFFFFFFFFu);
    std::strncpy(found->cFileName, name, MAX_PATH - 1);
    found->cFileName[MAX_PATH - 1] = '\0';
    return true;
}

const char* KindOfFile(mode_t mode)
{
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "something else";
}

// Reads the folder's matching names into the search; false when the folder cannot be opened.
bool ReadNames(Search& search)
{
    DIR* dir = opendir(search.folder.empty() ? "." : search.folder.c_str());
    if (dir == nullptr)
        return false;
    while (dirent* entry = readdir(dir)) {
        if (std::strlen(entry->d_name) >= size_t(MAX_PATH))
            continue;
        if (MatchPattern(search.pattern, entry->d_name))
            search.names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(search.names.begin(), search.names.end(), ListedBefore);
    return true;
}

bool NextMatch(Search& search, WIN32_FIND_DATAA* found)
{
    // An entry removed since the folder was read is passed over.
    while (search.next < search.names.size())
        if (FillFound(search, search.names[search.next++].c_str(), found))
            return true;
    return false;
}

} // namespace

namespace platform {

namespace {
// Only its address matters: it tells CreateDirectoryA which mode to use.
char sOwnerOnlyFolderTag;
} // namespace

void* const kOwnerOnlyFolder = &sOwnerOnlyFolderTag;

std::string HostPath(const char* gamePath)
{
    if (gamePath == nullptr)
        return std::string();
    std::string path(gamePath);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        path.erase(0, 2);

    const bool absolute = !path.empty() && path[0] == '/';
    std::string result = absolute ? "/" : "";
    const std::vector<std::string> parts = SplitComponents(path);
    // Below a folder that is not there in any case, nothing is: the rest stays as written,
    // without reading folders again for every part.
    bool missing = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string candidate = result;
        candidate.append(part);
        struct stat st {};
        if (!missing && part != "." && part != ".." && lstat(candidate.c_str(), &st) != 0) {
            // Not there as written: look for the one entry that differs only in case.
            missing = true;
            DIR* dir = opendir(result.empty() ? "." : result.c_str());
            if (dir != nullptr) {
                while (dirent* entry = readdir(dir)) {
                    if (strcasecmp(entry->d_name, part.c_str()) == 0) {
                        candidate = result;
                        candidate.append(entry->d_name);
                        missing = false;
                        break;
                    }
                }
                closedir(dir);
            }
        }
        result = candidate;
        if (i + 1 < parts.size())
            result += '/';
    }
    if (result.empty() && !path.empty())
        result.assign(1, '.');
    if (!path.empty() && path.back() == '/' && !result.empty() && result.back() != '/')
        result += '/';
    return result;
}

int OpenReadDescriptor(const char* gamePath)
{
    const std::string host = HostPath(gamePath);
    if (host.empty()) {
        NoteOpenFailure(gamePath);
        errno = ENOENT;
        return -1;
    }
    // Not blocking: a named pipe opens at once, to be refused below, instead of waiting for a writer.
    const int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        NoteOpenFailure(gamePath);
        errno = error;
        return -1;
    }
    struct stat st {};
    const bool known = fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        if (known)
            std::fprintf(stderr, "Refusing to read %s: it is %s, not a regular file\n", platform::Escaped(host).c_str(),
                         KindOfFile(st.st_mode));
        close(fd);
        NoteOpenFailure(gamePath);
        errno = EINVAL;
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        close(fd);
        NoteOpenFailure(gamePath);
        errno = error;
        return -1;
    }
    return fd;
}

std::FILE* OpenForRead(const char* gamePath)
{
    const int fd = OpenReadDescriptor(gamePath);
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr)
        close(fd);
    return file;
}

std::string DescriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

bool OpenInput(std::ifstream& stream, const char* gamePath, bool binary)
{
    const int fd = OpenReadDescriptor(gamePath);
    if (fd < 0)
        return false;
    // The stream opens the very file that was checked; without /proc, the name checked a moment ago.
    const auto mode = binary ? std::ios::in | std::ios::binary : std::ios::in;
    stream.open(DescriptorPath(fd), mode);
    if (!stream.is_open())
        stream.open(HostPath(gamePath), mode);
    close(fd);
    if (!stream.is_open()) {
        NoteOpenFailure(gamePath);
        return false;
    }
    return true;
}

namespace {

struct OpenFailureRecord {
    std::mutex mutex;
    std::vector<std::string> names; // in order
    std::unordered_set<std::string> known;
};

OpenFailureRecord& TheOpenFailures()
{
    static OpenFailureRecord record;
    return record;
}

// Names come from data files: one line each, at most this long, with no control characters.
constexpr size_t kMaxNotedName = 1024;

void AppendToAuditFile(const std::string& name)
{
    const char* audit = std::getenv("QUENDRIL_MISSING_FILES");
    if (audit == nullptr || audit[0] == '\0')
        return;
    const int fd = open(audit, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const std::string line = name + '\n';
        // One write: a short append lands whole.
        [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
    }
    close(fd);
}

} // namespace

void NoteOpenFailure(const char* gameName)
{
    std::string name = gameName != nullptr ? gameName : "";
    if (name.size() > kMaxNotedName)
        name.resize(kMaxNotedName);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    OpenFailureRecord& record = TheOpenFailures();
    std::lock_guard<std::mutex> lock(record.mutex);
    if (!record.known.insert(name).second)
        return;
    record.names.push_back(name);
    AppendToAuditFile(name);
}

std::vector<std::string> OpenFailures()
{
    OpenFailureRecord& record = TheOpenFailures();
    std::lock_guard<std::mutex> lock(record.mutex);
    return record.names;
}

void ClearOpenFailures()
{
    OpenFailureRecord& record = TheOpenFailures();
    std::lock_guard<std::mutex> lock(record.mutex);
    record.names.clear();
    record.known.clear();
}

bool OpenOutput(std::ofstream& stream, const char* gamePath, bool binary)
{
    const std::string host = HostPath(gamePath);
    if (host.empty())
        return false;
    stream.open(host, binary ? std::ios::out | std::ios::binary | std::ios::trunc : std::ios::out | std::ios::trunc);
    return stream.is_open();
}

std::FILE* OpenForWriteNoFollow(const char* gamePath, bool ownerOnly)
{
    const std::string host = HostPath(gamePath);
    if (host.empty())
        return nullptr;
    // Not truncated at open and not blocking: a named pipe would stall us, and a file with a
    // second name must be recognised before anything of it is lost.
    const mode_t mode = ownerOnly ? 0600 : 0644;
    const int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        // The caller may say why: the open's own error, not that of the look that follows.
        const int error = errno;
        struct stat st {};
        if (lstat(host.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            std::fprintf(stderr, "Refusing to write %s: it is %s, not a regular file\n",
                         platform::Escaped(host).c_str(), KindOfFile(st.st_mode));
        errno = error;
        return nullptr;
    }
    struct stat st {};
    bool usable = fstat(fd, &st) == 0;
    if (usable && !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "Refusing to write %s: it is %s, not a regular file\n", platform::Escaped(host).c_str(),
                     KindOfFile(st.st_mode));
        usable = false;
    } else if (usable && st.st_nlink != 1) {
        std::fprintf(stderr, "Refusing to write %s: it has %ju names (hard links), and the others would change too\n",
                     platform::Escaped(host).c_str(), uintmax_t(st.st_nlink));
        usable = false;
    }
    const int flags = usable ? fcntl(fd, F_GETFL) : -1;
    // A file left readable by others from before is made the owner's alone too.
    if (flags < 0 || (ownerOnly && (st.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) || ftruncate(fd, 0) != 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "w");
    if (file == nullptr)
        close(fd);
    return file;
}

bool CutOpenFile(std::FILE* file, uint64_t length)
{
    const int fd = file != nullptr ? fileno(file) : -1;
    return fd >= 0 && length <= uint64_t(std::numeric_limits<off_t>::max()) && ftruncate(fd, off_t(length)) == 0;
}

std::string WriteFailureReason(int error)
{
    return error != 0 ? std::string(std::strerror(error)) : std::string("it is not a plain file");
}

std::string UserDataFolder(const char* name)
{
    // A relative XDG_DATA_HOME is to be ignored, as the base directory rules say.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        return std::string(dataHome) + "/" + name;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/share/" + name;
    return std::string();
}

bool IsRealFolder(const char* gamePath)
{
    struct stat st {};
    const std::string host = HostPath(gamePath);
    return !host.empty() && lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool GetLastWriteTime(const char* gamePath, FILETIME* out)
{
    struct stat st {};
    const std::string host = HostPath(gamePath);
    if (host.empty() || out == nullptr || stat(host.c_str(), &st) != 0)
        return false;
    *out = ToFileTime(st.st_mtim);
    return true;
}

} // namespace platform

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* found)
{
    if (pattern == nullptr || found == nullptr)
        return INVALID_HANDLE_VALUE;
    std::string game(pattern);
    for (char& c : game)
        if (c == '\\')
            c = '/';
    const size_t slash = game.find_last_of('/');
    auto search = std::make_unique<Search>();
    if (slash == std::string::npos) {
        search->pattern = game;
    } else {
        search->pattern = game.substr(slash + 1);
        search->folder = platform::HostPath(game.substr(0, slash + 1).c_str());
        if (search->folder.empty())
            search->folder.assign(1, '/');
    }
    if (search->pattern.empty())
        return INVALID_HANDLE_VALUE;
    if (!ReadNames(*search) || !NextMatch(*search, found))
        return INVALID_HANDLE_VALUE;
    return search.release();
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* found)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || found == nullptr)
        return FALSE;
    return NextMatch(*static_cast<Search*>(handle), found) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return FALSE;
    delete static_cast<Search*>(handle);
    return TRUE;
}

DWORD GetFileAttributesA(const char* path)
{
    struct stat st {};
    const std::string host = platform::HostPath(path);
    if (host.empty() || stat(host.c_str(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    if (access(host.c_str(), W_OK) != 0 && !S_ISDIR(st.st_mode))
        attributes = FILE_ATTRIBUTE_READONLY;
    return attributes;
}

BOOL DeleteFileA(const char* path)
{
    const std::string host = platform::HostPath(path);
    return (!host.empty() && unlink(host.c_str()) == 0) ? TRUE : FALSE;
}

BOOL CreateDirectoryA(const char* path, void* security)
{
    if (security != nullptr && security != platform::kOwnerOnlyFolder)
        return FALSE;
    const mode_t mode = security == platform::kOwnerOnlyFolder ? 0700 : 0755;
    const std::string host = platform::HostPath(path);
    return (!host.empty() && mkdir(host.c_str(), mode) == 0) ? TRUE : FALSE;
}

BOOL RemoveDirectoryA(const char* path)
{
    const std::string host = platform::HostPath(path);
    struct stat st {};
    // Only a real folder: rmdir on a link's name fails anyway, but say so plainly.
    if (host.empty() || lstat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return FALSE;
    return rmdir(host.c_str()) == 0 ? TRUE : FALSE;
}

DWORD GetCurrentDirectoryA(DWORD size, char* buffer)
{
    char host[4096];
    if (getcwd(host, sizeof(host)) == nullptr)
        return 0;
    const DWORD length = DWORD(std::strlen(host));
    if (buffer == nullptr || size <= length)
        return length + 1; // the size needed, terminator included
    std::memcpy(buffer, host, length + 1);
    return length;
}

BOOL SetCurrentDirectoryA(const char* path)
{
    const std::string host = platform::HostPath(path);
    return (!host.empty() && chdir(host.c_str()) == 0) ? TRUE : FALSE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b)
{
    const uint64_t ta = (uint64_t(a->dwHighDateTime) << 32) | a->dwLowDateTime;
    const uint64_t tb = (uint64_t(b->dwHighDateTime) << 32) | b->dwLowDateTime;
    return ta < tb ? -1 : (ta > tb ? 1 : 0);
}
