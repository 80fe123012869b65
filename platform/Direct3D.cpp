// The 3-D objects: both devices check what they are given as the real ones do, then draw with our engine.
#include "platform/Direct3D.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "platform/CallHook.h"
#include "platform/DisplayObjects.h"
#include "platform/GlContext.h"
#include "platform/GlDevice.h"
#include "platform/SoftwareDevice.h"

namespace platform::display {

namespace {

class DeviceObject;
class ViewportObject;
class MaterialObject;

// Addresses of the materials, viewports and devices that exist now. Their constructors add
// themselves and their destructors take themselves out, so a pointer handed in by the game can be
// looked up here before it is used. The list owns nothing.
std::vector<const void*>& LiveObjects()
{
    static std::vector<const void*> objects;
    return objects;
}

void AddLive(const void* object)
{
    LiveObjects().push_back(object);
}

void RemoveLive(const void* object)
{
    auto& live = LiveObjects();
    live.erase(std::remove(live.begin(), live.end(), object), live.end());
}

// Compares addresses without dereferencing the pointer, so it can be asked about a pointer to an
// object that is already gone. Null is not live. The objects are stored as their interface
// pointers, which is the form the game holds, so the addresses match.
bool IsLive(const void* object)
{
    const auto& live = LiveObjects();
    return object != nullptr && std::find(live.begin(), live.end(), object) != live.end();
}

// Materials by handle, as plain pointers without a reference. GetHandle adds the entry and the
// material's destructor erases it, so an entry does not outlive its object.
std::map<D3DMATERIALHANDLE, MaterialObject*>& Materials()
{
    static std::map<D3DMATERIALHANDLE, MaterialObject*> materials;
    return materials;
}

// Starts at 1 because 0 stands for "no material" in mHandle, in a viewport's background and in the
// material light state. A destroyed material's number is not put back into use.
D3DMATERIALHANDLE gNextMaterialHandle = 1;

// A material is a copy of the game's data plus a handle made on demand. Viewports and light states
// refer to it by handle, not by pointer.
class MaterialObject final : public Counted<IDirect3DMaterial2> {
public:
    MaterialObject() { AddLive(static_cast<IDirect3DMaterial2*>(this)); }
    ~MaterialObject() override
    {
        RemoveLive(static_cast<IDirect3DMaterial2*>(this));
        // A material that was never asked for its handle has no entry in the map.
        if (mHandle != 0)
            Materials().erase(mHandle);
    }
    HRESULT QueryInterface(REFIID, void** object) override
    {
        if (object != nullptr)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT SetMaterial(D3DMATERIAL* material) override
    {
        // EnterCall comes before the arguments are looked at, and a failure from it goes straight
        // back to the game with nothing changed.
        if (HRESULT r = EnterCall("Material::SetMaterial"); FAILED(r))
            return r;
        // The caller must fill in dwSize first. A different size means a different structure
        // layout, so nothing is copied from it.
        if (material == nullptr || material->dwSize != sizeof(D3DMATERIAL))
            return DDERR_INVALIDPARAMS;
        // Stored by value, so the game may reuse its structure. Clear reads this copy when it
        // runs, so a change made here shows in the next Clear of a viewport that has this material
        // as its background.
        mData = *material;
        return D3D_OK;
    }
    HRESULT GetMaterial(D3DMATERIAL* material) override
    {
        if (material == nullptr || material->dwSize != sizeof(D3DMATERIAL))
            return DDERR_INVALIDPARAMS;
        *material = mData;
        return D3D_OK;
    }
    HRESULT GetHandle(IDirect3DDevice2* device, D3DMATERIALHANDLE* handle) override;

    D3DMATERIAL mData;
    D3DMATERIALHANDLE mHandle = 0;
};

// Gives null for 0 and for the handle of a destroyed material; callers use that both to refuse bad
// handles and to fall back to a default.
MaterialObject* FindMaterial(D3DMATERIALHANDLE handle)
{
    auto found = Materials().find(handle);
    return found != Materials().end() ? found->second : nullptr;
}

// Turns channels in the range 0 to 1 into a 16-bit pixel: scale to 0..255 with rounding, clamp,
// then drop the low bits. For r=1, g=0.5, b=0 the channels are 255, 128 and 0, which gives 0xFC00
// as 5-6-5 and 0x7E00 as 5-5-5.
uint16_t PackColor(float r, float g, float b, bool format555)
{
    auto channel = [](float value) {
        const float scaled = value * 255.0f + 0.5f;
        // Clamped while still a float, because converting a float that does not fit an int is
        // undefined.
        return scaled <= 0.0f ? 0 : (scaled >= 255.0f ? 255 : int(scaled));
    };
    const int ir = channel(r), ig = channel(g), ib = channel(b);
    if (format555)
        return uint16_t(((ir >> 3) << 10) | ((ig >> 3) << 5) | (ib >> 3));
    return uint16_t(((ir >> 3) << 11) | ((ig >> 2) << 5) | (ib >> 3));
}

// The green mask tells the two layouts apart: five bits here, six bits (0x07E0) in 5-6-5. Whatever
// does not match is handled as 5-6-5.
bool Is555(const DDPIXELFORMAT& format)
{
    return format.dwGBitMask == 0x03E0;
}

// Whether the count makes whole primitives. A triangle list of 6 passes and one of 7 is refused,
// while a strip or fan takes 3 or more. Zero fails for each type.
bool CountFits(D3DPRIMITIVETYPE type, DWORD count)
{
    switch (type) {
    case D3DPT_POINTLIST: return count >= 1;
    case D3DPT_LINELIST: return count >= 2 && count % 2 == 0;
    case D3DPT_LINESTRIP: return count >= 2;
    case D3DPT_TRIANGLELIST: return count >= 3 && count % 3 == 0;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count >= 3;
    }
    // Reached when the game passes a number that is not one of the enumerators.
    return false;
}

// A range check, which relies on the primitive types being numbered without gaps. CheckDraw asks
// this before CountFits runs, so an unknown type gets its own error code instead of the general
// one for bad parameters.
bool KnownType(D3DPRIMITIVETYPE type)
{
    return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN;
}

// The values a render state may take; false for states the device does not know.
bool RenderStateValueFits(DWORD state, DWORD value)
{
    switch (state) {
    // Zero means no texture. Another handle must name a surface at this moment, and PrepareEngine
    // looks it up again at each draw because the state keeps just the number.
    case D3DRENDERSTATE_TEXTUREHANDLE: return value == 0 || FindTextureSurface(value) != nullptr;
    case D3DRENDERSTATE_ANTIALIAS: return value <= 2;
    case D3DRENDERSTATE_TEXTUREPERSPECTIVE:
    case D3DRENDERSTATE_WRAPU:
    case D3DRENDERSTATE_WRAPV:
    case D3DRENDERSTATE_ZENABLE:
    case D3DRENDERSTATE_ZWRITEENABLE:
    case D3DRENDERSTATE_DITHERENABLE:
    case D3DRENDERSTATE_ALPHABLENDENABLE:
    case D3DRENDERSTATE_FOGENABLE:
    case D3DRENDERSTATE_SPECULARENABLE:
    case D3DRENDERSTATE_STIPPLEENABLE:
    case D3DRENDERSTATE_COLORKEYENABLE: return value <= 1;
    case D3DRENDERSTATE_FILLMODE:
    case D3DRENDERSTATE_SHADEMODE:
    case D3DRENDERSTATE_CULLMODE: return value >= 1 && value <= 3;
    case D3DRENDERSTATE_TEXTUREMAG:
    case D3DRENDERSTATE_TEXTUREMIN: return value >= 1 && value <= 6;
    case D3DRENDERSTATE_SRCBLEND:
    case D3DRENDERSTATE_DESTBLEND: return value >= 1 && value <= 13;
    case D3DRENDERSTATE_TEXTUREMAPBLEND:
    case D3DRENDERSTATE_ZFUNC: return value >= 1 && value <= 8;
    case D3DRENDERSTATE_FOGCOLOR: return true;
    // SetRenderState turns this into DDERR_INVALIDPARAMS, so a state not listed above does not
    // reach the engine.
    default: return false;
    }
}

// A viewport holds its rectangle and clip volume and a background material. It can be filled
// before or after it is added to a device, but Clear needs both, and SetCurrentViewport needs the
// data.
class ViewportObject final : public Counted<IDirect3DViewport2> {
public:
    ViewportObject() { AddLive(static_cast<IDirect3DViewport2*>(this)); }
    ~ViewportObject() override { RemoveLive(static_cast<IDirect3DViewport2*>(this)); }
    HRESULT QueryInterface(REFIID, void** object) override
    {
        if (object != nullptr)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    // Defined after DeviceObject, as is Clear, because both reach into the device's members.
    HRESULT SetViewport2(D3DVIEWPORT2* data) override;
    HRESULT GetViewport2(D3DVIEWPORT2* data) override
    {
        if (data == nullptr || data->dwSize != sizeof(D3DVIEWPORT2))
            return DDERR_INVALIDPARAMS;
        if (!mDataSet)
            return D3DERR_VIEWPORTDATANOTSET;
        *data = mData;
        return D3D_OK;
    }
    HRESULT Clear(DWORD count, D3DRECT* rects, DWORD flags) override;
    HRESULT SetBackground(D3DMATERIALHANDLE material) override
    {
        if (HRESULT r = EnterCall("Viewport::SetBackground", {material}); FAILED(r))
            return r;
        // Zero is accepted and removes the background; Clear then uses black.
        if (material != 0 && FindMaterial(material) == nullptr)
            return DDERR_INVALIDPARAMS;
        // Keeps the handle and takes no reference. If the material is destroyed later, the lookup
        // in Clear finds nothing and the colour falls back to black.
        mBackground = material;
        return D3D_OK;
    }

    D3DVIEWPORT2 mData;
    // Set by the first successful SetViewport2 and not cleared again, so once a viewport has been
    // accepted as current its data stays usable.
    bool mDataSet = false;
    // A back pointer without a reference. The device holds the count on the viewport, not the
    // other way round, so the two do not keep each other alive; the device nulls this when it lets
    // the viewport go.
    DeviceObject* mDevice = nullptr; // set while added to a device
    D3DMATERIALHANDLE mBackground = 0;
};

// Checks calls, keeps the scene flag and the viewports, and passes drawing to one of two back
// ends: mGl when it is set, otherwise mEngine. The states go into mEngine in both cases. A draw
// needs an open scene and a current viewport, and runs CheckDraw, then the count checks, then
// PrepareEngine, then Draw.
class DeviceObject final : public Counted<IDirect3DDevice2> {
public:
    DeviceObject(SurfaceObject* target, bool hardware, std::unique_ptr<GlDevice> gl)
        : mTarget(target), mHardware(hardware), mGl(std::move(gl))
    {
        // The target must stay alive as long as the device, since each draw reads its pixels,
        // pitch and depth buffer. The destructor gives this reference back last.
        mTarget->AddRef();
        AddLive(static_cast<IDirect3DDevice2*>(this));
    }
    ~DeviceObject() override
    {
        RemoveLive(static_cast<IDirect3DDevice2*>(this));
        mGl.reset(); // its last frame goes into the target first
        // The game may still hold these viewports, so each one loses its pointer to the dying
        // device. That happens before Release, which may destroy the viewport.
        for (ViewportObject* viewport : mViewports) {
            viewport->mDevice = nullptr;
            viewport->Release();
        }
        mTarget->Release();
    }
    HRESULT QueryInterface(REFIID, void** object) override
    {
        if (object != nullptr)
            *object = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT BeginScene() override
    {
        if (HRESULT r = EnterCall("Device::BeginScene"); FAILED(r))
            return r;
        // Scenes do not nest: a second BeginScene without an EndScene fails and leaves the first
        // one open.
        if (mInScene)
            return D3DERR_SCENE_IN_SCENE;
        if (mTarget->mLost)
            return DDERR_SURFACELOST;
        mInScene = true;
        return D3D_OK;
    }

    HRESULT EndScene() override
    {
        if (HRESULT r = EnterCall("Device::EndScene"); FAILED(r))
            return r;
        // The lost flag of the target is not looked at here, so a scene can still be closed after
        // its surface was lost in the middle.
        if (!mInScene)
            return D3DERR_SCENE_NOT_IN_SCENE;
        mInScene = false;
        return D3D_OK;
    }

    HRESULT AddViewport(IDirect3DViewport2* viewport) override
    {
        if (HRESULT r = EnterCall("Device::AddViewport"); FAILED(r))
            return r;
        // Tested by address before the pointer is cast and read.
        if (!IsLive(viewport))
            return DDERR_INVALIDPARAMS;
        auto* object = static_cast<ViewportObject*>(viewport);
        // A viewport belongs to one device at a time. Adding it twice to the same device fails
        // too, which keeps mViewports free of duplicates.
        if (object->mDevice != nullptr)
            return DDERR_INVALIDPARAMS;
        object->AddRef();
        object->mDevice = this;
        mViewports.push_back(object);
        return D3D_OK;
    }

    HRESULT DeleteViewport(IDirect3DViewport2* viewport) override
    {
        if (HRESULT r = EnterCall("Device::DeleteViewport"); FAILED(r))
            return r;
        // The search compares pointers and does not read through the caller's one, so a pointer
        // that is not in the list is refused untouched.
        auto found = std::find(mViewports.begin(), mViewports.end(), viewport);
        if (viewport == nullptr || found == mViewports.end())
            return DDERR_INVALIDPARAMS;
        ViewportObject* object = *found;
        mViewports.erase(found);
        // mCurrent has no reference of its own, so it has to be dropped together with the list's
        // reference or it could point at a destroyed viewport.
        if (mCurrent == object)
            mCurrent = nullptr;
        // Cleared before Release, which may be the last one and destroy the object.
        object->mDevice = nullptr;
        object->Release();
        return D3D_OK;
    }

    HRESULT SetCurrentViewport(IDirect3DViewport2* viewport) override
    {
        if (HRESULT r = EnterCall("Device::SetCurrentViewport"); FAILED(r))
            return r;
        auto found = std::find(mViewports.begin(), mViewports.end(), viewport);
        if (viewport == nullptr || found == mViewports.end())
            return DDERR_INVALIDPARAMS;
        // PrepareEngine uses the current viewport's data without asking again, so it must be there
        // before the viewport becomes current.
        if (!(*found)->mDataSet)
            return D3DERR_VIEWPORTDATANOTSET;
        mCurrent = *found;
        return D3D_OK;
    }

    HRESULT GetCurrentViewport(IDirect3DViewport2** viewport) override
    {
        if (viewport == nullptr)
            return DDERR_INVALIDPARAMS;
        *viewport = mCurrent;
        // With no current viewport the caller gets both a null pointer and the error.
        if (mCurrent == nullptr)
            return D3DERR_INVALIDCURRENTVIEWPORT;
        // The caller receives its own reference and has to release it.
        mCurrent->AddRef();
        return D3D_OK;
    }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        if (HRESULT r = EnterCall("Device::SetRenderState", {state, value}); FAILED(r))
            return r;
        if (!RenderStateValueFits(state, value))
            return DDERR_INVALIDPARAMS;
        // Stored in the engine even when OpenGL draws, because GlDevice reads the states from the
        // engine it is given in Prepare.
        mEngine.SetRenderState(state, value);
        return D3D_OK;
    }

    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override
    {
        // The limit is the engine's count of states, so reading is wider than writing: a state
        // that SetRenderState refuses can still be read if its number is below the limit.
        if (value == nullptr || state >= DWORD(SoftwareDevice::kStateCount))
            return DDERR_INVALIDPARAMS;
        *value = mEngine.GetRenderState(state);
        return D3D_OK;
    }

