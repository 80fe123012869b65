// Kit files in memory and on disk, and a renderer started headless, for the model and kit tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "common/renderer/FileSearchPath.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "tests/support/CallRecorder.h"
#include "platform/Direct3D.h"
#include "platform/WindowExtras.h"
#include "tests/renderer/DeviceTestSupport.h"
#include "tests/renderer/ImageTestSupport.h"
#include "tools/KitFixtures.h"
#include "tools/KitWriter.h"

namespace kittest {

inline std::string Bytes(const kitwriter::Kit& kit)
{
    const std::vector<uint8_t> bytes = kitwriter::Write(kit);
    return std::string(bytes.begin(), bytes.end());
}

inline bool LoadBytes(ModelKitManager& manager, ModelKit& kit, const std::string& bytes,
                      const char* path = "Models\\test.kit", int lod = 0, int damage = 0)
{
    std::istringstream in(bytes);
    return manager.LoadKitStream(kit, in, path, lod, damage);
}

inline bool Logged(const devicetest::LogCapture& log, const std::string& text)
{
    return std::any_of(log.mLines.begin(), log.mLines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// One root part "Plate": a triangle facing -z (towards a camera at the origin looking along +z).
inline kitwriter::Kit TriangleKit(std::array<uint32_t, 3> diffuse = {255, 255, 255})
{
    kitwriter::Kit kit;
    kitwriter::Material material;
    material.diffuse = diffuse;
    kit.materials.push_back(material);
    kitwriter::Mesh mesh;
    mesh.name = "Plate";
    mesh.positions = {{-1, -1, 0}, {0, 1, 0}, {1, -1, 0}};
    mesh.records = {{{0, 0, -1}, {0, 0, 0}, {255, 255, 255}},
                    {{0, 0, -1}, {0, 0, 0}, {255, 255, 255}},
                    {{0, 0, -1}, {0, 0, 0}, {255, 255, 255}}};
    mesh.faces = {kitwriter::Face{{0, 1, 2}, {0, 1, 2}, {0, 0, -1}, 0, 0}};
    kit.meshes.push_back(mesh);
    kit.hierarchy = {{"Plate", "*"}};
    return kit;
}

inline void ExpectNear(const Vector3& got, const Vector3& want, const std::string& what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

inline LRESULT HarnessProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool handled = false;
    LRESULT result = 0;
    gRenderer.HandleWindowMessage(handled, result, window, message, wParam, lParam);
    return handled ? result : DefWindowProcA(window, message, wParam, lParam);
}

// The renderer full screen at 640x480x16 on the headless display, hardware (flags 0) or software,
// and a data folder whose "Models" folder is on the search path.
class RendererHarness {
public:
    bool Start(int flags)
    {
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
        platform::ResetDisplayDevice();
        platform::ClearInjectedFailures();
        WNDCLASSEXA windowClass;
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = HarnessProc;
        windowClass.lpszClassName = "KitTest";
        if (RegisterClassExA(&windowClass) == 0)
            return false;
        mWindow = CreateWindowExA(0, "KitTest", "", WS_VISIBLE | WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                                  nullptr);
        // Converted pictures are cached in the harness's own folder: in the working folder every
        // test program shares, another test's picture of the same name could be taken for this one's.
        const std::string cache = mFolder.File("cache");
        std::filesystem::create_directories(cache);
        gRenderer.mCacheDirectory = cache.c_str();
        if (mWindow == nullptr || !gRenderer.Initialize(flags, mWindow) || !gRenderer.Fullscreen(640, 480, 16))
            return false;
        gRenderer.mPresentAtFrameEnd = 0;
        std::filesystem::create_directories(mFolder.File("Models"));
        return gRenderer.GetSearchPath()->AddDirectory(mFolder.File("Models").c_str());
    }

    ~RendererHarness()
    {
        gRenderer.SetCameraCallback(nullptr);
        gRenderer.Release();
        gRenderer.GetSearchPath()->Clear();
        gRenderer.mCacheDirectory = ".";
        gRenderer.mSoftwareRasteriser = 0;
        gRenderer.mSystemMemorySurfaces = 0;
        gRenderer.mPresentAtFrameEnd = 1;
        platform::SetCallRecording(false);
        platform::ClearRecordedCalls();
        platform::ClearInjectedFailures();
        platform::ResetDisplayDevice();
        platform::ResetWindowSystem();
    }

    void WriteKit(const std::string& name, const kitwriter::Kit& kit) const
    {
        mFolder.Write("Models/" + name, Bytes(kit));
    }

    DWORD BackPixel(int x, int y) const
    {
        DWORD value = 0xDEADBEEF;
        EXPECT_TRUE(platform::ReadPixel(gRenderer.mBackBuffer.mSurface, x, y, &value));
        return value;
    }

    imagetest::TempFolder mFolder;
    HWND mWindow = nullptr;
};

// For tests that need the renderer's materials: the hardware driver, started afresh.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mHarness.Start(0)); }

    RendererHarness mHarness;
};

} // namespace kittest
