// The bitmap fonts of the interface and the folder they are loaded from.
#pragma once

#include "core/String.h"

class FontManager {
public:
    FontManager() = default;
    virtual ~FontManager() = default;

    void SetFontFolder(const String& folder) { mFontFolder = folder; }
    const String& GetFontFolder() const { return mFontFolder; }
    void ReleaseAll() {}

private:
    String mFontFolder;
};