    HRESULT SetLightState(D3DLIGHTSTATETYPE state, DWORD value) override
    {
        if (HRESULT r = EnterCall("Device::SetLightState", {state, value}); FAILED(r))
            return r;
        switch (state) {
        // As with a viewport's background, 0 means no material and another value must be a handle
        // that exists now.
        case D3DLIGHTSTATE_MATERIAL:
            if (value != 0 && FindMaterial(value) == nullptr)
                return DDERR_INVALIDPARAMS;
            break;
        case D3DLIGHTSTATE_FOGMODE:
            if (value > D3DFOG_LINEAR)
                return DDERR_INVALIDPARAMS;
            break;
        // These take the full 32 bits, so there is no value to refuse. The fog distances and
        // density are floats passed as their bit pattern, as FloatStateValue makes them.
        case D3DLIGHTSTATE_AMBIENT:
        case D3DLIGHTSTATE_FOGSTART:
        case D3DLIGHTSTATE_FOGEND:
        case D3DLIGHTSTATE_FOGDENSITY: break;
        default: return DDERR_INVALIDPARAMS;
        }
        mEngine.SetLightState(state, value);
        return D3D_OK;
    }

    HRESULT GetLightState(D3DLIGHTSTATETYPE state, DWORD* value) override
    {
        if (value == nullptr || state < D3DLIGHTSTATE_MATERIAL || state > D3DLIGHTSTATE_FOGDENSITY)
            return DDERR_INVALIDPARAMS;
        *value = mEngine.GetLightState(state);
        return D3D_OK;
    }

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override
    {
        if (HRESULT r = EnterCall("Device::SetTransform", {state}); FAILED(r))
            return r;
        // The world, view and projection matrices are numbered in a row, so two comparisons cover
        // them.
        if (matrix == nullptr || state < D3DTRANSFORMSTATE_WORLD || state > D3DTRANSFORMSTATE_PROJECTION)
            return DDERR_INVALIDPARAMS;
        mEngine.SetTransform(state, *matrix);
        return D3D_OK;
    }

    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override
    {
        if (matrix == nullptr || state < D3DTRANSFORMSTATE_WORLD || state > D3DTRANSFORMSTATE_PROJECTION)
            return DDERR_INVALIDPARAMS;
        *matrix = mEngine.GetTransform(state);
        return D3D_OK;
    }

