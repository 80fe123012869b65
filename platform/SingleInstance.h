// Named file mappings, as the game uses them: only to tell whether another copy runs.
#pragma once

#include "platform/WinTypes.h"

constexpr DWORD PAGE_READONLY = 2;

// A named mapping is a per-user lock; when another holder exists, a handle is still returned
// and GetLastError reports ERROR_ALREADY_EXISTS (183). The lock lives in XDG_RUNTIME_DIR, else in
// <XDG_CACHE_HOME or ~/.cache>/quendril; a folder that is not the user's own with mode 0700 is
// refused. When no lock can be had the result is null, with the reason on standard error.
HANDLE CreateFileMappingA(HANDLE file, void* security, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          const char* name);
BOOL CloseHandle(HANDLE handle);
