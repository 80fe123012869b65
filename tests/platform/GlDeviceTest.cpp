// The OpenGL device against the emulated one: the same draws under the same states on two targets,
// compared pixel by pixel. Skipped where no OpenGL context can be made.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/platform/DeviceScene.h"
#include "platform/Direct3D.h"
#include "platform/GlContext.h"
#include "platform/GlDevice.h"
#include "platform/Window.h"

namespace {

constexpr int kPictureSize = 64;

using devicescene::Identity;
using devicescene::Numbers;

// This test's seeds, spread over the generator's state, and its ranges in ten thousand steps.
Numbers Seeded(uint32_t seed)
{
    return Numbers(seed * 2654435761u + 1u, 10000);
}

// Within the depth range and in front of the eye, with little specular light: what both devices
// draw alike. Lines and points are asked for apart.
devicescene::PrimitiveMix Mix(bool lines)
{
    devicescene::PrimitiveMix mix;
    mix.types = {D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN};
    if (lines)
        mix.types.insert(mix.types.end(), {D3DPT_LINELIST, D3DPT_LINESTRIP, D3DPT_POINTLIST});
    mix.centreLow = 0.0f;
    mix.centreHigh = 64.0f;
    mix.reachLow = 10.0f;
    mix.depthLow = 0.05f;
    mix.depthHigh = 0.95f;
    mix.infiniteOneIn = 0;
    mix.rhwLow = 0.2f;
    mix.specularMask = 0xFF3F3F3F;
    mix.eyeLow = 1.5f;
    mix.indexedOneIn = 0;
    mix.litColours = false;
    return mix;
}

struct StateValue {
    bool light;
    DWORD state;
    DWORD value;
};

// What a case sets before its draws; textures are named by index (0: none).
struct Case {
    const char* name;
    std::vector<StateValue> states;
    int texture;
    bool lines; // lines and points besides triangles
};

constexpr DWORD kTexture = 0xFFFF;

struct Difference {
    int pixels = 0;  // pixels off by more than a step of a channel
    int largest = 0; // in steps of the target's channels
};

// A target and its device, with its handles of the textures (0: none) by the index a case names.
struct Side : devicescene::Rig {
    std::vector<DWORD> textures{0};
};

class GlDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetDisplayDevice();
        platform::SetHardwareDevice(platform::HardwareDevice::OpenGl);
        if (!platform::HardwareDeviceIsOpenGl())
            GTEST_SKIP() << "no OpenGL context: " << platform::gl::Problem();
        ASSERT_EQ(DirectDrawCreate(nullptr, &mDirectDraw, nullptr), DD_OK);
        ASSERT_EQ(mDirectDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&mDraw)), DD_OK);
        ASSERT_EQ(mDirectDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&m3D)), DD_OK);
    }

    void TearDown() override
    {
        for (Side* side : {&mEmulated, &mGl})
            side->Release();
        for (IDirectDrawSurface* surface : mTextures)
            surface->Release();
        if (m3D != nullptr)
            m3D->Release();
        if (mDraw != nullptr)
            mDraw->Release();
        if (mDirectDraw != nullptr)
            mDirectDraw->Release();
        EXPECT_EQ(platform::LiveDisplayObjects(), 0);
        platform::SetHardwareDevice(platform::HardwareDevice::Automatic);
    }

    // A target of the given size (the view's viewport covers its upper left corner).
    void MakeRig(Side& side, bool gl, bool format555, int width = kPictureSize, int height = kPictureSize,
                 int viewWidth = kPictureSize, int viewHeight = kPictureSize)
    {
        devicescene::RigShape shape;
        shape.hardware = gl;
        shape.memory = DDSCAPS_VIDEOMEMORY;
        shape.format = format555 ? devicescene::k555 : devicescene::k565;
        shape.width = width;
        shape.height = height;
        shape.viewWidth = viewWidth;
        shape.viewHeight = viewHeight;
        shape.background = D3DCOLORVALUE{0.1f, 0.2f, 0.6f, 1.0f};
        devicescene::MakeRig(mDraw, m3D, side, shape);
    }

    // The textures both devices sample, of every format the renderer uses.
    void MakeTextures()
    {
        Numbers numbers = Seeded(7);
        for (IDirectDrawSurface* texture : devicescene::CreateTextureSet(mDraw, numbers)) {
            ASSERT_NE(texture, nullptr);
            mTextures.push_back(texture);
            Handles(texture);
        }
    }

    void Handles(IDirectDrawSurface* texture)
    {
        for (Side* side : {&mEmulated, &mGl})
            side->textures.push_back(devicescene::TextureHandle(texture, side->device));
    }

    void Apply(Side& rig, const StateValue& s)
    {
        if (s.light)
            ASSERT_EQ(rig.device->SetLightState(D3DLIGHTSTATETYPE(s.state), s.value), DD_OK);
        else if (s.state == kTexture)
            ASSERT_EQ(rig.device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, rig.textures.at(s.value)), DD_OK);
        else
            ASSERT_EQ(rig.device->SetRenderState(D3DRENDERSTATETYPE(s.state), s.value), DD_OK);
    }

    // Triangles, strips and fans of both vertex kinds near the target and partly off it; lines and
    // points too when asked.
    static void Draw(IDirect3DDevice2* device, uint32_t seed, bool lines)
    {
        Numbers numbers = Seeded(seed);
        devicescene::DrawRandom(device, numbers, 8, Mix(lines));
    }

    static Difference Compare(IDirectDrawSurface* a, IDirectDrawSurface* b, bool format555)
    {
        Difference d;
        DDSURFACEDESC da, db;
        EXPECT_EQ(a->Lock(nullptr, &da, DDLOCK_WAIT, nullptr), DD_OK);
        EXPECT_EQ(b->Lock(nullptr, &db, DDLOCK_WAIT, nullptr), DD_OK);
        for (int y = 0; y < kPictureSize; ++y)
            for (int x = 0; x < kPictureSize; ++x) {
                uint16_t pa, pb;
                std::memcpy(&pa, static_cast<uint8_t*>(da.lpSurface) + y * da.lPitch + x * 2, 2);
                std::memcpy(&pb, static_cast<uint8_t*>(db.lpSurface) + y * db.lPitch + x * 2, 2);
                const int shifts[3] = {format555 ? 10 : 11, 5, 0};
                const int masks[3] = {31, format555 ? 31 : 63, 31};
                int worst = 0;
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(((pa >> shifts[c]) & masks[c]) - ((pb >> shifts[c]) & masks[c])));
                d.largest = std::max(d.largest, worst);
                if (worst > 1)
                    ++d.pixels;
            }
        a->Unlock(nullptr);
        b->Unlock(nullptr);
        return d;
    }

    // Each case on both devices from a cleared target; the differences per case. What is done
    // meanwhile is done once the devices and the textures are made, before the first draw.
    std::vector<Difference> Run(const std::vector<Case>& cases, bool format555,
                                const std::function<void()>& meanwhile = {})
    {
        MakeRig(mEmulated, false, format555);
        MakeRig(mGl, true, format555);
        MakeTextures();
        if (meanwhile)
            meanwhile();
        std::vector<Difference> differences;
        uint32_t seed = 1;
        for (const Case& c : cases) {
            for (Side* rig : {&mEmulated, &mGl}) {
                D3DRECT rect{0, 0, kPictureSize, kPictureSize};
                EXPECT_EQ(rig->viewport->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), DD_OK);
                const StateValue defaults[] = {{false, D3DRENDERSTATE_ZENABLE, TRUE},
                                               {false, D3DRENDERSTATE_CULLMODE, D3DCULL_NONE},
                                               {false, kTexture, DWORD(c.texture)}};
                for (const StateValue& s : defaults)
                    Apply(*rig, s);
                for (const StateValue& s : c.states)
                    Apply(*rig, s);
                Draw(rig->device, seed, c.lines);
                for (const StateValue& s : c.states)
                    if (s.state != kTexture)
                        Apply(*rig, Reset(s));
            }
            differences.push_back(Compare(mEmulated.target, mGl.target, format555));
            ++seed;
        }
        return differences;
    }

    // The device's default of a state, to undo a case.
    static StateValue Reset(const StateValue& s)
    {
        if (s.light) {
            switch (s.state) {
            case D3DLIGHTSTATE_FOGMODE: return {true, s.state, D3DFOG_NONE};
            case D3DLIGHTSTATE_FOGEND:
            case D3DLIGHTSTATE_FOGDENSITY: return {true, s.state, FloatStateValue(1.0f)};
            default: return {true, s.state, 0};
            }
        }
        switch (s.state) {
        case D3DRENDERSTATE_TEXTUREPERSPECTIVE:
        case D3DRENDERSTATE_ZWRITEENABLE: return {false, s.state, TRUE};
        case D3DRENDERSTATE_ZFUNC: return {false, s.state, D3DCMP_LESSEQUAL};
        case D3DRENDERSTATE_FILLMODE: return {false, s.state, D3DFILL_SOLID};
        case D3DRENDERSTATE_SHADEMODE: return {false, s.state, D3DSHADE_GOURAUD};
        case D3DRENDERSTATE_TEXTUREMAG:
        case D3DRENDERSTATE_TEXTUREMIN: return {false, s.state, D3DFILTER_NEAREST};
        case D3DRENDERSTATE_SRCBLEND: return {false, s.state, D3DBLEND_ONE};
        case D3DRENDERSTATE_DESTBLEND: return {false, s.state, D3DBLEND_ZERO};
        case D3DRENDERSTATE_TEXTUREMAPBLEND: return {false, s.state, D3DTBLEND_MODULATE};
        case D3DRENDERSTATE_CULLMODE: return {false, s.state, D3DCULL_NONE};
        default: return {false, s.state, 0};
        }
    }

    IDirectDraw* mDirectDraw = nullptr;
    IDirectDraw2* mDraw = nullptr;
    IDirect3D2* m3D = nullptr;
    Side mEmulated;
    Side mGl;
    std::vector<IDirectDrawSurface*> mTextures;
};

