// Textures over the in-memory 3-D device: formats, solid colours, the red stand-in, halving passes, animation.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/renderer/TextureManager.h"
#include "tests/support/CallRecorder.h"
#include "platform/Direct3D.h"
#include "tests/renderer/DeviceTestSupport.h"
#include "tests/renderer/ImageTestSupport.h"
#include "tests/support/TestFolder.h"

namespace {

// A 24-bit BMP of one colour.
void WriteBmp(const std::filesystem::path& path, int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    const std::vector<imagetest::Rgba> pixels(size_t(width) * size_t(height), imagetest::Rgba{r, g, b, 255});
    imagetest::WriteFile(path, imagetest::MakeBmp(width, height, pixels));
}

// Builds the DirectDraw and Direct3D objects by hand, without a window or renderer, and puts a
// TextureManager on top. Tests steer it through mDescriptions, image files in mDir, injected
// failures and the simulated display's setup.
class TextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Display setup and injected failures are process-wide, so leftovers from an earlier test
        // are cleared before the first object is created.
        platform::ResetDisplayDevice();
        platform::ClearInjectedFailures();
        ASSERT_EQ(DirectDrawCreate(nullptr, &mDirectDraw, nullptr), DD_OK);
        ASSERT_EQ(mDirectDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&mDraw)), DD_OK);
        ASSERT_EQ(mDirectDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&m3D)), DD_OK);
        DDSURFACEDESC desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.dwWidth = desc.dwHeight = 16;
        // The device draws into this surface, and CreateDevice needs a target made with
        // DDSCAPS_3DDEVICE.
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY;
        ASSERT_EQ(mDraw->CreateSurface(&desc, &mTarget, nullptr), DD_OK);
        ASSERT_EQ(m3D->CreateDevice(IID_IDirect3DRGBDevice, mTarget, &mDevice), DD_OK);
        mDir = testsupport::TestFolderPath("texture");
        std::filesystem::remove_all(mDir);
        mManager = std::make_unique<TextureManager>();
        mManager->SetDevice(Device(false));
        // Stands in for the game's texture descriptions. The tests' keys are bare names, "spark"
        // for a path ending in spark.tga. The map is read when a texture is requested, so a test
        // must fill in its entry before calling GetTexture.
        mManager->SetDescriptionLookup([this](const String& name, TextureDescription& description) {
            auto found = mDescriptions.find(name.GetText() != nullptr ? name.GetText() : "");
            if (found == mDescriptions.end())
                return false;
            description = found->second;
            return true;
        });
        // Must follow SetDevice, since the formats come from that device.
        ASSERT_TRUE(mManager->EnumerateTextureFormats());
    }

    void TearDown() override
    {
        // The manager's textures live on the device, so it goes first. The interfaces follow in
        // the reverse of the order they were obtained.
        mManager.reset();
        mDevice->Release();
        mTarget->Release();
        m3D->Release();
        mDraw->Release();
        mDirectDraw->Release();
        // Counted before the reset below, so a surface or interface the test left unreleased shows
        // up as a nonzero count.
        EXPECT_EQ(platform::LiveDisplayObjects(), 0);
        platform::ClearInjectedFailures();
        platform::ResetDisplayDevice();
        std::filesystem::remove_all(mDir);
    }

    // Describes a 16-bit 5/6/5 display, which is why the expected pixels in most tests are 5/6/5
    // values. The tests for other layouts change the masks on the returned copy.
    TextureDevice Device(bool hardware)
    {
        TextureDevice device;
        device.mDirectDraw = mDraw;
        device.mDevice = mDevice;
        device.mDisplayFormat.dwFlags = DDPF_RGB;
        device.mDisplayFormat.dwRGBBitCount = 16;
        device.mDisplayFormat.dwRBitMask = 0xF800;
        device.mDisplayFormat.dwGBitMask = 0x07E0;
        device.mDisplayFormat.dwBBitMask = 0x001F;
        device.mIsHardware = hardware;
        return device;
    }

    // Game-style path (backslashes) of an image written into the test folder.
    std::string Image(const char* name, int width, int height, uint8_t r, uint8_t g, uint8_t b)
    {
        WriteBmp(mDir / name, width, height, r, g, b);
        std::string text = (mDir / name).string();
        std::replace(text.begin(), text.end(), '/', '\\');
        return text;
    }

    DWORD Pixel(Texture* texture, int x = 0, int y = 0)
    {
        // The start value does not fit in 16 bits, so a pixel that was never read cannot pass for
        // one of the expected colours.
        DWORD value = 0xDEADBEEF;
        EXPECT_TRUE(platform::ReadPixel(texture->GetSurface(), x, y, &value));
        return value;
    }

    IDirectDraw* mDirectDraw = nullptr;
    IDirectDraw2* mDraw = nullptr;
    IDirect3D2* m3D = nullptr;
    IDirectDrawSurface* mTarget = nullptr;
    IDirect3DDevice2* mDevice = nullptr;
    std::filesystem::path mDir;
    std::map<std::string, TextureDescription> mDescriptions;
    std::unique_ptr<TextureManager> mManager;
};

