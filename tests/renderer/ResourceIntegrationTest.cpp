// Resources working together: material descriptions steering textures, images on the display's own
// format, and screenshots read back by another program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/renderer/ImageFile.h"
#include "common/renderer/MaterialTextures.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/SurfaceManager.h"
#include "tests/renderer/KitTestSupport.h"
#include "tests/support/CallRecorder.h"
#include "platform/WindowExtras.h"
#include "tests/renderer/DeviceTestSupport.h"
#include "tests/renderer/ImageTestSupport.h"

namespace {

using imagetest::Rgba;

// Tests renderer resources end to end on the in-memory display: parsed material text decides how
// an image is loaded as a texture, and surfaces and screenshots follow the back buffer's pixel
// layout. The link fixture joins a parser and a texture manager both ways, with a format search
// for the parser and a description lookup for the manager, and its test parses the descriptions
// before asking for textures. The display fixture drives the global renderer and process-wide
// platform state, so it resets that state around each test, and it runs once per 16-bit layout.
// Host paths become backslash paths before they reach a loader.
std::string GamePath(const std::string& path)
{
    std::string text = path;
    for (char& c : text)
        if (c == '/')
            c = '\\';
    return text;
}

// --- material descriptions into texture descriptions ---------------------------------------

TEST(MaterialTexturesTest, AnimationNeedsPlainFrameNamesAndAFrameTime)
{
    // Frames are filtered first, and what is left decides the animation. In the second case the
    // parent-folder and absolute names drop out and a.bmp alone still animates; in the third
    // nothing is left, so the flag is cleared. A frame time of zero or less also clears it but
    // keeps the names.
    const struct {
        std::vector<const char*> frames;
        float frameTime;
        std::vector<const char*> kept;
        bool animated;
    } cases[] = {
        {{"a.bmp", "b.bmp"}, 0.5f, {"a.bmp", "b.bmp"}, true},
        {{"a.bmp", "..\\up.bmp", "/abs.bmp"}, 0.5f, {"a.bmp"}, true},
        {{"..\\up.bmp"}, 0.5f, {}, false},
        {{"a.bmp"}, 0.0f, {"a.bmp"}, false},
        {{"a.bmp"}, -1.0f, {"a.bmp"}, false},
    };
    for (const auto& c : cases) {
        MaterialDescription material;
        material.mAnimated = true;
        // The mode is checked in every case below, because it has to pass through even when the
        // animation itself is refused.
        material.mAnimationMode = 1;
        material.mFrameTime = c.frameTime;
        for (const char* frame : c.frames)
            material.mFrameNames.emplace_back(frame);
        const TextureDescription texture = ToTextureDescription(material);
        EXPECT_EQ(texture.mAnimated, c.animated) << c.frames.size() << " " << c.frameTime;
        // This has to stop the test on a mismatch, since the loop below indexes the result by the
        // expected count and would read past a shorter list.
        ASSERT_EQ(texture.mFrameNames.size(), c.kept.size()) << c.frames.size();
        for (size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(texture.mFrameNames[i], String(c.kept[i]));
        EXPECT_EQ(texture.mAnimationMode, 1);
    }
}

class MaterialTexturesLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TextureDevice device;
        device.mDirectDraw = mDevice.mDraw;
        device.mDevice = mDevice.mDevice;
        device.mDisplayFormat.dwFlags = DDPF_RGB;
        device.mDisplayFormat.dwRGBBitCount = 16;
        device.mDisplayFormat.dwRBitMask = 0xF800;
        device.mDisplayFormat.dwGBitMask = 0x07E0;
        device.mDisplayFormat.dwBBitMask = 0x001F;
        mTextures.SetDevice(device);
        // The formats are listed before the hook below is handed out, so a search can't run
        // against an empty list.
        ASSERT_TRUE(mTextures.EnumerateTextureFormats());
        MaterialTextureHooks hooks;
        // The hook captures the fixture, which owns both the parser and the manager, so the
        // pointer stays valid as long as either can use it.
        hooks.mFindTextureFormat = [this](bool palettized, int r, int g, int b, int a) {
            return mTextures.FindTextureFormat(palettized, r, g, b, a);
        };
        mParser.SetTextureHooks(hooks);
        // The lookup has to read the parser live: it is made here in the set-up, while the test
        // parses its descriptions only later.
        mTextures.SetDescriptionLookup(MakeTextureDescriptionLookup(mParser));
    }

