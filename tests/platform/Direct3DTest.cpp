// The 3-D devices: enumeration, states, counts, and pixels drawn through the software engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/DeviceScene.h"
#include "tests/support/CallRecorder.h"
#include "platform/Direct3D.h"

namespace {

// Side of the square target, and of the viewport after SetUp. The pixel positions in the tests are
// worked out for 64.
constexpr int kSize = 64;
// Full red, green and blue as raw 5/6/5 pixels, the form in which Pixel returns them.
constexpr DWORD kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F;

using devicescene::Identity;
using devicescene::Projection;

// A vertex in world space that brings its own colour: the device still transforms it but does not
// light it. The specular value adds no colour.
D3DLVERTEX Lit(float x, float y, float z, D3DCOLOR color, float u = 0, float v = 0)
{
    D3DLVERTEX vertex;
    vertex.x = x, vertex.y = y, vertex.z = z;
    vertex.color = color;
    vertex.specular = 0xFF000000;
    vertex.tu = u, vertex.tv = v;
    return vertex;
}

// A vertex already in screen coordinates. With rhw at 1 for every corner, textures run evenly
// across the primitive. The default specular alpha of 255 means no fog.
D3DTLVERTEX Screen(float x, float y, float z, D3DCOLOR color, D3DCOLOR specular = 0xFF000000, float u = 0, float v = 0)
{
    D3DTLVERTEX vertex;
    vertex.sx = x, vertex.sy = y, vertex.sz = z, vertex.rhw = 1.0f;
    vertex.color = color;
    vertex.specular = specular;
    vertex.tu = u, vertex.tv = v;
    return vertex;
}

// A clockwise screen quad as a strip over (x0, y0)-(x1, y1).
std::vector<D3DTLVERTEX> Quad(float x0, float y0, float x1, float y1, float z, D3DCOLOR color, float u1 = 1,
                              float v1 = 1, D3DCOLOR specular = 0xFF000000)
{
    // Top left, top right, bottom left, bottom right: the first three run clockwise on a screen
    // whose y grows downwards, and the strip's fourth corner completes the rectangle. u1 and v1
    // are reached at the right and bottom edges.
    return {Screen(x0, y0, z, color, specular, 0, 0), Screen(x1, y0, z, color, specular, u1, 0),
            Screen(x0, y1, z, color, specular, 0, v1), Screen(x1, y1, z, color, specular, u1, v1)};
}

// Gives a test a 64 by 64 target with depth buffer, device, viewport and blue background, inside
// an open scene. Tests draw through State, Clear and DrawScreen and look at the result through
// Pixel.
class Direct3DTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The display and its counters are shared by the whole process, so they start afresh
        // before anything is created. The triangle and line counts in the tests rely on that.
        platform::ResetDisplayDevice();
        platform::ResetDeviceCounters();
        ASSERT_EQ(DirectDrawCreate(nullptr, &mDirectDraw, nullptr), DD_OK);
        ASSERT_EQ(mDirectDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&mDraw)), DD_OK);
        ASSERT_EQ(mDirectDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&m3D)), DD_OK);
        devicescene::Rig rig;
        devicescene::MakeRig(mDraw, m3D, rig, devicescene::RigShape{});
        mTarget = rig.target;
        mDepth = rig.depth;
        mDevice = rig.device;
        mViewport = rig.viewport;
        mBackground = rig.background;
        // The rig is built by a helper that returns nothing; a missing background shows here that
        // it did not get through.
        ASSERT_NE(mBackground, nullptr);
        State(D3DRENDERSTATE_ZENABLE, TRUE);
        // Comes last, so a test begins with blue pixels and a fresh depth buffer.
        Clear();
    }

    void TearDown() override
    {
        // The result is not checked, because a test may already have ended the scene.
        mDevice->EndScene();
        for (IDirectDrawSurface* surface : mExtra)
            surface->Release();
        mBackground->Release();
        mViewport->Release();
        mDevice->Release();
        mDepth->Release();
        mTarget->Release();
        m3D->Release();
        mDraw->Release();
        mDirectDraw->Release();
        // Catches a reference leaked by the test or by the device. A new object in a test must be
        // released there or handed to mExtra, otherwise this fails.
        EXPECT_EQ(platform::LiveDisplayObjects(), 0);
    }

    IDirectDrawSurface* CreatePlain(int width, int height, DWORD caps,
                                    const devicescene::Format& format = devicescene::k565)
    {
        // The caller owns the surface; putting it into mExtra leaves the release to TearDown.
        return devicescene::CreatePlain(mDraw, width, height, caps, format);
    }

    // Binds a texture to the device, kept until the test ends.
    void Bind(IDirectDrawSurface* texture)
    {
        // Takes over the caller's reference. The texture then lives as long as the device may
        // still hold its handle, and the caller must not release it.
        mExtra.push_back(texture);
        const D3DTEXTUREHANDLE handle = devicescene::TextureHandle(texture, mDevice);
        EXPECT_NE(handle, 0u);
        State(D3DRENDERSTATE_TEXTUREHANDLE, handle);
    }

    // A texture with the given texels (row by row), its handle bound to the device.
    IDirectDrawSurface* BindTexture(int width, int height, const std::vector<uint16_t>& texels,
                                    const devicescene::Format& format = devicescene::k565)
    {
        IDirectDrawSurface* texture = devicescene::CreateTexture(mDraw, width, height, texels, format);
        Bind(texture);
        return texture;
    }

    // A failed ASSERT leaves just this helper, not the test that called it, so the test runs on
    // with the old state. The same holds for Clear.
    void State(D3DRENDERSTATETYPE state, DWORD value) { ASSERT_EQ(mDevice->SetRenderState(state, value), DD_OK); }

    void Clear()
    {
        // Names the whole target, but the clear is cut to the current viewport, so after a smaller
        // viewport is set the rest keeps its pixels and depths.
        D3DRECT rect{0, 0, kSize, kSize};
        ASSERT_EQ(mViewport->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), DD_OK);
    }

    // The vertices come by value because DrawPrimitive takes a pointer to non-const data; a test
    // can pass a const list or a braced one. The result is handed back so that the test can judge
    // it.
    HRESULT DrawScreen(std::vector<D3DTLVERTEX> vertices, D3DPRIMITIVETYPE type = D3DPT_TRIANGLESTRIP)
    {
        return mDevice->DrawPrimitive(type, D3DVT_TLVERTEX, vertices.data(), DWORD(vertices.size()), D3DDP_WAIT);
    }

    DWORD Pixel(int x, int y)
    {
        // No 16-bit pixel can have this value, so a failed read cannot pass for an expected
        // colour.
        DWORD value = 0xDEADBEEF;
        EXPECT_TRUE(platform::ReadPixel(mTarget, x, y, &value));
        return value;
    }

    // The fixture holds one reference to each of these and TearDown gives it back. A test that
    // swaps the device or viewport must release the old one and store the new one here.
    IDirectDraw* mDirectDraw = nullptr;
    IDirectDraw2* mDraw = nullptr;
    IDirect3D2* m3D = nullptr;
    IDirectDrawSurface* mTarget = nullptr;
    IDirectDrawSurface* mDepth = nullptr;
    IDirect3DDevice2* mDevice = nullptr;
    IDirect3DViewport2* mViewport = nullptr;
    IDirect3DMaterial2* mBackground = nullptr;
    // Extra surfaces whose references TearDown releases, before the device and the main surfaces.
    std::vector<IDirectDrawSurface*> mExtra;
};

