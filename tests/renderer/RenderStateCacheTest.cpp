// The render-state cache against the platform device: what reaches it, when, and in which order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/renderer/RenderStateCache.h"
#include "common/renderer/software/TriangleDrawer.h"
#include "tests/renderer/DeviceTestSupport.h"

using namespace devicetest;

namespace {

// Pins down which device calls the render-state cache makes, by recording them as strings and
// comparing whole lists. A test usually brings the cache to the default states, starts a
// recording, calls setters or pops, and compares the recorded calls with the expected ones. The
// recording has to start after the preparation, because the comparison is exact and leftover
// set-up calls would fail it. Getters are checked beside the calls, since the cached value and
// what was sent can differ. The last test follows the second route out of the cache, from z mode
// and colour key into the state mask of a software triangle drawer.
class RenderStateCacheTest : public ::testing::Test {
protected:
    // The second argument says whether there is a z-buffer, the third whether the driver is a
    // hardware one.
    void SetUp() override { mCache.SetDevice(mDevice.mDevice, true, false); }

    // Starts a fresh recording.
    static void Record()
    {
        // Recorded calls pile up until cleared, so this drops what set-up or an earlier step left
        // behind. Recording then stays on until a test switches it off.
        platform::ClearRecordedCalls();
        platform::SetCallRecording(true);
    }

    // Asks the device itself, not the cache, so a value that was cached but never applied shows
    // up.
    DWORD DeviceState(D3DRENDERSTATETYPE state)
    {
        DWORD value = 0;
        EXPECT_EQ(mDevice.mDevice->GetRenderState(state, &value), D3D_OK);
        return value;
    }

    // Declared before the cache, so it is destroyed after it and the cache never outlives the
    // device it was given.
    TestDevice mDevice{16, 16, true};
    RenderStateCache mCache;
};

// The default states, one device call per state change, in the order the renderer fixes.
std::vector<std::string> DefaultCalls(bool zBuffer)
{
    std::vector<std::string> calls;
    // With a z-buffer the list has 22 calls, without one 19: the two z mode calls here and the
    // repeated z write at the end drop out. The z function is expected either way.
    if (zBuffer) {
        calls.push_back(RenderState(D3DRENDERSTATE_ZENABLE, TRUE));
        calls.push_back(RenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE));
    }
    // Order counts, as the lists are compared element by element. One filter mode accounts for
    // both the magnify and the minify call. Fog mode, colour, start and end are not among the
    // defaults.
    const std::vector<std::string> rest = {
        RenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE),
        RenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD),
        RenderState(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_NEAREST),
        RenderState(D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_NEAREST),
        RenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE),
        RenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID),
        RenderState(D3DRENDERSTATE_DITHERENABLE, FALSE),
        RenderState(D3DRENDERSTATE_SPECULARENABLE, FALSE),
        RenderState(D3DRENDERSTATE_ANTIALIAS, D3DANTIALIAS_NONE),
        RenderState(D3DRENDERSTATE_FOGENABLE, FALSE),
        RenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL),
        RenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW),
        RenderState(D3DRENDERSTATE_WRAPU, FALSE),
        RenderState(D3DRENDERSTATE_WRAPV, FALSE),
        RenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE),
        RenderState(D3DRENDERSTATE_COLORKEYENABLE, FALSE),
        RenderState(D3DRENDERSTATE_STIPPLEENABLE, FALSE),
        RenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ZERO),
        RenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO),
    };
    calls.insert(calls.end(), rest.begin(), rest.end());
    // Z write has its own cached value, so it is sent again after z mode set the device state.
    if (zBuffer)
        calls.push_back(RenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE));
    return calls;
}