    // The checks run in a fixed order, so a call with several mistakes reports the first: scene,
    // vertex type, primitive type, pointer and size, count, then viewport and target. The flags
    // are passed to EnterCall and have no effect on the drawing.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, void* vertices, DWORD count,
                          DWORD flags) override
    {
        if (HRESULT r = EnterCall("Device::DrawPrimitive", {type, vertexType, count, flags}); FAILED(r))
            return r;
        if (HRESULT r = CheckDraw(type, vertexType, vertices, count); FAILED(r))
            return r;
        if (!CountFits(type, count))
            return DDERR_INVALIDPARAMS;
        // Done for each draw, because states, texture, viewport and the target's memory may have
        // changed since the last one.
        if (HRESULT r = PrepareEngine(); FAILED(r))
            return r;
        if (mGl != nullptr)
            mGl->Draw(type, vertexType, vertices, count, nullptr, 0);
        else
            mEngine.Draw(type, vertexType, vertices, count, nullptr, 0);
        return D3D_OK;
    }

    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, void* vertices, DWORD vertexCount,
                                 WORD* indices, DWORD indexCount, DWORD flags) override
    {
        if (HRESULT r = EnterCall("Device::DrawIndexedPrimitive", {type, vertexType, vertexCount, indexCount, flags});
            FAILED(r))
            return r;
        if (HRESULT r = CheckDraw(type, vertexType, vertices, vertexCount); FAILED(r))
            return r;
        // Primitives are made from the indices, so the count rule applies to indexCount. The
        // vertex array just has to be non-empty: 4 vertices with 6 indices make a valid list of
        // two triangles.
        if (indices == nullptr || vertexCount == 0 || !CountFits(type, indexCount))
            return DDERR_INVALIDPARAMS;
        // The whole index list is checked before drawing starts, so one bad index means nothing is
        // drawn. With 4 vertices the indices 0 to 3 pass and 4 is refused.
        for (DWORD i = 0; i < indexCount; ++i)
            if (indices[i] >= vertexCount)
                return DDERR_INVALIDPARAMS;
        if (HRESULT r = PrepareEngine(); FAILED(r))
            return r;
        if (mGl != nullptr)
            mGl->Draw(type, vertexType, vertices, vertexCount, indices, indexCount);
        else
            mEngine.Draw(type, vertexType, vertices, vertexCount, indices, indexCount);
        return D3D_OK;
    }