using S = StateValue;

// The cases the Renderer's states make, each drawn the same on both devices. Pixels on the edges of
// triangles may fall to either side of the line on the card: a few per case are let through.
const std::vector<Case>& SameCases()
{
    static const std::vector<Case> cases = {
        {"gouraud, no texture", {}, 0, false},
        {"flat shading", {{false, D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT}}, 0, false},
        {"depth: less, no writes",
         {{false, D3DRENDERSTATE_ZFUNC, D3DCMP_LESS}, {false, D3DRENDERSTATE_ZWRITEENABLE, FALSE}},
         0,
         false},
        {"depth: greater", {{false, D3DRENDERSTATE_ZFUNC, D3DCMP_GREATER}}, 0, false},
        {"culling counter-clockwise", {{false, D3DRENDERSTATE_CULLMODE, D3DCULL_CCW}}, 0, false},
        {"culling clockwise", {{false, D3DRENDERSTATE_CULLMODE, D3DCULL_CW}}, 1, false},
        {"5/6/5 texture, modulate, keyed", {{false, D3DRENDERSTATE_COLORKEYENABLE, TRUE}}, 1, false},
        {"5/6/5 texture, affine", {{false, D3DRENDERSTATE_TEXTUREPERSPECTIVE, FALSE}}, 1, false},
        {"1/5/5/5 texture, modulate alpha, blended",
         {{false, D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATEALPHA},
          {false, D3DRENDERSTATE_ALPHABLENDENABLE, TRUE},
          {false, D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA},
          {false, D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA}},
         2,
         false},
        {"4/4/4/4 texture, decal alpha", {{false, D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_DECALALPHA}}, 3, false},
        {"palette texture, decal, keyed",
         {{false, D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_DECAL}, {false, D3DRENDERSTATE_COLORKEYENABLE, TRUE}},
         4,
         false},
        {"odd-sized texture, copy", {{false, D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_COPY}}, 5, false},
        {"additive blending",
         {{false, D3DRENDERSTATE_ALPHABLENDENABLE, TRUE},
          {false, D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},
          {false, D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE}},
         0,
         false},
        {"specular", {{false, D3DRENDERSTATE_SPECULARENABLE, TRUE}}, 1, false},
        {"linear fog",
         {{false, D3DRENDERSTATE_FOGENABLE, TRUE},
          {false, D3DRENDERSTATE_FOGCOLOR, 0x00406080},
          {true, D3DLIGHTSTATE_FOGMODE, D3DFOG_LINEAR},
          {true, D3DLIGHTSTATE_FOGSTART, FloatStateValue(2.0f)},
          {true, D3DLIGHTSTATE_FOGEND, FloatStateValue(10.0f)}},
         1,
         false},
        {"exponential fog",
         {{false, D3DRENDERSTATE_FOGENABLE, TRUE},
          {false, D3DRENDERSTATE_FOGCOLOR, 0x00C0C0C0},
          {true, D3DLIGHTSTATE_FOGMODE, D3DFOG_EXP2},
          {true, D3DLIGHTSTATE_FOGDENSITY, FloatStateValue(0.15f)}},
         0,
         false},
    };
    return cases;
}

