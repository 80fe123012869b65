// The software 3-D engine: one path for both devices, so that what tests see is what the game sees.
#include "platform/SoftwareDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <immintrin.h>

#include "platform/DeviceMath.h"
#include "platform/ProcessorFeatures.h"

namespace platform {

namespace {

D3DMATRIX Identity()
{
    D3DMATRIX m;
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

void UnpackColor(D3DCOLOR color, float& r, float& g, float& b, float& a)
{
    a = float((color >> 24) & 0xFF);
    r = float((color >> 16) & 0xFF);
    g = float((color >> 8) & 0xFF);
    b = float(color & 0xFF);
}

float Clamp01(float value)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

bool DepthPasses(DWORD function, uint32_t incoming, uint32_t stored)
{
    switch (function) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return incoming < stored;
    case D3DCMP_EQUAL: return incoming == stored;
    case D3DCMP_LESSEQUAL: return incoming <= stored;
    case D3DCMP_GREATER: return incoming > stored;
    case D3DCMP_NOTEQUAL: return incoming != stored;
    case D3DCMP_GREATEREQUAL: return incoming >= stored;
    default: return true;
    }
}

// A pixel bound from a float that may be far outside the target (or not a number).
int Bound(float value, int low, int high)
{
    if (!(value > float(low)))
        return low;
    if (value > float(high))
        return high;
    return int(value);
}

// floor, for a value well inside the range of int (no library call on the baseline instruction set).
int FloorToInt(float value)
{
    const int truncated = int(value);
    return float(truncated) > value ? truncated - 1 : truncated;
}

int Wrap(int value, int size)
{
    // Textures are mostly a power of two on a side: a mask gives the same, without a division.
    if ((size & (size - 1)) == 0)
        return value & (size - 1);
    const int r = value % size;
    return r < 0 ? r + size : r;
}

} // namespace

void ChannelDecoder::Set(DWORD channelMask)
{
    mask = channelMask;
    shift = 0;
    scale = 0;
    if (mask == 0)
        return;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const uint32_t top = mask >> shift;
    scale = uint32_t((255u << 16) / top) + 1u;
}

void TextureImage::SetChannels(const DDPIXELFORMAT& format)
{
    red.Set(format.dwRBitMask);
    green.Set(format.dwGBitMask);
    blue.Set(format.dwBBitMask);
    hasAlpha = (format.dwFlags & DDPF_ALPHAPIXELS) != 0 && format.dwRGBAlphaBitMask != 0;
    alpha.Set(hasAlpha ? format.dwRGBAlphaBitMask : 0);
}

SoftwareDevice::SoftwareDevice()
{
    mWorld = mView = mProjection = mWorldView = mWorldViewProjection = Identity();
    mStates[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = TRUE;
    mStates[D3DRENDERSTATE_ZENABLE] = FALSE;
    mStates[D3DRENDERSTATE_ZWRITEENABLE] = TRUE;
    mStates[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    mStates[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
    mStates[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
    mStates[D3DRENDERSTATE_TEXTUREMAG] = D3DFILTER_NEAREST;
    mStates[D3DRENDERSTATE_TEXTUREMIN] = D3DFILTER_NEAREST;
    mStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    mStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    mStates[D3DRENDERSTATE_TEXTUREMAPBLEND] = D3DTBLEND_MODULATE;
    mStates[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    mLightStates[D3DLIGHTSTATE_FOGMODE] = D3DFOG_NONE;
    float one = 1.0f;
    std::memcpy(&mLightStates[D3DLIGHTSTATE_FOGEND], &one, sizeof(one));
    std::memcpy(&mLightStates[D3DLIGHTSTATE_FOGDENSITY], &one, sizeof(one));
}

bool SoftwareDevice::ProcessorHasWideLanes()
{
    // The wide drawers also divide with fused multiply-adds.
    static const bool fused = __builtin_cpu_supports("fma") != 0;
    return platform::HasAvx2() && fused;
}

SoftwareDevice::Counters& SoftwareDevice::GlobalCounters()
{
    static Counters counters;
    return counters;
}

void SoftwareDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix)
{
    switch (state) {
    case D3DTRANSFORMSTATE_WORLD: mWorld = matrix; break;
    case D3DTRANSFORMSTATE_VIEW: mView = matrix; break;
    case D3DTRANSFORMSTATE_PROJECTION: mProjection = matrix; break;
    }
    UpdateMatrices();
}

const D3DMATRIX& SoftwareDevice::GetTransform(D3DTRANSFORMSTATETYPE state) const
{
    switch (state) {
    case D3DTRANSFORMSTATE_WORLD: return mWorld;
    case D3DTRANSFORMSTATE_VIEW: return mView;
    default: return mProjection;
    }
}

void SoftwareDevice::UpdateMatrices()
{
    mWorldView = Multiply(mWorld, mView);
    mWorldViewProjection = Multiply(mWorldView, mProjection);
}

void SoftwareDevice::SetRenderState(DWORD state, DWORD value)
{
    if (state < mStates.size())
        mStates[state] = value;
}

DWORD SoftwareDevice::GetRenderState(DWORD state) const
{
    return state < mStates.size() ? mStates[state] : 0;
}

void SoftwareDevice::SetLightState(DWORD state, DWORD value)
{
    if (state < mLightStates.size())
        mLightStates[state] = value;
}

DWORD SoftwareDevice::GetLightState(DWORD state) const
{
    return state < mLightStates.size() ? mLightStates[state] : 0;
}

void SoftwareDevice::PrepareVertices(D3DVERTEXTYPE vertexType, const void* vertices, DWORD vertexCount)
{
    mVertices.resize(vertexCount);
    const bool fog = mStates[D3DRENDERSTATE_FOGENABLE] != FALSE;
    mTransformed = vertexType == D3DVT_TLVERTEX;
    if (mTransformed) {
        const auto* in = static_cast<const D3DTLVERTEX*>(vertices);
        for (DWORD i = 0; i < vertexCount; ++i) {
            Vertex& out = mVertices[i];
            out.x = in[i].sx;
            out.y = in[i].sy;
            out.z = in[i].sz;
            out.w = in[i].rhw;
            UnpackColor(in[i].color, out.r, out.g, out.b, out.a);
            float fogAlpha;
            UnpackColor(in[i].specular, out.sr, out.sg, out.sb, fogAlpha);
            out.fog = fog ? fogAlpha / 255.0f : 1.0f;
            out.u = in[i].tu;
            out.v = in[i].tv;
        }
        return;
    }
    const auto* in = static_cast<const D3DLVERTEX*>(vertices);
    const D3DMATRIX& m = mWorldViewProjection;
    const D3DMATRIX& eye = mWorldView;
    const DWORD fogMode = mLightStates[D3DLIGHTSTATE_FOGMODE];
    const float fogStart = StateFloat(mLightStates[D3DLIGHTSTATE_FOGSTART]);
    const float fogEnd = StateFloat(mLightStates[D3DLIGHTSTATE_FOGEND]);
    const float density = StateFloat(mLightStates[D3DLIGHTSTATE_FOGDENSITY]);
    for (DWORD i = 0; i < vertexCount; ++i) {
        const float x = in[i].x, y = in[i].y, z = in[i].z;
        Vertex& out = mVertices[i];
        out.x = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
        out.y = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
        out.z = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
        out.w = x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + m.m[3][3];
        UnpackColor(in[i].color, out.r, out.g, out.b, out.a);
        float unused;
        UnpackColor(in[i].specular, out.sr, out.sg, out.sb, unused);
        out.fog = 1.0f;
        if (fog && fogMode != D3DFOG_NONE) {
            // Vertex fog from the distance along the view direction.
            const float distance = std::fabs(x * eye.m[0][2] + y * eye.m[1][2] + z * eye.m[2][2] + eye.m[3][2]);
            if (fogMode == D3DFOG_LINEAR)
                out.fog = fogEnd > fogStart ? Clamp01((fogEnd - distance) / (fogEnd - fogStart))
                                            : (distance < fogEnd ? 1.0f : 0.0f);
            else if (fogMode == D3DFOG_EXP)
                out.fog = std::exp(-density * distance);
            else
                out.fog = std::exp(-(density * distance) * (density * distance));
        }
        out.u = in[i].tu;
        out.v = in[i].tv;
    }
}

void SoftwareDevice::ToScreen(Vertex& vertex) const
{
    const float rhw = 1.0f / vertex.w;
    const D3DVIEWPORT2& vp = mViewport;
    vertex.x = float(vp.dwX) + (vertex.x * rhw - vp.dvClipX) / vp.dvClipWidth * float(vp.dwWidth);
    vertex.y = float(vp.dwY) + (vp.dvClipY - vertex.y * rhw) / vp.dvClipHeight * float(vp.dwHeight);
    vertex.z = vp.dvMinZ + vertex.z * rhw * (vp.dvMaxZ - vp.dvMinZ);
    vertex.w = rhw;
}

namespace {

SoftwareDevice::Vertex Lerp(const SoftwareDevice::Vertex& a, const SoftwareDevice::Vertex& b, float t)
{
    SoftwareDevice::Vertex r;
    r.x = a.x + (b.x - a.x) * t;
    r.y = a.y + (b.y - a.y) * t;
    r.z = a.z + (b.z - a.z) * t;
    r.w = a.w + (b.w - a.w) * t;
    r.r = a.r + (b.r - a.r) * t;
    r.g = a.g + (b.g - a.g) * t;
    r.b = a.b + (b.b - a.b) * t;
    r.a = a.a + (b.a - a.a) * t;
    r.sr = a.sr + (b.sr - a.sr) * t;
    r.sg = a.sg + (b.sg - a.sg) * t;
    r.sb = a.sb + (b.sb - a.sb) * t;
    r.fog = a.fog + (b.fog - a.fog) * t;
    r.u = a.u + (b.u - a.u) * t;
    r.v = a.v + (b.v - a.v) * t;
    return r;
}

constexpr int kPlaneCount = 7;

// Signed distances to the planes of the clip volume; negative is outside.
float PlaneDistance(int plane, const SoftwareDevice::Vertex& v, const D3DVIEWPORT2& vp)
{
    switch (plane) {
    case 0: return v.x - vp.dvClipX * v.w;
    case 1: return (vp.dvClipX + vp.dvClipWidth) * v.w - v.x;
    case 2: return v.y - (vp.dvClipY - vp.dvClipHeight) * v.w;
    case 3: return vp.dvClipY * v.w - v.y;
    case 4: return v.z;
    case 5: return v.w - v.z;
    default: return v.w - 1e-6f; // keeps the divide by w away from zero
    }
}

int Outcode(const SoftwareDevice::Vertex& v, const D3DVIEWPORT2& vp)
{
    int code = 0;
    for (int plane = 0; plane < kPlaneCount; ++plane)
        if (!(PlaneDistance(plane, v, vp) >= 0.0f))
            code |= 1 << plane;
    return code;
}

} // namespace

int SoftwareDevice::ClipPolygon(int count)
{
    int all = 0;
    int any = 0;
    for (int i = 0; i < count; ++i) {
        const int code = Outcode(mPolygon[i], mViewport);
        any |= code;
        all = i == 0 ? code : (all & code);
    }
    if (all != 0)
        return 0;
    if (any == 0)
        return count;
    for (int plane = 0; plane < kPlaneCount && count > 0; ++plane) {
        if ((any & (1 << plane)) == 0)
            continue;
        mScratch.clear();
        for (int i = 0; i < count; ++i) {
            const Vertex& a = mPolygon[i];
            const Vertex& b = mPolygon[(i + 1) % count];
            const float da = PlaneDistance(plane, a, mViewport);
            const float db = PlaneDistance(plane, b, mViewport);
            if (da >= 0.0f)
                mScratch.push_back(a);
            if ((da >= 0.0f) != (db >= 0.0f))
                mScratch.push_back(Lerp(a, b, da / (da - db)));
        }
        mPolygon.swap(mScratch);
        count = int(mPolygon.size());
    }
    return count >= 3 ? count : 0;
}

void SoftwareDevice::PrepareScreen()
{
    // Vertices are shared by the triangles of strips, fans and indexed lists: each is mapped once.
    const size_t count = mVertices.size();
    mOutcodes.resize(count);
    mScreen.resize(count);
    for (size_t i = 0; i < count; ++i) {
        mOutcodes[i] = Outcode(mVertices[i], mViewport);
        if (mOutcodes[i] == 0) {
            mScreen[i] = mVertices[i];
            ToScreen(mScreen[i]);
        }
    }
}

void SoftwareDevice::Draw(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, const void* vertices, DWORD vertexCount,
                          const WORD* indices, DWORD indexCount)
{
    if (mTarget.pixels == nullptr)
        return;
    PrepareSetup();
    PrepareVertices(vertexType, vertices, vertexCount);
    if (!mTransformed)
        PrepareScreen();
    const DWORD count = indices != nullptr ? indexCount : vertexCount;
    auto at = [&](DWORD i) -> DWORD { return indices != nullptr ? indices[i] : i; };
    switch (type) {
    case D3DPT_POINTLIST:
        for (DWORD i = 0; i < count; ++i)
            Point(at(i));
        break;
    case D3DPT_LINELIST:
        for (DWORD i = 0; i + 1 < count; i += 2)
            Line(at(i), at(i + 1));
        break;
    case D3DPT_LINESTRIP:
        for (DWORD i = 0; i + 1 < count; ++i)
            Line(at(i), at(i + 1));
        break;
    case D3DPT_TRIANGLELIST:
        for (DWORD i = 0; i + 2 < count; i += 3)
            Triangle(at(i), at(i + 1), at(i + 2));
        break;
    case D3DPT_TRIANGLESTRIP:
        // Every other triangle is turned round so that all keep the strip's winding.
        for (DWORD i = 0; i + 2 < count; ++i) {
            if ((i & 1) == 0)
                Triangle(at(i), at(i + 1), at(i + 2));
            else
                Triangle(at(i), at(i + 2), at(i + 1));
        }
        break;
    case D3DPT_TRIANGLEFAN:
        for (DWORD i = 1; i + 1 < count; ++i)
            Triangle(at(0), at(i), at(i + 1));
        break;
    }
}

void SoftwareDevice::Triangle(DWORD i0, DWORD i1, DWORD i2)
{
    const bool flat = mStates[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT;
    // Inside the volume: nothing to clip, the screen forms are ready (and drawn where they are
    // unless flat shading changes their colours).
    const bool inside = !mTransformed && (mOutcodes[i0] | mOutcodes[i1] | mOutcodes[i2]) == 0;
    if (inside && !flat) {
        const Vertex* corners[3] = {&mScreen[i0], &mScreen[i1], &mScreen[i2]};
        CullAndDraw(corners, 3);
        return;
    }
    mPolygon.clear();
    int count = 3;
    if (inside) {
        mPolygon.push_back(mScreen[i0]);
        mPolygon.push_back(mScreen[i1]);
        mPolygon.push_back(mScreen[i2]);
    } else if (!mTransformed) {
        if ((mOutcodes[i0] & mOutcodes[i1] & mOutcodes[i2]) != 0)
            return;
        mPolygon.push_back(mVertices[i0]);
        mPolygon.push_back(mVertices[i1]);
        mPolygon.push_back(mVertices[i2]);
        count = ClipPolygon(3);
        for (int i = 0; i < count; ++i)
            ToScreen(mPolygon[i]);
    } else {
        mPolygon.push_back(mVertices[i0]);
        mPolygon.push_back(mVertices[i1]);
        mPolygon.push_back(mVertices[i2]);
        for (Vertex& v : mPolygon) {
            if (!std::isfinite(v.x) || !std::isfinite(v.y))
                return;
            if (!(v.w > 0.0f) || !std::isfinite(v.w))
                v.w = 1.0f;
        }
    }
    if (count < 3)
        return;
    if (flat) {
        const Vertex& first = mVertices[i0];
        for (int i = 0; i < count; ++i) {
            Vertex& v = mPolygon[i];
            v.r = first.r, v.g = first.g, v.b = first.b, v.a = first.a;
            v.sr = first.sr, v.sg = first.sg, v.sb = first.sb;
        }
    }
    mCorners.clear();
    for (int i = 0; i < count; ++i)
        mCorners.push_back(&mPolygon[i]);
    CullAndDraw(mCorners.data(), count);
}

void SoftwareDevice::CullAndDraw(const Vertex* const* corners, int count)
{
    // Twice the signed area on screen (y down): positive for triangles that turn clockwise.
    float area = 0.0f;
    for (int i = 0; i < count; ++i) {
        const Vertex& a = *corners[i];
        const Vertex& b = *corners[(i + 1) % count];
        area += a.x * b.y - b.x * a.y;
    }
    const DWORD cull = mStates[D3DRENDERSTATE_CULLMODE];
    if (!(area != 0.0f) || (cull == D3DCULL_CCW && area < 0.0f) || (cull == D3DCULL_CW && area > 0.0f)) {
        ++GlobalCounters().culled;
        return;
    }
    ++GlobalCounters().triangles;
    switch (mStates[D3DRENDERSTATE_FILLMODE]) {
    case D3DFILL_POINT:
        for (int i = 0; i < count; ++i)
            RasterLine(*corners[i], *corners[i]);
        break;
    case D3DFILL_WIREFRAME:
        for (int i = 0; i < count; ++i)
            RasterLine(*corners[i], *corners[(i + 1) % count]);
        break;
    default:
        for (int i = 1; i + 1 < count; ++i)
            RasterTriangle(*corners[0], *corners[i], *corners[i + 1]);
        break;
    }
}

void SoftwareDevice::Line(DWORD i0, DWORD i1)
{
    Vertex a = mVertices[i0];
    Vertex b = mVertices[i1];
    if (!mTransformed) {
        // Clip the segment against each plane of the volume.
        float t0 = 0.0f, t1 = 1.0f;
        for (int plane = 0; plane < kPlaneCount; ++plane) {
            const float da = PlaneDistance(plane, a, mViewport);
            const float db = PlaneDistance(plane, b, mViewport);
            if (da < 0.0f && db < 0.0f)
                return;
            if (!(da >= 0.0f && db >= 0.0f)) {
                const float t = da / (da - db);
                if (da < 0.0f)
                    t0 = std::max(t0, t);
                else
                    t1 = std::min(t1, t);
            }
        }
        if (!(t0 <= t1))
            return;
        const Vertex ca = Lerp(a, b, t0);
        const Vertex cb = Lerp(a, b, t1);
        a = ca;
        b = cb;
        ToScreen(a);
        ToScreen(b);
    }
    ++GlobalCounters().lines;
    RasterLine(a, b);
}

void SoftwareDevice::Point(DWORD i0)
{
    Vertex a = mVertices[i0];
    if (!mTransformed) {
        if (Outcode(a, mViewport) != 0)
            return;
        ToScreen(a);
    }
    RasterLine(a, a);
}

namespace {

// Four floats in one register: the pipeline's attributes and colours go through it a lane each,
// with the same operations in the same order as one at a time, so the pixels do not change.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = int __attribute__((vector_size(16)));
using Uint4 = uint32_t __attribute__((vector_size(16)));
using Ushort4 = uint16_t __attribute__((vector_size(8)));

Float4 Splat(float value)
{
    return Float4{value, value, value, value};
}

// The decoded 5 and 6-bit channels of the target, 0..255.
struct WideChannels {
    float five[32];
    float six[64];
    constexpr WideChannels() : five(), six()
    {
        for (int i = 0; i < 32; ++i)
            five[i] = float(i * 255 / 31);
        for (int i = 0; i < 64; ++i)
            six[i] = float(i * 255 / 63);
    }
};
constexpr WideChannels kWide;

// Blend factor of one side, per channel, for 0..255 colours; src holds the clamped alpha.
Float4 BlendFactor(DWORD blend, bool source, const Float4& src, const Float4& dst)
{
    const float sa = src[3] / 255.0f;
    switch (blend) {
    case D3DBLEND_ZERO: return Splat(0.0f);
    case D3DBLEND_SRCCOLOR: return src / 255.0f;
    case D3DBLEND_INVSRCCOLOR: return 1.0f - src / 255.0f;
    case D3DBLEND_SRCALPHA: return Splat(sa);
    case D3DBLEND_INVSRCALPHA: return Splat(1.0f - sa);
    case D3DBLEND_DESTALPHA: return Splat(1.0f); // the target has no alpha
    case D3DBLEND_INVDESTALPHA: return Splat(0.0f);
    case D3DBLEND_DESTCOLOR: return dst / 255.0f;
    case D3DBLEND_INVDESTCOLOR: return 1.0f - dst / 255.0f;
    case D3DBLEND_SRCALPHASAT: return Splat(source ? std::min(sa, 1.0f) : 1.0f);
    // The "both" factors set the source and the destination together.
    case D3DBLEND_BOTHSRCALPHA: return Splat(source ? sa : 1.0f - sa);
    case D3DBLEND_BOTHINVSRCALPHA: return Splat(source ? 1.0f - sa : sa);
    default: return Splat(1.0f); // ONE
    }
}

// Where a pixel goes and what the triangle's attributes are there: [z q u v], [r g b a] and
// [specular r g b, fog]; u and v already divided for perspective.
struct Fragment {
    uint16_t* pixel;
    uint16_t* depth;
    float z, u, v;
    Float4 color;
    Float4 extra;
};

// One pixel through depth test, texture, specular, fog, blend and the write. The template flags
// drop the stages a draw does not use; the rest of its states come from the setup.
template <bool kDepth, bool kTextured, bool kFog, bool kBlend>
inline void Shade(const PixelSetup& s, const TextureImage* texture, const Fragment& f)
{
    uint32_t depthValue = 0;
    if constexpr (kDepth) {
        depthValue = uint32_t(Clamp01(f.z) * 65535.0f + 0.5f);
        if (!DepthPasses(s.depthFunc, depthValue, *f.depth))
            return;
    }
    Float4 color = f.color;
    if constexpr (kTextured) {
        const TextureImage& t = *texture;
        float u = f.u, v = f.v;
        if (!(std::fabs(u) < 1.0e6f))
            u = 0.0f;
        if (!(std::fabs(v) < 1.0e6f))
            v = 0.0f;
        // Coordinates outside 0..1 repeat the texture.
        const int tx = Wrap(FloorToInt(u * float(t.width)), t.width);
        const int ty = Wrap(FloorToInt(v * float(t.height)), t.height);
        const uint8_t* row = t.texels + std::ptrdiff_t(ty) * t.pitch;
        uint32_t raw;
        int tr, tg, tb, ta;
        if (t.bytesPerPixel == 1) {
            raw = row[tx];
            const uint32_t c = t.palette[raw];
            tr = int((c >> 16) & 0xFF), tg = int((c >> 8) & 0xFF), tb = int(c & 0xFF), ta = 255;
        } else {
            uint16_t value;
            std::memcpy(&value, row + tx * 2, sizeof(value));
            raw = value;
            tr = t.red.Decode(raw), tg = t.green.Decode(raw), tb = t.blue.Decode(raw);
            ta = t.hasAlpha ? t.alpha.Decode(raw) : 255;
        }
        if (s.keyed && raw >= t.keyLow && raw <= t.keyHigh)
            return;
        const Float4 texel{float(tr), float(tg), float(tb), float(ta)};
        switch (s.mapBlend) {
        case D3DTBLEND_DECAL:
        case D3DTBLEND_DECALMASK:
        case D3DTBLEND_COPY: color = texel; break;
        case D3DTBLEND_DECALALPHA: {
            const float a = color[3];
            color = color + (texel - color) * (float(ta) / 255.0f);
            color[3] = a;
            break;
        }
        case D3DTBLEND_MODULATEALPHA: color = color * texel / 255.0f; break;
        case D3DTBLEND_ADD: {
            const float a = color[3];
            color = color + texel;
            color[3] = a;
            break;
        }
        default: { // MODULATE: the texture's alpha when it has one
            const float a = t.hasAlpha ? float(ta) : color[3];
            color = color * texel / 255.0f;
            color[3] = a;
            break;
        }
        }
    }
    // Adding -0 leaves every alpha as it was.
    if (s.specular)
        color = color + Float4{f.extra[0], f.extra[1], f.extra[2], -0.0f};
    if constexpr (kFog) {
        const float k = Clamp01(f.extra[3]);
        const float a = color[3];
        color = color * k + Float4{s.fogColor[0], s.fogColor[1], s.fogColor[2], s.fogColor[3]} * (1.0f - k);
        color[3] = a;
    }
    if constexpr (kBlend) {
        const uint32_t old = *f.pixel;
        Float4 dst;
        if (s.format555) {
            dst[0] = kWide.five[(old >> 10) & 31];
            dst[1] = kWide.five[(old >> 5) & 31];
        } else {
            dst[0] = kWide.five[(old >> 11) & 31];
            dst[1] = kWide.six[(old >> 5) & 63];
        }
        dst[2] = kWide.five[old & 31];
        dst[3] = 0.0f;
        Float4 src = color;
        src[3] = std::min(std::max(color[3], 0.0f), 255.0f);
        const Float4 sf = BlendFactor(s.srcBlend, true, src, dst);
        const Float4 df = BlendFactor(s.destBlend, false, src, dst);
        color = color * sf + dst * df;
    }
    // Each channel to 0..255, rounded; below zero and not a number give 0.
    Float4 bounded = color > 0.0f ? color : Float4{};
    bounded = bounded >= 255.0f ? Float4{255.0f, 255.0f, 255.0f, 255.0f} : bounded + 0.5f;
    const Int4 channels = __builtin_convertvector(bounded, Int4);
    const int ir = channels[0], ig = channels[1], ib = channels[2];
    if (s.format555)
        *f.pixel = uint16_t(((ir >> 3) << 10) | ((ig >> 3) << 5) | (ib >> 3));
    else
        *f.pixel = uint16_t(((ir >> 3) << 11) | ((ig >> 2) << 5) | (ib >> 3));
    if (kDepth && s.depthWrite)
        *f.depth = uint16_t(depthValue);
}

// One row of a triangle: the attributes at its first pixel and their steps along x.
struct Span {
    uint16_t* pixels; // the first pixel's
    uint16_t* depth;  // the first pixel's depth, or null
    int count;
    int room; // the pixels of the target's row from the first on: what a whole run of lanes may read
    Float4 at[3];
    Float4 step[3];
};

// The rows of a triangle go to a drawer together: its set-up is paid once for them, and each row
// asks for the next row's target and depth lines before it is drawn, to arrive meanwhile.
constexpr int kSpanBatch = 64;

inline void PrefetchSpan(const Span& span)
{
    __builtin_prefetch(span.pixels, 1);
    __builtin_prefetch(span.pixels + span.count - 1, 1);
    if (span.depth != nullptr) {
        __builtin_prefetch(span.depth, 1);
        __builtin_prefetch(span.depth + span.count - 1, 1);
    }
}

template <bool kDepth, bool kTextured, bool kPerspective, bool kFog, bool kBlend>
[[gnu::always_inline]] inline void DrawSpanRow(const PixelSetup& s, const TextureImage* texture, const Span& span)
{
    Float4 zquv = span.at[0], color = span.at[1], extra = span.at[2];
    Fragment f;
    f.pixel = span.pixels;
    f.depth = span.depth;
    for (int i = 0; i < span.count; ++i) {
        f.z = zquv[0];
        f.u = zquv[2];
        f.v = zquv[3];
        if constexpr (kPerspective) {
            if (zquv[1] != 0.0f) {
                const Float4 divided = zquv / zquv[1];
                f.u = divided[2];
                f.v = divided[3];
            }
        }
        f.color = color;
        f.extra = extra;
        Shade<kDepth, kTextured, kFog, kBlend>(s, texture, f);
        ++f.pixel;
        if constexpr (kDepth)
            ++f.depth;
        zquv += span.step[0];
        color += span.step[1];
        extra += span.step[2];
    }
}

template <bool kDepth, bool kTextured, bool kPerspective, bool kFog, bool kBlend>
[[gnu::always_inline]] inline void DrawSpanRows(const PixelSetup& setup, const TextureImage* texture, const Span* spans,
                                                int spanCount)
{
    const PixelSetup s = setup; // a copy the pixel writes cannot touch
    for (int n = 0; n < spanCount; ++n) {
        const Span& span = spans[n];
        if (n + 1 < spanCount)
            PrefetchSpan(spans[n + 1]);
        DrawSpanRow<kDepth, kTextured, kPerspective, kFog, kBlend>(s, texture, span);
    }
}

// Built twice, for the baseline instruction set and for processors with the wider one; the
// drawer tables below pick the copy that fits. The float operations are the same, in the same
// order (the build fuses no multiply-add), so both copies draw the same pixels.
template <bool kDepth, bool kTextured, bool kPerspective, bool kFog, bool kBlend>
void DrawSpan(const PixelSetup& setup, const TextureImage* texture, const Span* spans, int spanCount)
{
    DrawSpanRows<kDepth, kTextured, kPerspective, kFog, kBlend>(setup, texture, spans, spanCount);
}

template <bool kDepth, bool kTextured, bool kPerspective, bool kFog, bool kBlend>
__attribute__((target("avx2"))) void DrawSpanAvx2(const PixelSetup& setup, const TextureImage* texture,
                                                  const Span* spans, int spanCount)
{
    DrawSpanRows<kDepth, kTextured, kPerspective, kFog, kBlend>(setup, texture, spans, spanCount);
}

// The lanes of the modulated span: four on the baseline instruction set, eight where the
// processor has the wider registers. The helpers below are always inlined into a drawer built
// for its lanes, so no vector crosses a call: the warning about how calls would pass them does
// not apply (it is given where the templates are made, at the end of the file).
#pragma GCC diagnostic ignored "-Wpsabi"
using Float8 = float __attribute__((vector_size(32)));
using Int8 = int __attribute__((vector_size(32)));
using Uint8 = uint32_t __attribute__((vector_size(32)));
using Ushort8 = uint16_t __attribute__((vector_size(16)));

template <int kLanes>
struct Lanes;
template <>
struct Lanes<4> {
    using F = Float4;
    using I = Int4;
    using U = Uint4;
    using S = Ushort4;
};
template <>
struct Lanes<8> {
    using F = Float8;
    using I = Int8;
    using U = Uint8;
    using S = Ushort8;
};

#define QUENDRIL_LANES_INLINE [[gnu::always_inline]] inline
// The helpers of the eight lanes alone, built for the wider instruction set. They cannot be forced
// inline into the drawer templates above (which are built for the baseline until a wide drawer
// takes them in): the wide drawers flatten every call they make instead.
#define QUENDRIL_WIDE_INLINE __attribute__((target("avx2,fma"))) inline

// Four values of an attribute, and the next four, as one vector of the lanes.
template <typename F>
QUENDRIL_LANES_INLINE F Join(const Float4* parts)
{
    if constexpr (sizeof(F) == sizeof(Float4))
        return parts[0];
    else
        return __builtin_shufflevector(parts[0], parts[1], 0, 1, 2, 3, 4, 5, 6, 7);
}

// kLanes 16-bit values of a row, widened; and back.
template <int kLanes>
QUENDRIL_LANES_INLINE typename Lanes<kLanes>::I LoadRow(const uint16_t* at)
{
    typename Lanes<kLanes>::S values;
    std::memcpy(&values, at, sizeof(values));
    return __builtin_convertvector(values, typename Lanes<kLanes>::I);
}

template <int kLanes>
QUENDRIL_LANES_INLINE void StoreRow(uint16_t* at, const typename Lanes<kLanes>::I& values)
{
    const auto narrow = __builtin_convertvector(values, typename Lanes<kLanes>::S);
    std::memcpy(at, &narrow, sizeof(narrow));
}

template <typename F>
struct Channels3 {
    F r, g, b;
};

// BlendFactor for the lanes, a channel to a vector; src and dst are per channel, sa the clamped
// source alpha.
template <typename F>
QUENDRIL_LANES_INLINE Channels3<F> BlendFactorLanes(DWORD blend, bool source, const Channels3<F>& src,
                                                    const F& srcAlpha, const Channels3<F>& dst)
{
    const F sa = srcAlpha / 255.0f;
    const F zero{};
    const F one = zero + 1.0f;
    switch (blend) {
    case D3DBLEND_ZERO: return {zero, zero, zero};
    case D3DBLEND_SRCCOLOR: return {src.r / 255.0f, src.g / 255.0f, src.b / 255.0f};
    case D3DBLEND_INVSRCCOLOR: return {1.0f - src.r / 255.0f, 1.0f - src.g / 255.0f, 1.0f - src.b / 255.0f};
    case D3DBLEND_SRCALPHA: return {sa, sa, sa};
    case D3DBLEND_INVSRCALPHA: {
        const F inverse = 1.0f - sa;
        return {inverse, inverse, inverse};
    }
    case D3DBLEND_DESTALPHA: return {one, one, one};
    case D3DBLEND_INVDESTALPHA: return {zero, zero, zero};
    case D3DBLEND_DESTCOLOR: return {dst.r / 255.0f, dst.g / 255.0f, dst.b / 255.0f};
    case D3DBLEND_INVDESTCOLOR: return {1.0f - dst.r / 255.0f, 1.0f - dst.g / 255.0f, 1.0f - dst.b / 255.0f};
    case D3DBLEND_SRCALPHASAT: {
        const F factor = source ? (1.0f < sa ? one : sa) : one; // std::min
        return {factor, factor, factor};
    }
    case D3DBLEND_BOTHSRCALPHA: {
        const F factor = source ? sa : 1.0f - sa;
        return {factor, factor, factor};
    }
    case D3DBLEND_BOTHINVSRCALPHA: {
        const F factor = source ? 1.0f - sa : sa;
        return {factor, factor, factor};
    }
    default: return {one, one, one};
    }
}

// ChannelDecoder::Decode of the lanes' texels.
template <typename F, typename I, typename U>
QUENDRIL_LANES_INLINE F DecodeLanes(const ChannelDecoder& channel, const U& raw)
{
    if (channel.mask == 0)
        return F{} + 255.0f;
    const U value = (((raw & channel.mask) >> channel.shift) * channel.scale) >> 16;
    return __builtin_convertvector(__builtin_convertvector(value, I), F);
}

// DepthPasses of the lanes: all bits set where the test passes.
template <typename I>
QUENDRIL_LANES_INLINE I DepthPassesLanes(DWORD function, const I& incoming, const I& stored)
{
    switch (function) {
    case D3DCMP_NEVER: return I{};
    case D3DCMP_LESS: return incoming < stored;
    case D3DCMP_EQUAL: return incoming == stored;
    case D3DCMP_LESSEQUAL: return incoming <= stored;
    case D3DCMP_GREATER: return incoming > stored;
    case D3DCMP_NOTEQUAL: return incoming != stored;
    case D3DCMP_GREATEREQUAL: return incoming >= stored;
    default: return I{} - 1;
    }
}

// A colour channel to 0..255, rounded; below zero and not a number give 0.
template <typename F, typename I>
QUENDRIL_LANES_INLINE I ChannelLanes(const F& value)
{
    const F zero{};
    F bounded = value > 0.0f ? value : zero;
    bounded = bounded >= 255.0f ? zero + 255.0f : bounded + 0.5f;
    return __builtin_convertvector(bounded, I);
}

// The 5 and 6-bit channels of target pixels widened to 0..255 as kWide has them (v * 255 / 31, or
// / 63), by a multiply and a shift: the lanes need no table.
constexpr int kWidenShift = 20;
constexpr int kFiveWiden = 255 * ((1 << kWidenShift) / 31 + 1);
constexpr int kSixWiden = 255 * ((1 << kWidenShift) / 63 + 1);
constexpr bool WidensAsTheTable()
{
    for (int v = 0; v < 64; ++v)
        if ((v < 32 && float((v * kFiveWiden) >> kWidenShift) != kWide.five[v]) ||
            float((v * kSixWiden) >> kWidenShift) != kWide.six[v])
            return false;
    return true;
}
static_assert(WidensAsTheTable());

// The target's pixels of the lanes as 0..255 channels, the same as kWide's.
template <typename F, typename I>
QUENDRIL_LANES_INLINE Channels3<F> TargetLanes(const I& old, bool format555)
{
    const I r = format555 ? ((old >> 10) & 31) * kFiveWiden : ((old >> 11) & 31) * kFiveWiden;
    const I g = format555 ? ((old >> 5) & 31) * kFiveWiden : ((old >> 5) & 63) * kSixWiden;
    const I b = (old & 31) * kFiveWiden;
    return {__builtin_convertvector(r >> kWidenShift, F), __builtin_convertvector(g >> kWidenShift, F),
            __builtin_convertvector(b >> kWidenShift, F)};
}

// x / 255 for the eight lanes, the quotient rounded as the division rounds it: the product by the
// rounded reciprocal, corrected by its remainder, which the fused multiply-add gives exactly. That
// holds for every float below 2^120 in size (checked against the division over all of them); false
// where a lane is larger or not a number, and the caller divides.
QUENDRIL_WIDE_INLINE bool DivideBy255(const Float8& x, Float8& quotient)
{
    const __m256 reciprocal = _mm256_set1_ps(1.0f / 255.0f);
    const __m256 divisor = _mm256_set1_ps(255.0f);
    const __m256 first = _mm256_mul_ps(x, reciprocal);
    const __m256 remainder = _mm256_fnmadd_ps(first, divisor, x);
    quotient = _mm256_fmadd_ps(remainder, reciprocal, first);
    const __m256 size = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x);
    return _mm256_testz_ps(_mm256_cmp_ps(size, _mm256_set1_ps(0x1p120f), _CMP_NLT_UQ),
                           _mm256_castsi256_ps(_mm256_set1_epi32(-1))) != 0;
}

// The helpers built for the wider instruction set hand their lanes back through a reference: the
// drawer templates that call them are built for the baseline, where a wide vector cannot be
// returned.

// FloorToInt of the lanes, for values below 2^31 in size.
QUENDRIL_WIDE_INLINE void FloorEight(const Float8& value, Int8& floored)
{
    floored = Int8(_mm256_cvttps_epi32(_mm256_floor_ps(value)));
}

// Whether any lane of a mask (each lane all bits set or none) is set.
QUENDRIL_WIDE_INLINE bool AnyOfEight(const Int8& lanes)
{
    return _mm256_movemask_ps(_mm256_castsi256_ps(__m256i(lanes))) != 0;
}

template <typename I>
QUENDRIL_LANES_INLINE bool AnyLane(const I& lanes)
{
    if constexpr (sizeof(I) == sizeof(Int8))
        return AnyOfEight(lanes);
    else
        return _mm_movemask_ps(_mm_castsi128_ps(__m128i(lanes))) != 0;
}

// r * tr / 255 (and g, b) as Shade computes it, for the lanes.
template <int kLanes, typename F>
QUENDRIL_LANES_INLINE void Modulate(F& r, F& g, F& b, const F& tr, const F& tg, const F& tb)
{
    if constexpr (kLanes == 8) {
        const F pr = r * tr, pg = g * tg, pb = b * tb;
        F qr, qg, qb;
        // All three are computed before the one test.
        const bool exactR = DivideBy255(pr, qr), exactG = DivideBy255(pg, qg), exactB = DivideBy255(pb, qb);
        if (exactR && exactG && exactB) {
            r = qr, g = qg, b = qb;
            return;
        }
    }
    r = r * tr / 255.0f;
    g = g * tg / 255.0f;
    b = b * tb / 255.0f;
}

// Four attributes of eight pixels, stepped one pixel after another from at (left at the ninth),
// turned from a pixel a vector to an attribute a vector: pixels k and k + 4 side by side, then the
// four attributes of each half sorted out.
QUENDRIL_WIDE_INLINE void StepEight(Float4& at, const Float4& step, Float8* attributes)
{
    Float4 rows[8];
    for (Float4& row : rows) {
        row = at;
        at += step;
    }
    __m256 pairs[4];
    for (int k = 0; k < 4; ++k)
        pairs[k] = _mm256_set_m128(rows[k + 4], rows[k]);
    const __m256 low01 = _mm256_unpacklo_ps(pairs[0], pairs[1]), high01 = _mm256_unpackhi_ps(pairs[0], pairs[1]);
    const __m256 low23 = _mm256_unpacklo_ps(pairs[2], pairs[3]), high23 = _mm256_unpackhi_ps(pairs[2], pairs[3]);
    attributes[0] = _mm256_shuffle_ps(low01, low23, 0x44);
    attributes[1] = _mm256_shuffle_ps(low01, low23, 0xEE);
    attributes[2] = _mm256_shuffle_ps(high01, high23, 0x44);
    attributes[3] = _mm256_shuffle_ps(high01, high23, 0xEE);
}

// The texels of the lanes from a power-of-two texture of 16 or 8 bits a texel (at least four bytes
// in all). 16-bit texels are read one at a time: on some processors eight reads cost less than a
// gather. 8-bit ones are gathered at once: each lane reads the four bytes that end with its texel
// (or, for the first texel, start with it), so that no read leaves the texture.
QUENDRIL_WIDE_INLINE void GatherTexels(const TextureImage& t, const Int8& offset, Uint8& texel)
{
    if (t.bytesPerPixel == 2) {
        alignas(32) int at[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), __m256i(offset));
        uint16_t texels[8];
        for (int k = 0; k < 8; ++k)
            std::memcpy(&texels[k], t.texels + at[k], sizeof(texels[k]));
        texel = Uint8(
            _mm256_setr_epi32(texels[0], texels[1], texels[2], texels[3], texels[4], texels[5], texels[6], texels[7]));
        return;
    }
    const Int8 start = offset < 3 ? Int8{} : offset - 3;
    const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(t.texels), __m256i(start), 1);
    texel = (Uint8(words) >> Uint8((offset - start) * 8)) & 0xFFu;
}

// The palette's colours of the lanes' 8-bit texels.
QUENDRIL_WIDE_INLINE void GatherPalette(const TextureImage& t, const Uint8& index, Uint8& colour)
{
    colour = Uint8(_mm256_i32gather_epi32(reinterpret_cast<const int*>(t.palette.data()), __m256i(index), 4));
}

// What an untextured span's drawer reads in place of a texture (and does not use).
const TextureImage kNoTexture{};

// A run of lanes between the passes of the modulated drawer: where it goes, which lanes are drawn,
// their depth, texel coordinates, texel colours and colour attributes.
template <int kLanes>
struct LaneRun {
    uint16_t* pixel;
    uint16_t* depth;
    int lanes;
    bool wholeRow;
    typename Lanes<kLanes>::I drawn, depthValue, stored, wx, wy;
    typename Lanes<kLanes>::F r, g, b, a, sr, sg, sb, fog;
    typename Lanes<kLanes>::F tr, tg, tb, ta; // the texels' colours
};

// The runs the first pass queues up for the others: the runs of a pass do not wait for one another,
// so the processor works on several of them at once where one run at a time would wait on each
// of its steps in turn (the texel reads, the divisions).
constexpr int kQueuedRuns = 16;

// The common textured span, the texture modulating the vertex colour (the ground, the models,
// the effects), kLanes pixels at a time: the attributes still step one pixel after another, then
// each stage works on the lanes together with the operations Shade does on one, so the pixels are
// the same whatever the number of lanes. The depth test and the texel coordinates of a number of
// runs come first, then their texels, then their colours and writes.
template <int kLanes, bool kTextured, bool kDepth, bool kPerspective, bool kFog, bool kBlend>
QUENDRIL_LANES_INLINE void DrawModulatedLanes(const PixelSetup& setup, const TextureImage* texture, const Span* spans,
                                              int spanCount)
{
    using F = typename Lanes<kLanes>::F;
    using I = typename Lanes<kLanes>::I;
    using U = typename Lanes<kLanes>::U;
    const PixelSetup s = setup; // a copy the pixel writes cannot touch
    const TextureImage& t = kTextured ? *texture : kNoTexture;
    const float width = float(t.width), height = float(t.height);
    const ChannelDecoder red = t.red, green = t.green, blue = t.blue, alpha = t.alpha;
    const bool powerOfTwo = (t.width & (t.width - 1)) == 0 && (t.height & (t.height - 1)) == 0;
    // Eight lanes gather their texels at once where the texture has the bytes for it.
    const bool gather = kLanes == 8 && powerOfTwo &&
                        std::ptrdiff_t(t.height - 1) * t.pitch + std::ptrdiff_t(t.width) * t.bytesPerPixel >= 4;
    // The eight lanes round texel coordinates down with one instruction where they stay below 2^31
    // in size (u and v are under 1e6), as FloorToInt does there.
    const bool floorInstruction = kLanes == 8 && t.width <= 2048 && t.height <= 2048;
    const F zero{};
    const F fogRed = zero + s.fogColor[0], fogGreen = zero + s.fogColor[1], fogBlue = zero + s.fogColor[2];
    I laneIndex;
    for (int k = 0; k < kLanes; ++k)
        laneIndex[k] = k;
    LaneRun<kLanes> queue[kQueuedRuns];
    Float4 zquv{}, color{}, extra{};
    int n = 0;
    int i = 0; // the next run's first pixel in span n
    while (n < spanCount) {
        int queued = 0;
        while (queued < kQueuedRuns && n < spanCount) {
            const Span& span = spans[n];
            if (i == 0) {
                if (n + 1 < spanCount)
                    PrefetchSpan(spans[n + 1]);
                zquv = span.at[0], color = span.at[1], extra = span.at[2];
            }
            const int lanes = std::min(kLanes, span.count - i);
            // A run of lanes inside the target's row reads and writes all of them, the pixels past
            // the span written back as they were.
            const bool wholeRow = i + kLanes <= span.room;
            uint16_t* pixel = span.pixels + i;
            uint16_t* depth = kDepth ? span.depth + i : nullptr;
            i += kLanes;
            if (i >= span.count) {
                ++n;
                i = 0;
            }
            F z, q, u, v, r, g, b, a, sr, sg, sb, fog;
            if constexpr (kLanes == 8) {
                // A kind of attribute at a time, fewer vectors held at once.
                Float8 attributes[4];
                StepEight(zquv, span.step[0], attributes);
                z = attributes[0], q = attributes[1], u = attributes[2], v = attributes[3];
                StepEight(color, span.step[1], attributes);
                r = attributes[0], g = attributes[1], b = attributes[2], a = attributes[3];
                StepEight(extra, span.step[2], attributes);
                sr = attributes[0], sg = attributes[1], sb = attributes[2], fog = attributes[3];
            } else {
                __m128 rows[3][4];
                for (int k = 0; k < 4; ++k) {
                    rows[0][k] = zquv, rows[1][k] = color, rows[2][k] = extra;
                    zquv += span.step[0];
                    color += span.step[1];
                    extra += span.step[2];
                }
                for (auto& row : rows)
                    _MM_TRANSPOSE4_PS(row[0], row[1], row[2], row[3]);
                z = rows[0][0], q = rows[0][1], u = rows[0][2], v = rows[0][3];
                r = rows[1][0], g = rows[1][1], b = rows[1][2], a = rows[1][3];
                sr = rows[2][0], sg = rows[2][1], sb = rows[2][2], fog = rows[2][3];
            }
            // Lanes that are drawn (all bits set): inside the span, depth passed, texel not keyed.
            I drawn = laneIndex < lanes;
            I depthValue{};
            I stored{};
            if constexpr (kDepth) {
                F clamped = z > 0.0f ? z : zero;
                clamped = clamped > 1.0f ? zero + 1.0f : clamped;
                depthValue = __builtin_convertvector(clamped * 65535.0f + 0.5f, I);
                if (wholeRow)
                    stored = LoadRow<kLanes>(depth);
                else
                    for (int k = 0; k < lanes; ++k)
                        stored[k] = depth[k];
                drawn &= DepthPassesLanes(s.depthFunc, depthValue, stored);
                if (!AnyLane(drawn))
                    continue;
            }
            LaneRun<kLanes>& run = queue[queued++];
            run.pixel = pixel;
            run.depth = depth;
            run.lanes = lanes;
            run.wholeRow = wholeRow;
            run.drawn = drawn;
            run.depthValue = depthValue;
            run.stored = stored;
            run.r = r, run.g = g, run.b = b, run.a = a;
            run.sr = sr, run.sg = sg, run.sb = sb, run.fog = fog;
            if constexpr (kTextured) {
                if constexpr (kPerspective) {
                    // Dividing by 1 leaves u and v as they are, as where q is 0.
                    const F divisor = q != 0.0f ? q : zero + 1.0f;
                    u = u / divisor;
                    v = v / divisor;
                }
                const F limit = zero + 1.0e6f;
                u = ((u < limit) & (u > -limit)) ? u : zero;
                v = ((v < limit) & (v > -limit)) ? v : zero;
                const F su = u * width, sv = v * height;
                I tx, ty;
                bool floored = false;
                if constexpr (kLanes == 8) {
                    if (floorInstruction) {
                        FloorEight(su, tx);
                        FloorEight(sv, ty);
                        floored = true;
                    }
                }
                if (!floored) {
                    tx = __builtin_convertvector(su, I);
                    ty = __builtin_convertvector(sv, I);
                    // A step down that wraps, as the processor's does, where the truncation gave the
                    // smallest int (coordinates of 2^31 and more in size).
                    tx = __builtin_convertvector(tx, F) > su ? I(U(tx) - 1u) : tx;
                    ty = __builtin_convertvector(ty, F) > sv ? I(U(ty) - 1u) : ty;
                }
                I wx, wy;
                if (powerOfTwo) {
                    wx = tx & (t.width - 1);
                    wy = ty & (t.height - 1);
                } else {
                    for (int k = 0; k < kLanes; ++k)
                        wx[k] = Wrap(tx[k], t.width), wy[k] = Wrap(ty[k], t.height);
                }
                run.wx = wx;
                run.wy = wy;
            }
        }
        if constexpr (kTextured) {
            for (int queuedRun = 0; queuedRun < queued; ++queuedRun) {
                LaneRun<kLanes>& run = queue[queuedRun];
                const I wx = run.wx, wy = run.wy;
                U raw;
                F tr, tg, tb, ta = zero + 255.0f;
                if (gather) {
                    if constexpr (kLanes == 8) {
                        GatherTexels(t, wy * t.pitch + wx * t.bytesPerPixel, raw);
                        if (t.bytesPerPixel == 1) {
                            U c;
                            GatherPalette(t, raw, c);
                            tr = __builtin_convertvector(I((c >> 16) & 0xFFu), F);
                            tg = __builtin_convertvector(I((c >> 8) & 0xFFu), F);
                            tb = __builtin_convertvector(I(c & 0xFFu), F);
                        }
                    }
                } else if (t.bytesPerPixel == 1) {
                    for (int k = 0; k < kLanes; ++k) {
                        raw[k] = t.texels[std::ptrdiff_t(wy[k]) * t.pitch + wx[k]];
                        const uint32_t c = t.palette[raw[k]];
                        tr[k] = float((c >> 16) & 0xFF), tg[k] = float((c >> 8) & 0xFF), tb[k] = float(c & 0xFF);
                    }
                } else {
                    for (int k = 0; k < kLanes; ++k) {
                        uint16_t value;
                        std::memcpy(&value, t.texels + std::ptrdiff_t(wy[k]) * t.pitch + wx[k] * 2, sizeof(value));
                        raw[k] = value;
                    }
                }
                if (t.bytesPerPixel != 1) {
                    tr = DecodeLanes<F, I>(red, raw), tg = DecodeLanes<F, I>(green, raw),
                    tb = DecodeLanes<F, I>(blue, raw);
                    if (kBlend && t.hasAlpha)
                        ta = DecodeLanes<F, I>(alpha, raw);
                }
                if (s.keyed)
                    run.drawn &= ~((raw >= t.keyLow) & (raw <= t.keyHigh));
                run.tr = tr, run.tg = tg, run.tb = tb, run.ta = ta;
            }
        }
        for (int queuedRun = 0; queuedRun < queued; ++queuedRun) {
            const LaneRun<kLanes>& run = queue[queuedRun];
            uint16_t* pixel = run.pixel;
            uint16_t* depth = run.depth;
            const int lanes = run.lanes;
            const bool wholeRow = run.wholeRow;
            const I drawn = run.drawn;
            const I depthValue = run.depthValue, stored = run.stored;
            F r = run.r, g = run.g, b = run.b, a = run.a;
            const F sr = run.sr, sg = run.sg, sb = run.sb, fog = run.fog;
            if constexpr (kTextured) {
                Modulate<kLanes>(r, g, b, run.tr, run.tg, run.tb);
                if constexpr (kBlend) {
                    if (s.mapBlend == D3DTBLEND_MODULATEALPHA)
                        a = a * run.ta / 255.0f;
                    else if (t.hasAlpha)
                        a = run.ta;
                }
            }
            if (s.specular) {
                r = r + sr;
                g = g + sg;
                b = b + sb;
            }
            if constexpr (kFog) {
                F f = fog > 0.0f ? fog : zero;
                f = f > 1.0f ? zero + 1.0f : f;
                const F rest = 1.0f - f;
                r = r * f + fogRed * rest;
                g = g * f + fogGreen * rest;
                b = b * f + fogBlue * rest;
            }
            I current{};
            if (wholeRow)
                current = LoadRow<kLanes>(pixel);
            else if (kBlend)
                for (int k = 0; k < lanes; ++k)
                    current[k] = pixel[k];
            if constexpr (kBlend) {
                const Channels3<F> dst = TargetLanes<F, I>(current, s.format555);
                // std::max then std::min, as one pixel's blend clamps its alpha.
                F srcAlpha = a < 0.0f ? zero : a;
                srcAlpha = 255.0f < srcAlpha ? zero + 255.0f : srcAlpha;
                const Channels3<F> src{r, g, b};
                const Channels3<F> sf = BlendFactorLanes(s.srcBlend, true, src, srcAlpha, dst);
                const Channels3<F> df = BlendFactorLanes(s.destBlend, false, src, srcAlpha, dst);
                r = r * sf.r + dst.r * df.r;
                g = g * sf.g + dst.g * df.g;
                b = b * sf.b + dst.b * df.b;
            }
            const I ir = ChannelLanes<F, I>(r), ig = ChannelLanes<F, I>(g), ib = ChannelLanes<F, I>(b);
            const I packed = s.format555 ? ((ir >> 3) << 10) | ((ig >> 3) << 5) | (ib >> 3)
                                         : ((ir >> 3) << 11) | ((ig >> 2) << 5) | (ib >> 3);
            if (wholeRow) {
                // All lanes written back, the ones not drawn with what they held.
                StoreRow<kLanes>(pixel, (packed & drawn) | (current & ~drawn));
                if (kDepth && s.depthWrite)
                    StoreRow<kLanes>(depth, (depthValue & drawn) | (stored & ~drawn));
                continue;
            }
            for (int lane = 0; lane < lanes; ++lane) {
                if (drawn[lane] == 0)
                    continue;
                pixel[lane] = uint16_t(packed[lane]);
                if (kDepth && s.depthWrite)
                    depth[lane] = uint16_t(depthValue[lane]);
            }
        }
    }
}

template <bool kTextured, bool kDepth, bool kPerspective, bool kFog, bool kBlend>
void DrawModulatedSpan(const PixelSetup& setup, const TextureImage* texture, const Span* spans, int spanCount)
{
    DrawModulatedLanes<4, kTextured, kDepth, kPerspective, kFog, kBlend>(setup, texture, spans, spanCount);
}

// The same, eight lanes at a time, for processors that have them.
template <bool kTextured, bool kDepth, bool kPerspective, bool kFog, bool kBlend>
__attribute__((target("avx2,fma"), flatten)) void
DrawModulatedSpanWide(const PixelSetup& setup, const TextureImage* texture, const Span* spans, int spanCount)
{
    DrawModulatedLanes<8, kTextured, kDepth, kPerspective, kFog, kBlend>(setup, texture, spans, spanCount);
}

using SpanDrawer = void (*)(const PixelSetup&, const TextureImage*, const Span*, int);

// The drawers of every set of flags, indexed by depth, texture, perspective, fog and blend bits.
template <bool kAvx2, int kIndex>
constexpr SpanDrawer SpanDrawerOf()
{
    constexpr bool kDepth = (kIndex & 16) != 0, kTextured = (kIndex & 8) != 0, kPerspective = (kIndex & 4) != 0,
                   kFog = (kIndex & 2) != 0, kBlend = (kIndex & 1) != 0;
    if constexpr (kAvx2)
        return &DrawSpanAvx2<kDepth, kTextured, kPerspective, kFog, kBlend>;
    else
        return &DrawSpan<kDepth, kTextured, kPerspective, kFog, kBlend>;
}

template <bool kAvx2, int... kIndices>
constexpr std::array<SpanDrawer, sizeof...(kIndices)> SpanDrawers(std::integer_sequence<int, kIndices...>)
{
    return {SpanDrawerOf<kAvx2, kIndices>()...};
}

constexpr auto kSpanDrawers = SpanDrawers<false>(std::make_integer_sequence<int, 32>());
constexpr auto kAvx2SpanDrawers = SpanDrawers<true>(std::make_integer_sequence<int, 32>());

template <bool kWide, int kIndex>
constexpr SpanDrawer ModulatedDrawerOf()
{
    // Without a texture there is nothing to divide for perspective.
    constexpr bool kTextured = (kIndex & 16) != 0, kDepth = (kIndex & 8) != 0,
                   kPerspective = kTextured && (kIndex & 4) != 0, kFog = (kIndex & 2) != 0, kBlend = (kIndex & 1) != 0;
    if constexpr (kWide)
        return &DrawModulatedSpanWide<kTextured, kDepth, kPerspective, kFog, kBlend>;
    else
        return &DrawModulatedSpan<kTextured, kDepth, kPerspective, kFog, kBlend>;
}

template <bool kWide, int... kIndices>
constexpr std::array<SpanDrawer, sizeof...(kIndices)> ModulatedDrawers(std::integer_sequence<int, kIndices...>)
{
    return {ModulatedDrawerOf<kWide, kIndices>()...};
}

// The same for modulated textures and for none, by texture, depth, perspective, fog and blend bits:
// four lanes, and eight where the processor has them.
constexpr auto kModulatedDrawers = ModulatedDrawers<false>(std::make_integer_sequence<int, 32>());
constexpr auto kWideModulatedDrawers = ModulatedDrawers<true>(std::make_integer_sequence<int, 32>());

SpanDrawer ChooseSpanDrawer(const PixelSetup& s)
{
    // The texture's colour times the vertex colour, alpha unused; or the vertex colour alone.
    const bool modulated = s.mapBlend == D3DTBLEND_MODULATE || s.mapBlend == D3DTBLEND_MODULATEALPHA ||
                           s.mapBlend == D3DTBLEND_MODULATEMASK;
    if (!s.textured || modulated)
        return (s.wideLanes ? kWideModulatedDrawers
                            : kModulatedDrawers)[(s.textured ? 16 : 0) | (s.depthTest ? 8 : 0) |
                                                 (s.perspective ? 4 : 0) | (s.fog ? 2 : 0) | (s.blend ? 1 : 0)];
    return (platform::HasAvx2() ? kAvx2SpanDrawers
                                : kSpanDrawers)[(s.depthTest ? 16 : 0) | (s.textured ? 8 : 0) |
                                                (s.perspective ? 4 : 0) | (s.fog ? 2 : 0) | (s.blend ? 1 : 0)];
}

// Lines and points: one untextured pixel at a time.
void ShadeUntextured(const PixelSetup& s, const Fragment& f)
{
    switch ((s.depthTest ? 4 : 0) | (s.fog ? 2 : 0) | (s.blend ? 1 : 0)) {
    case 0: Shade<false, false, false, false>(s, nullptr, f); break;
    case 1: Shade<false, false, false, true>(s, nullptr, f); break;
    case 2: Shade<false, false, true, false>(s, nullptr, f); break;
    case 3: Shade<false, false, true, true>(s, nullptr, f); break;
    case 4: Shade<true, false, false, false>(s, nullptr, f); break;
    case 5: Shade<true, false, false, true>(s, nullptr, f); break;
    case 6: Shade<true, false, true, false>(s, nullptr, f); break;
    default: Shade<true, false, true, true>(s, nullptr, f); break;
    }
}

} // namespace

void SoftwareDevice::PrepareSetup()
{
    PixelSetup& s = mSetup;
    s.depthTest = mTarget.depth != nullptr && mStates[D3DRENDERSTATE_ZENABLE] != FALSE;
    s.depthWrite = mStates[D3DRENDERSTATE_ZWRITEENABLE] != FALSE;
    s.depthFunc = mStates[D3DRENDERSTATE_ZFUNC];
    s.textured = mTexture != nullptr && mTexture->texels != nullptr && mTexture->width > 0 && mTexture->height > 0;
    s.perspective = s.textured && mStates[D3DRENDERSTATE_TEXTUREPERSPECTIVE] != FALSE;
    s.keyed = s.textured && mTexture->keyed && mStates[D3DRENDERSTATE_COLORKEYENABLE] != FALSE;
    s.mapBlend = mStates[D3DRENDERSTATE_TEXTUREMAPBLEND];
    s.specular = mStates[D3DRENDERSTATE_SPECULARENABLE] != FALSE;
    s.fog = mStates[D3DRENDERSTATE_FOGENABLE] != FALSE;
    const DWORD fc = mStates[D3DRENDERSTATE_FOGCOLOR];
    s.fogColor[0] = float((fc >> 16) & 0xFF);
    s.fogColor[1] = float((fc >> 8) & 0xFF);
    s.fogColor[2] = float(fc & 0xFF);
    s.fogColor[3] = 0.0f;
    s.blend = mStates[D3DRENDERSTATE_ALPHABLENDENABLE] != FALSE;
    s.srcBlend = mStates[D3DRENDERSTATE_SRCBLEND];
    s.destBlend = s.srcBlend == D3DBLEND_BOTHSRCALPHA || s.srcBlend == D3DBLEND_BOTHINVSRCALPHA
                      ? s.srcBlend
                      : mStates[D3DRENDERSTATE_DESTBLEND];
    s.format555 = mTarget.format555;
    s.wideLanes = mWideLanes;
}

// Bound(std::ceil(x - 0.5f), low, high) of four rows' edges, x the edge: clamping before the
// ceiling gives the same, as both bounds are whole numbers, and then the values are small enough
// for the ceiling to be a truncation (they are not negative) and a step up.
namespace {

Int4 PixelBound(const Float4& edge, const Float4& low, const Float4& high)
{
    const Float4 centre = edge - 0.5f;
    Float4 bounded = centre > low ? centre : low; // not a number gives low
    bounded = bounded > high ? high : bounded;
    const Int4 truncated = __builtin_convertvector(bounded, Int4);
    return __builtin_convertvector(truncated, Float4) < bounded ? truncated + 1 : truncated;
}

} // namespace

TriangleRows::TriangleRows(const SoftwareDevice::Vertex& top, const SoftwareDevice::Vertex& mid,
                           const SoftwareDevice::Vertex& bottom, int left, int right)
    : mTopX(top.x), mTopY(top.y), mMidX(mid.x), mMidY(mid.y), mLongDx(bottom.x - top.x), mLongDy(bottom.y - top.y),
      mUpperDx(mid.x - top.x), mUpperDy(mid.y - top.y), mLowerDx(bottom.x - mid.x), mLowerDy(bottom.y - mid.y),
      mUpperSlopes(mid.y > top.y), mLowerSlopes(bottom.y > mid.y), mLeft(float(left)), mRight(float(right))
{
}

void TriangleRows::Four(int firstRow, int* starts, int* ends) const
{
    // A row a lane, each with the operations of one row at a time.
    const Float4 centres = __builtin_convertvector(Int4{0, 1, 2, 3} + firstRow, Float4) + 0.5f;
    const Float4 midX = Splat(mMidX);
    const Float4 xLong = mTopX + (centres - mTopY) * mLongDx / mLongDy;
    const Float4 upper = mUpperSlopes ? mTopX + (centres - mTopY) * mUpperDx / mUpperDy : midX;
    const Float4 lower = mLowerSlopes ? mMidX + (centres - mMidY) * mLowerDx / mLowerDy : midX;
    const Float4 xShort = centres < mMidY ? upper : lower;
    // std::min and std::max of the long and the short edge.
    const Int4 first = PixelBound(xShort < xLong ? xShort : xLong, Splat(mLeft), Splat(mRight));
    const Int4 end = PixelBound(xLong < xShort ? xShort : xLong, Splat(mLeft), Splat(mRight));
    std::memcpy(starts, &first, sizeof(first));
    std::memcpy(ends, &end, sizeof(end));
}

// The rows' edges come inline: they are worked out four rows at a time, many times a triangle.
__attribute__((flatten)) void SoftwareDevice::RasterTriangle(const Vertex& a, const Vertex& b, const Vertex& c)
{
    const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (!(std::fabs(area) > 1e-12f))
        return;
    const bool perspective = mSetup.perspective;
    // Attributes that vary linearly on screen, four lanes at a time: [z q u v], [r g b a] and
    // [specular r g b, fog]; u and v are divided by w for perspective. Built in registers: a
    // vector read back from single stores would wait for them.
    Float4 rows[3][3];
    const Vertex* corners[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        const Vertex& v = *corners[i];
        const float q = perspective ? v.w : 1.0f;
        rows[i][0] = Float4{v.z, q, v.u * q, v.v * q};
        rows[i][1] = Float4{v.r, v.g, v.b, v.a};
        rows[i][2] = Float4{v.sr, v.sg, v.sb, v.fog};
    }
    // The gradients of the twelve attributes.
    Float4 base[3], stepX[3], stepY[3];
    {
        const float inverse = 1.0f / area;
        for (int k = 0; k < 3; ++k) {
            const Float4 d1 = rows[1][k] - rows[0][k];
            const Float4 d2 = rows[2][k] - rows[0][k];
            base[k] = rows[0][k];
            stepX[k] = (d1 * (c.y - a.y) - d2 * (b.y - a.y)) * inverse;
            stepY[k] = (d2 * (b.x - a.x) - d1 * (c.x - a.x)) * inverse;
        }
    }
    const int clipLeft = std::max(0, int(mViewport.dwX));
    const int clipTop = std::max(0, int(mViewport.dwY));
    const int clipRight = int(std::min<int64_t>(mTarget.width, int64_t(mViewport.dwX) + mViewport.dwWidth));
    const int clipBottom = int(std::min<int64_t>(mTarget.height, int64_t(mViewport.dwY) + mViewport.dwHeight));
    if (clipLeft >= clipRight || clipTop >= clipBottom)
        return;

    const Vertex* top = &a;
    const Vertex* mid = &b;
    const Vertex* bottom = &c;
    if (mid->y < top->y)
        std::swap(mid, top);
    if (bottom->y < top->y)
        std::swap(bottom, top);
    if (bottom->y < mid->y)
        std::swap(bottom, mid);
    if (!(bottom->y - top->y > 0.0f))
        return;
    const float yStartF = std::ceil(top->y - 0.5f);
    const float yEndF = std::ceil(bottom->y - 0.5f);
    const int yStart = Bound(yStartF, clipTop, clipBottom);
    const int yEnd = Bound(yEndF, clipTop, clipBottom);
    const SpanDrawer draw = ChooseSpanDrawer(mSetup);
    Span batch[kSpanBatch];
    int batched = 0;
    const TriangleRows edges(*top, *mid, *bottom, clipLeft, clipRight);
    for (int firstRow = yStart; firstRow < yEnd; firstRow += 4) {
        int starts[4], ends[4];
        edges.Four(firstRow, starts, ends);
        const int count = std::min(4, yEnd - firstRow);
        for (int row = 0; row < count; ++row) {
            const int y = firstRow + row;
            const float yc = float(y) + 0.5f;
            const int xStart = starts[row];
            const int xEnd = ends[row];
            if (xStart >= xEnd)
                continue;
            const float px = float(xStart) + 0.5f - a.x;
            const float py = yc - a.y;
            Span& span = batch[batched];
            for (int k = 0; k < 3; ++k) {
                span.at[k] = base[k] + stepX[k] * px + stepY[k] * py;
                span.step[k] = stepX[k];
            }
            span.pixels = reinterpret_cast<uint16_t*>(mTarget.pixels + std::ptrdiff_t(y) * mTarget.pitch) + xStart;
            span.depth =
                mSetup.depthTest
                    ? reinterpret_cast<uint16_t*>(mTarget.depth + std::ptrdiff_t(y) * mTarget.depthPitch) + xStart
                    : nullptr;
            span.count = xEnd - xStart;
            span.room = mTarget.width - xStart;
            if (++batched == kSpanBatch) {
                draw(mSetup, mTexture, batch, batched);
                batched = 0;
            }
        }
    }
    if (batched > 0)
        draw(mSetup, mTexture, batch, batched);
}

void SoftwareDevice::RasterLine(const Vertex& a, const Vertex& b)
{
    const int clipLeft = std::max(0, int(mViewport.dwX));
    const int clipTop = std::max(0, int(mViewport.dwY));
    const int clipRight = int(std::min<int64_t>(mTarget.width, int64_t(mViewport.dwX) + mViewport.dwWidth));
    const int clipBottom = int(std::min<int64_t>(mTarget.height, int64_t(mViewport.dwY) + mViewport.dwHeight));
    if (clipLeft >= clipRight || clipTop >= clipBottom)
        return;
    const float dxf = b.x - a.x;
    const float dyf = b.y - a.y;
    const float longest = std::max(std::fabs(dxf), std::fabs(dyf));
    if (!(longest < 1.0e5f) || !(std::fabs(a.x) < 1.0e6f) || !(std::fabs(a.y) < 1.0e6f))
        return;
    // Lines leave out their last pixel; a point is one pixel.
    const int steps = std::max(1, int(std::ceil(longest)));
    const bool flat = mStates[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT;
    for (int i = 0; i < steps; ++i) {
        const float t = float(i) / float(steps);
        const int x = int(std::floor(a.x + dxf * t));
        const int y = int(std::floor(a.y + dyf * t));
        if (x < clipLeft || x >= clipRight || y < clipTop || y >= clipBottom)
            continue;
        const float k = flat ? 0.0f : t; // flat lines keep the first colour
        Fragment f;
        f.pixel = reinterpret_cast<uint16_t*>(mTarget.pixels + std::ptrdiff_t(y) * mTarget.pitch) + x;
        f.depth = mSetup.depthTest
                      ? reinterpret_cast<uint16_t*>(mTarget.depth + std::ptrdiff_t(y) * mTarget.depthPitch) + x
                      : nullptr;
        f.z = a.z + (b.z - a.z) * t;
        f.u = f.v = 0.0f;
        f.color = Float4{a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k};
        f.extra = Float4{a.sr + (b.sr - a.sr) * k, a.sg + (b.sg - a.sg) * k, a.sb + (b.sb - a.sb) * k,
                         a.fog + (b.fog - a.fog) * t};
        ShadeUntextured(mSetup, f);
    }
}

void SoftwareDevice::Clear(const D3DRECT& rect, DWORD flags, uint16_t pixel)
{
    const int left = std::max<LONG>(0, rect.x1);
    const int top = std::max<LONG>(0, rect.y1);
    const int right = std::min<LONG>(mTarget.width, rect.x2);
    const int bottom = std::min<LONG>(mTarget.height, rect.y2);
    if (left >= right || top >= bottom)
        return;
    for (int y = top; y < bottom; ++y) {
        if ((flags & D3DCLEAR_TARGET) != 0 && mTarget.pixels != nullptr) {
            uint16_t* row = reinterpret_cast<uint16_t*>(mTarget.pixels + std::ptrdiff_t(y) * mTarget.pitch);
            std::fill(row + left, row + right, pixel);
        }
        if ((flags & D3DCLEAR_ZBUFFER) != 0 && mTarget.depth != nullptr) {
            uint16_t* row = reinterpret_cast<uint16_t*>(mTarget.depth + std::ptrdiff_t(y) * mTarget.depthPitch);
            std::fill(row + left, row + right, uint16_t(0xFFFF));
        }
    }
}

} // namespace platform
