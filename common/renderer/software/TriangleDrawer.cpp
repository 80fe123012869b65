// The software triangle drawer: targets, texture, state mask and drawer table.
#include "common/renderer/software/TriangleDrawer.h"

#include <limits>

#include "common/renderer/software/Drawers.h"
#include "core/DebugLog.h"

namespace {

// The mask is used directly as the index into mDrawerTable, so it must stay below 256. It is a sum
// of the kDraw bits: 184 is 128 + 32 + 16 + 8, and 56 is the same set without the 5/5/5 bit.
struct TableEntry {
    uint32_t mask;
    DrawerFunction drawer;
};

// Masks with a drawer of their own; every other mask falls to DrawDefault. Copy drawers serve
// both pixel layouts; only the colour-building Gouraud drawers have 5/5/5 variants.
const TableEntry kOwnDrawers[] = {
    {0, DrawAffine},
    {1, DrawAffineKeyed},
    {4, DrawPerspective},
    {5, DrawPerspectiveKeyed},
    {16, DrawAffineZTest},
    {20, DrawPerspectiveZTest},
    {48, DrawAffineZ},
    {49, DrawAffineKeyedZ},
    {50, DrawAffineStippledZ},
    {51, DrawAffineKeyedStippledZ},
    {52, DrawPerspectiveZ},
    {53, DrawPerspectiveKeyedZ},
    {54, DrawPerspectiveStippledZ},
    {55, DrawPerspectiveKeyedStippledZ},
    {56, DrawAffineGouraudZ},
    {57, DrawAffineGouraudKeyedZ},
    {60, DrawPerspectiveGouraudZ},
    {61, DrawPerspectiveGouraudKeyedZ},
    {112, DrawAffineIntensityZ},
    {128, DrawAffine},
    {129, DrawAffineKeyed},
    {144, DrawAffineZTest},
    {176, DrawAffineZ},
    {177, DrawAffineKeyedZ},
    {178, DrawAffineStippledZ},
    {179, DrawAffineKeyedStippledZ},
    {184, DrawAffineGouraudZ555},
    {185, DrawAffineGouraudKeyedZ555},
    {240, DrawAffineIntensityZ},
};

// A power of two has a single bit set, so subtracting one clears it and fills the bits below: 64 &
// 63 is 0, but 96 & 95 leaves 64. Zero would pass that test too and is ruled out first.
bool IsPowerOfTwo(uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

// A 16-bit surface that can be addressed row by row with its pitch.
bool CheckSurface(const LockedSurface& surface, const char* what)
{
    const char* problem = nullptr;
    // The first failing test names the problem. A negative pitch has to be caught before the cast,
    // which would turn it into a huge unsigned value that passes as wide enough. A pixel takes two
    // bytes, so a width of 640 needs a pitch of at least 1280.
    if (surface.mMemory == nullptr)
        problem = "no memory";
    else if (surface.mWidth == 0 || surface.mHeight == 0 || surface.mWidth > TriangleDrawer::kMaxSurfaceSide ||
             surface.mHeight > TriangleDrawer::kMaxSurfaceSide)
        problem = "bad size";
    else if (surface.mPitch < 0 || surface.mPitch % 2 != 0 ||
             static_cast<uint32_t>(surface.mPitch) < surface.mWidth * 2)
        problem = "bad pitch";
    if (problem == nullptr)
        return true;
    gDebugLog << "TriangleDrawer: " << what << " surface refused (" << problem << ", " << surface.mWidth << "x"
              << surface.mHeight << ", pitch " << surface.mPitch << ")\n";
    gDebugLog.Flush();
    return false;
}

} // namespace

TriangleDrawer::TriangleDrawer()
{
    // Every slot gets the default first and the listed masks overwrite theirs afterwards, so no
    // slot stays null and DrawTriangle can call mCurrentDrawer without testing it.
    for (DrawerFunction& entry : mDrawerTable)
        entry = DrawDefault;
    FillSpanTables(kMinSpanTableWidth);
    mStateMask = 0;
    for (const TableEntry& entry : kOwnDrawers)
        mDrawerTable[entry.mask] = entry.drawer;
    mCurrentDrawer = mDrawerTable[0];
}

TriangleDrawer::~TriangleDrawer()
{
    ReleaseTargets();
}

float TriangleDrawer::Reciprocal(uint32_t n, double scale)
{
    if (n == 0)
        return std::numeric_limits<float>::infinity();
    // One rounding to single precision, as if 1/n had been kept unrounded.
    const double reciprocal = 1.0 / static_cast<double>(n);
    return static_cast<float>(reciprocal * scale);
}

void TriangleDrawer::FillSpanTables(uint32_t width)
{
    // One entry more than the width, because a span of the full width is itself used as an index.
    // Resizing may move the storage, so a pointer from GetDepthTable or GetColorTable must not be
    // kept across a widening.
    mDepthTable.resize(width + 1);
    mColorTable.resize(width + 1);
    for (uint32_t n = 0; n <= width; ++n) {
        mDepthTable[n] = Reciprocal(n, 32768.0);
        mColorTable[n] = Reciprocal(n, 65536.0);
    }
}

DrawerFunction TriangleDrawer::GetDrawer(uint32_t mask) const
{
    if (mask >= kDrawerTableSize)
        return nullptr;
    return mDrawerTable[mask];
}

void TriangleDrawer::SetBit(uint32_t bit, bool on)
{
    if (on)
        mStateMask |= bit;
    else
        mStateMask &= ~bit;
    // The lookup runs after each single bit, so the order of the setters shows in the log: from
    // mask 0, setting 16 and then 32 passes through 16 and 48, which both have drawers, while
    // setting 32 first lands on DrawDefault and warns about mask 32.
    const uint32_t index = mStateMask & (kDrawerTableSize - 1);
    mCurrentDrawer = mDrawerTable[index];
    // Callers switch states every frame; one line per mask is enough to tell what is missing.
    if (mCurrentDrawer == DrawDefault && !mWarnedMasks.test(index)) {
        mWarnedMasks.set(index);
        gDebugLog << "WARNING! Using default drawer! (state mask " << mStateMask << ")\n";
        gDebugLog.Flush();
    }
}

bool TriangleDrawer::SetTargets(const LockedSurface& color, const LockedSurface& depth)
{
    // Releasing first means that each refusal below leaves no targets, and that an absent depth
    // surface leaves mDepthPixels null.
    ReleaseTargets();
    if (!CheckSurface(color, "colour"))
        return false;
    const bool hasDepth = depth.mMemory != nullptr;
    if (hasDepth) {
        if (!CheckSurface(depth, "depth"))
            return false;
        // Only the colour surface's size is kept, and it stands for both buffers, so the depth
        // surface may be larger but not smaller.
        if (depth.mWidth < color.mWidth || depth.mHeight < color.mHeight) {
            gDebugLog << "TriangleDrawer: depth surface " << depth.mWidth << "x" << depth.mHeight
                      << " is smaller than the colour surface " << color.mWidth << "x" << color.mHeight << "\n";
            gDebugLog.Flush();
            return false;
        }
    }
    // The tables only grow: a 640-wide target set after a 1024-wide one keeps the larger tables.
    if (color.mWidth > GetSpanTableWidth())
        FillSpanTables(color.mWidth);

    mColorPixels = static_cast<uint16_t*>(color.mMemory);
    mColorPitch = static_cast<uint32_t>(color.mPitch) / 2;
    mWidth = color.mWidth;
    mHeight = color.mHeight;
    mLastRow = mHeight - 1;
    if (hasDepth) {
        mDepthPixels = static_cast<uint16_t*>(depth.mMemory);
        mDepthPitch = static_cast<uint32_t>(depth.mPitch) / 2;
    }
    return true;
}

void TriangleDrawer::ReleaseTargets()
{
    mColorPixels = nullptr;
    mColorPitch = 0;
    mDepthPixels = nullptr;
    mDepthPitch = 0;
    mWidth = 0;
    mHeight = 0;
    mLastRow = 0;
}

bool TriangleDrawer::SetTexture(const LockedSurface& texture)
{
    // Dropped before the checks, so a refused texture leaves none set instead of the previous one.
    mTexels = nullptr;
    if (!CheckSurface(texture, "texture"))
        return false;
    if (!IsPowerOfTwo(texture.mWidth) || !IsPowerOfTwo(texture.mHeight)) {
        gDebugLog << "TriangleDrawer: texture " << texture.mWidth << "x" << texture.mHeight
                  << " refused, its sides must be powers of two\n";
        gDebugLog.Flush();
        return false;
    }
    mTexels = static_cast<const uint16_t*>(texture.mMemory);
    mTextureWidth = texture.mWidth;
    mTextureHeight = texture.mHeight;
    mTexturePitch = static_cast<uint32_t>(texture.mPitch) / 2;
    // With a width of 64 the mask is 63, so column 70 wraps to 70 & 63 = 6.
    mTextureWidthMask = texture.mWidth - 1;
    mTextureHeightMask = texture.mHeight - 1;
    return true;
}

void TriangleDrawer::ClearTexture()
{
    // The sizes stay: only the base says whether a texture is set.
    mTexels = nullptr;
}

void TriangleDrawer::DrawTriangle(const Vertex* a, const Vertex* b, const Vertex* c)
{
    if (a == nullptr || b == nullptr || c == nullptr) {
        gDebugLog << "TriangleDrawer::DrawTriangle() refused a null vertex\n";
        gDebugLog.Flush();
        return;
    }
    mCurrentDrawer(*this, a, b, c);
}
