// The render-state cache: mode tables, compare-and-set, defaults and the push/pop stacks.
#include "common/renderer/RenderStateCache.h"

#include <bit>
#include <iterator>

#include "common/renderer/software/TriangleDrawer.h"
#include "core/DebugLog.h"

namespace {

// Device values indexed by the program's modes.
constexpr DWORD kZFuncs[] = {D3DCMP_NEVER,   D3DCMP_LESS,     D3DCMP_EQUAL,        D3DCMP_LESSEQUAL,
                             D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS};
// Callers pass the position in the table, so reordering entries would change what their numbers
// mean: ApplyDefaultStates passes 1 here for Gouraud shading.
constexpr DWORD kShadeModes[] = {D3DSHADE_FLAT, D3DSHADE_GOURAUD, D3DSHADE_PHONG};
// One table serves both magnification and minification.
constexpr DWORD kFilters[] = {D3DFILTER_NEAREST,   D3DFILTER_LINEAR,           D3DFILTER_MIPNEAREST,
                              D3DFILTER_MIPLINEAR, D3DFILTER_LINEARMIPNEAREST, D3DFILTER_LINEARMIPLINEAR};
constexpr DWORD kMapBlends[] = {D3DTBLEND_DECAL,         D3DTBLEND_MODULATE,  D3DTBLEND_DECALALPHA,
                                D3DTBLEND_MODULATEALPHA, D3DTBLEND_DECALMASK, D3DTBLEND_MODULATEMASK,
                                D3DTBLEND_COPY,          D3DTBLEND_ADD};
constexpr DWORD kFillModes[] = {D3DFILL_POINT, D3DFILL_WIREFRAME, D3DFILL_SOLID};
constexpr DWORD kFogModes[] = {D3DFOG_NONE, D3DFOG_EXP, D3DFOG_EXP2, D3DFOG_LINEAR};
// Mode 2 switches culling off; mode 0, the default, culls counter-clockwise faces.
constexpr DWORD kCullModes[] = {D3DCULL_CCW, D3DCULL_CW, D3DCULL_NONE};
// Source and destination factors are numbered separately: mode 4 is D3DBLEND_DESTCOLOR here but
// D3DBLEND_SRCCOLOR in kDestBlends.
constexpr DWORD kSourceBlends[] = {
    D3DBLEND_ZERO,      D3DBLEND_ONE,          D3DBLEND_SRCALPHA,        D3DBLEND_INVSRCALPHA,
    D3DBLEND_DESTCOLOR, D3DBLEND_BOTHSRCALPHA, D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_SRCALPHASAT};
constexpr DWORD kDestBlends[] = {D3DBLEND_ZERO,        D3DBLEND_ONE,      D3DBLEND_SRCALPHA,
                                 D3DBLEND_INVSRCALPHA, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR};
// Mode 1 means no antialiasing, in line with the switches that are off at 1.
constexpr DWORD kAntialiasModes[] = {D3DANTIALIAS_SORTDEPENDENT, D3DANTIALIAS_NONE};
// Mode 1 is on for these...
constexpr DWORD kOnAtOne[] = {FALSE, TRUE};
// ...and mode 0 for every other switch.
constexpr DWORD kOnAtZero[] = {TRUE, FALSE};

// Takes the length from the array type, so range checks and the "unknown" value set by Reset
// follow a table when it grows. A plain pointer would not compile.
template <size_t N>
constexpr uint32_t Count(const DWORD (&)[N])
{
    return uint32_t(N);
}

} // namespace

RenderStateCache::RenderStateCache()
{
    Reset();
}

// Only cached fields are written here; the device and the drawer are neither called nor released.
RenderStateCache::~RenderStateCache()
{
    Reset();
}

// Switching devices leaves the cached modes alone, and a mode equal to its cached value is not
// sent. Call ApplyDefaultStates afterwards, or Reset and then the setters, so that the new device
// receives its states.
void RenderStateCache::SetDevice(IDirect3DDevice2* device, bool usesZBuffer, bool hardwareDriver)
{
    mDevice = device;
    mUsesZBuffer = usesZBuffer;
    mHardwareDriver = hardwareDriver;
}

