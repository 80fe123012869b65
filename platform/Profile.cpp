// Our own reader and writer of section/key settings files.
#include "platform/Profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/FileReplace.h"
#include "platform/Files.h"

namespace {

// Reads and edits settings text in place, so that lines an edit does not concern keep their bytes.
// Load fills mBytes; the first lookup or write builds an index from lower-case names to byte
// positions, and later writes keep it in step by shifting those positions. A removal rewrites the
// text and drops the index, which is rebuilt on demand. Save writes a temporary file beside the
// target and renames it over the target. The free functions at the end load the file afresh per
// call, then read it, or change and save it.
constexpr size_t kNone = std::string::npos;

bool IsBlank(char c)
{
    // Line breaks count as blank too: InsertLine relies on that to step back over empty lines, and
    // AppendSection to recognise one.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char Lower(char c)
{
    // Folds ASCII letters alone, so names match the same way in whatever locale the program runs.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string Lower(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = Lower(c);
    return result;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, const char* b)
{
    // A null name matches nothing. The sizes are compared first because std::equal reads as many
    // characters from b as a holds.
    return b != nullptr && a.size() == std::strlen(b) &&
           std::equal(a.begin(), a.end(), b, [](char x, char y) { return Lower(x) == Lower(y); });
}

// A line runs to its "\n" (or the end of the file); its text leaves out the "\r" before that.
struct Line {
    size_t start;
    size_t textEnd;
    // On the last line this is the size of the text, which ends the loops that walk from line to
    // line.
    size_t next;
};

Line LineAt(const std::string& bytes, size_t start)
{
    // In "a=1\r\nb=2" from 0 the newline is at 4, so textEnd becomes 3 and next 5. From 5 no
    // newline is found, and textEnd and next are both 8.
    const size_t newline = bytes.find('\n', start);
    Line line{start, newline == kNone ? bytes.size() : newline, newline == kNone ? bytes.size() : newline + 1};
    // An empty line at the very start of the text has no character before textEnd to look at.
    if (line.textEnd > start && bytes[line.textEnd - 1] == '\r')
        --line.textEnd;
    return line;
}

enum class Kind { Other, Section, Key };

// "[Name]" (anything may follow the "]"), or "Key=Value"; blanks around names and values go.
Kind Parse(std::string_view text, std::string_view* name, std::string_view* value)
{
    const std::string_view trimmed = Trim(text);
    // The section test comes first, so "[a=b]" is a section; "[a=b" has no closing bracket, falls
    // through and becomes a key named "[a".
    if (trimmed.size() >= 2 && trimmed.front() == '[') {
        const size_t close = trimmed.find(']');
        if (close != kNone) {
            *name = Trim(trimmed.substr(1, close - 1));
            return Kind::Section;
        }
    }
    // The first "=" splits the line: "a=b=c" has the value "b=c".
    const size_t equals = text.find('=');
    if (equals == kNone)
        return Kind::Other;
    *name = Trim(text.substr(0, equals));
    *value = Trim(text.substr(equals + 1));
    return Kind::Key;
}

Kind ParseLine(const std::string& bytes, const Line& line, std::string_view* name, std::string_view* value)
{
    return Parse(std::string_view(bytes).substr(line.start, line.textEnd - line.start), name, value);
}

std::string KeyName(std::string_view section, std::string_view key)
{
    // A parsed name holds no line feed, so a key's entry cannot collide with a bare section name,
    // nor section "a" with key "bc" be mistaken for section "ab" with key "c".
    std::string name = Lower(section);
    name += '\n';
    name += Lower(key);
    return name;
}

bool HasLineBreak(const char* text)
{
    return std::strpbrk(text, "\r\n") != nullptr;
}

bool HasBlankEdge(const char* text)
{
    const size_t length = std::strlen(text);
    return length > 0 && (IsBlank(text[0]) || IsBlank(text[length - 1]));
}

// Names that read back as themselves once written.
bool IsSectionName(const char* name)
{
    // A "]" would end the name early: "a]b" would read back as "a".
    return !HasLineBreak(name) && !HasBlankEdge(name) && std::strchr(name, ']') == nullptr;
}

bool IsKeyName(const char* name)
{
    // A "=" would move the split between name and value, and a leading "[" would make the line a
    // section header as soon as a "]" follows, even one in the value.
    return !HasLineBreak(name) && !HasBlankEdge(name) && std::strchr(name, '=') == nullptr && name[0] != '[';
}

// Decimal or "0x" hexadecimal after an optional sign, up to the first other character. False
// when the number does not fit 32 bits, as unsigned or as a negative int.
bool ParseInt(std::string_view text, UINT* out)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    unsigned base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // The two limits let -2147483648 and 4294967295 through and refuse 4294967296.
    const uint64_t limit = negative ? 0x80000000ull : 0xFFFFFFFFull;
    uint64_t result = 0;
    // A text that starts with no digit gives 0 and true, so "abc" reads as 0 and "12px" as 12.
    for (const char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (base == 16 && Lower(c) >= 'a' && Lower(c) <= 'f')
            digit = unsigned(Lower(c) - 'a' + 10);
        else
            break;
        result = result * base + digit;
        // Tested after each digit, so the result fits 32 bits before the next multiplication and
        // the 64-bit value cannot overflow, however long the text is.
        if (result > limit)
            return false;
    }
    *out = negative ? UINT(0u - UINT(result)) : UINT(result);
    return true;
}

// A file the user may not write, or whose mode lets nobody write it, is the user's to keep as it
// is: the replacing rename needs only the folder's write right (and root passes every check), so
// the mode is asked as well.
bool MayReplace(const std::string& host, const struct stat& st)
{
    // AT_EACCESS asks about the effective user, whose rights decide the later file calls; without
    // it the real user would be asked.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
           faccessat(AT_FDCWD, host.c_str(), W_OK, AT_EACCESS) == 0;
}

// Why a file is refused goes to *error: the failed call's own error, EISDIR for a folder at the
// name, EINVAL for anything else that is not a plain file, EFBIG for one over the limit.
platform::ProfileFile::Status ReadWholeFile(const char* gamePath, std::string* bytes, int* error)
{
    using Status = platform::ProfileFile::Status;
    *error = 0;
    const std::string host = platform::HostPath(gamePath);
    if (host.empty()) {
        *error = ENOENT;
        return Status::Unreadable;
    }
    // Without blocking: a pipe put at the name must not stall the program.
    const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // A missing file has its own status and leaves *error at 0, so it can be told from one
        // that is there but cannot be read.
        if (errno == ENOENT)
            return Status::Missing;
        *error = errno;
        return Status::Unreadable;
    }
    struct stat st {};
    Status status = Status::Read;
    if (fstat(fd, &st) != 0) {
        *error = errno;
        status = Status::Unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        status = Status::Unreadable;
    } else if (uint64_t(st.st_size) > platform::ProfileFile::kMaxBytes) {
        *error = EFBIG;
        status = Status::TooLarge;
    } else {
        // One byte more than the size shows a file that grew since fstat.
        bytes->resize(size_t(st.st_size) + 1);
        size_t total = 0;
        for (;;) {
            // A full buffer would ask read for 0 bytes and take the 0 it returns for the end of
            // the file. A 100-byte file gets a buffer of 101: one read brings 100 and the next
            // finds the end. If 101 arrive, the buffer grows to 202, limit permitting.
            if (total == bytes->size()) {
                if (total > platform::ProfileFile::kMaxBytes) {
                    *error = EFBIG;
                    status = Status::TooLarge;
                    break;
                }
                // One byte over the limit is enough to prove the file too large, so the buffer
                // need not grow further.
                bytes->resize(std::min(total * 2, platform::ProfileFile::kMaxBytes + 1));
            }
            const ssize_t count = read(fd, bytes->data() + total, bytes->size() - total);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                *error = errno;
                status = Status::Unreadable;
                break;
            }
            if (count == 0)
                break;
            total += size_t(count);
        }
        bytes->resize(total);
    }
    close(fd);
    if (status == Status::Read && !MayReplace(host, st)) {
        *error = EACCES;
        status = Status::ReadOnly;
    }
    // A read-only file keeps its bytes and can still be read from; after the other failures the
    // text is empty, so lookups find nothing and give their defaults.
    if (status != Status::Read && status != Status::ReadOnly)
        bytes->clear();
    return status;
}

} // namespace

