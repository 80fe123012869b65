// Program starts and web addresses through posix_spawn, and the program's own path.
#include "platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "platform/CallHook.h"
#include "platform/Files.h"

// Starts other programs and reports the path of the running one. CreateProcessA and ShellExecuteA
// check their input, announce the call through EnterCallWithTexts and hand a SpawnRequest to
// Spawn, which gives it to the hook when one is set and to RealSpawn otherwise. RunProgram calls
// posix_spawnp itself, so the hook does not see it, and it waits for the child. Both real routes
// take their signal settings from ChildAttributes. The hook is the one piece of shared state and
// is guarded by gSpawnMutex.
extern char** environ;

namespace platform {
namespace {

std::mutex gSpawnMutex;
std::function<int(const SpawnRequest&)> gSpawnHook;

// What a child starts with besides its descriptors: the default action for a broken pipe, whatever
// the game set for itself.
class ChildAttributes {
public:
    ChildAttributes()
    {
        // An ignored signal stays ignored across an exec, so a game that ignores SIGPIPE would
        // pass that on; the child gets the default action back. Callers must ask IsReady before
        // using Get, because a constructor cannot return the failure.
        if (posix_spawnattr_init(&mAttributes) != 0)
            return;
        mInitialised = true;
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        mReady = posix_spawnattr_setsigdefault(&mAttributes, &defaults) == 0 &&
                 posix_spawnattr_setflags(&mAttributes, POSIX_SPAWN_SETSIGDEF) == 0;
    }
    ~ChildAttributes()
    {
        // This goes by mInitialised, not mReady: when a later setter fails, the attributes still
        // have to be released.
        if (mInitialised)
            posix_spawnattr_destroy(&mAttributes);
    }
    // A copy would destroy the same attributes a second time.
    ChildAttributes(const ChildAttributes&) = delete;
    ChildAttributes& operator=(const ChildAttributes&) = delete;