TEST_F(RenderStateCacheTest, DefaultStatesReachTheDeviceInOrderAndAreKept)
{
    for (const bool zBuffer : {true, false}) {
        SCOPED_TRACE(zBuffer ? "with z-buffer" : "without z-buffer");
        // Both rounds use the same cache, so the second one also covers setting the device again
        // with a different z-buffer flag.
        mCache.SetDevice(mDevice.mDevice, zBuffer, false);
        // Whatever was set before, the defaults are sent in full again.
        mCache.ApplyDefaultStates();
        Record();
        // The unrecorded call before has already cached these very values. A full list here
        // therefore proves that applying the defaults bypasses the check for unchanged values.
        mCache.ApplyDefaultStates();
        EXPECT_EQ(StateCalls(), DefaultCalls(zBuffer));
        // The device took every value.
        EXPECT_EQ(DeviceState(D3DRENDERSTATE_ZFUNC), DWORD(D3DCMP_LESSEQUAL));
        EXPECT_EQ(DeviceState(D3DRENDERSTATE_CULLMODE), DWORD(D3DCULL_CCW));
        EXPECT_EQ(DeviceState(D3DRENDERSTATE_SHADEMODE), DWORD(D3DSHADE_GOURAUD));
        // Holds in the round without a z-buffer too: the mode is cached as 1 although no z enable
        // call went out.
        EXPECT_EQ(mCache.GetZMode(), 1u);
        // For alpha blending 1 means off, which matches the FALSE in the default calls.
        EXPECT_EQ(mCache.GetAlphaBlendEnable(), 1u);
    }
}

using Setter = void (RenderStateCache::*)(uint32_t);

// A member pointer lets one loop drive every setter that takes a single uint32_t mode.
struct ModeCase {
    const char* name;
    Setter setter;
    uint32_t mode;
    std::vector<std::string> calls; // device calls of the first set; a second set sends nothing
};

