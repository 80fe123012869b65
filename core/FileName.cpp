// Path splitting, the two file-system questions and the checks on outside names of FileName.
#include "core/FileName.h"

#include <cctype>
#include <cstring>

#include "platform/Files.h"

namespace {

int FindLast(const String& text, char c)
{
    // strrchr needs real text, so a String without a buffer counts as not holding the character.
    if (!text.HasBuffer())
        return -1;
    const char* found = std::strrchr(text.GetText(), c);
    return found == nullptr ? -1 : int(found - text.GetText());
}

bool IsControl(char c)
{
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters
    // without this cast.
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

} // namespace

// The drive keeps its colon. Here and in the other getters a path without a buffer gives a String
// without one, while a part that is merely absent gives an empty text.
String FileName::GetDrive() const
{
    if (!HasBuffer())
        return String();
    const int colon = Find(0, ':');
    return colon < 0 ? String("") : Left(colon + 1);
}

String FileName::GetDirectory() const
{
    if (!HasBuffer())
        return String();
    const int slash = FindLast(*this, '\\');
    if (slash < 0)
        return String("");
    // The directory keeps its backslashes at both ends and loses the drive: "C:\Data\Maps\a.txt"
    // gives "\Data\Maps\". The setters rely on this, as they join the parts with no separator of
    // their own.
    const String path = Left(slash + 1);
    const int colon = path.Find(0, ':');
    return colon < 0 ? path : path.Mid(colon + 1, path.Length() - colon - 1);
}

String FileName::GetFileName() const
{
    if (!HasBuffer())
        return String();
    const int slash = FindLast(*this, '\\');
    if (slash < 0)
        return String(*this);
    return Mid(slash + 1, Length() - slash - 1);
}

String FileName::GetBaseName() const
{
    if (!HasBuffer())
        return String();
    // Only the last dot ends the stem, so "\Data\a.b.txt" gives "a.b" and GetExtension gives "txt"
    // without its dot.
    const int dot = FindLast(*this, '.');
    const String stem = dot < 0 ? String(*this) : Left(dot);
    const int slash = FindLast(stem, '\\');
    if (slash < 0)
        return stem;
    return stem.Mid(slash + 1, stem.Length() - slash - 1);
}

String FileName::GetExtension() const
{
    if (!HasBuffer())
        return String();
    const int dot = FindLast(*this, '.');
    if (dot < 0)
        return String("");
    return Mid(dot + 1, Length() - dot - 1);
}

void FileName::SetDrive(const String& drive)
{
    if (drive.Length() == 0)
        return;
    *this = drive + GetDirectory() + GetFileName();
}

// A drive in the argument replaces the present one, otherwise the present one stays. On
// "C:\Data\a.txt", "D:\Maps" gives "D:\Maps\a.txt" and "\Maps" gives "C:\Maps\a.txt".
void FileName::SetDirectory(const String& directory)
{
    String rest(directory);
    String drive;
    bool driveGiven = false;
    if (rest.Length() >= 2 && rest[1] == ':') {
        drive = rest.Left(2);
        rest = rest.Mid(2, rest.Length() - 2);
        driveGiven = true;
    }
    // An empty directory, or a drive alone such as "D:", leaves the whole path as it was.
    if (rest.Length() == 0)
        return;
    String text = (driveGiven ? drive : GetDrive()) + rest;
    if (!rest.EndsWith("\\"))
        text += '\\';
    text += GetFileName();
    *this = text;
}

void FileName::SetFileName(const String& name)
{
    *this = GetDrive() + GetDirectory() + name;
}

void FileName::SetBaseName(const String& baseName)
{
    *this = GetDrive() + GetDirectory() + baseName + "." + GetExtension();
}

// The extension is passed without its dot, which is added here.
void FileName::SetExtension(const String& extension)
{
    *this = GetDrive() + GetDirectory() + GetBaseName() + "." + extension;
}

bool FileName::Exists() const
{
    if (!HasBuffer())
        return false;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(GetText(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    // The search handle must be closed by FindClose on each path where the search succeeded.
    FindClose(search);
    return true;
}

// False also when either file is missing, so a false answer does not mean that this file is the
// newer one.
bool FileName::IsOlderThan(const FileName& other) const
{
    if (!HasBuffer() || !other.HasBuffer())
        return false;
    WIN32_FIND_DATAA mine;
    HANDLE search = FindFirstFileA(GetText(), &mine);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    WIN32_FIND_DATAA theirs;
    search = FindFirstFileA(other.GetText(), &theirs);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return CompareFileTime(&mine.ftLastWriteTime, &theirs.ftLastWriteTime) < 0;
}

bool FileName::IsBareFileName(const char* name)
{
    // Two dots in a row are refused anywhere in the name, so "a..b" fails here although
    // IsDataTreeName accepts it.
    if (name == nullptr || name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strstr(name, "..") != nullptr)
        return false;
    for (const char* at = name; *at != '\0'; ++at)
        if (IsControl(*at) || IsSeparator(*at) || *at == ':')
            return false;
    return true;
}

bool FileName::IsDataTreeName(const char* name)
{
    if (name == nullptr || name[0] == '\0' || IsSeparator(name[0]))
        return false;
    if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return false;
    // Start marks the beginning of the current component, and each separator or the final null
    // closes one.
    const char* start = name;
    for (const char* at = name;; ++at) {
        if (*at == '\0' || IsSeparator(*at)) {
            // Tested before the end of the text returns true, so a closing ".." as in "maps/.." is
            // caught as well. Only a component of exactly two dots fails.
            if (at - start == 2 && start[0] == '.' && start[1] == '.')
                return false;
            if (*at == '\0')
                return true;
            start = at + 1;
        } else if (IsControl(*at) || *at == '*' || *at == '?') {
            return false;
        }
    }
}