// A copy of what the enumeration callback is shown, so that it can be examined after the
// enumeration is over.
struct EnumeratedDevice {
    GUID guid;
    std::string name;
    D3DDEVICEDESC hardware;
    D3DDEVICEDESC emulation;
};

HRESULT CollectDevice(GUID* guid, char*, char* name, D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation, void* context)
{
    // Copies the structures and the name, since the pointers are the enumerator's. Returning
    // D3DENUMRET_OK asks for the next device.
    static_cast<std::vector<EnumeratedDevice>*>(context)->push_back({*guid, name, *hardware, *emulation});
    return D3DENUMRET_OK;
}

TEST_F(Direct3DTest, TwoDevicesOneSeenAsHardwareBothSixteenBitWithDepth)
{
    std::vector<EnumeratedDevice> devices;
    ASSERT_EQ(m3D->EnumDevices(CollectDevice, &devices), DD_OK);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].guid, IID_IDirect3DHALDevice);
    EXPECT_NE(devices[0].hardware.dcmColorModel, 0u);
    EXPECT_EQ(devices[1].guid, IID_IDirect3DRGBDevice);
    EXPECT_EQ(devices[1].hardware.dcmColorModel, 0u);
    for (const EnumeratedDevice& device : devices) {
        // A zero colour model in the hardware description marks a software device, whose real
        // capabilities are in the emulation description.
        const D3DDEVICEDESC& desc = device.hardware.dcmColorModel != 0 ? device.hardware : device.emulation;
        EXPECT_NE(desc.dwDeviceRenderBitDepth & DDBD_16, 0u);
        EXPECT_NE(desc.dwDeviceZBufferBitDepth, 0u);
        EXPECT_NE(desc.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_PERSPECTIVE, 0u);
        EXPECT_LE(desc.dwMaxVertexCount, 1024u);
        EXPECT_EQ(desc.dwMinTextureWidth, 1u);
    }
    // The hardware device wants its target in video memory.
    IDirect3DDevice2* device = nullptr;
    EXPECT_EQ(m3D->CreateDevice(IID_IDirect3DHALDevice, mTarget, &device), DDERR_INVALIDCAPS);
    // The ramp device has a well-known id, but it is not among the two enumerated, so creating it
    // fails.
    EXPECT_EQ(m3D->CreateDevice(IID_IDirect3DRampDevice, mTarget, &device), D3DERR_INVALID_DEVICE);
}

TEST_F(Direct3DTest, TextureFormatsAreFiveSixFiveThenOneAndFourBitAlpha)
{
    std::vector<DDPIXELFORMAT> formats;
    // Captures nothing, because it has to convert to a plain callback pointer; the list travels
    // through the context argument instead.
    auto collect = [](DDSURFACEDESC* desc, void* context) -> HRESULT {
        static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(desc->ddpfPixelFormat);
        return D3DENUMRET_OK;
    };
    ASSERT_EQ(mDevice->EnumTextureFormats(collect, &formats), DD_OK);
    ASSERT_EQ(formats.size(), 3u);
    // One row per format with the red, green, blue and alpha masks. The order matters as well: a
    // program may take the first format that suits it.
    const DWORD expected[3][4] = {
        {0xF800, 0x07E0, 0x001F, 0}, {0x7C00, 0x03E0, 0x001F, 0x8000}, {0x0F00, 0x00F0, 0x000F, 0xF000}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(formats[i].dwRBitMask, expected[i][0]);
        EXPECT_EQ(formats[i].dwGBitMask, expected[i][1]);
        EXPECT_EQ(formats[i].dwBBitMask, expected[i][2]);
        EXPECT_EQ(formats[i].dwRGBAlphaBitMask, expected[i][3]);
        // The alpha flag has to agree with the mask: set for the two formats with alpha bits,
        // clear for 5/6/5.
        EXPECT_EQ((formats[i].dwFlags & DDPF_ALPHAPIXELS) != 0, expected[i][3] != 0);
    }
}

TEST_F(Direct3DTest, ClearFillsTheViewportWithTheBackgroundOnly)
{
    EXPECT_EQ(Pixel(0, 0), kBlue);
    // Covers columns 8 to 15 and rows 0 to 7. dwY is left at its initial value, which must be 0
    // for the reads in row 0 below to hit the viewport.
    D3DVIEWPORT2 half;
    half.dwX = 8;
    half.dwWidth = 8;
    half.dwHeight = 8;
    ASSERT_EQ(mViewport->SetViewport2(&half), DD_OK);
    D3DMATERIAL red;
    red.diffuse = D3DCOLORVALUE{1.0f, 0.0f, 0.0f, 1.0f};
    // Changes the material that is already the background. The next clear must use the new colour
    // without another SetBackground.
    ASSERT_EQ(mBackground->SetMaterial(&red), DD_OK);
    D3DRECT everything{0, 0, kSize, kSize};
    ASSERT_EQ(mViewport->Clear(1, &everything, D3DCLEAR_TARGET), DD_OK);
    // Column 8 is the first inside; 7 and 16 are the neighbours just outside on either side.
    EXPECT_EQ(Pixel(8, 0), kRed);
    EXPECT_EQ(Pixel(7, 0), kBlue);
    EXPECT_EQ(Pixel(16, 0), kBlue);
    // A clear with no rectangles is refused even though the pointer is good.
    EXPECT_EQ(mViewport->Clear(0, &everything, D3DCLEAR_TARGET), E_INVALIDARG);
    D3DVIEWPORT2 tooBig;
    // One pixel wider than the target is enough to be refused.
    tooBig.dwWidth = kSize + 1;
    tooBig.dwHeight = kSize;
    EXPECT_EQ(mViewport->SetViewport2(&tooBig), E_INVALIDARG);
    EXPECT_EQ(mViewport->SetBackground(12345), E_INVALIDARG);
}

