// A 3-D device for benchmarks: takes every call, draws nothing and counts what it was asked to
// draw, so that a benchmark measures the submission alone.
#pragma once

#include <cstdint>

#include "common/renderer/Renderer.h"
#include "platform/Direct3D.h"

class CountingDevice final : public IDirect3DDevice2 {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT BeginScene() override { return D3D_OK; }
    HRESULT EndScene() override { return D3D_OK; }
    HRESULT AddViewport(IDirect3DViewport2*) override { return D3D_OK; }
    HRESULT DeleteViewport(IDirect3DViewport2*) override { return D3D_OK; }
    HRESULT SetCurrentViewport(IDirect3DViewport2*) override { return D3D_OK; }
    HRESULT GetCurrentViewport(IDirect3DViewport2**) override { return E_FAIL; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT SetLightState(D3DLIGHTSTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT GetLightState(D3DLIGHTSTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return D3D_OK; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return D3D_OK; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE, void*, DWORD count, DWORD) override
    {
        ++mDraws;
        mTriangles += type == D3DPT_TRIANGLELIST ? count / 3 : count >= 2 ? count - 2 : 0;
        return D3D_OK;
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, D3DVERTEXTYPE, void*, DWORD, WORD*, DWORD indexCount, DWORD) override
    {
        ++mDraws;
        mTriangles += indexCount / 3;
        return D3D_OK;
    }
    HRESULT EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK, void*) override { return D3D_OK; }

    uint64_t mDraws = 0;
    uint64_t mTriangles = 0;
};

// Puts a counting device in the renderer's place, with the software rasteriser off, for the
// life of the scope, and then gives the real device back.
class CountingDeviceScope {
public:
    CountingDeviceScope() : mReal(gRenderer.mDevice), mSoftware(gRenderer.mSoftwareRasteriser)
    {
        gRenderer.mDevice = &mDevice;
        gRenderer.mSoftwareRasteriser = 0;
        gRenderer.mStateCache.SetDevice(&mDevice, true, true);
    }
    ~CountingDeviceScope()
    {
        gRenderer.mStateCache.SetDevice(mReal, true, true);
        gRenderer.mDevice = mReal;
        gRenderer.mSoftwareRasteriser = mSoftware;
    }
    CountingDeviceScope(const CountingDeviceScope&) = delete;
    CountingDeviceScope& operator=(const CountingDeviceScope&) = delete;

    CountingDevice mDevice;

private:
    IDirect3DDevice2* mReal;
    uint8_t mSoftware;
};