TEST_F(RenderStateCacheTest, EachSetterTranslatesItsModeAndSendsOnlyChanges)
{
    // Modes are the cache's own numbers, not Direct3D's: cull mode 1 becomes D3DCULL_CW, whose
    // value is 2. The sense of the switches differs as well. For z mode, z write and perspective 0
    // turns the state off, while for dither, specular, fog, wrap, alpha blend, colour key and
    // stipple 0 turns it on.
    const ModeCase cases[] = {
        {"z mode off",
         &RenderStateCache::SetZMode,
         0,
         {RenderState(D3DRENDERSTATE_ZENABLE, FALSE), RenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE)}},
        {"z write off", &RenderStateCache::SetZWriteEnable, 0, {RenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE)}},
        {"z func never", &RenderStateCache::SetZFunc, 0, {RenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_NEVER)}},
        {"z func always", &RenderStateCache::SetZFunc, 7, {RenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS)}},
        {"perspective off",
         &RenderStateCache::SetTexturePerspective,
         0,
         {RenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, FALSE)}},
        {"flat", &RenderStateCache::SetShadeMode, 0, {RenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT)}},
        {"phong", &RenderStateCache::SetShadeMode, 2, {RenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_PHONG)}},
        {"mip linear",
         &RenderStateCache::SetTextureFilter,
         3,
         {RenderState(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_MIPLINEAR),
          RenderState(D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_MIPLINEAR)}},
        {"linear mip linear",
         &RenderStateCache::SetTextureFilter,
         5,
         {RenderState(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_LINEARMIPLINEAR),
          RenderState(D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_LINEARMIPLINEAR)}},
        {"decal",
         &RenderStateCache::SetTextureMapBlend,
         0,
         {RenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_DECAL)}},
        {"add", &RenderStateCache::SetTextureMapBlend, 7, {RenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_ADD)}},
        {"wireframe", &RenderStateCache::SetFillMode, 1, {RenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_WIREFRAME)}},
        {"dither on", &RenderStateCache::SetDitherEnable, 0, {RenderState(D3DRENDERSTATE_DITHERENABLE, TRUE)}},
        {"specular on", &RenderStateCache::SetSpecularEnable, 0, {RenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE)}},
        {"antialias",
         &RenderStateCache::SetAntialias,
         0,
         {RenderState(D3DRENDERSTATE_ANTIALIAS, D3DANTIALIAS_SORTDEPENDENT)}},
        {"fog on", &RenderStateCache::SetFogEnable, 0, {RenderState(D3DRENDERSTATE_FOGENABLE, TRUE)}},
        {"fog linear", &RenderStateCache::SetFogMode, 3, {LightState(D3DLIGHTSTATE_FOGMODE, D3DFOG_LINEAR)}},
        {"fog none", &RenderStateCache::SetFogMode, 0, {LightState(D3DLIGHTSTATE_FOGMODE, D3DFOG_NONE)}},
        {"cull cw", &RenderStateCache::SetCullMode, 1, {RenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW)}},
        {"cull none", &RenderStateCache::SetCullMode, 2, {RenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE)}},
        {"wrap u on", &RenderStateCache::SetWrapU, 0, {RenderState(D3DRENDERSTATE_WRAPU, TRUE)}},
        {"wrap v on", &RenderStateCache::SetWrapV, 0, {RenderState(D3DRENDERSTATE_WRAPV, TRUE)}},
        {"alpha on", &RenderStateCache::SetAlphaBlendEnable, 0, {RenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE)}},
        {"src alpha", &RenderStateCache::SetSourceBlend, 2, {RenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA)}},
        {"src both inv",
         &RenderStateCache::SetSourceBlend,
         6,
         {RenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_BOTHINVSRCALPHA)}},
        {"src alpha sat",
         &RenderStateCache::SetSourceBlend,
         7,
         {RenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHASAT)}},
        {"dest inv src alpha",
         &RenderStateCache::SetDestBlend,
         3,
         {RenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA)}},
        {"dest inv src colour",
         &RenderStateCache::SetDestBlend,
         5,
         {RenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR)}},
        {"colour key on", &RenderStateCache::SetColorKeyEnable, 0, {RenderState(D3DRENDERSTATE_COLORKEYENABLE, TRUE)}},
        {"stipple on", &RenderStateCache::SetStippleEnable, 0, {RenderState(D3DRENDERSTATE_STIPPLEENABLE, TRUE)}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case, so that each one starts from the same cached values and the
        // result does not depend on the table's order.
        mCache.ApplyDefaultStates();
        Record();
        (mCache.*c.setter)(c.mode);
        (mCache.*c.setter)(c.mode);
        // The setter ran twice, so a list holding the calls of one set shows that the second was
        // filtered out.
        EXPECT_EQ(StateCalls(), c.calls);
        platform::SetCallRecording(false);
    }
}

TEST_F(RenderStateCacheTest, ResetAndIllegalModesForceTheNextSet)
{
    mCache.ApplyDefaultStates();
    // After a reset z mode 1 is sent although the device already has it.
    mCache.Reset();
    // Started after the reset, so only the calls of the next setter are compared.
    Record();
    mCache.SetZMode(1);
    EXPECT_EQ(StateCalls(), (std::vector<std::string>{RenderState(D3DRENDERSTATE_ZENABLE, TRUE),
                                                      RenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE)}));

    // An illegal mode is kept but not sent (and logged); the legal mode before it is sent again.
    mCache.ApplyDefaultStates();
    LogCapture log;
    Record();
    // Modes 0 to 2 are flat, Gouraud and Phong, so 3 is the first value past the legal range.
    mCache.SetShadeMode(3);
    EXPECT_EQ(mCache.GetShadeMode(), 3u);
    EXPECT_TRUE(StateCalls().empty());
    EXPECT_EQ(log.mLines.size(), 1u);
    // The device still has Gouraud from the defaults. The call goes out because the new mode is
    // compared with the cached 3, not with the last mode sent.
    mCache.SetShadeMode(1);
    EXPECT_EQ(StateCalls(), (std::vector<std::string>{RenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD)}));
}

