// The terrain of the demo set's bench and valley maps drawn alone from fixed camera poses, in both
// display modes: the pixels and the depth buffer are pinned by checksum, so that a change to how
// the ground and water reach the drawers cannot move a pixel. A steady frame of the battle then
// allocates nothing in the terrain.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "app/FrameCallbacks.h"
#include "app/GameApp.h"
#include "common/renderer/Renderer.h"
#include "core/Quat.h"
#include "core/Vector3.h"
#include "effects/Observer.h"
#include "platform/DirectDraw.h"
#include "tests/app/AppTestSupport.h"
#include "tests/tools/DemoDataSupport.h"
#include "world/TerrainEngine.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (its header does not come with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#define QUENDRIL_COUNTS_ALLOCATIONS 1
#endif

namespace {

#if defined(QUENDRIL_COUNTS_ALLOCATIONS)
// Every heap allocation of the process while counting is on, told by the sanitizer's allocator.
std::atomic<bool> gCounting{false};
std::atomic<uint64_t> gAllocations{0};
void CountAllocation(const volatile void*, size_t)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
}
void IgnoreFree(const volatile void*) {}
#endif

namespace fs = std::filesystem;

// FNV-1a over the rows of a locked surface (the row's pixels only, not its padding).
uint64_t SurfaceChecksum(IDirectDrawSurface* surface)
{
    uint64_t hash = 1469598103934665603ull;
    if (surface == nullptr)
        return 0;
    DDSURFACEDESC desc;
    if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(desc.lpSurface);
    const size_t rowBytes = size_t(desc.dwWidth) * size_t(desc.ddpfPixelFormat.dwRGBBitCount / 8);
    for (DWORD y = 0; y < desc.dwHeight; ++y) {
        const uint8_t* row = bytes + size_t(y) * size_t(desc.lPitch);
        for (size_t i = 0; i < rowBytes; ++i) {
            hash ^= row[i];
            hash *= 1099511628211ull;
        }
    }
    surface->Unlock(desc.lpSurface);
    return hash;
}

struct Pose {
    const char* name;
    float x, y;   // over the ground at
    float height; // above it
    float yaw;    // degrees from +x
    float pitch;  // degrees down
};

// The start view first (the pose is left as the mission placed it), then poses over the map.
constexpr Pose kPoses[] = {
    {"start", 0, 0, 0, 0, 0},
    {"high over the middle", 0.5f, 0.5f, 120.0f, 30.0f, 20.0f},
    {"low across", 0.4f, 0.6f, 8.0f, 200.0f, 5.0f},
    {"steeply down", 0.6f, 0.35f, 60.0f, 110.0f, 60.0f},
    {"level at the edge", 0.02f, 0.5f, 30.0f, 0.0f, 0.0f},
};

struct Pinned {
    const char* mission;
    const char* commandLine;
    int width;
    int height;
    uint64_t colour[std::size(kPoses)];
    uint64_t depth[std::size(kPoses)];
};

class TerrainPixelsTest : public AppTest {
protected:
    // The mission started from the command line in a fresh copy of the set, the generators and
    // clock alike at every run.
    void StartMission(const char* mission, const char* commandLine, int width, int height)
    {
        ResetWorld();
        WriteFile(mFolder / "Quendril.ini", "[Quendril]\r\nScreenWidth=" + std::to_string(width) +
                                                "\r\nScreenHeight=" + std::to_string(height) + "\r\n");
        demodatatest::StartAlike();
        StartApp((std::string(commandLine) + " gogogo kazfile=" + mission).c_str());
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
        ASSERT_NE(gGameApp.mBattle.mTerrain, nullptr);
        ASSERT_NE(gGameApp.mBattle.mObserver, nullptr);
    }

    static void Frame()
    {
        platform::AdvanceClock(33);
        gGameApp.Tick();
    }