    HRESULT EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, void* context) override
    {
        if (HRESULT r = EnterCall("Device::EnumTextureFormats"); FAILED(r))
            return r;
        if (callback == nullptr)
            return DDERR_INVALIDPARAMS;
        struct Format {
            DWORD alpha, red, green, blue;
        };
        // Three 16-bit layouts, in the order the game sees them: 5-6-5 without alpha, 1-5-5-5 and
        // 4-4-4-4.
        constexpr Format kFormats[] = {
            {0, 0xF800, 0x07E0, 0x001F}, {0x8000, 0x7C00, 0x03E0, 0x001F}, {0xF000, 0x0F00, 0x00F0, 0x000F}};
        for (const Format& format : kFormats) {
            // Made anew for each format, so whatever the callback writes into it does not carry
            // over to the next one.
            DDSURFACEDESC description;
            description.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
            description.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
            DDPIXELFORMAT& pf = description.ddpfPixelFormat;
            pf.dwFlags = DDPF_RGB | (format.alpha != 0 ? DDPF_ALPHAPIXELS : 0);
            pf.dwRGBBitCount = 16;
            pf.dwRBitMask = format.red;
            pf.dwGBitMask = format.green;
            pf.dwBBitMask = format.blue;
            pf.dwRGBAlphaBitMask = format.alpha;
            // Cancelling is the game's normal way to say it has found its format, so the result is
            // still D3D_OK.
            if (callback(&description, context) == D3DENUMRET_CANCEL)
                break;
        }
        return D3D_OK;
    }

