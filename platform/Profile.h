// Settings files of sections and keys ("[Section]", "Key=Value"), read and written in place.
#pragma once

#include "platform/WinTypes.h"

// Section and key names are matched without regard to case; a missing file, section or key
// gives the default.
UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* fileName);
// Copies the value (or the default), cut to size - 1 characters, and returns its length.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* out,
                               DWORD size, const char* fileName);
// Sets a key (a null value removes it; a null key removes the section). The file is created,
// readable by its owner only, on the first write.
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* fileName);
// Binary values as hexadecimal digits followed by a checksum byte (the sum of the bytes).
BOOL GetPrivateProfileStructA(const char* section, const char* key, void* data, UINT size, const char* fileName);
BOOL WritePrivateProfileStructA(const char* section, const char* key, const void* data, UINT size,
                                const char* fileName);