namespace platform {

ProfileFile::ProfileFile(std::string bytes) : mBytes(std::move(bytes)) {}

ProfileFile::Status ProfileFile::Load(const char* gamePath)
{
    // Positions taken from the old text mean nothing in the new one.
    mIndexed = false;
    mBytes.clear();
    mStatus = ReadWholeFile(gamePath, &mBytes, &mLoadError);
    return mStatus;
}

void ProfileFile::BuildIndex() const
{
    // A slot is an index into mPositions. For a section the position is where its first appearance
    // ends, which is where new keys go; for a key it is the start of its line.
    mSlots.clear();
    mPositions.clear();
    std::string section;
    std::string name; // "section\nkey", reused to spare an allocation per line
    bool inSection = false;
    size_t openSlot = kNone; // a section's first appearance, still running
    for (size_t start = 0; start < mBytes.size();) {
        const Line line = LineAt(mBytes, start);
        std::string_view lineName, value;
        const Kind kind = ParseLine(mBytes, line, &lineName, &value);
        if (kind == Kind::Section) {
            // A header ends the running section even when it repeats that section's name.
            if (openSlot != kNone)
                mPositions[openSlot] = start;
            openSlot = kNone;
            section = Lower(lineName);
            inSection = true;
            // A repeated section gets no second slot, but its keys are still indexed under the
            // shared name, so lookups reach them.
            if (mSlots.try_emplace(section, mPositions.size()).second) {
                openSlot = mPositions.size();
                mPositions.push_back(kNone);
            }
        } else if (kind == Kind::Key && inSection) {
            name.assign(section);
            name += '\n';
            for (const char c : lineName)
                name += Lower(c);
            // The first line with a name wins; later duplicates stay in the text without being
            // indexed.
            if (mSlots.try_emplace(name, mPositions.size()).second)
                mPositions.push_back(start);
        }
        start = line.next;
    }
    if (openSlot != kNone)
        mPositions[openSlot] = mBytes.size();
    mIndexed = true;
}

void ProfileFile::Shift(size_t at, ptrdiff_t delta, bool inserted)
{
    // A replaced line keeps its own start, so a position equal to `at` stays. An insertion pushes
    // down whatever stood at `at`, so there an equal position moves too. The signed sum is needed
    // because delta is negative when a line gets shorter.
    for (size_t& position : mPositions)
        if (position > at || (inserted && position == at))
            position = size_t(ptrdiff_t(position) + delta);
}

bool ProfileFile::Find(const char* section, const char* key, std::string* value) const
{
    if (section == nullptr || key == nullptr)
        return false;
    if (!mIndexed)
        BuildIndex();
    const auto found = mSlots.find(KeyName(section, key));
    if (found == mSlots.end())
        return false;
    std::string_view name, text;
    // The index holds just the line's start, so the line is parsed again and the value comes from
    // the current text.
    ParseLine(mBytes, LineAt(mBytes, mPositions[found->second]), &name, &text);
    if (value != nullptr)
        value->assign(text);
    return true;
}

UINT ProfileFile::GetInt(const char* section, const char* key, int defaultValue) const
{
    std::string value;
    UINT result = 0;
    // The default stands in for a missing key and for a number too large for 32 bits, but not for
    // a value without digits, which is 0.
    if (!Find(section, key, &value) || !ParseInt(value, &result))
        return UINT(defaultValue);
    return result;
}

DWORD ProfileFile::GetString(const char* section, const char* key, const char* defaultValue, char* out,
                             DWORD size) const
{
    if (out == nullptr || size == 0)
        return 0;
    std::string value;
    // The default goes through the same trimming and quote removal as a stored value.
    if (!Find(section, key, &value))
        value = Trim(defaultValue != nullptr ? defaultValue : "");
    // One matching pair is removed. The size test keeps a lone quote, which would otherwise count
    // as both the opening and the closing one.
    if (value.size() >= 2 &&
        ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\'')))
        value = value.substr(1, value.size() - 2);
    const size_t length = std::min<size_t>(value.size(), size - 1);
    std::memcpy(out, value.data(), length);
    out[length] = '\0';
    return DWORD(length);
}