    bool IsReady() const { return mReady; }
    const posix_spawnattr_t* Get() const { return &mAttributes; }

private:
    posix_spawnattr_t mAttributes{};
    bool mInitialised = false;
    bool mReady = false;
};

// The child's process id, or 0.
int RealSpawn(const SpawnRequest& request)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return 0;
    // Sockets, the lock file and the log stay the game's.
    if (posix_spawn_file_actions_addclosefrom_np(&actions, request.closeFrom) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return 0;
    }
    std::vector<char*> argv;
    argv.reserve(request.argv.size() + 1);
    // The pointers lead into the strings of the request, which must therefore stay unchanged until
    // the spawn call has returned. The vector ends with a null pointer, as exec expects.
    for (const std::string& argument : request.argv)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const ChildAttributes attributes;
    if (!attributes.IsReady()) {
        posix_spawn_file_actions_destroy(&actions);
        return 0;
    }
    pid_t child = 0;
    // The spawn calls return the error number themselves instead of setting errno, so 0 is success
    // and `child` counts only then.
    const int result =
        request.searchPath
            ? posix_spawnp(&child, request.file.c_str(), &actions, attributes.Get(), argv.data(), environ)
            : posix_spawn(&child, request.file.c_str(), &actions, attributes.Get(), argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? int(child) : 0;
}

int Spawn(const SpawnRequest& request)
{
    std::function<int(const SpawnRequest&)> hook;
    {
        // The hook is copied under the lock and called after it is released, so a hook may itself
        // call SetSpawnHook without a deadlock, and a slow start holds nobody up.
        std::lock_guard<std::mutex> lock(gSpawnMutex);
        hook = gSpawnHook;
    }
    return hook ? hook(request) : RealSpawn(request);
}

bool IsRunnableFile(const std::string& path)
{
    struct stat info {};
    // The regular-file test is needed beside X_OK, since a folder with search permission passes
    // access too. stat follows links, so a link to a program is accepted.
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

} // namespace

void SetSpawnHook(std::function<int(const SpawnRequest&)> hook)
{
    std::lock_guard<std::mutex> lock(gSpawnMutex);
    gSpawnHook = std::move(hook);
}

int RunProgram(const std::vector<std::string>& arguments, bool keepOutput)
{
    if (arguments.empty() || arguments[0].empty())
        return -1;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    if (!keepOutput) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    const ChildAttributes attributes;
    if (!attributes.IsReady()) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    pid_t child = 0;
    const int started = posix_spawnp(&child, argv[0], &actions, attributes.Get(), argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = 0;
    // A signal handled during the wait interrupts it with EINTR while the child still runs, so the
    // wait is taken up again; other errors end it with -1.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child ended by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HasProgram(const std::string& name)
{
    if (name.empty())
        return false;
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return false;
    const std::string folders(path);
    size_t start = 0;
    // With "/a:/b" the rounds take 0 to 2 and 3 to 5; start then becomes 6, past the size of 5,
    // and the loop ends. Capping the end at the size turns "no more colons" into the last folder.
    // Empty entries are skipped, not read as the current folder.
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace platform

BOOL CreateProcessA(const char* applicationName, char* commandLine, void*, void*, BOOL, DWORD, void*, const char*,
                    STARTUPINFOA*, PROCESS_INFORMATION* processInformation)
{
    const char* program = applicationName != nullptr ? applicationName : commandLine;
    if (program == nullptr || program[0] == '\0')
        return FALSE;
    const std::string path = platform::HostPath(program);
    if (platform::EnterCallWithTexts("CreateProcessA", {path}) != DD_OK)
        return FALSE;
    // Tested before the start, so that a missing file or a folder fails here, whether or not a
    // hook is set.
    if (!platform::IsRunnableFile(path))
        return FALSE;
    platform::SpawnRequest request;
    request.file = path;
    request.argv = {path};
    const int child = platform::Spawn(request);
    if (child <= 0)
        return FALSE;
    // The handles stay null; the process id is all the caller gets.
    if (processInformation != nullptr) {
        *processInformation = PROCESS_INFORMATION();
        processInformation->dwProcessId = DWORD(child);
    }
    return TRUE;
}

HINSTANCE ShellExecuteA(HWND, const char* verb, const char* file, const char*, const char*, int)
{
    const auto failed = reinterpret_cast<HINSTANCE>(SE_ERR_FILE_NOT_FOUND);
    if (file == nullptr || file[0] == '\0' || file[0] == '-')
        return failed;
    // The comparison is exact, so "Open" is refused like other verbs; a null verb counts as
    // "open".
    if (verb != nullptr && std::strcmp(verb, "open") != 0)
        return failed;
    if (platform::EnterCallWithTexts("ShellExecuteA", {"xdg-open", file}) != DD_OK)
        return failed;
    platform::SpawnRequest request;
    request.file = "xdg-open";
    request.argv = {"xdg-open", file};
    request.searchPath = true;
    return platform::Spawn(request) > 0 ? reinterpret_cast<HINSTANCE>(kShellExecuteOk) : failed;
}

DWORD GetModuleFileNameA(HANDLE module, char* fileName, DWORD size)
{
    if (module != nullptr || fileName == nullptr || size == 0 || platform::EnterCall("GetModuleFileNameA") != DD_OK)
        return 0;
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path));
    // readlink neither terminates the text nor reports a cut, so a completely filled buffer may
    // hold a cut path and is treated as a failure.
    if (length <= 0 || size_t(length) >= sizeof(path))
        return 0;
    // A path of 10 characters with size 10 gives 9 characters, a terminator and the answer 10;
    // size 11 holds it whole and also answers 10. An answer equal to the size therefore means the
    // path was cut.
    if (DWORD(length) >= size) {
        std::memcpy(fileName, path, size - 1);
        fileName[size - 1] = '\0';
        return size;
    }
    std::memcpy(fileName, path, size_t(length));
    fileName[length] = '\0';
    return DWORD(length);
}
