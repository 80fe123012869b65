// The software engine behind the 3-D devices: its drawers of four and of eight lanes draw the same pixels,
// whether they take a triangle's rows together or one at a time, and its rows of a triangle, four at a
// time, cover the pixels one row at a time does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/SoftwareDevice.h"

namespace {

using platform::RasterTarget;
using platform::SoftwareDevice;
using platform::TextureImage;
using platform::TriangleRows;

class Numbers {
public:
    explicit Numbers(uint32_t seed) : mState(seed) {}
    uint32_t Next()
    {
        mState = mState * 1664525u + 1013904223u;
        return mState >> 8;
    }
    float Range(float low, float high) { return low + (high - low) * float(Next() & 0xFFFF) / 65535.0f; }
    bool OneIn(uint32_t n) { return Next() % n == 0; }

private:
    uint32_t mState;
};

// A target with its depth buffer, the rows padded past the width as surfaces are.
struct Buffers {
    int width, height;
    bool format555;
    std::vector<uint16_t> pixels, depth;

    Buffers(int w, int h, bool is555, uint32_t seed) : width(w), height(h), format555(is555)
    {
        Numbers numbers(seed);
        pixels.resize(size_t(Pitch() * height));
        depth.resize(pixels.size());
        for (uint16_t& p : pixels)
            p = uint16_t(numbers.Next());
        for (uint16_t& d : depth)
            d = uint16_t(numbers.Next() | 0x8000);
    }
    int Pitch() const { return width + 5; }
    RasterTarget Target()
    {
        RasterTarget target;
        target.pixels = reinterpret_cast<uint8_t*>(pixels.data());
        target.pitch = Pitch() * 2;
        target.width = width;
        target.height = height;
        target.format555 = format555;
        target.depth = reinterpret_cast<uint8_t*>(depth.data());
        target.depthPitch = Pitch() * 2;
        return target;
    }
};

// A texture's size, bytes a texel (2, or 1 for an 8-bit palette) and channel masks.
struct TextureKind {
    int width, height, bytes;
    DWORD alpha, red, green, blue;
};

// Textures of the kinds the device takes: 5/6/5, 1/5/5/5 and 4/4/4/4 (power-of-two sides or not) and
// an 8-bit palette, each keyed on one of its values.
constexpr TextureKind kTextureKinds[] = {{16, 16, 2, 0, 0xF800, 0x07E0, 0x001F},
                                         {8, 32, 2, 0x8000, 0x7C00, 0x03E0, 0x001F},
                                         {6, 10, 2, 0xF000, 0x0F00, 0x00F0, 0x000F},
                                         {16, 8, 1, 0, 0, 0, 0}};

struct Textures {
    std::vector<std::vector<uint8_t>> texels;
    std::vector<TextureImage> images;