TEST_F(Direct3DTest, ALitTriangleLandsWhereTheScreenMappingPutsIt)
{
    // At depth 2 with a 90-degree view, x and y from -2 to 2 span the viewport.
    std::vector<D3DLVERTEX> triangle = {Lit(-2, 2, 2, 0xFFFF0000), Lit(2, 2, 2, 0xFFFF0000),
                                        Lit(-2, -2, 2, 0xFFFF0000)};
    // On screen x becomes (x / z + 1) * 32, so at depth 2 the value -2 lands on 0 and 2 lands on
    // 64; y runs the other way.
    ASSERT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, triangle.data(), 3, 0), DD_OK);
    // Screen corners (0,0), (64,0), (0,64): the upper-left half is covered.
    EXPECT_EQ(Pixel(1, 1), kRed);
    EXPECT_EQ(Pixel(60, 2), kRed);
    EXPECT_EQ(Pixel(2, 60), kRed);
    EXPECT_EQ(Pixel(62, 62), kBlue);
    // The slanted edge is the line x + y = 64. Here the sum is 66, just beyond it; (30, 32) below
    // sums to 62 and is covered.
    EXPECT_EQ(Pixel(33, 33), kBlue);
    EXPECT_EQ(Pixel(30, 32), kRed);
    EXPECT_EQ(platform::GetDeviceCounters().triangles, 1);
}

TEST_F(Direct3DTest, TheDepthTestKeepsTheNearerOfAStripAndATriangle)
{
    for (DWORD function : {DWORD(D3DCMP_LESSEQUAL), DWORD(D3DCMP_ALWAYS)}) {
        SCOPED_TRACE(function);
        // Resets the depths as well, so the second round does not compare against those of the
        // first.
        Clear();
        State(D3DRENDERSTATE_ZFUNC, function);
        // A transformed strip near the eye over the left half...
        ASSERT_EQ(DrawScreen(Quad(0, 0, 32, 64, 0.1f, 0xFF00FF00)), DD_OK);
        // ...then a lit triangle further away over the whole viewport.
        std::vector<D3DLVERTEX> far = {Lit(-20, 20, 20, 0xFFFF0000), Lit(20, 20, 20, 0xFFFF0000),
                                       Lit(-20, -20, 20, 0xFFFF0000), Lit(20, -20, 20, 0xFFFF0000)};
        ASSERT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_LVERTEX, far.data(), 4, 0), DD_OK);
        // Where both overlap, the comparison keeps the nearer green strip, while D3DCMP_ALWAYS
        // lets the later red one win. Column 50 lies outside the strip and is red both times.
        EXPECT_EQ(Pixel(10, 40), function == D3DCMP_ALWAYS ? kRed : kGreen);
        EXPECT_EQ(Pixel(50, 40), kRed);
    }
}

TEST_F(Direct3DTest, TrianglesFacingAwayAreCulledAsTheModeSays)
{
    const std::vector<D3DTLVERTEX> clockwise = {Screen(0, 0, 0.5f, 0xFFFF0000), Screen(64, 0, 0.5f, 0xFFFF0000),
                                                Screen(0, 64, 0.5f, 0xFFFF0000)};
    // Swapping the last two corners reverses the winding and leaves the covered area the same, so
    // a difference in the result comes from culling.
    const std::vector<D3DTLVERTEX> counter = {clockwise[0], clockwise[2], clockwise[1]};
    const struct {
        DWORD mode;
        bool drawsClockwise;
        bool drawsCounter;
    } cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // The mode names the winding that is thrown away: D3DCULL_CCW keeps the clockwise
        // triangle.
        State(D3DRENDERSTATE_CULLMODE, c.mode);
        for (bool isClockwise : {true, false}) {
            Clear();
            ASSERT_EQ(DrawScreen(isClockwise ? clockwise : counter, D3DPT_TRIANGLELIST), DD_OK);
            EXPECT_EQ(Pixel(5, 5), (isClockwise ? c.drawsClockwise : c.drawsCounter) ? kRed : kBlue);
        }
    }
}

