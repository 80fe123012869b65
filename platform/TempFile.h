// A new file of our own in the temporary folder, for data the program unpacks and throws away.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Creates a new, uniquely named file "quendril-XXXXXX" + suffix in TMPDIR (when it names an
// absolute folder), else in the system's temporary folder: created exclusively with mode 0600,
// so that no existing file or link is ever opened. Returns it open for binary writing and sets
// name to its path (a host path, usable as a game path); null, with name cleared, on failure.
// The caller closes it and removes it with DeleteFileA.
std::FILE* CreateTempFile(const char* suffix, std::string& name);

} // namespace platform
