// The software 3-D engine: one path for both devices, so that what tests see is what the game sees.
#include "platform/SoftwareDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

D3DMATRIX Identity()
{
    D3DMATRIX m;
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

float StateFloat(DWORD value)
{
    float f;
    std::memcpy(&f, &value, sizeof(f));
    return f;
}

void UnpackColor(D3DCOLOR color, float& r, float& g, float& b, float& a)
{
    a = float((color >> 24) & 0xFF);
    r = float((color >> 16) & 0xFF);
    g = float((color >> 8) & 0xFF);
    b = float(color & 0xFF);
}

int Clamp255(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    return int(value + 0.5f);
}

float Clamp01(float value)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

// Blend factor of one side, per channel, for 0..255 colours.
void BlendFactor(DWORD blend, bool source, const float src[4], const float dst[3], float out[3])
{
    const float sa = src[3] / 255.0f;
    switch (blend) {
    case D3DBLEND_ZERO: out[0] = out[1] = out[2] = 0.0f; return;
    case D3DBLEND_SRCCOLOR: for (int i = 0; i < 3; ++i) out[i] = src[i] / 255.0f; return;
    case D3DBLEND_INVSRCCOLOR: for (int i = 0; i < 3; ++i) out[i] = 1.0f - src[i] / 255.0f; return;
    case D3DBLEND_SRCALPHA: out[0] = out[1] = out[2] = sa; return;
    case D3DBLEND_INVSRCALPHA: out[0] = out[1] = out[2] = 1.0f - sa; return;
    case D3DBLEND_DESTALPHA: out[0] = out[1] = out[2] = 1.0f; return; // the target has no alpha
    case D3DBLEND_INVDESTALPHA: out[0] = out[1] = out[2] = 0.0f; return;
    case D3DBLEND_DESTCOLOR: for (int i = 0; i < 3; ++i) out[i] = dst[i] / 255.0f; return;
    case D3DBLEND_INVDESTCOLOR: for (int i = 0; i < 3; ++i) out[i] = 1.0f - dst[i] / 255.0f; return;
    case D3DBLEND_SRCALPHASAT: out[0] = out[1] = out[2] = source ? std::min(sa, 1.0f) : 1.0f; return;
    // The "both" factors set the source and the destination together.
    case D3DBLEND_BOTHSRCALPHA: out[0] = out[1] = out[2] = source ? sa : 1.0f - sa; return;
    case D3DBLEND_BOTHINVSRCALPHA: out[0] = out[1] = out[2] = source ? 1.0f - sa : sa; return;
    default: out[0] = out[1] = out[2] = 1.0f; return; // ONE
    }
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

void SoftwareDevice::Draw(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, const void* vertices, DWORD vertexCount,
                          const WORD* indices, DWORD indexCount)
{
    if (mTarget.pixels == nullptr)
        return;
    PrepareVertices(vertexType, vertices, vertexCount);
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
    mPolygon.clear();
    mPolygon.push_back(mVertices[i0]);
    mPolygon.push_back(mVertices[i1]);
    mPolygon.push_back(mVertices[i2]);
    int count = 3;
    if (!mTransformed) {
        count = ClipPolygon(3);
        for (int i = 0; i < count; ++i)
            ToScreen(mPolygon[i]);
    } else {
        for (Vertex& v : mPolygon) {
            if (!std::isfinite(v.x) || !std::isfinite(v.y))
                return;
            if (!(v.w > 0.0f) || !std::isfinite(v.w))
                v.w = 1.0f;
        }
    }
    if (count < 3)
        return;
    if (mStates[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT) {
        const Vertex& first = mVertices[i0];
        for (int i = 0; i < count; ++i) {
            Vertex& v = mPolygon[i];
            v.r = first.r, v.g = first.g, v.b = first.b, v.a = first.a;
            v.sr = first.sr, v.sg = first.sg, v.sb = first.sb;
        }
    }
    // Twice the signed area on screen (y down): positive for triangles that turn clockwise.
    float area = 0.0f;
    for (int i = 0; i < count; ++i) {
        const Vertex& a = mPolygon[i];
        const Vertex& b = mPolygon[(i + 1) % count];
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
            RasterLine(mPolygon[i], mPolygon[i]);
        break;
    case D3DFILL_WIREFRAME:
        for (int i = 0; i < count; ++i)
            RasterLine(mPolygon[i], mPolygon[(i + 1) % count]);
        break;
    default:
        for (int i = 1; i + 1 < count; ++i)
            RasterTriangle(mPolygon[0], mPolygon[i], mPolygon[i + 1]);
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

void SoftwareDevice::ShadePixel(int x, int y, float z, float r, float g, float b, float a, float sr, float sg,
                                float sb, float fog, float u, float v, bool textured)
{
    uint16_t* pixel = reinterpret_cast<uint16_t*>(mTarget.pixels + std::ptrdiff_t(y) * mTarget.pitch) + x;
    uint16_t* depth = nullptr;
    uint32_t depthValue = 0;
    if (mTarget.depth != nullptr && mStates[D3DRENDERSTATE_ZENABLE] != FALSE) {
        depth = reinterpret_cast<uint16_t*>(mTarget.depth + std::ptrdiff_t(y) * mTarget.depthPitch) + x;
        depthValue = uint32_t(Clamp01(z) * 65535.0f + 0.5f);
        if (!DepthPasses(mStates[D3DRENDERSTATE_ZFUNC], depthValue, *depth))
            return;
    }
    if (textured) {
        const TextureImage& t = *mTexture;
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
        if (t.keyed && mStates[D3DRENDERSTATE_COLORKEYENABLE] != FALSE && raw >= t.keyLow && raw <= t.keyHigh)
            return;
        switch (mStates[D3DRENDERSTATE_TEXTUREMAPBLEND]) {
        case D3DTBLEND_DECAL:
        case D3DTBLEND_DECALMASK:
        case D3DTBLEND_COPY:
            r = float(tr), g = float(tg), b = float(tb), a = float(ta);
            break;
        case D3DTBLEND_DECALALPHA: {
            const float k = float(ta) / 255.0f;
            r = r + (float(tr) - r) * k, g = g + (float(tg) - g) * k, b = b + (float(tb) - b) * k;
            break;
        }
        case D3DTBLEND_MODULATEALPHA:
            r = r * float(tr) / 255.0f, g = g * float(tg) / 255.0f, b = b * float(tb) / 255.0f;
            a = a * float(ta) / 255.0f;
            break;
        case D3DTBLEND_ADD:
            r += float(tr), g += float(tg), b += float(tb);
            break;
        default: // MODULATE: the texture's alpha when it has one
            r = r * float(tr) / 255.0f, g = g * float(tg) / 255.0f, b = b * float(tb) / 255.0f;
            if (t.hasAlpha)
                a = float(ta);
            break;
        }
    }
    if (mStates[D3DRENDERSTATE_SPECULARENABLE] != FALSE)
        r += sr, g += sg, b += sb;
    if (mStates[D3DRENDERSTATE_FOGENABLE] != FALSE) {
        const float f = Clamp01(fog);
        const DWORD fc = mStates[D3DRENDERSTATE_FOGCOLOR];
        r = r * f + float((fc >> 16) & 0xFF) * (1.0f - f);
        g = g * f + float((fc >> 8) & 0xFF) * (1.0f - f);
        b = b * f + float(fc & 0xFF) * (1.0f - f);
    }
    if (mStates[D3DRENDERSTATE_ALPHABLENDENABLE] != FALSE) {
        const uint32_t old = *pixel;
        float dst[3];
        if (mTarget.format555) {
            dst[0] = float(((old >> 10) & 31) * 255 / 31);
            dst[1] = float(((old >> 5) & 31) * 255 / 31);
        } else {
            dst[0] = float(((old >> 11) & 31) * 255 / 31);
            dst[1] = float(((old >> 5) & 63) * 255 / 63);
        }
        dst[2] = float((old & 31) * 255 / 31);
        const float src[4] = {r, g, b, std::min(std::max(a, 0.0f), 255.0f)};
        float sf[3], df[3];
        BlendFactor(mStates[D3DRENDERSTATE_SRCBLEND], true, src, dst, sf);
        const DWORD srcBlend = mStates[D3DRENDERSTATE_SRCBLEND];
        if (srcBlend == D3DBLEND_BOTHSRCALPHA || srcBlend == D3DBLEND_BOTHINVSRCALPHA)
            BlendFactor(srcBlend, false, src, dst, df);
        else
            BlendFactor(mStates[D3DRENDERSTATE_DESTBLEND], false, src, dst, df);
        r = r * sf[0] + dst[0] * df[0];
        g = g * sf[1] + dst[1] * df[1];
        b = b * sf[2] + dst[2] * df[2];
    }
    const int ir = Clamp255(r), ig = Clamp255(g), ib = Clamp255(b);
    if (mTarget.format555)
        *pixel = uint16_t(((ir >> 3) << 10) | ((ig >> 3) << 5) | (ib >> 3));
    else
        *pixel = uint16_t(((ir >> 3) << 11) | ((ig >> 2) << 5) | (ib >> 3));
    if (depth != nullptr && mStates[D3DRENDERSTATE_ZWRITEENABLE] != FALSE)
        *depth = uint16_t(depthValue);
}

void SoftwareDevice::RasterTriangle(const Vertex& a, const Vertex& b, const Vertex& c)
{
    const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (!(std::fabs(area) > 1e-12f))
        return;
    const bool textured = mTexture != nullptr && mTexture->texels != nullptr && mTexture->width > 0 &&
                          mTexture->height > 0;
    const bool perspective = textured && mStates[D3DRENDERSTATE_TEXTUREPERSPECTIVE] != FALSE;
    // Attributes that vary linearly on screen; u and v are divided by w for perspective.
    enum { kZ, kQ, kU, kV, kR, kG, kB, kA, kSR, kSG, kSB, kFog, kCount };
    float values[3][kCount];
    const Vertex* corners[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        const Vertex& v = *corners[i];
        const float q = perspective ? v.w : 1.0f;
        const float row[kCount] = {v.z, q, v.u * q, v.v * q, v.r, v.g, v.b, v.a, v.sr, v.sg, v.sb, v.fog};
        std::memcpy(values[i], row, sizeof(row));
    }
    float dx[kCount], dy[kCount];
    const float inverse = 1.0f / area;
    for (int k = 0; k < kCount; ++k) {
        const float d1 = values[1][k] - values[0][k];
        const float d2 = values[2][k] - values[0][k];
        dx[k] = (d1 * (c.y - a.y) - d2 * (b.y - a.y)) * inverse;
        dy[k] = (d2 * (b.x - a.x) - d1 * (c.x - a.x)) * inverse;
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
    if (mid->y < top->y) std::swap(mid, top);
    if (bottom->y < top->y) std::swap(bottom, top);
    if (bottom->y < mid->y) std::swap(bottom, mid);
    if (!(bottom->y - top->y > 0.0f))
        return;
    const float yStartF = std::ceil(top->y - 0.5f);
    const float yEndF = std::ceil(bottom->y - 0.5f);
    const int yStart = Bound(yStartF, clipTop, clipBottom);
    const int yEnd = Bound(yEndF, clipTop, clipBottom);
    for (int y = yStart; y < yEnd; ++y) {
        const float yc = float(y) + 0.5f;
        const float xLong = top->x + (yc - top->y) * (bottom->x - top->x) / (bottom->y - top->y);
        float xShort;
        if (yc < mid->y)
            xShort = mid->y > top->y ? top->x + (yc - top->y) * (mid->x - top->x) / (mid->y - top->y) : mid->x;
        else
            xShort = bottom->y > mid->y ? mid->x + (yc - mid->y) * (bottom->x - mid->x) / (bottom->y - mid->y)
                                        : mid->x;
        const float xl = std::min(xLong, xShort);
        const float xr = std::max(xLong, xShort);
        const int xStart = Bound(std::ceil(xl - 0.5f), clipLeft, clipRight);
        const int xEnd = Bound(std::ceil(xr - 0.5f), clipLeft, clipRight);
        if (xStart >= xEnd)
            continue;
        float at[kCount];
        const float px = float(xStart) + 0.5f - a.x;
        const float py = yc - a.y;
        for (int k = 0; k < kCount; ++k)
            at[k] = values[0][k] + dx[k] * px + dy[k] * py;
        for (int x = xStart; x < xEnd; ++x) {
            float u = at[kU], v = at[kV];
            if (perspective && at[kQ] != 0.0f) {
                u /= at[kQ];
                v /= at[kQ];
            }
            ShadePixel(x, y, at[kZ], at[kR], at[kG], at[kB], at[kA], at[kSR], at[kSG], at[kSB], at[kFog], u, v,
                       textured);
            for (int k = 0; k < kCount; ++k)
                at[k] += dx[k];
        }
    }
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
        ShadePixel(x, y, a.z + (b.z - a.z) * t, a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k,
                   a.a + (b.a - a.a) * k, a.sr + (b.sr - a.sr) * k, a.sg + (b.sg - a.sg) * k,
                   a.sb + (b.sb - a.sb) * k, a.fog + (b.fog - a.fog) * t, 0.0f, 0.0f, false);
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