TEST_F(Direct3DTest, TexturesModulateRepeatAndHonourTheColourKey)
{
    // 2x1 texture: white, then the key colour.
    BindTexture(2, 1, {0xFFFF, 0xF81F});
    IDirectDrawSurface* texture = mExtra.back();
    // Low and high end of the key are equal, so exactly one colour is keyed: magenta, the second
    // texel.
    DDCOLORKEY key{0xF81F, 0xF81F};
    ASSERT_EQ(texture->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    // u runs 0..2 across 64 pixels: texels repeat every 16 pixels.
    State(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
    ASSERT_EQ(DrawScreen(Quad(0, 0, 64, 64, 0.5f, 0xFF808080, 2.0f, 1.0f)), DD_OK);
    // 31 * 128 / 255 is 15.6 and 63 * 128 / 255 is 31.6, which round to 16 and 32. Magenta has no
    // green, so its product below lacks the middle term.
    const DWORD grey = (16u << 11) | (32u << 5) | 16u; // white x (128, 128, 128)
    // Pixel 4 is in the white texel and 20 in the magenta one; 36 and 52 are the same two texels
    // after the texture has repeated at pixel 32.
    EXPECT_EQ(Pixel(4, 10), grey);
    EXPECT_EQ(Pixel(20, 10), (16u << 11) | 16u) << "magenta x grey while keys are off";
    EXPECT_EQ(Pixel(36, 10), grey);

    // Needed so that a skipped texel shows the blue background and not the magenta of the previous
    // draw.
    Clear();
    State(D3DRENDERSTATE_COLORKEYENABLE, TRUE);
    ASSERT_EQ(DrawScreen(Quad(0, 0, 64, 64, 0.5f, 0xFF808080, 2.0f, 1.0f)), DD_OK);
    EXPECT_EQ(Pixel(4, 10), grey);
    EXPECT_EQ(Pixel(20, 10), kBlue) << "keyed texels are not drawn";
    EXPECT_EQ(Pixel(52, 10), kBlue);

    State(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_DECAL);
    ASSERT_EQ(DrawScreen(Quad(0, 0, 64, 64, 0.5f, 0xFF808080, 2.0f, 1.0f)), DD_OK);
    EXPECT_EQ(Pixel(4, 10), 0xFFFFu) << "decal ignores the vertex colour";
}

TEST_F(Direct3DTest, TranslucentTexelsBlendOverTheTarget)
{
    // 4-4-4-4 texel: white at half alpha.
    BindTexture(1, 1, {0x8FFF}, devicescene::k4444);
    State(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    State(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    State(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    ASSERT_EQ(DrawScreen(Quad(0, 0, 64, 64, 0.5f, 0xFFFFFFFF)), DD_OK);
    const DWORD pixel = Pixel(10, 10);
    // Alpha 8 of 15 is 0.533, and 31 times that is 16.5, hence 17 give or take 1. Blue is 31 in
    // both source and target, so blending must leave it exactly at 31.
    EXPECT_NEAR(double(pixel >> 11), 17.0, 1.0) << "red: half of white over blue";
    EXPECT_NEAR(double(pixel & 31), 31.0, 0.0);
}

TEST_F(Direct3DTest, VertexFogComesFromDistanceOrFromTheSpecularAlpha)
{
    State(D3DRENDERSTATE_FOGENABLE, TRUE);
    State(D3DRENDERSTATE_FOGCOLOR, 0x0000FF00);
    ASSERT_EQ(mDevice->SetLightState(D3DLIGHTSTATE_FOGMODE, D3DFOG_LINEAR), DD_OK);
    // Light states are passed as DWORDs, so a float goes in through FloatStateValue.
    ASSERT_EQ(mDevice->SetLightState(D3DLIGHTSTATE_FOGSTART, FloatStateValue(1.0f)), DD_OK);
    ASSERT_EQ(mDevice->SetLightState(D3DLIGHTSTATE_FOGEND, FloatStateValue(3.0f)), DD_OK);
    // Transformed vertices: specular alpha 0 is all fog, 255 none.
    ASSERT_EQ(DrawScreen(Quad(0, 0, 32, 64, 0.5f, 0xFFFF0000, 1, 1, 0x00000000)), DD_OK);
    ASSERT_EQ(DrawScreen(Quad(32, 0, 64, 64, 0.5f, 0xFFFF0000, 1, 1, 0xFF000000)), DD_OK);
    // Both quads lie at one depth and differ just in specular alpha, so the linear fog set above
    // plays no part for transformed vertices.
    EXPECT_EQ(Pixel(10, 10), kGreen);
    EXPECT_EQ(Pixel(50, 10), kRed);
    // Lit vertices: linear from start 1 to end 3; at distance 2 half fog, at 4 all fog.
    for (float depth : {2.0f, 4.0f}) {
        // The nearer triangle's depths would otherwise hide the one at distance 4.
        Clear();
        // Growing the corners with the distance keeps the triangle's place on screen, so pixel (2,
        // 2) is inside it both times.
        const float s = depth;
        std::vector<D3DLVERTEX> quad = {Lit(-s, s, depth, 0xFFFF0000), Lit(s, s, depth, 0xFFFF0000),
                                        Lit(-s, -s, depth, 0xFFFF0000)};
        ASSERT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, quad.data(), 3, 0), DD_OK);
        const DWORD pixel = Pixel(2, 2);
        if (depth == 2.0f) {
            // The part left of the vertex colour is (3 - 2) / (3 - 1) = 0.5, so red is about 15.5
            // of 31 and the green fog about 31.5 of 63. At distance 4 the formula gives a negative
            // value, which has to be held at zero: pure fog.
            EXPECT_NEAR(double(pixel >> 11), 16.0, 1.0);
            EXPECT_NEAR(double((pixel >> 5) & 63), 32.0, 1.0);
        } else {
            EXPECT_EQ(pixel, kGreen);
        }
    }
}

TEST_F(Direct3DTest, CountsAndArgumentsAreCheckedAsTheDeviceWould)
{
    // Six equal vertices make primitives without area. This test is about return codes, so nothing
    // needs to appear.
    std::vector<D3DTLVERTEX> vertices(6, Screen(1, 1, 0.5f, 0xFFFFFFFF));
    // Triangle lists need a multiple of three and line lists an even count; strips and fans need
    // enough for one primitive, three vertices for triangles and two for lines. Zero is an error
    // and not an empty draw.
    const struct {
        D3DPRIMITIVETYPE type;
        DWORD count;
        HRESULT expected;
    } cases[] = {
        {D3DPT_TRIANGLELIST, 3, DD_OK},
        {D3DPT_TRIANGLELIST, 6, DD_OK},
        {D3DPT_TRIANGLELIST, 4, E_INVALIDARG},
        {D3DPT_TRIANGLELIST, 0, E_INVALIDARG},
        {D3DPT_TRIANGLESTRIP, 2, E_INVALIDARG},
        {D3DPT_TRIANGLESTRIP, 5, DD_OK},
        {D3DPT_TRIANGLEFAN, 2, E_INVALIDARG},
        {D3DPT_TRIANGLEFAN, 3, DD_OK},
        {D3DPT_LINELIST, 3, E_INVALIDARG},
        {D3DPT_LINELIST, 2, DD_OK},
        {D3DPT_LINESTRIP, 1, E_INVALIDARG},
        {D3DPT_LINESTRIP, 5, DD_OK},
        {D3DPRIMITIVETYPE(9), 3, D3DERR_INVALIDPRIMITIVETYPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " x " + std::to_string(c.count));
        EXPECT_EQ(mDevice->DrawPrimitive(c.type, D3DVT_TLVERTEX, vertices.data(), c.count, 0), c.expected);
        // As many indices as the case's count, all naming vertex 0. The vertex count stays 6, so
        // the indexed call must apply the rules to the number of indices.
        std::vector<WORD> indices(c.count, 0);
        EXPECT_EQ(mDevice->DrawIndexedPrimitive(c.type, D3DVT_TLVERTEX, vertices.data(), 6, indices.data(), c.count, 0),
                  c.expected);
    }
    // With six vertices the last valid index is 5, so 6 is the first one to be refused.
    WORD outOfRange[3] = {0, 1, 6};
    EXPECT_EQ(mDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, vertices.data(), 6, outOfRange, 3, 0),
              E_INVALIDARG);
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, nullptr, 3, 0), E_INVALIDARG);
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_VERTEX, vertices.data(), 3, 0),
              D3DERR_INVALIDVERTEXTYPE);
    // From here the order of calls is the subject: drawing outside a scene fails, ending twice
    // fails, and beginning twice fails. The scene is opened again in between.
    ASSERT_EQ(mDevice->EndScene(), DD_OK);
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, vertices.data(), 3, 0),
              D3DERR_SCENE_NOT_IN_SCENE);
    EXPECT_EQ(mDevice->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
    ASSERT_EQ(mDevice->BeginScene(), DD_OK);
    EXPECT_EQ(mDevice->BeginScene(), D3DERR_SCENE_IN_SCENE);
}

