// The scenes the 3-D device tests draw: a target with its depth buffer and a device over it, the
// textures of the formats the renderer uses, and random primitives near the target. Each test
// seeds its own numbers: pinned pixels depend on them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/Direct3D.h"

namespace devicescene {

// A generator of its own: the same numbers from every standard library. A range is split into
// 2^24 steps, or into the given number of steps.
class Numbers {
public:
    explicit Numbers(uint32_t seed, uint32_t rangeSteps = 0) : mState(seed), mRangeSteps(rangeSteps) {}
    uint32_t Next()
    {
        mState ^= mState << 13;
        mState ^= mState >> 17;
        mState ^= mState << 5;
        return mState;
    }
    float Range(float low, float high)
    {
        if (mRangeSteps != 0)
            return low + (high - low) * float(Next() % mRangeSteps) / float(mRangeSteps);
        return low + (high - low) * float(Next() >> 8) / float(1u << 24);
    }
    bool OneIn(uint32_t n) { return Next() % n == 0; }

private:
    uint32_t mState;
    uint32_t mRangeSteps;
};

inline D3DMATRIX Identity()
{
    D3DMATRIX m;
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

// The projection the game sends: 90 degrees, aspect 1, y sign -1, near 1, far 100.
inline D3DMATRIX Projection()
{
    const float n = 1.0f, f = 100.0f;
    D3DMATRIX m;
    m.m[0][0] = 1.0f;
    m.m[1][1] = 1.0f;
    m.m[2][2] = f / (f - n);
    m.m[2][3] = 1.0f;
    m.m[3][2] = -n * f / (f - n);
    return m;
}

// The channel masks of a 16-bit surface.
struct Format {
    DWORD red, green, blue, alpha;
};
inline constexpr Format k565{0xF800, 0x07E0, 0x001F, 0};
inline constexpr Format k555{0x7C00, 0x03E0, 0x001F, 0};
inline constexpr Format k1555{0x7C00, 0x03E0, 0x001F, 0x8000};
inline constexpr Format k4444{0x0F00, 0x00F0, 0x000F, 0xF000};

inline IDirectDrawSurface* CreatePlain(IDirectDraw2* draw, int width, int height, DWORD caps,
                                       const Format& format = k565)
{
    DDSURFACEDESC desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = DWORD(width);
    desc.dwHeight = DWORD(height);
    desc.ddsCaps.dwCaps = caps;
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB | (format.alpha != 0 ? DDPF_ALPHAPIXELS : 0);
    desc.ddpfPixelFormat.dwRGBBitCount = 16;
    desc.ddpfPixelFormat.dwRBitMask = format.red;
    desc.ddpfPixelFormat.dwGBitMask = format.green;
    desc.ddpfPixelFormat.dwBBitMask = format.blue;
    desc.ddpfPixelFormat.dwRGBAlphaBitMask = format.alpha;
    IDirectDrawSurface* surface = nullptr;
    EXPECT_EQ(draw->CreateSurface(&desc, &surface, nullptr), DD_OK);
    return surface;
}

// A texture in system memory holding the given texels, row by row.
inline IDirectDrawSurface* CreateTexture(IDirectDraw2* draw, int width, int height, const std::vector<uint16_t>& texels,
                                         const Format& format = k565)
{
    IDirectDrawSurface* texture = CreatePlain(draw, width, height, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, format);
    if (texture == nullptr || texels.size() < size_t(width * height))
        return texture;
    DDSURFACEDESC desc;
    EXPECT_EQ(texture->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch, &texels[size_t(y * width)],
                    size_t(width) * 2);
    EXPECT_EQ(texture->Unlock(nullptr), DD_OK);
    return texture;
}

// Random texels, a quarter of them one value: the texture's colour key when keyed.
inline IDirectDrawSurface* CreateRandomTexture(IDirectDraw2* draw, Numbers& numbers, int width, int height,
                                               const Format& format, bool keyed)
{
    std::vector<uint16_t> texels(size_t(width * height));
    const uint16_t key = uint16_t(numbers.Next());
    for (uint16_t& texel : texels)
        texel = numbers.OneIn(4) ? key : uint16_t(numbers.Next());
    IDirectDrawSurface* texture = CreateTexture(draw, width, height, texels, format);
    if (texture != nullptr && keyed) {
        DDCOLORKEY colorKey{key, key};
        EXPECT_EQ(texture->SetColorKey(DDCKEY_SRCBLT, &colorKey), DD_OK);
    }
    return texture;
}

// An 8-bit texture of a random palette, keyed on index 3 (a quarter of its texels).
inline IDirectDrawSurface* CreatePaletteTexture(IDirectDraw2* draw, Numbers& numbers, int width, int height)
{
    DDSURFACEDESC desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = DWORD(width);
    desc.dwHeight = DWORD(height);
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    desc.ddpfPixelFormat.dwRGBBitCount = 8;
    IDirectDrawSurface* texture = nullptr;
    EXPECT_EQ(draw->CreateSurface(&desc, &texture, nullptr), DD_OK);
    if (texture == nullptr)
        return nullptr;
    PALETTEENTRY entries[256];
    for (PALETTEENTRY& entry : entries) {
        const uint32_t c = numbers.Next();
        entry = PALETTEENTRY{BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0};
    }
    IDirectDrawPalette* palette = nullptr;
    EXPECT_EQ(draw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr), DD_OK);
    if (palette != nullptr) {
        EXPECT_EQ(texture->SetPalette(palette), DD_OK);
        palette->Release();
    }
    EXPECT_EQ(texture->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            static_cast<uint8_t*>(desc.lpSurface)[y * desc.lPitch + x] =
                numbers.OneIn(4) ? uint8_t(3) : uint8_t(numbers.Next());
    EXPECT_EQ(texture->Unlock(nullptr), DD_OK);
    DDCOLORKEY colorKey{3, 3};
    EXPECT_EQ(texture->SetColorKey(DDCKEY_SRCBLT, &colorKey), DD_OK);
    return texture;
}

// The renderer's texture formats: 5/6/5, 1/5/5/5 and 4/4/4/4 keyed, an 8-bit palette keyed, and a
// 3 x 5 5/6/5 that is no power of two, unkeyed.
inline std::vector<IDirectDrawSurface*> CreateTextureSet(IDirectDraw2* draw, Numbers& numbers)
{
    return {CreateRandomTexture(draw, numbers, 8, 8, k565, true),
            CreateRandomTexture(draw, numbers, 16, 8, k1555, true),
            CreateRandomTexture(draw, numbers, 8, 16, k4444, true), CreatePaletteTexture(draw, numbers, 16, 16),
            CreateRandomTexture(draw, numbers, 3, 5, k565, false)};
}

// The texture's handle on a device (0 when it has none).
inline D3DTEXTUREHANDLE TextureHandle(IDirectDrawSurface* texture, IDirect3DDevice2* device)
{
    IDirect3DTexture2* face = nullptr;
    EXPECT_EQ(texture->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&face)), DD_OK);
    D3DTEXTUREHANDLE handle = 0;
    if (face != nullptr) {
        EXPECT_EQ(face->GetHandle(device, &handle), DD_OK);
        face->Release();
    }
    return handle;
}