    template <size_t kCount>
    Textures(Numbers& numbers, const TextureKind (&kinds)[kCount])
    {
        texels.resize(kCount);
        images.resize(kCount);
        for (size_t i = 0; i < kCount; ++i) {
            const TextureKind& kind = kinds[i];
            std::vector<uint8_t>& bytes = texels[i];
            bytes.resize(size_t(kind.width * kind.height * kind.bytes));
            const uint32_t key = numbers.Next() & (kind.bytes == 1 ? 0xFF : 0xFFFF);
            for (size_t t = 0; t < bytes.size(); t += size_t(kind.bytes)) {
                const uint32_t value = numbers.OneIn(4) ? key : numbers.Next();
                bytes[t] = uint8_t(value);
                if (kind.bytes == 2)
                    bytes[t + 1] = uint8_t(value >> 8);
            }
            TextureImage& image = images[i];
            image.texels = bytes.data();
            image.pitch = kind.width * kind.bytes;
            image.width = kind.width;
            image.height = kind.height;
            image.bytesPerPixel = kind.bytes;
            image.red.Set(kind.red);
            image.green.Set(kind.green);
            image.blue.Set(kind.blue);
            image.hasAlpha = kind.alpha != 0;
            image.alpha.Set(kind.alpha);
            for (uint32_t& entry : image.palette)
                entry = 0xFF000000u | (numbers.Next() & 0xFFFFFF);
            image.keyed = true;
            image.keyLow = image.keyHigh = key;
        }
    }
};

// Random modulated-texture states and triangles of every width from one pixel to most of the
// target, drawn the same way on both devices.
void DrawRandomScene(SoftwareDevice& device, const Textures& textures, uint32_t seed)
{
    Numbers numbers(seed);
    D3DVIEWPORT2 viewport;
    viewport.dwWidth = 61;
    viewport.dwHeight = 37;
    viewport.dwX = 2;
    viewport.dwY = 3;
    device.SetViewport(viewport);
    D3DMATRIX projection;
    projection.m[0][0] = 1.0f;
    projection.m[1][1] = 1.0f;
    projection.m[2][2] = 100.0f / 99.0f;
    projection.m[2][3] = 1.0f;
    projection.m[3][2] = -100.0f / 99.0f;
    device.SetTransform(D3DTRANSFORMSTATE_PROJECTION, projection);
    constexpr DWORD kMapBlends[] = {D3DTBLEND_MODULATE, D3DTBLEND_MODULATEALPHA, D3DTBLEND_MODULATEMASK};
    constexpr DWORD kDepthFunctions[] = {D3DCMP_LESS, D3DCMP_LESSEQUAL, D3DCMP_GREATER, D3DCMP_ALWAYS};
    for (int round = 0; round < 300; ++round) {
        device.SetTexture(&textures.images[numbers.Next() % textures.images.size()]);
        device.SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, kMapBlends[numbers.Next() % 3]);
        device.SetRenderState(D3DRENDERSTATE_ZENABLE, numbers.OneIn(4) ? FALSE : TRUE);
        device.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, numbers.OneIn(4) ? FALSE : TRUE);
        device.SetRenderState(D3DRENDERSTATE_ZFUNC, kDepthFunctions[numbers.Next() % 4]);
        device.SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, numbers.OneIn(3) ? FALSE : TRUE);
        device.SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, numbers.OneIn(2) ? TRUE : FALSE);
        device.SetRenderState(D3DRENDERSTATE_SPECULARENABLE, numbers.OneIn(2) ? TRUE : FALSE);
        device.SetRenderState(D3DRENDERSTATE_FOGENABLE, numbers.OneIn(2) ? TRUE : FALSE);
        device.SetRenderState(D3DRENDERSTATE_FOGCOLOR, numbers.Next());
        device.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, numbers.OneIn(2) ? TRUE : FALSE);
        device.SetRenderState(D3DRENDERSTATE_SRCBLEND, 1 + numbers.Next() % 13);
        device.SetRenderState(D3DRENDERSTATE_DESTBLEND, 1 + numbers.Next() % 13);
        device.SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        const bool transformed = numbers.OneIn(2);
        const float reach = numbers.OneIn(3) ? numbers.Range(0.5f, 4.0f) : numbers.Range(4.0f, 50.0f);
        const float cx = numbers.Range(-4.0f, 68.0f), cy = numbers.Range(-4.0f, 44.0f);
        D3DTLVERTEX screen[3];
        D3DLVERTEX lit[3];
        for (int i = 0; i < 3; ++i) {
            D3DTLVERTEX& s = screen[i];
            s.sx = cx + numbers.Range(-reach, reach);
            s.sy = cy + numbers.Range(-reach, reach);
            s.sz = numbers.Range(-0.1f, 1.1f);
            s.rhw = numbers.Range(0.1f, 2.0f);
            s.color = numbers.Next() | (numbers.Next() << 24);
            s.specular = numbers.Next() | (numbers.Next() << 24);
            s.tu = numbers.Range(-1.5f, 2.5f);
            s.tv = numbers.Range(-1.5f, 2.5f);
            D3DLVERTEX& l = lit[i];
            l.z = numbers.Range(1.5f, 12.0f);
            l.x = (s.sx / 32.0f - 1.0f) * l.z;
            l.y = (1.0f - s.sy / 20.0f) * l.z;
            l.color = s.color;
            l.specular = s.specular;
            l.tu = s.tu;
            l.tv = s.tv;
        }
        if (transformed)
            device.Draw(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, screen, 3, nullptr, 0);
        else
            device.Draw(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, lit, 3, nullptr, 0);
    }
}