TEST_F(Direct3DTest, WildVerticesStayInsideTheTarget)
{
    const float nan = std::nanf("");
    // Coordinates far beyond the range of an int, NaN, for which ordinary comparisons are false,
    // and a huge triangle that does cover the target. An unchecked conversion to pixel positions
    // would break on these.
    const std::vector<std::vector<D3DTLVERTEX>> cases = {
        {Screen(-1e30f, -1e30f, 0.5f, 0xFFFF0000), Screen(1e30f, -1e30f, 0.5f, 0xFFFF0000),
         Screen(-1e30f, 1e30f, 0.5f, 0xFFFF0000)},
        {Screen(nan, 0, 0.5f, 0xFFFF0000), Screen(10, 0, nan, 0xFFFF0000), Screen(0, 10, 0.5f, 0xFFFF0000)},
        {Screen(0, 0, 0.5f, 0xFFFF0000), Screen(1e9f, 3, 0.5f, 0xFFFF0000), Screen(0, 1e9f, 0.5f, 0xFFFF0000)},
    };
    // Without culling, the winding that such coordinates happen to give cannot drop a triangle
    // before it is rasterised.
    State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    for (const auto& triangle : cases) {
        EXPECT_EQ(DrawScreen(triangle, D3DPT_TRIANGLELIST), DD_OK);
        // The first two corners of the same case go through the line code too.
        EXPECT_EQ(DrawScreen({triangle[0], triangle[1]}, D3DPT_LINELIST), DD_OK);
    }
    // These go through the transform first. The last vertex has depth 0, so dividing by depth
    // without clipping would be a division by zero.
    std::vector<D3DLVERTEX> lit = {Lit(nan, 0, 2, 0xFFFF0000), Lit(1e30f, 1, 2, 0xFFFF0000), Lit(0, -1e30f, 0, 0)};
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, lit.data(), 3, 0), DD_OK);
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_LINESTRIP, D3DVT_LVERTEX, lit.data(), 3, 0), DD_OK);
}

TEST_F(Direct3DTest, RenderStatesTakeOnlyTheirOwnValues)
{
    // Pairs good values with ones outside a state's set: 9 where the texture blends end at 8, 4
    // where the cull modes end at 3, 2 for a switch, a texture handle that was not given out, and
    // a state number that is not taken. Fog colour accepts a plain number.
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
        HRESULT expected;
    } cases[] = {
        {D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS, DD_OK},
        {D3DRENDERSTATE_ZFUNC, 0, E_INVALIDARG},
        {D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_MIPLINEAR, DD_OK},
        {D3DRENDERSTATE_TEXTUREMAPBLEND, 9, E_INVALIDARG},
        {D3DRENDERSTATE_SHADEMODE, D3DSHADE_PHONG, DD_OK},
        {D3DRENDERSTATE_CULLMODE, 4, E_INVALIDARG},
        {D3DRENDERSTATE_ZENABLE, 2, E_INVALIDARG},
        {D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR, DD_OK},
        {D3DRENDERSTATE_TEXTUREHANDLE, 777, E_INVALIDARG},
        {D3DRENDERSTATETYPE(63), 0, E_INVALIDARG},
        {D3DRENDERSTATE_FOGCOLOR, 0x123456, DD_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + "=" + std::to_string(c.value));
        EXPECT_EQ(mDevice->SetRenderState(c.state, c.value), c.expected);
    }
    // A material handle must exist as well, just like a texture handle above.
    EXPECT_EQ(mDevice->SetLightState(D3DLIGHTSTATE_MATERIAL, 999), E_INVALIDARG);
    EXPECT_EQ(mDevice->SetLightState(D3DLIGHTSTATE_FOGMODE, 4), E_INVALIDARG);
    EXPECT_EQ(mDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, nullptr), E_INVALIDARG);
}

TEST_F(Direct3DTest, LoadCopiesEveryLevelAndTheRecorderSeesTheFrame)
{
    // Describes a 4 by 4 texture with two levels, the second being 2 by 2. The same description
    // serves for both surfaces; the loop changes nothing but the memory flags.
    DDSURFACEDESC desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_MIPMAPCOUNT;
    desc.dwWidth = desc.dwHeight = 4;
    desc.dwMipMapCount = 2;
    IDirectDrawSurface* surfaces[2] = {};
    for (DWORD memory : {DWORD(DDSCAPS_SYSTEMMEMORY), DWORD(DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD)}) {
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX | memory;
        // Slot 0 is the source in system memory and slot 1 the destination in video memory, which
        // is allocated on load.
        ASSERT_EQ(mDraw->CreateSurface(&desc, &surfaces[memory == DDSCAPS_SYSTEMMEMORY ? 0 : 1], nullptr), DD_OK);
    }
    // Gives both surfaces to TearDown.
    mExtra.assign(surfaces, surfaces + 2);
    DDSCAPS mip{DDSCAPS_MIPMAP};
    IDirectDrawSurface* sourceLevel = nullptr;
    // GetAttachedSurface adds a reference, so the level is released on its own, here and again for
    // the loaded one.
    ASSERT_EQ(surfaces[0]->GetAttachedSurface(&mip, &sourceLevel), DD_OK);
    DDBLTFX fx;
    // The fill goes to the smaller level alone. Finding it in the destination's smaller level
    // proves that Load went beyond the top one.
    fx.dwFillColor = 0x1234;
    ASSERT_EQ(sourceLevel->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    sourceLevel->Release();

    IDirect3DTexture2* faces[2] = {};
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(surfaces[i]->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&faces[i])), DD_OK);
    // The injected failure is used up by one call: the first Load reports it and the next one
    // succeeds.
    platform::InjectFailure("Texture::Load", DDERR_NOBLTHW);
    EXPECT_EQ(faces[1]->Load(faces[0]), DDERR_NOBLTHW);
    // Switched on after the surfaces and interfaces are set up, so the expected names start with
    // the successful Load.
    platform::SetCallRecording(true);
    ASSERT_EQ(faces[1]->Load(faces[0]), DD_OK);
    IDirectDrawSurface* loadedLevel = nullptr;
    ASSERT_EQ(surfaces[1]->GetAttachedSurface(&mip, &loadedLevel), DD_OK);
    DWORD value = 0;
    // (1, 1) is the last pixel of the 2 by 2 level.
    EXPECT_TRUE(platform::ReadPixel(loadedLevel, 1, 1, &value));
    EXPECT_EQ(value, 0x1234u);
    loadedLevel->Release();
    for (IDirect3DTexture2* face : faces)
        face->Release();
    EXPECT_GT(platform::TextureMemoryUsed(), 0u);

    ASSERT_EQ(mDevice->EndScene(), DD_OK);
    // Reading a pixel, releasing an interface and asking for the memory used are not in the list,
    // so an extra recorded call from one of them would fail here.
    EXPECT_EQ(platform::RecordedCallNames(),
              (std::vector<std::string>{"Texture::Load", "Surface::GetAttachedSurface", "Device::EndScene"}));
    // Puts the scene back into the open state in which SetUp left it.
    ASSERT_EQ(mDevice->BeginScene(), DD_OK);
}