// The flag gates only the colour key; whether depth modes reach the drawer depends on
// mHardwareDriver from SetDevice.
void RenderStateCache::SetTriangleDrawer(TriangleDrawer* drawer, bool softwareRasteriser)
{
    mDrawer = drawer;
    mSoftwareRasteriser = softwareRasteriser;
}

// Marks each mode as unknown by storing its table's length, one past the last valid mode. The next
// valid set then differs from the cache and is sent: mShadeMode becomes 3, so SetShadeMode(1) goes
// through. Nothing is sent from here, and the fog colour, fog distances and pushed states are
// kept.
void RenderStateCache::Reset()
{
    mZMode = Count(kOnAtOne);
    mZWrite = Count(kOnAtOne);
    mZFunc = Count(kZFuncs);
    mTexturePerspective = Count(kOnAtOne);
    mShadeMode = Count(kShadeModes);
    mTextureFilter = Count(kFilters);
    mTextureMapBlend = Count(kMapBlends);
    mFillMode = Count(kFillModes);
    mDither = Count(kOnAtZero);
    mSpecular = Count(kOnAtZero);
    mAntialias = Count(kAntialiasModes);
    mFogEnable = Count(kOnAtZero);
    mFogMode = Count(kFogModes);
    mCullMode = Count(kCullModes);
    mWrapU = Count(kOnAtZero);
    mWrapV = Count(kOnAtZero);
    mAlphaBlend = Count(kOnAtZero);
    mSourceBlend = Count(kSourceBlends);
    mDestBlend = Count(kDestBlends);
    mColorKey = Count(kOnAtZero);
    mStipple = Count(kOnAtZero);
}

// Resetting first makes each setter below send its value even if the cache already held it. Fog
// mode is not among them, so it stays unknown (4) until SetFogMode is called; fog colour and
// distances keep their last values.
void RenderStateCache::ApplyDefaultStates()
{
    Reset();
    SetZMode(1);
    SetTexturePerspective(1);
    SetShadeMode(1);
    SetTextureFilter(0);
    SetTextureMapBlend(1);
    SetFillMode(2);
    // For dither, specular, fog, wrapping, alpha blending, colour key and stipple, 1 means off.
    SetDitherEnable(1);
    SetSpecularEnable(1);
    SetAntialias(1);
    SetFogEnable(1);
    SetZFunc(3);
    SetCullMode(0);
    SetWrapU(1);
    SetWrapV(1);
    SetAlphaBlendEnable(1);
    SetColorKeyEnable(1);
    SetStippleEnable(1);
    SetSourceBlend(0);
    SetDestBlend(0);
    SetZWriteEnable(1);
}

// Returns true only when the mode is both new and in range, which is the setters' licence to index
// their table with it. The setter name is used only in the log message.
bool RenderStateCache::Change(uint32_t& cached, uint32_t mode, uint32_t modeCount, const char* setter)
{
    if (mode == cached)
        return false;
    // An out-of-range mode is stored too, though the device keeps its old one. Asking for shade
    // mode 9 twice logs once, and a later SetShadeMode(1) is sent again even if the device already
    // had it.
    cached = mode;
    if (mode < modeCount)
        return true;
    // PopStates may put back the "unknown" value of a state that had not been set when it was
    // pushed; that is expected and not worth a log line.
    if (!mRestoring) {
        gDebugLog << "RenderStateCache::" << setter << "(): mode " << mode << " is out of range, not sent\n";
        gDebugLog.Flush();
    }
    return false;
}

// Without a device the value is dropped while the setter's cache has already changed, so repeating
// the same mode after attaching one sends nothing unless Reset came between.
void RenderStateCache::SendRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (mDevice != nullptr)
        mDevice->SetRenderState(state, value);
}

void RenderStateCache::SendLightState(D3DLIGHTSTATETYPE state, DWORD value)
{
    if (mDevice != nullptr)
        mDevice->SetLightState(state, value);
}

