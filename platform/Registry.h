// Registry values, read from a small key file of ours; nothing here creates or deletes a key.
#pragma once

#include <string>

#include "platform/WinTypes.h"

using HKEY = void*;
using REGSAM = DWORD;
using LSTATUS = LONG;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t(0x80000002u));

constexpr REGSAM KEY_QUERY_VALUE = 0x1;
constexpr DWORD REG_SZ = 1;
constexpr LSTATUS ERROR_REG_SUCCESS = 0;
constexpr LSTATUS ERROR_REG_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_REG_ACCESS_DENIED = 5;
constexpr LSTATUS ERROR_REG_INVALID_HANDLE = 6;
constexpr LSTATUS ERROR_REG_INVALID_PARAMETER = 87;
constexpr LSTATUS ERROR_MORE_DATA = 234;

// Opens a key for reading only; any other access is refused (ERROR_REG_ACCESS_DENIED). A key
// that the key file does not hold is ERROR_REG_FILE_NOT_FOUND.
LSTATUS RegOpenKeyExA(HKEY parent, const char* subKey, DWORD options, REGSAM access, HKEY* key);
// Text values only. The value's bytes and its terminator go to data when *size allows, and *size
// becomes their count; too small a buffer gives ERROR_MORE_DATA with the count needed. A null
// data asks only for the size.
LSTATUS RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LSTATUS RegCloseKey(HKEY key);

namespace platform {

// The key file: <XDG_CONFIG_HOME or ~/.config>/Quendril/Registry.ini, one section per key named
// by its root and path ("[HKEY_LOCAL_MACHINE\Software\...]"), one "Name=text" line per value.
// Empty when no folder can be found.
std::string RegistryKeyFilePath();

} // namespace platform