    // The engine draws into the target as it is now (flips move its pixels).
    bool BindTarget()
    {
        RasterTarget target;
        target.pixels = mTarget->mPixels->data();
        target.pitch = mTarget->mPitch;
        target.width = mTarget->Width();
        target.height = mTarget->Height();
        target.format555 = Is555(mTarget->mDesc.ddpfPixelFormat);
        SurfaceObject* depth = mTarget->DepthBuffer();
        // A depth buffer that is absent, lost or not 16 bits deep leaves the depth fields of the
        // target at their defaults.
        if (depth != nullptr && depth->mBitsPerPixel == 16 && !depth->mLost) {
            target.depth = depth->mPixels->data();
            target.depthPitch = depth->mPitch;
        }
        mEngine.SetTarget(target);
        return true;
    }

    // The checks that both draw calls share. For an indexed draw the count is the number of
    // vertices, not of indices.
    HRESULT CheckDraw(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, const void* vertices, DWORD count)
    {
        if (!mInScene)
            return D3DERR_SCENE_NOT_IN_SCENE;
        // Just the two vertex types that arrive already lit are taken: LVERTEX, still to be
        // transformed, and TLVERTEX, already in screen coordinates.
        if (vertexType != D3DVT_LVERTEX && vertexType != D3DVT_TLVERTEX)
            return D3DERR_INVALIDVERTEXTYPE;
        if (!KnownType(type))
            return D3DERR_INVALIDPRIMITIVETYPE;
        // At this size the highest index is 65534, so a WORD index can reach each vertex of the
        // batch.
        if (vertices == nullptr || count > 65535)
            return DDERR_INVALIDPARAMS;
        return D3D_OK;
    }

    // Brings the chosen back end in line with the device before a draw. It fails when there is no
    // current viewport, or when the target is lost, locked or has a device context out. With
    // OpenGL the engine's states, the viewport and the texture are handed over and the rest is
    // skipped.
    HRESULT PrepareEngine()
    {
        if (mCurrent == nullptr)
            return D3DERR_INVALIDCURRENTVIEWPORT;
        if (mTarget->mLost)
            return DDERR_SURFACELOST;
        if (mTarget->mLocked || mTarget->mDcOut)
            return DDERR_SURFACEBUSY;
        if (mGl != nullptr) {
            mGl->Prepare(mEngine, mCurrent->mData,
                         FindTextureSurface(mEngine.GetRenderState(D3DRENDERSTATE_TEXTUREHANDLE)));
            return D3D_OK;
        }
        BindTarget();
        mEngine.SetViewport(mCurrent->mData);
        // Unbound first, so that a texture that is missing, lost, locked or neither 8 nor 16 bits
        // deep leads to an untextured draw and not to one with the previous draw's texture.
        mEngine.SetTexture(nullptr);
        SurfaceObject* texture = FindTextureSurface(mEngine.GetRenderState(D3DRENDERSTATE_TEXTUREHANDLE));
        if (texture != nullptr && !texture->mLost && !texture->mLocked &&
            (texture->mBitsPerPixel == 16 || texture->mBitsPerPixel == 8)) {
            // The engine is given the address of this image and reads it in the Draw that follows,
            // so it has to be a member and not a local.
            TextureImage& image = mTextureImage;
            image.texels = texture->mPixels->data();
            image.pitch = texture->mPitch;
            image.width = texture->Width();
            image.height = texture->Height();
            image.bytesPerPixel = texture->mBitsPerPixel / 8;
            image.SetChannels(texture->mDesc.ddpfPixelFormat);
            // Only palettised textures read the palette: the others skip its 256 entries per draw.
            if (image.bytesPerPixel == 1) {
                // Indices beyond the end of a short palette, or a texture with no palette at all,
                // give opaque black.
                image.palette.fill(0xFF000000u);
                const PaletteObject* palette = texture->mPalette;
                for (size_t i = 0; palette != nullptr && i < palette->mEntries.size() && i < 256; ++i) {
                    const PALETTEENTRY& e = palette->mEntries[i];
                    // Packs to 0xAARRGGBB with full alpha: red 0x12, green 0x34 and blue 0x56
                    // become 0xFF123456.
                    image.palette[i] = 0xFF000000u | (DWORD(e.peRed) << 16) | (DWORD(e.peGreen) << 8) | e.peBlue;
                }
            }
            image.keyed = texture->mHasKey;
            image.keyLow = texture->mKey.dwColorSpaceLowValue;
            image.keyHigh = texture->mKey.dwColorSpaceHighValue;
            mEngine.SetTexture(&image);
        }
        return D3D_OK;
    }