TEST_F(TextureTest, FormatsAreAnalysedSelectedByKindAndTheTableNeverOverflows)
{
    ASSERT_EQ(mManager->GetTextureFormatCount(), 3);
    EXPECT_EQ(mManager->GetSelectedFormat(), 0); // no palette format: the first stands
    // The arguments are the palette flag and then the bits of red, green, blue and alpha. The
    // result is an index into the format table, or -1 when no entry matches.
    EXPECT_EQ(mManager->FindTextureFormat(false, 5, 5, 5, 1), 1);
    EXPECT_EQ(mManager->FindTextureFormat(false, 4, 4, 4, 4), 2);
    EXPECT_EQ(mManager->FindTextureFormat(true, 0, 0, 0, 0), -1);
    // The rows depend on their order, because a refused kind must leave the previous selection
    // standing: kind 0 still shows index 2 from kind 4, and kind 9 still shows index 0 from kind
    // 2.
    const struct {
        int kind;
        bool found;
        int selected;
    } cases[] = {{4, true, 2}, {0, false, 2}, {1, false, 2}, {5, true, 1}, {3, true, 1}, {2, true, 0}, {9, false, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(mManager->SelectTextureFormat(c.kind), c.found) << c.kind;
        EXPECT_EQ(mManager->GetSelectedFormat(), c.selected) << c.kind;
    }
    // Three formats have the indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_FALSE(mManager->ChangeTextureFormats(3));

    DDSURFACEDESC palette;
    palette.ddpfPixelFormat.dwFlags = DDPF_PALETTEINDEXED8;
    // With the three formats already listed, 60 more exceed the table. Additions past the limit
    // are dropped, and an added palette format takes over the selection, so the last one that
    // fitted ends up selected.
    for (int i = 0; i < 60; ++i)
        mManager->AddTextureFormat(palette);
    EXPECT_EQ(mManager->GetTextureFormatCount(), TextureManager::kMaxTextureFormats);
    EXPECT_EQ(mManager->GetSelectedFormat(), TextureManager::kMaxTextureFormats - 1);
}

// The software rasteriser draws texels into the display's layout as they are: its texture manager
// lists only the formats in that layout, so that a picture described for another (the effects'
// 4-4-4-4) loads in the display's, where the description's colour key keys its clear texels.
TEST_F(TextureTest, TheSoftwareRasteriserListsOnlyTheDisplaysLayout)
{
    const struct {
        const char* name;
        DWORD red, green;
    } displays[] = {{"5/6/5", 0xF800, 0x07E0}, {"5/5/5", 0x7C00, 0x03E0}};
    for (const auto& display : displays) {
        SCOPED_TRACE(display.name);
        TextureDevice device = Device(false);
        device.mSoftwareRasteriser = true;
        // Blue is 0x001F in both layouts, so only red and green need replacing.
        device.mDisplayFormat.dwRBitMask = display.red;
        device.mDisplayFormat.dwGBitMask = display.green;
        mManager->SetDevice(device);
        ASSERT_TRUE(mManager->EnumerateTextureFormats());
        // A count of 1 in the second round also shows that enumerating again replaces the old list
        // instead of adding to it.
        ASSERT_EQ(mManager->GetTextureFormatCount(), 1);
        EXPECT_EQ(mManager->GetTextureFormat(0)->mDescription.ddpfPixelFormat.dwRBitMask, display.red);
        EXPECT_EQ(mManager->GetSelectedFormat(), 0);
        EXPECT_EQ(mManager->FindTextureFormat(false, 4, 4, 4, 4), -1);
        EXPECT_FALSE(mManager->SelectTextureFormat(4));
    }

    // Back to the 5/6/5 display, which the pixel values below assume.
    TextureDevice device = Device(false);
    device.mSoftwareRasteriser = true;
    mManager->SetDevice(device);
    ASSERT_TRUE(mManager->EnumerateTextureFormats());
    // A spark: its left half clear (black), its right half shown.
    std::vector<imagetest::Rgba> pixels;
    // i % 4 is the column, so columns 0 and 1 are clear. That is 8 of 16 texels, the 50 percent
    // expected below.
    for (int i = 0; i < 16; ++i)
        pixels.push_back(i % 4 < 2 ? imagetest::Rgba{0, 0, 0, 0} : imagetest::Rgba{255, 200, 120, 255});
    imagetest::WriteFile(mDir / "spark.tga", imagetest::MakeTga(4, 4, pixels));
    TextureDescription description;
    // Gives -1 here, as the loop above showed, so the description asks for a format the table does
    // not have and the load has to fall back on the display's.
    description.mTextureFormat = mManager->FindTextureFormat(false, 4, 4, 4, 4);
    description.mHasColorKey = true;
    description.mColorKey[0] = description.mColorKey[1] = description.mColorKey[2] = 0;
    mDescriptions["spark"] = description;
    std::string path = (mDir / "spark.tga").string();
    std::replace(path.begin(), path.end(), '/', '\\');
    Texture* texture = mManager->GetTexture(path.c_str());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDescription().ddpfPixelFormat.dwRBitMask, 0xF800u);
    // This format has no alpha bits, so only the colour key can make the black texels clear.
    EXPECT_EQ(texture->GetDescription().ddpfPixelFormat.dwRGBAlphaBitMask, 0u);
    EXPECT_TRUE(texture->IsColorKeyed());
    EXPECT_FLOAT_EQ(texture->GetTransparentPercent(), 50.0f);
    EXPECT_EQ(Pixel(texture, 0, 0), 0u);
    // Widened to 5, 6 and 5 bits by shifting, 15, 12 and 7 become 30, 48 and 14, and 30 << 11 | 48
    // << 5 | 14 is 0xF60E.
    EXPECT_EQ(Pixel(texture, 3, 3), 0xF60Eu); // four bits a channel, 15, 12 and 7, in 5/6/5
}

