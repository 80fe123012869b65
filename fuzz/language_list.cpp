// The language list "languages.dir": any bytes.
#include <cstdint>
#include <sstream>
#include <string>

#include "core/FileName.h"
#include "core/LanguageManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    LanguageManager languages;
    languages.ReadList(in);
    if (languages.GetLanguageCount() < 0 || size_t(languages.GetLanguageCount()) > size)
        __builtin_trap();
    for (int i = -1; i <= languages.GetLanguageCount(); ++i)
        languages.GetLanguageName(i).Length();
    // Every name kept becomes a folder: none may lead outside the text folder.
    for (int i = 0; i < languages.GetLanguageCount(); ++i)
        if (!FileName::IsBareFileName(languages.GetLanguageName(i)))
            __builtin_trap();
    return 0;
}