TEST(SoftwareDeviceLanesTest, EightLanesDrawThePixelsOfFour)
{
    if (!SoftwareDevice::ProcessorHasWideLanes())
        GTEST_SKIP() << "the processor has no eight-lane registers";
    for (const bool format555 : {false, true}) {
        Numbers numbers(format555 ? 7 : 5);
        const Textures textures(numbers, kTextureKinds);
        Buffers narrow(67, 43, format555, 21), wide(67, 43, format555, 21);
        SoftwareDevice narrowDevice, wideDevice;
        narrowDevice.SetWideLanes(false);
        wideDevice.SetWideLanes(true);
        ASSERT_FALSE(narrowDevice.GetWideLanes());
        ASSERT_TRUE(wideDevice.GetWideLanes());
        narrowDevice.SetTarget(narrow.Target());
        wideDevice.SetTarget(wide.Target());
        DrawRandomScene(narrowDevice, textures, 3);
        DrawRandomScene(wideDevice, textures, 3);
        EXPECT_EQ(narrow.pixels, wide.pixels) << (format555 ? "5/5/5" : "5/6/5");
        EXPECT_EQ(narrow.depth, wide.depth) << (format555 ? "5/5/5" : "5/6/5");
        // The scene drew: the pixels are not those the target started with.
        EXPECT_NE(narrow.pixels, Buffers(67, 43, format555, 21).pixels);
    }
}

// Triangles of the shapes whose rows end a run of lanes early (one pixel wide, against the
// target's right edge, a pixel or two inside it) on the smallest textures (the fewest bytes a
// texture can have, one row or one column) and repeating ones, in every combination of
// perspective, fog, blending, keys and depth: both widths draw the same pixels.
TEST(SoftwareDeviceLanesTest, EightLanesDrawTheEdgesOfFour)
{
    if (!SoftwareDevice::ProcessorHasWideLanes())
        GTEST_SKIP() << "the processor has no eight-lane registers";
    constexpr TextureKind kSmallKinds[] = {{1, 1, 2, 0, 0xF800, 0x07E0, 0x001F},
                                           {2, 1, 2, 0xF000, 0x0F00, 0x00F0, 0x000F},
                                           {1, 4, 2, 0x8000, 0x7C00, 0x03E0, 0x001F},
                                           {1, 1, 1, 0, 0, 0, 0},
                                           {4, 1, 1, 0, 0, 0, 0},
                                           {2, 8, 1, 0, 0, 0, 0},
                                           {32, 32, 2, 0, 0xF800, 0x07E0, 0x001F},
                                           {3, 7, 2, 0, 0xF800, 0x07E0, 0x001F}};
    // Corners on the screen (x, y) and the texture's repeats across the triangle.
    const struct {
        const char* name;
        float x[3], y[3];
        float repeats;
    } shapes[] = {
        {"one pixel wide", {20.2f, 21.1f, 20.6f}, {1.0f, 2.0f, 40.0f}, 1.0f},
        {"a pixel wide leaning", {5.5f, 6.7f, 30.2f}, {2.0f, 2.0f, 41.0f}, 3.0f},
        {"against the right edge", {59.5f, 80.0f, 75.0f}, {0.0f, 5.0f, 43.0f}, 2.0f},
        {"one to seven pixels in from the right edge", {60.5f, 67.0f, 67.0f}, {0.0f, 0.0f, 43.0f}, 5.0f},
        {"the whole width", {-5.0f, 90.0f, 30.0f}, {-3.0f, 10.0f, 50.0f}, 7.5f},
        {"from the left edge", {-10.0f, 9.0f, -2.0f}, {0.0f, 20.0f, 43.0f}, -4.0f},
    };
    for (const bool format555 : {false, true}) {
        Numbers numbers(format555 ? 17 : 19);
        const Textures textures(numbers, kSmallKinds);
        for (const auto& shape : shapes) {
            Buffers narrow(67, 43, format555, 31), wide(67, 43, format555, 31);
            SoftwareDevice narrowDevice, wideDevice;
            narrowDevice.SetWideLanes(false);
            wideDevice.SetWideLanes(true);
            narrowDevice.SetTarget(narrow.Target());
            wideDevice.SetTarget(wide.Target());
            D3DVIEWPORT2 viewport;
            viewport.dwWidth = 67;
            viewport.dwHeight = 43;
            for (SoftwareDevice* device : {&narrowDevice, &wideDevice}) {
                device->SetViewport(viewport);
                device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
                device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
                device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
                device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
                device->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x00604020);
            }
            for (size_t texture = 0; texture < textures.images.size(); ++texture)
                for (int states = 0; states < 32; ++states) {
                    D3DTLVERTEX corners[3];
                    for (int i = 0; i < 3; ++i) {
                        D3DTLVERTEX& c = corners[i];
                        c.sx = shape.x[i];
                        c.sy = shape.y[i];
                        c.sz = numbers.Range(0.0f, 1.0f);
                        c.rhw = numbers.Range(0.2f, 2.0f);
                        c.color = numbers.Next() | (numbers.Next() << 24);
                        c.specular = numbers.Next() | (numbers.Next() << 24);
                        c.tu = (i == 1 ? shape.repeats : 0.0f) + numbers.Range(-0.5f, 0.5f);
                        c.tv = (i == 2 ? shape.repeats : 0.0f) + numbers.Range(-0.5f, 0.5f);
                    }
                    for (SoftwareDevice* device : {&narrowDevice, &wideDevice}) {
                        device->SetTexture(&textures.images[texture]);
                        device->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, (states & 1) != 0);
                        device->SetRenderState(D3DRENDERSTATE_FOGENABLE, (states & 2) != 0);
                        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, (states & 4) != 0);
                        device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, (states & 8) != 0);
                        device->SetRenderState(D3DRENDERSTATE_ZENABLE, (states & 16) != 0);
                        device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND,
                                               (states & 6) == 6 ? D3DTBLEND_MODULATEALPHA : D3DTBLEND_MODULATE);
                        device->Draw(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, corners, 3, nullptr, 0);
                    }
                }
            const char* target = format555 ? "5/5/5" : "5/6/5";
            EXPECT_EQ(narrow.pixels, wide.pixels) << shape.name << ", " << target;
            EXPECT_EQ(narrow.depth, wide.depth) << shape.name << ", " << target;
            EXPECT_NE(narrow.pixels, Buffers(67, 43, format555, 31).pixels) << shape.name << ", " << target;
        }
    }
}

