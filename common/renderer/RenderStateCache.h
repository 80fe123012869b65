// The render-state cache: the program's own state modes, sent to the 3-D device only when they change.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/Direct3D.h"

class TriangleDrawer;

// Setters take the program's mode numbers (0, 1, 2 ...), not device values. A mode outside a
// state's range is kept but never sent, so the next legal mode always reaches the device.
// Beware the sense of 0/1: z mode, z write and texture perspective are on at 1; every other
// on/off state is on at 0.
class RenderStateCache {
public:
    // PushStates and PopStates masks.
    static constexpr uint32_t kZMode = 1u << 0;
    static constexpr uint32_t kTexturePerspective = 1u << 1;
    static constexpr uint32_t kShadeMode = 1u << 2;
    static constexpr uint32_t kTextureFilter = 1u << 3;
    static constexpr uint32_t kTextureMapBlend = 1u << 4;
    static constexpr uint32_t kFillMode = 1u << 5;
    static constexpr uint32_t kDither = 1u << 6;
    static constexpr uint32_t kSpecular = 1u << 7;
    static constexpr uint32_t kAntialias = 1u << 8;
    static constexpr uint32_t kFogEnable = 1u << 9;
    static constexpr uint32_t kFogMode = 1u << 10;
    static constexpr uint32_t kFogStart = 1u << 11;
    static constexpr uint32_t kFogEnd = 1u << 12;
    static constexpr uint32_t kFogColor = 1u << 13;
    static constexpr uint32_t kZFunc = 1u << 14;
    static constexpr uint32_t kCullMode = 1u << 15;
    static constexpr uint32_t kWrapU = 1u << 16;
    static constexpr uint32_t kWrapV = 1u << 17;
    static constexpr uint32_t kAlphaBlend = 1u << 18;
    static constexpr uint32_t kColorKey = 1u << 19;
    static constexpr uint32_t kStipple = 1u << 20;
    static constexpr uint32_t kSourceBlend = 1u << 21;
    static constexpr uint32_t kDestBlend = 1u << 22;
    static constexpr uint32_t kZWrite = 1u << 23;
    static constexpr uint32_t kAllStates = (1u << 24) - 1;
    static constexpr int kMaskBitCount = 24;

    RenderStateCache();
    ~RenderStateCache();
    RenderStateCache(const RenderStateCache&) = delete;
    RenderStateCache& operator=(const RenderStateCache&) = delete;

    // The device every setter talks to (null: values are kept, nothing is sent), and what the
    // current driver offers: z mode and z write reach only a device with a z-buffer, and the
    // software drawer follows z mode only on a driver that is not hardware.
    void SetDevice(IDirect3DDevice2* device, bool usesZBuffer, bool hardwareDriver);
    // The renderer's own triangle drawer; it follows the colour key only with the software
    // rasteriser on.
    void SetTriangleDrawer(TriangleDrawer* drawer, bool softwareRasteriser);
    IDirect3DDevice2* GetDevice() const { return mDevice; }

    // Every comparable state gets a value no setter compares equal to, so the next set is sent.
    void Reset();
    // Reset, then the renderer's default states in their fixed order; the caller brackets this
    // with BeginScene and EndScene after every device creation.
    void ApplyDefaultStates();

    void SetZMode(uint32_t mode);
    void SetZWriteEnable(uint32_t mode);
    void SetZFunc(uint32_t mode);
    void SetTexturePerspective(uint32_t mode);
    void SetShadeMode(uint32_t mode);
    void SetTextureFilter(uint32_t mode);
    void SetTextureMapBlend(uint32_t mode);
    void SetFillMode(uint32_t mode);
    void SetDitherEnable(uint32_t mode);
    void SetSpecularEnable(uint32_t mode);
    void SetAntialias(uint32_t mode);
    void SetFogEnable(uint32_t mode);
    void SetFogMode(uint32_t mode);
    void SetCullMode(uint32_t mode);
    void SetWrapU(uint32_t mode);
    void SetWrapV(uint32_t mode);
    void SetAlphaBlendEnable(uint32_t mode);
    void SetSourceBlend(uint32_t mode);
    void SetDestBlend(uint32_t mode);
    void SetColorKeyEnable(uint32_t mode);
    void SetStippleEnable(uint32_t mode);
    // These three are sent every time: callers use them to re-assert fog after others drew.
    void SetFogColor(uint32_t color);
    void SetFogStart(float start);
    void SetFogEnd(float end);

