// Read-only files as the game asks for them: open a file, learn its size, read it or map it whole.
#pragma once

#include <cstddef>

#include "platform/WinTypes.h"
#include "platform/Window.h"

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD FILE_MAP_READ = 0x4;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// The error numbers GetLastError (platform/Window.h) reports for these calls, beside
// ERROR_SUCCESS and ERROR_FILE_NOT_FOUND.
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_FILE_INVALID = 1006;

// Only reading an existing regular file is offered: any other access, creation mode or file
// kind (a folder, a pipe, a device) fails with INVALID_HANDLE_VALUE. Share mode, security,
// flags and template are accepted and ignored.
HANDLE CreateFileA(const char* path, DWORD access, DWORD shareMode, void* security, DWORD creation, DWORD flags,
                   HANDLE templateFile);
// The low 32 bits of the size; the high ones go to *high when it is given. INVALID_FILE_SIZE
// with the error set on failure.
DWORD GetFileSize(HANDLE file, DWORD* high);
// Reads up to `bytes` from the file's position on and moves the position past them; *read gets
// how many were read, 0 at the end of the file (a file cut short by someone else reads as ending
// there). Synchronous only: an overlapped record is refused. FALSE with the error set on failure.
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytes, DWORD* read, void* overlapped);
// A read-only mapping of the whole file (both sizes 0, no name); an empty file cannot be mapped
// (ERROR_FILE_INVALID). Null on failure. With no file (INVALID_HANDLE_VALUE) and a name it is
// the single-instance check of platform/SingleInstance.h.
HANDLE CreateFileMappingA(HANDLE file, void* security, DWORD protect, DWORD maximumHigh, DWORD maximumLow,
                          const char* name);
// A view of the whole mapping (offset 0, bytes 0 or the mapping's size); it stays valid after
// the mapping and the file are closed, until UnmapViewOfFile.
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes);
BOOL UnmapViewOfFile(const void* view);
// Closes a file or a mapping handle; each handle once.
BOOL CloseHandle(HANDLE handle);