// Texture coordinates where the texel's floor is hard to get right: on texel bounds, below zero,
// at the size past which coordinates count as zero, and on the widest textures the eight lanes round
// down with one instruction (2048) and the narrowest that they do not (4096), with runs of lanes
// that fail depth in part: both widths sample the same texels.
TEST(SoftwareDeviceLanesTest, EightLanesFindTheTexelsOfFour)
{
    if (!SoftwareDevice::ProcessorHasWideLanes())
        GTEST_SKIP() << "the processor has no eight-lane registers";
    constexpr TextureKind kLongKinds[] = {{2048, 1, 2, 0, 0xF800, 0x07E0, 0x001F},
                                          {1, 2048, 1, 0, 0, 0, 0},
                                          {4096, 2, 2, 0, 0xF800, 0x07E0, 0x001F},
                                          {2, 4096, 2, 0x8000, 0x7C00, 0x03E0, 0x001F},
                                          {2, 2, 2, 0, 0xF800, 0x07E0, 0x001F}};
    // u and v at the left and right corners (the bottom corner takes the left's), along a row.
    const struct {
        const char* name;
        float u[2], v[2];
    } walks[] = {
        {"texel bounds", {0.0f, 1.0f}, {0.0f, 1.0f}},
        {"below zero", {-3.0f, -1.0f}, {-0.5f, -2.5f}},
        {"across zero", {-0.25f, 0.25f}, {0.3f, -0.3f}},
        {"near the limit", {999990.0f, 999999.9f}, {-999999.9f, -999990.0f}},
        {"past the limit", {999000.0f, 1001000.0f}, {-1001000.0f, -999000.0f}},
        {"many repeats", {-300.0f, 700.0f}, {1500.0f, -900.0f}},
    };
    for (const bool perspective : {false, true}) {
        Numbers numbers(perspective ? 41 : 43);
        const Textures textures(numbers, kLongKinds);
        for (const auto& walk : walks) {
            Buffers narrow(67, 43, false, 37), wide(67, 43, false, 37);
            SoftwareDevice narrowDevice, wideDevice;
            narrowDevice.SetWideLanes(false);
            wideDevice.SetWideLanes(true);
            narrowDevice.SetTarget(narrow.Target());
            wideDevice.SetTarget(wide.Target());
            D3DVIEWPORT2 viewport;
            viewport.dwWidth = 67;
            viewport.dwHeight = 43;
            for (size_t texture = 0; texture < textures.images.size(); ++texture) {
                D3DTLVERTEX corners[3];
                const float x[3] = {-2.0f, 70.0f, -2.0f}, y[3] = {-1.0f, 20.0f, 44.0f};
                for (int i = 0; i < 3; ++i) {
                    D3DTLVERTEX& c = corners[i];
                    c.sx = x[i];
                    c.sy = y[i];
                    c.sz = numbers.Range(0.3f, 0.7f); // the random depth buffer fails some lanes of a run
                    c.rhw = perspective ? numbers.Range(0.5f, 1.5f) : 1.0f;
                    c.color = numbers.Next() | 0xFF000000u;
                    c.specular = 0;
                    c.tu = walk.u[i == 1 ? 1 : 0];
                    c.tv = walk.v[i == 1 ? 1 : 0];
                }
                for (SoftwareDevice* device : {&narrowDevice, &wideDevice}) {
                    device->SetViewport(viewport);
                    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
                    device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
                    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
                    device->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, perspective);
                    device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
                    device->SetTexture(&textures.images[texture]);
                    device->Draw(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, corners, 3, nullptr, 0);
                }
                EXPECT_EQ(narrow.pixels, wide.pixels) << walk.name << ", texture " << texture;
                EXPECT_EQ(narrow.depth, wide.depth) << walk.name << ", texture " << texture;
            }
            EXPECT_NE(narrow.pixels, Buffers(67, 43, false, 37).pixels) << walk.name;
        }
    }
}

