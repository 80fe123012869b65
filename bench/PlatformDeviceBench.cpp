// The platform's 3-D device: frames of clear + 1,000 lit triangles + flip at 640x480x16, headless;
// Gouraud-shaded, and textured as the battle draws its ground and models. And the present of a
// frame full screen on a 1920x1080 display.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/AllocationCounter.h"
#include "platform/Direct3D.h"
#include "platform/Window.h"

namespace {

// Each benchmark builds its own stack in a fixed order: window class, window, DirectDraw, a flip
// chain of front and back buffer, and only then the timed loop. DeviceFrames adds a depth buffer
// and a 3-D device and serves both triangle benchmarks, its flag choosing whether
// CreateBenchTexture and the fog and blend states come in. PlatformPresentFullScreen makes no 3-D
// device and times Flip alone. Headless mode and the window system are shared by the whole
// process, so each run sets them first and resets the window system last. Random content comes
// from fixed seeds, which keeps the workload the same between runs.
LRESULT BenchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// A 16-bit texture in system memory of random texels, each channel's mask given; its handle on the device.
D3DTEXTUREHANDLE CreateBenchTexture(IDirectDraw2* draw, IDirect3DDevice2* device, DWORD red, DWORD green, DWORD blue,
                                    DWORD alpha, IDirectDrawSurface*& surface)
{
    DDSURFACEDESC desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = 64;
    desc.dwHeight = 64;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB | (alpha != 0 ? DDPF_ALPHAPIXELS : 0);
    desc.ddpfPixelFormat.dwRGBBitCount = 16;
    desc.ddpfPixelFormat.dwRBitMask = red;
    desc.ddpfPixelFormat.dwGBitMask = green;
    desc.ddpfPixelFormat.dwBBitMask = blue;
    desc.ddpfPixelFormat.dwRGBAlphaBitMask = alpha;
    draw->CreateSurface(&desc, &surface, nullptr);
    // Lock fills desc with the memory's address and pitch, which the loop needs: rows lie lPitch
    // bytes apart, and that may be more than the 128 bytes of 64 texels.
    surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
    uint32_t seed = 777;
    for (DWORD y = 0; y < desc.dwHeight; ++y)
        for (DWORD x = 0; x < desc.dwWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const auto texel = uint16_t(seed >> 16);
            std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * 2, &texel, sizeof(texel));
        }
    surface->Unlock(nullptr);
    IDirect3DTexture2* face = nullptr;
    surface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&face));
    D3DTEXTUREHANDLE handle = 0;
    face->GetHandle(device, &handle);
    // The caller draws with the handle, not with this interface; the texture's surface stays alive
    // through the caller's pointer and is released there.
    face->Release();
    return handle;
}

