// The list of resource archive names.
#include "core/ResourceFileList.h"

#include <fstream>

#include "core/DebugLog.h"
#include "core/GamePath.h"
#include "core/TextTokenizer.h"
#include "platform/Files.h"

void ResourceFileList::SetDirectory(const String& path)
{
    // The folder may come from the host (the working folder): the names joined to it are the game's.
    mDirectory = ToGamePath(path) + "\\";
}

bool ResourceFileList::IsDataFolder(const String& folder)
{
    for (const char* name : {kListFile, kDefaultArchive}) {
        const DWORD attributes = GetFileAttributesA(ToGamePath(folder) + "\\" + name);
        // A directory bearing one of the names does not count, and either name alone is enough.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return true;
    }
    return false;
}

bool ResourceFileList::Load(const char* fileName)
{
    std::ifstream stream;
    if (fileName == nullptr || !platform::OpenInput(stream, fileName, false)) {
        gDebugLog << "ResourceFileList: cannot open " << LogEscapedPath(fileName) << '\n';
        gDebugLog.Flush();
        return false;
    }
    return Load(stream);
}

// Names go straight into mEntries, and mCount is set only after the loop. With two names in the
// stream the result is false and mCount is 2, so GetPath(2) falls back to the default archive,
// whatever an earlier load left in that slot.
bool ResourceFileList::Load(std::istream& stream)
{
    TextTokenizer tokenizer(stream);
    int count = 0;
    while (count < kMaxEntries && !tokenizer.IsAtEnd()) {
        if (!tokenizer.NextToken())
            break;
        mEntries[count++] = tokenizer.GetToken();
    }
    mCount = count;
    return count == kMaxEntries;
}

// Before a list is loaded mCount is 0, so every index yields the default archive. A caller needing
// two paths at once must copy the first.
const String& ResourceFileList::GetPath(int index)
{
    if (index >= 0 && index < mCount)
        mResult = mDirectory + mEntries[index];
    else
        mResult = mDirectory + kDefaultArchive;
    return mResult;
}