// Untextured triangles go to the drawers of lanes; a black texture added to the colour (which
// leaves it as it is) goes to the plain drawer of one pixel at a time. Over the shapes that end a
// run of lanes early, depth that fails in part of a run, fog, specular and every blend factor, on
// both targets and at both widths, the two draw the same pixels and depths.
TEST(SoftwareDeviceLanesTest, UntexturedLanesDrawThePixelsOfOneAtATime)
{
    const struct {
        const char* name;
        float x[3], y[3];
    } shapes[] = {
        {"one pixel wide", {20.2f, 21.1f, 20.6f}, {1.0f, 2.0f, 40.0f}},
        {"against the right edge", {59.5f, 80.0f, 75.0f}, {0.0f, 5.0f, 43.0f}},
        {"one to seven pixels in from the right edge", {60.5f, 67.0f, 67.0f}, {0.0f, 0.0f, 43.0f}},
        {"the whole width", {-5.0f, 90.0f, 30.0f}, {-3.0f, 10.0f, 50.0f}},
    };
    constexpr TextureKind kBlack[] = {{1, 1, 2, 0, 0xF800, 0x07E0, 0x001F}};
    for (const bool wideLanes : {false, true}) {
        if (wideLanes && !SoftwareDevice::ProcessorHasWideLanes())
            continue;
        for (const bool format555 : {false, true}) {
            Numbers numbers(format555 ? 53 : 59);
            Textures black(numbers, kBlack);
            std::fill(black.texels[0].begin(), black.texels[0].end(), uint8_t(0)); // black
            for (const auto& shape : shapes) {
                const std::string where = std::string(shape.name) + (format555 ? ", 5/5/5" : ", 5/6/5") +
                                          (wideLanes ? ", eight lanes" : ", four lanes");
                Buffers lanes(67, 43, format555, 47), plain(67, 43, format555, 47);
                SoftwareDevice lanesDevice, plainDevice;
                lanesDevice.SetWideLanes(wideLanes);
                plainDevice.SetWideLanes(wideLanes);
                lanesDevice.SetTarget(lanes.Target());
                plainDevice.SetTarget(plain.Target());
                plainDevice.SetTexture(&black.images[0]);
                plainDevice.SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_ADD);
                D3DVIEWPORT2 viewport;
                viewport.dwWidth = 67;
                viewport.dwHeight = 43;
                for (SoftwareDevice* device : {&lanesDevice, &plainDevice}) {
                    device->SetViewport(viewport);
                    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
                    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
                    device->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x00604020);
                }
                for (int states = 0; states < 13 * 13; ++states) {
                    D3DTLVERTEX corners[3];
                    for (int i = 0; i < 3; ++i) {
                        D3DTLVERTEX& c = corners[i];
                        c.sx = shape.x[i];
                        c.sy = shape.y[i];
                        c.sz = numbers.Range(0.0f, 1.0f); // against the random depths: some lanes of a run fail
                        c.rhw = numbers.Range(0.2f, 2.0f);
                        c.color = numbers.Next() | (numbers.Next() << 24);
                        c.specular = numbers.Next() | (numbers.Next() << 24);
                        c.tu = numbers.Range(-1.0f, 2.0f);
                        c.tv = numbers.Range(-1.0f, 2.0f);
                    }
                    for (SoftwareDevice* device : {&lanesDevice, &plainDevice}) {
                        device->SetRenderState(D3DRENDERSTATE_ZENABLE, (states & 1) != 0);
                        device->SetRenderState(D3DRENDERSTATE_FOGENABLE, (states & 2) != 0);
                        device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, (states & 4) != 0);
                        device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, (states & 8) != 0);
                        device->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, (states & 16) != 0);
                        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, states % 3 != 0);
                        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, DWORD(1 + states % 13));
                        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, DWORD(1 + states / 13));
                        device->Draw(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, corners, 3, nullptr, 0);
                    }
                    // Each draw's pixels, before the next draws over them.
                    ASSERT_EQ(lanes.pixels, plain.pixels) << where << ", states " << states;
                    ASSERT_EQ(lanes.depth, plain.depth) << where << ", states " << states;
                }
                EXPECT_NE(lanes.pixels, Buffers(67, 43, format555, 47).pixels) << where;
            }
        }
    }
}

