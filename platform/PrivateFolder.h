// Folders only the user may reach: the program's private folder, and the "Windows folder" whose
// TEMP sub-folder holds the temporary copies of sounds.
#pragma once

#include <string>

#include "platform/WinTypes.h"

// The private folder <program folder>/windows, made on first use, as a host path without a
// trailing separator. Returns its length; when `size` is too small, the size needed (terminator
// included) and nothing is written; 0 when no private folder can be had (the reason goes to
// standard error).
UINT GetWindowsDirectoryA(char* buffer, UINT size);

namespace platform {

// What keeps `folder` from being private, or empty when it is a folder (not a link) of the user's
// own with mode 0700. Anyone else who could make or replace it could plant or read files there.
std::string PrivateFolderFault(const std::string& folder);

// The program's private folder: <XDG_RUNTIME_DIR>/quendril when the runtime folder is sound,
// else <XDG_CACHE_HOME or ~/.cache>/quendril. Made (0700) on first use; empty, with the reason in
// `why`, when neither can be used.
std::string ProgramFolder(std::string* why);

// `parent`/`name`, made 0700 when missing and then checked like the program folder. Empty, with
// the reason in `why`, when it is not private.
std::string PrivateSubFolder(const std::string& parent, const char* name, std::string* why);

// Deletes a game path only when it names a regular file; a link (never followed), folder or
// device is left alone. True when a file was deleted.
bool RemoveRegularFile(const char* gamePath);

} // namespace platform