bool ProfileFile::GetStruct(const char* section, const char* key, void* data, UINT size) const
{
    std::string value;
    if (data == nullptr || !Find(section, key, &value))
        return false;
    // The text holds two digits per byte plus two for the checksum, so 2 data bytes need 6
    // characters. Widening before the addition keeps the largest UINT from wrapping to 0.
    if (value.size() != (size_t(size) + 1) * 2)
        return false;
    std::vector<unsigned char> bytes(size_t(size) + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char pair[3] = {value[2 * i], value[2 * i + 1], '\0'};
        // strtoul alone would also take a blank or a sign, as in " 1" or "+1".
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
            return false;
        bytes[i] = static_cast<unsigned char>(std::strtoul(pair, nullptr, 16));
    }
    unsigned char sum = 0;
    for (UINT i = 0; i < size; ++i)
        sum = static_cast<unsigned char>(sum + bytes[i]);
    // The caller's data is written after this test, so it keeps its earlier contents when the
    // stored text is damaged.
    if (sum != bytes[size])
        return false;
    std::memcpy(data, bytes.data(), size);
    return true;
}

std::string ProfileFile::LineEnd() const
{
    // The first line decides for the whole file; a text without a line end gets "\r\n".
    const size_t newline = mBytes.find('\n');
    if (newline == kNone)
        return "\r\n";
    return (newline > 0 && mBytes[newline - 1] == '\r') ? "\r\n" : "\n";
}