void RenderStateCache::SetZMode(uint32_t mode)
{
    if (!Change(mZMode, mode, Count(kOnAtOne), "SetZMode"))
        return;
    // Without a z-buffer the mode is still cached, so pushing and popping work the same.
    if (mUsesZBuffer) {
        SendRenderState(D3DRENDERSTATE_ZENABLE, kOnAtOne[mode]);
        SendRenderState(D3DRENDERSTATE_ZWRITEENABLE, kOnAtOne[mode]);
    }
    // The software drawer tests and writes depth together, as the device does here.
    if (!mHardwareDriver && mDrawer != nullptr) {
        mDrawer->SetStateBit16(mode == 1);
        mDrawer->SetStateBit32(mode == 1);
    }
}

void RenderStateCache::SetZWriteEnable(uint32_t mode)
{
    if (Change(mZWrite, mode, Count(kOnAtOne), "SetZWriteEnable") && mUsesZBuffer)
        SendRenderState(D3DRENDERSTATE_ZWRITEENABLE, kOnAtOne[mode]);
}

void RenderStateCache::SetZFunc(uint32_t mode)
{
    if (Change(mZFunc, mode, Count(kZFuncs), "SetZFunc"))
        SendRenderState(D3DRENDERSTATE_ZFUNC, kZFuncs[mode]);
}

void RenderStateCache::SetTexturePerspective(uint32_t mode)
{
    if (Change(mTexturePerspective, mode, Count(kOnAtOne), "SetTexturePerspective"))
        SendRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, kOnAtOne[mode]);
}

void RenderStateCache::SetShadeMode(uint32_t mode)
{
    if (Change(mShadeMode, mode, Count(kShadeModes), "SetShadeMode"))
        SendRenderState(D3DRENDERSTATE_SHADEMODE, kShadeModes[mode]);
}

// The one cached mode stands for both device filters, so they cannot be set apart through this
// class.
void RenderStateCache::SetTextureFilter(uint32_t mode)
{
    if (!Change(mTextureFilter, mode, Count(kFilters), "SetTextureFilter"))
        return;
    SendRenderState(D3DRENDERSTATE_TEXTUREMAG, kFilters[mode]);
    SendRenderState(D3DRENDERSTATE_TEXTUREMIN, kFilters[mode]);
}

void RenderStateCache::SetTextureMapBlend(uint32_t mode)
{
    if (Change(mTextureMapBlend, mode, Count(kMapBlends), "SetTextureMapBlend"))
        SendRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, kMapBlends[mode]);
}

void RenderStateCache::SetFillMode(uint32_t mode)
{
    if (Change(mFillMode, mode, Count(kFillModes), "SetFillMode"))
        SendRenderState(D3DRENDERSTATE_FILLMODE, kFillModes[mode]);
}

void RenderStateCache::SetDitherEnable(uint32_t mode)
{
    if (Change(mDither, mode, Count(kOnAtZero), "SetDitherEnable"))
        SendRenderState(D3DRENDERSTATE_DITHERENABLE, kOnAtZero[mode]);
}

void RenderStateCache::SetSpecularEnable(uint32_t mode)
{
    if (Change(mSpecular, mode, Count(kOnAtZero), "SetSpecularEnable"))
        SendRenderState(D3DRENDERSTATE_SPECULARENABLE, kOnAtZero[mode]);
}

void RenderStateCache::SetAntialias(uint32_t mode)
{
    if (Change(mAntialias, mode, Count(kAntialiasModes), "SetAntialias"))
        SendRenderState(D3DRENDERSTATE_ANTIALIAS, kAntialiasModes[mode]);
}

void RenderStateCache::SetFogEnable(uint32_t mode)
{
    if (Change(mFogEnable, mode, Count(kOnAtZero), "SetFogEnable"))
        SendRenderState(D3DRENDERSTATE_FOGENABLE, kOnAtZero[mode]);
}

// Fog mode, start and end travel as light states, while fog enable and colour are render states.
void RenderStateCache::SetFogMode(uint32_t mode)
{
    if (Change(mFogMode, mode, Count(kFogModes), "SetFogMode"))
        SendLightState(D3DLIGHTSTATE_FOGMODE, kFogModes[mode]);
}

