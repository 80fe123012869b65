// FontManager: the interface's font bitmaps by slot number, handing out BitmapFonts drawn from them.
#pragma once

#include <cstdint>
#include <memory>

#include "core/String.h"

class BitmapFont;
class Surface;

class FontManager {
public:
    static constexpr int kSlotCount = 17;

    FontManager();
    virtual ~FontManager();
    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    // The folder the font bitmaps are loaded from.
    void SetFontFolder(const String& folder) { mFontFolder = folder; }
    const String& GetFontFolder() const { return mFontFolder; }

    // A new font on the slot's bitmap (loaded on first use), owned by the caller, who calls its
    // Release before deleting it. The slot's users share one copy of the bitmap and its buffers,
    // made for the first and kept while any is left. Null for a slot outside 0..16 or a bitmap
    // that cannot be had.
    BitmapFont* Get(int slot);
    // One user less; at none the bitmap goes back. Never below 0.
    void Release(int slot);
    // Every bitmap goes back and every count becomes 0 (display reset).
    void ReleaseAll();
    // The first slot whose bitmap file has this name (case ignored), else -1.
    int FindFont(const char* fileName) const;
    int GetReferenceCount(int slot) const;
    bool IsValid() const { return mValid != 0; }

private:
    struct Slot {
        String mBitmapName;
        int32_t mReferences = 0;
        Surface* mBitmap = nullptr;
        std::unique_ptr<BitmapFont> mFont; // the glyphs the users share
    };

    // Gives the slot's bitmap back unless another slot on the same file still uses it.
    void LetGo(int slot);

    uint8_t mValid = 1;
    Slot mSlots[kSlotCount];
    String mFontFolder;
};