bool ProfileFile::Write(const char* section, const char* key, const char* value)
{
    if (section == nullptr || !IsSectionName(section))
        return false;
    // A null key removes the whole section, a null value just that key.
    if (key == nullptr || value == nullptr)
        return Remove(section, key);
    // A line break in the value would make its remainder a line of its own when read back.
    if (!IsKeyName(key) || HasLineBreak(value))
        return false;
    if (!mIndexed)
        BuildIndex();
    const std::string line = std::string(key) + "=" + value;
    const std::string keyName = KeyName(section, key);
    const auto found = mSlots.find(keyName);
    if (found != mSlots.end()) {
        const Line old = LineAt(mBytes, mPositions[found->second]);
        // The replacement stops at textEnd, so the line keeps its own line end. The key takes the
        // caller's spelling.
        mBytes.replace(old.start, old.textEnd - old.start, line);
        Shift(old.start, ptrdiff_t(line.size()) - ptrdiff_t(old.textEnd - old.start), false);
        return true;
    }
    const std::string sectionName = Lower(section);
    if (mSlots.count(sectionName) != 0)
        return InsertLine(sectionName, keyName, line);
    return AppendSection(sectionName, keyName, section, line);
}

bool ProfileFile::InsertLine(const std::string& sectionName, const std::string& keyName, const std::string& line)
{
    // After the section's last line that is not blank: the blank lines before the next section
    // stay where they are.
    size_t last = mPositions[mSlots.at(sectionName)];
    // In "[A]\nk=1\n\n[B]\n" section A ends at 9. Stepping back over blanks gives 7, the newline
    // found there is at 7, and the new line goes in at 8, before the blank line. A's end then
    // moves on with the text behind it.
    while (last > 0 && IsBlank(mBytes[last - 1]))
        --last;
    const std::string end = LineEnd();
    const size_t newline = mBytes.find('\n', last);
    size_t at = mBytes.size();
    std::string text = line + end;
    if (newline != kNone)
        at = newline + 1;
    else
        text.insert(0, end); // the file's last line had no line end
    mBytes.insert(at, text);
    Shift(at, ptrdiff_t(text.size()), true);
    mSlots.emplace(keyName, mPositions.size());
    // Counted from the end of the inserted text, because a line end may have been put in front of
    // the new line.
    mPositions.push_back(at + text.size() - line.size() - end.size());
    return true;
}

