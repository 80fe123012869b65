// Renaming a file over another in one step, for writes that must never leave half a file.
#pragma once

#include "platform/WinTypes.h"

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;

// Renames existing to newName. Without MOVEFILE_REPLACE_EXISTING an existing newName is kept and
// the call fails; with it, newName is replaced atomically (same folder). A failure leaves errno
// saying why. Tests fail it through platform::InjectFailure("MoveFileExA", result): a result from 1
// to 4095 is the errno the failure leaves (ENOSPC: a full disk), any other result leaves EIO.
BOOL MoveFileExA(const char* existing, const char* newName, DWORD flags);