// A target with its depth buffer, a device over it and a viewport of the given size at its upper
// left corner, with the identity world and view and the game's projection, inside a scene.
struct Rig {
    IDirectDrawSurface* target = nullptr;
    IDirectDrawSurface* depth = nullptr;
    IDirect3DDevice2* device = nullptr;
    IDirect3DViewport2* viewport = nullptr;
    IDirect3DMaterial2* background = nullptr;

    void Release()
    {
        if (device != nullptr)
            device->EndScene();
        for (IUnknown* object : std::initializer_list<IUnknown*>{background, viewport, device, depth, target})
            if (object != nullptr)
                object->Release();
        *this = Rig{};
    }
};

struct RigShape {
    bool hardware = false;
    DWORD memory = DDSCAPS_SYSTEMMEMORY; // or DDSCAPS_VIDEOMEMORY, which the hardware device needs
    Format format = k565;
    int width = 64;
    int height = 64;
    int viewWidth = 64;
    int viewHeight = 64;
    D3DCOLORVALUE background{0.0f, 0.0f, 1.0f, 1.0f};
};

// The device, its viewport and its transforms on the rig's target, and the scene begun.
inline void AttachDevice(IDirect3D2* direct3D, Rig& rig, const RigShape& shape)
{
    ASSERT_EQ(direct3D->CreateDevice(shape.hardware ? IID_IDirect3DHALDevice : IID_IDirect3DRGBDevice, rig.target,
                                     &rig.device),
              DD_OK);
    ASSERT_EQ(direct3D->CreateViewport(&rig.viewport, nullptr), DD_OK);
    ASSERT_EQ(rig.device->AddViewport(rig.viewport), DD_OK);
    D3DVIEWPORT2 data;
    data.dwWidth = DWORD(shape.viewWidth);
    data.dwHeight = DWORD(shape.viewHeight);
    ASSERT_EQ(rig.viewport->SetViewport2(&data), DD_OK);
    ASSERT_EQ(rig.device->SetCurrentViewport(rig.viewport), DD_OK);
    D3DMATRIX identity = Identity(), projection = Projection();
    ASSERT_EQ(rig.device->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity), DD_OK);
    ASSERT_EQ(rig.device->SetTransform(D3DTRANSFORMSTATE_VIEW, &identity), DD_OK);
    ASSERT_EQ(rig.device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection), DD_OK);
    ASSERT_EQ(rig.device->BeginScene(), DD_OK);
}

