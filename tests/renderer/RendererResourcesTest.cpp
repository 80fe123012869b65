// The renderer's own surfaces, textures and materials: loaded through it, kept across lost surfaces and mode changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/renderer/FileSearchPath.h"
#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Texture.h"
#include "common/renderer/TextureManager.h"
#include "core/DebugLog.h"
#include "tests/renderer/KitTestSupport.h"
#include "tests/support/CallRecorder.h"
#include "platform/DirectDraw.h"
#include "platform/WindowExtras.h"
#include "tests/renderer/ImageTestSupport.h"

namespace {

using imagetest::Pack565;
using imagetest::Rgba;

// Listed row by row from the top: ExpectPicture maps index i to pixel (i % 2, i / 2), so kBlue,
// index 2, belongs at (0, 1).
const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};
const std::vector<Rgba> kPicture = {kRed, kGreen, kBlue, kWhite};

// Works on the global gRenderer and the global platform state, so whatever a test changes outlives
// the fixture object. SetUp and TearDown put back what they cover; a test that changes another
// member has to restore it itself.
class RendererResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
        platform::ResetDisplayDevice();
        platform::ClearInjectedFailures();
        // The callback holds this fixture's address, so TearDown has to remove it before the
        // fixture is destroyed.
        gDebugLog.SetCallback([this](const char* line) { mLog.emplace_back(line); });
        WNDCLASSEXA windowClass;
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = kittest::HarnessProc;
        windowClass.lpszClassName = "RendererResourcesTest";
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        mWindow = CreateWindowExA(0, "RendererResourcesTest", "", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 100, 100, 640,
                                  480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(mWindow, nullptr);
        // The folder must exist even when nothing gets cached, because CacheFiles iterates over it
        // and directory_iterator throws on a missing path.
        std::filesystem::create_directories(mFolder.File("cache"));
        mFolder.Write("data/picture.bmp", imagetest::MakeBmp(2, 2, kPicture).Text());
        ASSERT_TRUE(gRenderer.GetSearchPath()->AddDirectory(GamePath(mFolder.File("data")).c_str()));
        gRenderer.mCacheDirectory = GamePath(mFolder.File("cache")).c_str();
    }

    void TearDown() override
    {
        // The renderer is released while the window and the display device it was started on still
        // exist; the platform resets come last.
        gRenderer.Release();
        gRenderer.GetSearchPath()->Clear();
        gRenderer.mCacheDirectory = ".";
        gRenderer.mSoftwareRasteriser = 0;
        gRenderer.mSystemMemorySurfaces = 0;
        platform::SetCallRecording(false);
        platform::ClearRecordedCalls();
        platform::ClearInjectedFailures();
        gDebugLog.SetCallback(nullptr);
        platform::ResetDisplayDevice();
        platform::ResetWindowSystem();
    }

    // Works on its own copy of the string and turns each forward slash into a backslash, so
    // "/tmp/x/data" becomes "\tmp\x\data".
    static std::string GamePath(std::string path)
    {
        for (char& c : path)
            if (c == '/')
                c = '\\';
        return path;
    }

    // The && chain fixes the order: window and display first, then the mode, then the texture
    // format. A step that fails stops the later ones and makes the result false.
    bool Start(int flags)
    {
        return gRenderer.Initialize(flags, mWindow) && gRenderer.Fullscreen(640, 480, 16) &&
               gRenderer.SetTextureFormat(2);
    }

    static void ExpectPicture(IDirectDrawSurface* surface)
    {
        // In a helper, ASSERT_NE returns from the helper alone. The calling test runs on with the
        // failure recorded, so callers that use the surface afterwards check their own pointer.
        ASSERT_NE(surface, nullptr);
        for (int i = 0; i < 4; ++i) {
            DWORD value = 0;
            EXPECT_TRUE(platform::ReadPixel(surface, i % 2, i / 2, &value)) << i;
            EXPECT_EQ(value, Pack565(kPicture[size_t(i)])) << i;
        }
    }

    // Directory order is unspecified, so callers should compare the size or look for a name and
    // not rely on positions.
    std::vector<std::string> CacheFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mFolder.File("cache")))
            names.push_back(entry.path().filename().string());
        return names;
    }

    imagetest::TempFolder mFolder;
    HWND mWindow = nullptr;
    std::vector<std::string> mLog;
};