void ExpectSame(const std::vector<Difference>& differences, const char* target)
{
    const std::vector<Case>& cases = SameCases();
    ASSERT_EQ(differences.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_LE(differences[i].pixels, kPictureSize * kPictureSize / 50)
            << cases[i].name << " on " << target << ", largest step " << differences[i].largest;
}

TEST_F(GlDeviceTest, TheRendererCasesDrawTheSamePixelsOnBothDevices)
{
    ExpectSame(Run(SameCases(), false), "5/6/5");
}

TEST_F(GlDeviceTest, TheRendererCasesDrawTheSamePixelsOnAFiveFiveFiveTarget)
{
    ExpectSame(Run(SameCases(), true), "5/5/5");
}

// What another user of a GL context leaves in it for uploads and read-backs: a row length and
// skipped rows and pixels (as SDL's renderer leaves its own after it sends a window's picture up),
// a wide alignment, swapped bytes and buffers bound for both. Undone with the defaults.
void LeavePixelStore(bool leave)
{
    static GLuint buffer = 0;
    if (leave && buffer == 0) {
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STREAM_DRAW);
    } else if (!leave && buffer != 0) {
        glDeleteBuffers(1, &buffer);
        buffer = 0;
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    for (const auto& [unpack, pack, left, otherwise] : {std::tuple{GL_UNPACK_ROW_LENGTH, GL_PACK_ROW_LENGTH, 1024, 0},
                                                        {GL_UNPACK_SKIP_ROWS, GL_PACK_SKIP_ROWS, 3, 0},
                                                        {GL_UNPACK_SKIP_PIXELS, GL_PACK_SKIP_PIXELS, 5, 0},
                                                        {GL_UNPACK_ALIGNMENT, GL_PACK_ALIGNMENT, 8, 4},
                                                        {GL_UNPACK_SWAP_BYTES, GL_PACK_SWAP_BYTES, 1, 0}}) {
        glPixelStorei(GLenum(unpack), leave ? left : otherwise);
        glPixelStorei(GLenum(pack), leave ? left : otherwise);
    }
}

// Every upload and read-back of the device reads and writes the game's memory as the game lays it
// out, whatever its context held.
TEST_F(GlDeviceTest, UploadsAndReadBacksSetTheirOwnPixelStore)
{
    platform::GlDevice::ResetCounters();
    ExpectSame(Run(SameCases(), false, [] { LeavePixelStore(true); }), "5/6/5 after another's pixel store");
    EXPECT_GT(platform::GlDevice::CardDraws(), 0) << "drawn on the card";
    LeavePixelStore(false);
}

// Where SDL shows a window through a renderer of its own it leaves its context current on the
// thread, holding its pixel store: the device draws in its own context all the same, and leaves
// SDL's as SDL left it. In a process of its own, for SDL's display stays started.
TEST_F(GlDeviceTest, TheDeviceDrawsInItsOwnContextWhereSdlLeftItsOwnCurrent)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto drawBesideSdl = [this] {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        SDL_Window* window = nullptr;
        SDL_GLContext context = nullptr;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            window = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window != nullptr)
            context = SDL_GL_CreateContext(window);
        if (context == nullptr) {
            std::fprintf(stderr, "no GL context of SDL's: %s\n", SDL_GetError());
            std::_Exit(2);
        }
        platform::GlDevice::ResetCounters();
        const std::vector<Difference> differences = Run(SameCases(), false, [window, context] {
            SDL_GL_MakeCurrent(window, context);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 1024);
        });
        int failed = 0;
        for (size_t i = 0; i < differences.size(); ++i)
            if (differences[i].pixels > kPictureSize * kPictureSize / 50) {
                std::fprintf(stderr, "%s: %d pixels differ\n", SameCases()[i].name, differences[i].pixels);
                failed = 1;
            }
        if (platform::GlDevice::CardDraws() == 0) {
            std::fprintf(stderr, "nothing was drawn on the card\n");
            failed = 1;
        }
        GLint rowLength = 0;
        if (SDL_GL_MakeCurrent(window, context) == 0)
            glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
        if (rowLength != 1024) {
            std::fprintf(stderr, "SDL's context holds a row length of %d, not its own\n", int(rowLength));
            failed = 1;
        }
        std::fflush(stderr);
        std::_Exit(failed);
    };
    EXPECT_EXIT(drawBesideSdl(), testing::ExitedWithCode(0), "");
}

// Ground quads that reach behind the eye (the battle's near ground): drawn, and in their colours,
// as the emulated device clips them.
TEST_F(GlDeviceTest, PolygonsReachingBehindTheEyeAreClippedAsOnTheEmulatedDevice)
{
    MakeRig(mEmulated, false, false);
    MakeRig(mGl, true, false);
    for (Side* rig : {&mEmulated, &mGl}) {
        D3DRECT rect{0, 0, kPictureSize, kPictureSize};
        ASSERT_EQ(rig->viewport->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), DD_OK);
        ASSERT_EQ(rig->device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
        D3DLVERTEX quad[4];
        const float corners[4][3] = {{-2, -1, 5}, {2, -1, 5}, {2, -1, -5}, {-2, -1, -5}};
        const D3DCOLOR colors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
        for (int i = 0; i < 4; ++i) {
            quad[i].x = corners[i][0], quad[i].y = corners[i][1], quad[i].z = corners[i][2];
            quad[i].color = colors[i];
        }
        ASSERT_EQ(rig->device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_LVERTEX, quad, 4, 0), DD_OK);
    }
    DWORD background = 0, emulated = 0, card = 0;
    ASSERT_TRUE(platform::ReadPixel(mEmulated.target, 32, 2, &background));
    ASSERT_TRUE(platform::ReadPixel(mEmulated.target, 32, 60, &emulated));
    ASSERT_TRUE(platform::ReadPixel(mGl.target, 32, 60, &card));
    EXPECT_NE(emulated, background) << "the quad is drawn at the bottom";
    const Difference d = Compare(mEmulated.target, mGl.target, false);
    // Shaded through w on the card, linearly on the screen in the emulated device: a few steps.
    EXPECT_LE(d.largest, 12) << "emulated " << emulated << ", card " << card;
}

// The battle's nearest ground as the game's window view draws it: blended cells (their alpha opaque)
// whose near corners lie far to the left of and below the view. The card clips them at the view's
// edges; the colours and alpha it makes at the new corners must be those of the cells, or the
// ground turns see-through in a strip at the bottom of the view.
TEST_F(GlDeviceTest, CellsReachingFarOutsideTheViewKeepTheirColoursAtItsEdges)
{
    constexpr int kViewWidth = 480, kViewHeight = 360;
    MakeRig(mEmulated, false, false, 640, 480, kViewWidth, kViewHeight);
    MakeRig(mGl, true, false, 640, 480, kViewWidth, kViewHeight);
    // The walk's camera: 20 degrees down from 40 units above the ground, a 4:3 view.
    D3DMATRIX view = Identity(), projection = Identity();
    const float viewRows[4][4] = {{1.74845653e-07f, 0.342020243f, 0.939692557f, 0},
                                  {-1, 5.98007546e-08f, 1.64301156e-07f, 0},
                                  {3.55271368e-15f, 0.939692616f, -0.342020243f, 0},
                                  {3035.99951f, -929.379822f, -2348.78271f, 1}};
    std::memcpy(view.m, viewRows, sizeof viewRows);
    projection.m[1][1] = 1.33333337f;
    projection.m[2][2] = 0.577928245f;
    projection.m[2][3] = 0.577350318f;
    projection.m[3][2] = -0.577928245f;
    projection.m[3][3] = 0.0f;
    for (Side* rig : {&mEmulated, &mGl}) {
        D3DRECT rect{0, 0, kViewWidth, kViewHeight};
        ASSERT_EQ(rig->viewport->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), DD_OK);
        ASSERT_EQ(rig->device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view), DD_OK);
        ASSERT_EQ(rig->device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection), DD_OK);
        const StateValue states[] = {{false, D3DRENDERSTATE_CULLMODE, D3DCULL_CCW},
                                     {false, D3DRENDERSTATE_ALPHABLENDENABLE, TRUE},
                                     {false, D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA},
                                     {false, D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA}};
        for (const StateValue& state : states)
            Apply(*rig, state);
        // Two cells of the frame's nearest row, fans of four as the terrain draws them.
        for (const float left : {2528.0f, 2560.0f}) {
            const float corners[4][2] = {{left, 3072}, {left + 32, 3072}, {left + 32, 3040}, {left, 3040}};
            D3DLVERTEX fan[4];
            for (int i = 0; i < 4; ++i) {
                fan[i].x = corners[i][0], fan[i].y = corners[i][1], fan[i].z = 40.0f;
                fan[i].color = 0xFFB4B4B4;
            }
            ASSERT_EQ(rig->device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_LVERTEX, fan, 4, 0), DD_OK);
        }
    }
    // The view's lowest rows on the left, which the first cell covers: ground on both devices.
    int apart = 0;
    for (int y = kViewHeight - 24; y < kViewHeight; ++y)
        for (int x = 0; x < 60; ++x) {
            DWORD emulated = 0, card = 0;
            ASSERT_TRUE(platform::ReadPixel(mEmulated.target, x, y, &emulated));
            ASSERT_TRUE(platform::ReadPixel(mGl.target, x, y, &card));
            apart += std::abs(int(emulated >> 11) - int(card >> 11)) > 1 ? 1 : 0;
        }
    EXPECT_EQ(apart, 0) << "the ground is see-through on the card";
}