    // The camera at the pose (the map's extent scales x and y), one game frame so that the view
    // follows it, then the terrain alone drawn into the cleared buffers as the game view draws it.
    static void DrawTerrainAt(const Pose& pose)
    {
        TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
        Observer& camera = *gGameApp.mBattle.mObserver;
        if (pose.height > 0.0f) {
            float side = 0.0f;
            ASSERT_TRUE(terrain.GetMapExtent(side, side));
            const float x = pose.x * side;
            const float y = pose.y * side;
            const float yaw = pose.yaw * 3.14159265f / 180.0f;
            const float pitch = pose.pitch * 3.14159265f / 180.0f;
            const Vector3 forward(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), -std::sin(pitch));
            camera.Follow(nullptr);
            camera.SetPlacement(Vector3(x, y, terrain.GetTerrainHeight(x, y) + pose.height),
                                Observer::OrientationFromForward(forward));
        }
        Frame();
        ASSERT_TRUE(gRenderer.BeginScene());
        ASSERT_TRUE(gRenderer.ClearViewport());
        Matrix view;
        camera.GetViewMatrix(view);
        gRenderer.SetViewMatrix(view);
        gRenderer.mStateCache.SetColorKeyEnable(0);
        EXPECT_GT(terrain.Draw(GameTerrainView()), 0);
        gRenderer.EndScene();
    }

    // Prints the checksums as a table row, for pinning them anew.
    static void Print(const Pinned& row, const uint64_t* colour, const uint64_t* depth)
    {
        std::printf("    {\"%s\", \"%s\", %d, %d,\n     {", row.mission, row.commandLine, row.width, row.height);
        for (size_t i = 0; i < std::size(kPoses); ++i)
            std::printf("0x%016llxull%s", (unsigned long long)colour[i],
                        i + 1 < std::size(kPoses) ? ", " : "},\n     {");
        for (size_t i = 0; i < std::size(kPoses); ++i)
            std::printf("0x%016llxull%s", (unsigned long long)depth[i], i + 1 < std::size(kPoses) ? ", " : "}},\n");
    }

    // The allocations of one terrain draw from the pose, after the same draw made once before.
    static uint64_t AllocationsOfASteadyDraw(const Pose& pose)
    {
#if defined(QUENDRIL_COUNTS_ALLOCATIONS)
        DrawTerrainAt(pose);
        DrawTerrainAt(pose);
        Frame();
        TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
        gRenderer.BeginScene();
        gAllocations = 0;
        gCounting = true;
        const int triangles = terrain.Draw(GameTerrainView());
        gCounting = false;
        gRenderer.EndScene();
        EXPECT_GT(triangles, 0);
        return gAllocations;
#else
        (void)pose;
        return 0;
#endif
    }

    void ExpectPinned(const Pinned& row)
    {
        SCOPED_TRACE(std::string(row.mission) + " " + row.commandLine + " " + std::to_string(row.width));
        StartMission(row.mission, row.commandLine, row.width, row.height);
        if (HasFatalFailure())
            return;
        for (int i = 0; i < 5; ++i)
            Frame();
        uint64_t colour[std::size(kPoses)] = {};
        uint64_t depth[std::size(kPoses)] = {};
        for (size_t i = 0; i < std::size(kPoses); ++i) {
            SCOPED_TRACE(kPoses[i].name);
            DrawTerrainAt(kPoses[i]);
            if (HasFatalFailure())
                return;
            colour[i] = SurfaceChecksum(gRenderer.mBackBuffer.mSurface);
            depth[i] = SurfaceChecksum(gRenderer.mZBuffer.mSurface);
            EXPECT_EQ(colour[i], row.colour[i]);
            EXPECT_EQ(depth[i], row.depth[i]);
        }
        if (HasFailure())
            Print(row, colour, depth);
    }
};

// Taken on the drawing of one fan per cell, before the grid's vertices were shared; the start view,
// and the software depth outside the view, which keeps the start frame's, when the follow view's
// pitch became its own; the valley's water in software, in the two views that show it, when it
// was drawn as its texture is, unshaded; the colours, when the control panel beside the terrain
// (which the back buffer keeps) came to name the bench platoons' formation "Column".
const Pinned kPinned[] = {
    {"bench.IDX",
     "window software",
     800,
     600,
     {0x6603f54ced5dcae5ull, 0xcbdc767109b4aeb2ull, 0x034bdc68ed6a579cull, 0xfc1eec9fa0450d1eull,
      0x5a5589ed254702d9ull},
     {0xa4fb63e9acfbaadaull, 0xb3b54e9443ec6ee6ull, 0xd4125deec4c7f364ull, 0xd0e4f6f5f86b424full,
      0xbacfaa7d38b0c756ull}},
    {"bench.IDX",
     "window software",
     640,
     480,
     {0x20788d0497fa5145ull, 0x1d4e71b514e899bfull, 0x692a4569ce4d66deull, 0x708e7a9140199701ull,
      0xda7face37fb4423cull},
     {0x707f926a21d7fe55ull, 0x0f60cffab443ce79ull, 0xefec91c63d917411ull, 0x5c02b5b9f37a72bcull,
      0xf2f4ca0881bdfa54ull}},
    {"bench.IDX",
     "window",
     800,
     600,
     {0x65a47068204815caull, 0x5bc1230aceb10e4dull, 0x2e578b91f5059656ull, 0xd4c3eb552ed082d5ull,
      0x5645adcf1bb444d3ull},
     {0xdfa0f5f7c5d4d126ull, 0x9a5a21b6c553d766ull, 0x3fdf53b8e78101ffull, 0x577b48618bf78f25ull,
      0xbb363344a5b87dddull}},
    {"valley_bench.IDX",
     "window software",
     800,
     600,
     {0xc1c5bdb4081e006eull, 0xafcb2171410e2fc8ull, 0x8cda2bb0bc3277b1ull, 0x526aae86028fc5c1ull,
      0x0963833c1f2a2d0dull},
     {0xff5081e5b2036d49ull, 0x2815847b121d9134ull, 0xa0565ed6d934538eull, 0x86798aadcc6bf3c5ull,
      0x6404f1f440ec5378ull}},
    {"valley_bench.IDX",
     "window software",
     640,
     480,
     {0x550a1d3485a630b0ull, 0xa57276ee4fd6b5f9ull, 0x5b94f24de2b4d7d6ull, 0x902baf4bd93098deull,
      0xcd1453f3820b3710ull},
     {0x5f1d0013a30d04bbull, 0xb397e2206ea2e433ull, 0xdd800bda3c5bd4b0ull, 0x20f31a90153b171aull,
      0x4244a219a2d1d285ull}},
    {"valley_bench.IDX",
     "window",
     800,
     600,
     {0xdfd38492194ab1eeull, 0x843741385dc4b650ull, 0x14f0a0ded9669cf5ull, 0x1fe53dc88a9590f5ull,
      0x6036608c2f7dac79ull},
     {0x5c8b68ae03b93727ull, 0xba494cb7ebbfee99ull, 0xad82ccb63b03cf9dull, 0x4761dacd8d068fabull,
      0xab560f08a307484cull}},
};