TEST_F(RendererResourcesTest, SurfacesComeFromTheSearchPathAndCacheOnlyIntoTheCacheFolder)
{
    ASSERT_TRUE(Start(0));
    // The file on disk is picture.bmp, so finding it under capitals shows that the lookup ignores
    // case.
    Surface* picture = gRenderer.GetSurface("PICTURE.BMP", 0);
    ASSERT_NE(picture, nullptr);
    ExpectPicture(picture->GetSurface());
    EXPECT_EQ(gRenderer.GetSurface("PICTURE.BMP", 1), picture) << "one surface per base name";
    EXPECT_EQ(gRenderer.GetSurface("missing.bmp", 0), nullptr);
    EXPECT_EQ(gRenderer.GetSurface(nullptr, 0), nullptr);

    // One cache file after two successful requests: the second was answered with the existing
    // surface, and the failed lookups left nothing behind.
    EXPECT_EQ(CacheFiles().size(), 1u);
    for (const auto& entry : std::filesystem::directory_iterator(mFolder.File("data")))
        EXPECT_EQ(entry.path().filename().string(), "picture.bmp") << "nothing written beside the source";
}

TEST_F(RendererResourcesTest, WithoutTheImageCacheNothingIsWritten)
{
    gRenderer.mUseImageCache = 0;
    const bool started = Start(0);
    Surface* picture = started ? gRenderer.GetSurface("picture.bmp", 0) : nullptr;
    // Put back before the first ASSERT. A failing ASSERT leaves the test at once, and TearDown
    // does not restore this member, so later tests would run without the cache.
    gRenderer.mUseImageCache = 1;
    ASSERT_NE(picture, nullptr);
    ExpectPicture(picture->GetSurface());
    EXPECT_TRUE(CacheFiles().empty());
}