// Draws in a row with the same states go to the card as one, and each still draws what it asked
// for: a texture whose texels change between two draws shows its old texels under the first.
TEST_F(GlDeviceTest, DrawsInARowWithTheSameStatesGoToTheCardAsOne)
{
    MakeRig(mEmulated, false, false);
    MakeRig(mGl, true, false);
    MakeTextures();
    const auto quad = [](Side& rig, float left, float top) {
        D3DTLVERTEX fan[4];
        const float corners[4][2] = {{0, 0}, {14, 0}, {14, 14}, {0, 14}};
        for (int i = 0; i < 4; ++i) {
            fan[i].sx = left + corners[i][0], fan[i].sy = top + corners[i][1], fan[i].sz = 0.5f;
            fan[i].rhw = 1.0f;
            fan[i].color = 0xFFFFFFFF;
            fan[i].tu = corners[i][0] / 16.0f, fan[i].tv = corners[i][1] / 16.0f;
        }
        ASSERT_EQ(rig.device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_TLVERTEX, fan, 4, 0), DD_OK);
    };
    for (Side* rig : {&mEmulated, &mGl}) {
        D3DRECT rect{0, 0, kPictureSize, kPictureSize};
        ASSERT_EQ(rig->viewport->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), DD_OK);
        Apply(*rig, {false, D3DRENDERSTATE_CULLMODE, D3DCULL_NONE});
        Apply(*rig, {false, kTexture, 1});
    }
    DWORD pixel = 0;
    ASSERT_TRUE(platform::ReadPixel(mGl.target, 0, 0, &pixel));
    platform::GlDevice::ResetCounters();
    for (Side* rig : {&mEmulated, &mGl})
        for (int i = 0; i < 8; ++i)
            quad(*rig, float(i % 4) * 16.0f, float(i / 4) * 16.0f);
    ASSERT_TRUE(platform::ReadPixel(mGl.target, 0, 0, &pixel));
    EXPECT_EQ(platform::GlDevice::CardDraws(), 1) << "eight draws under the same states";

    platform::GlDevice::ResetCounters();
    for (Side* rig : {&mEmulated, &mGl})
        quad(*rig, 0.0f, 40.0f);
    DDSURFACEDESC desc;
    ASSERT_EQ(mTextures.front()->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch)[x] = 0x07E0;
    ASSERT_EQ(mTextures.front()->Unlock(nullptr), DD_OK);
    for (Side* rig : {&mEmulated, &mGl})
        quad(*rig, 32.0f, 40.0f);
    ASSERT_TRUE(platform::ReadPixel(mGl.target, 0, 0, &pixel));
    EXPECT_EQ(platform::GlDevice::CardDraws(), 2) << "the texture changed between the two";
    ASSERT_TRUE(platform::ReadPixel(mGl.target, 40, 44, &pixel));
    EXPECT_EQ(pixel, 0x07E0u) << "the new texels under the second";
    const Difference d = Compare(mEmulated.target, mGl.target, false);
    EXPECT_LE(d.pixels, 4) << "largest step " << d.largest;
}

// States the card draws differently on purpose: it filters textures as asked, where the engine
// always takes the nearest texel; and it draws lines and points by its own rules. Each stays near
// the engine's picture but not within a step.
TEST_F(GlDeviceTest, FilteringAndLinesDifferOnPurpose)
{
    const std::vector<Case> cases = {
        {"nearest texels", {}, 1, false},
        {"filtered texels",
         {{false, D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_LINEAR}, {false, D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_LINEAR}},
         1,
         false},
        {"lines and points", {}, 0, true},
    };
    const std::vector<Difference> d = Run(cases, false);
    ASSERT_EQ(d.size(), cases.size());
    EXPECT_LE(d[0].pixels, kPictureSize * kPictureSize / 50);
    EXPECT_GT(d[1].pixels, d[0].pixels) << "the card filters";
    EXPECT_LE(d[1].pixels, kPictureSize * kPictureSize / 2);
    EXPECT_LE(d[2].pixels, kPictureSize * kPictureSize / 4);
}

