// The software triangle drawer: its targets, texture, state mask and table of drawer functions.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "common/renderer/LockedSurface.h"
#include "common/renderer/Vertex.h"

class TriangleDrawer;

// Draws one screen-space triangle; which one runs is fixed by the state mask.
using DrawerFunction = void (*)(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c);

// State-mask bits: each names one render state the software path honours.
constexpr uint32_t kDrawColorKey = 1;
constexpr uint32_t kDrawStipple = 2;
constexpr uint32_t kDrawPerspective = 4;
constexpr uint32_t kDrawGouraud = 8;
constexpr uint32_t kDrawZTest = 16;
constexpr uint32_t kDrawZWrite = 32;
constexpr uint32_t kDrawIntensity = 64;
constexpr uint32_t kDrawRgb555 = 128;

class TriangleDrawer {
public:
    static constexpr int kDrawerTableSize = 256;
    // The span tables cover at least this width; a wider target widens them.
    static constexpr uint32_t kMinSpanTableWidth = 640;
    // Targets and textures beyond this size are refused.
    static constexpr uint32_t kMaxSurfaceSide = 8192;

    TriangleDrawer();
    virtual ~TriangleDrawer();
    TriangleDrawer(const TriangleDrawer&) = delete;
    TriangleDrawer& operator=(const TriangleDrawer&) = delete;

    // Takes the colour and depth memory for the frame; the depth memory may be absent, which
    // makes every drawer that touches depth skip its triangles. False (and a log line) when
    // either surface cannot serve; the previous targets are then released.
    bool SetTargets(const LockedSurface& color, const LockedSurface& depth);
    void ReleaseTargets();

    // Sides must be powers of two (texture addressing wraps by masking); texels are in the
    // target's layout, which the drawers copy or shade without converting.
    bool SetTexture(const LockedSurface& texture);
    void ClearTexture();
    static void SetKeyValue(uint16_t key) { sKeyValue = key; }
    static uint16_t GetKeyValue() { return sKeyValue; }

    void SetColorKeyEnable(bool on) { SetBit(kDrawColorKey, on); }
    void SetStateBit2(bool on) { SetBit(kDrawStipple, on); }
    void SetStateBit4(bool on) { SetBit(kDrawPerspective, on); }
    void SetStateBit8(bool on) { SetBit(kDrawGouraud, on); }
    void SetStateBit16(bool on) { SetBit(kDrawZTest, on); }
    void SetStateBit32(bool on) { SetBit(kDrawZWrite, on); }
    void SetStateBit64(bool on) { SetBit(kDrawIntensity, on); }
    void SetStateBit128(bool on) { SetBit(kDrawRgb555, on); }

    // The display's 5/5/5 layout, as told by its pixel masks.
    static bool IsRgb555Format(uint32_t redMask, uint32_t greenMask)
    {
        return redMask == 0x7C00u && greenMask == 0x03E0u;
    }

    uint32_t GetStateMask() const { return mStateMask; }
    DrawerFunction GetCurrentDrawer() const { return mCurrentDrawer; }
    DrawerFunction GetDrawer(uint32_t mask) const;

    // Runs the current drawer; null vertices are refused.
    void DrawTriangle(const Vertex* a, const Vertex* b, const Vertex* c);

    // What the drawers read.
    uint16_t* GetColorPixels() const { return mColorPixels; }
    uint32_t GetColorPitch() const { return mColorPitch; } // in pixels
    uint16_t* GetDepthPixels() const { return mDepthPixels; }
    uint32_t GetDepthPitch() const { return mDepthPitch; } // in depth values
    uint32_t GetWidth() const { return mWidth; }
    uint32_t GetHeight() const { return mHeight; }
    uint32_t GetLastRow() const { return mLastRow; }

    const uint16_t* GetTexels() const { return mTexels; }
    uint32_t GetTextureWidth() const { return mTextureWidth; }
    uint32_t GetTextureHeight() const { return mTextureHeight; }
    uint32_t GetTexturePitch() const { return mTexturePitch; } // in texels
    uint32_t GetTextureWidthMask() const { return mTextureWidthMask; }
    uint32_t GetTextureHeightMask() const { return mTextureHeightMask; }

    // 32768/n and 65536/n for n = 0 .. GetSpanTableWidth(); entry 0 is +infinity.
    const float* GetDepthTable() const { return mDepthTable.data(); }
    const float* GetColorTable() const { return mColorTable.data(); }
    uint32_t GetSpanTableWidth() const { return static_cast<uint32_t>(mDepthTable.size()) - 1; }
    // The same values for any n: a span cut at the left edge is stepped over its whole length,
    // which can be longer than the tables.
    float GetDepthReciprocal(uint32_t n) const
    {
        return n < mDepthTable.size() ? mDepthTable[n] : Reciprocal(n, 32768.0);
    }
    float GetColorReciprocal(uint32_t n) const
    {
        return n < mColorTable.size() ? mColorTable[n] : Reciprocal(n, 65536.0);
    }

private:
    static float Reciprocal(uint32_t n, double scale);
    void SetBit(uint32_t bit, bool on);
    void FillSpanTables(uint32_t width);

    uint16_t* mColorPixels = nullptr;
    uint32_t mColorPitch = 0;
    uint16_t* mDepthPixels = nullptr;
    uint32_t mDepthPitch = 0;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mLastRow = 0;

    const uint16_t* mTexels = nullptr;
    uint32_t mTextureWidth = 0;
    uint32_t mTextureHeight = 0;
    uint32_t mTexturePitch = 0;
    uint32_t mTextureWidthMask = 0;
    uint32_t mTextureHeightMask = 0;

    DrawerFunction mCurrentDrawer = nullptr;
    uint32_t mStateMask = 0;
    DrawerFunction mDrawerTable[kDrawerTableSize] = {};
    // Masks already reported as falling to the default drawer.
    std::bitset<kDrawerTableSize> mWarnedMasks;

    std::vector<float> mDepthTable;
    std::vector<float> mColorTable;

    static inline uint16_t sKeyValue = 0;
};