inline void MakeRig(IDirectDraw2* draw, IDirect3D2* direct3D, Rig& rig, const RigShape& shape)
{
    rig.target = CreatePlain(draw, shape.width, shape.height, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | shape.memory,
                             shape.format);
    ASSERT_NE(rig.target, nullptr);
    DDSURFACEDESC z;
    z.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
    z.dwWidth = DWORD(shape.width);
    z.dwHeight = DWORD(shape.height);
    z.dwZBufferBitDepth = 16;
    z.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | shape.memory;
    ASSERT_EQ(draw->CreateSurface(&z, &rig.depth, nullptr), DD_OK);
    ASSERT_EQ(rig.target->AddAttachedSurface(rig.depth), DD_OK);
    AttachDevice(direct3D, rig, shape);
    ASSERT_EQ(direct3D->CreateMaterial(&rig.background, nullptr), DD_OK);
    D3DMATERIAL material;
    material.diffuse = shape.background;
    ASSERT_EQ(rig.background->SetMaterial(&material), DD_OK);
    D3DMATERIALHANDLE handle = 0;
    ASSERT_EQ(rig.background->GetHandle(rig.device, &handle), DD_OK);
    ASSERT_EQ(rig.viewport->SetBackground(handle), DD_OK);
}

// What random primitives may be: their kinds (each as likely as its share of the list), where they
// lie and what their vertices hold.
struct PrimitiveMix {
    std::vector<D3DPRIMITIVETYPE> types = {D3DPT_TRIANGLELIST,  D3DPT_TRIANGLELIST, D3DPT_TRIANGLELIST,
                                           D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN,  D3DPT_LINELIST,
                                           D3DPT_LINESTRIP,     D3DPT_POINTLIST};
    float centreLow = -8.0f, centreHigh = 72.0f;
    float reachLow = 4.0f, reachHigh = 40.0f;
    float depthLow = -0.1f, depthHigh = 1.1f; // screen z, beyond the depth range too
    uint32_t infiniteOneIn = 16;              // a screen vertex of rhw 0 (0: none)
    float rhwLow = 0.1f, rhwHigh = 2.0f;
    DWORD specularMask = 0xFFFFFFFF;
    float eyeLow = 0.5f, eyeHigh = 12.0f; // the lit vertices' distance
    bool litColours = true;               // the lit vertices' colours drawn apart, else the screen ones'
    uint32_t indexedOneIn = 3;            // drawn through indices (0: never)
};

// Random primitives of both vertex kinds near the target and partly off it.
inline void DrawRandom(IDirect3DDevice2* device, Numbers& numbers, int count, const PrimitiveMix& mix = {})
{
    for (int n = 0; n < count; ++n) {
        const D3DPRIMITIVETYPE type = mix.types[numbers.Next() % mix.types.size()];
        const DWORD vertexCount =
            type == D3DPT_POINTLIST ? 4 : (type == D3DPT_TRIANGLELIST || type == D3DPT_LINELIST ? 6 : 5);
        const float cx = numbers.Range(mix.centreLow, mix.centreHigh);
        const float cy = numbers.Range(mix.centreLow, mix.centreHigh);
        const float reach = numbers.Range(mix.reachLow, mix.reachHigh);
        std::vector<D3DTLVERTEX> screen(vertexCount);
        std::vector<D3DLVERTEX> lit(vertexCount);
        for (DWORD i = 0; i < vertexCount; ++i) {
            D3DTLVERTEX& s = screen[i];
            s.sx = cx + numbers.Range(-reach, reach);
            s.sy = cy + numbers.Range(-reach, reach);
            s.sz = numbers.Range(mix.depthLow, mix.depthHigh);
            s.rhw = mix.infiniteOneIn != 0 && numbers.OneIn(mix.infiniteOneIn) ? 0.0f
                                                                               : numbers.Range(mix.rhwLow, mix.rhwHigh);
            s.color = numbers.Next();
            s.specular = numbers.Next() & mix.specularMask;
            s.tu = numbers.Range(-1.5f, 2.5f);
            s.tv = numbers.Range(-1.5f, 2.5f);
            D3DLVERTEX& l = lit[i];
            l.z = numbers.Range(mix.eyeLow, mix.eyeHigh);
            l.x = (cx / 32.0f - 1.0f) * l.z + numbers.Range(-reach, reach) / 16.0f;
            l.y = (1.0f - cy / 32.0f) * l.z + numbers.Range(-reach, reach) / 16.0f;
            l.color = mix.litColours ? numbers.Next() : s.color;
            l.specular = mix.litColours ? numbers.Next() & mix.specularMask : s.specular;
            l.tu = s.tu;
            l.tv = s.tv;
        }
        const bool transformed = numbers.OneIn(2);
        const D3DVERTEXTYPE vertexType = transformed ? D3DVT_TLVERTEX : D3DVT_LVERTEX;
        void* vertices = transformed ? static_cast<void*>(screen.data()) : static_cast<void*>(lit.data());
        if (mix.indexedOneIn != 0 && numbers.OneIn(mix.indexedOneIn)) {
            std::vector<WORD> indices(vertexCount);
            for (WORD& index : indices)
                index = WORD(numbers.Next() % vertexCount);
            ASSERT_EQ(
                device->DrawIndexedPrimitive(type, vertexType, vertices, vertexCount, indices.data(), vertexCount, 0),
                DD_OK);
        } else {
            ASSERT_EQ(device->DrawPrimitive(type, vertexType, vertices, vertexCount, 0), DD_OK);
        }
    }
}

} // namespace devicescene