TEST_F(Direct3DTest, LinesAndWireframeDrawOnTheGrid)
{
    // Coordinates ending in .5 are pixel centres, so the line runs along row 10 from column 2
    // towards column 40.
    ASSERT_EQ(
        DrawScreen({Screen(2.5f, 10.5f, 0.5f, 0xFFFF0000), Screen(40.5f, 10.5f, 0.5f, 0xFFFF0000)}, D3DPT_LINELIST),
        DD_OK);
    EXPECT_EQ(Pixel(2, 10), kRed);
    EXPECT_EQ(Pixel(39, 10), kRed);
    EXPECT_EQ(Pixel(40, 10), kBlue) << "the last pixel is left out";
    State(D3DRENDERSTATE_FILLMODE, D3DFILL_WIREFRAME);
    ASSERT_EQ(DrawScreen(Quad(20.5f, 20.5f, 50.5f, 50.5f, 0.5f, 0xFF00FF00)), DD_OK);
    // Row 20 holds the quad's top edge. The edge shared by the strip's two triangles runs where
    // the centres sum to 71; pixel (35, 30) sums to 66, so it is off that diagonal as well.
    EXPECT_EQ(Pixel(30, 20), kGreen);
    EXPECT_EQ(Pixel(35, 30), kBlue) << "inside stays empty";
    // One line was drawn as a primitive. The wireframe edges must not be counted.
    EXPECT_EQ(platform::GetDeviceCounters().lines, 1);
}

// ---- the pixels of every state the device takes, pinned ----

using devicescene::Numbers;

// FNV-1a over the rows of a locked 16-bit surface.
void HashSurface(IDirectDrawSurface* surface, uint64_t& hash)
{
    // The running hash comes in by reference, so several surfaces can be chained into one value;
    // the function itself has to return void for ASSERT to compile in it.
    DDSURFACEDESC desc;
    ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    for (DWORD y = 0; y < desc.dwHeight; ++y) {
        // Steps by the pitch in signed arithmetic, because a row may be longer in memory than its
        // pixels and the pitch has a signed type.
        const auto* row = static_cast<const uint8_t*>(desc.lpSurface) + std::ptrdiff_t(y) * desc.lPitch;
        // Two bytes a pixel, so this suits 16-bit surfaces. Padding after the row stays out of the
        // hash, as its content means nothing.
        for (DWORD i = 0; i < desc.dwWidth * 2; ++i) {
            hash ^= row[i];
            hash *= 0x100000001B3ull;
        }
    }
    ASSERT_EQ(surface->Unlock(nullptr), DD_OK);
}

// The device's render and light states, set in every combination a group names, under random
// triangles, strips, fans, lines and points; the target and depth pixels are pinned by a checksum
// taken before the pixel pipeline was specialised per state set.
class DeviceStatesTest : public Direct3DTest {
protected:
    // Texture values of an axis: indices into mTextures (0 is none).
    static constexpr DWORD kTextureAxis = 0xFFFF;
    // One state together with the values to try. light chooses between SetLightState and
    // SetRenderState; for a texture axis the values are places in mTextures, since real handles
    // are not known when the tables are written.
    struct Axis {
        bool light;
        DWORD state;
        std::vector<DWORD> values;
    };

    void SetUp() override
    {
        // The base must come first: the textures are made with its draw object and get their
        // handles from its device.
        Direct3DTest::SetUp();
        // A fixed seed keeps the texels the same from run to run. The pinned checksums depend on
        // it and on the order in which the textures are made.
        Numbers numbers(99);
        mTextures.push_back(0);
        for (IDirectDrawSurface* texture : devicescene::CreateTextureSet(mDraw, numbers)) {
            ASSERT_NE(texture, nullptr);
            // Hands the surface to mExtra and also binds it, which is why the last statement here
            // unbinds the texture again.
            Bind(texture);
            mTextures.push_back(devicescene::TextureHandle(texture, mDevice));
        }
        State(D3DRENDERSTATE_TEXTUREHANDLE, 0);
    }

    void Set(const Axis& axis, DWORD value)
    {
        if (axis.light)
            ASSERT_EQ(mDevice->SetLightState(D3DLIGHTSTATETYPE(axis.state), value), DD_OK);
        else if (axis.state == kTextureAxis)
            State(D3DRENDERSTATE_TEXTUREHANDLE, mTextures.at(value));
        else
            State(D3DRENDERSTATETYPE(axis.state), value);
    }

    // Every combination of the axes over the base states, the target cleared once; the checksum of
    // the target and its depth after each combination's primitives.
    uint64_t Checksum(uint32_t seed, const std::vector<Axis>& base, const std::vector<Axis>& axes)
    {
        // One generator runs through all the combinations, so each one draws different primitives
        // and the order of axes and values is part of the pinned result.
        Numbers numbers(seed);
        Clear();
        uint64_t hash = 0xCBF29CE484222325ull;
        size_t combinations = 1;
        for (const Axis& axis : axes)
            combinations *= axis.values.size();
        for (size_t c = 0; c < combinations; ++c) {
            for (const Axis& axis : base)
                Set(axis, axis.values.front());
            // Reads c as a number whose digits are the axes, the first changing fastest. In the
            // depth group, with sizes 2, 2, 8 and 2, c = 5 picks entries 1, 0, 1 and 0: depth test
            // on, writes off, function 2, no texture.
            size_t rest = c;
            for (const Axis& axis : axes) {
                Set(axis, axis.values[rest % axis.values.size()]);
                rest /= axis.values.size();
            }
            devicescene::DrawRandom(mDevice, numbers, 3);
            HashSurface(mTarget, hash);
            // The depths are hashed too, since a wrong depth write may leave the colours of this
            // combination untouched.
            HashSurface(mDepth, hash);
        }
        return hash;
    }

