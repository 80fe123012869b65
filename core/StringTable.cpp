// Key-to-text table loaded from files of token pairs.
#include "core/StringTable.h"

#include <fstream>

#include "core/DebugLog.h"
#include "core/TextTokenizer.h"
#include "platform/Files.h"

bool StringTable::Load(const char* fileName)
{
    // The open itself tells a missing file, so that the platform's audit of names that failed to
    // open sees it too.
    if (fileName == nullptr || fileName[0] == '\0')
        return false;
    std::ifstream stream;
    if (!platform::OpenInput(stream, fileName, false))
        return false;
    return Load(stream, fileName);
}

bool StringTable::Load(std::istream& stream, const char* name)
{
    TextTokenizer tokenizer(stream);
    int pairs = 0;
    while (!tokenizer.IsAtEnd()) {
        if (!tokenizer.NextToken())
            break;
        const String key = tokenizer.GetToken();
        if (!tokenizer.NextToken())
            break; // a key without text at the end is dropped
        mEntries.emplace(key, tokenizer.GetToken());
        if (++pairs > kMaxPairs) {
            gDebugLog << "StringTable: more than " << kMaxPairs << " pairs in " << LogEscapedPath(name)
                      << "; the rest is ignored" << '\n';
            gDebugLog.Flush();
            return false;
        }
    }
    if (tokenizer.HadLineError()) {
        gDebugLog << "StringTable: " << LogEscapedPath(name) << " was read only up to an over-long line" << '\n';
        gDebugLog.Flush();
        return false;
    }
    // An emptied file leaves every text showing its key.
    if (pairs == 0) {
        gDebugLog << "StringTable: " << LogEscapedPath(name) << " holds no text" << '\n';
        gDebugLog.Flush();
        return false;
    }
    return true;
}

String StringTable::Lookup(const String& key) const
{
    const auto found = mEntries.find(key);
    return found == mEntries.end() ? key : found->second;
}