    SurfaceObject* mTarget;
    bool mHardware;
    // The OpenGL device draws for the hardware device when there is one; the engine keeps the states.
    std::unique_ptr<GlDevice> mGl;
    SoftwareDevice mEngine;
    TextureImage mTextureImage;
    // Holds one reference on each entry, taken in AddViewport and given back in DeleteViewport or
    // the destructor.
    std::vector<ViewportObject*> mViewports;
    // Null or one of mViewports, covered by the reference the list holds.
    ViewportObject* mCurrent = nullptr;
    bool mInScene = false;
};

// The handle is made at the first call and stays the same afterwards, whichever device is passed;
// the device just has to be live. The first material to ask gets 1, the next one 2.
HRESULT MaterialObject::GetHandle(IDirect3DDevice2* device, D3DMATERIALHANDLE* handle)
{
    if (HRESULT r = EnterCall("Material::GetHandle"); FAILED(r))
        return r;
    if (handle == nullptr || !IsLive(device))
        return DDERR_INVALIDPARAMS;
    if (mHandle == 0) {
        mHandle = gNextMaterialHandle++;
        Materials()[mHandle] = this;
    }
    *handle = mHandle;
    return D3D_OK;
}

HRESULT ViewportObject::SetViewport2(D3DVIEWPORT2* data)
{
    // The rectangle goes to EnterCall before the pointer has been checked, hence the zeros for
    // null.
    if (HRESULT r = EnterCall("Viewport::SetViewport2",
                              {data != nullptr ? data->dwX : 0, data != nullptr ? data->dwY : 0,
                               data != nullptr ? data->dwWidth : 0, data != nullptr ? data->dwHeight : 0});
        FAILED(r))
        return r;
    // The float tests are written as negations so that a NaN fails them: NaN > 0 is false, and its
    // negation refuses the call. Equal dvMinZ and dvMaxZ are accepted.
    if (data == nullptr || data->dwSize != sizeof(D3DVIEWPORT2) || data->dwWidth == 0 || data->dwHeight == 0 ||
        !(data->dvClipWidth > 0.0f) || !(data->dvClipHeight > 0.0f) || !(data->dvMaxZ >= data->dvMinZ))
        return DDERR_INVALIDPARAMS;
    if (mDevice != nullptr) {
        const SurfaceObject* target = mDevice->mTarget;
        // Added in 64 bits because a 32-bit sum could wrap: 0xFFFFFFF0 + 0x20 would come out as
        // 0x10 and pass. On a 640 wide target, x 600 with width 100 gives 700 and is refused.
        if (int64_t(data->dwX) + data->dwWidth > target->Width() ||
            int64_t(data->dwY) + data->dwHeight > target->Height())
            return DDERR_INVALIDPARAMS;
    }
    mData = *data;
    mDataSet = true;
    return D3D_OK;
}

// Fills the given rectangles, cut to the viewport, in the colour buffer, the depth buffer or both.
// It does not need an open scene, but the viewport must be on a device and have its data.
HRESULT ViewportObject::Clear(DWORD count, D3DRECT* rects, DWORD flags)
{
    if (HRESULT r = EnterCall("Viewport::Clear", {count, flags}); FAILED(r))
        return r;
    if (mDevice == nullptr)
        return D3DERR_VIEWPORTHASNODEVICE;
    if (count == 0 || rects == nullptr || (flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) == 0)
        return DDERR_INVALIDPARAMS;
    if (!mDataSet)
        return D3DERR_VIEWPORTDATANOTSET;
    SurfaceObject* target = mDevice->mTarget;
    if (target->mLost)
        return DDERR_SURFACELOST;
    if (target->mLocked || target->mDcOut)
        return DDERR_SURFACEBUSY;
    // Black is used when there is no background material or its handle no longer finds one.
    float red = 0.0f, green = 0.0f, blue = 0.0f;
    if (const MaterialObject* background = FindMaterial(mBackground)) {
        red = background->mData.diffuse.r;
        green = background->mData.diffuse.g;
        blue = background->mData.diffuse.b;
    }
    const uint16_t pixel = PackColor(red, green, blue, Is555(target->mDesc.ddpfPixelFormat));
    // A clear may come before the first draw, or after a flip has moved the target's pixels, so
    // the engine needs the current memory here as well.
    if (mDevice->mGl == nullptr)
        mDevice->BindTarget();
    for (DWORD i = 0; i < count; ++i) {
        // Only the viewport's own rectangle is cleared.
        D3DRECT rect = rects[i];
        // Intersects the rectangle with the viewport. With the viewport at x 100 and 200 wide,
        // 50..250 becomes 100..250. A rectangle wholly outside comes out reversed, for example
        // 0..50 becomes 100..50, and is passed on in that form.
        rect.x1 = std::max<LONG>(rect.x1, LONG(mData.dwX));
        rect.y1 = std::max<LONG>(rect.y1, LONG(mData.dwY));
        // The right edge is summed in 64 bits so that a large offset plus width does not wrap
        // before the comparison.
        rect.x2 = LONG(std::min<int64_t>(rect.x2, int64_t(mData.dwX) + mData.dwWidth));
        rect.y2 = LONG(std::min<int64_t>(rect.y2, int64_t(mData.dwY) + mData.dwHeight));
        if (mDevice->mGl != nullptr)
            mDevice->mGl->Clear(rect, flags, pixel);
        else
            mDevice->mEngine.Clear(rect, flags, pixel);
    }
    return D3D_OK;
}

// Describes one kind of device. The two kinds differ in one bit: the hardware one asks for
// textures with power-of-two sides.
void FillDescription(D3DDEVICEDESC& description, bool hardware)
{
    // The structure's own size is kept across the reset, since it is what tells the reader which
    // layout this is.
    const DWORD size = description.dwSize;
    description = D3DDEVICEDESC{};
    description.dwSize = size;
    description.dwFlags = 0x7FF;
    description.dcmColorModel = D3DCOLOR_RGB;
    const DWORD textureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_TRANSPARENCY |
                              (hardware ? D3DPTEXTURECAPS_POW2 : 0);
    description.dpcLineCaps.dwTextureCaps = textureCaps;
    description.dpcTriCaps.dwTextureCaps = textureCaps;
    description.dwDeviceRenderBitDepth = DDBD_16;
    description.dwDeviceZBufferBitDepth = DDBD_16;
    // Batches of at most this many vertices fit the game's transform buffer.
    description.dwMaxVertexCount = 1024;
    description.dwMinTextureWidth = 1;
    description.dwMinTextureHeight = 1;
    description.dwMaxTextureWidth = 1024;
    description.dwMaxTextureHeight = 1024;
}

// The entry point of the 3-D side: it lists the devices and creates devices, viewports and
// materials. It keeps the DirectDraw object alive through a reference for as long as it exists.
class Direct3DObject final : public Counted<IDirect3D2> {
public:
    explicit Direct3DObject(DirectDrawObject* owner) : mOwner(owner) { mOwner->AddRef(); }
    ~Direct3DObject() override { mOwner->Release(); }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return DDERR_INVALIDPARAMS;
        if (iid == IID_IDirect3D2 || iid == IID_IUnknown) {
            AddRef();
            *object = static_cast<IDirect3D2*>(this);
            return D3D_OK;
        }
        // Interfaces other than its own are left to the DirectDraw object, so the game can get
        // from one to the other.
        return mOwner->QueryInterface(iid, object);
    }