    std::string Bmp(const std::string& name, int width, int height, const std::vector<Rgba>& pixels)
    {
        return GamePath(mFolder.Write(name, imagetest::MakeBmp(width, height, pixels).Text()));
    }

    // Declared first and so destroyed last, which keeps the display device alive until the
    // textures made on it are gone.
    devicetest::TestDevice mDevice{16, 16, false};
    imagetest::TempFolder mFolder;
    MaterialParser mParser;
    TextureManager mTextures;
};

TEST_F(MaterialTexturesLinkTest, DescriptionsKeyFormatAndAnimateTheTexturesOfTheirImages)
{
    std::istringstream file("MATERIAL Keyed.BMP COLORKEY 255 0 255 END\n"
                            "material glass.bmp textureformat 0 4 4 4 4 end\n"
                            "material flame.bmp animated 1 0.5 2 flame1.bmp flame2.bmp end\n");
    mParser.ParseDescriptions(file);
    const Rgba magenta{255, 0, 255, 255}, blue{0, 0, 255, 255};
    // One magenta pixel out of four is what the 25 percent checked below comes from.
    const std::string keyed = Bmp("Keyed.bmp", 2, 2, {magenta, blue, blue, blue});
    const std::string glass = Bmp("glass.bmp", 2, 2, std::vector<Rgba>(4, blue));
    // This image is all magenta but has no description, so it shows that the key comes from the
    // material text and not from the pixels.
    const std::string plain = Bmp("plain.bmp", 2, 2, std::vector<Rgba>(4, magenta));
    for (const char* frame : {"flame.bmp", "flame1.bmp", "flame2.bmp"})
        Bmp(frame, 2, 2, std::vector<Rgba>(4, blue));

    // The texture is asked for with capitals; the description was filed in lower case.
    Texture* withKey = mTextures.GetTexture(keyed.c_str());
    ASSERT_NE(withKey, nullptr);
    EXPECT_TRUE(withKey->IsColorKeyed());
    EXPECT_FLOAT_EQ(withKey->GetTransparentPercent(), 25.0f);

    Texture* withAlpha = mTextures.GetTexture(glass.c_str());
    ASSERT_NE(withAlpha, nullptr);
    // The description asks for 4-4-4-4, which puts the four alpha bits at the top of the 16-bit
    // pixel.
    EXPECT_EQ(withAlpha->GetDescription().ddpfPixelFormat.dwRGBAlphaBitMask, 0xF000u);

    Texture* undescribed = mTextures.GetTexture(plain.c_str());
    ASSERT_NE(undescribed, nullptr);
    EXPECT_FALSE(undescribed->IsColorKeyed());
    EXPECT_EQ(undescribed->GetDescription().ddpfPixelFormat.dwRGBAlphaBitMask, 0u);

    // The three textures loaded so far have no animation. The flame adds one to the count although
    // it names two frames, so textures are counted and not frames.
    EXPECT_EQ(mTextures.GetAnimatedCount(), 0);
    ASSERT_NE(mTextures.GetTexture(GamePath(mFolder.File("flame.bmp")).c_str()), nullptr);
    EXPECT_EQ(mTextures.GetAnimatedCount(), 1);
}

// --- the display's own format and screenshots ----------------------------------------------

class DisplayResourceTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
        platform::ResetDisplayDevice();
        platform::ClearInjectedFailures();
        platform::DisplaySetup setup;
        // The layout has to be set before the renderer goes fullscreen, as the back buffer read
        // below takes its masks from it.
        setup.format555 = GetParam();
        platform::SetDisplaySetup(setup);
        WNDCLASSEXA windowClass;
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = kittest::HarnessProc;
        windowClass.lpszClassName = "DisplayResourceTest";
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        mWindow = CreateWindowExA(0, "DisplayResourceTest", "", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, 640, 480,
                                  nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(mWindow, nullptr);
        ASSERT_TRUE(gRenderer.Initialize(0, mWindow));
        ASSERT_TRUE(gRenderer.Fullscreen(640, 480, 16));
        // The pointer is copied without a reference of its own, so it is good only until TearDown
        // releases the renderer.
        mSurfaces.mDirectDraw = gRenderer.mDirectDraw2;
        mSurfaces.mDisplayFormat = gRenderer.mBackBuffer.mDescription.ddpfPixelFormat;
    }

    void TearDown() override
    {
        gRenderer.Release();
        platform::ResetDisplayDevice();
        platform::ResetWindowSystem();
    }

    // Fills the back buffer's top-left corner from the green image through the surface manager;
    // returns the manager's surface pixel.
    DWORD DrawGreenImage()
    {
        const std::string image = GamePath(
            mFolder.Write("green.bmp", imagetest::MakeBmp(4, 4, std::vector<Rgba>(16, Rgba{0, 255, 0, 255})).Text()));
        // The manager lives only for this call. The caller therefore gets a pixel value and not
        // the surface, and only the copy in the back buffer remains for the screenshot.
        SurfaceManager manager(&mSurfaces);
        Surface* surface = manager.Get(image.c_str(), 0);
        EXPECT_TRUE(surface != nullptr && surface->IsLoaded());
        // The expectation above doesn't end the function, so this keeps a failed load from being
        // dereferenced. The 0 returned then matches neither green mask.
        if (surface == nullptr || !surface->IsLoaded())
            return 0;
        DWORD value = 0;
        EXPECT_TRUE(platform::ReadPixel(surface->GetSurface(), 3, 3, &value));
        Surface back(&mSurfaces);
        // Adopt takes over a reference. Without this extra one, the end of the local surface would
        // drop the renderer's own hold on its back buffer.
        gRenderer.mBackBuffer.mSurface->AddRef();
        EXPECT_TRUE(back.Adopt(gRenderer.mBackBuffer.mSurface));
        EXPECT_TRUE(surface->BlitNoScaleNoClip(&back, 0, 0));
        return value;
    }

    HWND mWindow = nullptr;
    SurfaceDevice mSurfaces;
    imagetest::TempFolder mFolder;
};

TEST_P(DisplayResourceTest, ImagesTakeTheDisplaysGreenAndScreenshotsKeepIt)
{
    const bool format555 = GetParam();
    EXPECT_EQ(mSurfaces.mDisplayFormat.dwGBitMask, format555 ? 0x03E0u : 0x07E0u);
    // Full green sets every green bit, so the pixel equals the mask: five bits in 5-5-5, six in
    // 5-6-5.
    EXPECT_EQ(DrawGreenImage(), format555 ? 0x03E0u : 0x07E0u);

    const std::string shot = mFolder.File("shot.bmp");
    ASSERT_TRUE(gRenderer.SaveScreenshot(shot.c_str()));
    std::ifstream stream(shot, std::ios::binary);
    BmpImage image;
    ASSERT_EQ(image.Read(stream), 0);
    EXPECT_EQ(image.GetWidth(), 640);
    EXPECT_EQ(image.GetHeight(), 480);
    // Top-left pixel, blue, green, red: full green in either layout, nothing else.
    const std::vector<uint8_t>& pixels = image.GetPixels();
    ASSERT_GE(pixels.size(), 3u);
    EXPECT_EQ(pixels[0], 0);
    // The bound allows for either way of widening: 31 shifted up to eight bits gives 248, 63 gives
    // 252, and repeating the high bits gives 255.
    EXPECT_GE(pixels[1], 248);
    EXPECT_EQ(pixels[2], 0);
}

TEST_P(DisplayResourceTest, ScreenshotsOpenInImageMagick)
{
    // The shell returns non-zero when the tool is absent, and the test is then skipped, not
    // failed.
    if (std::system("command -v identify >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    DrawGreenImage();
    const std::string shot = mFolder.File("shot.bmp");
    const std::string report = mFolder.File("identify.txt");
    ASSERT_TRUE(gRenderer.SaveScreenshot(shot.c_str()));
    // Errors go into the report too, so a warning from identify spoils the exact comparison below
    // even when its exit code is 0.
    const std::string command = "identify -format '%w %h' '" + shot + "' > '" + report + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(report);
    std::string size((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(size, "640 480");
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayResourceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Format555") : std::string("Format565");
                         });

} // namespace