// The drawers of lanes queue up the runs of many rows of a triangle before they read texels and
// write: drawn whole, a triangle's rows share queues that fill and empty in the middle of rows;
// drawn a row at a time (a viewport one row high, which leaves every other row's pixels and the
// attributes as they are), each draw hands the drawer one row. Over thin triangles, rows longer
// than a queue, edges at the target's border, depth that fails in part of a run or in whole runs,
// the smallest and repeating textures, keys, fog, specular light and blending, on both targets and
// at both widths, the two draw the same pixels and depths.
TEST(SoftwareDeviceLanesTest, QueuedRunsDrawThePixelsOfOneRowAtATime)
{
    constexpr int kWidth = 300, kHeight = 41;
    const struct {
        const char* name;
        float x[3], y[3];
    } shapes[] = {
        {"one pixel wide", {20.2f, 21.1f, 20.6f}, {1.0f, 2.0f, 40.0f}},
        {"a thin sliver leaning", {3.0f, 290.0f, 5.0f}, {0.5f, 38.0f, 3.0f}},
        {"rows longer than a queue", {-20.0f, 330.0f, 150.0f}, {-3.0f, 12.0f, 45.0f}},
        {"against the right edge", {240.5f, 320.0f, 297.0f}, {0.0f, 5.0f, 41.0f}},
        {"short rows, many of them", {100.0f, 109.0f, 104.0f}, {-1.0f, 20.0f, 42.0f}},
    };
    constexpr TextureKind kKinds[] = {{1, 2, 2, 0, 0xF800, 0x07E0, 0x001F},
                                      {2, 2, 2, 0x8000, 0x7C00, 0x03E0, 0x001F},
                                      {6, 10, 2, 0xF000, 0x0F00, 0x00F0, 0x000F},
                                      {16, 8, 1, 0, 0, 0, 0}};
    constexpr DWORD kMapBlends[] = {D3DTBLEND_MODULATE, D3DTBLEND_MODULATEALPHA, D3DTBLEND_MODULATEMASK};
    for (const bool wideLanes : {false, true}) {
        if (wideLanes && !SoftwareDevice::ProcessorHasWideLanes())
            continue;
        for (const bool format555 : {false, true}) {
            Numbers numbers(format555 ? 61 : 67);
            const Textures textures(numbers, kKinds);
            for (const auto& shape : shapes) {
                const std::string where = std::string(shape.name) + (format555 ? ", 5/5/5" : ", 5/6/5") +
                                          (wideLanes ? ", eight lanes" : ", four lanes");
                Buffers whole(kWidth, kHeight, format555, 71), rows(kWidth, kHeight, format555, 71);
                SoftwareDevice wholeDevice, rowsDevice;
                wholeDevice.SetWideLanes(wideLanes);
                rowsDevice.SetWideLanes(wideLanes);
                wholeDevice.SetTarget(whole.Target());
                rowsDevice.SetTarget(rows.Target());
                for (SoftwareDevice* device : {&wholeDevice, &rowsDevice}) {
                    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
                    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
                    device->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x00604020);
                    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
                    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
                }
                for (int states = 0; states < 64; ++states) {
                    D3DTLVERTEX corners[3];
                    // Near depths in some draws and far ones in others: whole runs fail against the
                    // random depth buffer, or some of their lanes do.
                    const float nearest = (states & 32) != 0 ? 0.0f : 0.5f;
                    for (int i = 0; i < 3; ++i) {
                        D3DTLVERTEX& c = corners[i];
                        c.sx = shape.x[i];
                        c.sy = shape.y[i];
                        c.sz = numbers.Range(nearest, 1.0f);
                        c.rhw = numbers.Range(0.2f, 2.0f);
                        c.color = numbers.Next() | (numbers.Next() << 24);
                        c.specular = numbers.Next() | (numbers.Next() << 24);
                        c.tu = numbers.Range(-3.0f, 4.0f);
                        c.tv = numbers.Range(-3.0f, 4.0f);
                    }
                    const TextureImage& texture = textures.images[size_t(states) % textures.images.size()];
                    for (SoftwareDevice* device : {&wholeDevice, &rowsDevice}) {
                        device->SetTexture(&texture);
                        device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, kMapBlends[states % 3]);
                        device->SetRenderState(D3DRENDERSTATE_ZENABLE, (states & 1) != 0 || (states & 32) != 0);
                        device->SetRenderState(D3DRENDERSTATE_FOGENABLE, (states & 2) != 0);
                        device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, (states & 4) != 0);
                        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, (states & 8) != 0);
                        device->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, (states & 16) == 0);
                        device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, states % 5 == 0);
                    }
                    D3DVIEWPORT2 viewport;
                    viewport.dwWidth = kWidth;
                    viewport.dwHeight = kHeight;
                    wholeDevice.SetViewport(viewport);
                    wholeDevice.Draw(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, corners, 3, nullptr, 0);
                    for (int y = 0; y < kHeight; ++y) {
                        viewport.dwY = DWORD(y);
                        viewport.dwHeight = 1;
                        rowsDevice.SetViewport(viewport);
                        rowsDevice.Draw(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, corners, 3, nullptr, 0);
                    }
                    // Each draw's pixels, before the next draws over them.
                    ASSERT_EQ(whole.pixels, rows.pixels) << where << ", states " << states;
                    ASSERT_EQ(whole.depth, rows.depth) << where << ", states " << states;
                }
                EXPECT_NE(whole.pixels, Buffers(kWidth, kHeight, format555, 71).pixels) << where;
            }
        }
    }
}