bool ProfileFile::AppendSection(const std::string& sectionName, const std::string& keyName, const std::string& section,
                                const std::string& line)
{
    const std::string end = LineEnd();
    const size_t oldSize = mBytes.size();
    std::string text;
    if (oldSize > 0) {
        const bool ended = mBytes.back() == '\n';
        if (!ended)
            text += end;
        // A blank line between sections, unless the file already ends with one.
        const size_t lastStart = ended ? mBytes.rfind('\n', oldSize - 2) : mBytes.rfind('\n');
        // For a text of one character, oldSize - 2 wraps around and the search result is no guide,
        // so the check covers the text from 0.
        const size_t from = (lastStart == kNone || oldSize < 2) ? 0 : lastStart + 1;
        if (!std::all_of(mBytes.begin() + ptrdiff_t(from), mBytes.end(), IsBlank))
            text += end;
    }
    const size_t header = oldSize + text.size();
    text += "[" + section + "]" + end;
    const size_t keyStart = oldSize + text.size();
    text += line + end;
    mBytes += text;
    // The section that ended the file now ends where the new one begins.
    for (size_t& position : mPositions)
        if (position == oldSize)
            position = header;
    mSlots.emplace(sectionName, mPositions.size());
    // The new section runs to the end of the text, so that is its end position; its header's start
    // is not stored.
    mPositions.push_back(mBytes.size());
    mSlots.emplace(keyName, mPositions.size());
    mPositions.push_back(keyStart);
    return true;
}

bool ProfileFile::Remove(const char* section, const char* key)
{
    std::string kept;
    kept.reserve(mBytes.size());
    bool inSection = false;
    for (size_t start = 0; start < mBytes.size();) {
        const Line line = LineAt(mBytes, start);
        std::string_view name, value;
        const Kind kind = ParseLine(mBytes, line, &name, &value);
        bool drop = false;
        if (kind == Kind::Section) {
            // Unlike a lookup, which stops at the first match, this goes through repeated sections
            // and duplicate keys as well; otherwise a later duplicate would come to light once the
            // first was gone.
            inSection = SameName(name, section);
            drop = inSection && key == nullptr;
        } else if (inSection) {
            // With a null key the lines below the header go too, blank lines and comments
            // included, up to the next header.
            drop = key == nullptr || (kind == Kind::Key && SameName(name, key));
        }
        if (!drop)
            kept.append(mBytes, start, line.next - start);
        start = line.next;
    }
    mBytes.swap(kept);
    // Dropped lines shift positions by differing amounts, so the index is rebuilt rather than
    // adjusted. Removing something absent also succeeds.
    mIndexed = false;
    return true;
}

bool ProfileFile::WriteStruct(const char* section, const char* key, const void* data, UINT size)
{
    if (key == nullptr || data == nullptr)
        return Write(section, key, nullptr);
    static const char kDigits[] = "0123456789ABCDEF";
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    std::string text;
    unsigned char sum = 0;
    for (UINT i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
        // The sum wraps at 256: the bytes 01 and FF add up to 00 and are stored as "01FF00", the
        // form GetStruct checks.
        sum = static_cast<unsigned char>(sum + bytes[i]);
    }
    text += kDigits[sum >> 4];
    text += kDigits[sum & 15];
    return Write(section, key, text.c_str());
}