TEST_F(TextureTest, TexturesLoadInTheSelectedFormat)
{
    const std::string path = Image("grass.bmp", 4, 4, 0, 255, 0);
    // Kind 5 selects index 1, the 5/5/5/1 format, where full green is 31 << 5 = 0x03E0.
    ASSERT_TRUE(mManager->SelectTextureFormat(5));
    Texture* texture = mManager->GetTexture(path.c_str());
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->GetTextureHandle(), 0u);
    EXPECT_EQ(texture->GetDescription().ddpfPixelFormat.dwRBitMask, 0x7C00u);
    EXPECT_EQ(Pixel(texture), 0x03E0u);
    // A second request for the same path returns the held object and adds no entry.
    EXPECT_EQ(mManager->GetTexture(path.c_str()), texture);
    EXPECT_EQ(mManager->GetTextureCount(), 1);
    // Changing the format reloads what is held.
    ASSERT_TRUE(mManager->SelectTextureFormat(2));
    // The old pointer stays valid because the reload happens inside the same Texture. In 5/6/5,
    // green has six bits, so full green is now 63 << 5 = 0x07E0.
    EXPECT_EQ(Pixel(texture), 0x07E0u);
}

TEST_F(TextureTest, ColourNamesGiveSolidTexturesAndMissingImagesTheRedOne)
{
    // In 5/6/5, 128 becomes 32 and 255 becomes 31, so the first colour is 32 << 5 | 31 = 0x041F.
    // The underscore after "Color" is optional.
    const struct {
        const char* name;
        DWORD pixel;
    } cases[] = {
        {"Color_0_128_255", 0x041F}, {"Color0_128_255", 0x041F}, {"nowhere.bmp", 0xF800}, {"Color_300_-4_0", 0xF800}};
    for (const auto& c : cases) {
        Texture* texture = mManager->GetTexture(c.name);
        ASSERT_NE(texture, nullptr) << c.name;
        EXPECT_EQ(texture->GetWidth(), 1);
        EXPECT_EQ(Pixel(texture), c.pixel) << c.name;
    }
    // Entries are kept by the requested name: the two spellings of one colour count separately,
    // and so does each name that ended up red.
    EXPECT_EQ(mManager->GetTextureCount(), 4);
}