// Each case loads the picture, overwrites it, provokes a loss or a mode change, and then expects
// the same Texture object to hold the original pixels again. The pointer has to stay the same
// because callers keep it across the event.
TEST_F(RendererResourcesTest, TexturesAreReloadedAfterLostSurfacesAndModeChanges)
{
    struct Case {
        const char* name;
        int flags;
        bool modeChange; // else the surfaces are lost
    };
    const Case cases[] = {
        {"hardware, lost", 0, false},
        {"software, lost", 7, false},
        {"hardware, mode change", 0, true},
        {"software, mode change", 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start may have changed these two members in the software cases, and they live in the
        // global renderer, so each round begins from the same values.
        gRenderer.mSoftwareRasteriser = 0;
        gRenderer.mSystemMemorySurfaces = 0;
        ASSERT_TRUE(Start(c.flags));
        TextureManager* textures = gRenderer.GetTextureManager();
        ASSERT_NE(textures, nullptr);
        Texture* texture = textures->GetTexture("picture.bmp");
        ASSERT_NE(texture, nullptr);
        ExpectPicture(texture->GetSurface());
        // What a real device leaves in a lost or rebuilt texture is undefined: scribble over it.
        ASSERT_TRUE(texture->Fill(nullptr, 0x1234));
        if (c.modeChange) {
            // Recording starts after the first load, so a Texture::Load in the list can come only
            // from the mode change.
            platform::SetCallRecording(true);
            ASSERT_TRUE(gRenderer.Fullscreen(800, 600, 16));
            // The names are copied out before the recording is cleared, since the searches below
            // still need them.
            const std::vector<std::string> calls = platform::RecordedCallNames();
            platform::SetCallRecording(false);
            platform::ClearRecordedCalls();
            // Reloaded on the new device, not before it exists.
            const auto device = std::find(calls.begin(), calls.end(), "Direct3D::CreateDevice");
            // Must hold before the two searches below, which use this position as a boundary. A
            // search of the part before it returns device itself when no load is found there.
            ASSERT_NE(device, calls.end());
            EXPECT_NE(std::find(device, calls.end(), "Texture::Load"), calls.end());
            EXPECT_EQ(std::find(calls.begin(), device, "Texture::Load"), device);
        } else {
            platform::LoseAllSurfaces();
            // Checking the loss first shows that the later DD_OK is the work of RestoreSurfaces
            // and not of a surface that was fine throughout.
            EXPECT_EQ(texture->GetSurface()->IsLost(), DDERR_SURFACELOST);
            EXPECT_TRUE(gRenderer.RestoreSurfaces());
            EXPECT_EQ(texture->GetSurface()->IsLost(), DD_OK);
        }
        // Still one texture: the reload filled the existing entry and did not add a second one
        // under the same name.
        EXPECT_EQ(textures->GetTextureCount(), 1);
        EXPECT_EQ(textures->GetTexture("picture.bmp"), texture);
        ExpectPicture(texture->GetSurface());
        // The device knows the texture's handle.
        EXPECT_TRUE(gRenderer.SetTexture(texture));
        EXPECT_NE(texture->GetTextureHandle(), 0u);
        // Released inside the loop so that the next case starts from nothing. The live object
        // count then shows that no surface, texture or device of this round is left over.
        ASSERT_TRUE(gRenderer.Release());
        EXPECT_EQ(gRenderer.GetTextureManager(), nullptr);
        EXPECT_EQ(platform::LiveDisplayObjects(), 0);
    }
}

TEST_F(RendererResourcesTest, ColourMaterialsAreKnownToTheDevice)
{
    for (int flags : {0, 7}) {
        SCOPED_TRACE(flags);
        gRenderer.mSoftwareRasteriser = 0;
        gRenderer.mSystemMemorySurfaces = 0;
        ASSERT_TRUE(Start(flags));
        // The material is registered under a name built from the three colour values, so the same
        // object is found below as "color10_20_30". The alpha of 255 is not part of that name.
        Material* material = gRenderer.GetColorMaterial(Color(10, 20, 30, 255));
        ASSERT_NE(material, nullptr);
        EXPECT_NE(material->GetHandle(), 0u);
        EXPECT_EQ(gRenderer.GetColorMaterial(Color(10, 20, 30, 255)), material);
        EXPECT_EQ(gRenderer.GetMaterial("color10_20_30", true), material);
        EXPECT_TRUE(gRenderer.SetMaterial(material));
        // Software rendering draws everything textured: a solid colour gets its own texture.
        EXPECT_EQ(material->mTexture != nullptr, flags != 0);
        ASSERT_TRUE(gRenderer.Release());
        // After Release the same request gives null and not the old pointer, so a material pointer
        // must not be used beyond Release.
        EXPECT_EQ(gRenderer.GetColorMaterial(Color(10, 20, 30, 255)), nullptr);
        EXPECT_EQ(platform::LiveDisplayObjects(), 0);
    }
}

TEST_F(RendererResourcesTest, MaterialFilesAreFoundThroughTheSearchPath)
{
    // Written after SetUp added the folder to the search path, and with other capitals than the
    // name asked for below. Loading it therefore needs a lookup that sees later files and ignores
    // case.
    mFolder.Write("data/Quendril.cxp", "material picture.bmp colorkey 255 0 0 end\n");
    ASSERT_TRUE(Start(0));
    EXPECT_TRUE(gRenderer.LoadMaterialFile("quendril.CXP"));
    EXPECT_FALSE(gRenderer.LoadMaterialFile("absent.cxp"));
    Material* material = gRenderer.GetMaterial("picture.bmp", true);
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->mTexture, nullptr);
    // The description reached the texture: its red corner is keyed.
    EXPECT_TRUE(material->mTexture->IsColorKeyed());
    // One of the four pixels is the keyed red, so 1 / 4 gives 25 percent.
    EXPECT_FLOAT_EQ(material->mTexture->GetTransparentPercent(), 25.0f);
}

} // namespace