TEST_F(RenderStateCacheTest, FogColourStartAndEndAreSentEveryTime)
{
    // No defaults are applied first: these setters send whatever the cache holds, so its starting
    // values do not matter.
    Record();
    mCache.SetFogColor(0xFF8080FF);
    mCache.SetFogColor(0xFF8080FF);
    mCache.SetFogStart(100.0f);
    mCache.SetFogStart(100.0f);
    mCache.SetFogEnd(900.5f);
    const std::string color = RenderState(D3DRENDERSTATE_FOGCOLOR, 0xFF8080FF);
    // A light state carries a DWORD, so the expected string needs the float converted first. The
    // colour is a render state and goes out as it is.
    const std::string start = LightState(D3DLIGHTSTATE_FOGSTART, FloatStateValue(100.0f));
    EXPECT_EQ(StateCalls(), (std::vector<std::string>{color, color, start, start,
                                                      LightState(D3DLIGHTSTATE_FOGEND, FloatStateValue(900.5f))}));
    EXPECT_EQ(mCache.GetFogEnd(), 900.5f);
}

TEST_F(RenderStateCacheTest, PopRestoresOnlyTheMaskedStatesThatChanged)
{
    mCache.ApplyDefaultStates();
    // This 10 is what the outer pop further down has to bring back.
    mCache.SetFogStart(10.0f);

    mCache.PushStates(RenderStateCache::kFillMode);
    mCache.SetFillMode(0);
    // Changed after the push but outside its mask, so the pop must leave it at 2.
    mCache.SetCullMode(2);
    Record();
    mCache.PopStates();
    EXPECT_EQ(StateCalls(), (std::vector<std::string>{RenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID)}));
    EXPECT_EQ(mCache.GetFillMode(), 2u);
    EXPECT_EQ(mCache.GetCullMode(), 2u);

    // Nested: each pop undoes the latest push; unchanged states stay quiet, fog start is re-sent.
    mCache.PushStates(RenderStateCache::kAlphaBlend | RenderStateCache::kSourceBlend | RenderStateCache::kFogStart);
    mCache.SetAlphaBlendEnable(0);
    mCache.SetSourceBlend(2);
    // Saves source blend 2, the value set since the outer push. Z mode is in the mask but is not
    // changed before the pop.
    mCache.PushStates(RenderStateCache::kSourceBlend | RenderStateCache::kZMode);
    mCache.SetSourceBlend(3);
    // Fog start is only in the outer mask, so the inner pop leaves 50 standing.
    mCache.SetFogStart(50.0f);
    Record();
    mCache.PopStates();
    // Source blend goes from 3 back to 2, which is the only call.
    EXPECT_EQ(StateCalls(), (std::vector<std::string>{RenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA)}));
    platform::ClearRecordedCalls();
    mCache.PopStates();
    // The outer pop takes fog start from 50 to 10, alpha blend from 0 to 1 (off) and source blend
    // from 2 to its default. The order of the calls is part of the check.
    EXPECT_EQ(StateCalls(), (std::vector<std::string>{LightState(D3DLIGHTSTATE_FOGSTART, FloatStateValue(10.0f)),
                                                      RenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE),
                                                      RenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ZERO)}));
    EXPECT_EQ(mCache.GetFogStart(), 10.0f);
    EXPECT_EQ(mCache.GetPushDepth(), 0u);
}