class TerrainPixelsOnDemoDataTest : public TerrainPixelsTest {
protected:
    void SetUp() override
    {
        TerrainPixelsTest::SetUp();
        demodata::Report report;
        std::string error;
        ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
        ASSERT_TRUE(demodatatest::UseBenchMissions(mFolder.string(), error)) << error;
        fs::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
    }
};

// One suite per map and mode, each a mission start of its own.
class BenchSoftwareTerrainPixelsTest : public TerrainPixelsOnDemoDataTest {};
class BenchLowResolutionTerrainPixelsTest : public TerrainPixelsOnDemoDataTest {};
class BenchDeviceTerrainPixelsTest : public TerrainPixelsOnDemoDataTest {};
class ValleySoftwareTerrainPixelsTest : public TerrainPixelsOnDemoDataTest {};
class ValleyLowResolutionTerrainPixelsTest : public TerrainPixelsOnDemoDataTest {};
class ValleyDeviceTerrainPixelsTest : public TerrainPixelsOnDemoDataTest {};

TEST_F(BenchSoftwareTerrainPixelsTest, DrawsThePinnedPixels)
{
    ExpectPinned(kPinned[0]);
}
TEST_F(BenchLowResolutionTerrainPixelsTest, DrawsThePinnedPixels)
{
    ExpectPinned(kPinned[1]);
}
TEST_F(BenchDeviceTerrainPixelsTest, DrawsThePinnedPixels)
{
    ExpectPinned(kPinned[2]);
}
TEST_F(ValleySoftwareTerrainPixelsTest, DrawsThePinnedPixels)
{
    ExpectPinned(kPinned[3]);
}
TEST_F(ValleyLowResolutionTerrainPixelsTest, DrawsThePinnedPixels)
{
    ExpectPinned(kPinned[4]);
}
TEST_F(ValleyDeviceTerrainPixelsTest, DrawsThePinnedPixels)
{
    ExpectPinned(kPinned[5]);
}

// The valley's water rebuilt its three bands' triangle lists every frame.
TEST_F(ValleySoftwareTerrainPixelsTest, ASteadyFrameOfTheTerrainAllocatesNothing)
{
#if !defined(QUENDRIL_COUNTS_ALLOCATIONS)
    GTEST_SKIP() << "allocations are counted in the sanitizer build";
#else
    ASSERT_EQ(__sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree), 1);
    struct Mode {
        const char* commandLine;
        int width, height;
    };
    for (const Mode& mode :
         {Mode{"window software", 800, 600}, Mode{"window software", 640, 480}, Mode{"window", 800, 600}}) {
        SCOPED_TRACE(std::string(mode.commandLine) + " " + std::to_string(mode.width));
        StartMission("valley_bench.IDX", mode.commandLine, mode.width, mode.height);
        if (HasFatalFailure())
            break;
        for (const Pose& pose : {kPoses[0], kPoses[1]}) {
            SCOPED_TRACE(pose.name);
            EXPECT_EQ(AllocationsOfASteadyDraw(pose), 0u);
        }
    }
#endif
}

} // namespace
