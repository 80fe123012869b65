/*
 * Hands out fonts by slot number and counts the users of each slot, so that bitmap and glyphs are
 * loaded on first demand and dropped with the last user. Get fills a slot in two steps, the
 * surface first and then the glyph font built on it, and gives the caller a font of its own made
 * by Share. Release and ReleaseAll lower the counts and leave the cleanup to LetGo, which looks at
 * the other slots because several can hold one surface.
 */
#include "common/renderer/FontManager.h"

#include <cctype>
#include <memory>

#include "common/renderer/BitmapFont.h"
#include "common/renderer/FileSearchPath.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"

namespace {

struct SlotSpec {
    const char* file;
    int cellWidth;
    int cellHeight;
};

// Slots 0 and 12 to 16 name the same file, so they share one surface, and FindFont answers 0 for
// that name.
constexpr SlotSpec kSlots[FontManager::kSlotCount] = {
    {"default.bmp", 11, 11},  {"ocrb10.bmp", 11, 11},   {"ocrb12.bmp", 12, 13},   {"ocrb16.bmp", 14, 17},
    {"ocrb18.bmp", 18, 19},   {"ocra16.bmp", 17, 17},   {"ocra18.bmp", 16, 19},   {"impact12.bmp", 12, 13},
    {"impact14.bmp", 14, 15}, {"impact16.bmp", 16, 17}, {"impact18.bmp", 20, 19}, {"impact24.bmp", 23, 25},
    {"default.bmp", 11, 11},  {"default.bmp", 11, 11},  {"default.bmp", 11, 11},  {"default.bmp", 11, 11},
    {"default.bmp", 11, 11},
};

constexpr int kFirstCharacter = 32;
constexpr int kLastCharacter = 168;
constexpr uint32_t kMarker = 0x8000FF;

bool SameFontName(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop stops where the shorter name ends, so this holds only when both end there: "ocrb1"
    // against "ocrb10" compares a null with '0'.
    return *a == *b;
}

bool ValidFontSlot(int slot)
{
    return slot >= 0 && slot < FontManager::kSlotCount;
}

} // namespace

FontManager::FontManager()
{
    for (int slot = 0; slot < kSlotCount; ++slot)
        mSlots[slot].mBitmapName = kSlots[slot].file;
}

FontManager::~FontManager()
{
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (mSlots[slot].mReferences != 0) {
            // However many users are left, a count of 1 lets a single Release bring it to 0 and
            // run LetGo.
            mSlots[slot].mReferences = 1;
            Release(slot);
        }
}

BitmapFont* FontManager::Get(int slot)
{
    if (mValid == 0 || !ValidFontSlot(slot))
        return nullptr;
    Slot& entry = mSlots[slot];
    if (entry.mBitmap == nullptr) {
        // The bitmaps are found by name in the font folder, which the search path learns here.
        if (FileSearchPath* searchPath = gRenderer.GetSearchPath();
            searchPath != nullptr && mFontFolder.GetText() != nullptr && mFontFolder.Length() > 0)
            searchPath->AddDirectory(mFontFolder.GetText());
        entry.mBitmap = gRenderer.GetSurface(entry.mBitmapName.GetText(), 0);
        if (entry.mBitmap == nullptr) {
            gDebugLog << "FontManager: could not load the font bitmap " << entry.mBitmapName << '\n';
            gDebugLog.Flush();
            return nullptr;
        }
        // Slots on one file share its one surface.
        for (Slot& other : mSlots)
            if (&other != &entry && other.mBitmap == nullptr && other.mBitmapName == entry.mBitmapName)
                other.mBitmap = entry.mBitmap;
    }
    if (entry.mFont == nullptr) {
        auto font = std::make_unique<BitmapFont>(nullptr, entry.mBitmap);
        if (!font->Init(kSlots[slot].cellWidth, kSlots[slot].cellHeight, kFirstCharacter, kLastCharacter, kMarker, 0,
                        slot, 1)) {
            gDebugLog << "FontManager: the font bitmap " << entry.mBitmapName << " holds no usable glyphs" << '\n';
            gDebugLog.Flush();
            // Without users no Release will follow to give the surface back, so it goes back here.
            if (entry.mReferences == 0)
                LetGo(slot);
            return nullptr;
        }
        entry.mFont = std::move(font);
    }
    std::unique_ptr<BitmapFont> font = entry.mFont->Share(this);
    if (font == nullptr)
        return nullptr;
    font->mCharacterSpacing = 1;
    // Counted only after Share has succeeded, so a failed call adds no user.
    ++entry.mReferences;
    return font.release();
}

void FontManager::LetGo(int slot)
{
    mSlots[slot].mFont.reset();
    Surface* bitmap = mSlots[slot].mBitmap;
    if (bitmap == nullptr)
        return;
    bool stillUsed = false;
    for (const Slot& other : mSlots)
        stillUsed = stillUsed || (&other != &mSlots[slot] && other.mBitmap == bitmap && other.mReferences > 0);
    if (!stillUsed) {
        gRenderer.ReleaseSurface(bitmap);
        // Slots without users may hold this pointer too, since Get copies it to the other slots on
        // the file; clearing it makes their next Get ask for the surface again.
        for (Slot& other : mSlots)
            if (other.mBitmap == bitmap)
                other.mBitmap = nullptr;
    }
    mSlots[slot].mBitmap = nullptr;
}

void FontManager::Release(int slot)
{
    if (!ValidFontSlot(slot) || mSlots[slot].mReferences <= 0)
        return;
    if (--mSlots[slot].mReferences == 0)
        LetGo(slot);
}

void FontManager::ReleaseAll()
{
    // Counts drop one slot at a time, so a surface shared with later slots stays until the last
    // one in use is reached and is released once.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        mSlots[slot].mReferences = 0;
        LetGo(slot);
    }
}

int FontManager::FindFont(const char* fileName) const
{
    if (fileName == nullptr)
        return -1;
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (SameFontName(mSlots[slot].mBitmapName.GetText(), fileName))
            return slot;
    return -1;
}

int FontManager::GetReferenceCount(int slot) const
{
    return ValidFontSlot(slot) ? mSlots[slot].mReferences : 0;
}
