/*
 * Keeps one surface per base name and hands out plain pointers while the entries keep ownership.
 * Get loads a name on first request and afterwards returns the same object. ReleaseAll and
 * RestoreAll drop and refill the contents inside those objects, so held pointers survive; Release
 * and Clear destroy them.
 */
#include "common/renderer/SurfaceManager.h"

#include "core/DebugLog.h"

bool SurfaceManager::LoadInto(Surface& surface, const FileName& fileName, DWORD caps)
{
    if (mDevice == nullptr)
        return false;
    DDSURFACEDESC format;
    format.ddpfPixelFormat = mDevice->mDisplayFormat;
    surface.ReleaseInterfaces();
    return surface.Load(fileName, caps, &format, 0, 1, 0, 0, 0, 0, false, false, 0, true);
}

Surface* SurfaceManager::Get(const char* fileName, int videoMemory)
{
    if (fileName == nullptr || fileName[0] == '\0') {
        gDebugLog << "SurfaceManager::Get() refused a surface without a name" << '\n';
        gDebugLog.Flush();
        return nullptr;
    }
    const FileName name(fileName);
    const String key = name.GetBaseName();
    // On a hit videoMemory is ignored: the first request decided the placement.
    for (const Entry& entry : mEntries)
        if (entry.mKey == key)
            return entry.mSurface.get();
    auto surface = std::make_unique<Surface>(mDevice);
    surface->SetFileName(name);
    // The entry is kept even if loading fails, so a non-null result may still be unloaded.
    LoadInto(*surface, name, videoMemory > 0 ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    mEntries.push_back(Entry{key, std::move(surface)});
    return mEntries.back().mSurface.get();
}

void SurfaceManager::Release(Surface* surface)
{
    if (surface == nullptr)
        return;
    for (auto at = mEntries.begin(); at != mEntries.end(); ++at)
        if (at->mSurface.get() == surface) {
            // There is no reference count; this ends the surface for every holder.
            mEntries.erase(at);
            return;
        }
}

bool SurfaceManager::RestoreAll()
{
    bool all = true;
    for (Entry& entry : mEntries) {
        Surface& surface = *entry.mSurface;
        const bool keyed = surface.IsColorKeyed();
        const uint32_t key = surface.GetColorKey();
        if (!LoadInto(surface, FileName(surface.GetFileName()), DDSCAPS_SYSTEMMEMORY)) {
            all = false;
            // One failure doesn't stop the rest from being restored.
            continue;
        }
        // 0x80FF00FF splits into red 255, green 0, blue 255, alpha 128.
        if (keyed)
            surface.SetColorKey(int(key >> 16) & 255, int(key >> 8) & 255, int(key) & 255, int(key >> 24) & 255);
    }
    return all;
}

void SurfaceManager::ReleaseAll()
{
    for (Entry& entry : mEntries)
        entry.mSurface->ReleaseInterfaces();
}

void SurfaceManager::Clear()
{
    mEntries.clear();
}
