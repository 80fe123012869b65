// SurfaceManager: the named 2D surfaces (screens, icons, font bitmaps), one per image base name.
#pragma once

#include <memory>
#include <vector>

#include "common/renderer/Surface.h"
#include "core/String.h"

class SurfaceManager {
public:
    // The device must outlive every surface the manager holds.
    explicit SurfaceManager(const SurfaceDevice* device = nullptr) : mDevice(device) {}
    ~SurfaceManager() { Clear(); }
    SurfaceManager(const SurfaceManager&) = delete;
    SurfaceManager& operator=(const SurfaceManager&) = delete;

    void SetDevice(const SurfaceDevice* device) { mDevice = device; }

    // The surface filed under the image's base name, loaded on first request. A surface whose
    // load failed is kept too (IsLoaded() tells); null only without a name.
    Surface* Get(const char* fileName, int videoMemory);
    // Deletes the surface and its entry; a surface not held here changes nothing.
    void Release(Surface* surface);
    // Reloads every surface from its file (after a display change).
    bool RestoreAll();
    // Gives up every surface's interfaces, keeping the entries.
    void ReleaseAll();
    void Clear();
    int GetCount() const { return int(mEntries.size()); }

private:
    struct Entry {
        String mKey;
        std::unique_ptr<Surface> mSurface;
    };

    bool LoadInto(Surface& surface, const FileName& fileName, DWORD caps);

    const SurfaceDevice* mDevice;
    std::vector<Entry> mEntries;
};