// One row of a triangle, the plain way: the first pixel and the one past the last whose centres are
// inside, between left and right.
void OneRow(const SoftwareDevice::Vertex& top, const SoftwareDevice::Vertex& mid, const SoftwareDevice::Vertex& bottom,
            int y, int left, int right, int& start, int& end)
{
    auto bound = [](float value, int low, int high) {
        if (!(value > float(low)))
            return low;
        if (value > float(high))
            return high;
        return int(value);
    };
    const float yc = float(y) + 0.5f;
    const float xLong = top.x + (yc - top.y) * (bottom.x - top.x) / (bottom.y - top.y);
    float xShort;
    if (yc < mid.y)
        xShort = mid.y > top.y ? top.x + (yc - top.y) * (mid.x - top.x) / (mid.y - top.y) : mid.x;
    else
        xShort = bottom.y > mid.y ? mid.x + (yc - mid.y) * (bottom.x - mid.x) / (bottom.y - mid.y) : mid.x;
    start = bound(std::ceil(std::min(xLong, xShort) - 0.5f), left, right);
    end = bound(std::ceil(std::max(xLong, xShort) - 0.5f), left, right);
}

// Triangles of every kind of row: a pixel wide or less, flat on top or below, edges through pixel
// centres, against and past the bounds, far outside them and edges of infinite slope; and random
// ones. Four rows at a time give each row's pixels as one row at a time does.
TEST(SoftwareDeviceRowsTest, FourRowsAtATimeCoverTheRowsOfOne)
{
    struct Corners {
        const char* name;
        float x[3], y[3]; // top, middle, bottom
    };
    const float huge = 3.0e38f;
    std::vector<Corners> cases = {
        {"one pixel wide", {20.2f, 21.1f, 20.6f}, {1.0f, 2.0f, 40.0f}},
        {"thinner than a pixel", {10.49f, 10.51f, 10.5f}, {0.3f, 17.7f, 30.1f}},
        {"flat on top", {3.0f, 40.0f, 20.0f}, {5.0f, 5.0f, 30.0f}},
        {"flat below", {20.0f, 3.0f, 40.0f}, {5.0f, 30.0f, 30.0f}},
        {"edges through pixel centres", {4.5f, 12.5f, 30.5f}, {2.5f, 10.5f, 20.5f}},
        {"against the left and right bounds", {0.0f, 64.0f, 64.0f}, {0.0f, 0.0f, 40.0f}},
        {"past the bounds", {-30.0f, 100.0f, 40.0f}, {-10.0f, 15.0f, 60.0f}},
        {"far outside", {-1.0e7f, 1.0e7f, 2.0e5f}, {-3.0f, 7.0f, 1.0e6f}},
        {"edges of infinite slope", {-huge, huge, 0.0f}, {0.0f, 1.0f, 9.0f}},
        {"nearly level", {0.0f, 64.0f, 32.0f}, {10.0f, 10.0001f, 10.0002f}},
        {"a bound between two pixels", {1.2f, 63.6f, 1.7f}, {0.2f, 20.0f, 39.9f}},
    };
    Numbers numbers(29);
    for (int i = 0; i < 300; ++i) {
        Corners random{"random", {}, {}};
        const float reach = numbers.OneIn(3) ? numbers.Range(0.1f, 3.0f) : numbers.Range(3.0f, 90.0f);
        for (int k = 0; k < 3; ++k) {
            random.x[k] = numbers.Range(-10.0f, 74.0f) + numbers.Range(-reach, reach);
            random.y[k] = numbers.Range(-10.0f, 50.0f);
        }
        std::sort(random.y, random.y + 3);
        cases.push_back(random);
    }
    const struct {
        int left, right;
    } bounds[] = {{0, 64}, {3, 61}, {0, 1}, {20, 20}};
    for (const Corners& c : cases) {
        SoftwareDevice::Vertex corners[3] = {};
        for (int k = 0; k < 3; ++k)
            corners[k].x = c.x[k], corners[k].y = c.y[k];
        for (const auto& bound : bounds) {
            const TriangleRows rows(corners[0], corners[1], corners[2], bound.left, bound.right);
            for (int firstRow = -8; firstRow < 48; firstRow += 4) {
                int starts[4], ends[4];
                rows.Four(firstRow, starts, ends);
                for (int row = 0; row < 4; ++row) {
                    int start = 0, end = 0;
                    OneRow(corners[0], corners[1], corners[2], firstRow + row, bound.left, bound.right, start, end);
                    ASSERT_EQ(start, starts[row]) << c.name << ", row " << firstRow + row << ", left " << bound.left;
                    ASSERT_EQ(end, ends[row]) << c.name << ", row " << firstRow + row << ", left " << bound.left;
                }
            }
        }
    }
}

} // namespace
