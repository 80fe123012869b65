// Starting another program, opening a web address and the program's own file: always an argument
// vector handed to posix_spawn, never a shell, and no descriptor of the game reaches the child.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/Window.h"

// ShellExecuteA's answer on failure ("file not found"); anything above 32 is success.
constexpr intptr_t SE_ERR_FILE_NOT_FOUND = 2;
constexpr intptr_t kShellExecuteOk = 42;

struct STARTUPINFOA {
    DWORD cb = sizeof(STARTUPINFOA);
};

struct PROCESS_INFORMATION {
    HANDLE hProcess = nullptr;
    HANDLE hThread = nullptr;
    DWORD dwProcessId = 0;
    DWORD dwThreadId = 0;
};

// Starts the program at applicationName (or, without one, at the whole command line) with that
// path as its only argument: blanks in the path never split it. The path must name a regular
// file its user may run. Handles are never inherited, whatever inheritHandles says; only the
// standard input, output and error reach the child. The child is not waited for.
BOOL CreateProcessA(const char* applicationName, char* commandLine, void* processAttributes, void* threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, void* environment, const char* currentDirectory,
                    STARTUPINFOA* startupInfo, PROCESS_INFORMATION* processInformation);

// Only the verb "open" (or none) on a file or address: "xdg-open" with that one argument, found
// on the search path. Above 32 when it started, else SE_ERR_FILE_NOT_FOUND. A text that starts
// with '-' would read as an option and is refused.
HINSTANCE ShellExecuteA(HWND window, const char* verb, const char* file, const char* parameters, const char* directory,
                        int showCommand);

// The running program's own path (module null only), from /proc/self/exe. The length copied
// without the terminator; a buffer too small gets the path cut and terminated and the answer is
// its size; 0 on failure.
DWORD GetModuleFileNameA(HANDLE module, char* fileName, DWORD size);

namespace platform {

// What a start hands to posix_spawn.
struct SpawnRequest {
    std::string file;              // the path, or the name looked up on PATH when searchPath
    std::vector<std::string> argv; // argv[0] first
    bool searchPath = false;
    int closeFrom = 3; // every descriptor from this one on is closed in the child
};

// Replaces the real posix_spawn, for tests: the hook answers the child's process id, or 0 when
// the start failed. An empty hook restores the real one.
void SetSpawnHook(std::function<int(const SpawnRequest&)> hook);

// Runs arguments[0] (looked up on PATH when it holds no "/") with the given arguments and waits
// for it. Its exit code; -1 when it could not be started or did not end normally. The program's
// standard output and error go to /dev/null unless keepOutput.
int RunProgram(const std::vector<std::string>& arguments, bool keepOutput = false);

// True when a program of that name can be found on PATH.
bool HasProgram(const std::string& name);

} // namespace platform