// Frames of 1,000 triangles on a 640x480 target with depth: Gouraud-shaded, or textured as the
// battle draws (modulated, perspective-correct, in vertex fog, a third of them blended).
void DeviceFrames(benchmark::State& state, bool textured)
{
    // Google Benchmark may call this function several times while it settles the iteration count,
    // so the mode is set and the state reset before anything is built.
    platform::SetHeadless(true);
    platform::ResetWindowSystem();
    platform::ResetDisplayDevice();
    WNDCLASSEXA windowClass;
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = BenchProc;
    windowClass.lpszClassName = "DeviceBench";
    RegisterClassExA(&windowClass);
    HWND window = CreateWindowExA(0, "DeviceBench", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);

    IDirectDraw* directDraw = nullptr;
    IDirectDraw2* draw = nullptr;
    IDirect3D2* direct3D = nullptr;
    DirectDrawCreate(nullptr, &directDraw, nullptr);
    directDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&draw));
    directDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&direct3D));
    draw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    draw->SetDisplayMode(640, 480, 16, 0, 0);
    DDSURFACEDESC desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 1;
    desc.ddsCaps.dwCaps =
        DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
    IDirectDrawSurface* front = nullptr;
    draw->CreateSurface(&desc, &front, nullptr);
    DDSCAPS backCaps{DDSCAPS_BACKBUFFER};
    IDirectDrawSurface* back = nullptr;
    // GetAttachedSurface finds the buffer made along with the front one and adds a reference,
    // which is why back has its own Release at the end.
    front->GetAttachedSurface(&backCaps, &back);
    DDSURFACEDESC z;
    z.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
    z.dwWidth = 640;
    z.dwHeight = 480;
    z.dwZBufferBitDepth = 16;
    z.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
    IDirectDrawSurface* depth = nullptr;
    draw->CreateSurface(&z, &depth, nullptr);
    // Attached before CreateDevice, since the device takes its depth buffer from the render target
    // it is given.
    back->AddAttachedSurface(depth);
    IDirect3DDevice2* device = nullptr;
    direct3D->CreateDevice(IID_IDirect3DHALDevice, back, &device);
    IDirect3DViewport2* viewport = nullptr;
    direct3D->CreateViewport(&viewport, nullptr);
    device->AddViewport(viewport);
    D3DVIEWPORT2 data;
    data.dwWidth = 640;
    data.dwHeight = 480;
    viewport->SetViewport2(&data);
    device->SetCurrentViewport(viewport);
    // Near plane 1, far plane 100, and w is the view depth: z = 1 gives (100 - 100) / 99 = 0, and
    // z = 100 gives (10000 - 100) / 99 / 100 = 1. The 4/3 on y matches the 0.75 in the vertices'
    // cy, so centres fill the screen from edge to edge.
    D3DMATRIX projection;
    projection.m[0][0] = 1.0f;
    projection.m[1][1] = 640.0f / 480.0f;
    projection.m[2][2] = 100.0f / 99.0f;
    projection.m[2][3] = 1.0f;
    projection.m[3][2] = -100.0f / 99.0f;
    device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
    // The textured triangles lean, so their winding on screen varies. The third corner is 1.18
    // times as deep and only 0.09 of the depth higher; once cy passes half the depth it projects
    // below the first corner and the triangle turns over. With culling on, part of the scene would
    // drop out.
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    IDirectDrawSurface* textures[2] = {};
    D3DTEXTUREHANDLE opaque = 0, translucent = 0;
    if (textured) {
        opaque = CreateBenchTexture(draw, device, 0xF800, 0x07E0, 0x001F, 0, textures[0]);
        translucent = CreateBenchTexture(draw, device, 0x0F00, 0x00F0, 0x000F, 0xF000, textures[1]);
        device->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE);
        device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
        device->SetRenderState(D3DRENDERSTATE_FOGENABLE, TRUE);
        device->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x00708090);
        // With these factors a texel of alpha 5 out of 15 gives a third of its own colour and
        // keeps two thirds of what is already drawn. They matter only in batches that turn on
        // ALPHABLENDENABLE.
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        const float fogStart = 10.0f, fogEnd = 60.0f;
        DWORD value;
        device->SetLightState(D3DLIGHTSTATE_FOGMODE, D3DFOG_LINEAR);
        // The fog distances are floats passed through a DWORD parameter, so their bits are copied;
        // a cast would convert 10.0 to the integer 10. A vertex at depth 35 is half fogged: (60 -
        // 35) / 50.
        std::memcpy(&value, &fogStart, sizeof(value));
        device->SetLightState(D3DLIGHTSTATE_FOGSTART, value);
        std::memcpy(&value, &fogEnd, sizeof(value));
        device->SetLightState(D3DLIGHTSTATE_FOGEND, value);
    }

    // 1,000 triangles about 20 pixels across (textured: 30, leaning away), scattered over the screen
    // at varied depths.
    std::vector<D3DLVERTEX> vertices;
    uint32_t seed = 12345;
    // Gives a float from 0 up to but not including 1. The top 24 bits of the seed fit a float
    // exactly, and dropping the low 8 avoids the bits that repeat soonest.
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 1000; ++i) {
        const float depthOf = 5.0f + next() * 40.0f;
        const float cx = (next() * 2.0f - 1.0f) * depthOf, cy = (next() * 2.0f - 1.0f) * depthOf * 0.75f;
        // Size grows with depth, so triangles look alike in size wherever they stand: 0.06 of the
        // depth is 0.06 * 320, about 19 pixels, and 0.09 is about 29.
        const float size = depthOf * (textured ? 0.09f : 0.06f);
        for (int corner = 0; corner < 3; ++corner) {
            D3DLVERTEX v;
            v.x = cx + (corner == 1 ? size : 0.0f);
            v.y = cy + (corner == 2 ? size : 0.0f);
            v.z = depthOf + (textured && corner == 2 ? size * 2.0f : 0.0f);
            v.tu = corner == 1 ? 2.0f : 0.0f;
            v.tv = corner == 2 ? 2.0f : 0.0f;
            v.color = 0xFF000000u | (uint32_t(next() * 16777215.0f) & 0xFFFFFF);
            v.specular = 0xFF000000u;
            vertices.push_back(v);
        }
    }
    D3DRECT everything{0, 0, 640, 480};
    // Reset after the setup, so that the triangle count read below covers the timed frames alone.
    platform::ResetDeviceCounters();
    for (auto _ : state) {
        viewport->Clear(1, &everything, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
        device->BeginScene();
        // 300 vertices are 100 whole triangles, so no triangle is split between calls, and 3,000
        // vertices make ten batches. Those starting at 600, 1500 and 2400 leave 600 modulo 900 and
        // are blended, which is 300 of the 1,000 triangles.
        for (size_t first = 0; first < vertices.size(); first += 300) {
            if (textured) {
                // Every third batch blended, as the battle's effects and translucent parts are.
                const bool blended = first % 900 == 600;
                device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, blended ? translucent : opaque);
                device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, blended ? TRUE : FALSE);
            }
            device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, vertices.data() + first,
                                  DWORD(std::min<size_t>(300, vertices.size() - first)), 0);
        }
        device->EndScene();
        front->Flip(nullptr, DDFLIP_WAIT);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["drawn"] = double(platform::GetDeviceCounters().triangles) / double(state.iterations());

    // The entries stay null in the untextured run, which creates no textures.
    for (IDirectDrawSurface* texture : textures)
        if (texture != nullptr)
            texture->Release();
    viewport->Release();
    device->Release();
    depth->Release();
    back->Release();
    front->Release();
    direct3D->Release();
    draw->Release();
    directDraw->Release();
    platform::ResetWindowSystem();
}