// Mip levels: the card minifies from the levels the game made where it asks for a mipmapped
// filter; the engine always reads the top level, so this is drawn differently on purpose.
TEST_F(GlDeviceTest, TheCardMinifiesFromTheMipLevelsWhereTheGameAsksForThem)
{
    MakeRig(mEmulated, false, false);
    MakeRig(mGl, true, false);
    DDSURFACEDESC desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT;
    desc.dwWidth = 16;
    desc.dwHeight = 16;
    desc.dwMipMapCount = 5;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX | DDSCAPS_SYSTEMMEMORY;
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc.ddpfPixelFormat.dwRGBBitCount = 16;
    desc.ddpfPixelFormat.dwRBitMask = 0xF800;
    desc.ddpfPixelFormat.dwGBitMask = 0x07E0;
    desc.ddpfPixelFormat.dwBBitMask = 0x001F;
    IDirectDrawSurface* texture = nullptr;
    ASSERT_EQ(mDraw->CreateSurface(&desc, &texture, nullptr), DD_OK);
    mTextures.push_back(texture);
    // The top level red, the levels below it green.
    IDirectDrawSurface* level = texture;
    level->AddRef();
    for (uint16_t texel = 0xF800; level != nullptr; texel = 0x07E0) {
        DDSURFACEDESC locked;
        ASSERT_EQ(level->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
        for (DWORD y = 0; y < locked.dwHeight; ++y)
            for (DWORD x = 0; x < locked.dwWidth; ++x)
                reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.lpSurface) + y * locked.lPitch)[x] = texel;
        ASSERT_EQ(level->Unlock(nullptr), DD_OK);
        DDSCAPS caps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP};
        IDirectDrawSurface* next = nullptr;
        level->GetAttachedSurface(&caps, &next);
        level->Release();
        level = next;
    }
    Handles(texture);
    // The whole texture on a 4 x 4 square, once under each filter.
    const DWORD filters[] = {D3DFILTER_LINEAR, D3DFILTER_MIPLINEAR, D3DFILTER_LINEARMIPLINEAR};
    for (Side* rig : {&mEmulated, &mGl}) {
        D3DRECT rect{0, 0, kPictureSize, kPictureSize};
        ASSERT_EQ(rig->viewport->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), DD_OK);
        Apply(*rig, {false, D3DRENDERSTATE_CULLMODE, D3DCULL_NONE});
        Apply(*rig, {false, kTexture, DWORD(rig->textures.size() - 1)});
        Apply(*rig, {false, D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_COPY});
        for (int i = 0; i < 3; ++i) {
            Apply(*rig, {false, D3DRENDERSTATE_TEXTUREMAG, filters[i]});
            Apply(*rig, {false, D3DRENDERSTATE_TEXTUREMIN, filters[i]});
            D3DTLVERTEX fan[4];
            const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int c = 0; c < 4; ++c) {
                fan[c].sx = 8.0f + 16.0f * float(i) + 4.0f * corners[c][0];
                fan[c].sy = 8.0f + 4.0f * corners[c][1];
                fan[c].sz = 0.5f;
                fan[c].rhw = 1.0f;
                fan[c].color = 0xFFFFFFFF;
                fan[c].tu = corners[c][0], fan[c].tv = corners[c][1];
            }
            ASSERT_EQ(rig->device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_TLVERTEX, fan, 4, 0), DD_OK);
        }
    }
    for (int i = 0; i < 3; ++i) {
        DWORD emulated = 0, card = 0;
        ASSERT_TRUE(platform::ReadPixel(mEmulated.target, 9 + 16 * i, 9, &emulated));
        ASSERT_TRUE(platform::ReadPixel(mGl.target, 9 + 16 * i, 9, &card));
        EXPECT_EQ(emulated, 0xF800u) << "the engine reads the top level, filter " << filters[i];
        EXPECT_EQ(card, i == 0 ? 0xF800u : 0x07E0u) << "filter " << filters[i];
    }
}

// The target's memory and the card's frame agree whichever wrote last: a lock sees the drawn frame,
// and what was written through a lock is under the next draw.
TEST_F(GlDeviceTest, LocksReadTheFrameAndWritesReachTheCard)
{
    MakeRig(mGl, true, false);
    D3DRECT rect{0, 0, kPictureSize, kPictureSize};
    ASSERT_EQ(mGl.viewport->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), DD_OK);
    DWORD pixel = 0;
    ASSERT_TRUE(platform::ReadPixel(mGl.target, 5, 5, &pixel));
    EXPECT_EQ(pixel, DWORD((3u << 11) | (12u << 5) | 19u)) << "the background, read back";

    // A red square written into memory, then a green triangle drawn over the left half.
    DDSURFACEDESC desc;
    ASSERT_EQ(mGl.target->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    for (int y = 0; y < kPictureSize; ++y)
        for (int x = 0; x < kPictureSize; ++x)
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch)[x] = 0xF800;
    ASSERT_EQ(mGl.target->Unlock(nullptr), DD_OK);
    ASSERT_EQ(mGl.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
    D3DTLVERTEX triangle[3];
    const float corners[3][2] = {{0, 0}, {32, 0}, {0, 64}};
    for (int i = 0; i < 3; ++i) {
        triangle[i].sx = corners[i][0], triangle[i].sy = corners[i][1], triangle[i].sz = 0.5f;
        triangle[i].rhw = 1.0f;
        triangle[i].color = 0xFF00FF00;
    }
    ASSERT_EQ(mGl.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, triangle, 3, 0), DD_OK);
    ASSERT_TRUE(platform::ReadPixel(mGl.target, 2, 2, &pixel));
    EXPECT_EQ(pixel, 0x07E0u) << "drawn";
    ASSERT_TRUE(platform::ReadPixel(mGl.target, 60, 60, &pixel));
    EXPECT_EQ(pixel, 0xF800u) << "written through the lock";

    // Blue written through a lock, then the middle cleared: the blue around it reaches the card.
    ASSERT_EQ(mGl.target->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    for (int y = 0; y < kPictureSize; ++y)
        for (int x = 0; x < kPictureSize; ++x)
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch)[x] = 0x001F;
    ASSERT_EQ(mGl.target->Unlock(nullptr), DD_OK);
    D3DRECT middle{16, 16, 48, 48};
    ASSERT_EQ(mGl.viewport->Clear(1, &middle, D3DCLEAR_TARGET), DD_OK);
    for (const int at : {2, 20, 50, 62}) {
        ASSERT_TRUE(platform::ReadPixel(mGl.target, at, 8, &pixel));
        EXPECT_EQ(pixel, 0x001Fu) << "above the cleared rectangle at " << at;
        ASSERT_TRUE(platform::ReadPixel(mGl.target, at, 56, &pixel));
        EXPECT_EQ(pixel, 0x001Fu) << "below it at " << at;
        ASSERT_TRUE(platform::ReadPixel(mGl.target, at < 32 ? 8 : 56, at, &pixel));
        EXPECT_EQ(pixel, 0x001Fu) << "beside it at " << at;
    }
    ASSERT_TRUE(platform::ReadPixel(mGl.target, 30, 30, &pixel));
    EXPECT_EQ(pixel, DWORD((3u << 11) | (12u << 5) | 19u)) << "cleared";
}

// What the game writes into the target between frames goes up to the card, and only the rows it
// changed: the rest of the frame is what the card holds already.
TEST_F(GlDeviceTest, OnlyTheRowsTheGameChangedAreSentToTheCard)
{
    MakeRig(mGl, true, false);
    D3DRECT rect{0, 0, kPictureSize, kPictureSize};
    ASSERT_EQ(mGl.viewport->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), DD_OK);
    ASSERT_EQ(mGl.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
    D3DTLVERTEX triangle[3];
    const float corners[3][2] = {{0, 0}, {16, 0}, {0, 16}};
    for (int i = 0; i < 3; ++i) {
        triangle[i].sx = corners[i][0], triangle[i].sy = corners[i][1], triangle[i].sz = 0.5f;
        triangle[i].rhw = 1.0f;
        triangle[i].color = 0xFF00FF00;
    }
    for (int frame = 0; frame < 2; ++frame) {
        platform::GlDevice::ResetCounters();
        // Read back, as the game's interface drawing does; then three rows of it written anew and
        // one written with what it held.
        DDSURFACEDESC desc;
        ASSERT_EQ(mGl.target->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        for (const int y : {20, 21, 40, 50}) {
            auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch);
            for (int x = 30; x < 40; ++x)
                row[x] = y == 50 ? row[x] : uint16_t(0xF800 + frame);
        }
        ASSERT_EQ(mGl.target->Unlock(nullptr), DD_OK);
        ASSERT_EQ(mGl.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, triangle, 3, 0), DD_OK);
        DWORD pixel = 0;
        ASSERT_TRUE(platform::ReadPixel(mGl.target, 35, 40, &pixel));
        EXPECT_EQ(pixel, DWORD(0xF800 + frame)) << "written through the lock, frame " << frame;
        ASSERT_TRUE(platform::ReadPixel(mGl.target, 2, 2, &pixel));
        EXPECT_EQ(pixel, 0x07E0u) << "drawn";
        ASSERT_TRUE(platform::ReadPixel(mGl.target, 35, 50, &pixel));
        EXPECT_EQ(pixel, DWORD((3u << 11) | (12u << 5) | 19u)) << "the background";
        EXPECT_EQ(platform::GlDevice::RowsSent(), 3) << "frame " << frame;
    }
}

