// Reading the language list and checking the language folders.
#include "core/LanguageManager.h"

#include <climits>
#include <cstdlib>
#include <fstream>

#include "core/DebugLog.h"
#include "core/FileName.h"
#include "core/TextTokenizer.h"
#include "platform/Files.h"

namespace {

// Reads a list of folder names and keeps each entry usable where its folder is absent. Load opens
// the list, ReadList keeps the bare names, and CheckFolders then swaps a missing folder's name for
// that of one that exists. The count is taken from the name vector, so an index below it is valid
// there. kNoName has static storage because GetLanguageName returns a reference.
const String kNoName("");

bool FolderExists(const String& path)
{
    // The failure value has all bits set, so without the first test a missing path would pass as a
    // directory.
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The standard decimal conversion, kept inside the int range.
long ToCount(const char* text)
{
    // Text without leading digits converts to 0, which ReadList accepts as an empty list.
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return value;
}

} // namespace

void LanguageManager::Clear()
{
    mLanguageCount = 0;
    mLanguageNames.clear();
}

const String& LanguageManager::GetLanguageName(int index) const
{
    if (index < 0 || index >= mLanguageCount)
        return kNoName;
    return mLanguageNames[size_t(index)];
}

uint8_t LanguageManager::Load(const String& textFolder)
{
    Clear();
    const String path = textFolder + "\\" + kListFileName;
    std::ifstream stream;
    if (!platform::OpenInput(stream, path, false))
        return 0;
    if (ReadList(stream) == 0)
        return 0;
    CheckFolders(textFolder);
    return 1;
}

uint8_t LanguageManager::ReadList(std::istream& stream)
{
    Clear();
    TextTokenizer tokenizer(stream);
    const long count = tokenizer.NextToken() ? ToCount(tokenizer.GetTokenText()) : 0;
    if (count < 0) {
        gDebugLog << "LanguageManager: negative language count " << count << '\n';
        gDebugLog.Flush();
        return 0;
    }
    // Names are taken as they come, so a count that promises more than the file holds costs nothing.
    long found = 0;
    // Skipped names count as found too: a count of 3 with one bad name reads three tokens, stores
    // two languages and reports no shortage.
    for (; found < count && tokenizer.NextToken(); ++found) {
        const char* name = tokenizer.GetTokenText();
        // Each name becomes a folder below the text folder and a part of the voice paths.
        if (FileName::IsBareFileName(name)) {
            mLanguageNames.emplace_back(name);
        } else {
            gDebugLog << "LanguageManager: \"" << LogEscaped(name) << "\" is not a plain folder name" << '\n';
            gDebugLog.Flush();
        }
    }
    mLanguageCount = int32_t(mLanguageNames.size());
    if (found < count) {
        gDebugLog << "LanguageManager: " << count << " languages announced, " << found << " found" << '\n';
        gDebugLog.Flush();
    }
    return 1;
}

void LanguageManager::CheckFolders(const String& textFolder)
{
    for (int i = 0; i < mLanguageCount; ++i) {
        if (FolderExists(textFolder + "\\" + mLanguageNames[size_t(i)]))
            continue;
        // The search starts at 0 for every missing entry, and a name stays as it is when no folder
        // exists. Entries are replaced, not removed, so the indices keep their meaning and names
        // may repeat.
        for (int j = 0; j < mLanguageCount; ++j) {
            if (FolderExists(textFolder + "\\" + mLanguageNames[size_t(j)])) {
                mLanguageNames[size_t(i)] = mLanguageNames[size_t(j)];
                break;
            }
        }
    }
}