    // Handles by texture number, with 0 for none. The surfaces behind them are owned through
    // mExtra.
    std::vector<DWORD> mTextures;
};

std::string Hex(uint64_t value)
{
    char text[24];
    // The cast fits the argument to the format, as uint64_t may be a different type of the same
    // size. Text is longest at 18 characters, which 24 bytes hold with the end mark.
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(value));
    return text;
}

// The factors used for both source and destination, tried in every pairing by the blend group: 13
// * 13 pairs, times two textures and two map blends, is 676 combinations.
constexpr DWORD kAllBlends[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

TEST_F(DeviceStatesTest, EveryStateSetDrawsThePixelsItDrewBeforeTheSpecialisedPipeline)
{
    using A = Axis;
    const A zOn{false, D3DRENDERSTATE_ZENABLE, {TRUE}};
    const A noCull{false, D3DRENDERSTATE_CULLMODE, {D3DCULL_NONE}};
    const A modulate{false, D3DRENDERSTATE_TEXTUREMAPBLEND, {D3DTBLEND_MODULATE}};
    const A anyTexture{false, kTextureAxis, {0, 1, 2, 3, 4, 5}};
    const std::vector<DWORD> blends(std::begin(kAllBlends), std::end(kAllBlends));
    // A checksum belongs to its seed, base and axes together. Adding, removing or reordering
    // values changes the random primitives that go with the states, and so the expected number.
    const struct {
        const char* name;
        uint32_t seed;
        std::vector<Axis> base;
        std::vector<Axis> axes;
        uint64_t expected;
    } groups[] = {
        {"depth tests and writes",
         1,
         {noCull},
         {{false, D3DRENDERSTATE_ZENABLE, {FALSE, TRUE}},
          {false, D3DRENDERSTATE_ZWRITEENABLE, {FALSE, TRUE}},
          {false, D3DRENDERSTATE_ZFUNC, {1, 2, 3, 4, 5, 6, 7, 8}},
          {false, kTextureAxis, {0, 1}}},
         0xB26DB1482D8B8321ull},
        {"shading, culling and fill",
         2,
         {zOn},
         {{false, D3DRENDERSTATE_SHADEMODE, {D3DSHADE_FLAT, D3DSHADE_GOURAUD, D3DSHADE_PHONG}},
          {false, D3DRENDERSTATE_CULLMODE, {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW}},
          {false, D3DRENDERSTATE_FILLMODE, {D3DFILL_POINT, D3DFILL_WIREFRAME, D3DFILL_SOLID}},
          {false, D3DRENDERSTATE_SPECULARENABLE, {FALSE, TRUE}},
          {false, kTextureAxis, {0, 1}}},
         0x23702B49D90D8A35ull},
        {"texture formats, map blends, perspective and keys",
         3,
         {zOn, noCull},
         {anyTexture,
          {false, D3DRENDERSTATE_TEXTUREMAPBLEND, {1, 2, 3, 4, 5, 6, 7, 8}},
          {false, D3DRENDERSTATE_TEXTUREPERSPECTIVE, {FALSE, TRUE}},
          {false, D3DRENDERSTATE_COLORKEYENABLE, {FALSE, TRUE}}},
         0x70E06BCF61F22208ull},
        {"blend factors",
         4,
         {zOn, noCull, {false, D3DRENDERSTATE_ALPHABLENDENABLE, {TRUE}}},
         {{false, D3DRENDERSTATE_SRCBLEND, blends},
          {false, D3DRENDERSTATE_DESTBLEND, blends},
          {false, kTextureAxis, {0, 3}},
          {false, D3DRENDERSTATE_TEXTUREMAPBLEND, {D3DTBLEND_MODULATE, D3DTBLEND_MODULATEALPHA}}},
         0x35EA2217EE72F8E5ull},
        {"textured modulate with and without blending, keys and fog",
         5,
         {zOn, noCull, modulate},
         {anyTexture,
          {false, D3DRENDERSTATE_ALPHABLENDENABLE, {FALSE, TRUE}},
          {false, D3DRENDERSTATE_SRCBLEND, {D3DBLEND_SRCALPHA, D3DBLEND_ONE}},
          {false, D3DRENDERSTATE_DESTBLEND, {D3DBLEND_INVSRCALPHA, D3DBLEND_ONE, D3DBLEND_ZERO}},
          {false, D3DRENDERSTATE_COLORKEYENABLE, {FALSE, TRUE}},
          {false, D3DRENDERSTATE_FOGENABLE, {FALSE, TRUE}},
          {false, D3DRENDERSTATE_ZWRITEENABLE, {TRUE, FALSE}}},
         0x30125C649FE5EA69ull},
        {"fog",
         6,
         {zOn, noCull, {false, D3DRENDERSTATE_FOGCOLOR, {0x00406080}}},
         {{false, D3DRENDERSTATE_FOGENABLE, {FALSE, TRUE}},
          {true, D3DLIGHTSTATE_FOGMODE, {D3DFOG_NONE, D3DFOG_EXP, D3DFOG_EXP2, D3DFOG_LINEAR}},
          {true, D3DLIGHTSTATE_FOGSTART, {FloatStateValue(1.0f), FloatStateValue(4.0f)}},
          {true, D3DLIGHTSTATE_FOGEND, {FloatStateValue(9.0f), FloatStateValue(2.0f)}},
          {true, D3DLIGHTSTATE_FOGDENSITY, {FloatStateValue(0.2f)}},
          {false, D3DRENDERSTATE_SPECULARENABLE, {FALSE, TRUE}},
          {false, kTextureAxis, {0, 1, 4}}},
         0xD7CC454DC54729C6ull},
        {"states the device takes and ignores",
         7,
         {zOn, noCull},
         {{false, D3DRENDERSTATE_TEXTUREMAG, {1, 2, 6}},
          {false, D3DRENDERSTATE_DITHERENABLE, {FALSE, TRUE}},
          {false, D3DRENDERSTATE_ANTIALIAS, {0, 1, 2}},
          {false, D3DRENDERSTATE_WRAPU, {FALSE, TRUE}},
          {false, D3DRENDERSTATE_STIPPLEENABLE, {FALSE, TRUE}},
          {false, kTextureAxis, {0, 2}}},
         0x48846649A1039B59ull},
    };
    // Order counts here as well: the groups share one device, and a state that a group does not
    // name keeps its last value. Fog, for example, runs with depth writes off because the group
    // before it ended that way. Moving a group or running it alone can change its checksum.
    for (const auto& group : groups) {
        const uint64_t actual = Checksum(group.seed, group.base, group.axes);
        EXPECT_EQ(Hex(actual), Hex(group.expected)) << group.name;
    }
}

// Random states of every value the device takes, on a 5/6/5 and a 5/5/5 target, in a viewport of
// the whole target and in one inside it.
TEST_F(DeviceStatesTest, RandomStateSetsDrawThePixelsTheyDrewBefore)
{
    const std::vector<DWORD> blends(std::begin(kAllBlends), std::end(kAllBlends));
    // Repeated values are weights. Depth function 4 fills three of ten places, and fill mode 3
    // four of six, so that more rounds draw something visible while the rare values still occur.
    const std::vector<Axis> states = {
        {false, D3DRENDERSTATE_ZENABLE, {FALSE, TRUE, TRUE}},
        {false, D3DRENDERSTATE_ZWRITEENABLE, {FALSE, TRUE, TRUE}},
        {false, D3DRENDERSTATE_ZFUNC, {1, 2, 3, 4, 4, 4, 5, 6, 7, 8}},
        {false, D3DRENDERSTATE_SHADEMODE, {1, 2, 2, 3}},
        {false, D3DRENDERSTATE_FILLMODE, {1, 2, 3, 3, 3, 3}},
        {false, D3DRENDERSTATE_CULLMODE, {1, 1, 2, 3}},
        {false, D3DRENDERSTATE_TEXTUREPERSPECTIVE, {FALSE, TRUE}},
        {false, D3DRENDERSTATE_TEXTUREMAPBLEND, {1, 2, 2, 2, 3, 4, 5, 6, 7, 8}},
        {false, D3DRENDERSTATE_ALPHABLENDENABLE, {FALSE, TRUE}},
        {false, D3DRENDERSTATE_SRCBLEND, blends},
        {false, D3DRENDERSTATE_DESTBLEND, blends},
        {false, D3DRENDERSTATE_COLORKEYENABLE, {FALSE, TRUE}},
        {false, D3DRENDERSTATE_FOGENABLE, {FALSE, TRUE}},
        {false, D3DRENDERSTATE_FOGCOLOR, {0x00FFFFFF, 0x00102030, 0xFF808080}},
        {false, D3DRENDERSTATE_SPECULARENABLE, {FALSE, TRUE}},
        {true, D3DLIGHTSTATE_FOGMODE, {0, 1, 2, 3}},
        {true, D3DLIGHTSTATE_FOGSTART, {FloatStateValue(0.5f), FloatStateValue(3.0f)}},
        {true, D3DLIGHTSTATE_FOGEND, {FloatStateValue(8.0f), FloatStateValue(0.5f)}},
        {true, D3DLIGHTSTATE_FOGDENSITY, {FloatStateValue(0.1f), FloatStateValue(0.7f)}},
        {false, kTextureAxis, {0, 0, 1, 2, 3, 4, 5}},
    };
    // Captures by reference, so that the second run uses the device and viewport which have
    // replaced the first ones by then.
    const auto run = [&](uint32_t seed, IDirectDrawSurface* target, IDirectDrawSurface* depth) {
        Numbers numbers(seed);
        uint64_t hash = 0xCBF29CE484222325ull;
        for (int round = 0; round < 200; ++round) {
            // Rounds 0 and 100 use the whole target; rounds 50 and 150 use columns 5 to 54 and
            // rows 9 to 49.
            if (round % 50 == 0) {
                D3DVIEWPORT2 data;
                data.dwX = round % 100 == 0 ? 0 : 5;
                data.dwY = round % 100 == 0 ? 0 : 9;
                data.dwWidth = round % 100 == 0 ? kSize : 50;
                data.dwHeight = round % 100 == 0 ? kSize : 41;
                EXPECT_EQ(mViewport->SetViewport2(&data), DD_OK);
                // Clears inside the new viewport only. Around the smaller one the earlier pixels
                // remain, so drawing that strays over its edge changes the checksum.
                Clear();
            }
            // States that are not picked keep their value from earlier rounds, so combinations
            // build up over the run. The numbers are drawn in the order of the table, which makes
            // that order part of the result.
            for (const Axis& axis : states)
                if (numbers.OneIn(3))
                    Set(axis, axis.values[numbers.Next() % axis.values.size()]);
            devicescene::DrawRandom(mDevice, numbers, 2);
            // Hashes after rounds 9, 19 and so on to 199, twenty times in a run. A difference that
            // is painted over between two of these can go unseen.
            if (round % 10 == 9) {
                HashSurface(target, hash);
                HashSurface(depth, hash);
            }
        }
        return hash;
    };
    EXPECT_EQ(Hex(run(11, mTarget, mDepth)), Hex(0x82D5A1ACB7F4647Bull)) << "5/6/5";

    // The same on a 5/5/5 target: a device of its own.
    ASSERT_EQ(mDevice->EndScene(), DD_OK);
    mViewport->Release();
    mDevice->Release();
    devicescene::Rig rig;
    rig.target =
        CreatePlain(kSize, kSize, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY, devicescene::k555);
    IDirectDrawSurface* target = rig.target;
    // Owned by the fixture from here on; the 5/6/5 target stays in mTarget and is released there.
    mExtra.push_back(target);
    // The one depth buffer serves both targets, so it has to be detached from the first before it
    // is attached to the second.
    mTarget->DeleteAttachedSurface(0, mDepth);
    ASSERT_EQ(target->AddAttachedSurface(mDepth), DD_OK);
    devicescene::AttachDevice(m3D, rig, devicescene::RigShape{});
    // State, Set and Clear work through these members, so they must point at the new device and
    // viewport before the second run.
    mDevice = rig.device;
    mViewport = rig.viewport;
    // The texture handles in mTextures were obtained from the first device, so this run also needs
    // them to be accepted by the second.
    EXPECT_EQ(Hex(run(12, target, mDepth)), Hex(0x24B388D50042DC6Cull)) << "5/5/5";
}

} // namespace
