// Settings files of sections and keys ("[Section]", "Key=Value"), read and written in place.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/WinTypes.h"

// Section and key names are matched without regard to case; a missing file, section or key
// gives the default. Each call reads the file once; a file larger than
// platform::ProfileFile::kMaxBytes, or one that is not a readable regular file, reads as empty
// and is never written; one the user may not write is read but never written.
// A number that does not fit 32 bits (decimal above 4294967295 or below -2147483648, hexadecimal
// above 0xFFFFFFFF) gives the default.
UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* fileName);
// Copies the value (or the default), cut to size - 1 characters, and returns its length.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* out, DWORD size,
                               const char* fileName);
// Sets a key (a null value removes it; a null key removes the section). The file is created,
// readable by its owner only, on the first write; every byte outside the key's line is kept.
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* fileName);
// Binary values as hexadecimal digits followed by a checksum byte (the sum of the bytes).
BOOL GetPrivateProfileStructA(const char* section, const char* key, void* data, UINT size, const char* fileName);
BOOL WritePrivateProfileStructA(const char* section, const char* key, const void* data, UINT size,
                                const char* fileName);

namespace platform {

// One settings file held in memory, so that a pass of many reads or writes reads the file once
// and replaces it once. The profile calls above are each one load, one operation and one save.
class ProfileFile {
public:
    static constexpr size_t kMaxBytes = size_t(4) << 20;

    enum class Status {
        Read,       // the file's bytes are held
        ReadOnly,   // held too, but the user may not write the file: never saved
        Missing,    // no file: empty, and Save creates it
        TooLarge,   // above kMaxBytes: nothing held, never saved
        Unreadable, // not a regular file or a read error: nothing held, never saved
    };

    // Holds the given bytes as if read from a file.
    explicit ProfileFile(std::string bytes = std::string());

    Status Load(const char* gamePath);
    Status GetStatus() const { return mStatus; }
    bool CanSave() const { return mStatus == Status::Read || mStatus == Status::Missing; }
    const std::string& GetBytes() const { return mBytes; }

    // The same rules as the profile calls of the same names.
    UINT GetInt(const char* section, const char* key, int defaultValue) const;
    DWORD GetString(const char* section, const char* key, const char* defaultValue, char* out, DWORD size) const;
    bool GetStruct(const char* section, const char* key, void* data, UINT size) const;
    // The value exactly as stored after the "=", without the blanks around it.
    bool Find(const char* section, const char* key, std::string* value) const;

    // Replaces the key's line or adds it at the end of the section's first appearance (or a new
    // section at the end of the file); nothing else changes. A null value removes every line of
    // the key in the section, a null key every appearance of the section. Refused (false) for a
    // name or value that would not read back as written: line breaks, "=" or a leading "[" in a
    // key, "]" in a section, blanks around a name.
    bool Write(const char* section, const char* key, const char* value);
    bool WriteStruct(const char* section, const char* key, const void* data, UINT size);

    // Replaces the file at once (temporary file, MoveFileExA), readable by its owner only. False
    // without touching the file when the load refused it, the bytes exceed kMaxBytes or the
    // file is one the user may not write (see ReadOnly). A false result leaves errno saying why:
    // the failed call's own error (ENOSPC for a full disk), EFBIG for bytes over the limit,
    // EACCES for a file the user may not write, EINVAL for something at the temporary file's name
    // that is not a plain file; for a file the load refused, the load's reason (EISDIR for a
    // folder at the name, EINVAL for another thing that is not a plain file, EFBIG, or the
    // failed call's own error). failedAt, when given, then names the host file
    // that stood in the way: the temporary file's name when something there refused the write,
    // else the file itself.
    bool Save(const char* gamePath, std::string* failedAt = nullptr) const;

private:
    // Start of the first line of each key, and the end of each section's first appearance (where
    // its next section begins), by lower-case "section\nkey" and "section".
    void BuildIndex() const;
    // Moves every indexed position past an edit at "at"; "inserted" also moves those at "at".
    void Shift(size_t at, ptrdiff_t delta, bool inserted);
    bool InsertLine(const std::string& sectionName, const std::string& keyName, const std::string& line);
    bool AppendSection(const std::string& sectionName, const std::string& keyName, const std::string& section,
                       const std::string& line);
    bool Remove(const char* section, const char* key);
    std::string LineEnd() const;

    std::string mBytes;
    Status mStatus = Status::Read;
    // Why the load refused the file (an errno), 0 when it did not.
    int mLoadError = 0;
    mutable bool mIndexed = false;
    mutable std::unordered_map<std::string, size_t> mSlots;
    mutable std::vector<size_t> mPositions;
};

} // namespace platform
