// The list of languages: one folder per language below the text folder, read from "languages.dir".
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "core/String.h"

class LanguageManager {
public:
    static constexpr const char* kListFileName = "languages.dir";

    LanguageManager() = default;
    LanguageManager(const LanguageManager&) = delete;
    LanguageManager& operator=(const LanguageManager&) = delete;
    virtual ~LanguageManager() = default;

    // Reads text folder + "\languages.dir" and checks the folders: 1 when the file was read, 0
    // when it cannot be opened or its count is negative (the manager is then empty).
    uint8_t Load(const String& textFolder);
    // The list itself: the count line, then one folder name per line. A count beyond the names
    // present is cut to them; a name that is not a bare file name is skipped. Returns 0 for a
    // negative count.
    uint8_t ReadList(std::istream& stream);
    // A language whose folder is missing takes the name of the first language whose folder exists.
    void CheckFolders(const String& textFolder);

    int GetLanguageCount() const { return mLanguageCount; }
    // The folder name of a language; the empty name for an index outside the list.
    const String& GetLanguageName(int index) const;

private:
    void Clear();

    int32_t mLanguageCount = 0;
    std::vector<String> mLanguageNames;
};