TEST_F(RenderStateCacheTest, PopWithNothingPushedChangesNothing)
{
    mCache.ApplyDefaultStates();
    mCache.PushStates(RenderStateCache::kAllStates);
    mCache.SetFillMode(1);
    mCache.PopStates();
    // The balanced pair above saved and restored fill mode 2. With 0 set now, an extra pop that
    // used that old entry again would show as a change back to 2.
    mCache.SetFillMode(0);
    LogCapture log;
    Record();
    // One pop more than pushes: no stack underflow, no state touched, one log line.
    mCache.PopStates();
    mCache.PopStates();
    EXPECT_TRUE(StateCalls().empty());
    EXPECT_EQ(mCache.GetFillMode(), 0u);
    // Each of the two surplus pops logs one line.
    EXPECT_EQ(log.mLines.size(), 2u);
    // The stacks still work afterwards.
    mCache.PushStates(RenderStateCache::kFillMode);
    // Differs from the pushed 0, so the pop has something to restore. A depth disturbed by the
    // surplus pops would show here.
    mCache.SetFillMode(2);
    mCache.PopStates();
    EXPECT_EQ(mCache.GetFillMode(), 0u);
}

TEST_F(RenderStateCacheTest, WithoutADeviceValuesAreKeptAndSentOnceThereIsOne)
{
    // A cache of its own, because the fixture's already has a device.
    RenderStateCache cache;
    // Recording covers the setters too, so a call made before the device is set would appear ahead
    // of the defaults.
    Record();
    cache.SetAlphaBlendEnable(0);
    cache.SetFogStart(3.0f);
    EXPECT_EQ(cache.GetAlphaBlendEnable(), 0u);
    cache.SetDevice(mDevice.mDevice, true, false);
    cache.ApplyDefaultStates();
    // The defaults replace what was set before: alpha blend goes out as FALSE although 0 (on) had
    // been cached, and fog start is not sent.
    EXPECT_EQ(StateCalls(), DefaultCalls(true));
}

TEST_F(RenderStateCacheTest, SoftwareDrawerFollowsZModeAndColourKey)
{
    // Z mode drives two bits of the drawer's mask together, so they are tested as one value, 48 or
    // 0.
    constexpr uint32_t kZBits = 16 | 32;
    constexpr uint32_t kKeyBit = 1;
    struct Case {
        const char* name;
        bool hardwareDriver;
        bool softwareRasteriser;
        bool drawerFollowsZ;
        bool drawerFollowsKey;
    };
    // The z bits follow unless the driver is a hardware one. The colour key bit needs the software
    // rasteriser as well, which is why the middle case splits the two.
    const Case cases[] = {
        {"software rasteriser", false, true, true, true},
        {"emulation device, no rasteriser", false, false, true, false},
        {"hardware driver", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new drawer and cache per case keep mask bits from carrying over. The drawer comes
        // first so that it outlives the cache pointing to it.
        TriangleDrawer drawer;
        RenderStateCache cache;
        cache.SetDevice(mDevice.mDevice, true, c.hardwareDriver);
        cache.SetTriangleDrawer(&drawer, c.softwareRasteriser);
        cache.SetZMode(1);
        // Turns colour keying on, as 0 is on for this setter, whereas z mode above is on with 1.
        cache.SetColorKeyEnable(0);
        EXPECT_EQ(drawer.GetStateMask() & kZBits, c.drawerFollowsZ ? kZBits : 0u);
        EXPECT_EQ(drawer.GetStateMask() & kKeyBit, c.drawerFollowsKey ? kKeyBit : 0u);
        // The drawers copy or shade texels: alpha blending and z write alone reach no drawer.
        const uint32_t mask = drawer.GetStateMask();
        cache.SetAlphaBlendEnable(0);
        cache.SetZWriteEnable(0);
        EXPECT_EQ(drawer.GetStateMask(), mask);
        // The selected drawer has to match the mask too, not just the bits.
        EXPECT_EQ(drawer.GetCurrentDrawer(), drawer.GetDrawer(mask));
        cache.SetAlphaBlendEnable(1);
        cache.SetZWriteEnable(1);
        cache.SetZMode(0);
        cache.SetColorKeyEnable(1);
        // Z mode and colour key are both off now, so the bits are clear in every case, whether or
        // not the drawer followed before.
        EXPECT_EQ(drawer.GetStateMask() & (kZBits | kKeyBit), 0u);
    }
}

} // namespace