void RenderStateCache::SetCullMode(uint32_t mode)
{
    if (Change(mCullMode, mode, Count(kCullModes), "SetCullMode"))
        SendRenderState(D3DRENDERSTATE_CULLMODE, kCullModes[mode]);
}

void RenderStateCache::SetWrapU(uint32_t mode)
{
    if (Change(mWrapU, mode, Count(kOnAtZero), "SetWrapU"))
        SendRenderState(D3DRENDERSTATE_WRAPU, kOnAtZero[mode]);
}

void RenderStateCache::SetWrapV(uint32_t mode)
{
    if (Change(mWrapV, mode, Count(kOnAtZero), "SetWrapV"))
        SendRenderState(D3DRENDERSTATE_WRAPV, kOnAtZero[mode]);
}

void RenderStateCache::SetAlphaBlendEnable(uint32_t mode)
{
    if (Change(mAlphaBlend, mode, Count(kOnAtZero), "SetAlphaBlendEnable"))
        SendRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, kOnAtZero[mode]);
}

void RenderStateCache::SetSourceBlend(uint32_t mode)
{
    if (Change(mSourceBlend, mode, Count(kSourceBlends), "SetSourceBlend"))
        SendRenderState(D3DRENDERSTATE_SRCBLEND, kSourceBlends[mode]);
}

void RenderStateCache::SetDestBlend(uint32_t mode)
{
    if (Change(mDestBlend, mode, Count(kDestBlends), "SetDestBlend"))
        SendRenderState(D3DRENDERSTATE_DESTBLEND, kDestBlends[mode]);
}

void RenderStateCache::SetColorKeyEnable(uint32_t mode)
{
    if (!Change(mColorKey, mode, Count(kOnAtZero), "SetColorKeyEnable"))
        return;
    SendRenderState(D3DRENDERSTATE_COLORKEYENABLE, kOnAtZero[mode]);
    // Modes count the other way round from the drawer's flag: mode 0 is on, so it passes true.
    if (mSoftwareRasteriser && mDrawer != nullptr)
        mDrawer->SetColorKeyEnable(mode == 0);
}

void RenderStateCache::SetStippleEnable(uint32_t mode)
{
    if (Change(mStipple, mode, Count(kOnAtZero), "SetStippleEnable"))
        SendRenderState(D3DRENDERSTATE_STIPPLEENABLE, kOnAtZero[mode]);
}

// Colour and distances skip the compare step, so each call reaches an attached device. The copy is
// kept for PushStates.
void RenderStateCache::SetFogColor(uint32_t color)
{
    mFogColor = color;
    SendRenderState(D3DRENDERSTATE_FOGCOLOR, color);
}

void RenderStateCache::SetFogStart(float start)
{
    mFogStart = start;
    SendLightState(D3DLIGHTSTATE_FOGSTART, FloatStateValue(start));
}

void RenderStateCache::SetFogEnd(float end)
{
    mFogEnd = end;
    SendLightState(D3DLIGHTSTATE_FOGEND, FloatStateValue(end));
}

// Turns a bit position into its mask and returns the cached value as 32 raw bits. A new state
// needs a case both here and in RestoreMaskedValue, or it would be saved as 0 or not put back.
uint32_t RenderStateCache::GetMaskedValue(int bit) const
{
    switch (1u << bit) {
    case kZMode: return mZMode;
    case kTexturePerspective: return mTexturePerspective;
    case kShadeMode: return mShadeMode;
    case kTextureFilter: return mTextureFilter;
    case kTextureMapBlend: return mTextureMapBlend;
    case kFillMode: return mFillMode;
    case kDither: return mDither;
    case kSpecular: return mSpecular;
    case kAntialias: return mAntialias;
    case kFogEnable: return mFogEnable;
    case kFogMode: return mFogMode;
    // Keeps the float's bit pattern, not its rounded value, so it fits the integer stacks without
    // loss: 1.0f is stored as 0x3F800000.
    case kFogStart: return std::bit_cast<uint32_t>(mFogStart);
    case kFogEnd: return std::bit_cast<uint32_t>(mFogEnd);
    case kFogColor: return mFogColor;
    case kZFunc: return mZFunc;
    case kCullMode: return mCullMode;
    case kWrapU: return mWrapU;
    case kWrapV: return mWrapV;
    case kAlphaBlend: return mAlphaBlend;
    case kColorKey: return mColorKey;
    case kStipple: return mStipple;
    case kSourceBlend: return mSourceBlend;
    case kDestBlend: return mDestBlend;
    case kZWrite: return mZWrite;
    default: return 0;
    }
}