// The frame is read back from the card only when the game uses the target's memory, and once for
// all it does until the card draws again.
TEST_F(GlDeviceTest, TheFrameIsReadBackOnlyWhenTheTargetsMemoryIsUsed)
{
    MakeRig(mGl, true, false);
    D3DRECT rect{0, 0, kPictureSize, kPictureSize};
    ASSERT_EQ(mGl.viewport->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), DD_OK);
    ASSERT_EQ(mGl.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
    platform::GlDevice::ResetCounters();
    for (int frame = 0; frame < 3; ++frame)
        Draw(mGl.device, uint32_t(frame + 1), false);
    EXPECT_EQ(platform::GlDevice::ReadBacks(), 0) << "drawn, nothing read";
    DWORD pixel = 0;
    for (const int at : {1, 30, 60})
        ASSERT_TRUE(platform::ReadPixel(mGl.target, at, at, &pixel));
    EXPECT_EQ(platform::GlDevice::ReadBacks(), 1) << "three reads of one frame";
    Draw(mGl.device, 4, false);
    ASSERT_TRUE(platform::ReadPixel(mGl.target, 5, 5, &pixel));
    EXPECT_EQ(platform::GlDevice::ReadBacks(), 2) << "drawn again";
}

// The interface's fills and blits over the drawn frame go to the card without reading the frame
// back, and leave the pixels the copies in memory leave on the emulated device's target: through
// a key and a key range, stretched and shrunk, on either display format. The cleared view is the
// same on both, so every pixel is.
TEST_F(GlDeviceTest, FillsAndBlitsOverTheFrameAreDrawnOnTheCardAsInMemory)
{
    for (const bool format555 : {false, true}) {
        SCOPED_TRACE(format555 ? "5-5-5" : "5-6-5");
        MakeRig(mEmulated, false, format555);
        MakeRig(mGl, true, format555);
        // Random sprites of the display's format, a quarter of the first one's pixels its key (the
        // unused top bit of 5-5-5 is clear, as the frame keeps no such bit).
        Numbers numbers = Seeded(11);
        const auto sprite = [&](int width, int height, DDCOLORKEY key) {
            std::vector<uint16_t> texels(size_t(width * height));
            for (uint16_t& texel : texels)
                texel = numbers.OneIn(4) ? uint16_t(key.dwColorSpaceLowValue)
                                         : uint16_t(numbers.Next() & (format555 ? 0x7FFF : 0xFFFF));
            IDirectDrawSurface* surface = devicescene::CreateTexture(mDraw, width, height, texels,
                                                                     format555 ? devicescene::k555 : devicescene::k565);
            EXPECT_EQ(surface->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
            return surface;
        };
        IDirectDrawSurface* keyed = sprite(13, 9, DDCOLORKEY{0x1234, 0x1234});
        IDirectDrawSurface* plain = sprite(7, 11, DDCOLORKEY{0x0F0F, 0x0F0F});
        IDirectDrawSurface* ranged = sprite(10, 10, DDCOLORKEY{0x2000, 0x6000});
        platform::GlDevice::ResetCounters();
        for (Side* side : {&mEmulated, &mGl}) {
            D3DRECT all{0, 0, kPictureSize, kPictureSize};
            ASSERT_EQ(side->viewport->Clear(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), DD_OK);
            IDirectDrawSurface* target = side->target;
            DDBLTFX fx;
            fx.dwSize = sizeof fx;
            fx.dwFillColor = 0x1234F;
            RECT filled{4, 40, 30, 52};
            EXPECT_EQ(target->Blt(&filled, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
            EXPECT_EQ(target->BltFast(2, 3, keyed, nullptr, DDBLTFAST_SRCCOLORKEY), DD_OK);
            RECT part{1, 2, 6, 9};
            EXPECT_EQ(target->BltFast(50, 1, plain, &part, 0), DD_OK);
            RECT stretched{20, 10, 59, 37};
            EXPECT_EQ(target->Blt(&stretched, keyed, nullptr, DDBLT_KEYSRC | DDBLT_WAIT, nullptr), DD_OK);
            RECT shrunk{33, 45, 38, 49};
            EXPECT_EQ(target->Blt(&shrunk, plain, nullptr, DDBLT_WAIT, nullptr), DD_OK);
            RECT over{40, 38, 63, 63};
            EXPECT_EQ(target->Blt(&over, ranged, nullptr, DDBLT_KEYSRC | DDBLT_WAIT, nullptr), DD_OK);
        }
        EXPECT_EQ(platform::GlDevice::ReadBacks(), 0) << "the frame stays on the card";
        DDSURFACEDESC de, dg;
        ASSERT_EQ(mEmulated.target->Lock(nullptr, &de, DDLOCK_WAIT, nullptr), DD_OK);
        ASSERT_EQ(mGl.target->Lock(nullptr, &dg, DDLOCK_WAIT, nullptr), DD_OK);
        int differing = 0;
        for (int y = 0; y < kPictureSize; ++y)
            for (int x = 0; x < kPictureSize; ++x)
                differing += std::memcmp(static_cast<uint8_t*>(de.lpSurface) + y * de.lPitch + x * 2,
                                         static_cast<uint8_t*>(dg.lpSurface) + y * dg.lPitch + x * 2, 2) != 0;
        mEmulated.target->Unlock(nullptr);
        mGl.target->Unlock(nullptr);
        EXPECT_EQ(differing, 0);
        for (IDirectDrawSurface* surface : {keyed, plain, ranged})
            surface->Release();
        mEmulated.Release();
        mGl.Release();
    }
}

// The interface's fills and blits wait on the card to go as one draw while they are on one target
// from one source, and are drawn in the order they came, before and after the 3-D draws, locks and
// changes of their sources between them: a fill over a blit stays on top of it, the texels a blit
// took are those its source held then, and the frame is everywhere what the copies in memory
// leave on the emulated device's target.
TEST_F(GlDeviceTest, FillsAndBlitsWaitOnTheCardAndAreDrawnInTheOrderTheyCame)
{
    for (const bool format555 : {false, true}) {
        SCOPED_TRACE(format555 ? "5-5-5" : "5-6-5");
        const devicescene::Format& format = format555 ? devicescene::k555 : devicescene::k565;
        const uint16_t mask = format555 ? 0x7FFF : 0xFFFF;
        MakeRig(mEmulated, false, format555);
        MakeRig(mGl, true, format555);
        Numbers numbers = Seeded(31);
        // One keyed sprite (a third of its texels the key) and one plain.
        DDCOLORKEY key{0x0421, 0x0421};
        std::vector<uint16_t> texels(12 * 10);
        for (uint16_t& texel : texels)
            texel = numbers.OneIn(3) ? uint16_t(key.dwColorSpaceLowValue) : uint16_t(numbers.Next() & mask);
        IDirectDrawSurface* keyed = devicescene::CreateTexture(mDraw, 12, 10, texels, format);
        ASSERT_EQ(keyed->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
        for (uint16_t& texel : texels)
            texel = uint16_t(numbers.Next() & mask);
        IDirectDrawSurface* plain = devicescene::CreateTexture(mDraw, 12, 10, texels, format);
        const auto fill = [](Side& side, RECT rect, DWORD pixel) {
            DDBLTFX fx;
            fx.dwSize = sizeof fx;
            fx.dwFillColor = pixel;
            EXPECT_EQ(side.target->Blt(&rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
        };
        const auto blit = [](Side& side, RECT to, IDirectDrawSurface* source, bool keyedCopy) {
            EXPECT_EQ(side.target->Blt(&to, source, nullptr, (keyedCopy ? DDBLT_KEYSRC : 0) | DDBLT_WAIT, nullptr),
                      DD_OK);
        };
        // A flat rectangle of two triangles, its edges between pixel centres on either rule.
        const auto quad = [](Side& side, float left, float top, float right, float bottom, D3DCOLOR color) {
            D3DTLVERTEX fan[4];
            const float corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
            for (int i = 0; i < 4; ++i) {
                fan[i].sx = corners[i][0], fan[i].sy = corners[i][1], fan[i].sz = 0.5f;
                fan[i].rhw = 1.0f;
                fan[i].color = color;
                fan[i].specular = 0;
                fan[i].tu = fan[i].tv = 0.0f;
            }
            EXPECT_EQ(side.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
            EXPECT_EQ(side.device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_TLVERTEX, fan, 4, 0), DD_OK);
        };
        const auto same = [&](const char* when) {
            DDSURFACEDESC de, dg;
            ASSERT_EQ(mEmulated.target->Lock(nullptr, &de, DDLOCK_WAIT, nullptr), DD_OK);
            ASSERT_EQ(mGl.target->Lock(nullptr, &dg, DDLOCK_WAIT, nullptr), DD_OK);
            int differing = 0;
            for (int y = 0; y < kPictureSize; ++y)
                for (int x = 0; x < kPictureSize; ++x)
                    differing += std::memcmp(static_cast<uint8_t*>(de.lpSurface) + y * de.lPitch + x * 2,
                                             static_cast<uint8_t*>(dg.lpSurface) + y * dg.lPitch + x * 2, 2) != 0;
            mEmulated.target->Unlock(nullptr);
            mGl.target->Unlock(nullptr);
            EXPECT_EQ(differing, 0) << when;
        };

        for (Side* side : {&mEmulated, &mGl}) {
            D3DRECT all{0, 0, kPictureSize, kPictureSize};
            ASSERT_EQ(side->viewport->Clear(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), DD_OK);
        }
        // A fill and a blit under a fill of the whole target (a large fill: a clear on the card),
        // then five fills and blits of one source and one of another, each over the one before.
        platform::GlDevice::ResetCounters();
        for (Side* side : {&mEmulated, &mGl}) {
            fill(*side, {8, 8, 40, 40}, 0x03E0 & mask);
            blit(*side, {30, 30, 42, 40}, plain, false);
            fill(*side, {0, 0, kPictureSize, kPictureSize}, 0x4208 & mask);
            fill(*side, {2, 2, 30, 20}, 0xF800 & mask);
            blit(*side, {4, 4, 16, 14}, keyed, true);
            fill(*side, {10, 8, 26, 12}, 0x001F);
            blit(*side, {20, 6, 44, 26}, keyed, true);
            fill(*side, {40, 0, 64, 3}, 0x7BEF & mask);
            blit(*side, {36, 20, 60, 40}, plain, false);
        }
        DWORD pixel = 0;
        ASSERT_TRUE(platform::ReadPixel(mGl.target, 12, 9, &pixel));
        EXPECT_EQ(pixel, 0x001Fu) << "the fill over the blit stays on top";
        EXPECT_EQ(platform::GlDevice::CardDraws(), 4)
            << "the two before the large fill, the fill, and one draw for each run of one source after it";
        EXPECT_EQ(platform::GlDevice::ReadBacks(), 1) << "the frame read once";
        same("fills and blits on the card");

        // Read back: the next ones are done in memory, and go up with the 3-D draw over them; then
        // the card draws again, over the 3-D draw, with a source changed between two of its blits,
        // and a 3-D draw over those.
        for (Side* side : {&mEmulated, &mGl}) {
            fill(*side, {0, 24, 30, 34}, 0x07E0);
            blit(*side, {14, 26, 26, 36}, keyed, true);
            quad(*side, 20.75f, 30.75f, 50.75f, 60.75f, 0xFF00FF00);
        }
        platform::GlDevice::ResetCounters();
        for (Side* side : {&mEmulated, &mGl}) {
            blit(*side, {16, 40, 40, 60}, keyed, true);
            fill(*side, {30, 44, 34, 64}, 0xFFE0 & mask);
        }
        DDSURFACEDESC desc;
        ASSERT_EQ(keyed->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; x += 2)
                reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch)[x] =
                    uint16_t(0x5555 & mask);
        ASSERT_EQ(keyed->Unlock(nullptr), DD_OK);
        for (Side* side : {&mEmulated, &mGl}) {
            blit(*side, {44, 44, 56, 54}, keyed, true);
            quad(*side, 36.75f, 48.75f, 47.75f, 57.75f, 0xFFFF00FF);
        }
        EXPECT_EQ(platform::GlDevice::ReadBacks(), 0) << "nothing read since the 3-D draw";
        same("after the 3-D draws and the changed source");
        EXPECT_EQ(platform::GlDevice::CardDraws(), 4)
            << "a 3-D draw, the blits before and after the change, a 3-D draw";
        for (IDirectDrawSurface* surface : {keyed, plain})
            surface->Release();
        mEmulated.Release();
        mGl.Release();
    }
}

// The drawn frame copied onto the display (here a surface of the display's format, with pixels of
// its own) stays on the card until something reads the display's memory, which then holds what
// the copies in memory leave on the emulated device's side. A copy over all of the one before
// replaces it on the card; one that leaves some of it uncovered sends it into memory first. A
// device that goes gives its target and the display their last frame on the way.
TEST_F(GlDeviceTest, TheFrameCopiedOntoTheDisplayIsReadBackOnlyWhenTheDisplayIsUsed)
{
    struct Copy {
        RECT to;
        RECT from;
    };
    struct CopyCase {
        const char* name;
        std::vector<Copy> copies;
        bool deviceGoes;
        int readBacksOfCopies; // the frames read back by the copies
        int readBacksOfUse;    // and by then using the display (after the device went)
    };
    const Copy whole{{8, 9, 8 + kPictureSize, 9 + kPictureSize}, {0, 0, kPictureSize, kPictureSize}};
    const std::vector<CopyCase> cases = {
        {"one copy", {whole}, false, 0, 1},
        {"a part of the frame", {{{30, 2, 50, 62}, {5, 3, 25, 63}}}, false, 0, 1},
        {"a copy over all of the one before", {{{20, 20, 40, 30}, {12, 12, 32, 22}}, whole}, false, 0, 1},
        {"a copy inside the one before", {whole, {{20, 20, 40, 30}, {12, 12, 32, 22}}}, false, 1, 1},
        {"a copy beside the one before",
         {{{0, 0, 32, 32}, {0, 0, 32, 32}}, {{40, 40, 72, 72}, {10, 10, 42, 42}}},
         false,
         1,
         1},
        {"the device goes first", {whole}, true, 0, 2},
    };
    constexpr int kDisplayWidth = 90, kDisplayHeight = 80;
    for (const bool format555 : {false, true}) {
        for (const CopyCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (format555 ? ", 5-5-5" : ", 5-6-5"));
            MakeRig(mEmulated, false, format555);
            MakeRig(mGl, true, format555);
            Numbers numbers = Seeded(23);
            std::vector<uint16_t> texels(size_t(kDisplayWidth * kDisplayHeight));
            for (uint16_t& texel : texels)
                texel = uint16_t(numbers.Next() & (format555 ? 0x7FFF : 0xFFFF));
            const devicescene::Format& format = format555 ? devicescene::k555 : devicescene::k565;
            const std::vector<uint16_t> sprite(texels.begin(), texels.begin() + 12 * 10);
            IDirectDrawSurface* picture = devicescene::CreateTexture(mDraw, 12, 10, sprite, format);
            IDirectDrawSurface* displays[2] = {
                devicescene::CreateTexture(mDraw, kDisplayWidth, kDisplayHeight, texels, format),
                devicescene::CreateTexture(mDraw, kDisplayWidth, kDisplayHeight, texels, format)};
            platform::GlDevice::ResetCounters();
            int side = 0;
            for (Side* rig : {&mEmulated, &mGl}) {
                D3DRECT all{0, 0, kPictureSize, kPictureSize};
                ASSERT_EQ(rig->viewport->Clear(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), DD_OK);
                DDBLTFX fx;
                fx.dwSize = sizeof fx;
                fx.dwFillColor = 0x1234F;
                RECT filled{4, 40, 30, 52};
                EXPECT_EQ(rig->target->Blt(&filled, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
                EXPECT_EQ(rig->target->BltFast(45, 3, picture, nullptr, 0), DD_OK);
                for (const Copy& copy : c.copies) {
                    RECT to = copy.to, from = copy.from;
                    EXPECT_EQ(displays[side]->Blt(&to, rig->target, &from, DDBLT_WAIT, nullptr), DD_OK);
                }
                ++side;
            }
            EXPECT_EQ(platform::GlDevice::ReadBacks(), c.readBacksOfCopies) << "copied onto the display on the card";
            platform::GlDevice::ResetCounters();
            if (c.deviceGoes)
                mGl.Release();
            DDSURFACEDESC de, dg;
            ASSERT_EQ(displays[0]->Lock(nullptr, &de, DDLOCK_WAIT, nullptr), DD_OK);
            ASSERT_EQ(displays[1]->Lock(nullptr, &dg, DDLOCK_WAIT, nullptr), DD_OK);
            int differing = 0;
            for (int y = 0; y < kDisplayHeight; ++y)
                differing += std::memcmp(static_cast<uint8_t*>(de.lpSurface) + y * de.lPitch,
                                         static_cast<uint8_t*>(dg.lpSurface) + y * dg.lPitch, kDisplayWidth * 2) != 0;
            displays[0]->Unlock(nullptr);
            displays[1]->Unlock(nullptr);
            EXPECT_EQ(differing, 0) << "rows differing";
            EXPECT_EQ(platform::GlDevice::ReadBacks(), c.readBacksOfUse) << "read when the display is used";
            for (IDirectDrawSurface* surface : {picture, displays[0], displays[1]})
                surface->Release();
            mEmulated.Release();
            mGl.Release();
        }
    }
}

HRESULT NameHardwareDevice(GUID* guid, char* description, char* name, D3DDEVICEDESC*, D3DDEVICEDESC*, void* context)
{
    if (*guid == IID_IDirect3DHALDevice)
        *static_cast<std::string*>(context) = std::string(name) + " / " + description;
    return D3DENUMRET_OK;
}

// The primary display and its hardware 3-D device go by the renderer's name when they draw on
// OpenGL (what the device chooser lists), and keep the emulated device's names otherwise.
TEST_F(GlDeviceTest, TheDevicesAreNamedByTheRenderer)
{
    const std::string renderer = platform::gl::RendererName();
    ASSERT_FALSE(renderer.empty());
    const auto names = [&](std::string& display) {
        IDirectDraw4* face = nullptr;
        EXPECT_EQ(mDirectDraw->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&face)), DD_OK);
        DDDEVICEIDENTIFIER identifier;
        EXPECT_EQ(face->GetDeviceIdentifier(&identifier, 0), DD_OK);
        face->Release();
        display = identifier.szDescription;
        std::string device;
        EXPECT_EQ(m3D->EnumDevices(NameHardwareDevice, &device), DD_OK);
        return device;
    };
    std::string display;
    EXPECT_EQ(names(display), renderer + " / OpenGL 3.3 hardware 3-D device");
    EXPECT_EQ(display, renderer);
    platform::SetHardwareDevice(platform::HardwareDevice::Emulated);
    EXPECT_EQ(
        names(display),
        "Platform Hardware 3-D Device, In Memory / Platform 3-D device enumerated as hardware, drawing in memory");
    EXPECT_EQ(display, "Primary Display Driver");
}

// "Let Quendril Choose" takes the card on a display; QUENDRIL_3D_DEVICE=emulated and headless runs
// keep the emulated device.
TEST_F(GlDeviceTest, LetQuendrilChooseTakesTheCardOnADisplay)
{
    const bool headless = platform::IsHeadless();
    const char* before = std::getenv("QUENDRIL_3D_DEVICE");
    const std::string saved = before != nullptr ? before : "";
    platform::SetHardwareDevice(platform::HardwareDevice::Automatic);
    struct Choice {
        bool headless;
        const char* wanted;
        bool card;
    };
    const Choice choices[] = {{false, nullptr, true},
                              {false, "opengl", true},
                              {false, "emulated", false},
                              {true, nullptr, false},
                              {true, "opengl", false}};
    for (const Choice& choice : choices) {
        platform::SetHeadless(choice.headless);
        if (choice.wanted != nullptr)
            setenv("QUENDRIL_3D_DEVICE", choice.wanted, 1);
        else
            unsetenv("QUENDRIL_3D_DEVICE");
        EXPECT_EQ(platform::HardwareDeviceIsOpenGl(), choice.card)
            << (choice.headless ? "headless, " : "on a display, ") << (choice.wanted ? choice.wanted : "nothing asked");
    }
    platform::SetHeadless(headless);
    if (before != nullptr)
        setenv("QUENDRIL_3D_DEVICE", saved.c_str(), 1);
    else
        unsetenv("QUENDRIL_3D_DEVICE");
}

} // namespace
