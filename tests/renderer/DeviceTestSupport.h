// A small platform 3-D device with a 16-bit target (and optional z-buffer) for renderer tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "tests/support/CallRecorder.h"
#include "platform/Direct3D.h"

namespace devicetest {

// Owns the DirectDraw objects, the target, an optional z-buffer and the device; releases them in order.
class TestDevice {
public:
    // The steps are checked with EXPECT because gtest's ASSERT macros cannot be used in a
    // constructor. A failed step is recorded and the next one still runs.
    TestDevice(int width, int height, bool withZBuffer)
    {
        platform::ResetDisplayDevice();
        EXPECT_EQ(DirectDrawCreate(nullptr, &mDirectDraw, nullptr), DD_OK);
        // Each QueryInterface hands back a reference of its own, so the destructor releases all
        // three interfaces separately.
        EXPECT_EQ(mDirectDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&mDraw)), DD_OK);
        EXPECT_EQ(mDirectDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&m3D)), DD_OK);
        DDSURFACEDESC desc;
        // DirectDraw reads only the fields named in dwFlags, so a field filled in below needs its
        // flag here.
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = DWORD(width);
        desc.dwHeight = DWORD(height);
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY;
        desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
        desc.ddpfPixelFormat.dwRGBBitCount = 16;
        // Red has five bits, green six and blue five. Together the masks cover all 16 bits (0xF800
        // + 0x07E0 + 0x001F = 0xFFFF), so no bit is left for alpha.
        desc.ddpfPixelFormat.dwRBitMask = 0xF800;
        desc.ddpfPixelFormat.dwGBitMask = 0x07E0;
        desc.ddpfPixelFormat.dwBBitMask = 0x001F;
        EXPECT_EQ(mDraw->CreateSurface(&desc, &mTarget, nullptr), DD_OK);
        if (withZBuffer) {
            DDSURFACEDESC z;
            z.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
            z.dwWidth = DWORD(width);
            z.dwHeight = DWORD(height);
            z.dwZBufferBitDepth = 16;
            z.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY;
            EXPECT_EQ(mDraw->CreateSurface(&z, &mDepth, nullptr), DD_OK);
            // The z-buffer has the target's size and is attached before CreateDevice, so that the
            // device finds it on its target.
            EXPECT_EQ(mTarget->AddAttachedSurface(mDepth), DD_OK);
        }
        EXPECT_EQ(m3D->CreateDevice(IID_IDirect3DRGBDevice, mTarget, &mDevice), DD_OK);
    }

    ~TestDevice()
    {
        // Recording, recorded calls and injected failures live outside this object. They are
        // cleared here so that they do not reach the next test.
        platform::SetCallRecording(false);
        platform::ClearRecordedCalls();
        platform::ClearInjectedFailures();
        // The device goes first because it draws into the target. The surfaces follow, then the
        // interfaces they were created from.
        ReleaseDevice();
        if (mDepth != nullptr)
            mDepth->Release();
        mTarget->Release();
        m3D->Release();
        mDraw->Release();
        mDirectDraw->Release();
    }

    // A test may call this before the object dies. The null pointer makes the destructor's later
    // call do nothing.
    void ReleaseDevice()
    {
        if (mDevice != nullptr)
            mDevice->Release();
        mDevice = nullptr;
    }

    // The target's pixels, row by row.
    std::vector<uint16_t> ReadPixels(int width, int height)
    {
        // The size must not be larger than the target's, since the copy below takes it without
        // comparing it with desc.
        std::vector<uint16_t> pixels(size_t(width) * size_t(height));
        DDSURFACEDESC desc;
        EXPECT_EQ(mTarget->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        const auto* bytes = static_cast<const uint8_t*>(desc.lpSurface);
        // Rows in the surface lie lPitch bytes apart, which may be more than the pixels need,
        // while the result is packed. At width 150 and pitch 304, row 2 is read from byte 608 and
        // goes to element 300.
        for (int y = 0; y < height; ++y)
            std::memcpy(&pixels[size_t(y) * size_t(width)], bytes + std::ptrdiff_t(y) * desc.lPitch, size_t(width) * 2);
        mTarget->Unlock(nullptr);
        return pixels;
    }

    void FillTarget(uint16_t value)
    {
        DDSURFACEDESC desc;
        EXPECT_EQ(mTarget->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        auto* bytes = static_cast<uint8_t*>(desc.lpSurface);
        // The size comes from the description Lock filled in, so the whole target is written; the
        // padding after each row is left alone.
        for (DWORD y = 0; y < desc.dwHeight; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(bytes + std::ptrdiff_t(y) * desc.lPitch);
            for (DWORD x = 0; x < desc.dwWidth; ++x)
                row[x] = value;
        }
        mTarget->Unlock(nullptr);
    }

    IDirectDraw* mDirectDraw = nullptr;
    IDirectDraw2* mDraw = nullptr;
    IDirect3D2* m3D = nullptr;
    IDirectDrawSurface* mTarget = nullptr;
    IDirectDrawSurface* mDepth = nullptr;
    IDirect3DDevice2* mDevice = nullptr;
};

// The recorded state calls as "Device::SetRenderState 7 1" lines, in order.
inline std::vector<std::string> StateCalls()
{
    std::vector<std::string> calls;
    for (const platform::RecordedCall& call : platform::RecordedCalls()) {
        // Other recorded calls, such as draws, are left out. The last line is therefore the last
        // state change, even if a draw came after it.
        if (call.name == "Device::SetRenderState" || call.name == "Device::SetLightState")
            calls.push_back(call.name + " " + call.args);
    }
    return calls;
}

// Builds the same text as StateCalls, so a test can look for it by comparing strings: state 7 with
// value 1 gives "Device::SetRenderState 7 1".
inline std::string RenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    return "Device::SetRenderState " + std::to_string(state) + " " + std::to_string(value);
}

inline std::string LightState(D3DLIGHTSTATETYPE state, DWORD value)
{
    return "Device::SetLightState " + std::to_string(state) + " " + std::to_string(value);
}

// Collects debug-log messages while it lives.
class LogCapture {
public:
    LogCapture()
    {
        // The callback keeps a pointer to this object, which is why copying is deleted below. Each
        // text is copied into a string, so it need not outlive the call.
        gDebugLog.SetCallback([this](const char* text) { mLines.push_back(text); });
    }
    // Leaves no callback set instead of putting an earlier one back, so two captures cannot be
    // nested.
    ~LogCapture() { gDebugLog.SetCallback({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> mLines;
};

} // namespace devicetest