    // Offers the hardware device first and the RGB one second. A game that cancels at the first is
    // not shown the second.
    HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context) override
    {
        if (HRESULT r = EnterCall("Direct3D::EnumDevices"); FAILED(r))
            return r;
        if (callback == nullptr)
            return DDERR_INVALIDPARAMS;
        {
            // The callback expects two descriptions. The one that does not apply to the device on
            // offer is left as constructed.
            D3DDEVICEDESC hardware, emulation;
            FillDescription(hardware, true);
            GUID guid = IID_IDirect3DHALDevice;
            // On OpenGL the device goes by the driver's renderer; without it, the reason is told.
            std::string description = "Platform 3-D device enumerated as hardware, drawing in memory";
            std::string name = "Platform Hardware 3-D Device, In Memory";
            if (HardwareDeviceIsOpenGl()) {
                name = gl::RendererName();
                description = "OpenGL 3.3 hardware 3-D device";
            } else if (GetHardwareDeviceChoice() != HardwareDevice::Emulated && !gl::Problem().empty()) {
                // Told when OpenGL was wanted but reported a problem. If emulation was chosen on
                // purpose, the plain description stays.
                description = "emulated: no OpenGL (" + gl::Problem() + ")";
            }
            // The callback takes writable pointers, so it gets local copies. They end with this
            // block, and a game that wants to keep the GUID or the names has to copy them during
            // the call.
            if (callback(&guid, description.data(), name.data(), &hardware, &emulation, context) == D3DENUMRET_CANCEL)
                return D3D_OK;
        }
        D3DDEVICEDESC hardware, emulation;
        FillDescription(emulation, false);
        GUID guid = IID_IDirect3DRGBDevice;
        char description[] = "Platform 3-D device, RGB emulation, drawing in memory";
        char name[] = "Platform RGB Emulation 3-D Device";
        callback(&guid, description, name, &hardware, &emulation, context);
        return D3D_OK;
    }

    HRESULT CreateDevice(REFIID device, IDirectDrawSurface* target, IDirect3DDevice2** result) override
    {
        const bool hardware = device == IID_IDirect3DHALDevice;
        if (HRESULT r = EnterCall("Direct3D::CreateDevice", {hardware ? 1 : 2}); FAILED(r))
            return r;
        if (result == nullptr)
            return DDERR_INVALIDPARAMS;
        *result = nullptr;
        SurfaceObject* surface = FindSurface(target);
        if (surface == nullptr)
            return DDERR_INVALIDPARAMS;
        if (!hardware && device != IID_IDirect3DRGBDevice)
            return D3DERR_INVALID_DEVICE;
        const DWORD caps = surface->mDesc.ddsCaps.dwCaps;
        // Both devices need a surface made for 3-D, and the hardware one also needs it in video
        // memory.
        if ((caps & DDSCAPS_3DDEVICE) == 0 || (hardware && (caps & DDSCAPS_VIDEOMEMORY) == 0))
            return DDERR_INVALIDCAPS;
        const DDPIXELFORMAT& pf = surface->mDesc.ddpfPixelFormat;
        // Rendering and clearing work with 16-bit RGB pixels, so palettised and deeper targets are
        // refused.
        if (surface->mBitsPerPixel != 16 || (pf.dwFlags & DDPF_RGB) == 0)
            return DDERR_INVALIDPIXELFORMAT;
        if (surface->mLost)
            return DDERR_SURFACELOST;
        // When this stays null, as it does for the RGB device, the new device draws with the
        // software engine.
        std::unique_ptr<GlDevice> gl;
        if (hardware && HardwareDeviceIsOpenGl())
            gl = GlDevice::Create(surface);
        *result = new DeviceObject(surface, hardware, std::move(gl));
        return D3D_OK;
    }

    HRESULT CreateViewport(IDirect3DViewport2** viewport, IUnknown* outer) override
    {
        if (HRESULT r = EnterCall("Direct3D::CreateViewport"); FAILED(r))
            return r;
        // Aggregation is not offered, so an outer object is refused.
        if (viewport == nullptr || outer != nullptr)
            return DDERR_INVALIDPARAMS;
        *viewport = new ViewportObject;
        return D3D_OK;
    }

    HRESULT CreateMaterial(IDirect3DMaterial2** material, IUnknown* outer) override
    {
        if (HRESULT r = EnterCall("Direct3D::CreateMaterial"); FAILED(r))
            return r;
        if (material == nullptr || outer != nullptr)
            return DDERR_INVALIDPARAMS;
        *material = new MaterialObject;
        return D3D_OK;
    }