void PlatformDeviceFrame(benchmark::State& state)
{
    DeviceFrames(state, false);
}
BENCHMARK(PlatformDeviceFrame)->Unit(benchmark::kMillisecond);

void PlatformDeviceTexturedFrame(benchmark::State& state)
{
    DeviceFrames(state, true);
}
BENCHMARK(PlatformDeviceTexturedFrame)->Unit(benchmark::kMillisecond);

// Flips of a 640x480 frame full screen on a 1920x1080 display, where the frame is shown scaled to
// 1440x1080 between black bars: the present alone, from memory into the window's 32-bit surface.
// The display is SDL's offscreen one (the window's surface in memory), made 1920x1080.
void PlatformPresentFullScreen(benchmark::State& state)
{
    // The window's surface in memory, as the X11 one is (shared with the server), not a texture of
    // an OpenGL renderer that SDL would make for it.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        // SDL reads the driver name when its video starts, so the variables are set only while
        // that is still to come.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    }
    platform::SetHeadless(false);
    platform::ResetWindowSystem();
    platform::ResetDisplayDevice();
    WNDCLASSEXA windowClass;
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = BenchProc;
    windowClass.lpszClassName = "PresentBench";
    RegisterClassExA(&windowClass);
    HWND window = CreateWindowExA(0, "PresentBench", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                                  nullptr, nullptr);
    auto* native = static_cast<SDL_Window*>(platform::GetNativeWindow(window));
    IDirectDraw* directDraw = nullptr;
    IDirectDraw2* draw = nullptr;
    IDirectDrawSurface* front = nullptr;
    IDirectDrawSurface* back = nullptr;
    if (native != nullptr) {
        // The window leaves full screen first, because SDL sizes a full-screen window by its
        // display mode and not by SDL_SetWindowSize.
        SDL_SetWindowFullscreen(native, 0);
        SDL_SetWindowSize(native, 1920, 1080);
        DirectDrawCreate(nullptr, &directDraw, nullptr);
        directDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&draw));
        draw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
        draw->SetDisplayMode(640, 480, 16, 0, 0);
        DDSURFACEDESC desc;
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = 1;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        draw->CreateSurface(&desc, &front, nullptr);
        DDSCAPS backCaps{DDSCAPS_BACKBUFFER};
        if (front != nullptr)
            front->GetAttachedSurface(&backCaps, &back);
    }
    // One test covers each way the setup can fall short: no native window, no front surface, or no
    // attached back buffer. The timed loop is then skipped, but the releases below still run.
    if (back == nullptr) {
        state.SkipWithError("no window on SDL's offscreen display");
    } else {
        // Both buffers a frame of smooth colours with some noise, as a battle's are.
        for (int i = 0; i < 2; ++i) {
            DDSURFACEDESC desc;
            back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
            uint32_t seed = 4242;
            for (DWORD y = 0; y < desc.dwHeight; ++y) {
                auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch);
                for (DWORD x = 0; x < desc.dwWidth; ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    // Packed as 5-6-5. Red runs 0 to 31 across the width and green 0 to 59 down
                    // the height; blue reaches at most 27 plus noise of 0 to 3, so it never wraps.
                    // At x = 100, y = 80 that is red 5, green 10 and blue 4 to 7.
                    row[x] = uint16_t((x / 20 % 32) << 11 | (y / 8 % 64) << 5 | ((x + y) / 40 + (seed >> 30)) % 32);
                }
            }
            back->Unlock(nullptr);
            // The flip exchanges the two buffers' memory, so the second pass through the same
            // pointer fills the other one. The surface has to be unlocked before it.
            front->Flip(nullptr, DDFLIP_WAIT);
        }
        // Read after the fill, so the counter reports allocations per present and not those of the
        // setup.
        const uint64_t allocated = AllocationCount();
        for (auto _ : state)
            front->Flip(nullptr, DDFLIP_WAIT);
        state.counters["allocations"] = double(AllocationCount() - allocated) / double(state.iterations());
    }
    if (back != nullptr)
        back->Release();
    if (front != nullptr)
        front->Release();
    if (draw != nullptr)
        draw->Release();
    if (directDraw != nullptr)
        directDraw->Release();
    platform::ResetWindowSystem();
    platform::SetHeadless(true);
}
BENCHMARK(PlatformPresentFullScreen)->Unit(benchmark::kMillisecond);

} // namespace