    uint32_t GetZMode() const { return mZMode; }
    uint32_t GetZWriteEnable() const { return mZWrite; }
    uint32_t GetZFunc() const { return mZFunc; }
    uint32_t GetTexturePerspective() const { return mTexturePerspective; }
    uint32_t GetShadeMode() const { return mShadeMode; }
    uint32_t GetTextureFilter() const { return mTextureFilter; }
    uint32_t GetTextureMapBlend() const { return mTextureMapBlend; }
    uint32_t GetFillMode() const { return mFillMode; }
    uint32_t GetDitherEnable() const { return mDither; }
    uint32_t GetSpecularEnable() const { return mSpecular; }
    uint32_t GetAntialias() const { return mAntialias; }
    uint32_t GetFogEnable() const { return mFogEnable; }
    uint32_t GetFogMode() const { return mFogMode; }
    uint32_t GetCullMode() const { return mCullMode; }
    uint32_t GetWrapU() const { return mWrapU; }
    uint32_t GetWrapV() const { return mWrapV; }
    uint32_t GetAlphaBlendEnable() const { return mAlphaBlend; }
    uint32_t GetSourceBlend() const { return mSourceBlend; }
    uint32_t GetDestBlend() const { return mDestBlend; }
    uint32_t GetColorKeyEnable() const { return mColorKey; }
    uint32_t GetStippleEnable() const { return mStipple; }
    uint32_t GetFogColor() const { return mFogColor; }
    float GetFogStart() const { return mFogStart; }
    float GetFogEnd() const { return mFogEnd; }

    // Saves the states named by the mask; pushes nest.
    void PushStates(uint32_t mask);
    // Restores what the latest PushStates saved, through the setters, so only changed states
    // reach the device. With nothing pushed it logs and does nothing.
    void PopStates();
    // Pushes not yet popped.
    size_t GetPushDepth() const { return mMaskStack.size(); }

private:
    // Compare-and-set: true when the mode is new and legal, so the caller sends it.
    bool Change(uint32_t& cached, uint32_t mode, uint32_t modeCount, const char* setter);
    void SendRenderState(D3DRENDERSTATETYPE state, DWORD value);
    void SendLightState(D3DLIGHTSTATETYPE state, DWORD value);
    // The cached value of a mask bit, as pushed, and the setter that restores it.
    uint32_t GetMaskedValue(int bit) const;
    void RestoreMaskedValue(int bit, uint32_t value);

    uint32_t mZMode = 0;
    uint32_t mZWrite = 0;
    uint32_t mZFunc = 0;
    uint32_t mTexturePerspective = 0;
    uint32_t mShadeMode = 0;
    uint32_t mTextureFilter = 0;
    uint32_t mTextureMapBlend = 0;
    uint32_t mFillMode = 0;
    uint32_t mDither = 0;
    uint32_t mSpecular = 0;
    uint32_t mAntialias = 0;
    uint32_t mFogEnable = 0;
    uint32_t mFogMode = 0;
    uint32_t mCullMode = 0;
    uint32_t mWrapU = 0;
    uint32_t mWrapV = 0;
    uint32_t mAlphaBlend = 0;
    uint32_t mSourceBlend = 0;
    uint32_t mDestBlend = 0;
    uint32_t mColorKey = 0;
    uint32_t mStipple = 0;
    uint32_t mFogColor = 0;
    float mFogStart = 0.0f;
    float mFogEnd = 0.0f;

    std::vector<uint32_t> mMaskStack;
    std::array<std::vector<uint32_t>, kMaskBitCount> mStateStacks;

    IDirect3DDevice2* mDevice = nullptr;
    bool mUsesZBuffer = false;
    bool mHardwareDriver = false;
    TriangleDrawer* mDrawer = nullptr;
    bool mSoftwareRasteriser = false;
    // Set while PopStates replays saved values: a saved reset value is no caller error.
    bool mRestoring = false;
};