private:
    DirectDrawObject* mOwner;
};

} // namespace

// The new object takes its own reference on the owner and returns it in its destructor.
IDirect3D2* CreateDirect3D(DirectDrawObject* owner)
{
    return new Direct3DObject(owner);
}

// ---- the texture face of surfaces ----

HRESULT TextureInterface::QueryInterface(REFIID iid, void** object)
{
    return mOwner->QueryInterface(iid, object);
}

// The texture has no count of its own: its references are the surface's, so holding the texture
// keeps the surface alive and the last Release through either one ends both.
ULONG TextureInterface::AddRef()
{
    return mOwner->AddRef();
}

ULONG TextureInterface::Release()
{
    return mOwner->Release();
}

HRESULT TextureInterface::GetHandle(IDirect3DDevice2* device, D3DTEXTUREHANDLE* handle)
{
    if (HRESULT r = EnterCall("Texture::GetHandle"); FAILED(r))
        return r;
    if (handle == nullptr || !IsLive(device))
        return DDERR_INVALIDPARAMS;
    // The surface must have been created as a texture before it can get a handle. The handle is
    // the number that the texture render state takes.
    if ((mOwner->mDesc.ddsCaps.dwCaps & DDSCAPS_TEXTURE) == 0)
        return D3DERR_TEXTURE_CREATE_FAILED;
    *handle = AssignTextureHandle(mOwner);
    return D3D_OK;
}

HRESULT TextureInterface::Load(IDirect3DTexture2* source)
{
    if (HRESULT r = EnterCall("Texture::Load"); FAILED(r))
        return r;
    // Gives null both for a null source and for a texture that is not one of ours.
    auto* from = dynamic_cast<TextureInterface*>(source);
    if (from == nullptr || FindSurface(static_cast<IDirectDrawSurface*>(from->mOwner)) == nullptr)
        return DDERR_INVALIDPARAMS;
    // Every level of the source goes into the level of the same size here.
    SurfaceObject* to = mOwner;
    SurfaceObject* in = from->mOwner;
    // Loading a texture into itself has nothing to do, and memcpy must not be given overlapping
    // rows.
    if (to == in)
        return D3D_OK;
    if (to->Width() != in->Width() || to->Height() != in->Height() || to->mBitsPerPixel != in->mBitsPerPixel)
        return D3DERR_TEXTURE_LOAD_FAILED;
    // Walks both mip chains in step and ends with the shorter one, so a source with three levels
    // fills just the top of a texture that has one.
    for (SurfaceObject *d = to, *s = in; d != nullptr && s != nullptr; d = d->mNextMip, s = s->mNextMip) {
        // Checked level by level, so when a lower level fails the ones above it have already been
        // copied.
        if (d->mLost || s->mLost)
            return DDERR_SURFACELOST;
        if (d->mLocked || s->mLocked)
            return DDERR_SURFACEBUSY;
        s->Sync();
        d->Sync();
        d->Changed();
        // Bits rounded up to whole bytes: 5 pixels of 4 bits are 20 bits and take 3 bytes, 64
        // pixels of 16 bits take 128.
        const size_t rowBytes = size_t((int64_t(d->Width()) * d->mBitsPerPixel + 7) / 8);
        // Copied row by row, since the two surfaces may have different pitches.
        for (int y = 0; y < d->Height(); ++y)
            std::memcpy(d->Row(y), s->Row(y), rowBytes);
    }
    // Copies colours into the palette object already attached here instead of attaching the
    // source's. The shorter palette sets the number, and entries past it keep their colours.
    if (to->mPalette != nullptr && in->mPalette != nullptr) {
        const size_t n = std::min(to->mPalette->mEntries.size(), in->mPalette->mEntries.size());
        std::copy_n(in->mPalette->mEntries.begin(), n, to->mPalette->mEntries.begin());
    }
    return D3D_OK;
}

} // namespace platform::display

// Gives the bits of a float unchanged, for states that carry a float in a DWORD: 1.0f becomes
// 0x3F800000, where a cast would give 1. The memcpy avoids reading a float through a DWORD
// pointer, which the language does not allow.
DWORD FloatStateValue(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

namespace platform {

// Returns a copy of the software engine's global counts, which are shared by its devices, so later
// drawing does not change the result.
DeviceCounters GetDeviceCounters()
{
    const SoftwareDevice::Counters& c = SoftwareDevice::GlobalCounters();
    return DeviceCounters{c.triangles, c.culled, c.lines};
}

// GlobalCounters returns a reference, so assigning a fresh value here resets the counts for the
// whole program.
void ResetDeviceCounters()
{
    SoftwareDevice::GlobalCounters() = SoftwareDevice::Counters{};
}

} // namespace platform
