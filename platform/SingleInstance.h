// Named file mappings, as the game uses them: only to tell whether another copy runs.
#pragma once

#include "platform/FileMapping.h"

// CreateFileMappingA with no file (INVALID_HANDLE_VALUE) and a name is a per-user lock; when
// another holder exists, a handle is still returned and GetLastError reports
// ERROR_ALREADY_EXISTS (183). The lock lives in XDG_RUNTIME_DIR, else in
// <XDG_CACHE_HOME or ~/.cache>/quendril; a folder that is not the user's own with mode 0700 is
// refused. When no lock can be had the result is null, with the reason on standard error.
// CloseHandle on it releases the lock.

namespace platform {

// The lock behind such a mapping: an open descriptor holding it, or -1 (reason on standard
// error); alreadyHeld tells that another holder has it, and the descriptor is then not locked.
int OpenInstanceLock(const char* name, bool& alreadyHeld);

} // namespace platform