bool ProfileFile::Save(const char* gamePath, std::string* failedAt) const
{
    const std::string host = HostPath(gamePath);
    if (failedAt != nullptr)
        *failedAt = host;
    // A file over the limit would never be read again.
    if (mBytes.size() > kMaxBytes) {
        errno = EFBIG;
        return false;
    }
    if (!CanSave()) {
        errno = mLoadError != 0 ? mLoadError : mStatus == Status::ReadOnly ? EACCES : EINVAL;
        return false;
    }
    if (host.empty()) {
        errno = ENOENT;
        return false;
    }
    // Asked again at this point because the file may have appeared or changed its mode since the
    // load.
    if (struct stat existing{}; stat(host.c_str(), &existing) == 0 && !MayReplace(host, existing)) {
        errno = EACCES;
        return false;
    }
    const std::string temporary = host + ".tmp";
    // O_NOFOLLOW refuses a link at the temporary name, and O_NONBLOCK makes a pipe without a
    // reader fail at once instead of waiting for one.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int error = errno;
        // When something stands at the temporary name, that path is the more useful one to report.
        // errno is kept aside because lstat may change it.
        if (struct stat standing{}; failedAt != nullptr && lstat(temporary.c_str(), &standing) == 0)
            *failedAt = temporary;
        errno = error;
        return false;
    }
    // A temporary file left by an earlier run keeps its mode; the settings hold a password.
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && fchmod(fd, 0600) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        if (failedAt != nullptr)
            *failedAt = temporary;
        errno = EINVAL;
        ok = false;
    }
    for (size_t done = 0; ok && done < mBytes.size();) {
        const ssize_t count = write(fd, mBytes.data() + done, mBytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        ok = count > 0;
        // A write of 0 bytes sets no errno, so one is supplied; otherwise the loop would end with
        // a stale reason.
        if (count == 0)
            errno = EIO;
        done += ok ? size_t(count) : 0;
    }
    // The first failure is the one said: a full disk may show only at the close.
    int error = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    // Replacing the file keeps a reader from ever seeing half of it.
    if (ok && !MoveFileExA(temporary.c_str(), host.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        // The half-made file is removed first and errno set afterwards, since unlink may overwrite
        // it.
        unlink(temporary.c_str());
        errno = error;
    }
    return ok;
}

} // namespace platform

UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* fileName)
{
    platform::ProfileFile file;
    // The status can be passed over: a failed load leaves an empty text, and the lookup then gives
    // the default.
    file.Load(fileName);
    return file.GetInt(section, key, defaultValue);
}

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* out, DWORD size,
                               const char* fileName)
{
    platform::ProfileFile file;
    file.Load(fileName);
    return file.GetString(section, key, defaultValue, out, size);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* fileName)
{
    platform::ProfileFile file;
    file.Load(fileName);
    // The steps run from left to right and stop at the first refusal, so a rejected name or value
    // leaves the file on disk untouched.
    return (file.CanSave() && file.Write(section, key, value) && file.Save(fileName)) ? TRUE : FALSE;
}

BOOL GetPrivateProfileStructA(const char* section, const char* key, void* data, UINT size, const char* fileName)
{
    platform::ProfileFile file;
    file.Load(fileName);
    return file.GetStruct(section, key, data, size) ? TRUE : FALSE;
}

BOOL WritePrivateProfileStructA(const char* section, const char* key, const void* data, UINT size, const char* fileName)
{
    platform::ProfileFile file;
    file.Load(fileName);
    return (file.CanSave() && file.WriteStruct(section, key, data, size) && file.Save(fileName)) ? TRUE : FALSE;
}
