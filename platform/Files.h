// Files and folders as the game names them: "\" separators, drive letters, any letter case.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

// Directory search over one folder with a "*" / "?" pattern in the last component. "." and ".."
// come first, then the other names in byte order. The attributes are the entry's own: a symbolic
// link has FILE_ATTRIBUTE_REPARSE_POINT added to the bits of what it names.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* found);
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* found);
BOOL FindClose(HANDLE search);

DWORD GetFileAttributesA(const char* path);
BOOL DeleteFileA(const char* path);
// Removes an empty folder; a symbolic link (to a folder or not) and a plain file are refused.
BOOL RemoveDirectoryA(const char* path);
// The security argument is null for an ordinary folder (0755) or platform::kOwnerOnlyFolder for one
// only its owner may enter (0700); any other value is refused and nothing is made.
BOOL CreateDirectoryA(const char* path, void* security);
DWORD GetCurrentDirectoryA(DWORD size, char* buffer);
BOOL SetCurrentDirectoryA(const char* path);
// -1 / 0 / 1 as the first time is earlier, equal or later.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

namespace platform {

// CreateDirectoryA's security argument for a folder private to its owner (0700).
extern void* const kOwnerOnlyFolder;

// The host path for a game path: "\" becomes "/", a leading drive ("C:") is dropped, and each
// component that does not exist as written is matched without regard to case.
std::string HostPath(const char* gamePath);

// Opens a file the game reads. Only a regular file is taken, and the open never waits: a named
// pipe, device, socket or folder in the file's place is refused with a line on standard error, so
// that it cannot stall the game for good; every failure is noted as a failed open (below). The
// descriptor, or -1 with errno set.
int OpenReadDescriptor(const char* gamePath);
// The same as a stdio stream for binary reading; null on failure.
std::FILE* OpenForRead(const char* gamePath);
// A name that opens the descriptor's own file again, whatever its name means by then.
std::string DescriptorPath(int fd);

// Streams over game paths, opened as OpenReadDescriptor opens. Reading never creates a file.
bool OpenInput(std::ifstream& stream, const char* gamePath, bool binary = true);
bool OpenOutput(std::ofstream& stream, const char* gamePath, bool binary = true);

// Opens a file for writing, truncated, mode 0644 when created (0600 for a file its owner alone may
// read, which an older file of the name becomes too). Only a regular file with one name is taken:
// a symbolic link, a named pipe or device, or a file with other hard links is refused with a line
// on standard error, so a planted name cannot redirect, stall or truncate something else. Null on
// failure, with errno set when the open itself failed.
std::FILE* OpenForWriteNoFollow(const char* gamePath, bool ownerOnly = false);

// Cuts a file open for writing back to its first `length` bytes: what a write that failed half way
// (a full disk) left of its text goes again. False when the file cannot be cut.
bool CutOpenFile(std::FILE* file, uint64_t length);

// Why a write failed, in the words the player reads: the system's words for the error (a full
// disk, no permission, a folder in the way, ...); for 0, that what stands at the name is not a
// plain file (a link, a pipe or a device).
std::string WriteFailureReason(int error);

// The folder of a program's own data under the user's data folder: $XDG_DATA_HOME/<name>, else
// ~/.local/share/<name>; empty when neither can be named.
std::string UserDataFolder(const char* name);

// The path names a folder itself, not a symbolic link to one.
bool IsRealFolder(const char* gamePath);
// The data names that could not be opened for reading (files, movies, the CD player's
// "cdaudio"), each once, in the order of their first failure. The file openers of this layer note
// theirs; game code that opens a file itself notes its own. When the environment variable
// QUENDRIL_MISSING_FILES names a host file, each newly noted name is also appended to it as one
// line, so that a whole run can be audited from outside.
void NoteOpenFailure(const char* gameName);
std::vector<std::string> OpenFailures();
void ClearOpenFailures();

// Seconds-since-1601 style time of a host file's last write, as the game compares it.
bool GetLastWriteTime(const char* gamePath, FILETIME* out);

} // namespace platform