// Goes through the public setters, so a mode that has not changed since the push costs no device
// call, and the drawer is updated along with the device.
void RenderStateCache::RestoreMaskedValue(int bit, uint32_t value)
{
    switch (1u << bit) {
    case kZMode: SetZMode(value); break;
    case kTexturePerspective: SetTexturePerspective(value); break;
    case kShadeMode: SetShadeMode(value); break;
    case kTextureFilter: SetTextureFilter(value); break;
    case kTextureMapBlend: SetTextureMapBlend(value); break;
    case kFillMode: SetFillMode(value); break;
    case kDither: SetDitherEnable(value); break;
    case kSpecular: SetSpecularEnable(value); break;
    case kAntialias: SetAntialias(value); break;
    case kFogEnable: SetFogEnable(value); break;
    case kFogMode: SetFogMode(value); break;
    case kFogStart: SetFogStart(std::bit_cast<float>(value)); break;
    case kFogEnd: SetFogEnd(std::bit_cast<float>(value)); break;
    case kFogColor: SetFogColor(value); break;
    case kZFunc: SetZFunc(value); break;
    case kCullMode: SetCullMode(value); break;
    case kWrapU: SetWrapU(value); break;
    case kWrapV: SetWrapV(value); break;
    case kAlphaBlend: SetAlphaBlendEnable(value); break;
    case kColorKey: SetColorKeyEnable(value); break;
    case kStipple: SetStippleEnable(value); break;
    case kSourceBlend: SetSourceBlend(value); break;
    case kDestBlend: SetDestBlend(value); break;
    case kZWrite: SetZWriteEnable(value); break;
    default: break;
    }
}

// Saves the chosen states without changing them. Each push needs one PopStates call, and nested
// pushes come back in reverse order.
void RenderStateCache::PushStates(uint32_t mask)
{
    // Bits above the known states name nothing; keeping them would make the pop look for stacks
    // that do not exist.
    mask &= kAllStates;
    // Pushed even when the mask is 0, so that the matching pop takes this entry and not that of an
    // outer push.
    mMaskStack.push_back(mask);
    for (int bit = 0; bit < kMaskBitCount; ++bit) {
        if ((mask & (1u << bit)) != 0)
            mStateStacks[size_t(bit)].push_back(GetMaskedValue(bit));
    }
}

// Puts back the states named by the latest push; states outside its mask keep their present modes.
void RenderStateCache::PopStates()
{
    if (mMaskStack.empty()) {
        gDebugLog << "RenderStateCache::PopStates(): nothing was pushed, states left as they are\n";
        gDebugLog.Flush();
        return;
    }
    const uint32_t mask = mMaskStack.back();
    mMaskStack.pop_back();
    // Silences the range message in Change. If cull mode was unknown (3) when pushed, 3 returns to
    // the cache, the device keeps its present mode, and the next valid SetCullMode is sent.
    mRestoring = true;
    for (int bit = 0; bit < kMaskBitCount; ++bit) {
        std::vector<uint32_t>& stack = mStateStacks[size_t(bit)];
        // Each state has its own stack, so only those named in this mask give up a value; the rest
        // may still hold values for outer pushes.
        if ((mask & (1u << bit)) == 0 || stack.empty())
            continue;
        const uint32_t value = stack.back();
        stack.pop_back();
        RestoreMaskedValue(bit, value);
    }
    mRestoring = false;
}