TEST_F(TextureTest, WhenEvenTheRedTextureFailsTheLoadFailsOnce)
{
    // Switched on only now, and the list emptied, so the surface created in SetUp is not counted.
    platform::SetCallRecording(true);
    platform::ClearRecordedCalls();
    // The failure has to outlast several calls, since the fallback to red creates a surface of its
    // own and must fail too.
    platform::InjectFailure("DirectDraw::CreateSurface", DDERR_OUTOFMEMORY, 0, 1000);
    EXPECT_EQ(mManager->GetTexture("nowhere.bmp"), nullptr);
    EXPECT_EQ(mManager->GetTexture("Color_1_2_3"), nullptr);
    EXPECT_EQ(mManager->GetTextureCount(), 0);
    // One attempt for the red stand-in (the missing image never reaches the device), two for the colour.
    EXPECT_EQ(platform::RecordedCallNames("DirectDraw::CreateSurface").size(), 3u);
    // TearDown does not switch recording off, so the test must do it itself.
    platform::SetCallRecording(false);
}

TEST_F(TextureTest, AFailedReloadKeepsTheTextureListedWithoutDeviceObjects)
{
    const std::string path = Image("rock.bmp", 4, 4, 255, 0, 0);
    Texture* texture = mManager->GetTexture(path.c_str());
    ASSERT_NE(texture, nullptr);
    // Injected after the first load, so the file is good and only the creation of the new surface
    // fails.
    platform::InjectFailure("DirectDraw::CreateSurface", DDERR_OUTOFMEMORY, 0, 1000);
    EXPECT_FALSE(mManager->ReloadTexture(texture));
    EXPECT_EQ(texture->GetSurface(), nullptr);
    EXPECT_EQ(texture->GetTextureHandle(), 0u);
    // The failure is still active, so this request can only be answered from the list, not by
    // loading again.
    EXPECT_EQ(mManager->GetTexture(path.c_str()), texture);
    platform::ClearInjectedFailures();
    // Callers may keep their pointer through a failed reload, because a later successful one fills
    // the same object again.
    EXPECT_TRUE(mManager->ReloadTexture(texture));
    EXPECT_EQ(Pixel(texture), 0xF800u);
}

TEST_F(TextureTest, FormatEnumerationAndRefillFailuresAreOnlyTraced)
{
    Texture* texture = mManager->GetTexture(Image("moss.bmp", 4, 4, 0, 255, 0).c_str());
    ASSERT_NE(texture, nullptr);
    // Created after the texture is loaded, so it catches only what the steps below log.
    devicetest::LogCapture log;
    const struct {
        const char* call;
        std::function<bool()> step;
    } cases[] = {
        {"Surface::BltFast", [&] { return mManager->ReloadTextureSurface(texture); }},
        {"Device::EnumTextureFormats", [&] { return mManager->EnumerateTextureFormats(); }},
    };
    for (const auto& c : cases) {
        // Run once without a failure first, so that the false result below can only come from the
        // injected one.
        ASSERT_TRUE(c.step()) << c.call;
        platform::InjectFailure(c.call, DDERR_GENERIC);
        EXPECT_FALSE(c.step()) << c.call;
        platform::ClearInjectedFailures();
        // The message after << is evaluated only when the expectation fails, so front() is not
        // called on an empty list.
        EXPECT_TRUE(log.mLines.empty()) << c.call << ": " << log.mLines.front();
        log.mLines.clear();
    }
}

TEST_F(TextureTest, ATextureMemoryBudgetForcesHalvingPassesThatEnd)
{
    mManager->SetDevice(Device(true));
    Texture* first = mManager->GetTexture(Image("one.bmp", 16, 16, 255, 0, 0).c_str());
    Texture* second = mManager->GetTexture(Image("two.bmp", 16, 16, 0, 0, 255).c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // 16 * 16 texels of two bytes each.
    EXPECT_EQ(first->GetTextureMemory(), 512u);

    platform::DisplaySetup setup;
    // Two 16x16 textures need 1024 bytes, and one of them beside an 8x8 still needs 640. Only with
    // both halved, at 128 bytes each, does the set fit into 600.
    setup.textureMemory = 600; // room for two 8x8 textures, not for two 16x16
    platform::SetDisplaySetup(setup);
    ASSERT_TRUE(mManager->LoadAllTextures());
    EXPECT_EQ(first->GetWidth(), 8);
    EXPECT_EQ(second->GetWidth(), 8);
    EXPECT_EQ(Pixel(second), 0x001Fu);

    // Even a 1x1 texture takes two bytes, so halving cannot help. The passes must stop and report
    // failure instead of going on for ever.
    setup.textureMemory = 1; // nothing fits, not even one pixel
    platform::SetDisplaySetup(setup);
    EXPECT_FALSE(mManager->LoadAllTextures());
    EXPECT_EQ(first->GetSurface(), nullptr);
    // As with a single failed reload, the textures lose their surfaces but stay listed.
    EXPECT_EQ(mManager->GetTextureCount(), 2);
}

TEST_F(TextureTest, AnimatedTexturesStepInLoopAndPingPong)
{
    // The returned paths are not needed: the description names these frames without a folder, and
    // they are found beside flag.bmp. That image itself is frame 0, as the order of the colours
    // shows.
    Image("flag1.bmp", 2, 2, 0, 255, 0);
    Image("flag2.bmp", 2, 2, 0, 0, 255);
    const std::string path = Image("flag.bmp", 2, 2, 255, 0, 0);
    const DWORD colours[] = {0xF800, 0x07E0, 0x001F};
    // Each of the five updates moves one frame. Loop goes from 2 back to 0, while ping-pong turns
    // round at 2 and at 0 without showing either end twice.
    const struct {
        int mode;
        std::vector<int> frames;
    } cases[] = {{0, {1, 2, 0, 1, 2}}, {1, {1, 2, 1, 0, 1}}};
    // Loop steps by 0.5, ping-pong by 0.6 (both with frame time 0.5).
    const float steps[] = {0.5f, 0.6f};
    for (const auto& c : cases) {
        TextureDescription description;
        description.mAnimated = true;
        description.mAnimationMode = c.mode;
        description.mFrameNames = {String("flag1.bmp"), String("flag2.bmp"), String("..\\secret.bmp")};
        mDescriptions["flag"] = description;
        // Both rounds ask for the same path with true, yet the second gets a new texture that
        // starts at frame 0. Animated textures are not shared the way plain ones are, which is why
        // the count at the end is 2.
        auto* texture = dynamic_cast<AnimatedTexture*>(mManager->GetTexture(path.c_str(), true));
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->GetFrameCount(), 3); // the name leaving the folder is refused
        std::vector<int> seen;
        for (int i = 0; i < 5; ++i) {
            texture->Update(steps[c.mode]);
            seen.push_back(texture->GetCurrentFrame());
            // GetSurface follows the animation, so the pixel read is that of the current frame.
            EXPECT_EQ(Pixel(texture), colours[texture->GetCurrentFrame()]);
        }
        EXPECT_EQ(seen, c.frames) << "mode " << c.mode;
    }
    EXPECT_EQ(mManager->GetAnimatedCount(), 2);
}

TEST_F(TextureTest, AnimationsWithoutFrameTimeOrThatFailToLoadAreNotListed)
{
    const std::string path = Image("smoke.bmp", 2, 2, 255, 0, 0);
    Image("smoke1.bmp", 2, 2, 0, 255, 0);
    TextureDescription description;
    description.mAnimated = true;
    description.mFrameNames = {String("smoke1.bmp")};
    // Without a positive frame time the request still succeeds, but it yields a plain texture
    // showing the image itself.
    for (float frameTime : {0.0f, -1.0f}) {
        description.mFrameTime = frameTime;
        mDescriptions["smoke"] = description;
        Texture* texture = mManager->GetTexture(path.c_str(), true);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(dynamic_cast<AnimatedTexture*>(texture), nullptr);
    }
    description.mFrameTime = 0.5f;
    mDescriptions["smoke"] = description;
    platform::InjectFailure("DirectDraw::CreateSurface", DDERR_OUTOFMEMORY, 0, 1000);
    EXPECT_EQ(mManager->GetTexture(path.c_str(), true), nullptr);
    EXPECT_EQ(mManager->GetAnimatedCount(), 0);

    // A texture with one frame (the others missing) stays on it.
    platform::ClearInjectedFailures();
    description.mFrameNames = {String("gone.bmp")};
    mDescriptions["smoke"] = description;
    auto* single = dynamic_cast<AnimatedTexture*>(mManager->GetTexture(path.c_str(), true));
    ASSERT_NE(single, nullptr);
    // Six frame times at once: even a step that long must end on a valid frame when there is only
    // one.
    single->Update(3.0f);
    EXPECT_EQ(single->GetCurrentFrame(), 0);
}

} // namespace
